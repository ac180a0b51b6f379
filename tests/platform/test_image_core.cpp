// The widget-free engine core: loading every format, TIFF pages, colour
// depth, refused and damaged input, snapshots and fitting.
#include "DiskFixtures.h"
#include "PipeGuard.h"
#include "Readers.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QColorSpace>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

class ImageCoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ImageCore core;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ImageCoreTest, MultipageTiffGivesEachPageWithItsSizeDepthAndPixels)
{
    const QString file = path("pages.tif");
    RawPage palette{6, 4, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, {}, {}, 0, false, 0};
    palette.cmap.assign(48, 0);
    palette.cmap[3] = 0xFFFF;                  // entry 3 red
    palette.rows = QByteArray(12, char(0x33)); // every pixel index 3
    writeTiff(file, {monoPage(40, 30), greyPage(20, 10), colourPage(15, 25, qRgb(10, 200, 30)), palette});
    ASSERT_EQ(ImageCore::CountFilePages(file), 4);

    struct Case {
        int page, w, h, depth;
        QPoint at;
        QRgb colour;
    } cases[] = {
        {1, 40, 30, 1, {5, 5}, qRgb(0, 0, 0)},    {1, 40, 30, 1, {30, 5}, qRgb(255, 255, 255)},
        {2, 20, 10, 8, {7, 3}, qRgb(10, 10, 10)}, {3, 15, 25, 24, {14, 24}, qRgb(10, 200, 30)},
        {4, 6, 4, 4, {5, 3}, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        core.setOpenPageNumber(c.page);
        core.OpenImageFile(file);
        ASSERT_TRUE(core.ImageLoaded());
        EXPECT_EQ(core.PixelWidth(), c.w);
        EXPECT_EQ(core.PixelHeight(), c.h);
        EXPECT_EQ(core.ColourDepth(), c.depth);
        EXPECT_EQ(core.PictureObject().pixel(c.at) & 0xFFFFFF, c.colour & 0xFFFFFF);
        EXPECT_FALSE(core.LoadAbandoned());
    }
    EXPECT_EQ(core.PictureObject().format(), QImage::Format_Indexed8);
    core.setOpenPageNumber(1);
    core.OpenImageFile(file);
    EXPECT_EQ(core.PictureObject().format(), QImage::Format_Mono);
    EXPECT_EQ(core.dpiX(), 200);

    core.setOpenPageNumber(5);
    EXPECT_EQ(readers::errorNumberOf([&] { core.OpenImageFile(file); }), kErrBadArgument);
    EXPECT_FALSE(core.ImageLoaded());
    EXPECT_EQ(readers::errorNumberOf([&] { core.setOpenPageNumber(0); }), kErrBadArgument);
}

TEST_F(ImageCoreTest, TiffFormsOutsideTheDirectPathKeepSizeDepthAndColour)
{
    RawPage tiled = colourPage(40, 20, qRgb(200, 100, 50));
    tiled.tiled = true;
    RawPage rgba = colourPage(8, 8, qRgba(255, 0, 0, 128), true);
    RawPage deep{5, 5, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, {}, {}, 0, false, 0};
    for (int i = 0; i < 25; ++i)
        deep.rows.append("\xFF\xFF\x00\x00\x00\x00", 6); // 16-bit red
    RawPage cmyk{4, 4, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, {}, {}, 0, false, 0};
    for (int i = 0; i < 16; ++i)
        cmyk.rows.append("\x00\xFF\xFF\x00", 4); // magenta + yellow = red
    struct Case {
        const char* name;
        RawPage page;
        int depth;
        QRgb colour;
        bool alpha;
    } cases[] = {
        {"tiled", tiled, 24, qRgb(200, 100, 50), false},
        {"rgba", rgba, 32, qRgba(255, 0, 0, 128), true},
        {"16 bit", deep, 24, qRgb(255, 0, 0), false},
        {"cmyk", cmyk, 32, qRgb(255, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name) + ".tif");
        writeTiff(file, {c.page});
        core.OpenImageFile(file);
        ASSERT_TRUE(core.ImageLoaded());
        EXPECT_EQ(core.PixelWidth(), int(c.page.w));
        EXPECT_EQ(core.ColourDepth(), c.depth);
        const QRgb got = core.PictureObject().pixel(c.page.w - 1, c.page.h - 1);
        EXPECT_NEAR(qRed(got), qRed(c.colour), 2);
        EXPECT_NEAR(qGreen(got), qGreen(c.colour), 2);
        EXPECT_NEAR(qBlue(got), qBlue(c.colour), 2);
        EXPECT_EQ(core.PictureObject().hasAlphaChannel(), c.alpha);
        if (c.alpha) {
            EXPECT_NEAR(qAlpha(got), qAlpha(c.colour), 2);
        }
    }
}

TEST_F(ImageCoreTest, EveryFormatLoadsWithItsSizeAndDepth)
{
    const QImage marked = markedImage(64, 48);
    saveQt(marked, path("a.jpg"), "jpeg");
    QImage grey(64, 48, QImage::Format_Grayscale8);
    grey.fill(77);
    saveQt(grey, path("grey.jpg"), "jpeg");
    saveQt(marked, path("a.png"), "png");
    QImage alpha = marked.convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(0, 0, 0, 0));
    saveQt(alpha, path("alpha.png"), "png");
    QImage mono(64, 48, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            mono.setPixel(x, y, 1);
    saveQt(mono, path("mono.png"), "png");
    saveQt(marked, path("a.bmp"), "bmp");
    writeBytes(path("a.gif"), gifBytes(10, 6));
    writeBytes(path("a.pcx"), pcxBytes(33, 17));
    writeBytes(path("a.psd"), psdBytes(12, 9));
    // Resource blocks with odd name and data lengths (each padded to an even count).
    QByteArray resources = psdBytes(12, 9);
    const QByteArray blocks = QByteArray("8BIM\x0F\xA0\x02"
                                         "ab\0\0\0\0\x03xyz\0",
                                         18) +
                              QByteArray("8BIM\x0F\xA1\0\0\0\0\0\x02zz", 14);
    resources.replace(30, 4, QByteArray::fromHex("00000020") + blocks);
    writeBytes(path("res.psd"), resources);
    writeBytes(path("a.wbmp"), wbmpBytes(20, 5));

    struct Case {
        const char* file;
        int w, h, depth;
        QPoint at;
        QRgb colour;
        QString format;
    } cases[] = {
        {"a.jpg", 64, 48, 24, {2, 2}, qRgb(255, 0, 0), "jpeg"},
        {"grey.jpg", 64, 48, 8, {60, 40}, qRgb(77, 77, 77), "jpeg"},
        {"a.png", 64, 48, 24, {60, 40}, qRgb(0, 0, 255), "png"},
        {"alpha.png", 64, 48, 32, {2, 2}, qRgb(255, 0, 0), "png"},
        {"mono.png", 64, 48, 1, {60, 40}, qRgb(255, 255, 255), "png"},
        {"mono.png", 64, 48, 1, {3, 40}, qRgb(0, 0, 0), "png"},
        {"a.bmp", 64, 48, 24, {60, 40}, qRgb(0, 0, 255), "bmp"},
        {"a.gif", 10, 6, 1, {9, 5}, qRgb(0, 255, 0), "gif"},
        {"a.pcx", 33, 17, 8, {1, 1}, qRgb(10, 10, 10), "pcx"},
        {"a.psd", 12, 9, 24, {11, 8}, qRgb(0, 255, 0), "psd"},
        {"res.psd", 12, 9, 24, {11, 8}, qRgb(0, 255, 0), "psd"},
        {"a.wbmp", 20, 5, 1, {19, 4}, qRgb(255, 255, 255), "wbmp"},
        {"a.wbmp", 20, 5, 1, {2, 4}, qRgb(0, 0, 0), "wbmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        core.OpenImageFile(path(c.file));
        ASSERT_TRUE(core.ImageLoaded());
        EXPECT_EQ(core.PixelWidth(), c.w);
        EXPECT_EQ(core.PixelHeight(), c.h);
        EXPECT_EQ(core.ColourDepth(), c.depth);
        EXPECT_EQ(core.sourceFormat(), c.format);
        const QRgb got = core.PictureObject().pixel(c.at);
        EXPECT_NEAR(qRed(got), qRed(c.colour), 6);
        EXPECT_NEAR(qGreen(got), qGreen(c.colour), 6);
        EXPECT_NEAR(qBlue(got), qBlue(c.colour), 6);
        EXPECT_EQ(ImageCore::CountFilePages(path(c.file)), 1);
    }
}

// Every JPEG loads as Qt's own reader gives it: the same pixels, turned the
// same way, with the same texts, colour space and resolution, whichever way
// the engine decodes it. The forms differ where a decoder could go wrong:
// chroma subsampling at odd edges, progressive scans, markers, orientations,
// grey and CMYK, and damage libjpeg only warns about.
TEST_F(ImageCoreTest, JpegsLoadAsQtsOwnReaderGivesThem)
{
    QImage source(97, 61, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            source.setPixel(x, y, qRgb(x * 255 / 96, int(seed >> 24), y * 255 / 60));
        }
    const QString png = path("source.png");
    ASSERT_TRUE(source.save(png));
    const QString icc = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");
    struct Case {
        const char* name;
        QStringList options;
        int orientation;
    };
    const std::vector<Case> cases = {
        {"420", {"-sampling-factor", "2x2"}, 1},
        {"422", {"-sampling-factor", "2x1"}, 1},
        {"444", {"-sampling-factor", "1x1"}, 1},
        {"411", {"-sampling-factor", "4x1"}, 1},
        {"progressive", {"-interlace", "JPEG"}, 1},
        {"dpi", {"-density", "300", "-units", "PixelsPerInch"}, 1},
        {"dpcm", {"-density", "40", "-units", "PixelsPerCentimeter"}, 1},
        {"comments", {"-set", "comment", "Harbour: at dawn"}, 1},
        {"plain comment", {"-set", "comment", "Harbour at dawn"}, 1},
        {"icc", {"-profile", icc}, 1},
        {"grey", {"-colorspace", "Gray"}, 1},
        {"cmyk", {"-colorspace", "CMYK"}, 1},
        {"mirrored", {}, 2},
        {"upside down", {}, 3},
        {"flipped", {}, 4},
        {"transposed", {}, 5},
        {"turned right", {"-interlace", "JPEG"}, 6},
        {"transverse", {}, 7},
        {"turned left", {"-sampling-factor", "2x1"}, 8},
        {"damaged scan", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.options.contains(icc) && !QFile::exists(icc))
            continue;
        const QString jpeg = path(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)));
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      QStringList{png} << c.options << QStringLiteral("-quality") << QStringLiteral("90") << jpeg);
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        if (c.orientation != 1)
            tagJpeg(jpeg, c.orientation);
        QByteArray bytes = readBytes(jpeg);
        if (QByteArray(c.name) == "damaged scan") {
            // Bytes inside the entropy-coded data, past the last marker segment.
            const qsizetype scan = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
            ASSERT_GT(scan, 0);
            for (qsizetype i = scan + 40; i < bytes.size() - 40; i += 97)
                bytes[i] = char(0x00);
            writeBytes(jpeg, bytes);
        }

