// Files into basket rows without a window: every page of a multipage TIFF
// becomes a one-page file of its own (read back with libtiff), a damaged page
// is left out and named, and a file that fails ends its source without
// losing the rows made before it.
#include "../platform/test_image_fixtures.h"
#include "Readers.h"
#include "basket/BasketIntake.h"
#include "basket_fixtures.h"
#include "engine/AppPaths.h"
#include "engine/ImageCore.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

const QSize kThumb(40, 40);

QString picturesFolder()
{
    const QString dir = AppPath() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    QDir().mkpath(AppTempFolder());
    return dir;
}

// Pages 30x20, 40x25 and 50x30.
QString threePageTiff(const QString& name)
{
    const QString path = picturesFolder() + QLatin1Char('/') + name;
    writeTiff(path, {colourPage(30, 20, qRgb(255, 0, 0)), greyPage(40, 25), colourPage(50, 30, qRgb(0, 0, 255))});
    return path;
}

BasketSource listed(const QString& path, int pages = 0)
{
    BasketSource source;
    source.path = path;
    source.name = QFileInfo(path).fileName();
    source.pages = pages;
    source.description = QStringLiteral("from the list");
    return source;
}

} // namespace

// Each way names its rows and page files as the user knows them from it; the
// pages, their files and their sizes are the same whichever way they came in.
TEST(BasketIntake, EveryReadablePageOfATiffBecomesAOnePageFileOfItsOwn)
{
    struct Case {
        const char* name;
        BasketWay way;
        bool damaged;
        std::vector<int> pages;       // pages expected, 1-based
        QStringList rowNames;         // for those pages
        QStringList pageFilePrefixes; // in the work folder
    };
    const Case cases[] = {
        {"add", BasketWay::Add, false, {1, 2, 3}, {"scan1", "scan2", "scan3"}, {"scan.tif1_", "scan.tif2_", "scan.tif3_"}},
        {"drop", BasketWay::Drop, false, {1, 2, 3}, {"scan(1)", "scan(2)", "scan(3)"}, {"scan1_", "scan2_", "scan3_"}},
        {"list", BasketWay::List, false, {1, 2, 3}, {"scan.tif1", "scan.tif2", "scan.tif3"},
         {"scan.tif1_", "scan.tif2_", "scan.tif3_"}},
        {"add, page 2 damaged", BasketWay::Add, true, {1, 3}, {"scan1", "scan3"}, {"scan.tif1_", "scan.tif3_"}},
        {"drop, page 2 damaged", BasketWay::Drop, true, {1, 3}, {"scan(1)", "scan(3)"}, {"scan1_", "scan3_"}},
        {"list, page 2 damaged", BasketWay::List, true, {1, 3}, {"scan.tif1", "scan.tif3"},
         {"scan.tif1_", "scan.tif3_"}},
    };
    const QSize sizes[] = {QSize(30, 20), QSize(40, 25), QSize(50, 30)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(AppTempFolder()).removeRecursively();
        const QString tiff = threePageTiff(QStringLiteral("scan.tif"));
        if (c.damaged)
            damagePage(tiff, 2);
        // The list counts the pages itself; the folder adders take the listing's count.
        const std::vector<BasketSourceRows> made =
            fncMakeBasketRows({listed(tiff, c.way == BasketWay::List ? 0 : 3)}, c.way, kThumb);
        ASSERT_EQ(made.size(), 1u);
        const BasketSourceRows& done = made[0];
        EXPECT_FALSE(done.error);
        EXPECT_TRUE(done.thumbnailErrors.empty());
        EXPECT_EQ(done.skippedPages, c.damaged ? QStringList{"2"} : QStringList());
        ASSERT_EQ(done.rows.size(), c.pages.size());
        QStringList onDisk = QDir(AppTempFolder()).entryList(QDir::Files);
        EXPECT_EQ(onDisk.size(), qsizetype(c.pages.size())) << "no file for a page left out";
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const BasketItem& row = done.rows[i].item;
            const QSize size = sizes[c.pages[i] - 1];
            EXPECT_EQ(row.FileName, c.rowNames[qsizetype(i)]);
            EXPECT_TRUE(row.PageFile.startsWith(AppTempFolder() + QLatin1Char('/') + c.pageFilePrefixes[qsizetype(i)]))
                << row.PageFile.toStdString();
            const std::vector<readers::TiffPage> pages = readers::tiffPages(row.PageFile);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(QSize(int(pages[0].w), int(pages[0].h)), size);
            EXPECT_EQ(row.Resolution, QStringLiteral("%1 X %2").arg(size.width()).arg(size.height()));
            EXPECT_EQ(row.SourcePath, tiff);
            EXPECT_EQ(row.Description, QStringLiteral("from the list"));
            EXPECT_FALSE(row.SizeText.isEmpty());
            EXPECT_EQ(done.rows[i].thumbnail.size(), kThumb);
        }
        const QString message = fncSkippedPagesMessage(QStringLiteral("scan.tif"), done);
        if (c.damaged) {
            EXPECT_TRUE(message.contains(QStringLiteral("'scan.tif'"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral(": 2\r\n"))) << message.toStdString();
        } else {
            EXPECT_TRUE(message.isEmpty());
        }
    }
}

