// The basket as the user works it: saving and opening list files, removing,
// reordering, New Basket and its page files, previewing a row, drops.
#include "../platform/test_image_fixtures.h"
#include "BasketRows.h"
#include "FakeUi.h"
#include "FolderRows.h"
#include "Readers.h"
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "controls/ListViewHelpers.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

using namespace fixtures;
using namespace basketrows;
using namespace folderrows;

namespace {

// The tests compare these texts with the program's prompts character for character, line breaks
// and odd punctuation included, so a change of wording there needs the same change here.
const QString kOpenError = QStringLiteral("Error opening image basket!\r\nPlease select a valid image basket file.");
const QString kSaveError = QStringLiteral("Error saving image basket!\r\nPlease try again!");
const QString kConfirm = QStringLiteral("There are currently files in the Basket!.\r\nDo you want to continue?");

// The basket's names, in the order the view shows them.
QStringList names(const QTreeView* list)
{
    QStringList out;
    for (int i = 0; i < rowCount(list); ++i)
        out << cell(list, i, 0);
    return out;
}

// The names come in the order of the rows, whatever the order in which they were selected.
QStringList selectedNames(const QTreeView* list)
{
    QStringList out;
    for (int i = 0; i < rowCount(list); ++i)
        if (isSelected(list, i))
            out << cell(list, i, 0);
    return out;
}

// Answers the next file dialog with path (an empty path cancels it).
void answerFileDialog(const QString& path)
{
    // The handler runs after this function has returned, so it holds its own copy of the path. It
    // turns down every dialog that is not a file dialog, such as the error report, so a test of a
    // failing command does not need a second handler.
    fakeUi().onDialog = [path](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (!fd || path.isEmpty())
            return int(QDialog::Rejected);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// Every picture and page has its own size (30, 40, 50, 64 and 32 pixels wide), so a test can tell
// from the size alone which page a row or the preview holds.
struct Pictures {
    QString dir, tiff, png, jpg;
};

// A three-page TIFF, a PNG and a JPEG in a folder of their own.
Pictures makePictures()
{
    Pictures p;
    p.dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(p.dir);
    p.tiff = p.dir + QStringLiteral("/scan.tif");
    writeTiff(p.tiff, {colourPage(30, 20, qRgb(255, 0, 0)), colourPage(40, 25, qRgb(0, 255, 0)), greyPage(50, 30)});
    p.png = p.dir + QStringLiteral("/photo.png");
    saveQt(markedImage(64, 48), p.png, "PNG");
    p.jpg = p.dir + QStringLiteral("/holiday.jpg");
    saveQt(markedImage(32, 24), p.jpg, "JPEG");
    return p;
}

// The window is shown and its events are handled before a test uses it, because row positions,
// focus and visibility mean something only once the views are laid out.
std::unique_ptr<frmMain> shownWindow()
{
    auto w = std::make_unique<frmMain>();
    w->resize(1024, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

// Adds files through the Add command, as the folder list's selection.
void addThroughFolderList(frmMain& w, const QList<QPair<QString, int>>& files)
{
    // The folder list is emptied first, so rows selected by an earlier call are not added again
    // and the basket grows by the given files only.
    w.folderPane()->lvFolder->clear();
    for (const auto& f : files)
        folderRow(w.folderPane()->lvFolder, f.first, f.second)->setSelected(true);
    w.basketPane()->cmdAddToQueue_Click();
}

// A basket of plain rows r1..rn (the page file is the source, no file behind it).
void plainRows(frmMain& w, int n)
{
    // One small white thumbnail serves all rows. Their paths lead nowhere, so these rows suit
    // tests of order, names and selection, but nothing may try to read or preview them.
    QImage thumb(4, 4, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    for (int i = 1; i <= n; ++i) {
        const QString path = QStringLiteral("/nowhere/r%1.png").arg(i);
        w.basketPane()->addBasketRow(thumb, BasketItem{QStringLiteral("r%1").arg(i), path, QStringLiteral("4 X 4"),
                                                       QStringLiteral("1KB"), QStringLiteral("PNG"), path, QString()});
    }
}

// The point is in viewport coordinates, as the drop and mouse calls expect, and is useful only
// while the row is laid out in a shown view.
QPoint centreOf(const QTreeView* list, int row) { return list->visualRect(rowAt(list, row)).center(); }

} // namespace

TEST(BasketListCommands, SaveWritesEachSourceOnceAndOpenRebuildsEveryPage)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {pics.png, 1}});
    ASSERT_EQ(names(w->basketPane()->lvPages), QStringList({"scan1", "scan2", "scan3", "photo"}));

    // The name is chosen without an extension; the save adds ".ibf", as the file read back below
    // shows.
    const QString chosen = AppPath() + QStringLiteral("/saved basket");
    answerFileDialog(chosen);
    w->basketPane()->cmdPagesSave_Click();
    EXPECT_EQ(fakeUi().dialogs, QStringList({"dlgSaveFile"}));
    EXPECT_TRUE(fakeUi().messages.empty());
    QFile saved(chosen + QStringLiteral(".ibf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The four rows come from two files, so two lines are written: the TIFF is named once although
    // it has three rows.
    EXPECT_EQ(saved.readAll(), ('"' + pics.tiff + "\"\r\n\"" + pics.png + "\"\r\n").toUtf8());
    saved.close();

    // Edits are not stored: the file holds source paths only.
    w->basketPane()->basket->rename(3, QStringLiteral("renamed"));
    // This removes scan2 and leaves three rows, so the four rows found after opening must come
    // from the file and not from what was still in the basket.
    selectRow(w->basketPane()->lvPages, 1, true);
    w->basketPane()->cmdPagesDelete_Click();
    fakeUi().clear();
    // The basket is not empty, so opening asks first. No answer is queued here, and the command
    // goes ahead to the file dialog.
    answerFileDialog(saved.fileName());
    w->basketPane()->cmdPagesOpen_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, kConfirm);
    EXPECT_EQ(fakeUi().messages[0].style, vbOKCancel | vbInformation);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"scan.tif1", "scan.tif2", "scan.tif3", "photo.png"}));
    // Four thumbnails, not eight: the opened list replaces the old basket together with its
    // pictures.
    EXPECT_EQ(w->basketPane()->ilPages.size(), 4);
    for (int i = 0; i < 3; ++i) {
        const BasketItem item = fncBasketItem(rowAt(w->basketPane()->lvPages, i));
        EXPECT_EQ(item.SourcePath, pics.tiff);
        EXPECT_TRUE(
            item.PageFile.startsWith(AppTempFolder() + QStringLiteral("/scan.tif") + QString::number(i + 1) + '_'));
        EXPECT_EQ(readers::tiffPageCount(item.PageFile), 1);
        // The picture number counts from 1 while ilPages counts from 0, so row 0 carries number 1.
        // It starts at 1 again because the old thumbnails are gone.
        EXPECT_EQ(rowAt(w->basketPane()->lvPages, i).data(BasketSmallIconRole).toInt(), i + 1);
    }
    EXPECT_EQ(cell(w->basketPane()->lvPages, 1, 1), QStringLiteral("40 X 25"));
    EXPECT_EQ(fncBasketItem(rowAt(w->basketPane()->lvPages, 3)).PageFile, pics.png);
    EXPECT_EQ(cell(w->basketPane()->lvPages, 3, 1), QStringLiteral("64 X 48"));
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("4 file(s) in basket"));
    w->close();
}

