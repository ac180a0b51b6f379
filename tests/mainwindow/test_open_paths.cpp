// Starting the program on files and folders: the command line's paths, the
// request they make, the window that lists and previews them, and a second
// start that hands its paths to the running window.
#include "main_form_fixture.h"
#include "mainwindow/StartArguments.h"
#include "platform/FolderTreeview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>

namespace {

// selectedItems() promises no particular order, so the names are sorted. Expected lists must
// therefore be written alphabetically, whatever order the files were opened in.
QStringList selectedNames(QTreeWidget* list)
{
    QStringList names;
    for (QTreeWidgetItem* row : list->selectedItems())
        names << row->text(0);
    names.sort();
    return names;
}

// Pumps events until done() holds or the time is up. done() is asked once more at the end, so a
// condition met during the last round still counts. It runs repeatedly and must have no side
// effects.
template <typename Done>
bool waitFor(Done done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

// Two folders: a holds three pictures and a text file, b holds one picture. The space in the name
// of a makes its file address need escaping.
class OpenPathsTest : public MainFormTest {
protected:
    QString a, b;
    void SetUp() override
    {
        // The base set-up comes first, as the folders and pictures below are made with the
        // fixture's helpers.
        MainFormTest::SetUp();
        a = folder(QStringLiteral("holiday photos"));
        b = folder(QStringLiteral("other"));
        jpeg(a + QStringLiteral("/one.jpg"), 40, 30);
        png(a + QStringLiteral("/two.png"), 30, 20);
        jpeg(a + QStringLiteral("/three.jpg"), 20, 20, qRgb(0, 200, 0));
        jpeg(b + QStringLiteral("/four.jpg"), 20, 20);
        // A file that exists but is no picture. It tells "not a picture" apart from "not there",
        // and it must not add a row to the listing of a.
        QFile note(a + QStringLiteral("/note.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("not a picture");
    }
};

// Works on the two argument functions alone, without the window. The first path that can be used
// decides the folder. Later files from the same folder join it, and those from another folder are
// reported as problems.
TEST_F(OpenPathsTest, ArgumentsMakeOneFolderWithItsFilesAndReportTheRest)
{
    const QString one = a + QStringLiteral("/one.jpg");
    const QString two = a + QStringLiteral("/two.png");
    const QString four = b + QStringLiteral("/four.jpg");
    const QString missing = a + QStringLiteral("/gone.jpg");
    const QString uri = QUrl::fromLocalFile(one).toString(QUrl::FullyEncoded);
    // Without this check the address case could pass with a plain space and prove nothing about
    // decoding.
    ASSERT_TRUE(uri.contains(QStringLiteral("holiday%20photos")));
    // Must be on disk before the cases run, because whether a name with a colon counts as a file
    // depends on its being there.
    jpeg(dir.filePath(QStringLiteral("shot:1.jpg")), 20, 20);
    struct Case {
        const char* what;
        QStringList arguments;
        QString folder;
        QStringList files;
        QStringList problemPaths; // each must be named by the problems, in order
    } cases[] = {
        {"a file", {one}, a, {one}, {}},
        {"a folder", {a}, a, {}, {}},
        {"a file:// address with %20", {uri}, a, {one}, {}},
        {"a path relative to the start folder", {QStringLiteral("holiday photos/two.png")}, a, {two}, {}},
        {"a missing file alone", {missing}, QString(), {}, {missing}},
        {"a missing file before a good one", {missing, two}, a, {two}, {missing}},
        {"files in two folders", {one, four, two}, a, {one, two}, {four}},
        {"an address of another machine", {QStringLiteral("sftp://host/x.jpg"), one}, a, {one},
         {QStringLiteral("sftp://host/x.jpg")}},
        {"the same file twice", {one, one}, a, {one}, {}},
        // A name with a colon is a file when the start folder holds it; only then an address.
        {"a relative name with a colon that exists", {QStringLiteral("shot:1.jpg")}, dir.path(),
         {dir.filePath(QStringLiteral("shot:1.jpg"))}, {}},
        {"a relative name with a colon that does not exist", {QStringLiteral("shot:2.jpg"), one}, a, {one},
         {QStringLiteral("shot:2.jpg")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two steps: the arguments are first resolved against the start folder, then the resulting
        // paths are turned into a request.
        const StartRequest r = fncStartRequest(fncStartArgumentPaths(c.arguments, dir.path()));
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_EQ(r.files, c.files);
        // Must be fatal: the loop below indexes r.problems by the expected count and would run
        // past the end of a shorter list.
        ASSERT_EQ(r.problems.size(), c.problemPaths.size());
        for (int i = 0; i < c.problemPaths.size(); ++i)
            EXPECT_TRUE(r.problems[i].contains(c.problemPaths[i])) << r.problems[i].toStdString();
    }
}

// Folder tree, file list, selection and preview must all agree after one call, and a clean opening
// gives no message.
TEST_F(OpenPathsTest, AFileListsItsFolderWithTheFileSelectedAndPreviewed)
{
    const QString two = a + QStringLiteral("/two.png");
    EXPECT_TRUE(form->subOpenPaths({two}));
    EXPECT_EQ(form->folderPane()->CurrentFolder, a);
    EXPECT_EQ(form->folderPane()->ftvBrowse->SelectedFolder(), a);
    // The three pictures of a; note.txt gets no row.
    EXPECT_EQ(rowNames().size(), 3);
    EXPECT_EQ(selectedNames(form->folderPane()->lvFolder), QStringList{QStringLiteral("two.png")});
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, two);
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(OpenPathsTest, SeveralFilesAreSelectedAndTheFirstPreviewed)
{
    // three.jpg is passed first although it sorts after one.jpg, so the check on the preview shows
    // that the order of the paths counts, not that of the list.
    const QString three = a + QStringLiteral("/three.jpg");
    EXPECT_TRUE(form->subOpenPaths({three, a + QStringLiteral("/one.jpg")}));
    EXPECT_EQ(selectedNames(form->folderPane()->lvFolder),
              (QStringList{QStringLiteral("one.jpg"), QStringLiteral("three.jpg")}));
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, three);
    // Opening another file of the listed folder selects it alone.
    const QString one = a + QStringLiteral("/one.jpg");
    EXPECT_TRUE(form->subOpenPaths({one}));
    // The folder is already listed here, so the old selection has to be cleared by the call
    // itself; otherwise three.jpg would still be in it.
    EXPECT_EQ(selectedNames(form->folderPane()->lvFolder), QStringList{QStringLiteral("one.jpg")});
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, one);
}

TEST_F(OpenPathsTest, WhatCannotBeOpenedIsReportedAndTheRestStillOpens)
{
    // The missing file lies in b and is passed first, so the folder check below shows that an
    // unusable path does not choose the folder.
    const QString missing = b + QStringLiteral("/gone.jpg");
    const QString note = a + QStringLiteral("/note.txt");
    EXPECT_TRUE(form->subOpenPaths({missing, note, a + QStringLiteral("/one.jpg")}));
    EXPECT_EQ(form->folderPane()->CurrentFolder, a);
    EXPECT_EQ(selectedNames(form->folderPane()->lvFolder), QStringList{QStringLiteral("one.jpg")});
    // Both unusable paths share a single message. The check is fatal because messages[0] is read
    // next.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(missing));
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(note));

    // Nothing usable: reported, and nothing listed.
    fakeUi().clear();
    // False means that nothing was opened. The folder listed before stays as it was.
    EXPECT_FALSE(form->subOpenPaths({missing}));
    EXPECT_EQ(form->folderPane()->CurrentFolder, a);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(missing));
}

// Window start and hand-over need a window that is shown; the fixture's is not.
TEST(OpenPathsWindow, StartPathsReplaceTheLastFolderAndASecondStartHandsItsPathsOver)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString first = pictures + QStringLiteral("/first.jpg");
    // Lies one level above pictures, so the hand-over must change the listed folder and not just
    // the preview.
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    for (const QString& p : {first, other, pictures + QStringLiteral("/second.jpg")}) {
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(p, "jpeg"));
    }

