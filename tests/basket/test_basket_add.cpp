// Adding folder rows to the basket: one row per page, page files that a TIFF
// reader sees as single pages, no duplicates, the preview left alone.
#include "../platform/test_image_fixtures.h"
#include "BasketRows.h"
#include "FakeUi.h"
#include "FolderRows.h"
#include "Readers.h"
#include "basket_fixtures.h"
#include "controls/ListViewHelpers.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <tiffio.h>
#include <tuple>
#include <vector>

using namespace fixtures;
using namespace basketrows;
using namespace folderrows;

// A folder row gives the adder its page count, here 3 for the TIFF and 1 for the PNG, so the two
// selected rows must come out as 3 + 1 = 4 basket rows. The third file is listed without being
// selected and must add nothing.
TEST(BasketAdd, EveryPageBecomesARowAndDuplicatesAreSkipped)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    const QString tiff = dir + QStringLiteral("/scan.tif");
    writeTiff(tiff, {colourPage(30, 20, qRgb(255, 0, 0)), colourPage(40, 25, qRgb(0, 255, 0)), greyPage(50, 30)});
    const QString png = dir + QStringLiteral("/photo.png");
    saveQt(markedImage(64, 48), png, "PNG");
    const QString preview = dir + QStringLiteral("/preview.png");
    saveQt(markedImage(20, 10), preview, "PNG");

    auto w = std::make_unique<frmMain>();
    ASSERT_FALSE(w->refused());
    // The preview gets a picture 20 pixels wide, a width that none of the added pages has (30, 40,
    // 50 and 64). If the add loaded a page into the preview's image box, the width check further
    // down would catch it.
    w->previewPane()->ibMain->OpenImageFile(preview);
    folderRow(w->folderPane()->lvFolder, tiff, 3)->setSelected(true);
    folderRow(w->folderPane()->lvFolder, png, 1)->setSelected(true);
    folderRow(w->folderPane()->lvFolder, preview, 1); // not selected

    w->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(rowCount(w->basketPane()->lvPages), 4);
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("4 file(s) in basket"));
    // The Add command names a row after the file without its extension and puts the page number
    // behind it only for a multipage file: scan.tif gives scan1 to scan3, photo.png gives plain
    // photo.
    const char* names[] = {"scan1", "scan2", "scan3", "photo"};
    const char* sizes[] = {"30 X 20", "40 X 25", "50 X 30", "64 X 48"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cell(w->basketPane()->lvPages, i, 0), QLatin1String(names[i]));
        EXPECT_EQ(cell(w->basketPane()->lvPages, i, 1), QLatin1String(sizes[i]));
        EXPECT_EQ(cell(w->basketPane()->lvPages, i, 4), i < 3 ? tiff : png);
        // The tag of a row is the file its page is read from, while column 4 holds the source
        // path. The two differ for the TIFF's pages and are the same for the PNG.
        const QString pageFile = rowAt(w->basketPane()->lvPages, i).data(TagRole).toString();
        if (i < 3) {
            // A page file sits in the work folder and is named after the whole source name, the
            // page number counted from 1 and an underscore, for example "scan.tif1_" for i = 0.
            // What follows the underscore is left open here.
            EXPECT_TRUE(pageFile.startsWith(AppTempFolder() + QStringLiteral("/scan.tif") + QString::number(i + 1) +
                                            QLatin1Char('_')));
            EXPECT_EQ(readers::tiffPageCount(pageFile), 1) << pageFile.toStdString();
        } else {
            // A single-page picture gets no copy. Its tag is the user's own file, so code that
            // deletes page files must tell the two kinds apart.
            EXPECT_EQ(pageFile, png);
        }
    }
    // The preview still shows its own file.
    EXPECT_EQ(w->previewPane()->ibMain->PixelWidth(), 20);

    // Adding the same selection again changes nothing.
    w->basketPane()->cmdAddToQueue_Click();
    // Duplicates are dropped silently: the count stays at 4 and no message is shown.
    EXPECT_EQ(rowCount(w->basketPane()->lvPages), 4);
    EXPECT_TRUE(fakeUi().messages.empty());
    w->close();
}

// The file exists and its folder row is selected, but its bytes are no picture. The add must end
// with no row and still write the count, as "0 file(s) in basket".
TEST(BasketAdd, AFileThatCannotBeReadGetsNoRow)
{
    const QString bad = AppPath() + QStringLiteral("/broken.png");
    writeBytes(bad, QByteArray("not an image at all"));
    auto w = std::make_unique<frmMain>();
    folderRow(w->folderPane()->lvFolder, bad, 1)->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    EXPECT_EQ(rowCount(w->basketPane()->lvPages), 0);
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("0 file(s) in basket"));
    w->close();
}