TEST(BasketListCommands, CancelInTheQuestionOrTheDialogLeavesTheBasket)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.png, 1}});
    fakeUi().clear();
    // The first round is cancelled in the question, so no file dialog may appear at all. The
    // second passes the question and is cancelled in the dialog. Both must leave the one row
    // alone.
    fakeUi().answers = {vbCancel};
    answerFileDialog(AppPath() + QStringLiteral("/x.ibf"));
    w->basketPane()->cmdPagesOpen_Click();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    fakeUi().clear();
    answerFileDialog(QString());
    w->basketPane()->cmdPagesOpen_Click();
    EXPECT_EQ(fakeUi().dialogs, QStringList({"dlgOpenFile"}));
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"photo"}));
    EXPECT_EQ(fakeUi().messages.size(), 1u); // the question only
    w->close();
}

TEST(BasketListCommands, AListThatCannotBeReadIsReportedAndTheBasketKept)
{
    const Pictures pics = makePictures();
    const QString dir = AppPath();
    // None of the lists may be read in part. The truncated one has a sound first line and then a
    // quote that is never closed; the .ibd file lacks the descriptions its kind needs; the .txt
    // file has sound content under another extension. They name the JPEG, which is not in the
    // basket, so a row taken from them would show up in the names.
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes; // empty: no file is written
    } cases[] = {
        {"truncated", dir + QStringLiteral("/cut.ibf"), ('"' + pics.jpg + "\"\r\n\"" + pics.dir + "/pho").toUtf8()},
        {"garbage", dir + QStringLiteral("/garbage.ibf"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"damaged description file", dir + QStringLiteral("/d.ibd"), ('"' + pics.jpg + "\"\r\n").toUtf8()},
        {"other extension", dir + QStringLiteral("/list.txt"), ('"' + pics.jpg + "\"\r\n").toUtf8()},
        {"missing", dir + QStringLiteral("/gone.ibf"), QByteArray()},
    };
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {pics.png, 1}});
    const QStringList before = names(w->basketPane()->lvPages);
    for (const Case& c : cases) {
        if (!c.bytes.isEmpty())
            writeBytes(c.file, c.bytes);
        fakeUi().clear();
        answerFileDialog(c.file);
        w->setPanelText(QStringLiteral("queue"), QStringLiteral("4 file(s) in basket"));
        w->basketPane()->cmdPagesOpen_Click();
        // The first message is the question about the filled basket, and the second is the error
        // under test.
        ASSERT_EQ(fakeUi().messages.size(), 2u) << c.name;
        EXPECT_EQ(fakeUi().messages[1].prompt, kOpenError) << c.name;
        EXPECT_EQ(fakeUi().messages[1].style, vbInformation) << c.name;
        EXPECT_TRUE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport"))) << c.name;
        EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("modSaveOpenImageList.fncOpenImageBasket")) << c.name;
        EXPECT_EQ(names(w->basketPane()->lvPages), before) << c.name;
        // The old four thumbnails must also be the only ones, since a picture added for a
        // half-read list would shift the numbers of rows added later.
        EXPECT_EQ(w->basketPane()->ilPages.size(), 4) << c.name;
        EXPECT_TRUE(w->basketPane()->pbQueue->isHidden()) << c.name;
    }
    w->close();
}