        QImageReader reader(jpeg);
        reader.setAutoTransform(true);
        const QImage theirs = reader.read();
        ASSERT_FALSE(theirs.isNull()) << reader.errorString().toStdString();
        // The fixtures carry what they are meant to.
        if (QByteArray(c.name).contains("comment"))
            EXPECT_FALSE(theirs.textKeys().isEmpty());
        if (QByteArray(c.name) == "icc")
            EXPECT_TRUE(theirs.colorSpace().isValid());
        if (QByteArray(c.name).startsWith("dp"))
            EXPECT_GT(theirs.dotsPerMeterX(), 3000);
        const imagecodecs::Decoded ours = imagecodecs::loadWithQt(bytes, imagecodecs::Kind::Jpeg);
        ASSERT_FALSE(ours.image.isNull());
        EXPECT_EQ(ours.image, imagecodecs::normalized(theirs)) << "pixels differ";
        EXPECT_EQ(ours.image.colorSpace(), theirs.colorSpace());
        EXPECT_EQ(ours.image.textKeys(), theirs.textKeys());
        for (const QString& key : theirs.textKeys())
            EXPECT_EQ(ours.image.text(key), theirs.text(key)) << key.toStdString();
        EXPECT_EQ(ours.image.dotsPerMeterX(), theirs.dotsPerMeterX());
        EXPECT_EQ(ours.image.dotsPerMeterY(), theirs.dotsPerMeterY());
        EXPECT_EQ(ours.orientationApplied, c.orientation != 1);
    }
}