    auto running = std::make_unique<frmMain>(nullptr, QStringList{first});
    ASSERT_FALSE(running->refused());
    running->resize(1024, 700);
    running->show();
    // The constructor takes the paths, but the preview is waited for: it is due once the window is
    // shown and events have run.
    EXPECT_TRUE(waitFor([&] { return running->previewPane()->PreviewedFilePath == first; }));
    EXPECT_EQ(running->folderPane()->CurrentFolder, pictures);

    // Made while the first window is still alive, which is what makes this a second start.
    auto second = std::make_unique<frmMain>(nullptr, QStringList{other});
    EXPECT_TRUE(second->refused());
    // Handed over instead of the refusal.
    EXPECT_TRUE(fakeUi().messages.empty());
    // The second window is gone before the wait begins, so the hand-over must not depend on its
    // sender staying alive.
    second.reset();
    EXPECT_TRUE(waitFor([&] { return running->previewPane()->PreviewedFilePath == other; }));
    EXPECT_EQ(running->folderPane()->CurrentFolder, dir.path());
    EXPECT_EQ(selectedNames(running->folderPane()->lvFolder), QStringList{QStringLiteral("other.jpg")});

    // A second start without paths is still refused.
    auto third = std::make_unique<frmMain>();
    // With no paths there is nothing to hand over, so the refusal is told: the one message counted
    // below, as there were none before.
    EXPECT_TRUE(third->refused());
    EXPECT_EQ(fakeUi().messages.size(), 1u);
    third.reset();
    running->close();
}