TEST(BasketListCommands, DescriptionListGivesDescriptionsAndSkipsMissingFiles)
{
    const Pictures pics = makePictures();
    const QString list = AppPath() + QStringLiteral("/described.ibd");
    // Each line is a quoted path, a comma and a quoted description. The first description has a
    // comma of its own, which must not split it.
    writeBytes(list, ('"' + pics.png + "\",\"the photo, large\"\r\n\"" + pics.dir + "/deleted.jpg\",\"gone\"\r\n\"" +
                      pics.tiff + "\",\"scanned\"\r\n\"" + pics.png + "\",\"again\"\r\n")
                         .toUtf8());
    auto w = shownWindow();
    answerFileDialog(list);
    w->basketPane()->cmdPagesOpen_Click();
    // The file no longer there is named, once.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(pics.dir + QStringLiteral("/deleted.jpg")))
        << fakeUi().messages[0].prompt.toStdString();
    EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
    // No duplicate test when reading: the same file listed twice comes twice.
    ASSERT_EQ(names(w->basketPane()->lvPages),
              QStringList({"photo.png", "scan.tif1", "scan.tif2", "scan.tif3", "photo.png"}));
    // A description belongs to a file and is given to each of its pages. The four lines make 1 + 0
    // + 3 + 1 = 5 rows, with "scanned" three times and nothing for the deleted file.
    const char* descriptions[] = {"the photo, large", "scanned", "scanned", "scanned", "again"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fncBasketItem(rowAt(w->basketPane()->lvPages, i)).Description, QString::fromUtf8(descriptions[i]))
            << i;
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("5 file(s) in basket"));
    w->close();
}

TEST(BasketListCommands, AFailedSaveReportsAndLeavesTheOldListIntact)
{
    auto w = shownWindow();
    // Nothing to save: no dialog at all.
    w->basketPane()->cmdPagesSave_Click();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());

    const QString list = AppPath() + QStringLiteral("/keep.ibf");
    // A list already stands under the chosen name, so the test can see whether a save that fails
    // has touched it.
    writeBytes(list, "\"/old/one.jpg\"\r\n");
    QImage thumb(4, 4, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    // The list format keeps one entry per line, so a path with a line break in it cannot be stored
    // and the save has to fail.
    const QString odd = QStringLiteral("/pics/two\nlines.jpg");
    w->basketPane()->addBasketRow(
        thumb, BasketItem{QStringLiteral("two"), odd, QString(), QString(), QString(), odd, QString()});
    answerFileDialog(list);
    w->basketPane()->cmdPagesSave_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, kSaveError);
    // The old content is compared byte for byte: an existing list may be replaced only when the
    // new one can be written whole.
    EXPECT_EQ(readBytes(list), QByteArray("\"/old/one.jpg\"\r\n"));

    fakeUi().clear();
    // Here the paths do not matter, as the target folder does not exist. The user gets the same
    // message as for an entry that cannot be stored.
    answerFileDialog(AppPath() + QStringLiteral("/no/such/folder/b.ibf"));
    w->basketPane()->cmdPagesSave_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, kSaveError);
    w->close();
}

TEST(BasketEdit, RemovingRowsKeepsEveryFileOnDisk)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {pics.png, 1}});
    QStringList pageFiles;
    for (int i = 0; i < 4; ++i)
        pageFiles << rowAt(w->basketPane()->lvPages, i).data(TagRole).toString();
    selectRow(w->basketPane()->lvPages, 0, true);
    selectRow(w->basketPane()->lvPages, 3, true);
    w->basketPane()->cmdPagesDelete_Click();
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"scan2", "scan3"}));
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("2 file(s) in basket"));
    // This covers the page files of the removed rows as well. Taking a row out of the basket
    // deletes nothing; page files go with New Basket.
    for (const QString& f : pageFiles + QStringList{pics.tiff, pics.png})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // Thumbnails are never removed one by one.
    EXPECT_EQ(w->basketPane()->ilPages.size(), 4);

    // Nothing selected: the count is written again, unchanged.
    w->setPanelText(QStringLiteral("queue"), QString());
    w->basketPane()->cmdPagesDelete_Click();
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("2 file(s) in basket"));

    // The Delete key works on a basket with rows only; the button rewrites the count anyway.
    w->basketPane()->lvPages->selectAll();
    w->basketPane()->lvPages_KeyUp(46);
    EXPECT_EQ(w->basketPane()->basketRowCount(), 0);
    // The marker text shows the difference between the two ways on an empty basket: the key leaves
    // it standing, and the button replaces it with "0 file(s) in basket".
    w->setPanelText(QStringLiteral("queue"), QStringLiteral("untouched"));
    w->basketPane()->lvPages_KeyUp(46);
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("untouched"));
    w->basketPane()->cmdPagesDelete_Click();
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("0 file(s) in basket"));
    w->close();
}

