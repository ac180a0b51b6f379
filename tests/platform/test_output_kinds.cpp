// The same picture stored as different kinds of file must come out the same:
// to one bit for CCITT G4, and to 8 bits from 16-bit sources, where the level
// is ImageMagick's (rounded, not cut). Written pages are read back with
// libtiff; the 8-bit references are made by ImageMagick's convert.
#include "CoreInTempFolder.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace fixtures;

namespace {

class OutputKinds : public CoreInTempFolder {};

bool convertRuns(const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("convert"), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

// 16-bit samples of one row in host order, as libtiff takes them.
QByteArray samples16(const std::vector<uint16_t>& values)
{
    QByteArray out(qsizetype(values.size() * 2), '\0');
    std::memcpy(out.data(), values.data(), size_t(out.size()));
    return out;
}

// Every 16-bit level once: 256 x 256 pixels, the level y * 256 + x; colour
// pages carry it in red, reversed in green and scattered in blue.
uint16_t level(int x, int y) { return uint16_t(y * 256 + x); }
QRgba64 colourOf(int x, int y)
{
    const uint16_t v = level(x, y);
    return QRgba64::fromRgba64(v, uint16_t(65535 - v), uint16_t(v * 40503u), 65535);
}

RawPage rampTiff(int spp, uint16_t photo)
{
    RawPage p;
    p.w = p.h = 256;
    p.bps = 16;
    p.spp = uint16_t(spp);
    p.photo = photo;
    std::vector<uint16_t> values;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgba64 c = colourOf(x, y);
            if (spp == 1)
                values.push_back(level(x, y));
            else
                values.insert(values.end(), {c.red(), c.green(), c.blue()});
        }
    p.rows = samples16(values);
    return p;
}

// A palette page whose 16-bit colour map is not a multiple of 257, pixel
// (x, y) of index x.
RawPage paletteTiff()
{
    RawPage p;
    p.w = p.h = 256;
    p.photo = PHOTOMETRIC_PALETTE;
    for (int i = 0; i < 3 * 256; ++i)
        p.cmap.push_back(uint16_t((i % 256) * 256 + (i * 37) % 256));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            p.rows.append(char(x));
    return p;
}

QImage rampImage(bool colour)
{
    QImage img(256, 256, colour ? QImage::Format_RGBX64 : QImage::Format_Grayscale16);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            if (colour)
                reinterpret_cast<QRgba64*>(img.scanLine(y))[x] = colourOf(x, y);
            else
                reinterpret_cast<uint16_t*>(img.scanLine(y))[x] = level(x, y);
        }
    return img;
}

// Each 16-bit source loaded and written as it is comes out as ImageMagick's
// -depth 8 makes it, level for level.
TEST_F(OutputKinds, SixteenBitSourcesRoundToImageMagicksLevels)
{
    // A 16-bit PSD, which FreeImage reads, made by ImageMagick from a 16-bit
    // PNG (FILE.png), from which its reference is drawn.
    const auto psdOf = [](const QImage& image, const QString& file) {
        const QString png = file + QStringLiteral(".png");
        saveQt(image, png, "PNG");
        QString error;
        ASSERT_TRUE(convertRuns({png, QStringLiteral("-depth"), QStringLiteral("16"), file}, &error))
            << error.toStdString();
    };
    const struct Case {
        const char* name;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"grey.png", [](const QString& f) { saveQt(rampImage(false), f, "PNG"); }},
        {"colour.png", [](const QString& f) { saveQt(rampImage(true), f, "PNG"); }},
        {"grey.tif", [](const QString& f) { writeTiff(f, {rampTiff(1, PHOTOMETRIC_MINISBLACK)}); }},
        {"white-is-zero.tif", [](const QString& f) { writeTiff(f, {rampTiff(1, PHOTOMETRIC_MINISWHITE)}); }},
        {"colour.tif", [](const QString& f) { writeTiff(f, {rampTiff(3, PHOTOMETRIC_RGB)}); }},
        {"palette.tif", [](const QString& f) { writeTiff(f, {paletteTiff()}); }},
        {"grey.psd", [&](const QString& f) { psdOf(rampImage(false), f); }},
        {"colour.psd", [&](const QString& f) { psdOf(rampImage(true), f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QLatin1String(c.name));
        c.write(source);
        if (source.endsWith(QLatin1String(".png"))) {
            const QByteArray head = readBytes(source);
            ASSERT_GT(head.size(), 25);
            ASSERT_EQ(int(head[24]), 16) << "the PNG is not 16-bit";
        }
        // ImageMagick's writer of an 8-bit-only format rounds each sample
        // ((v + 128) / 257); its -depth 8 cuts v * 255 / 65535 instead.
        const QString reference = path(QStringLiteral("reference.bmp"));
        QString error;
        const QString drawn = source.endsWith(QLatin1String(".psd")) ? source + QStringLiteral(".png") : source;
        ASSERT_TRUE(convertRuns({drawn, reference}, &error)) << error.toStdString();
        core.setColourFormat(-1);
        core.setTiffCompressionMode(0);
        core.OpenImageFile(source);
        const QString out = path(QStringLiteral("ours.tif"));
        core.SaveImageFile(out);
        const std::vector<readers::TiffPage> pages = readers::tiffPages(out);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].bps, 8);
        const QImage ours = readers::tiffImage(out, 0),
                     theirs = QImage(reference, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull());
        ASSERT_EQ(ours.size(), theirs.size());
        int differing = 0;
        QString first;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (ours.pixel(x, y) != theirs.pixel(x, y) && differing++ == 0)
                    first = QStringLiteral("level %1: ours %2, ImageMagick %3")
                                .arg(level(x, y))
                                .arg(ours.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                .arg(theirs.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        EXPECT_EQ(differing, 0) << first.toStdString();
    }
}

// A horizontal grey ramp, level x at column x (also as r = g = b).
QImage greyRamp(QImage::Format format)
{
    QImage img(256, 24, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixel(x, y, qRgb(x, x, x));
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys << qRgb(i, i, i);
        return img.convertToFormat(QImage::Format_Indexed8, greys);
    }
    if (format == QImage::Format_Grayscale16) {
        QImage deep(img.size(), format);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 256; ++x)
                reinterpret_cast<uint16_t*>(deep.scanLine(y))[x] = uint16_t(x * 257);
        return deep;
    }
    return img.convertToFormat(format);
}