// A multipage file that fails part way: the pages read so far keep their rows
// and page files, the failure is reported once under the adder's name, and no
// page file is left for the page that failed.
TEST(BasketAdd, AMultipageFileThatFailsPartWayKeepsThePagesReadAndReports)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    // The folder listing counted three pages; the file holds two now.
    const QString tiff = dir + QStringLiteral("/short.tif");
    writeTiff(tiff, {colourPage(30, 20, qRgb(255, 0, 0)), colourPage(40, 25, qRgb(0, 255, 0))});
    // Both ways of adding must fail alike; they differ in the routine named by the error and in
    // how rows are named. Page 1 of short.tif is "short1" through Add and "short(1)" through a
    // drop.
    struct Case {
        bool drop;
        const char* routine;
        const char* firstRow;
    };
    for (const Case c : {Case{false, "FrmMain.cmdAddToQueue_Click", "short1"},
                         Case{true, "modListViewDrapDrop.subAddSelectedToBasket", "short(1)"}}) {
        SCOPED_TRACE(c.routine);
        // Each pass needs a fresh record of dialogs and an empty work folder. The comparison at
        // the end counts every file in that folder, so page files left by the first pass would
        // make the second one fail.
        fakeUi().clear();
        QDir(AppTempFolder()).removeRecursively();
        QDir().mkpath(AppTempFolder());
        auto w = std::make_unique<frmMain>();
        // The row claims 3 pages for a file that holds 2, so pages 1 and 2 are read and get their
        // rows before the request for page 3 fails.
        QTreeWidgetItem* row = folderRow(w->folderPane()->lvFolder, tiff, 3);
        row->setSelected(true);
        // NoUpdate makes the row current without touching the selection set just before it.
        w->folderPane()->lvFolder->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        // The last error is cleared so that the routine name read below can only come from this
        // pass.
        clearLastError();
        if (c.drop) {
            // A drop takes its source from the name of the active list. With lvFolder it adds the
            // folder list's selection; with lvPages the same handler moves rows inside the basket.
            // The name therefore has to be set before the drop is handled.
            w->setActiveListName(QStringLiteral("lvFolder"));
            w->basketPane()->lvPages_OLEDragDrop(5, 5);
        } else {
            w->basketPane()->cmdAddToQueue_Click();
        }
        EXPECT_EQ(fncLastError().RoutineName, QLatin1String(c.routine));
        EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 1);
        ASSERT_EQ(rowCount(w->basketPane()->lvPages), 2);
        EXPECT_EQ(cell(w->basketPane()->lvPages, 0, 0), QLatin1String(c.firstRow));
        QStringList pageFiles;
        for (int i = 0; i < 2; ++i) {
            pageFiles << rowAt(w->basketPane()->lvPages, i).data(TagRole).toString();
            EXPECT_EQ(readers::tiffPageCount(pageFiles.back()), 1);
        }
        // The files in the work folder are compared with the page files named by the rows. Equal
        // lists mean that no row lacks its file and that no half-written file was left for page 3.
        // Both are sorted first because the folder listing and the rows need not share an order.
        QStringList onDisk;
        for (const QString& name : QDir(AppTempFolder()).entryList(QDir::Files))
            onDisk << AppTempFolder() + QLatin1Char('/') + name;
        onDisk.sort();
        pageFiles.sort();
        EXPECT_EQ(onDisk, pageFiles);
        w->close();
    }
}