TEST(BasketEdit, NewBasketDeletesPageFilesButNeverASourceFile)
{
    const Pictures pics = makePictures();
    // A TIFF the user keeps in the work folder itself, and a work file of another kind.
    const QString ownInTemp = AppTempFolder() + QStringLiteral("/mine.tif");
    // Both TIFFs lie in the work folder and differ in one point: mine.tif is put into the basket
    // as a source, and no row names work.tif. New Basket must keep the first and delete the
    // second, so the folder a file lies in is not enough to decide.
    writeTiff(ownInTemp, {colourPage(10, 10, qRgb(0, 0, 255))});
    const QString workFile = AppTempFolder() + QStringLiteral("/work.tif");
    writeTiff(workFile, {colourPage(10, 10, qRgb(0, 0, 255))});
    const QString notTiff = AppTempFolder() + QStringLiteral("/notes.txt");
    writeBytes(notTiff, "keep");

    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {ownInTemp, 1}, {pics.png, 1}});
    // Three pages of scan.tif, one of mine.tif and the photo make 3 + 1 + 1 = 5. Only the first
    // three rows have page files made for them, which is why the loop below stops at 3.
    ASSERT_EQ(w->basketPane()->basketRowCount(), 5);
    QStringList pageFiles;
    for (int i = 0; i < 3; ++i)
        pageFiles << rowAt(w->basketPane()->lvPages, i).data(TagRole).toString();
    w->basketPane()->cmdPagesNew_Click();
    EXPECT_EQ(w->basketPane()->basketRowCount(), 0);
    EXPECT_TRUE(w->basketPane()->ilPages.isEmpty());
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("New Basket"));
    for (const QString& f : pageFiles)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    // Leftover TIFFs go even when no row refers to them, while notes.txt stays because it is not a
    // TIFF.
    EXPECT_FALSE(QFileInfo::exists(workFile));
    for (const QString& f : {ownInTemp, notTiff, pics.tiff, pics.png})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    // A new basket numbers its thumbnails from 1 again.
    addThroughFolderList(*w, {{pics.png, 1}});
    // Were the old thumbnails kept, this row would carry a higher number than 1.
    EXPECT_EQ(rowAt(w->basketPane()->lvPages, 0).data(BasketSmallIconRole).toInt(), 1);
    w->close();
}