TEST_F(ImageCoreTest, JpegOrientationIsAppliedAndIptcIsSeen)
{
    const QString file = path("turned.jpg");
    saveQt(markedImage(40, 20), file, "jpeg");
    core.OpenImageFile(file);
    EXPECT_FALSE(core.HasIptc());
    // Orientation 6: the stored top-left corner is shown at the top right.
    tagJpeg(file, 6, "Harbour at dawn");
    core.OpenImageFile(file);
    ASSERT_TRUE(core.ImageLoaded());
    EXPECT_EQ(core.PixelWidth(), 20);
    EXPECT_EQ(core.PixelHeight(), 40);
    EXPECT_TRUE(core.orientationApplied());
    const QRgb corner = core.PictureObject().pixel(17, 2);
    EXPECT_GT(qRed(corner), 200);
    EXPECT_LT(qBlue(corner), 60);
    EXPECT_TRUE(core.HasIptc());
    const auto orientation = core.metadata().exiv2().exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(orientation, core.metadata().exiv2().exif.end());
    EXPECT_EQ(orientation->toLong(), 6);
    EXPECT_EQ(core.sourceJpegBytes(), readBytes(file));
}

TEST_F(ImageCoreTest, DamagedOrMislabelledFilesFailCleanlyAndLeaveTheBoxEmpty)
{
    writeBytes(path("text.png"), "this is not an image\n");
    writeBytes(path("empty.jpg"), "");
    saveQt(markedImage(300, 200), path("whole.jpg"), "jpeg", 90);
    const QByteArray jpeg = readBytes(path("whole.jpg"));
    writeBytes(path("half.jpg"), jpeg.left(jpeg.size() / 2));
    RawPage plain = greyPage(200, 200);
    plain.compression = COMPRESSION_NONE;
    writeTiff(path("whole.tif"), {plain});
    const QByteArray tiff = readBytes(path("whole.tif"));
    writeBytes(path("cut.tif"), tiff.left(tiff.size() / 2));
    // Strips pointing past the end of the file.
    writeBytes(path("strips.tif"), tiffHeaderBytes({{256, 3, 8},
                                                    {257, 3, 8},
                                                    {258, 3, 8},
                                                    {259, 3, 1},
                                                    {262, 3, 1},
                                                    {273, 4, 100000},
                                                    {277, 3, 1},
                                                    {278, 3, 8},
                                                    {279, 4, 64}}));
    saveQt(markedImage(50, 50), path("whole.png"), "png");
    const QByteArray png = readBytes(path("whole.png"));
    writeBytes(path("cut.png"), png.left(png.size() - 30));
    // PSD lengths past the end of the file: the resource section, one resource
    // block inside a short section, the pixel planes.
    QByteArray psd = psdBytes(3, 2);
    writeBytes(path("section.psd"), QByteArray(psd).replace(30, 4, QByteArray::fromHex("7ffffff0")));
    writeBytes(
        path("block.psd"),
        QByteArray(psd).replace(30, 4, QByteArray::fromHex("0000000c") + QByteArray("8BIM\x03\xED\0\0\0\x10\0\0", 12)));
    psd = psdBytes(12, 9);
    writeBytes(path("cut.psd"), psd.left(psd.size() - 10));
    // FreeImage takes these bytes for an icon declaring a bitmap far past the end of the file.
    writeBytes(path("icon.wbmp"), QByteArray::fromHex("00000100010000000000001c2e00000100010000000000001c2e"));
    writeBytes(path("rows.wbmp"), QByteArray::fromHex("0000ce10ce10")); // 10000 x 10000, no rows

    struct Case {
        const char* file;
        long error;
    } cases[] = {
        {"text.png", kErrCannotDecode},    {"empty.jpg", kErrCannotDecode},  {"half.jpg", kErrCannotDecode},
        {"cut.tif", kErrCannotDecode},     {"strips.tif", kErrCannotDecode}, {"cut.png", kErrCannotDecode},
        {"section.psd", kErrCannotDecode}, {"block.psd", kErrCannotDecode},  {"cut.psd", kErrCannotDecode},
        {"icon.wbmp", kErrCannotDecode},   {"rows.wbmp", kErrCannotDecode},  {"missing.tif", kErrFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        core.setBitmapHandle(markedImage(4, 4));
        EXPECT_EQ(readers::errorNumberOf([&] { core.OpenImageFile(path(c.file)); }), c.error);
        EXPECT_FALSE(core.ImageLoaded());
        EXPECT_FALSE(core.LoadAbandoned());
    }
}

// Pages read one after another, from two files in turn and after a file was
// rewritten: each read gives the page of the file as it is now.
TEST_F(ImageCoreTest, PagesReadInTurnFromChangingFilesAreTheirCurrentPages)
{
    const QString a = path("a.tif"), b = path("b.tif");
    writeTiff(a, {greyPage(10, 10), greyPage(11, 10), greyPage(12, 10)});
    writeTiff(b, {greyPage(20, 10), greyPage(21, 10)});
    auto width = [&](const QString& file, int page) {
        core.setOpenPageNumber(page);
        core.OpenImageFile(file);
        return core.PixelWidth();
    };
    EXPECT_EQ(width(a, 2), 11);
    EXPECT_EQ(width(b, 2), 21);
    EXPECT_EQ(width(a, 3), 12);
    EXPECT_EQ(width(a, 2), 11);
    // Rewritten with other pages (and a different size) while it was being read.
    writeTiff(a, {greyPage(30, 10), greyPage(31, 10), greyPage(32, 10), greyPage(33, 10)});
    EXPECT_EQ(width(a, 2), 31);
    EXPECT_EQ(width(a, 4), 33);
    EXPECT_EQ(ImageCore::CountFilePages(a), 4);
    QFile::remove(a);
    core.setOpenPageNumber(2);
    EXPECT_EQ(readers::errorNumberOf([&] { core.OpenImageFile(a); }), kErrFileNotFound);
}

// A page for the basket's work folder: a whole TIFF another reader takes; a
// write that cannot be made raises and leaves no file.
// A picture is opened once, without waiting (a pipe would wait for a writer
// for ever) and without following a link another user may have put in a
// folder others can write to; then only that descriptor is read.
TEST_F(ImageCoreTest, APictureIsReadOnlyFromARegularFileReachedAsTheKernelWouldLetItBe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    const QString photo = path(QStringLiteral("photo.png"));
    saveQt(img, photo, "png");
    const QString pipe = path(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Folders: others may write (no sticky bit), sticky and world-writable, and
    // sticky owned by the other user (whose links the kernel follows there).
    struct Folder {
        const char* name;
        mode_t mode;
        uid_t owner;
    } folders[] = {{"open", 0777, 0}, {"sticky", 01777, 0}, {"theirs", 01777, diskfixtures::kOtherUid}};
    for (const Folder& f : folders) {
        const QString d = path(QLatin1String(f.name));
        ASSERT_TRUE(QDir().mkdir(d));
        ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), f.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(d).constData(), f.owner, 0), 0);
    }
    auto link = [&](const QString& name, uid_t owner) {
        const QString l = path(name);
        EXPECT_EQ(::symlink(QFile::encodeName(photo).constData(), QFile::encodeName(l).constData()), 0);
        EXPECT_EQ(::lchown(QFile::encodeName(l).constData(), owner, 0), 0);
        return l;
    };
    const uid_t other = diskfixtures::kOtherUid;
    struct Case {
        QString file;
        long error; // 0: loads the photo
        const char* says;
    } cases[] = {
        {photo, 0, ""},
        {pipe, kErrFileAccess, "not a regular file"},
        {QStringLiteral("/dev/zero"), kErrFileAccess, "not a regular file"},
        {path(QStringLiteral("open")), kErrFileNotFound, "File not found"},
        {link(QStringLiteral("mine.png"), 0), 0, ""},
        {link(QStringLiteral("open/mine.png"), 0), 0, ""},
        {link(QStringLiteral("open/planted.png"), other), kErrFileAccess, "it is not followed"},
        {link(QStringLiteral("sticky/planted.png"), other), kErrFileAccess, "it is not followed"},
        {link(QStringLiteral("theirs/owners.png"), other), 0, ""},
    };
    PipeWatchdog watchdog({pipe});
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.file));
        ImageCore box;
        try {
            box.OpenImageFile(c.file);
            EXPECT_EQ(c.error, 0) << "loaded";
            EXPECT_EQ(box.PictureObject().pixel(2, 2), qRgb(10, 200, 30));
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), c.error) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(c.file)) << qPrintable(e.description());
            EXPECT_FALSE(box.ImageLoaded());
        }
    }
    watchdog.finish();
    EXPECT_FALSE(watchdog.freed()) << "a pipe was waited on";
}

