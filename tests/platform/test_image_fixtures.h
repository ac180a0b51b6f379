#pragma once
// Image files made by the tests: TIFF pages written with libtiff, the other
// formats with Qt or as hand-made bytes, metadata with Exiv2.
#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace fixtures {

// One TIFF page as raw samples, rows packed to whole bytes.
struct RawPage {
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, photo = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    QByteArray rows;
    std::vector<uint16_t> cmap; // r.., g.., b.. (3 << bps entries) for palette pages
    uint16_t extra = 0;         // EXTRASAMPLE_* when spp holds an alpha sample
    bool tiled = false;
    float dpi = 0;
};

inline void writeTiff(const QString& path, const std::vector<RawPage>& pages)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(t, nullptr);
    for (const RawPage& p : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photo);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        if (p.dpi > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, p.dpi);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, p.dpi);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (pages.size() > 1)
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (p.extra) {
            uint16_t e = p.extra;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &e);
        }
        if (!p.cmap.empty()) {
            const size_t n = p.cmap.size() / 3;
            TIFFSetField(t, TIFFTAG_COLORMAP, p.cmap.data(), p.cmap.data() + n, p.cmap.data() + 2 * n);
        }
        const tmsize_t rowBytes = (tmsize_t(p.w) * p.bps * p.spp + 7) / 8;
        if (p.tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
            const tmsize_t bpp = p.bps * p.spp / 8;
            std::vector<uchar> tile(size_t(TIFFTileSize(t)));
            for (uint32_t ty = 0; ty < p.h; ty += 16)
                for (uint32_t tx = 0; tx < p.w; tx += 16) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < 16 && ty + y < p.h; ++y)
                        for (uint32_t x = 0; x < 16 && tx + x < p.w; ++x)
                            std::memcpy(&tile[(y * 16 + x) * bpp],
                                        p.rows.constData() + (ty + y) * rowBytes + (tx + x) * bpp, size_t(bpp));
                    ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
                }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.h);
            for (uint32_t y = 0; y < p.h; ++y)
                ASSERT_GE(TIFFWriteScanline(t, const_cast<char*>(p.rows.constData()) + y * rowBytes, y, 0), 0);
        }
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
}

// A bilevel page: black (bit set under MinIsWhite) in the left half of every row.
inline RawPage monoPage(uint32_t w, uint32_t h, uint16_t compression = COMPRESSION_CCITTFAX4)
{
    RawPage p{w, h, 1, 1, PHOTOMETRIC_MINISWHITE, compression, {}, {}, 0, false, 200};
    const uint32_t rowBytes = (w + 7) / 8;
    p.rows = QByteArray(int(rowBytes * h), '\0');
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w / 2; ++x)
            p.rows[int(y * rowBytes + x / 8)] = char(uchar(p.rows[int(y * rowBytes + x / 8)]) | (0x80 >> (x % 8)));
    return p;
}

// A bilevel page of ragged runs that differ from row to row, so that a row
// coded against the wrong row above it shows: one strip unless rowsPerStrip
// is given, its bits in the order fill says; 203 x 77 unless told.
inline void writeRaggedG4Tiff(const QString& file, uint16_t photometric, uint32_t rowsPerStrip, uint16_t fill,
                              uint16_t orientation = ORIENTATION_TOPLEFT, uint32_t w = 203, uint32_t h = 77)
{
    const uint32_t rowBytes = (w + 7) / 8;
    std::vector<uchar> row(rowBytes);
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_FILLORDER, fill);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : h);
    for (uint32_t y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < w; ++x)
            if ((x * 7 + y * y) % 13 < 5 || (x / 9 + y / 4) % 5 == 0)
                row[x / 8] |= uchar(0x80 >> (x % 8));
        ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// A grey page whose samples are (x + y) & 0xFF.
inline RawPage greyPage(uint32_t w, uint32_t h)
{
    RawPage p{w, h, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, {}, {}, 0, false, 0};
    p.rows.resize(int(w * h));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.rows[int(y * w + x)] = char((x + y) & 0xFF);
    return p;
}

// An RGB (or RGBA) page of one colour.
inline RawPage colourPage(uint32_t w, uint32_t h, QRgb c, bool alpha = false)
{
    RawPage p{w,
              h,
              8,
              uint16_t(alpha ? 4 : 3),
              PHOTOMETRIC_RGB,
              COMPRESSION_ADOBE_DEFLATE,
              {},
              {},
              uint16_t(alpha ? EXTRASAMPLE_UNASSALPHA : 0),
              false,
              0};
    for (uint32_t i = 0; i < w * h; ++i) {
        p.rows.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        if (alpha)
            p.rows.append(char(qAlpha(c)));
    }
    return p;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Colours that differ in every row and column, so any misplaced pixel shows.
inline QImage patternImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 11 + 3 * x) % 256, (x * y) % 256));
    return img;
}

// An image whose top-left quarter is red, the rest blue.
inline QImage markedImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