TEST(BasketEdit, ReorderPlacesTheSelectedRowsAsOneBlock)
{
    // The anchor is the current row and the target is the row under the drop. A target below the
    // anchor puts the block after it: rows 2, 3 and 5 dropped on 8 give 1 4 6 7 8, then 2 3 5,
    // then 9 10. A target above the anchor puts the block before it. Dropping on the anchor itself
    // gathers the block there: 2 and 5 dropped on 5 give 1 3 4 2 5 6.
    struct Case {
        const char* name;
        QList<int> selected; // 1-based
        int anchor;
        int target;
        QList<int> order;
    } cases[] = {
        {"downward after the target", {2, 3, 5}, 2, 8, {1, 4, 6, 7, 8, 2, 3, 5, 9, 10}},
        {"upward before the target", {7, 8}, 7, 2, {1, 7, 8, 2, 3, 4, 5, 6, 9, 10}},
        {"onto the anchor, contiguous", {4, 5}, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"onto the anchor, scattered", {2, 5}, 5, 5, {1, 3, 4, 2, 5, 6, 7, 8, 9, 10}},
        {"onto the last row", {1}, 1, 10, {2, 3, 4, 5, 6, 7, 8, 9, 10, 1}},
    };
    auto w = shownWindow();
    for (const Case& c : cases) {
        w->basketPane()->basket->clear();
        plainRows(*w, 10);
        // The order matters: setting the current row also selects it, so the selection is cleared
        // afterwards, which leaves the anchor in place, and then the rows of the case are
        // selected.
        w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, c.anchor - 1));
        w->basketPane()->lvPages->clearSelection();
        for (int s : c.selected)
            selectRow(w->basketPane()->lvPages, s - 1, true);
        const QPoint at = centreOf(w->basketPane()->lvPages, c.target - 1);
        w->basketPane()->subDropReorder(at.x(), at.y(), 4);
        // The moved rows must stay selected, so the expected selection is taken from the expected
        // order. For the first case that is r2, r3, r5.
        QStringList expected, expectedSelected;
        for (int o : c.order) {
            expected << QStringLiteral("r%1").arg(o);
            if (c.selected.contains(o))
                expectedSelected << QStringLiteral("r%1").arg(o);
        }
        EXPECT_EQ(names(w->basketPane()->lvPages), expected) << c.name;
        EXPECT_EQ(selectedNames(w->basketPane()->lvPages), expectedSelected) << c.name;
        // Rows move whole: tag, columns, picture number.
        for (int i = 0; i < 10; ++i) {
            const QModelIndex row = rowAt(w->basketPane()->lvPages, i);
            const int n = c.order[i];
            EXPECT_EQ(row.data(TagRole).toString(), QStringLiteral("/nowhere/r%1.png").arg(n)) << c.name;
            EXPECT_EQ(cell(w->basketPane()->lvPages, i, 4), QStringLiteral("/nowhere/r%1.png").arg(n)) << c.name;
            // Clearing the rows through the basket model leaves the thumbnails, so each case adds
            // ten more and the numbers go on. In the second case ilPages holds 20, and row r3 has
            // number 3 + (20 - 10) = 13.
            EXPECT_EQ(row.data(BasketSmallIconRole).toInt(), n + (w->basketPane()->ilPages.size() - 10)) << c.name;
        }
    }
    // Below the last row nothing moves.
    w->basketPane()->basket->clear();
    plainRows(*w, 3);
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 0));
    const QRect last = w->basketPane()->lvPages->visualRect(rowAt(w->basketPane()->lvPages, 2));
    // The point lies 30 pixels under the last row, where no row is hit. The first row is current
    // and selected, so there is something that could have moved.
    w->basketPane()->subDropReorder(last.center().x(), last.bottom() + 30, 4);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"r1", "r2", "r3"}));
    w->close();
}

TEST(BasketEdit, ADropWithinTheBasketMovesRowsAndLosesNone)
{
    auto w = shownWindow();
    plainRows(*w, 5);
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 0));
    // Row 0 is already selected by being made current, so r1 and r2 are dragged together. Dropped
    // on r4, which lies below the anchor, they land after it: r3 r4 r1 r2 r5.
    selectRow(w->basketPane()->lvPages, 1, true);
    w->setActiveListName(QStringLiteral("lvPages"));
    QMimeData mime;
    // The format is the one Qt's item views use for their own drags. The data is empty, so the
    // move must go by the selection and not by what the drag carries.
    mime.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
    const QPoint at = centreOf(w->basketPane()->lvPages, 3);
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->basketPane()->lvPages->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The drop is sent to the viewport and not to the view, since in a scrolling view the viewport
    // is the widget that receives mouse and drag events.
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->basketPane()->lvPages->viewport(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction); // the view must not delete the dragged rows
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"r3", "r4", "r1", "r2", "r5"}));
    EXPECT_TRUE(w->previewPane()->bSuppressPreview);
    w->close();
}

TEST(BasketEdit, AColumnSortIsTheOrderUntilRowsAreMoved)
{
    auto w = shownWindow();
    plainRows(*w, 3);
    w->basketPane()->basket->rename(0, QStringLiteral("c"));
    w->basketPane()->basket->rename(1, QStringLiteral("a"));
    w->basketPane()->basket->rename(2, QStringLiteral("b"));
    // The first column is the sort key from the start: its first click reverses.
    w->basketPane()->lvPages_ColumnClick(0);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"c", "b", "a"}));
    w->basketPane()->lvPages_ColumnClick(0);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"a", "b", "c"}));
    // All rows have the same text in this column, so the sort leaves them as a, b, c. Dropping a
    // on c then gives b, c, a, an order that no longer follows from the names.
    w->basketPane()->lvPages_ColumnClick(1);
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 0));
    const QPoint at = centreOf(w->basketPane()->lvPages, 2);
    w->basketPane()->subDropReorder(at.x(), at.y(), 4);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"b", "c", "a"}));
    // Rows added later come last, not where a sort would put them.
    plainRows(*w, 1);
    // If the sort were still active, the new row and the moved ones would be put in order again;
    // r1 has to stay at the end of b, c, a.
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"b", "c", "a", "r1"}));
    w->close();
}