// A file gone since it was listed ends its source with the engine's error.
// The folder adders stop there; a basket list goes on with its next entry.
// Each source is handed over before the next one starts.
TEST(BasketIntake, AMissingFileEndsItsSourceAndOnlyAListGoesOn)
{
    const QString dir = picturesFolder();
    const QString png = dir + QStringLiteral("/photo.png");
    saveQt(markedImage(64, 48), png, "PNG");
    const QString gone = dir + QStringLiteral("/gone.tif");
    struct Case {
        const char* name;
        BasketWay way;
        size_t sources; // looked at
    };
    for (const Case c : {Case{"add", BasketWay::Add, 1}, Case{"drop", BasketWay::Drop, 1},
                         Case{"list", BasketWay::List, 2}}) {
        SCOPED_TRACE(c.name);
        QStringList events;
        BasketIntakeHooks hooks;
        hooks.sourceStarting = [&](int source) { events << QStringLiteral("start %1").arg(source); };
        hooks.sourceDone = [&](int source, BasketSourceRows& done) {
            events << QStringLiteral("done %1: %2 rows").arg(source).arg(done.rows.size());
        };
        const std::vector<BasketSourceRows> made =
            fncMakeBasketRows({listed(gone, 3), listed(png, 1)}, c.way, kThumb, hooks);
        ASSERT_EQ(made.size(), c.sources);
        ASSERT_TRUE(made[0].error);
        EXPECT_TRUE(made[0].rows.empty());
        try {
            std::rethrow_exception(made[0].error);
        } catch (const RuntimeError& e) {
            EXPECT_NE(e.number(), kErrCannotDecode) << "a missing file is no damaged page";
            EXPECT_FALSE(e.description().isEmpty());
        }
        QStringList expected{"start 0", "done 0: 0 rows"};
        if (c.sources == 2) {
            expected << "start 1" << "done 1: 1 rows";
            ASSERT_EQ(made[1].rows.size(), 1u);
            const BasketItem& row = made[1].rows[0].item;
            EXPECT_EQ(row.FileName, QStringLiteral("photo.png"));
            EXPECT_EQ(row.PageFile, png);
            EXPECT_EQ(row.Resolution, QStringLiteral("64 X 48"));
            EXPECT_FALSE(made[1].error);
        }
        EXPECT_EQ(events, expected);
    }
}

// A single page given with a picture in memory (a folder thumbnail, a
// capture) is not read again, and the folder list's texts go into its row
// unchanged; without them the file is read for its size and facts.
TEST(BasketIntake, ASinglePageTakesTheGivenPictureAndTextsOrReadsTheFile)
{
    const QString dir = picturesFolder();
    const QString vanished = dir + QStringLiteral("/vanished.jpg");
    QImage blue(80, 60, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    BasketSource fromFolder = listed(vanished, 1);
    fromFolder.picture = blue;
    fromFolder.resolution = QStringLiteral("800 x 600");
    fromFolder.factsFromFile = false;
    fromFolder.sizeText = QStringLiteral("12 KB");
    fromFolder.typeText = QStringLiteral("JPEG image");

    const QString png = dir + QStringLiteral("/photo.png");
    saveQt(markedImage(64, 48), png, "PNG");
    const std::vector<BasketSourceRows> made =
        fncMakeBasketRows({fromFolder, listed(png, 1)}, BasketWay::Add, kThumb);
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(made[0].rows.size(), 1u);
    const BasketPageRow& kept = made[0].rows[0];
    EXPECT_EQ(kept.item, (BasketItem{"vanished", vanished, "800 x 600", "12 KB", "JPEG image", vanished,
                                     "from the list"}));
    EXPECT_EQ(kept.thumbnail.pixel(kThumb.width() / 2, kThumb.height() / 2), qRgb(0, 0, 255));
    EXPECT_EQ(kept.thumbnail.pixel(kThumb.width() / 2, 0), qRgb(255, 255, 255)); // aspect kept on white
    EXPECT_TRUE(made[0].measuredResolution.isEmpty());

    ASSERT_EQ(made[1].rows.size(), 1u);
    const BasketItem& read = made[1].rows[0].item;
    EXPECT_EQ(read.FileName, QStringLiteral("photo"));
    EXPECT_EQ(read.Resolution, QStringLiteral("64 X 48"));
    EXPECT_EQ(made[1].measuredResolution, QStringLiteral("64 X 48"));
    EXPECT_FALSE(read.SizeText.isEmpty());
    EXPECT_FALSE(read.TypeText.isEmpty());
}