// Swapped between a JPEG and a pipe while it is opened again and again, the
// file either loads as the JPEG or is refused as a pipe: never a wait.
TEST_F(ImageCoreTest, AJpegSwappedForAPipeLoadsOrIsRefusedButNeverWaits)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(200, 20, 20));
    const QString jpeg = path(QStringLiteral("real.jpg"));
    saveQt(img, jpeg, "jpeg", 95);
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString shown = path(QStringLiteral("shown.jpg"));
    ASSERT_TRUE(QFile::copy(jpeg, shown));
    std::atomic<bool> stop{false};
    // Hard links: the name points at the JPEG or at the pipe, never at nothing.
    std::thread swapper([&] {
        const QByteArray name = QFile::encodeName(shown), tmp = QFile::encodeName(path(QStringLiteral("swap")));
        for (bool toPipe = true; !stop; toPipe = !toPipe) {
            ::unlink(tmp.constData());
            if (::link(QFile::encodeName(toPipe ? fifo : jpeg).constData(), tmp.constData()) == 0)
                ::rename(tmp.constData(), name.constData());
        }
    });
    PipeWatchdog watchdog({fifo});
    for (int i = 0; i < 300; ++i) {
        ImageCore box;
        try {
            box.OpenImageFile(shown);
            EXPECT_EQ(box.PictureObject().size(), QSize(8, 8));
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kErrFileAccess) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(QLatin1String("not a regular file"))) << qPrintable(e.description());
        }
    }
    stop = true;
    swapper.join();
    watchdog.finish();
    EXPECT_FALSE(watchdog.freed()) << "a pipe was waited on";
}

