#include "engine/ImageOutput.h"
#include "engine/TiffWriting.h"

#include "AppInfo.h"
#include "engine/Fd.h"
#include "engine/FileReplace.h"
#include "engine/FreeImageCodec.h"
#include "engine/ImageCodecs.h"
#include "engine/TiffCodec.h"
#include "engine/LibraryHandles.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exiv2/exif.hpp>
#include <fcntl.h>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <set>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace imageoutput {

namespace {

[[noreturn]] void cannotWrite(const QString& what, SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrFileAccess, what, where);
}

// ---------------------------------------------------------------- reduction

// Alpha laid on white; every output form is opaque.
QImage flattenedRgb(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_RGB888);
}

// Integer luma (.299, .587, .114), exact for grey pixels.
QByteArray lumaOf(const QImage& rgb)
{
    const int w = rgb.width(), h = rgb.height();
    QByteArray out(qsizetype(w) * h, '\0');
    auto* dst = reinterpret_cast<uchar*>(out.data());
    for (int y = 0; y < h; ++y) {
        const uchar* s = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x, s += 3)
            *dst++ = uchar((299 * s[0] + 587 * s[1] + 114 * s[2] + 500) / 1000);
    }
    return out;
}

// Luma straight from grey, bilevel and opaque palette images (scans are
// mostly these), through a flattened RGB copy otherwise.
QByteArray lumaOfImage(const QImage& image)
{
    const int w = image.width(), h = image.height();
    if (image.format() == QImage::Format_Grayscale8) {
        QByteArray out(qsizetype(w) * h, '\0');
        for (int y = 0; y < h; ++y)
            std::memcpy(out.data() + qsizetype(y) * w, image.constScanLine(y), size_t(w));
        return out;
    }
    const bool indexed = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
                         image.format() == QImage::Format_Indexed8;
    if (indexed && !image.hasAlphaChannel()) {
        const QImage idx = image.convertToFormat(QImage::Format_Indexed8);
        uchar table[256] = {};
        const QList<QRgb> colours = idx.colorTable();
        for (int i = 0; i < colours.size() && i < 256; ++i)
            table[i] =
                uchar((299 * qRed(colours[i]) + 587 * qGreen(colours[i]) + 114 * qBlue(colours[i]) + 500) / 1000);
        QByteArray out(qsizetype(w) * h, '\0');
        for (int y = 0; y < h; ++y) {
            const uchar* s = idx.constScanLine(y);
            char* d = out.data() + qsizetype(y) * w;
            for (int x = 0; x < w; ++x)
                d[x] = char(table[s[x]]);
        }
        return out;
    }
    const QImage rgb = flattenedRgb(image);
    if (rgb.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    return lumaOf(rgb);
}

// Indices and palette of at most limit colours: exact when the image has no
// more, else Wu's quantizer.
void paletteOf(const QImage& rgb, int limit, OutPage& page)
{
    const int w = rgb.width(), h = rgb.height();
    page.samples = QByteArray(qsizetype(w) * h, '\0');
    QHash<quint32, int> index;
    bool exact = true;
    for (int y = 0; y < h && exact; ++y) {
        const uchar* s = rgb.constScanLine(y);
        char* dst = page.samples.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x, s += 3) {
            const quint32 key = (quint32(s[0]) << 16) | (quint32(s[1]) << 8) | s[2];
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                if (index.size() == limit) {
                    exact = false;
                    break;
                }
                it = index.insert(key, int(index.size()));
                page.palette << qRgb(s[0], s[1], s[2]);
            }
            dst[x] = char(it.value());
        }
    }
    if (exact)
        return;

    imagecodecs::quantizedWu(rgb, limit, page.samples, page.palette);
}

} // namespace

QByteArray profileFor(const QByteArray& icc, int components)
{
    // The header: its size (big-endian) at 0, the colour space at 16, "acsp" at 36.
    if (icc.size() < 132 || icc.mid(36, 4) != "acsp")
        return {};
    const quint32 declared = (quint32(uchar(icc[0])) << 24) | (quint32(uchar(icc[1])) << 16) |
                             (quint32(uchar(icc[2])) << 8) | quint32(uchar(icc[3]));
    // Some writers pad the profile; one cut short is damaged.
    if (declared < 132 || declared > quint32(icc.size()))
        return {};
    const QByteArray space = icc.mid(16, 4);
    const int has = space == "GRAY" ? 1 : space == "RGB " ? 3 : space == "CMYK" ? 4 : 0;
    // The decoders read CMYK through its profile into sRGB, and a grey page
    // made colour has no profile of its own colours left: colour pages say sRGB.
    if ((has == 4 || has == 1) && components == 3) {
        static const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
        return srgb;
    }
    return has != 0 && has == components ? icc.left(qsizetype(declared)) : QByteArray();
}

int profileComponents(OutPage::Kind kind)
{
    switch (kind) {
    case OutPage::Kind::Grey:
        return 1;
    case OutPage::Kind::Rgb:
    case OutPage::Kind::Palette:
        return 3;
    case OutPage::Kind::Bilevel:
        break;
    }
    return 0;
}

int resolvedColourFormat(const QImage& image, int code)
{
    if (code != -1)
        return code;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 6;
    case QImage::Format_Indexed8:
        return image.colorCount() <= 16 ? 3 : 1;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return 2;
    default:
        return 0;
    }
}

OutPage reduce(const QImage& image, int code, bool bilevel)
{
    if (image.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    if (code < -1 || code > 6)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid colour format: %1").arg(code));
    int c = resolvedColourFormat(image, code);
    if (bilevel && c != 5 && c != 6)
        c = 6;
    OutPage page;
    page.width = image.width();
    page.height = image.height();
    const int w = page.width, h = page.height;
    switch (c) {
    case 0:
    case 1:
    case 3: {
        if (c == 0 && image.format() == QImage::Format_RGB32) {
            // The box's own form: taken straight into samples, without a
            // converted copy of the whole image in between.
            page.kind = OutPage::Kind::Rgb;
            page.samples = QByteArray(qsizetype(w) * h * 3, Qt::Uninitialized);
            auto* d = reinterpret_cast<uchar*>(page.samples.data());
            for (int y = 0; y < h; ++y) {
                const auto* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < w; ++x, d += 3) {
                    d[0] = uchar(qRed(s[x]));
                    d[1] = uchar(qGreen(s[x]));
                    d[2] = uchar(qBlue(s[x]));
                }
            }
            break;
        }
        const QImage rgb = flattenedRgb(image);
        if (rgb.isNull())
            RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
        if (c == 0) {
            page.kind = OutPage::Kind::Rgb;
            page.samples.resize(qsizetype(w) * h * 3);
            for (int y = 0; y < h; ++y)
                std::memcpy(page.samples.data() + qsizetype(y) * w * 3, rgb.constScanLine(y), size_t(w) * 3);
        } else {
            page.kind = OutPage::Kind::Palette;
            page.bits = c == 1 ? 8 : 4;
            paletteOf(rgb, c == 1 ? 256 : 16, page);
        }
        break;
    }
    case 2:
        page.kind = OutPage::Kind::Grey;
        page.samples = lumaOfImage(image);
        break;
    case 4: {
        page.kind = OutPage::Kind::Grey;
        page.bits = 4;
        page.samples = lumaOfImage(image);
        for (char& v : page.samples)
            v = char((uchar(v) * 15 + 127) / 255);
        break;
    }
    case 5:
        page.kind = OutPage::Kind::Bilevel;
        page.bits = 1;
        page.samples = imagecodecs::ditheredBilevel(lumaOfImage(image), w, h);
        break;
    default: // 6
        page.kind = OutPage::Kind::Bilevel;
        page.bits = 1;
        page.samples = lumaOfImage(image);
        for (char& v : page.samples)
            v = char(uchar(v) >= 128 ? 1 : 0);
        break;
    }
    return page;
}