RawPage rampTiff8(int spp)
{
    RawPage p;
    p.w = 256;
    p.h = 24;
    p.spp = uint16_t(spp);
    p.photo = spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    for (uint32_t y = 0; y < p.h; ++y)
        for (int x = 0; x < 256; ++x)
            for (int s = 0; s < spp; ++s)
                p.rows.append(char(x));
    return p;
}

// Fraction of black pixels in columns [x0, x0 + 16).
double blackIn(const QImage& page, int x0)
{
    int black = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = x0; x < x0 + 16; ++x)
            black += qGray(page.pixel(x, y)) < 128;
    return double(black) / (16.0 * page.height());
}

// A page written with CCITT G4 is one bit deep, and which bits are black
// depends on the colour format only, never on the kind of file the picture
// came from: "Mono" dithers (each band of columns as dark as its grey),
// every other format cuts at mid grey. Lossless sources give the same bits;
// JPEG ones the same darkness per band.
TEST_F(OutputKinds, G4GivesEverySourceKindTheSameBits)
{
    const struct Kind {
        const char* name;
        bool lossless;
        std::function<void(const QString&)> write;
    } kinds[] = {
        {"colour.png", true, [](const QString& f) { saveQt(greyRamp(QImage::Format_RGB32), f, "PNG"); }},
        {"grey.png", true, [](const QString& f) { saveQt(greyRamp(QImage::Format_Grayscale8), f, "PNG"); }},
        {"palette.png", true, [](const QString& f) { saveQt(greyRamp(QImage::Format_Indexed8), f, "PNG"); }},
        {"deep.png", true, [](const QString& f) { saveQt(greyRamp(QImage::Format_Grayscale16), f, "PNG"); }},
        {"colour.tif", true, [](const QString& f) { writeTiff(f, {rampTiff8(3)}); }},
        {"grey.tif", true, [](const QString& f) { writeTiff(f, {rampTiff8(1)}); }},
        {"colour.bmp", true, [](const QString& f) { saveQt(greyRamp(QImage::Format_RGB32), f, "BMP"); }},
        {"colour.jpg", false, [](const QString& f) { saveQt(greyRamp(QImage::Format_RGB32), f, "JPEG", 100); }},
        {"grey.jpg", false, [](const QString& f) { saveQt(greyRamp(QImage::Format_Grayscale8), f, "JPEG", 100); }},
    };
    for (const Kind& k : kinds)
        k.write(path(QLatin1String(k.name)));
    const struct Format {
        int code;
        bool dithered;
    } formats[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {4, false}, {5, true}, {6, false}};
    for (const Format& f : formats) {
        QImage reference;
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + " colour format " + std::to_string(f.code));
            core.setColourFormat(f.code);
            core.setTiffCompressionMode(2);
            core.OpenImageFile(path(QLatin1String(k.name)));
            const QString out = path(QStringLiteral("g4.tif"));
            core.SaveImageFile(out);
            const std::vector<readers::TiffPage> pages = readers::tiffPages(out);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].bps, 1);
            EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX4);
            const QImage page = readers::tiffImage(out, 0);
            ASSERT_EQ(page.size(), QSize(256, 24));
            for (int x0 = 0; x0 < 256; x0 += 16) {
                const double grey = (x0 + 7.5) / 255.0;
                if (f.dithered) {
                    EXPECT_NEAR(blackIn(page, x0), 1 - grey, 0.08) << "columns from " << x0;
                } else if (k.lossless) {
                    EXPECT_EQ(blackIn(page, x0), x0 < 128 ? 1.0 : 0.0) << "columns from " << x0;
                }
            }
            if (reference.isNull()) {
                reference = page;
                continue;
            }
            if (k.lossless) {
                EXPECT_TRUE(page == reference) << "the bits differ from those of " << kinds[0].name;
            } else {
                for (int x0 = 0; x0 < 256; x0 += 16)
                    EXPECT_NEAR(blackIn(page, x0), blackIn(reference, x0), 0.08) << "columns from " << x0;
            }
        }
    }
}

} // namespace