TEST_F(ImageCoreTest, WorkPagesAreWholeFilesOrNone)
{
    const QString file = path("pages.tif");
    writeTiff(file, {greyPage(10, 10), colourPage(15, 25, qRgb(10, 200, 30))});
    core.setOpenPageNumber(2);
    core.OpenImageFile(file);
    const QString page = path("page2_1.tif");
    core.writeWorkPixelsTo(page);
    TIFF* t = TIFFOpen(QFile::encodeName(page).constData(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    ASSERT_TRUE(TIFFReadRGBAImage(t, w, h, raster.data(), 0));
    TIFFClose(t);
    EXPECT_EQ(w, 15u);
    EXPECT_EQ(h, 25u);
    EXPECT_EQ(TIFFGetR(raster[0]), 10u);
    EXPECT_EQ(TIFFGetG(raster[0]), 200u);

    const QString missing = path("gone/page.tif");
    EXPECT_EQ(readers::errorNumberOf([&] { core.writeWorkPixelsTo(missing); }), kErrFileAccess);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A WBMP reduced while read: each pixel the mean of its block, the narrower
// blocks at the right and bottom edges over their own pixels; cut short, refused.
TEST_F(ImageCoreTest, AWbmpShrunkWhileReadAveragesEachBlock)
{
    // 20 x 13 in blocks of 10: columns 0-7 white in every row, columns 16-19
    // white in rows 0-3 only, the rest black; the padding bits past the width
    // are set and must not count. Rows are 3 bytes, most significant bit first.
    QByteArray bytes = QByteArray::fromHex("0000140D"); // type 0, width 20, height 13
    for (int y = 0; y < 13; ++y)
        bytes += QByteArray::fromHex(y < 4 ? "FF00FF" : "FF000F");
    writeBytes(path("blocks.wbmp"), bytes);
    const QImage shrunk = imagecodecs::wbmpShrunk(path("blocks.wbmp"), 2, 1);
    ASSERT_EQ(shrunk.size(), QSize(2, 2));
    ASSERT_EQ(shrunk.format(), QImage::Format_Grayscale8);
    auto grey = [&](int x, int y) { return int(shrunk.constScanLine(y)[x]); };
    EXPECT_EQ(grey(0, 0), 204); // 80 of 100 white
    EXPECT_EQ(grey(1, 0), 41);  // 16 of 100
    EXPECT_EQ(grey(0, 1), 204); // the bottom blocks are 10 x 3: 24 of 30
    EXPECT_EQ(grey(1, 1), 0);
    writeBytes(path("cut.wbmp"), bytes.left(bytes.size() - 1));
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::wbmpShrunk(path("cut.wbmp"), 2, 1); }), kErrCannotDecode);
}

