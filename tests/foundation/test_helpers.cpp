/*
 * Checks the free helper functions that cut paths, find and copy files, make folders, filter and
 * clamp what is typed into boxes, and open files or web addresses. The path and key tests run on
 * tables of values alone, while the file tests put real files into testProgramFolder() and look at
 * the disk afterwards. The fake UI records messages and opened addresses, so a test can tell a
 * failure that was reported from one kept silent.
 */
#include "FakeUi.h"
#include "foundation/FileSystem.h"
#include "foundation/GenericFunctions.h"
#include "engine/RuntimeError.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves this function and not the test that called it; it also requires the void
// return type.
void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(PathCutting, NamesFoldersAndExtensionsComeFromTheLastComponent)
{
    // The path is cut after its last slash, which stays with the folder, so folder and file name
    // joined give the path back. The extension is looked for in the name alone: the dot in
    // /my.folder/photo does not count.
    const struct {
        QString path, extension, fileName, folder;
    } cases[] = {
        {"/a/b.c.jpg", "jpg", "b.c.jpg", "/a/"},
        {"/my.folder/photo", "", "photo", "/my.folder/"},
        {"photo.JPEG", "JPEG", "photo.JPEG", ""},
        {"photo", "", "photo", ""},
        {"name.", "", "name.", ""},
        {"/", "", "", "/"},
        {"/srv/pics/", "", "", "/srv/pics/"},
        {"", "", "", ""},
        {"/x/.hidden", "hidden", ".hidden", "/x/"},
        {"/ü/Größe.tif", "tif", "Größe.tif", "/ü/"},
    };
    for (const auto& c : cases) {
        const std::string at = c.path.toStdString();
        EXPECT_EQ(fncGetExtension(c.path), c.extension) << at;
        EXPECT_EQ(fncGetFileName(c.path), c.fileName) << at;
        EXPECT_EQ(fncGetFolder(c.path), c.folder) << at;
    }
}

