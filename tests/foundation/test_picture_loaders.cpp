// Picture loaders: fitting rules, the three size modes over every format,
// shrink-on-load thumbnails, and what is reported or silently refused.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "HugePictures.h"
#include "engine/ImageCodecs.h"
#include "foundation/PictureLoaders.h"
#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

constexpr long kBlue = 0xFF0000; // 0x00BBGGRR

int reports() { return int(fakeUi().messages.size() + fakeUi().dialogs.size()); }

bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(PictureLoaders, FitSizeToBoxKeepsAspectNeverEnlargesAndRoundsHalvesToEven)
{
    struct Case {
        long w, h, bw, bh, fw, fh;
    } cases[] = {
        {100, 50, 40, 40, 40, 20},   {50, 100, 40, 40, 20, 40},    {30, 20, 40, 40, 30, 20}, // fits: kept
        {41, 41, 40, 40, 40, 40},                                  // equal ratios: first branch
        {200, 100, 25, 100, 25, 12},                               // 12.5 -> 12
        {200, 60, 25, 100, 25, 8},                                 // 7.5 -> 8
        {120, 80, 50, 50, 50, 33},   {6000, 4000, 40, 40, 40, 27}, // 26.666
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        long fw = -1, fh = -1;
        subFitSizeToBox(c.w, c.h, c.bw, c.bh, fw, fh);
        EXPECT_EQ(fw, c.fw);
        EXPECT_EQ(fh, c.fh);
    }
}

class LoadPicTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(LoadPicTest, ExactBoxCentresTheImageWithMarginsInTheBackground)
{
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    saveQt(red, path("wide.png"), "png");
    long ow = 0, oh = 0;
    const QImage pic = LoadPic(path("wide.png"), kSizeExact, 40, 40, kBlue, ow, oh);
    ASSERT_EQ(pic.size(), QSize(40, 40));
    EXPECT_EQ(ow, 100);
    EXPECT_EQ(oh, 50);
    struct Probe {
        int x, y;
        QRgb colour;
    } probes[] = {{20, 0, qRgb(0, 0, 255)}, {20, 9, qRgb(0, 0, 255)},  {20, 10, qRgb(255, 0, 0)},
                  {0, 29, qRgb(255, 0, 0)}, {20, 30, qRgb(0, 0, 255)}, {39, 39, qRgb(0, 0, 255)}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.y);
        EXPECT_EQ(pic.pixel(p.x, p.y), p.colour);
    }
}