// A JPEG whose frame header claims far more blocks than its bytes can code
// (each 8x8 block takes at least a bit): refused before the thumbnailer
// decodes it, a small whole one still thumbnailed.
TEST_F(ImageCoreTest, AJpegTooShortForItsDeclaredSizeGetsNoThumbnail)
{
    saveQt(markedImage(64, 48), path("small.jpg"), "jpeg", 90);
    QByteArray bytes = readBytes(path("small.jpg"));
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    bytes.replace(sof + 5, 4, QByteArray::fromHex("61A87530")); // 25000 rows of 30000 pixels
    writeBytes(path("claims.jpg"), bytes);
    EXPECT_EQ(imagecodecs::vipsThumbnail(path("small.jpg"), 40, 30).size(), QSize(40, 30));
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::vipsThumbnail(path("claims.jpg"), 40, 30); }),
              kErrCannotDecode);
    // Nor does the fallback decoder set it up (its header read alone would).
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("claims.jpg")); }), kErrCannotDecode);
    EXPECT_FALSE(imagecodecs::declaredSize(path("claims.jpg")).isEmpty()); // still told from the header

    // libjpeg skips stray bytes before a marker, so the size check must too.
    QByteArray stray = bytes;
    stray.insert(sof, QByteArray::fromHex("12131210"));
    writeBytes(path("stray.jpg"), stray);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::vipsThumbnail(path("stray.jpg"), 40, 30); }), kErrCannotDecode);
    // Nor a byte pair that only looks like a marker with a length.
    QByteArray fake = bytes;
    fake.insert(sof, QByteArray::fromHex("FF7EA7EC"));
    writeBytes(path("fake.jpg"), fake);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("fake.jpg")); }), kErrCannotDecode);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::vipsThumbnail(path("fake.jpg"), 40, 30); }), kErrCannotDecode);
    // Nor bytes between the start marker and the first segment, which our
    // own recognition refuses and the decoders read past.
    QByteArray loose = bytes;
    loose.insert(2, QByteArray::fromHex("0000"));
    writeBytes(path("loose.jpg"), loose);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("loose.jpg")); }), kErrCannotDecode);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::vipsThumbnail(path("loose.jpg"), 40, 30); }), kErrCannotDecode);
    // Stray bytes in a whole file still let it load.
    QByteArray whole = readBytes(path("small.jpg"));
    whole.insert(sof, QByteArray::fromHex("12131210"));
    writeBytes(path("whole.jpg"), whole);
    core.OpenImageFile(path("whole.jpg"));
    EXPECT_EQ(core.PixelWidth(), 64);
}

// An uncompressed BMP declares exactly how many bytes its pixels take: a file
// holding far fewer is refused by every decoder before anything is
// allocated, while one cut short by a little still opens.
TEST_F(ImageCoreTest, ABmpTooShortForItsDeclaredSizeIsRefusedEverywhere)
{
    saveQt(markedImage(64, 48), path("small.bmp"), "bmp");
    const QByteArray bytes = readBytes(path("small.bmp"));
    ASSERT_TRUE(bytes.startsWith("BM"));
    QByteArray claims = bytes.left(int(qFromLittleEndian<quint32>(bytes.constData() + 10)) + 64);
    claims.replace(18, 8,
                   QByteArray::fromHex("10270000"
                                       "10270000")); // 10000 x 10000
    writeBytes(path("claims.bmp"), claims);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::vipsThumbnail(path("claims.bmp"), 40, 30); }),
              kErrCannotDecode);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("claims.bmp")); }), kErrCannotDecode);
    EXPECT_EQ(readers::errorNumberOf([&] { core.OpenImageFile(path("claims.bmp")); }), kErrCannotDecode);
    EXPECT_FALSE(core.ImageLoaded());

    writeBytes(path("cut.bmp"), bytes.left(bytes.size() - bytes.size() / 3));
    core.OpenImageFile(path("cut.bmp"));
    EXPECT_EQ(core.PixelWidth(), 64);
    EXPECT_EQ(imagecodecs::loadWithFreeImage(path("cut.bmp")).image.width(), 64);
}

// A run-length PCX holds at least 2 bytes for every 63 bytes of its rows: a
// few hundred bytes declaring 80 megapixels are refused before decoding.
TEST_F(ImageCoreTest, APcxTooShortForItsDeclaredRowsIsRefused)
{
    const QByteArray bytes = pcxBytes(40, 30);
    writeBytes(path("small.pcx"), bytes);
    core.OpenImageFile(path("small.pcx"));
    EXPECT_EQ(core.PixelWidth(), 40);

    QByteArray claims = bytes.left(128 + 64);
    claims[8] = char(0x00); // 4097 columns
    claims[9] = char(0x10);
    claims[10] = char(0x01); // 19714 rows
    claims[11] = char(0x4D);
    claims[66] = char(0x02); // 4098 bytes a row
    claims[67] = char(0x10);
    writeBytes(path("claims.pcx"), claims);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("claims.pcx")); }), kErrCannotDecode);
    EXPECT_NE(readers::errorNumberOf([&] { core.OpenImageFile(path("claims.pcx")); }), 0);
}

// FreeImage clears what a run-length PSD row leaves with a length it does
// not check: a row whose runs unpack past its end keeps the file from it,
// while a whole run-length PSD still opens.
TEST_F(ImageCoreTest, APsdRowThatUnpacksPastItsEndIsRefused)
{
    QImage source(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.setPixel(x, y, qRgb(x * 7, y * 11, x < 18 ? 255 : 0));
    ASSERT_TRUE(source.save(path("source.png")));
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {path("source.png"), QStringLiteral("-compress"), QStringLiteral("RLE"), path("whole.psd")});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0);
    core.OpenImageFile(path("whole.psd"));
    EXPECT_EQ(core.PixelWidth(), 37);

    QByteArray bytes = readBytes(path("whole.psd"));
    const auto be32 = [&](qsizetype at) { return qsizetype(qFromBigEndian<quint32>(bytes.constData() + at)); };
    qsizetype at = 26;
    for (int section = 0; section < 3; ++section) // colour mode data, resources, layers
        at += 4 + be32(at);
    ASSERT_EQ(qFromBigEndian<quint16>(bytes.constData() + at), 1) << "not run-length";
    const qsizetype rows = qsizetype(qFromBigEndian<quint16>(bytes.constData() + 12)) * 23;
    const qsizetype firstRow = at + 2 + 2 * rows;
    bytes[firstRow] = char(0x81); // a run of 128 bytes in a row of 37
    writeBytes(path("overrun.psd"), bytes);
    EXPECT_EQ(readers::errorNumberOf([&] { imagecodecs::loadWithFreeImage(path("overrun.psd")); }), kErrCannotDecode);
}