TEST(BasketEdit, ClickingOrArrowingToARowPreviewsItsPage)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {pics.jpg, 1}});
    // Giving the list the focus is what makes it the active list, and the drop handler and other
    // commands go by that name.
    w->basketPane()->lvPages->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w->activeListName(), QStringLiteral("lvPages"));

    // A persistent index keeps pointing at its row even if the basket changes while the preview is
    // being made.
    const QPersistentModelIndex second = rowAt(w->basketPane()->lvPages, 1);
    w->basketPane()->lvPages->setCurrentIndex(second);
    // The handlers are called in the order of a real click. The item click counts the selected
    // rows and lifts the suppression, and the button's release then shows the page. Without the
    // first call the second would still find the preview suppressed.
    w->basketPane()->lvPages_ItemClick();
    EXPECT_EQ(w->basketPane()->SelectedItemCount, 1);
    EXPECT_FALSE(w->previewPane()->bSuppressPreview);
    w->basketPane()->lvPages_MouseUp(1);
    EXPECT_EQ(w->previewPane()->PreviewedFilePath, second.data(TagRole).toString());
    // A width of 40 belongs to page 2 only, so the preview shows the page of this row and not the
    // first page of the source.
    EXPECT_EQ(w->previewPane()->ibMain->PixelWidth(), 40);

    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 3));
    w->basketPane()->lvPages_KeyUp(40);
    EXPECT_EQ(w->previewPane()->PreviewedFilePath, pics.jpg);

    // Suppressed (after a drop or losing the focus): the current row is not shown.
    w->previewPane()->bSuppressPreview = true;
    // The item click is left out here on purpose, as it would lift the suppression. Neither the
    // mouse nor the arrow key alone may then change the preview.
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 0));
    w->basketPane()->lvPages_MouseUp(1);
    w->basketPane()->lvPages_KeyUp(38);
    EXPECT_EQ(w->previewPane()->PreviewedFilePath, pics.jpg);

    // Two rows selected at the click: no preview, and the menu offers removing only.
    w->basketPane()->lvPages->clearSelection();
    selectRow(w->basketPane()->lvPages, 1, true);
    selectRow(w->basketPane()->lvPages, 2, true);
    w->basketPane()->lvPages_ItemClick();
    EXPECT_EQ(w->basketPane()->SelectedItemCount, 2);
    w->basketPane()->lvPages_MouseUp(2);
    // Entries 0 and 1 of the menu, the second of which is renaming, need exactly one row. Entry 2
    // removes the selected rows and works for several.
    EXPECT_FALSE(w->basketPane()->mnuContext[0]->isEnabled());
    EXPECT_FALSE(w->basketPane()->mnuContext[1]->isEnabled());
    EXPECT_TRUE(w->basketPane()->mnuContext[2]->isEnabled());
    // The right button's release has opened the menu, so it is hidden again before the window
    // closes.
    w->basketPane()->mnuContextBasket->hide();
    w->close();
}

TEST(BasketEdit, ContextMenuRenamesAndRemoves)
{
    auto w = shownWindow();
    plainRows(*w, 3);
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 1));
    // Renaming happens in place: the view creates a line edit as its own child, which is why it
    // can be found there, with the row's present name in it.
    w->basketPane()->mnuContext_Click(1);
    auto* editor = w->basketPane()->lvPages->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("r2"));
    editor->setText(QStringLiteral("cover page"));
    w->basketPane()->lvPages->setFocus(); // leaving the editor commits the text
    QApplication::processEvents();
    EXPECT_EQ(cell(w->basketPane()->lvPages, 1, 0), QStringLiteral("cover page"));

    w->basketPane()->lvPages->clearSelection();
    // The current row need not be the selected one. Removing goes by the selection, so r1 goes and
    // the renamed row stays.
    selectRow(w->basketPane()->lvPages, 0, true);
    w->basketPane()->mnuContext_Click(2);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"cover page", "r3"}));
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("2 file(s) in basket"));
    w->close();
}

TEST(BasketEdit, DropFromTheFolderListAddsItsSelection)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    folderRow(w->folderPane()->lvFolder, pics.tiff, 3)->setSelected(true);
    folderRow(w->folderPane()->lvFolder, pics.jpg, 1);
    QTreeWidgetItem* png = folderRow(w->folderPane()->lvFolder, pics.png, 1);
    png->setSelected(true);
    // The last selected row is made current, as after a real drag, while NoUpdate keeps the TIFF
    // selected too. With the selection changed, only one file would be added.
    w->folderPane()->lvFolder->setCurrentItem(png, 0, QItemSelectionModel::NoUpdate);
    w->setActiveListName(QStringLiteral("lvFolder"));
    w->basketPane()->lvPages_OLEDragDrop(5, 5);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"scan(1)", "scan(2)", "scan(3)", "photo"}));
    // The last row added for each file is selected.
    EXPECT_EQ(selectedNames(w->basketPane()->lvPages), QStringList({"scan(3)", "photo"}));
    for (int i = 0; i < 3; ++i) {
        const BasketItem item = fncBasketItem(rowAt(w->basketPane()->lvPages, i));
        // A drop builds the page file's name from the source name without its extension,
        // "scan1_...", where the Add command writes "scan.tif1_...". Code that looks for page
        // files must allow for both.
        EXPECT_TRUE(item.PageFile.startsWith(AppTempFolder() + QStringLiteral("/scan") + QString::number(i + 1) + '_'));
        EXPECT_EQ(readers::tiffPageCount(item.PageFile), 1);
        EXPECT_EQ(item.SourcePath, pics.tiff);
    }
    EXPECT_EQ(cell(w->basketPane()->lvPages, 2, 1), QStringLiteral("50 X 30"));
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("4 file(s) in basket"));
    EXPECT_EQ(w->panelText(QStringLiteral("folder")), QString());
    EXPECT_TRUE(w->previewPane()->bSuppressPreview);
    EXPECT_TRUE(w->basketPane()->pbQueue->isHidden());
    // Dropped again: nothing is added twice.
    w->basketPane()->lvPages_OLEDragDrop(5, 5);
    // The folder list still has the same selection, so the second drop finds every page already in
    // the basket.
    EXPECT_EQ(w->basketPane()->basketRowCount(), 4);
    w->close();
}

