// A colour JPEG written into the pending TIFF row by row as it is decoded
// (AppendTiffPageStraight), or decoded ahead into a work file and copied in
// (SpoolTiffPageStraight, AppendTiffPageSpooled), must be the page a load and
// AppendTiffPage make: the same pixels, size, resolution and profile, turned
// as the load turns it, read back with libtiff. Files it cannot take are
// refused with nothing written, and no work file is left behind.
#include "CoreInTempFolder.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

class TiffRowsStraight : public CoreInTempFolder {};

// The files the work folder holds, the test's own sources and outputs aside.
QStringList strayFiles(const QString& folder)
{
    QStringList stray;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.endsWith(QLatin1String(".jpg")) && !name.endsWith(QLatin1String(".png")) &&
            !name.endsWith(QLatin1String(".tif")))
            stray << name;
    return stray;
}

// Widths whose rows are and are not a multiple of 4 bytes, heights across
// several strips and the decoder's bands, with and without PackBits, with a
// profile and a JFIF resolution, and every EXIF orientation; each page both
// written as decoded and spooled ahead.
TEST_F(TiffRowsStraight, WritesThePageALoadWrites)
{
    const QString plain = path(QStringLiteral("plain.jpg"));
    saveQt(patternImage(131, 77), plain, "JPEG", 90);
    const QString profiled = path(QStringLiteral("profiled.jpg"));
    writeJpegWithProfile(profiled, 40, 300, adobeRgbProfile());
    QStringList sources = {plain, profiled};
    for (int orientation = 2; orientation <= 8; ++orientation) {
        // Taller than a band of rows, so turned rows come from several bands.
        const QString turned = path(QStringLiteral("turned%1.jpg").arg(orientation));
        saveQt(patternImage(203, 301), turned, "JPEG", 90);
        tagJpeg(turned, orientation);
        sources << turned;
    }
    for (const QString& source : sources)
        for (int mode : {0, 1}) {
            SCOPED_TRACE(source.toStdString() + " compression " + std::to_string(mode));
            core.DiscardPendingPages();
            core.setColourFormat(0);
            core.setTiffCompressionMode(mode);
            ASSERT_TRUE(core.AppendTiffPageStraight(source));
            const QString straight = path(QStringLiteral("straight.tif"));
            core.WritePendingTiff(straight);
            std::shared_ptr<const SpooledTiffPage> ahead = core.SpoolTiffPageStraight(source);
            ASSERT_TRUE(ahead);
            core.AppendTiffPageSpooled(*ahead);
            ahead.reset();
            const QString spooled = path(QStringLiteral("spooled.tif"));
            core.WritePendingTiff(spooled);
            EXPECT_EQ(strayFiles(dir.path()), QStringList());
            core.OpenImageFile(source);
            core.AppendTiffPage(1);
            const QString loaded = path(QStringLiteral("loaded.tif"));
            core.WritePendingTiff(loaded);

            const std::vector<readers::TiffPage> a = readers::tiffPages(straight), b = readers::tiffPages(loaded);
            ASSERT_EQ(a.size(), 1u);
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(a[0].w, b[0].w);
            EXPECT_EQ(a[0].h, b[0].h);
            EXPECT_EQ(a[0].spp, 3);
            EXPECT_EQ(a[0].compression, b[0].compression);
            EXPECT_EQ(a[0].xres, b[0].xres);
            EXPECT_EQ(a[0].yres, b[0].yres);
            EXPECT_EQ(readers::tiffIccProfile(straight, 1), readers::tiffIccProfile(loaded, 1));
            EXPECT_EQ(readers::tiffImage(straight, 0), readers::tiffImage(loaded, 0));
            // Byte for byte the file the loading path writes.
            EXPECT_EQ(readers::fileBytes(straight), readers::fileBytes(loaded));
            EXPECT_EQ(readers::fileBytes(spooled), readers::fileBytes(loaded));
        }
}

