// Shared main of every test executable: a QApplication on the offscreen
// platform, the fake UI service, and a fresh program folder per test.
#include "FakeUi.h"
#include "engine/AppPaths.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
FakeUi g_fake;
std::unique_ptr<QTemporaryDir> g_folder;

class PerTestSetup : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_fake.clear();
        g_folder = std::make_unique<QTemporaryDir>();
        setAppPath(g_folder->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        g_fake.clear();
        g_folder.reset();
    }
};
} // namespace

FakeUi& fakeUi() { return g_fake; }
QString testProgramFolder() { return g_folder ? g_folder->path() : QString(); }

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    setUiService(&g_fake);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestSetup);
    return RUN_ALL_TESTS();
}