TEST(BasketEdit, InTheThumbnailViewASinglePageRowTakesTheFolderThumbnail)
{
    // The file is not read again: even one that can no longer be read gets its row.
    const QString gone = AppPath() + QStringLiteral("/pics/vanished.jpg");
    auto w = shownWindow();
    // The folder thumbnail is plain blue and wider than high, so the basket's thumbnail can be
    // recognised as made from it by its colour and by the white bands above and below.
    QImage folderThumb(80, 60, QImage::Format_RGB32);
    folderThumb.fill(qRgb(0, 0, 255));
    QTreeWidgetItem* row = folderRow(w->folderPane()->lvFolder, gone, 1);
    // The small "x" tells where the text came from: a size that the basket works out itself is
    // written with a capital "X", so this one must have been taken over from the folder row.
    row->setText(1, QStringLiteral("800 x 600"));
    row->setData(0, FolderThumbnailRole, folderThumb);
    w->folderPane()->ilFolder = {folderThumb};
    row->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(w->basketPane()->basketRowCount(), 1);
    EXPECT_EQ(cell(w->basketPane()->lvPages, 0, 1), QStringLiteral("800 x 600"));
    ASSERT_EQ(w->basketPane()->ilPages.size(), 1);
    const QImage thumb = w->basketPane()->ilPages[0];
    // The 80 x 60 picture has been brought to the basket's own thumbnail size, so rows taken from
    // the folder view line up with the others.
    EXPECT_EQ(thumb.size(), QSize(w->basketPane()->BasketThumbWidth, w->basketPane()->BasketThumbHeight));
    EXPECT_EQ(thumb.pixel(thumb.width() / 2, thumb.height() / 2), qRgb(0, 0, 255));
    EXPECT_EQ(thumb.pixel(thumb.width() / 2, 0), qRgb(255, 255, 255)); // aspect kept on white
    EXPECT_TRUE(fakeUi().messages.empty());
    w->close();
}

TEST(BasketEdit, AClickOnOneOfSeveralSelectedRowsPreviewsIt)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.png, 1}, {pics.jpg, 1}});
    // With both rows selected, pressing the button on one of them must leave the selection alone,
    // as this could be the start of a drag. A preview decided at the press would therefore see two
    // rows and show nothing.
    w->basketPane()->lvPages->selectAll();
    w->previewPane()->bSuppressPreview = true; // as after a drop
    // The view selects the clicked row alone only when the button is released.
    QTest::mouseClick(w->basketPane()->lvPages->viewport(), Qt::LeftButton, {}, centreOf(w->basketPane()->lvPages, 1));
    EXPECT_EQ(selectedNames(w->basketPane()->lvPages), QStringList({"holiday"}));
    EXPECT_EQ(w->previewPane()->PreviewedFilePath, pics.jpg);
    w->close();
}

TEST(BasketEdit, AClickOnOneOfSeveralSelectedFolderRowsPreviewsIt)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    folderRow(w->folderPane()->lvFolder, pics.png, 1);
    folderRow(w->folderPane()->lvFolder, pics.jpg, 1);
    w->folderPane()->subShowFolderView();
    QApplication::processEvents();
    w->folderPane()->lvFolder->selectAll();
    w->previewPane()->bSuppressPreview = true;
    // Which of the two views is on screen depends on the settings, and the click has to go to the
    // visible one. Both show the model of lvFolder, so one index serves either of them.
    QAbstractItemView* view = w->folderPane()->lvFolderThumbs->isVisible()
                                  ? static_cast<QAbstractItemView*>(w->folderPane()->lvFolderThumbs)
                                  : static_cast<QAbstractItemView*>(w->folderPane()->lvFolder);
    const QModelIndex second = w->folderPane()->lvFolder->model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    // The selection is read from lvFolder even if the thumbnail view was clicked, so the two must
    // agree after the click.
    EXPECT_EQ(w->folderPane()->lvFolder->selectedItems().size(), 1);
    EXPECT_EQ(w->previewPane()->PreviewedFilePath, pics.jpg);
    w->close();
}