// The folder listing makes thumbnails on several threads at once; libvips
// must come through that without corrupting anything.
TEST_F(ImageCoreTest, ThumbnailsMadeOnManyThreadsAtOnceAllComeBack)
{
    QImage source(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            source.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    saveQt(source, path("small.jpg"), "jpeg", 90);
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i)
                if (imagecodecs::vipsThumbnail(path("small.jpg"), 40 + i % 7, 30).width() == 40 + i % 7)
                    ++made;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(made, 8 * 150);
}

TEST_F(ImageCoreTest, LoopingTiffCountsItsReadablePagesAndStillOpens)
{
    // One IFD whose next pointer is itself.
    const QByteArray bytes = tiffHeaderBytes({{256, 3, 2},
                                              {257, 3, 2},
                                              {258, 3, 8},
                                              {259, 3, 1},
                                              {262, 3, 1},
                                              {273, 4, 8 + 2 + 9 * 12 + 4},
                                              {277, 3, 1},
                                              {278, 3, 2},
                                              {279, 4, 4}},
                                             8, 4);
    writeBytes(path("loop.tif"), bytes);
    EXPECT_EQ(ImageCore::CountFilePages(path("loop.tif")), 1);
    core.OpenImageFile(path("loop.tif"));
    EXPECT_EQ(core.PixelWidth(), 2);
    core.setOpenPageNumber(2);
    EXPECT_EQ(readers::errorNumberOf([&] { core.OpenImageFile(path("loop.tif")); }), kErrBadArgument);
}

TEST_F(ImageCoreTest, CountFilePagesNeverRaises)
{
    writeBytes(path("text.tif"), "plain words");
    writeBytes(path("text.wbmp"), "plain words");
    writeBytes(path("a.wbmp"), wbmpBytes(9, 9));
    saveQt(markedImage(8, 8), path("a.png"), "png");
    EXPECT_EQ(ImageCore::CountFilePages(path("missing.tif")), 0);
    EXPECT_EQ(ImageCore::CountFilePages(path("text.tif")), 0);
    EXPECT_EQ(ImageCore::CountFilePages(QString()), 0);
    EXPECT_EQ(ImageCore::CountFilePages(dir.path()), 0);
    EXPECT_EQ(ImageCore::CountFilePages(path("text.wbmp")), 0);
    EXPECT_EQ(ImageCore::CountFilePages(path("a.png")), 1);
    EXPECT_EQ(ImageCore::CountFilePages(path("a.wbmp")), 1);
}

// A PNG whose header claims w x h, with a valid header checksum and no pixel data worth the name.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char((v >> shift) & 0xFF));
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xFFFFFFFF;
    for (char c : ihdr) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    QByteArray b("\x89PNG\r\n\x1A\n\x00\x00\x00\x0D", 12);
    b.append(ihdr);
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((crc >> shift) & 0xFF));
    b.append(QByteArray("\x00\x00\x00\x04IDAT\x00\x00\x00\x00\x00\x00\x00\x00", 16));
    b.append(QByteArray("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12));
    return b;
}

TEST_F(ImageCoreTest, AbsurdDimensionsAreAbandonedWithoutDecoding)
{
    // Headers claiming 20000 x 20000 (4e8 pixels), no pixel data behind them.
    writeBytes(path("huge.tif"), tiffHeaderBytes({{256, 4, 20000},
                                                  {257, 4, 20000},
                                                  {258, 3, 8},
                                                  {259, 3, 1},
                                                  {262, 3, 1},
                                                  {273, 4, 8},
                                                  {277, 3, 1},
                                                  {278, 4, 20000},
                                                  {279, 4, 400000000}}));
    writeBytes(path("huge.png"), pngClaiming(20000, 20000));
    writeBytes(path("huge.wbmp"), QByteArray("\x00\x00\x81\x9C\x20\x81\x9C\x20\x00", 9));
    saveQt(markedImage(8, 8), path("small.png"), "png");
    for (const char* file : {"huge.tif", "huge.png", "huge.wbmp"}) {
        SCOPED_TRACE(file);
        core.setBitmapHandle(markedImage(4, 4));
        core.OpenImageFile(path(file));
        EXPECT_TRUE(core.LoadAbandoned());
        EXPECT_FALSE(core.ImageLoaded());
        core.OpenImageFile(path("small.png"));
        EXPECT_FALSE(core.LoadAbandoned());
        EXPECT_TRUE(core.ImageLoaded());
        core.OpenImageFile(path(file));
        core.ClearImage();
        EXPECT_FALSE(core.LoadAbandoned());
    }
}

TEST_F(ImageCoreTest, SnapshotRestoresTheImageExactlyAndLeavesTheRestAlone)
{
    const QString file = path("tagged.jpg");
    saveQt(markedImage(30, 20), file, "jpeg");
    tagJpeg(file, 1, "caption");
    core.OpenImageFile(file);
    const QImage before = core.PictureObject().copy();
    const ImageData snap = core.ImageToVariant(kVariantFormat);

    core.setBitmapHandle(QImage(5, 5, QImage::Format_Grayscale8));
    core.setTag(QStringLiteral("5x5"));
    core.setAutoZoom(true);
    ASSERT_FALSE(core.HasIptc());
    core.ImageFromVariant(kVariantFormat, snap);
    EXPECT_EQ(core.PictureObject(), before);
    EXPECT_EQ(core.ColourDepth(), 24);
    EXPECT_TRUE(core.HasIptc());
    EXPECT_EQ(core.Tag(), QStringLiteral("5x5"));
    EXPECT_TRUE(core.AutoZoom());
    EXPECT_FALSE(core.unchangedSinceLoad());

    EXPECT_EQ(readers::errorNumberOf([&] { core.ImageToVariant(1); }), kErrBadArgument);
    EXPECT_EQ(readers::errorNumberOf([&] { core.ImageFromVariant(3, snap); }), kErrBadArgument);
    EXPECT_EQ(readers::errorNumberOf([&] { core.ImageFromVariant(kVariantFormat, ImageData()); }), kErrNoImage);
    core.ClearImage();
    EXPECT_EQ(readers::errorNumberOf([&] { core.ImageToVariant(kVariantFormat); }), kErrNoImage);
}

TEST_F(ImageCoreTest, BitmapHandleKeepsSmallFormsAndSetsTheDepth)
{
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorCount(16);
    QImage wide(4, 4, QImage::Format_Indexed8);
    wide.setColorCount(200);
    struct Case {
        QImage in;
        QImage::Format format;
        int depth;
    } cases[] = {
        {QImage(9, 3, QImage::Format_Mono), QImage::Format_Mono, 1},
        {QImage(9, 3, QImage::Format_MonoLSB), QImage::Format_Mono, 1},
        {indexed, QImage::Format_Indexed8, 4},
        {wide, QImage::Format_Indexed8, 8},
        {QImage(3, 3, QImage::Format_Grayscale8), QImage::Format_Grayscale8, 8},
        {QImage(3, 3, QImage::Format_RGB888), QImage::Format_RGB32, 24},
        {QImage(3, 3, QImage::Format_ARGB32_Premultiplied), QImage::Format_ARGB32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.in.format()));
        core.setBitmapHandle(c.in);
        EXPECT_EQ(core.PictureObject().format(), c.format);
        EXPECT_EQ(core.ColourDepth(), c.depth);
        EXPECT_EQ(core.PixelWidth(), c.in.width());
    }
    EXPECT_EQ(readers::errorNumberOf([&] { core.setBitmapHandle(QImage()); }), kErrNoImage);
}