QByteArray packRows(const OutPage& page, bool invertBilevel)
{
    const int w = page.width, h = page.height, spp = page.samplesPerPixel();
    if (page.bits == 8)
        return page.samples;
    const qsizetype rowBytes = (qsizetype(w) * page.bits * spp + 7) / 8;
    QByteArray out(rowBytes * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar* s = reinterpret_cast<const uchar*>(page.samples.constData()) + qsizetype(y) * w;
        uchar* d = reinterpret_cast<uchar*>(out.data()) + rowBytes * y;
        if (page.bits == 4) {
            for (int x = 0; x < w; ++x)
                d[x >> 1] |= uchar((s[x] & 0x0F) << ((x & 1) ? 0 : 4));
        } else {
            for (int x = 0; x < w; ++x)
                if ((s[x] != 0) != invertBilevel)
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return out;
}

QImage toQImage(const OutPage& page)
{
    const int w = page.width, h = page.height;
    QImage img;
    switch (page.kind) {
    case OutPage::Kind::Bilevel: {
        img = QImage(w, h, QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        const QByteArray packed = packRows(page, false);
        const qsizetype rowBytes = (w + 7) / 8;
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), packed.constData() + rowBytes * y, size_t(rowBytes));
        return img;
    }
    case OutPage::Kind::Grey:
        img = QImage(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const uchar* s = reinterpret_cast<const uchar*>(page.samples.constData()) + qsizetype(y) * w;
            uchar* d = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = page.bits == 4 ? uchar(s[x] * 17) : s[x];
        }
        return img;
    case OutPage::Kind::Palette:
        img = QImage(w, h, QImage::Format_Indexed8);
        img.setColorTable(page.palette);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), page.samples.constData() + qsizetype(y) * w, size_t(w));
        return img;
    case OutPage::Kind::Rgb:
        img = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), page.samples.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
        return img.convertToFormat(QImage::Format_RGB32);
    }
    return img;
}

// ---------------------------------------------------------------- TIFF

namespace {

int silentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFFOpenOptions* quietOptions()
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxPixels) * 4 + 4096);
    return opts;
}

// A TIFF in a growing memory buffer.
struct MemTiff {
    QByteArray data;
    qint64 pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<MemTiff*>(h);
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, m->data.size() - m->pos));
    if (n > 0)
        std::memcpy(buf, m->data.constData() + m->pos, size_t(n));
    m->pos += n;
    return tmsize_t(n);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<MemTiff*>(h);
    if (m->pos + size > m->data.size())
        m->data.resize(qsizetype(m->pos + size));
    std::memcpy(m->data.data() + m->pos, buf, size_t(size));
    m->pos += size;
    return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemTiff*>(h);
    const qint64 base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    m->pos = base + qint64(off);
    return toff_t(m->pos);
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemTiff*>(h)->data.size()); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

const std::vector<TiffText>& descriptiveTiffTags()
{
    static const std::vector<TiffText> tags = {
        {TIFFTAG_DOCUMENTNAME, "Exif.Image.DocumentName"},
        {TIFFTAG_IMAGEDESCRIPTION, "Exif.Image.ImageDescription"},
        {TIFFTAG_MAKE, "Exif.Image.Make"},
        {TIFFTAG_MODEL, "Exif.Image.Model"},
        {TIFFTAG_PAGENAME, "Exif.Image.PageName"},
        {TIFFTAG_SOFTWARE, "Exif.Image.Software"},
        {TIFFTAG_DATETIME, "Exif.Image.DateTime"},
        {TIFFTAG_ARTIST, "Exif.Image.Artist"},
        {TIFFTAG_HOSTCOMPUTER, "Exif.Image.HostComputer"},
        {TIFFTAG_COPYRIGHT, "Exif.Image.Copyright"},
    };
    return tags;
}

TiffPtr openTiffQuiet(const QString& path, const char* mode)
{
    TIFFOpenOptions* opts = quietOptions();
    TiffPtr t(imagecodecs::openTiffNamed(path, mode, opts));
    TIFFOpenOptionsFree(opts);
    return t;
}