// New Basket pressed while the basket is being written (the job lets the
// window's events run between pages) must not delete the pages the job is
// about to read: the file gets every page and the basket stays.
TEST(BasketEdit, NewBasketWaitsWhileTheBasketIsWritten)
{
    const Pictures pics = makePictures();
    auto w = shownWindow();
    addThroughFolderList(*w, {{pics.tiff, 3}, {pics.png, 1}});
    ASSERT_EQ(w->basketPane()->basketRowCount(), 4);
    const QString out = AppPath() + QStringLiteral("/out.tif");
    // The click on New Basket is queued from within the file dialog, the last point before the
    // writing starts. Queued any earlier, it could run before the job does; called directly, it
    // would not meet the job at all.
    fakeUi().onDialog = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (!fd)
            return int(QDialog::Rejected);
        fd->selectFile(out);
        // Runs at the job's first event pump.
        QMetaObject::invokeMethod(
            w->basketPane()->cmdPagesNew, [&] { w->basketPane()->cmdPagesNew->click(); }, Qt::QueuedConnection);
        return int(QDialog::Accepted);
    };
    w->basketPane()->mnuSaveAs[1]->trigger();
    // All four pages in the output show that the job found every page file. The rows and files are
    // checked as well, since the click must be ignored and not merely put off until the job is
    // done.
    EXPECT_EQ(readers::tiffPageCount(out), 4);
    EXPECT_EQ(w->basketPane()->basketRowCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QFileInfo::exists(rowAt(w->basketPane()->lvPages, i).data(TagRole).toString()));
    w->close();
}

TEST(BasketListCommands, APipeNamedInAListIsRefusedWithoutWaitingOnIt)
{
    const Pictures pics = makePictures();
    const QString fifo = AppPath() + QStringLiteral("/pipe.png");
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does, so a
    // program that just opened every listed path would stand still here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString list = AppPath() + QStringLiteral("/with-pipe.ibf");
    writeBytes(list, ('"' + fifo + "\"\r\n\"" + pics.png + "\"\r\n").toUtf8());
    auto w = shownWindow();
    fakeUi().clear();
    // Were the pipe opened, this frees the reader after a while and the test fails instead of hanging.
    std::atomic<bool> done{false}, freed{false};
    std::thread watchdog([&] {
        // The watchdog waits at most 200 * 100 ms = 20 seconds and leaves early once the list has
        // been read.
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Opened for writing without blocking, a pipe gives an error when no reader has it open. A
        // valid descriptor therefore means that the program is holding the pipe, and the open
        // itself releases the waiting reader.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            freed = true;
            ::close(fd);
        }
    });
    const bool opened = w->basketPane()->fncOpenImageBasket(list);
    // This has to be set before the join, or the test would wait out the whole 20 seconds.
    done = true;
    watchdog.join();
    EXPECT_FALSE(freed) << "the pipe was opened";
    // One refused entry does not make the list fail: the photo after it still comes in, and the
    // pipe is named in a single message.
    EXPECT_TRUE(opened);
    EXPECT_EQ(names(w->basketPane()->lvPages), QStringList({"photo.png"}));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("not regular files")));
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(fifo));
    w->close();
}

// In the thumbnail view a click on the thumbnail that is already selected
// (clicked again, or double-clicked) keeps it selected for the adders too.
TEST(BasketEdit, ASecondClickOnASelectedThumbnailKeepsItForAdd)
{
    const Pictures pics = makePictures();
    for (const bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "second click");
        // The view mode is a global setting and is set before the window is built, so that it
        // comes up with thumbnails. The visibility check below makes sure of that.
        SettingsRecord.FolderViewOptions.ViewMode = 0;
        auto w = shownWindow();
        folderRow(w->folderPane()->lvFolder, pics.png, 1);
        folderRow(w->folderPane()->lvFolder, pics.jpg, 1);
        w->folderPane()->subShowFolderView();
        QApplication::processEvents();
        ASSERT_TRUE(w->folderPane()->lvFolderThumbs->isVisible());
        QAbstractItemView* view = w->folderPane()->lvFolderThumbs;
        const QPoint second = view->visualRect(w->folderPane()->lvFolder->model()->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
        // The last argument is a delay of 600 milliseconds before the event, which sets it apart
        // from the first click. Both ways hit the thumbnail when it is already selected, where a
        // toggling click would deselect it.
        if (doubleClick)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second, 600);
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second, 600);
        EXPECT_TRUE(view->selectionModel()->isSelected(w->folderPane()->lvFolder->model()->index(1, 0)));
        // Add is used as the second check because the view alone could look right: the adder must
        // also find the picture selected. Exactly one row with the JPEG's path means that neither
        // a lost nor a wider selection reached it.
        w->basketPane()->cmdAddToQueue->click();
        ASSERT_EQ(w->basketPane()->basketRowCount(), 1);
        EXPECT_EQ(cell(w->basketPane()->lvPages, 0, kBasketPath), pics.jpg);
        w->close();
    }
}
