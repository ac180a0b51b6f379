// Shared main of every test executable: a QApplication on the offscreen
// platform, the fake UI service, and a fresh program folder per test.
#include "FakeUi.h"
#include "engine/AppPaths.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vips/vips.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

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
// libvips keeps every live object in a table of its own, so LeakSanitizer
// counts an image we forgot to unref as reachable and never reports it. Each
// one still alive when the tests end is named here with where it was made
// (exact with G_SLICE=always-malloc, as scripts/run-tests.sh sets).
bool vipsObjectsLeft()
{
    bool any = false;
    vips_object_map(
        [](void* object, void* found, void*) -> void* {
            *static_cast<bool*>(found) = true;
            std::fprintf(stderr, "ERROR: %s %p was never unreferenced\n", G_OBJECT_TYPE_NAME(object), object);
#if defined(__SANITIZE_ADDRESS__)
            __asan_describe_address(object);
#endif
            return nullptr;
        },
        &any, nullptr);
    return any;
}
} // namespace

FakeUi& fakeUi() { return g_fake; }
QString testProgramFolder() { return g_folder ? g_folder->path() : QString(); }

int main(int argc, char** argv)
{
    // Registered first, so it runs last: after the statics, whose thread
    // pools wait for the workers still using their images.
    std::atexit([] {
        if (!vipsObjectsLeft())
            return;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check();
#endif
        std::_Exit(1);
    });
    // A test may start this executable again on an offscreen screen of its own.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What Qt keeps between runs (the file dialogs' columns and folders) stays
    // with this run: a test never starts from what an earlier run left.
    QTemporaryDir settings;
    if (settings.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    setUiService(&g_fake);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestSetup);
    return RUN_ALL_TESTS();
}