namespace {

// The directory's tags for page; its rows follow.
void setTiffPageTags(TIFF* tif, const OutPage& page, const TiffPageOptions& o)
{
    if (o.compression < 0 || o.compression > 2)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid TIFF compression: %1").arg(o.compression));
    if (o.compression == 2 && page.kind != OutPage::Kind::Bilevel)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("CCITT G4 needs a bilevel page"));
    uint16_t photo = PHOTOMETRIC_RGB;
    switch (page.kind) {
    case OutPage::Kind::Bilevel:
        photo = PHOTOMETRIC_MINISWHITE;
        break;
    case OutPage::Kind::Grey:
        photo = PHOTOMETRIC_MINISBLACK;
        break;
    case OutPage::Kind::Palette:
        photo = PHOTOMETRIC_PALETTE;
        break;
    case OutPage::Kind::Rgb:
        photo = PHOTOMETRIC_RGB;
        break;
    }
    const uint16_t compression = o.compression == 2   ? COMPRESSION_CCITTFAX4
                                 : o.compression == 1 ? COMPRESSION_PACKBITS
                                                      : COMPRESSION_NONE;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(page.samplesPerPixel()));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photo);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // G4 pages are commonly one strip; readers handle that best.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 compression == COMPRESSION_CCITTFAX4 ? uint32_t(page.height) : TIFFDefaultStripSize(tif, 0));
    const int dpiX = o.dpiX > 0 ? o.dpiX : 72;
    const int dpiY = o.dpiY > 0 ? o.dpiY : dpiX;
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY));
    if (o.documentPage)
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    std::vector<uint16_t> map;
    if (page.kind == OutPage::Kind::Palette) {
        const int n = 1 << page.bits;
        map.assign(size_t(3 * n), 0);
        for (int i = 0; i < n && i < page.palette.size(); ++i) {
            map[size_t(i)] = uint16_t(qRed(page.palette[i]) * 257);
            map[size_t(n + i)] = uint16_t(qGreen(page.palette[i]) * 257);
            map[size_t(2 * n + i)] = uint16_t(qBlue(page.palette[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    const QByteArray icc = profileFor(o.icc, profileComponents(page.kind));
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    if (o.exif) {
        for (const TiffText& t : descriptiveTiffTags()) {
            const auto it = o.exif->findKey(Exiv2::ExifKey(t.exifKey));
            if (it == o.exif->end())
                continue;
            const std::string text = it->toString();
            if (!text.empty())
                TIFFSetField(tif, t.tag, text.c_str());
        }
    }
}

void finishTiffPage(TIFF* tif)
{
    if (!TIFFWriteDirectory(tif))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
}

} // namespace

void writeTiffPage(TIFF* tif, const OutPage& page, const TiffPageOptions& o)
{
    setTiffPageTags(tif, page, o);
    const QByteArray rows = packRows(page, page.kind == OutPage::Kind::Bilevel);
    const qsizetype rowBytes = rows.size() / std::max(1, page.height);
    for (int y = 0; y < page.height; ++y)
        if (TIFFWriteScanline(tif, const_cast<char*>(rows.constData()) + rowBytes * y, uint32_t(y), 0) < 0)
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
    finishTiffPage(tif);
}

bool rgbRowsStraight(const QImage& image, int code, bool bilevel)
{
    return !bilevel && code >= -1 && code <= 6 &&
           (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888) &&
           resolvedColourFormat(image, code) == 0;
}

OutPage rgbShapeOf(const QImage& image)
{
    OutPage page;
    page.kind = OutPage::Kind::Rgb;
    page.width = image.width();
    page.height = image.height();
    return page;
}

void writeTiffPage(TIFF* tif, const QImage& rgb32, const TiffPageOptions& o)
{
    const bool packed = rgb32.format() == QImage::Format_RGB888;
    if (rgb32.format() != QImage::Format_RGB32 && !packed)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("The page is not RGB"));
    const OutPage shape = rgbShapeOf(rgb32);
    setTiffPageTags(tif, shape, o);
    const int w = shape.width;
    const size_t rowBytes = size_t(w) * 3;
    const auto pack = [&](int y, uchar* d) {
        if (packed) {
            std::memcpy(d, rgb32.constScanLine(y), rowBytes);
            return;
        }
        const auto* s = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        for (int x = 0; x < w; ++x, d += 3) {
            const QRgb px = s[x];
            d[0] = uchar(px >> 16);
            d[1] = uchar(px >> 8);
            d[2] = uchar(px);
        }
    };
    if (o.compression == 0) {
        // Uncompressed strips are their rows as they are: written straight,
        // without libtiff copying every row into a strip of its own first.
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(shape.height));
        // Packed rows without padding between them are a strip already.
        const bool inPlace = packed && size_t(rgb32.bytesPerLine()) == rowBytes;
        std::vector<uchar> strip(inPlace ? 0 : rowBytes * rowsPerStrip);
        for (int y = 0, s = 0; y < shape.height; ++s) {
            const int rows = std::min(int(rowsPerStrip), shape.height - y);
            uchar* data = inPlace ? const_cast<uchar*>(rgb32.constScanLine(y)) : strip.data();
            if (!inPlace)
                for (int r = 0; r < rows; ++r)
                    pack(y + r, strip.data() + rowBytes * size_t(r));
            if (TIFFWriteRawStrip(tif, uint32_t(s), data, tmsize_t(rowBytes * size_t(rows))) < 0)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
            y += rows;
        }
    } else {
        std::vector<uchar> row(rowBytes);
        for (int y = 0; y < shape.height; ++y) {
            pack(y, row.data());
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
        }
    }
    finishTiffPage(tif);
}

PackedRowsWriter::PackedRowsWriter(TIFF* tif, int width, int height, const TiffPageOptions& o, bool grey)
        : tif_(tif), width_(width), height_(height), scanlines_(o.compression != 0 || grey),
          rowBytes_(size_t(width) * (grey ? 1 : 3))
{
    OutPage shape;
    shape.kind = grey ? OutPage::Kind::Grey : OutPage::Kind::Rgb;
    shape.width = width;
    shape.height = height;
    setTiffPageTags(tif, shape, o);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip_ = int(std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(std::max(1, height))));
    if (!scanlines_)
        strip_.resize(rowBytes_ * size_t(rowsPerStrip_));
}

void PackedRowsWriter::add(const uchar* rows, int count)
{
    for (int i = 0; i < count; ++i, rows += rowBytes_) {
        if (row_ >= height_)
            RAISE_ERROR(kErrBadArgument, QStringLiteral("More rows than the page has"));
        if (scanlines_) {
            if (TIFFWriteScanline(tif_, const_cast<uchar*>(rows), uint32_t(row_), 0) < 0)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
            ++row_;
            continue;
        }
        // Uncompressed: the strips writeTiffPage writes, straight.
        const int inStrip = row_ % rowsPerStrip_;
        std::memcpy(strip_.data() + rowBytes_ * size_t(inStrip), rows, rowBytes_);
        ++row_;
        if (inStrip + 1 == rowsPerStrip_ || row_ == height_) {
            const uint32_t strip = uint32_t((row_ - 1) / rowsPerStrip_);
            if (TIFFWriteRawStrip(tif_, strip, strip_.data(), tmsize_t(rowBytes_ * size_t(inStrip + 1))) < 0)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
        }
    }
}

void PackedRowsWriter::finish()
{
    if (row_ != height_)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The page ended after %1 of its %2 rows").arg(row_).arg(height_));
    finishTiffPage(tif_);
}

QByteArray tiffInMemory(const OutPage& page, const TiffPageOptions& options)
{
    MemTiff mem;
    TIFFOpenOptions* opts = quietOptions();
    TiffPtr tif(
        TIFFClientOpenExt("memory", "wm", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap, opts));
    TIFFOpenOptionsFree(opts);
    if (!tif)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the TIFF page"));
    writeTiffPage(tif.get(), page, options);
    tif.reset(); // the last bytes reach mem on closing
    return mem.data;
}

qint64 tiffPageBound(const OutPage& page)
{
    const qint64 rowBytes = (qint64(page.width) * page.bits * page.samplesPerPixel() + 7) / 8;
    const qint64 raw = rowBytes * page.height;
    // PackBits adds at most one byte in 128; a G4 row can take several times
    // its packed size in the worst case.
    const qint64 pixels = page.bits == 1 ? raw * 8 : raw + raw / 64 + page.height;
    const qint64 strips = qint64(page.height) * 16; // offsets and counts, 8 bytes each at most
    const qint64 tags = 64 * 1024 + 3 * 2 * 256;    // directory, resolution, colour map
    return pixels + strips + tags;
}