TEST(BasketAdd, ADamagedPageIsLeftOutWithOneMessageAndTheGoodPagesAreAdded)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    const QString tiff = dir + QStringLiteral("/torn.tif");
    writeTiff(tiff, {colourPage(30, 20, qRgb(255, 0, 0)), greyPage(40, 25), colourPage(50, 30, qRgb(0, 0, 255))});
    // Only the strip offset of page 2 is changed, so its directory and the link to page 3 stay
    // readable. The file still counts three pages and fails just when the pixels of page 2 are
    // fetched, which lets the adders go on to page 3.
    damagePage(tiff, 2);
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "added");
        fakeUi().clear();
        QDir(AppTempFolder()).removeRecursively();
        QDir().mkpath(AppTempFolder());
        auto w = std::make_unique<frmMain>();
        QTreeWidgetItem* row = folderRow(w->folderPane()->lvFolder, tiff, 3);
        row->setSelected(true);
        w->folderPane()->lvFolder->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        if (drop) {
            w->setActiveListName(QStringLiteral("lvFolder"));
            w->basketPane()->lvPages_OLEDragDrop(5, 5);
        } else {
            w->basketPane()->cmdAddToQueue_Click();
        }
        // Pages 1 and 3 are in, each a one-page TIFF of its own size.
        ASSERT_EQ(rowCount(w->basketPane()->lvPages), 2);
        // Every page of the source has its own size, so the second row proves to be page 3 (50 x
        // 30) and not page 2 (40 x 25) under another name.
        const QSize sizes[] = {QSize(30, 20), QSize(50, 30)};
        for (int i = 0; i < 2; ++i) {
            const QString pageFile = rowAt(w->basketPane()->lvPages, i).data(TagRole).toString();
            EXPECT_EQ(readers::tiffPages(pageFile).size(), 1u);
            // The page file is opened with libtiff directly, so its size does not depend on what
            // the program's own reader or the row says. TIFFOpen returns null on failure, hence
            // the check before any field is read.
            TIFF* t = TIFFOpen(pageFile.toLocal8Bit().constData(), "r");
            ASSERT_NE(t, nullptr);
            uint32_t width = 0, height = 0;
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
            TIFFClose(t);
            EXPECT_EQ(QSize(int(width), int(height)), sizes[i]);
        }
        // One message naming the file and the page; no error report.
        EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 0);
        // A damaged page is told in an ordinary message, unlike the short file above, which raises
        // the error report. The page number is counted from 1 and must stand alone between the
        // colon and the line end, so a list such as "2, 3" would not match.
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains("torn.tif")) << fakeUi().messages[0].prompt.toStdString();
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains(": 2\r\n")) << fakeUi().messages[0].prompt.toStdString();
        w->close();
    }
}

// The duplicate test must look at the full path and not at the name. Both rows are called "same",
// and only column 4 tells /one/same.png from /two/same.png.
TEST(BasketAdd, FilesOfOneNameInTwoFoldersBothComeIn)
{
    QStringList paths;
    for (const char* sub : {"/one", "/two"}) {
        const QString dir = AppPath() + QLatin1String(sub);
        QDir().mkpath(dir);
        paths << dir + QStringLiteral("/same.png");
        saveQt(markedImage(20, 10), paths.back(), "PNG");
    }
    auto w = std::make_unique<frmMain>();
    for (const QString& p : paths)
        folderRow(w->folderPane()->lvFolder, p, 1)->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(rowCount(w->basketPane()->lvPages), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cell(w->basketPane()->lvPages, i, 0), QStringLiteral("same"));
        EXPECT_EQ(cell(w->basketPane()->lvPages, i, 4), paths[i]);
    }
    w->close();
}