TEST_F(ImageCoreTest, AutoZoomFitsWithoutEnlargingAndRefitsToItself)
{
    struct Case {
        QSize pixel, box, shown;
        double zoom;
    } cases[] = {
        {{1000, 200}, {400, 300}, {400, 80}, 40.0},  {{1000, 333}, {500, 500}, {500, 166}, 50.0},
        {{1000, 333}, {500, 166}, {500, 166}, 50.0}, {{50, 50}, {400, 300}, {50, 50}, 100.0},
        {{200, 1000}, {300, 400}, {80, 400}, 40.0},  {{3, 1000}, {100, 100}, {1, 100}, 100.0 / 3},
    };
    core.setAutoZoom(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel.width() * 10000 + c.box.height());
        core.setBitmapHandle(QImage(c.pixel, QImage::Format_RGB32));
        core.setBoxSize(c.box.width(), c.box.height());
        EXPECT_EQ(core.shownSize(), c.shown);
        EXPECT_DOUBLE_EQ(core.Zoom(), c.zoom);
        EXPECT_EQ(ImageCore::fitSize(c.pixel, c.shown), c.shown);
    }
}

TEST_F(ImageCoreTest, ZoomScalesThePixelSizeWhenNotFitting)
{
    core.setBitmapHandle(QImage(301, 150, QImage::Format_RGB32));
    core.setBoxSize(100, 100);
    EXPECT_EQ(core.shownSize(), QSize(301, 150));
    core.setZoom(50);
    EXPECT_FALSE(core.AutoZoom());
    EXPECT_EQ(core.shownSize(), QSize(150, 75)); // 150.5 rounds to even
    core.setAutoZoom(true);
    EXPECT_EQ(core.shownSize(), QSize(100, 50));
    core.setAutoZoom(false);
    EXPECT_DOUBLE_EQ(core.Zoom(), 50.0);
    EXPECT_EQ(readers::errorNumberOf([&] { core.setZoom(0); }), kErrOutOfRange);
    EXPECT_EQ(readers::errorNumberOf([&] { core.setZoom(1e9); }), kErrOutOfRange);
}

} // namespace

// A failure tells where it was raised, and libvips' own words about a file it
// cannot read travel with the error instead of being dropped.
TEST_F(ImageCoreTest, EngineErrorsCarryTheirLineAndLibvipsWords)
{
    writeBytes(path("text.jpg"), "this is not an image\n");
    try {
        core.OpenImageFile(path("text.jpg"));
        ADD_FAILURE() << "opened a text file";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.number(), kErrCannotDecode);
        EXPECT_GT(e.line(), 0);
    }
    const std::function<void()> vipsCalls[] = {
        [&] { imagecodecs::vipsHeaderSize(path("text.jpg")); },
        [&] { imagecodecs::vipsThumbnail(path("text.jpg"), 8, 8); },
    };
    for (const auto& call : vipsCalls) {
        try {
            call();
            ADD_FAILURE() << "read a text file";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.number(), kErrCannotDecode);
            EXPECT_GT(e.line(), 0);
            EXPECT_TRUE(e.description().contains(QStringLiteral("not a known file format"))) << e.what();
        }
    }
}