inline void saveQt(const QImage& img, const QString& path, const char* format, int quality = 95)
{
    QImageWriter w(path, format);
    w.setQuality(quality);
    ASSERT_TRUE(w.write(img)) << w.errorString().toStdString();
}

// A PCX file (8-bit palette, RLE) of the image's pixels mapped to a grey palette.
inline QByteArray pcxBytes(int w, int h)
{
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    auto put16 = [&](int at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    b[65] = 1;
    const int bpl = (w + 1) & ~1;
    put16(66, bpl);
    put16(68, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bpl; ++x) {
            const uchar v = uchar((x * 7 + y * 3) & 0xFF);
            if (v >= 0xC0)
                b.append(char(0xC1));
            b.append(char(v));
        }
    b.append(char(0x0C));
    for (int i = 0; i < 256; ++i)
        b.append(char(i)).append(char(i)).append(char(i));
    return b;
}

// A flat RGB PSD (no layers, raw planes): red left half, green right half.
inline QByteArray psdBytes(int w, int h)
{
    QByteArray b("8BPS");
    auto be16 = [&](int v) { b.append(char(v >> 8)).append(char(v & 0xFF)); };
    auto be32 = [&](quint32 v) {
        be16(int(v >> 16));
        be16(int(v & 0xFFFF));
    };
    be16(1);
    b.append(QByteArray(6, '\0'));
    be16(3);
    be32(quint32(h));
    be32(quint32(w));
    be16(8);
    be16(3);
    be32(0);
    be32(0);
    be32(0);
    be16(0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.append(char((c == 0 && x < w / 2) || (c == 1 && x >= w / 2) ? 255 : 0));
    return b;
}

// A GIF of w x h with a 2-colour global table (index 1 everywhere: pure green),
// LZW data written with clear codes so the code size never grows.
inline QByteArray gifBytes(int w, int h)
{
    QByteArray b("GIF89a");
    auto le16 = [&](int v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    le16(w);
    le16(h);
    b.append(char(0x80)).append('\0').append('\0');
    b.append('\0').append('\0').append('\0');
    b.append('\0').append(char(0xFF)).append('\0');
    b.append(',');
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    b.append('\0');
    b.append(char(2)); // minimum code size
    // Codes of 3 bits: clear (4), then pixel 1, clear again every two pixels.
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto emit = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    const int n = w * h;
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            emit(4);
        emit(1);
    }
    emit(5);
    if (bits > 0)
        data.append(char(acc & 0xFF));
    for (int i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        b.append(char(block.size())).append(block);
    }
    b.append('\0').append(';');
    return b;
}

// A WBMP (type 0) of w x h: white (bit 1) on the right half, black on the left.
inline QByteArray wbmpBytes(int w, int h)
{
    QByteArray b;
    b.append('\0').append('\0').append(char(w)).append(char(h)); // w, h < 128
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i) {
            uchar v = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (i * 8 + bit >= w / 2)
                    v |= uchar(0x80 >> bit);
            b.append(char(v));
        }
    return b;
}

// An Adobe RGB (1998) ICC profile, made by Qt's own profile writer.
inline QByteArray adobeRgbProfile() { return QColorSpace(QColorSpace::AdobeRgb).iccProfile(); }

// A colour JPEG of width x height whose APP2 segment carries icc, as cameras
// and editors embed a profile that fits in one segment.
inline void writeJpegWithProfile(const QString& path, int width, int height, const QByteArray& icc)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(20 + 7 * x % 200, 40 + 5 * y % 200, 120));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        ASSERT_TRUE(writer.write(img));
    }
    const qsizetype length = 2 + 12 + 2 + icc.size();
    ASSERT_LE(length, 65535);
    QByteArray app2("\xFF\xE2", 2);
    app2.append(char(length >> 8)).append(char(length & 0xFF));
    app2.append(QByteArray("ICC_PROFILE\0", 12)).append(char(1)).append(char(1)).append(icc);
    jpeg.insert(2, app2);
    writeBytes(path, jpeg);
}

// Adds EXIF orientation and, when caption is set, an IPTC caption to a JPEG.
inline void tagJpeg(const QString& path, int orientation, const std::string& caption = {})
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    image->setExifData(exif);
    if (!caption.empty()) {
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Caption"] = caption;
        image->setIptcData(iptc);
    }
    image->writeMetadata();
}

// Classic little-endian TIFF bytes of one IFD whose entries are given as (tag, type, value).
struct Entry {
    uint16_t tag, type;
    uint32_t value;
};
inline QByteArray tiffHeaderBytes(const std::vector<Entry>& entries, uint32_t nextIfd = 0, int padding = 0)
{
    QByteArray b("II*\0", 4);
    auto le16 = [&](uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&](uint32_t v) {
        le16(uint16_t(v & 0xFFFF));
        le16(uint16_t(v >> 16));
    };
    le32(8);
    le16(uint16_t(entries.size()));
    for (const Entry& e : entries) {
        le16(e.tag);
        le16(e.type);
        le32(1);
        le32(e.value);
    }
    le32(nextIfd);
    b.append(QByteArray(padding, '\0'));
    return b;
}

} // namespace fixtures
