#include "AppInfo.h"
#include "FakeUi.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

TEST(AppPaths, InstalledOrUnwritableProgramFoldersKeepFilesInTheDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath("data");
    const QString buildBin = root.filePath("build/bin");
    const QString installedBin = root.filePath("usr/bin");
    ASSERT_TRUE(QDir().mkpath(buildBin));
    ASSERT_TRUE(QDir().mkpath(installedBin));
    ASSERT_TRUE(QDir().mkpath(root.filePath("usr/share/metainfo")));
    QFile meta(root.filePath("usr/share/metainfo/" APP_ID ".metainfo.xml"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.close();

    struct Case {
        QString exeDir, expected;
    } cases[] = {
        {buildBin, buildBin},                 // a build tree keeps its files beside the program
        {installedBin, data},                 // installed: writable, yet not written to
        {root.filePath("missing/bin"), data}, // a folder that cannot be written
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseAppPath(c.exeDir, data), c.expected) << c.exeDir.toStdString();
    EXPECT_EQ(QDir(installedBin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}
