#include "FakeUi.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(UiService, MessageBoxesReachTheInstalledService)
{
    fakeUi().answers.push_back(vbNo);
    EXPECT_EQ(MsgBox("Delete?", vbYesNo | vbQuestion, "Title"), vbNo);
    EXPECT_EQ(MsgBox("Done", vbInformation, "Title"), vbOK);
    ASSERT_EQ(fakeUi().messages.size(), 2u);
    EXPECT_EQ(fakeUi().messages[0].prompt, "Delete?");
    EXPECT_EQ(fakeUi().messages[0].style, vbYesNo | vbQuestion);
}

TEST(AppPaths, WorkFolderIsLowerCaseTempBelowTheProgramFolder)
{
    const QString folder = AppTempFolder();
    EXPECT_EQ(folder, testProgramFolder() + "/temp");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