qint64 tiffPageBound(QSize size, int colourFormat, bool bilevel)
{
    OutPage shape;
    shape.width = std::max(0, size.width());
    shape.height = std::max(0, size.height());
    if (bilevel || colourFormat == 5 || colourFormat == 6) {
        shape.kind = OutPage::Kind::Bilevel;
        shape.bits = 1;
    } else if (colourFormat >= 1 && colourFormat <= 4) {
        shape.kind = OutPage::Kind::Grey; // palette and grey pages: one sample of 8 bits at most
    }
    return tiffPageBound(shape);
}

namespace {
std::atomic<qint64> classicLimitForTest{0};
}

qint64 classicTiffLimit()
{
    const qint64 test = classicLimitForTest;
    return test > 0 ? test : qint64(0xFFFFFFFFLL);
}

void setClassicTiffLimitForTest(qint64 bytes) { classicLimitForTest = bytes; }

TiffPtr copyTiffPagesToBigTiff(const QString& classicPath, const QString& bigPath)
{
    TiffPtr in, out;
    const auto fail = [&](const QString& why) {
        out.reset();
        filereplace::removeWorkFile(bigPath);
        cannotWrite(why);
    };
    in = openTiffQuiet(classicPath, "r");
    if (!in)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read %1").arg(classicPath));
    out = openTiffQuiet(bigPath, "w8");
    if (!out)
        fail(QStringLiteral("Cannot write %1").arg(bigPath));
    std::vector<char> strip;
    do {
        TIFF* r = in.get();
        TIFF* w = out.get();
        uint32_t u32 = 0;
        uint16_t u16 = 0;
        float f = 0;
        for (uint32_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP, TIFFTAG_SUBFILETYPE})
            if (TIFFGetField(r, tag, &u32))
                TIFFSetField(w, tag, u32);
        for (uint32_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_PLANARCONFIG,
                             TIFFTAG_COMPRESSION, TIFFTAG_ORIENTATION, TIFFTAG_RESOLUTIONUNIT})
            if (TIFFGetField(r, tag, &u16))
                TIFFSetField(w, tag, u16);
        for (uint32_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION})
            if (TIFFGetField(r, tag, &f))
                TIFFSetField(w, tag, f);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(r, TIFFTAG_COLORMAP, &red, &green, &blue))
            TIFFSetField(w, TIFFTAG_COLORMAP, red, green, blue);
        for (const TiffText& t : descriptiveTiffTags()) {
            const char* text = nullptr;
            if (TIFFGetField(r, t.tag, &text) && text)
                TIFFSetField(w, t.tag, text);
        }
        uint32_t iccSize = 0;
        void* icc = nullptr;
        if (TIFFGetField(r, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
            TIFFSetField(w, TIFFTAG_ICCPROFILE, iccSize, icc);
        const uint32_t strips = TIFFNumberOfStrips(r);
        for (uint32_t s = 0; s < strips; ++s) {
            const tmsize_t size = TIFFRawStripSize(r, s);
            if (size < 0)
                fail(QStringLiteral("Cannot read the pages written so far"));
            strip.resize(size_t(std::max<tmsize_t>(size, 1)));
            if (TIFFReadRawStrip(r, s, strip.data(), size) != size ||
                TIFFWriteRawStrip(w, s, strip.data(), size) != size)
                fail(QStringLiteral("Cannot copy the pages written so far"));
        }
        if (!TIFFWriteDirectory(w))
            fail(QStringLiteral("Cannot copy the pages written so far"));
    } while (TIFFReadDirectory(in.get()));
    return out;
}

namespace {

struct ChainFile {
    QFile file;
    qint64 size = 0;
    bool little = true;
    bool big = false;

