/*
 * Covers message boxes routed to a fake UI, and the rules that pick the folders for the program's
 * own files and for the user's output. The folder tests build a small tree in a temporary
 * directory and pass its paths to the choosing functions, so no real home or installation is
 * touched. Expected results depend on what exists on disk and on its permissions, so the order of
 * the setup steps matters.
 */
#include "AppInfo.h"
#include "FakeUi.h"
#include "engine/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(UiService, MessageBoxesReachTheInstalledService)
{
    // One answer is queued for two boxes: the first returns it, the second finds none left and is
    // expected to give vbOK.
    fakeUi().answers.push_back(vbNo);
    EXPECT_EQ(MsgBox("Delete?", vbYesNo | vbQuestion, "Title"), vbNo);
    EXPECT_EQ(MsgBox("Done", vbInformation, "Title"), vbOK);
    // Asserted, not just expected, since the lines below index into the list.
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
    // An empty file is enough: its presence in share/metainfo beside bin is what sets the
    // installed tree apart from the build tree.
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
    // Choosing must leave nothing behind in the installed folder, not even a file made to try
    // whether it is writable.
    EXPECT_EQ(QDir(installedBin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

// Saves and captures of an installed copy go where the user finds them, not
// into its hidden data folder.
TEST(AppPaths, OutputsOfAnInstalledCopyGoToThePicturesFolderOrHome)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath("home/.local/share/zeraduvir");
    const QString home = root.filePath("home");
    const QString pictures = root.filePath("home/Pictures");
    const QString own = root.filePath("tools/zeraduvir");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(own));
    const struct {
        // The home folder itself comes into being as a parent of these paths, while home/Bilder is
        // deliberately never made, so that case falls back to home.
        const char* name;
        QString appPath, pictures, expected;
    } cases[] = {
        {"a program folder of the user's own", own, pictures, own},
        {"the data folder", data, pictures, pictures},
        {"the data folder, written with a trailing slash", data + "/", pictures, pictures},
        {"the data folder, no pictures folder made", data, root.filePath("home/Bilder"), home},
        {"the data folder, no pictures location known", data, QString(), home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseOutputFolder(c.appPath, data, c.pictures, home), c.expected) << c.name;
}

// A copy unpacked where other users may write: they could plant a journal or
// swap a link there, so the program's own files go to the data folder.
TEST(AppPaths, AProgramFolderOthersMayWriteKeepsFilesInTheDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath("data");
    const QString exe = root.filePath("unpacked");
    ASSERT_TRUE(QDir().mkpath(exe));
    // Sets exact modes, as those mkpath gives depend on the umask: with 002 the folder would start
    // as 0775, which is refused below. A failed assertion leaves only this lambda, not the test.
    auto chmodTo = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    chmodTo(exe, 0755);
    EXPECT_EQ(chooseAppPath(exe, data), exe);
    chmodTo(exe, 0777);
    EXPECT_EQ(chooseAppPath(exe, data), data);
    // Differs from the accepted 0755 only in the group's write bit, so that bit alone must turn
    // the folder down.
    chmodTo(exe, 0775);
    EXPECT_EQ(chooseAppPath(exe, data), data);
    // Back to an accepted mode, so that the next refusal can only come from the temp folder.
    chmodTo(exe, 0755);
    // Its temp or names folder counts as well.
    ASSERT_TRUE(QDir().mkpath(exe + "/temp"));
    chmodTo(exe + "/temp", 0777);
    EXPECT_EQ(chooseAppPath(exe, data), data);
    chmodTo(exe + "/temp", 0700);
    EXPECT_EQ(chooseAppPath(exe, data), exe);
    // Giving a folder to another user takes root, so other runs skip this part. The program folder
    // and temp were accepted just above, which leaves the foreign owner of names as the cause of
    // the refusal.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(exe + "/names"));
        ASSERT_EQ(::chown(QFile::encodeName(exe + "/names").constData(), 65534, 65534), 0);
        EXPECT_EQ(chooseAppPath(exe, data), data);
    }
}