// A start on a file that is gone: the last folder is listed first, then the
// message comes over the window, not over an empty one.
TEST(OpenPathsWindow, AMissingStartFileIsToldOverTheWindowOnceTheLastFolderIsListed)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(pictures + QStringLiteral("/kept.jpg"), "jpeg"));
    {
        // Written before the window is made, so that its start finds this last folder. The braces
        // close the file, which flushes the bytes to disk.
        SettingsRecordType settings = DefaultSettings();
        settings.LastFolder.Path = pictures;
        QFile file(testProgramFolder() + QStringLiteral("/zeraduvir.settings"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(SettingsToBytes(settings));
    }
    const QString missing = dir.filePath(QStringLiteral("gone.jpg"));

    auto window = std::make_unique<frmMain>(nullptr, QStringList{missing});
    ASSERT_FALSE(window->refused());
    QString folderWhenTold;
    // -1 tells "no message came" apart from "the list was empty when it came".
    int rowsWhenTold = -1;
    QWidget* over = nullptr;
    // The state is captured at the moment of the message. Read after the wait, it could not show
    // whether the listing came first.
    fakeUi().onMessage = [&](const RecordedMessage& m) {
        folderWhenTold = window->folderPane()->CurrentFolder;
        rowsWhenTold = window->folderPane()->lvFolder->topLevelItemCount();
        over = m.parent;
    };
    window->resize(1024, 700);
    window->show();
    ASSERT_TRUE(waitFor([&] { return !fakeUi().messages.empty(); }));
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(missing)) << fakeUi().messages[0].prompt.toStdString();
    EXPECT_EQ(folderWhenTold, pictures);
    // kept.jpg, the one picture in the last folder.
    EXPECT_EQ(rowsWhenTold, 1);
    EXPECT_EQ(over, window.get());
    // The handler refers to local variables of this test, so it is removed before they go out of
    // scope.
    fakeUi().onMessage = nullptr;
    window->close();
}