    quint64 read(qint64 at, int bytes)
    {
        if (at < 0 || at + bytes > size || !file.seek(at))
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        uchar b[8] = {};
        if (file.read(reinterpret_cast<char*>(b), bytes) != bytes)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(b[i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    }

    void write(qint64 at, int bytes, quint64 v)
    {
        uchar b[8] = {};
        for (int i = 0; i < bytes; ++i)
            b[little ? i : bytes - 1 - i] = uchar(v >> (8 * i));
        if (!file.seek(at) || file.write(reinterpret_cast<const char*>(b), bytes) != bytes)
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF file"));
    }

    int offsetSize() const { return big ? 8 : 4; }
    qint64 firstFieldAt() const { return big ? 8 : 4; }
    // Where an IFD keeps the offset of the next one.
    qint64 nextFieldOf(quint64 ifd)
    {
        const quint64 count = read(qint64(ifd), big ? 8 : 2);
        if (count > 0xFFFF)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        return qint64(ifd) + (big ? 8 : 2) + qint64(count) * (big ? 20 : 12);
    }
};

// Bound on the chain, as the loader's.
constexpr size_t kMaxChain = 65535;

void openChain(ChainFile& c, const QString& path, QIODevice::OpenMode mode, TiffChain& chain)
{
    if (!filereplace::openReach(c.file, path, mode))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot open %1").arg(path));
    c.size = c.file.size();
    uchar head[4] = {};
    if (c.file.read(reinterpret_cast<char*>(head), 4) != 4)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not a TIFF file"));
    if (head[0] == 'I' && head[1] == 'I')
        c.little = true;
    else if (head[0] == 'M' && head[1] == 'M')
        c.little = false;
    else
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not a TIFF file"));
    const quint64 magic = c.read(2, 2);
    if (magic == 43) {
        if (c.read(4, 2) != 8)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        c.big = true;
    } else if (magic != 42) {
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not a TIFF file"));
    }
    chain.bigTiff = c.big;
    chain.littleEndian = c.little;
    std::set<quint64> seen;
    quint64 ifd = c.read(c.firstFieldAt(), c.offsetSize());
    while (ifd != 0) {
        if (!seen.insert(ifd).second || chain.ifds.size() >= kMaxChain)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file's pages form a loop"));
        const qint64 next = c.nextFieldOf(ifd);
        chain.ifds.push_back(ifd);
        ifd = c.read(next, c.offsetSize());
    }
    if (chain.ifds.empty())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file has no page"));
}

} // namespace

TiffChain readTiffChain(const QString& path)
{
    ChainFile c;
    TiffChain chain;
    openChain(c, path, QIODevice::ReadOnly, chain);
    return chain;
}

void moveLastIfdsBefore(const QString& path, int pos, int count)
{
    ChainFile c;
    TiffChain chain;
    openChain(c, path, QIODevice::ReadWrite, chain);
    const int pages = int(chain.ifds.size());
    const int old = pages - count;
    if (count < 1 || pos < 1 || pos > old)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid page position: %1").arg(pos));
    // The added pages stay linked among themselves; only three links change.
    const quint64 first = chain.ifds[size_t(old)];
    const int os = c.offsetSize();
    c.write(c.nextFieldOf(chain.ifds.back()), os, chain.ifds[size_t(pos - 1)]);
    c.write(c.nextFieldOf(chain.ifds[size_t(old - 1)]), os, 0);
    if (pos == 1)
        c.write(c.firstFieldAt(), os, first);
    else
        c.write(c.nextFieldOf(chain.ifds[size_t(pos - 2)]), os, first);
    if (!c.file.flush())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF file"));
}

namespace {
int insertionStepsLeft = 0;
} // namespace

void failInsertionStepForTest(int step) { insertionStepsLeft = step; }

void insertionStep()
{
    if (insertionStepsLeft > 0 && --insertionStepsLeft == 0)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the file (a failure made on purpose)"));
}

// ---------------------------------------------------------------- PDF

namespace {

struct JpegFrame {
    int marker = 0, precision = 0, height = 0, width = 0, components = 0;
    bool adobe = false; // an APP14 "Adobe" segment: CMYK samples are stored inverted
};

JpegFrame jpegFrame(const QByteArray& b)
{
    JpegFrame f;
    if (b.size() < 4 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8)
        return f;
    qsizetype p = 2;
    while (p + 4 <= b.size()) {
        if (uchar(b[p]) != 0xFF)
            return f;
        const uchar m = uchar(b[p + 1]);
        if (m == 0xFF) {
            ++p;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
            continue;
        }
        const int len = (uchar(b[p + 2]) << 8) | uchar(b[p + 3]);
        if (len < 2 || m == 0xDA || m == 0xD9)
            return f;
        if (m == 0xEE && len >= 7 && p + 9 <= b.size() && b.mid(p + 4, 5) == QByteArray("Adobe", 5))
            f.adobe = true;
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            if (p + 10 > b.size())
                return f;
            f.marker = m;
            f.precision = uchar(b[p + 4]);
            f.height = (uchar(b[p + 5]) << 8) | uchar(b[p + 6]);
            f.width = (uchar(b[p + 7]) << 8) | uchar(b[p + 8]);
            f.components = uchar(b[p + 9]);
            return f;
        }
        p += 2 + len;
    }
    return f;
}

QPDFObjectHandle number(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QPDFObjectHandle::newInteger(static_cast<long long>(v));
    return QPDFObjectHandle::newReal(v, 4);
}

std::string numberText(double v) { return number(v).unparse(); }

// An ICC profile's stream, with the device space readers fall back on.
QPDFObjectHandle iccStream(QPDF& pdf, const QByteArray& icc, int components)
{
    using H = QPDFObjectHandle;
    H stream = H::newStream(&pdf, std::string(icc.constData(), size_t(icc.size())));
    H dict = stream.getDict();
    dict.replaceKey("/N", H::newInteger(components));
    dict.replaceKey("/Alternate", H::newName(components == 1   ? "/DeviceGray"
                                             : components == 4 ? "/DeviceCMYK"
                                                               : "/DeviceRGB"));
    return stream;
}

} // namespace

int jpegComponents(const QByteArray& jpeg) { return jpegFrame(jpeg).components; }

namespace {

SourceStamp stampOf(int statResult, const struct stat& st)
{
    SourceStamp s;
    if (statResult != 0)
        return s;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = quint64(st.st_ino);
    return s;
}

} // namespace

SourceStamp sourceStamp(const QFile& file)
{
    struct stat st {};
    return stampOf(file.handle() < 0 ? -1 : ::fstat(file.handle(), &st), st);
}

SourceStamp sourceStamp(const QString& path)
{
    struct stat st {};
    return stampOf(::stat(QFile::encodeName(path).constData(), &st), st);
}

PdfImage pdfImageOf(const OutPage& page)
{
    PdfImage img;
    img.width = page.width;
    img.height = page.height;
    img.bitsPerComponent = page.bits;
    img.kind = page.kind;
    img.palette = page.palette;
    img.components = page.samplesPerPixel();
    const QByteArray raw = packRows(page, false);
    Pl_Buffer buffer("image");
    Pl_Flate flate("image flate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    flate.finish();
    std::shared_ptr<Buffer> out = buffer.getBufferSharedPointer();
    img.data = QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    return img;
}

bool pdfImageOfJpeg(const QByteArray& jpeg, int width, int height, PdfImage* out)
{
    const JpegFrame f = jpegFrame(jpeg);
    if (width == 0 && height == 0) {
        width = f.width;
        height = f.height;
    }
    // Baseline, extended and progressive Huffman JPEGs of 8-bit grey, YCbCr or
    // CMYK are what every PDF reader decodes.
    const bool usable = (f.marker == 0xC0 || f.marker == 0xC1 || f.marker == 0xC2) && f.precision == 8 &&
                        (f.components == 1 || f.components == 3 || f.components == 4) && f.width == width &&
                        f.height == height && width > 0 && height > 0;
    if (!usable)
        return false;
    out->width = width;
    out->height = height;
    out->bitsPerComponent = 8;
    out->data = jpeg;
    out->dct = true;
    out->ccitt = false;
    out->components = f.components;
    out->adobeInverted = f.components == 4 && f.adobe;
    out->kind = f.components == 1 ? OutPage::Kind::Grey : OutPage::Kind::Rgb;
    out->palette.clear();
    return true;
}

bool jpegColoursKept(int components, int colourFormat)
{
    return colourFormat == -1 || colourFormat == 0 || (colourFormat == 2 && components == 1);
}

bool g4BilevelKept(int colourFormat)
{
    return colourFormat == -1 || colourFormat == 0 || colourFormat == 2 || colourFormat == 5 || colourFormat == 6;
}

namespace {

// The page's G4 data as one stream. Each strip codes its first row against a
// white row rather than the row above it, so strips cannot be put end to
// end: their rows are decoded and coded again, one strip at a time, into a
// single-strip TIFF in memory whose strip is the stream.
bool joinedG4Strips(TIFF* src, uint32_t w, uint32_t h, uint16_t photometric, QByteArray* out)
{
    const tmsize_t rowBytes = TIFFScanlineSize(src);
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(src, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(std::max<uint32_t>(rowsPerStrip, 1), h);
    if (rowBytes != tmsize_t((w + 7) / 8))
        return false;
    MemTiff mem;
    // Fax data is seldom a tenth of its rows packed.
    mem.data.reserve(qsizetype(std::min<qint64>(qint64(rowBytes) * h / 8 + 4096, qint64(1) << 28)));
    TIFFOpenOptions* opts = quietOptions();
    TiffPtr dst(
        TIFFClientOpenExt("memory", "wm", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap, opts));
    TIFFOpenOptionsFree(opts);
    if (!dst)
        return false;
    TIFFSetField(dst.get(), TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(dst.get(), TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(dst.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(dst.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(dst.get(), TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(dst.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(dst.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(dst.get(), TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uchar> rows(size_t(rowBytes) * rowsPerStrip);
    uint32_t y = 0;
    for (uint32_t s = 0; y < h; ++s) {
        const uint32_t n = std::min(rowsPerStrip, h - y);
        if (TIFFReadEncodedStrip(src, s, rows.data(), tmsize_t(rows.size())) != rowBytes * tmsize_t(n))
            return false;
        for (uint32_t r = 0; r < n; ++r, ++y)
            if (TIFFWriteScanline(dst.get(), rows.data() + size_t(rowBytes) * r, y, 0) < 0)
                return false;
    }
    // The coder's last bytes (its end-of-block code) reach mem here.
    if (!TIFFFlushData(dst.get()))
        return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(dst.get(), TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(dst.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts || counts[0] == 0 ||
        offsets[0] + counts[0] > uint64_t(mem.data.size()))
        return false;
    *out = mem.data.mid(qsizetype(offsets[0]), qsizetype(counts[0]));
    return true;
}

} // namespace

bool pdfImageOfG4Tiff(const QString& path, int page, PdfImage* out, int* dpiX, int* dpiY)
{
    TiffPtr tif(openTiffQuiet(path, "r"));
    if (!tif)
        return false;
    if (page < 1 || !TIFFSetDirectory(tif.get(), tdir_t(page - 1)))
        return false;
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, bits = 1, spp = 1, photometric = 0, fill = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fill);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    const bool usable = compression == COMPRESSION_CCITTFAX4 && bits == 1 && spp == 1 &&
                        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
                        (fill == FILLORDER_MSB2LSB || fill == FILLORDER_LSB2MSB) &&
                        orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif.get()) && w > 0 && h > 0 &&
                        w <= 1000000 && h <= 1000000;
    if (!usable)
        return false;
    QByteArray data;
    qint64 offset = -1;
    if (TIFFNumberOfStrips(tif.get()) == 1 && fill == FILLORDER_MSB2LSB) {
        // The strip as it lies in the file.
        const tmsize_t size = TIFFRawStripSize(tif.get(), 0);
        if (size <= 0 || size > (tmsize_t(1) << 30))
            return false;
        uint64_t* offsets = nullptr;
        if (!TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) || !offsets)
            return false;
        data = QByteArray(qsizetype(size), Qt::Uninitialized);
        if (TIFFReadRawStrip(tif.get(), 0, data.data(), size) != size)
            return false;
        offset = qint64(offsets[0]);
    } else if (qint64(w) * h > kMaxPixels || !joinedG4Strips(tif.get(), w, h, photometric, &data)) {
        return false;
    }
    if (dpiX && dpiY)
        imagecodecs::tiffHeaderDpi(tif.get(), *dpiX, *dpiY);
    out->sourceOffset = offset;
    out->width = int(w);
    out->height = int(h);
    out->bitsPerComponent = 1;
    out->data = data;
    out->dct = false;
    out->ccitt = true;
    // Code "white" runs are 0 bits; where 0 is black the 1 bits are black.
    out->blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
    out->components = 1;
    out->kind = OutPage::Kind::Bilevel;
    out->palette.clear();
    return true;
}

bool pagePlacementOfOrientation(int orientation, int* rotate, bool* mirror)
{
    // Index: the orientation; 2, 4, 5 and 7 are the mirrored ones.
    static const int turns[] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
    if (orientation < 0 || orientation > 8)
        return false;
    *rotate = turns[orientation];
    *mirror = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    return true;
}

QPDFObjectHandle PdfProfiles::stream(QPDF& pdf, const QByteArray& icc, int components)
{
    const auto it = made_.find(icc);
    if (it != made_.end())
        return pdf.getObjectByID(it->second.first, it->second.second);
    const QPDFObjectHandle made = iccStream(pdf, icc, components);
    made_[icc] = {made.getObjectID(), made.getGeneration()};
    return made;
}

QPDFObjectHandle makePdfImagePage(QPDF& pdf, const PdfImage& image, int dpiX, int dpiY, const PdfImageData& place,
                                  PdfProfiles* profiles)
{
    using H = QPDFObjectHandle;
    // Palette colours are RGB; JPEG data as it is has its own components.
    const int components = image.kind == OutPage::Kind::Palette ? 3
                           : image.dct                          ? image.components
                                                                : profileComponents(image.kind);
    const QByteArray icc = profileFor(image.icc, components);
    H iccBased = H::newNull();
    if (!icc.isEmpty()) {
        iccBased = H::newArray();
        iccBased.appendItem(H::newName("/ICCBased"));
        iccBased.appendItem(profiles ? profiles->stream(pdf, icc, components) : iccStream(pdf, icc, components));
    }
    H xobject = H::newStream(&pdf);
    H dict = xobject.getDict();
    dict.replaceKey("/Type", H::newName("/XObject"));
    dict.replaceKey("/Subtype", H::newName("/Image"));
    dict.replaceKey("/Width", H::newInteger(image.width));
    dict.replaceKey("/Height", H::newInteger(image.height));
    dict.replaceKey("/BitsPerComponent", H::newInteger(image.bitsPerComponent));
    if (image.kind == OutPage::Kind::Palette) {
        std::string lookup;
        for (QRgb c : image.palette) {
            lookup += char(qRed(c));
            lookup += char(qGreen(c));
            lookup += char(qBlue(c));
        }
        H space = H::newArray();
        space.appendItem(H::newName("/Indexed"));
        space.appendItem(iccBased.isNull() ? H::newName("/DeviceRGB") : iccBased);
        space.appendItem(H::newInteger(std::max<qsizetype>(1, image.palette.size()) - 1));
        space.appendItem(H::newString(lookup));
        dict.replaceKey("/ColorSpace", space);
    } else {
        const bool cmyk = image.dct && image.components == 4;
        const bool colour = image.kind == OutPage::Kind::Rgb;
        dict.replaceKey("/ColorSpace", !iccBased.isNull() ? iccBased
                                                          : H::newName(cmyk     ? "/DeviceCMYK"
                                                                       : colour ? "/DeviceRGB"
                                                                                : "/DeviceGray"));
        if (cmyk && image.adobeInverted)
            dict.replaceKey("/Decode", H::parse("[1 0 1 0 1 0 1 0]"));
    }
    H parms = H::newNull();
    if (image.ccitt) {
        parms = H::newDictionary();
        parms.replaceKey("/K", H::newInteger(-1));
        parms.replaceKey("/Columns", H::newInteger(image.width));
        parms.replaceKey("/Rows", H::newInteger(image.height));
        parms.replaceKey("/BlackIs1", H::newBool(image.blackIs1));
    }
    const H filter = H::newName(image.dct ? "/DCTDecode" : image.ccitt ? "/CCITTFaxDecode" : "/FlateDecode");
    if (place)
        place(xobject, filter, parms);
    else
        xobject.replaceStreamData(std::string(image.data.constData(), size_t(image.data.size())), filter, parms);

    const double unit = pdfUserUnit(image.width * 72.0 / (dpiX > 0 ? dpiX : 72),
                                    image.height * 72.0 / (dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)));
    const double w = image.width * 72.0 / (dpiX > 0 ? dpiX : 72) / unit;
    const double h = image.height * 72.0 / (dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)) / unit;
    const std::string content =
        image.mirror ? "q " + numberText(-w) + " 0 0 " + numberText(h) + " " + numberText(w) + " 0 cm /Im0 Do Q\n"
                     : "q " + numberText(w) + " 0 0 " + numberText(h) + " 0 0 cm /Im0 Do Q\n";
    H contents = H::newStream(&pdf, content);

    H box = H::newArray();
    box.appendItem(H::newInteger(0));
    box.appendItem(H::newInteger(0));
    box.appendItem(number(std::round(w * 10000) / 10000));
    box.appendItem(number(std::round(h * 10000) / 10000));
    H xobjects = H::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    H resources = H::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    H page = H::newDictionary();
    page.replaceKey("/Type", H::newName("/Page"));
    page.replaceKey("/MediaBox", box);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    if (image.rotate != 0)
        page.replaceKey("/Rotate", H::newInteger(image.rotate));
    if (unit != 1)
        page.replaceKey("/UserUnit", H::newInteger(qint64(unit)));
    return pdf.makeIndirectObject(page);
}

double pdfUserUnit(double widthPt, double heightPt)
{
    // Readers refuse a page side past 14,400 units; a larger page counts in
    // larger units (PDF 1.6), whole ones so the box keeps its exact size.
    constexpr double kLongestSide = 14400;
    const double longest = std::max(widthPt, heightPt);
    return longest > kLongestSide ? std::ceil(longest / kLongestSide) : 1;
}

std::string pdfVersionFor(QPDF& pdf)
{
    const std::string own = pdf.getPDFVersion();
    if (own >= "1.6")
        return own;
    for (QPDFObjectHandle page : pdf.getAllPages())
        if (page.hasKey("/UserUnit"))
            return "1.6";
    return own;
}

void setNewPdfInfo(QPDF& pdf, const QString& title)
{
    using H = QPDFObjectHandle;
    H info = H::newDictionary();
    info.replaceKey("/Producer", H::newUnicodeString(APP_TITLE));
    info.replaceKey("/CreationDate", H::newString(QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time())));
    if (!title.isEmpty())
        info.replaceKey("/Title", H::newUnicodeString(title.toStdString()));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

namespace {

// Whether label, starting at index, only continues the range that the last
// entry of nums starts (same style and prefix, numbers running on).
bool continuesLastLabel(const std::vector<QPDFObjectHandle>& nums, long long index, QPDFObjectHandle label)
{
    if (nums.size() < 2)
        return false;
    QPDFObjectHandle lastIndex = nums[nums.size() - 2];
    QPDFObjectHandle last = nums.back();
    if (!lastIndex.isInteger() || !last.isDictionary() || !label.isDictionary())
        return false;
    const auto start = [](QPDFObjectHandle d) {
        QPDFObjectHandle st = d.getKey("/St");
        return st.isInteger() ? st.getIntValue() : 1;
    };
    return label.getKey("/S").unparse() == last.getKey("/S").unparse() &&
           label.getKey("/P").unparse() == last.getKey("/P").unparse() &&
           start(label) - start(last) == index - lastIndex.getIntValue();
}

} // namespace

void relabelForInsertedPage(QPDF& pdf, int index, int pagesBefore)
{
    using H = QPDFObjectHandle;
    QPDFPageLabelDocumentHelper labels(pdf);
    if (!labels.hasPageLabels())
        return;
    std::vector<H> nums;
    if (index > 0)
        labels.getLabelsForPageRange(0, index - 1, 0, nums);
    H own = H::newDictionary();
    own.replaceKey("/St", H::newInteger(index + 1));
    if (!continuesLastLabel(nums, index, own)) {
        nums.push_back(H::newInteger(index));
        nums.push_back(own);
    }
    if (index < pagesBefore)
        labels.getLabelsForPageRange(index, pagesBefore - 1, index + 1, nums);
    H tree = H::newDictionary();
    tree.replaceKey("/Nums", H::newArray(nums));
    pdf.getRoot().replaceKey("/PageLabels", tree);
}

namespace {

// A failed write of the PDF output; qpdf's own file output does not report them.
struct PdfWriteFailed {
    int err;
};

// qpdf's output into a file we hold, every write checked and counted.
class CheckedFileOutput : public Pipeline {
public:
    // already: the bytes the file holds before these.
    explicit CheckedFileOutput(int fd, qint64 already = 0)
            : Pipeline("checked file", nullptr), fd_(fd), written_(already), started_(already)
    {
    }
    void write(unsigned char const* data, size_t len) override
    {
        while (len > 0) {
            const ssize_t n = ::write(fd_, data, len);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw PdfWriteFailed{n == 0 ? ENOSPC : errno};
            data += n;
            len -= size_t(n);
            written_ += n;
        }
        if (written_ - started_ >= kWritebackStep) {
            filereplace::startWriteback(fd_);
            started_ = written_;
        }
    }
    void finish() override {}
    qint64 written() const { return written_; }
    void write(const std::string& text) { write(reinterpret_cast<unsigned char const*>(text.data()), text.size()); }
    // size bytes of `from` at `at`, copied file to file by the kernel.
    void copyFrom(int from, qint64 at, qint64 size)
    {
        off64_t in = at;
        bool kernelCopy = true;
        std::vector<unsigned char> buffer;
        while (size > 0) {
            ssize_t n = -1;
            if (kernelCopy) {
                n = ::copy_file_range(from, &in, fd_, nullptr, size_t(std::min<qint64>(size, 1 << 30)), 0);
                // File systems that cannot copy between these two files: through memory.
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    kernelCopy = false;
                    continue;
                }
            } else {
                buffer.resize(size_t(std::min<qint64>(size, 1 << 20)));
                n = ::pread(from, buffer.data(), buffer.size(), in);
                if (n > 0) {
                    write(buffer.data(), size_t(n));
                    in += n;
                    size -= n;
                    continue;
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw PdfWriteFailed{errno};
            if (n == 0)
                throw std::runtime_error("the image file ended before its data did");
            size -= n;
            written_ += n;
            if (written_ - started_ >= kWritebackStep) {
                filereplace::startWriteback(fd_);
                started_ = written_;
            }
        }
    }

private:
    static constexpr qint64 kWritebackStep = 16 << 20;
    int fd_;
    qint64 written_ = 0;
    qint64 started_ = 0; // written when the disk was last asked to catch up
};

} // namespace

std::string pdfXrefEntry(qint64 offset, int generation, bool used)
{
    char line[21];
    std::snprintf(line, sizeof line, "%010lld %05d %c \n", static_cast<long long>(offset), generation,
                  used ? 'n' : 'f');
    return std::string(line, 20);
}

std::string newPdfFileId(const QString& path, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QFile::encodeName(path));
    hash.addData(QByteArray::number(size));
    hash.addData(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    hash.addData(QByteArray::number(qint64(::getpid())));
    return "<" + hash.result().toHex().toStdString() + ">";
}

namespace {

std::string pdfNumber(qint64 n) { return std::to_string(n); }

void writeObjects(const std::vector<QPDFObjectHandle>& objects, PdfStreamFiles& files, CheckedFileOutput& output,
                  std::map<int, std::pair<qint64, int>>& at)
{
    using H = QPDFObjectHandle;
    for (H object : objects) {
        const int id = object.getObjectID(), generation = object.getGeneration();
        at[id] = {output.written(), generation};
        output.write(pdfNumber(id) + " " + pdfNumber(generation) + " obj\n");
        if (!object.isStream()) {
            output.write(object.unparseResolved() + "\nendobj\n");
            continue;
        }
        H dict = object.getDict().shallowCopy();
        const qint64 fileData = files.dataSize(id, generation);
        if (fileData >= 0) {
            dict.replaceKey("/Length", H::newInteger(fileData));
            output.write(dict.unparse() + "\nstream\n");
            files.copyData(id, generation, [&](int fd, qint64 from) { output.copyFrom(fd, from, fileData); });
        } else {
            // Small streams (page contents, profiles) from memory. Plain data
            // is compressed, but not a page's few words: setting up the
            // compressor costs more than the bytes it saves.
            std::shared_ptr<Buffer> raw = object.getRawStreamData();
            std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            if (!dict.hasKey("/Filter") && data.size() > 1024) {
                Pl_Buffer buffer("stream");
                Pl_Flate flate("stream flate", &buffer, Pl_Flate::a_deflate);
                flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
                flate.finish();
                std::shared_ptr<Buffer> packed = buffer.getBufferSharedPointer();
                data.assign(reinterpret_cast<const char*>(packed->getBuffer()), packed->getSize());
                dict.replaceKey("/Filter", H::newName("/FlateDecode"));
                dict.removeKey("/DecodeParms");
            }
            dict.replaceKey("/Length", H::newInteger(qint64(data.size())));
            output.write(dict.unparse() + "\nstream\n");
            output.write(data);
        }
        output.write("\nendstream\nendobj\n");
    }
}

// Opens the work file of out (emptied, or at its end to append), runs write on
// it and closes it checked: a full disk shows at the write or the close.
template <typename Write>
void writingPdfFile(BesideFile& out, bool append, Write&& write)
{
    try {
        Fd fd(filereplace::openReach(out.path(), append ? O_WRONLY : O_WRONLY | O_TRUNC | O_CREAT));
        const off_t at = !fd.valid() ? -1 : append ? ::lseek(fd.get(), 0, SEEK_END) : 0;
        if (at < 0)
            throw PdfWriteFailed{errno};
        CheckedFileOutput output(fd.get(), at);
        write(output);
        if (fd.close() != 0)
            throw PdfWriteFailed{errno};
        out.expectSize(output.written());
    } catch (const PdfWriteFailed& f) {
        throw filereplace::WriteError(QStringLiteral("Cannot write %1").arg(out.target()),
                                      filereplace::causeText(f.err));
    } catch (const EngineError&) {
        throw;
    } catch (const std::exception& e) {
        cannotWrite(QStringLiteral("Cannot write the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

void writeNewPdf(QPDF& pdf, PdfStreamFiles& files, BesideFile& out)
{
    writingPdfFile(out, false, [&](CheckedFileOutput& output) {
        // The binary comment tells transfer programs the file is not text.
        output.write("%PDF-" + pdfVersionFor(pdf) + "\n%\xbf\xf7\xa2\xfe\n");
        std::map<int, std::pair<qint64, int>> at; // object id: offset, generation
        writeObjects(pdf.getAllObjects(), files, output, at);
        const int size = at.empty() ? 1 : at.rbegin()->first + 1;
        const qint64 xref = output.written();
        std::string table = "xref\n0 " + pdfNumber(size) + "\n" + pdfXrefEntry(0, 65535, false);
        for (int id = 1; id < size; ++id) {
            const auto it = at.find(id);
            table += it == at.end() ? pdfXrefEntry(0, 0, false) : pdfXrefEntry(it->second.first, it->second.second, true);
        }
        output.write(table);
        QPDFObjectHandle trailer = pdf.getTrailer().shallowCopy();
        trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
        trailer.removeKey("/Prev");
        const std::string id = newPdfFileId(out.path(), xref);
        trailer.replaceKey("/ID", QPDFObjectHandle::parse("[" + id + " " + id + "]"));
        output.write("trailer " + trailer.unparse() + "\nstartxref\n" + pdfNumber(xref) + "\n%%EOF\n");
    });
}

void appendPdfObjects(BesideFile& out, const std::string& head, const std::vector<QPDFObjectHandle>& objects,
                      PdfStreamFiles& files,
                      const std::function<std::string(const std::map<int, std::pair<qint64, int>>&, qint64)>& tail)
{
    writingPdfFile(out, true, [&](CheckedFileOutput& output) {
        output.write(head);
        std::map<int, std::pair<qint64, int>> at;
        writeObjects(objects, files, output, at);
        output.write(tail(at, output.written()));
    });
}

QByteArray writePdf(QPDF& pdf, BesideFile* out)
{
    const QString file = out ? out->path() : QString();
    try {
        QPDFWriter writer(pdf);
        Fd fd;
        std::unique_ptr<CheckedFileOutput> output;
        if (file.isEmpty()) {
            writer.setOutputMemory();
        } else {
            fd.reset(::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600));
            if (!fd.valid())
                throw PdfWriteFailed{errno};
            output = std::make_unique<CheckedFileOutput>(fd.get());
            writer.setOutputPipeline(output.get());
        }
        // Image data goes out as it is: JPEG bytes untouched, nothing decoded again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion(pdfVersionFor(pdf));
        writer.write();
        if (fd.valid()) {
            fd.reset();
            if (out)
                out->expectSize(output->written());
            return {};
        }
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const PdfWriteFailed& f) {
        throw filereplace::WriteError(QStringLiteral("Cannot write %1").arg(out ? out->target() : file),
                                      filereplace::causeText(f.err));
    } catch (const QPDFExc& e) {
        // Damage in the source found while copying its objects.
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Cannot read the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (const std::exception& e) {
        cannotWrite(QStringLiteral("Cannot write the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace imageoutput