// An upright grey JPEG goes into 24-bit rows straight too, byte for byte the
// file the loading path writes, baseline or progressive, across the
// decoder's bands of rows, with and without PackBits.
TEST_F(TiffRowsStraight, UprightGreyJpegIsWrittenAsALoadWritesIt)
{
    const QImage grey = patternImage(131, 77).convertToFormat(QImage::Format_Grayscale8);
    const QString baseline = path(QStringLiteral("grey.jpg"));
    saveQt(grey, baseline, "JPEG", 90);
    const QString progressive = path(QStringLiteral("progressive.jpg"));
    QImageWriter writer(progressive, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(grey));
    for (const QString& source : {baseline, progressive})
        for (int mode : {0, 1}) {
            SCOPED_TRACE(source.toStdString() + " compression " + std::to_string(mode));
            core.DiscardPendingPages();
            core.setColourFormat(0);
            core.setTiffCompressionMode(mode);
            ASSERT_TRUE(core.AppendTiffPageStraight(source));
            const QString straight = path(QStringLiteral("straight.tif"));
            core.WritePendingTiff(straight);
            core.OpenImageFile(source);
            core.AppendTiffPage(1);
            const QString loaded = path(QStringLiteral("loaded.tif"));
            core.WritePendingTiff(loaded);
            const std::vector<readers::TiffPage> pages = readers::tiffPages(straight);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].spp, 3);
            EXPECT_EQ(readers::tiffImage(straight, 0), readers::tiffImage(loaded, 0));
            EXPECT_EQ(readers::fileBytes(straight), readers::fileBytes(loaded));
            EXPECT_EQ(strayFiles(dir.path()), QStringList());
        }
}

// A CMYK JPEG made by ImageMagick from the pattern, through a press profile
// it then carries (profile) or as plain inks.
void writeCmykJpeg(const QString& file, int w, int h, bool profile, const QString& scratch)
{
    const QString profiles = QStringLiteral("/usr/share/color/icc/ghostscript");
    ASSERT_TRUE(QFile::exists(profiles + QStringLiteral("/default_cmyk.icc")));
    const QString picture = scratch + QStringLiteral("/cmyk-picture.png");
    saveQt(patternImage(w, h), picture, "PNG");
    QStringList args{picture};
    if (profile)
        args << QStringLiteral("-profile") << profiles + QStringLiteral("/srgb.icc") << QStringLiteral("-profile")
             << profiles + QStringLiteral("/default_cmyk.icc");
    else
        args << QStringLiteral("-colorspace") << QStringLiteral("CMYK");
    args << QStringLiteral("-quality") << QStringLiteral("90") << file;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("convert"), args);
    ASSERT_TRUE(p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << p.readAll().toStdString();
    QFile::remove(picture);
}

// Grey JPEGs, kept grey (colour format "as it is") or made 24-bit, upright
// or turned by their orientation, and CMYK JPEGs with and without a profile,
// upright or turned, go into the TIFF as they are decoded: byte for byte the
// file the loading path writes, across the decoders' bands of rows, with and
// without PackBits. A turned grey page made 24-bit may also be spooled ahead.
TEST_F(TiffRowsStraight, GreyAndCmykJpegsAreWrittenAsALoadWritesThem)
{
    const QImage grey = patternImage(203, 301).convertToFormat(QImage::Format_Grayscale8);
    const QString upright = path(QStringLiteral("grey.jpg"));
    saveQt(grey, upright, "JPEG", 90);
    const QString progressive = path(QStringLiteral("grey-progressive.jpg"));
    {
        QImageWriter writer(progressive, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(grey));
    }
    const QString turned6 = path(QStringLiteral("grey-turned6.jpg"));
    saveQt(grey, turned6, "JPEG", 90);
    tagJpeg(turned6, 6);
    const QString turned3 = path(QStringLiteral("grey-turned3.jpg"));
    saveQt(grey, turned3, "JPEG", 90);
    tagJpeg(turned3, 3);
    const QString mirrored = path(QStringLiteral("grey-mirrored.jpg"));
    saveQt(grey, mirrored, "JPEG", 90);
    tagJpeg(mirrored, 2);
    const QString cmyk = path(QStringLiteral("cmyk.jpg"));
    writeCmykJpeg(cmyk, 131, 150, true, dir.path());
    const QString plainCmyk = path(QStringLiteral("plain-cmyk.jpg"));
    writeCmykJpeg(plainCmyk, 131, 150, false, dir.path());
    struct Case {
        QString file;
        int colourFormat;
        int samples;  // of the written page
        bool spooled; // also decoded ahead into a work file
    };
    std::vector<Case> cases = {{upright, -1, 1, false}, {progressive, -1, 1, false}, {turned6, -1, 1, false},
                               {turned3, -1, 1, false}, {mirrored, -1, 1, false},    {turned6, 0, 3, true},
                               {turned3, 0, 3, true},   {mirrored, 0, 3, true},      {cmyk, 0, 3, false},
                               {cmyk, -1, 3, false},    {plainCmyk, 0, 3, false},    {plainCmyk, -1, 3, false}};
    // Every turn of both kinds of CMYK page: its rows, taller and wider than
    // a band, pass through the work file.
    for (const QString& source : {cmyk, plainCmyk})
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const QString turned = path(QFileInfo(source).baseName() + QStringLiteral("-turned%1.jpg").arg(orientation));
            ASSERT_TRUE(QFile::copy(source, turned));
            tagJpeg(turned, orientation);
            cases.push_back({turned, 0, 3, false});
        }
    for (const Case& c : cases)
        for (int mode : {0, 1}) {
            SCOPED_TRACE(c.file.toStdString() + " format " + std::to_string(c.colourFormat) + " compression " +
                         std::to_string(mode));
            core.DiscardPendingPages();
            core.setColourFormat(c.colourFormat);
            core.setTiffCompressionMode(mode);
            ASSERT_TRUE(core.AppendTiffPageStraight(c.file));
            const QString straight = path(QStringLiteral("straight.tif"));
            core.WritePendingTiff(straight);
            core.OpenImageFile(c.file);
            core.AppendTiffPage(1);
            const QString loaded = path(QStringLiteral("loaded.tif"));
            core.WritePendingTiff(loaded);
            const std::vector<readers::TiffPage> pages = readers::tiffPages(straight);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].spp, c.samples);
            EXPECT_EQ(readers::tiffImage(straight, 0), readers::tiffImage(loaded, 0));
            EXPECT_EQ(readers::fileBytes(straight), readers::fileBytes(loaded));
            std::shared_ptr<const SpooledTiffPage> ahead = core.SpoolTiffPageStraight(c.file);
            EXPECT_EQ(bool(ahead), c.spooled);
            if (ahead) {
                core.DiscardPendingPages();
                core.AppendTiffPageSpooled(*ahead);
                ahead.reset();
                const QString spooled = path(QStringLiteral("spooled.tif"));
                core.WritePendingTiff(spooled);
                EXPECT_EQ(readers::fileBytes(spooled), readers::fileBytes(loaded));
            }
            EXPECT_EQ(strayFiles(dir.path()), QStringList());
        }
}