// A page of two colours kept in one bit per pixel keeps its colours in the
// page file that the output code reads.
TEST(BasketAdd, ATwoColourPalettePageKeepsItsColoursInItsPageFile)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    // Left half yellow (index 0), right half blue (index 1).
    RawPage palette{64, 16, 1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, {}, {}, 0, false, 0};
    // A TIFF colour map lists all reds, then all greens, then all blues, in 16 bits each. With one
    // bit per pixel that is two values per colour: index 0 is (FFFF, FFFF, 0000), yellow, and
    // index 1 is (0000, 0000, FFFF), blue.
    palette.cmap = {0xFFFF, 0x0000, 0xFFFF, 0x0000, 0x0000, 0xFFFF};
    // A row of 64 one-bit pixels takes 8 bytes: four of 0x00 give 32 pixels of index 0, and four
    // of 0xFF give 32 pixels of index 1.
    for (int y = 0; y < 16; ++y)
        palette.rows.append(QByteArray(4, char(0x00))).append(QByteArray(4, char(0xFF)));
    const QString tiff = dir + QStringLiteral("/twocolour.tif");
    // The palette page is the second of two, so the file counts as multipage and the page has to
    // be written out to a page file, which is the step that could lose the colours.
    writeTiff(tiff, {colourPage(64, 16, qRgb(255, 0, 0)), palette});

    auto w = std::make_unique<frmMain>();
    folderRow(w->folderPane()->lvFolder, tiff, 2)->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(rowCount(w->basketPane()->lvPages), 2);
    const QString pageFile = rowAt(w->basketPane()->lvPages, 1).data(TagRole).toString();
    TIFF* t = TIFFOpen(QFile::encodeName(pageFile).constData(), "r");
    ASSERT_NE(t, nullptr);
    // libtiff fills one 32-bit value per pixel, 64 * 16 = 1024 in all. Asking for the top-left
    // orientation puts the first picture row first, so indexes 0 and 63 are the left and right
    // ends of the top row.
    std::vector<uint32_t> rgba(64 * 16);
    ASSERT_TRUE(TIFFReadRGBAImageOriented(t, 64, 16, rgba.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(t);
    const uint32_t left = rgba[0], right = rgba[63];
    EXPECT_EQ(std::make_tuple(TIFFGetR(left), TIFFGetG(left), TIFFGetB(left)), std::make_tuple(255u, 255u, 0u));
    EXPECT_EQ(std::make_tuple(TIFFGetR(right), TIFFGetG(right), TIFFGetB(right)), std::make_tuple(0u, 0u, 255u));
    // So does its basket thumbnail (fitted into the middle of the square).
    const QImage thumb = w->basketPane()->ilPages.at(1);
    // A picture four times as wide as high leaves bands above and below it in the square, so only
    // the middle row is sure to hit it. The columns tested lie 2 pixels inside each edge, and the
    // mask removes the alpha byte.
    const int mid = thumb.height() / 2;
    EXPECT_EQ(thumb.pixel(2, mid) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(thumb.pixel(thumb.width() - 3, mid) & 0xFFFFFF, 0x0000FFu);
    w->close();
}

// A single-page picture stored with one bit per pixel in colour gets a
// thumbnail in that colour, not a dithered black and white one.
TEST(BasketAdd, AOneBitColourPictureGetsAThumbnailInItsColour)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    // Both colours of the table are light, and fill(0) sets every pixel to index 0, so the whole
    // picture is yellow and any other colour in the thumbnail comes from the conversion.
    QImage yellow(300, 200, QImage::Format_Mono);
    yellow.setColorTable({qRgb(255, 255, 0), qRgb(255, 255, 255)});
    yellow.fill(0);
    const QString png = dir + QStringLiteral("/yellow.png");
    ASSERT_TRUE(yellow.save(png, "PNG"));

    auto w = std::make_unique<frmMain>();
    folderRow(w->folderPane()->lvFolder, png, 1)->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(w->basketPane()->ilPages.size(), 1);
    const QImage thumb = w->basketPane()->ilPages.at(0);
    // The middle row is counted pixel by pixel because dithering would scatter black or white
    // among the yellow, which a single sample could miss. Four pixels at each side are left out as
    // the border.
    int notYellow = 0;
    for (int x = 4; x < thumb.width() - 4; ++x)
        notYellow += (thumb.pixel(x, thumb.height() / 2) & 0xFFFFFF) != 0xFFFF00u;
    EXPECT_EQ(notYellow, 0);
    w->close();
}

// Add, a drop from the folder list and a basket list naming the same files
// give the same rows: the good pages of a TIFF whose page 2 is damaged, each
// a one-page file of its own size, and the photo; page 2 is named once, with
// no error report. Only the names follow each way.
TEST(BasketAdd, AddADropAndABasketListGiveTheSameRows)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    const QString tiff = dir + QStringLiteral("/torn.tif");
    writeTiff(tiff, {colourPage(30, 20, qRgb(255, 0, 0)), greyPage(40, 25), colourPage(50, 30, qRgb(0, 0, 255))});
    damagePage(tiff, 2);
    const QString png = dir + QStringLiteral("/photo.png");
    saveQt(markedImage(64, 48), png, "PNG");
    const QString list = AppPath() + QStringLiteral("/both.ibf");
    // A basket list holds one path per line, in double quotes and ended by CR LF.
    writeBytes(list, ('"' + tiff + "\"\r\n\"" + png + "\"\r\n").toUtf8());

    enum Way { kAdd, kDrop, kList };
    // The page number in a name is that of the source, so leaving out page 2 gives 1 and 3, not 1
    // and 2. Add drops the extension, a drop puts the number in brackets, and a list keeps the
    // extension in front of the number.
    struct Case {
        const char* name;
        Way way;
        QStringList names;
    };
    const Case cases[] = {{"add", kAdd, {"torn1", "torn3", "photo"}},
                          {"drop", kDrop, {"torn(1)", "torn(3)", "photo"}},
                          {"list", kList, {"torn.tif1", "torn.tif3", "photo.png"}}};
    QStringList firstFacts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeUi().clear();
        auto w = std::make_unique<frmMain>();
        if (c.way == kList) {
            // Opening the list by its path skips the question and the file dialog of the Open
            // command, so the message about page 2 stays the only one to be counted.
            ASSERT_TRUE(w->basketPane()->fncOpenImageBasket(list));
        } else {
            QTreeWidgetItem* first = folderRow(w->folderPane()->lvFolder, tiff, 3);
            first->setSelected(true);
            folderRow(w->folderPane()->lvFolder, png, 1)->setSelected(true);
            w->folderPane()->lvFolder->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
            if (c.way == kDrop) {
                w->setActiveListName(QStringLiteral("lvFolder"));
                w->basketPane()->lvPages_OLEDragDrop(5, 5);
            } else {
                w->basketPane()->cmdAddToQueue_Click();
            }
        }
        EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("3 file(s) in basket"));
        ASSERT_EQ(rowCount(w->basketPane()->lvPages), 3);
        QStringList names, facts;
        for (int i = 0; i < 3; ++i) {
            const BasketItem item = fncBasketItem(rowAt(w->basketPane()->lvPages, i));
            names << item.FileName;
            // The page as libtiff reads it; the photo's row stands for the file itself.
            QString page = QStringLiteral("the source itself");
            if (item.PageFile != item.SourcePath) {
                EXPECT_EQ(readers::tiffPageCount(item.PageFile), 1);
                const QSize size = readers::tiffSize(item.PageFile);
                page = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            }
            // The page file's path is kept out of the compared facts because it depends on the way
            // in: Add names it "torn.tif1_..." and a drop "torn1_...". Its size in pixels stands
            // in for it.
            facts << item.Resolution + QLatin1Char('|') + item.SourcePath + QLatin1Char('|') + page;
        }
        EXPECT_EQ(names, c.names);
        // The first way is checked against written-out values and the others against the first, so
        // three results that are equally wrong cannot pass.
        if (firstFacts.isEmpty()) {
            firstFacts = facts;
            EXPECT_EQ(facts, QStringList({"30 X 20|" + tiff + "|30x20", "50 X 30|" + tiff + "|50x30",
                                          "64 X 48|" + png + "|the source itself"}));
        } else {
            EXPECT_EQ(facts, firstFacts);
        }
        EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 0);
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        const QString told = fakeUi().messages[0].prompt;
        EXPECT_TRUE(told.contains(QStringLiteral("'torn.tif'"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral(": 2\r\n"))) << told.toStdString();
        EXPECT_TRUE(w->basketPane()->pbQueue->isHidden());
        w->close();
    }
}