TEST_F(LoadPicTest, EveryFormatInEverySizeMode)
{
    // A large photo takes the shrink-on-load path; the rest are decoded whole.
    QImage photo(2400, 1600, QImage::Format_RGB32);
    photo.fill(qRgb(0, 160, 0));
    saveQt(photo, path("photo.jpg"), "jpeg", 90);
    QImage green(60, 30, QImage::Format_RGB32);
    green.fill(qRgb(0, 160, 0));
    saveQt(green, path("a.png"), "png");
    saveQt(green, path("a.bmp"), "bmp");
    writeTiff(path("a.tif"), {colourPage(60, 30, qRgb(0, 160, 0)), monoPage(10, 10)});
    writeBytes(path("a.gif"), gifBytes(60, 30));
    writeBytes(path("a.psd"), psdBytes(60, 30));
    writeBytes(path("a.pcx"), pcxBytes(60, 30));
    writeBytes(path("a.wbmp"), wbmpBytes(60, 30)); // left half black, right half white

    struct Case {
        const char* file;
        int w, h;
        QRgb centre;
    } cases[] = {
        {"photo.jpg", 2400, 1600, qRgb(0, 160, 0)},
        {"a.png", 60, 30, qRgb(0, 160, 0)},
        {"a.bmp", 60, 30, qRgb(0, 160, 0)},
        {"a.tif", 60, 30, qRgb(0, 160, 0)},
        {"a.gif", 60, 30, qRgb(0, 255, 0)},
        {"a.psd", 60, 30, qRgb(0, 255, 0)},
        {"a.pcx", 60, 30, 0},
        {"a.wbmp", 60, 30, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        long ow = 0, oh = 0;
        const QImage natural = LoadPic(path(c.file), kSizeNatural, -1, -1, kBlue, ow, oh);
        EXPECT_EQ(natural.size(), QSize(c.w, c.h));
        EXPECT_EQ(ow, c.w);
        EXPECT_EQ(oh, c.h);

        const QImage fitted = LoadPic(path(c.file), kSizeFit, 40, 40, kBlue, ow, oh);
        long fw = 0, fh = 0;
        subFitSizeToBox(c.w, c.h, 40, 40, fw, fh);
        EXPECT_EQ(fitted.size(), QSize(int(fw), int(fh)));

        const QImage exact = LoadPic(path(c.file), kSizeExact, 40, 40, kBlue, ow, oh);
        ASSERT_EQ(exact.size(), QSize(40, 40));
        EXPECT_EQ(exact.pixel(20, 0), qRgb(0, 0, 255)); // wide images leave a top margin
        if (c.centre) {
            EXPECT_TRUE(near(exact.pixel(30, 20), c.centre)) << std::hex << exact.pixel(30, 20);
            EXPECT_TRUE(near(fitted.pixel(int(fw) * 3 / 4, int(fh) / 2), c.centre));
        }
    }
    EXPECT_EQ(reports(), 0);
}

TEST_F(LoadPicTest, JpegThumbnailIsUprightAndHasTheSourceSize)
{
    saveQt(markedImage(400, 200), path("turned.jpg"), "jpeg");
    tagJpeg(path("turned.jpg"), 6);
    long ow = 0, oh = 0;
    const QImage pic = LoadPic(path("turned.jpg"), kSizeFit, 40, 40, kBlue, ow, oh);
    EXPECT_EQ(ow, 200);
    EXPECT_EQ(oh, 400);
    ASSERT_EQ(pic.size(), QSize(20, 40));
    EXPECT_TRUE(near(pic.pixel(17, 3), qRgb(255, 0, 0), 40)); // stored top-left now top-right
    EXPECT_TRUE(near(pic.pixel(3, 3), qRgb(0, 0, 255), 40));
}

TEST_F(LoadPicTest, UnknownContentIsSilentAndUnloadableContentIsReportedOnce)
{
    writeBytes(path("text.png"), "just some words in a file\n");
    saveQt(markedImage(80, 80), path("whole.png"), "png");
    const QByteArray png = readBytes(path("whole.png"));
    writeBytes(path("cut.jpg"), png.left(png.size() / 2)); // PNG content, cut, named .jpg
    writeBytes(path("broken.wmf"), QByteArray(64, 'x'));   // metafiles skip the content test
    // Content FreeImage reads as an icon (a format the program does not open) declaring a bitmap past the end.
    writeBytes(path("icon.wbmp"), QByteArray::fromHex("00000100010000000000001c2e00000100010000000000001c2e"));
    struct Case {
        const char* file;
        int reports;
    } cases[] = {{"text.png", 0}, {"missing.jpg", 0}, {"cut.jpg", 1}, {"broken.wmf", 1}, {"icon.wbmp", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fakeUi().clear();
        long ow = -7, oh = -7;
        EXPECT_TRUE(LoadPic(path(c.file), kSizeFit, 40, 40, kBlue, ow, oh).isNull());
        EXPECT_EQ(reports(), c.reports);
    }
    // The refusal names the file.
    long ow = 0, oh = 0;
    try {
        LoadPicRaising(path("icon.wbmp"), kSizeFit, 40, 40, kBlue, ow, oh);
        ADD_FAILURE() << "icon content was decoded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kErrNoImage);
        EXPECT_TRUE(e.description().contains(path("icon.wbmp"))) << e.what();
        // Worded anew by the loader, located where the decoder found the fault.
        EXPECT_TRUE(QString::fromUtf8(e.where().file_name()).endsWith("engine/FreeImageCodec.cpp")) << e.where().file_name();
    }
}

TEST_F(LoadPicTest, APipeNamedAsAPictureIsRefusedWithoutWaitingForAWriter)
{
    // Without the refusal the loader's open blocks for good, and the test runs into its time limit.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);
    long ow = 0, oh = 0;
    try {
        LoadPicRaising(path("pipe.jpg"), kSizeFit, 40, 40, kBlue, ow, oh);
        ADD_FAILURE() << "a pipe was opened as a picture";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kErrNoImage);
        EXPECT_TRUE(e.description().contains(path("pipe.jpg"))) << e.what();
    }
    fakeUi().clear();
    EXPECT_TRUE(LoadPic(path("pipe.jpg"), kSizeNatural, -1, -1, kBlue, ow, oh).isNull());
    EXPECT_EQ(reports(), 1);
}

TEST_F(LoadPicTest, AbsurdDimensionsAreRefusedBeforeDecodingAndReportedOnce)
{
    // Headers that claim far more pixels than the files hold.
    QByteArray psd = psdBytes(1, 1);
    psd.replace(14, 8, QByteArray::fromHex("0000753000007530")); // 30000 x 30000, big-endian
    writeBytes(path("huge.psd"), psd);
    QByteArray pcx = pcxBytes(2, 2);
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = char(0xFF); // 65536 x 65536
    writeBytes(path("huge.pcx"), pcx);
    QByteArray bmp("BM");
    auto le32 = [&](quint32 v) {
        for (int s = 0; s < 32; s += 8)
            bmp.append(char((v >> s) & 0xFF));
    };
    le32(0);
    le32(0);
    le32(54);
    le32(40);
    le32(40000);
    le32(40000);
    bmp.append(char(1)).append('\0').append(char(24)).append('\0');
    bmp.append(QByteArray(24, '\0'));
    writeBytes(path("huge.bmp"), bmp);
    for (const char* file : {"huge.psd", "huge.pcx", "huge.bmp"}) {
        SCOPED_TRACE(file);
        fakeUi().clear();
        long ow = 0, oh = 0;
        EXPECT_TRUE(LoadPic(path(file), kSizeFit, 40, 40, kBlue, ow, oh).isNull());
        EXPECT_EQ(reports(), 1);
    }
}

TEST(PictureLoaders, RescaleAndHandlePictures)
{
    QImage red(100, 50, QImage::Format_ARGB32);
    red.fill(qRgba(255, 0, 0, 255));
    EXPECT_EQ(fncRescalePicture(red, kSizeFit, 40, 40, kBlue).size(), QSize(40, 20));
    EXPECT_TRUE(fncRescalePicture(QImage(), kSizeFit, 40, 40, kBlue).isNull());
    EXPECT_TRUE(fncRescalePicture(red, kSizeExact, 0, 40, kBlue).isNull());
    EXPECT_EQ(reports(), 0);

    // Stretched without keepAspect: no margins.
    const QImage stretched = fncPictureFromHandleGDIPlus(red, 100, 50, kHandleBitmap, 30, 30, kSizeExact, kBlue, false);
    ASSERT_EQ(stretched.size(), QSize(30, 30));
    EXPECT_EQ(stretched.pixel(15, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(fncPictureFromHandleGDIPlus(red, 100, 50, kHandleMetafile, 30, 30, kSizeExact, kBlue, true).isNull());

    // Transparent parts show the background.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(fncRescalePicture(clear, kSizeExact, 10, 10, kBlue).pixel(5, 5), qRgb(0, 0, 255));
}

// Small files declaring 16000 x 16000: their headers give the size without
// anything being decoded, and their thumbnails are placeholders naming it.
// Decoded they took 1 to 4 GB each (a progressive JPEG's coefficients alone
// 512 MB at any scale); the placeholder's grey, where a decoded picture would
// be black, shows nothing was.
TEST_F(LoadPicTest, HugePicturesInSmallFilesGetAPlaceholderFromTheirHeaderAlone)
{
    constexpr int kSide = 16000;
    using Case = hugepictures::NamedBomb;
    const auto& cases = hugepictures::kUnshrinkableBombs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(path(c.name), kSide, kSide));
        EXPECT_LT(QFileInfo(path(c.name)).size(), 5 << 20);
        const QSize declared = imagecodecs::declaredSize(path(c.name));
        EXPECT_EQ(declared, QSize(kSide, kSide));
        EXPECT_EQ(fncThumbnailDecode(path(c.name), declared), ThumbnailDecode::Placeholder);
        long ow = 0, oh = 0;
        const QImage thumb = LoadPicRaising(path(c.name), kSizeExact, 96, 64, kBlue, ow, oh);
        EXPECT_EQ(ow, kSide);
        EXPECT_EQ(oh, kSide);
        ASSERT_EQ(thumb.size(), QSize(96, 64));
        // Inside the square the picture would fill, clear of its outline and text.
        EXPECT_EQ(thumb.pixel(19, 4), qRgb(0xE4, 0xE4, 0xE4));
        EXPECT_EQ(thumb.pixel(2, 30), qRgb(0, 0, 255)); // the margin
    }
}

} // namespace