TEST(PathCutting, RemoveExtensionNeedsADotInTheFileName)
{
    EXPECT_EQ(fncRemoveExtension("/a/b.c.jpg"), "/a/b.c");
    EXPECT_EQ(fncRemoveExtension("name."), "name");
    for (const QString& bad : {QString("photo"), QString("/my.folder/photo"), QString()}) {
        try {
            fncRemoveExtension(bad);
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
}

TEST(PathCutting, ExtensionComparisonIgnoresCaseAndLongForms)
{
    // Long and short forms count as the same in both directions: "jpg" in the list accepts .JPEG,
    // and "tiff" accepts .tif.
    const struct {
        const char* path;
        bool isJpeg, isTiff;
    } cases[] = {
        {"/p/a.jpg", true, false},  {"/p/a.JPEG", true, false},      {"/p/a.Jpe", true, false},
        {"/p/a.tif", false, true},  {"/p/a.TIFF", false, true},      {"/p/tif", false, false},
        {"/p.tif/a", false, false}, {"/p/a.tiff.png", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fncHasExtension(c.path, {"jpg"}), c.isJpeg) << c.path;
        EXPECT_EQ(fncHasExtension(c.path, {"tiff", "gif"}), c.isTiff) << c.path;
    }
}

TEST(FileTests, ExistenceOfFilesFoldersAndHiddenFiles)
{
    const QString d = testProgramFolder();
    makeFile(d + "/plain.jpg", "x");
    makeFile(d + "/.hidden.jpg", "x");
    QDir(d).mkdir("sub.dir");
    // Wildcards are matched against what is in the folder. fncFileExists ignores folders and so
    // does fncPathExists unless its flag is set, which is why sub* is true in the last column
    // only.
    const struct {
        QString path;
        bool file, pathNoFolder, pathFolder;
    } cases[] = {
        {d + "/plain.jpg", true, true, true},
        {d + "/.hidden.jpg", true, true, true}, // batch saving must not overwrite it unseen
        {d + "/sub.dir", false, false, true},
        {d + "/missing.jpg", false, false, false},
        {d + "/pl*.jpg", true, true, true},
        {d + "/p?ain.jpg", true, true, true},
        {d + "/sub*", false, false, true},
        {d + "/nothing*", false, false, false},
        {"   ", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        const std::string at = c.path.toStdString();
        EXPECT_EQ(fncFileExists(c.path), c.file) << at;
        EXPECT_EQ(fncPathExists(c.path, false), c.pathNoFolder) << at;
        EXPECT_EQ(fncPathExists(c.path, true), c.pathFolder) << at;
    }
}

TEST(FileTests, CopyOverwritesAndReportsSuccess)
{
    const QString d = testProgramFolder();
    makeFile(d + "/src.bin", QByteArray(200000, 'a') + "end");
    makeFile(d + "/dst.bin", "old contents");
    EXPECT_TRUE(subCopyFile(d + "/src.bin", d + "/dst.bin"));
    EXPECT_EQ(contents(d + "/dst.bin"), QByteArray(200000, 'a') + "end");
    // Opening the destination for writing before reading would empty the one file that is both.
    EXPECT_TRUE(subCopyFile(d + "/src.bin", d + "/src.bin")) << "copy onto itself loses nothing";
    EXPECT_EQ(contents(d + "/src.bin"), QByteArray(200000, 'a') + "end");
}

TEST(FileTests, FailedCopyLeavesTheDestinationAloneAndSaysNothing)
{
    const QString d = testProgramFolder();
    makeFile(d + "/dst.bin", "keep me");
    QDir(d).mkdir("afolder");
    // dst.bin is the destination in three rows and the source in the other two, so one look at its
    // contents afterwards covers all five.
    const struct {
        const char* what;
        QString source, destination;
    } cases[] = {
        {"blank source", "  ", d + "/dst.bin"},
        {"missing source", d + "/none.bin", d + "/dst.bin"},
        {"folder as source", d + "/afolder", d + "/dst.bin"},
        {"destination folder missing", d + "/dst.bin", d + "/no/such/x.bin"},
        {"destination is a folder", d + "/dst.bin", d + "/afolder"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(subCopyFile(c.source, c.destination)) << c.what;
    EXPECT_EQ(contents(d + "/dst.bin"), "keep me");
    EXPECT_TRUE(QFileInfo(d + "/afolder").isDir());
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST(FileTests, MakeDirectoryCreatesOneLevelOrSaysSo)
{
    const QString d = testProgramFolder();
    EXPECT_TRUE(subMakeDirectory(d + "/temp2"));
    EXPECT_TRUE(QFileInfo(d + "/temp2").isDir());
    EXPECT_TRUE(fakeUi().messages.empty());

    // The first lacks its parent folder and the second exists already; both fail with the same
    // message.
    for (const QString& bad : {d + "/a/b", d + "/temp2"}) {
        fakeUi().clear();
        EXPECT_FALSE(subMakeDirectory(bad));
        ASSERT_EQ(fakeUi().messages.size(), 1u) << bad.toStdString();
        EXPECT_EQ(fakeUi().messages[0].prompt, "Error creating directory");
        EXPECT_EQ(fakeUi().messages[0].title, "Velora ZeradUvir");
    }
    EXPECT_FALSE(QFileInfo::exists(d + "/a"));
}

TEST(TextBoxes, DigitsOnlyFilter)
{
    // A refused key is set to 0 in place, through the reference. 47 and 58 lie just outside the
    // digits 48 to 57, and 8 passes as well. The flag is a switch: with 45 as the flag, key 45 is
    // still refused.
    const struct {
        qint16 key, digitsOnly, expected;
    } cases[] = {
        {97, -1, 0}, {55, -1, 55}, {8, -1, 8},  {48, -1, 48}, {57, -1, 57},
        {47, -1, 0}, {58, -1, 0},  {45, -1, 0}, {45, 45, 0},  {97, 0, 97}, // 0 lets every key through
    };
    for (const auto& c : cases) {
        qint16 key = c.key;
        subDigitsOnly(key, c.digitsOnly);
        EXPECT_EQ(key, c.expected) << "key " << c.key << " flag " << c.digitsOnly;
    }
}

TEST(TextBoxes, ClampKeepsTheNumberInRange)
{
    // 0 and -3 are raised to 1 and 250 is lowered to 100; an empty text and one that is no number
    // also become 100. So does -40000, unlike -3.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0", "1"},        {"250", "100"}, {"", "100"},  {"99999", "100"}, {"abc", "100"},
        {"-40000", "100"}, {"-3", "1"},    {"55", "55"}, {"1", "1"},       {"100", "100"},
    };
    QLineEdit box;
    QComboBox combo;
    // Needed because setCurrentText keeps a text that is not in the list only in an editable box.
    combo.setEditable(true);
    for (const auto& c : cases) {
        box.setText(c.text);
        subClampValue(&box, 1, 100);
        EXPECT_EQ(box.text(), c.expected) << "'" << c.text << "'";
        combo.setCurrentText(c.text);
        subClampValue(&combo, 1, 100);
        EXPECT_EQ(combo.currentText(), c.expected) << "combo '" << c.text << "'";
    }
}

TEST(TextBoxes, DefaultIfEmptyShowsTheDefaultSelectedAndCaretGoesToTheEnd)
{
    QLineEdit box;
    subDefaultIfEmpty(&box, "14");
    EXPECT_EQ(box.text(), "14");
    EXPECT_EQ(box.selectedText(), "14");

    box.setText("7");
    subDefaultIfEmpty(&box, "14");
    EXPECT_EQ(box.text(), "7");

    box.setText("12345");
    // Selects "23"; afterwards the caret has to be behind all 5 characters with nothing selected.
    box.setSelection(1, 2);
    subCaretToEnd(&box);
    EXPECT_EQ(box.cursorPosition(), 5);
    EXPECT_FALSE(box.hasSelectedText());
}

TEST(Shell, OpensWebAddressesAndFiles)
{
    const QString file = testProgramFolder() + "/doc.txt";
    makeFile(file, "x");
    subOpenWithShell("https://www.example.org/a?b=c");
    subOpenWithShell(file);
    // A blank address opens nothing, so three calls leave two entries.
    subOpenWithShell("  ");
    ASSERT_EQ(fakeUi().openedUrls.size(), 2u);
    EXPECT_EQ(fakeUi().openedUrls[0].toString(), "https://www.example.org/a?b=c");
    EXPECT_EQ(fakeUi().openedUrls[1], QUrl::fromLocalFile(file));
}