// What the straight path cannot write as a load would is left to the load:
// not JPEG, cut short, damaged inside a turned colour or CMYK page (whose
// rows are all decoded before any is written), or an output that is neither
// 24-bit rows nor grey kept grey.
TEST_F(TiffRowsStraight, RefusesWhatItCannotWriteAsALoadWould)
{
    const QString grey = path(QStringLiteral("grey.jpg"));
    saveQt(patternImage(30, 20).convertToFormat(QImage::Format_Grayscale8), grey, "JPEG", 90);
    const QString png = path(QStringLiteral("page.png"));
    saveQt(patternImage(30, 20), png, "PNG");
    const QString colour = path(QStringLiteral("colour.jpg"));
    saveQt(patternImage(30, 20), colour, "JPEG", 90);
    const QString cut = path(QStringLiteral("cut.jpg"));
    writeBytes(cut, readBytes(colour).left(readBytes(colour).size() / 2));
    // Scan data overwritten with marker bytes libjpeg stumbles on, the file's end intact.
    const auto damage = [](const QString& file) {
        QByteArray bytes = readBytes(file);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; i += 2) {
            bytes[i] = char(0xFF);
            bytes[i + 1] = char(0xD3);
        }
        writeBytes(file, bytes);
    };
    const QString damaged = path(QStringLiteral("damaged.jpg"));
    saveQt(patternImage(200, 160), damaged, "JPEG", 90);
    tagJpeg(damaged, 6);
    damage(damaged);
    const QString damagedCmyk = path(QStringLiteral("damaged-cmyk.jpg"));
    writeCmykJpeg(damagedCmyk, 200, 160, false, dir.path());
    tagJpeg(damagedCmyk, 6);
    damage(damagedCmyk);
    struct Case {
        QString file;
        int colourFormat, compression;
    };
    const Case cases[] = {{damaged, 0, 0},
                          {damagedCmyk, 0, 0},
                          {grey, 2, 0},
                          {png, 0, 0},
                          {cut, 0, 0},
                          {path(QStringLiteral("missing.jpg")), 0, 0},
                          {colour, 1, 0},
                          {colour, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " format " + std::to_string(c.colourFormat) + " compression " +
                     std::to_string(c.compression));
        core.DiscardPendingPages();
        core.setColourFormat(c.colourFormat);
        core.setTiffCompressionMode(c.compression);
        EXPECT_FALSE(core.AppendTiffPageStraight(c.file));
        EXPECT_FALSE(core.SpoolTiffPageStraight(c.file));
        const QString out = path(QStringLiteral("refused.tif"));
        QFile::remove(out);
        core.WritePendingTiff(out);
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(strayFiles(dir.path()), QStringList());
    }
}

} // namespace