// While an add runs, the window answers, but New Basket, a second Add and
// closing the window wait for it: every page gets its row once, and its page
// file is still there.
TEST(BasketAdd, NewBasketASecondAddAndCloseWaitWhileAnAddRuns)
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    const QString tiff = dir + QStringLiteral("/scan.tif");
    writeTiff(tiff, {colourPage(30, 20, qRgb(255, 0, 0)), colourPage(40, 25, qRgb(0, 255, 0)), greyPage(50, 30)});
    auto w = std::make_unique<frmMain>();
    QTreeWidgetItem* row = folderRow(w->folderPane()->lvFolder, tiff, 3);
    row->setSelected(true);
    // It starts as true so that the check for a refused close also fails when the queued call
    // never runs.
    bool closed = true;
    // Delivered at the add's first event pump, the file still selected.
    QMetaObject::invokeMethod(
        w.get(),
        [&] {
            // New Basket comes first because it would do the most harm: it deletes page files,
            // among them those of rows the running add has already made.
            w->basketPane()->cmdPagesNew->click();
            // Without a selection the second Add would have nothing to do and would prove nothing.
            ASSERT_TRUE(row->isSelected());
            w->basketPane()->cmdAddToQueue->click();
            // close() returns false when the window refuses to close, which it must do while the
            // add is running.
            closed = w->close();
        },
        Qt::QueuedConnection);
    w->basketPane()->cmdAddToQueue_Click();
    EXPECT_FALSE(closed);
    ASSERT_EQ(rowCount(w->basketPane()->lvPages), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readers::tiffPageCount(rowAt(w->basketPane()->lvPages, i).data(TagRole).toString()), 1);
    // The flag has to be cleared when the add ends, or the window would go on refusing; the close
    // that follows is accepted.
    EXPECT_FALSE(w->basketPane()->bBasketAddRunning);
    EXPECT_TRUE(w->close());
}
