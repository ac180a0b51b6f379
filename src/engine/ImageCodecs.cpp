#include "engine/ImageCodecs.h"
#include "engine/FileKinds.h"

#include "engine/FileReplace.h"
#include "engine/LazyLibraries.h"
#include "engine/LibraryHandles.h"
#include "engine/PictureFile.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>

// After vips.h: it needs its types.
#include <vips/vector.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "raster layouts below assume little-endian memory");

namespace imagecodecs {

namespace {

// ---------------------------------------------------------------- TIFF

int silentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TiffPtr openTiff(const QString& path)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silentTiffHandler, nullptr);
    // No single buffer beyond what the largest accepted image needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxPixels) * 4 + 4096);
    TIFF* t = TIFFOpenExt(QFile::encodeName(path).constData(), "r", opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

// Loops and endless chains end here; libtiff also refuses looping IFDs.
constexpr int kMaxTiffPages = 65535;

int countDirectories(TIFF* t)
{
    int n = 1;
    while (n < kMaxTiffPages && TIFFReadDirectory(t))
        ++n;
    return n;
}

// Whether the directory's image data can be in the file: every strip or tile
// inside it, and uncompressed ones as long as the rows they hold. A header
// claiming far more than the file holds is refused before anything is
// allocated, so no decoder invents the missing pixels.
bool tiffDataPresent(TIFF* t, qint64 fileSize)
{
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h))
        return false;
    const bool tiled = TIFFIsTiled(t);
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(t, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) || !offsets ||
        !TIFFGetField(t, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        if (offsets[i] > uint64_t(fileSize) || counts[i] > uint64_t(fileSize) - offsets[i])
            return false;
        total += counts[i];
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE || tiled)
        return true;
    uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    const tmsize_t row = TIFFScanlineSize(t);
    if (row <= 0)
        return false;
    const uint64_t needed = uint64_t(row) * h * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
    return total >= needed;
}

// The multipage TIFF being read page by page on this thread, kept open with its
// directory offsets in chain order. libtiff walks the whole chain of a freshly
// opened file to place any page after the first, so opening the file anew for
// every page made splitting it quadratic in its pages.
struct SplitTiff {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;
    // The file itself: a descriptor's name (/proc/self/fd/N) differs from
    // page to page and reaches another file once N is reused.
    dev_t device = 0;
    ino_t inode = 0;
    TiffPtr tif;
    std::vector<toff_t> offsets;
};

SplitTiff& splitTiffSlot()
{
    thread_local SplitTiff file;
    return file;
}

// The open file for path; its tif is empty when the file cannot be read as a TIFF.
SplitTiff& splitTiff(const QString& path)
{
    SplitTiff& file = splitTiffSlot();
    const QFileInfo info(path);
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st = {};
    // Told by its inode, not its name: each page is read through a descriptor of its own.
    if (file.tif && st.st_ino != 0 && file.size == info.size() && file.modified == modified &&
        file.device == st.st_dev && file.inode == st.st_ino)
        return file;
    file = SplitTiff();
    file.tif = openTiff(path);
    if (!file.tif)
        return file;
    TIFF* t = file.tif.get();
    file.offsets.push_back(TIFFCurrentDirOffset(t));
    while (int(file.offsets.size()) < kMaxTiffPages && TIFFReadDirectory(t))
        file.offsets.push_back(TIFFCurrentDirOffset(t));
    file.path = path;
    file.size = info.size();
    file.modified = modified;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return file;
}

int roundDpi(double v)
{
    if (!std::isfinite(v) || v <= 0 || v > 1e6)
        return 0;
    return int(std::nearbyint(v));
}

void tiffDpi(TIFF* t, Decoded& d)
{
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double factor = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr))
        d.dpiX = roundDpi(xr * factor);
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr))
        d.dpiY = roundDpi(yr * factor);
    if (d.dpiY == 0)
        d.dpiY = d.dpiX;
}

QList<QRgb> tiffPalette(TIFF* t, int entries)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Palette image without a colour map"));
    // Some writers store 8-bit values in the 16-bit map.
    bool eightBit = true;
    for (int i = 0; i < entries; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255)
            eightBit = false;
    const int shift = eightBit ? 0 : 8;
    QList<QRgb> table;
    for (int i = 0; i < entries; ++i)
        table << qRgb(r[i] >> shift, g[i] >> shift, b[i] >> shift);
    return table;
}

// Straight scanline reading of the common forms, keeping bilevel, grey and
// palette pages small; false when the page needs the general RGBA path.
bool readTiffNative(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photo, Decoded& d)
{
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFIsTiled(t) || planar != PLANARCONFIG_CONTIG)
        return false;

    const bool grey = photo == PHOTOMETRIC_MINISWHITE || photo == PHOTOMETRIC_MINISBLACK;
    const bool palette = photo == PHOTOMETRIC_PALETTE;
    const bool rgb = photo == PHOTOMETRIC_RGB && bps == 8 && (spp == 3 || spp == 4);
    const bool small = spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8);
    if (!((grey || palette) && small) && !rgb)
        return false;

    const tmsize_t lineSize = TIFFScanlineSize(t);
    const qint64 needed = (qint64(w) * bps * spp + 7) / 8;
    if (lineSize <= 0 || lineSize < needed)
        return false;
    QByteArray line(lineSize, '\0');
    auto* buf = reinterpret_cast<uchar*>(line.data());

    QImage img;
    if (bps == 1 && spp == 1) {
        img = QImage(int(w), int(h), QImage::Format_Mono);
        if (palette)
            img.setColorTable(tiffPalette(t, 2));
        else if (photo == PHOTOMETRIC_MINISWHITE)
            img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        else
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if (palette) {
        img = QImage(int(w), int(h), QImage::Format_Indexed8);
        img.setColorTable(tiffPalette(t, 1 << bps));
    } else if (grey) {
        img = QImage(int(w), int(h), QImage::Format_Grayscale8);
    } else {
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        const bool premultiplied = extraCount > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
        img = QImage(int(w), int(h),
                     spp == 4 ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888)
                              : QImage::Format_RGB888);
    }
    if (img.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));

    const int maxValue = (1 << bps) - 1;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, buf, y, 0) < 0)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
        uchar* dst = img.scanLine(int(y));
        if (bps == 1 && spp == 1) {
            std::memcpy(dst, buf, size_t(needed));
        } else if (palette || grey) {
            for (uint32_t x = 0; x < w; ++x) {
                const qint64 bit = qint64(x) * bps;
                int v = (buf[bit >> 3] >> (8 - bps - (bit & 7))) & maxValue;
                if (grey) {
                    v = v * 255 / maxValue;
                    if (photo == PHOTOMETRIC_MINISWHITE)
                        v = 255 - v;
                }
                dst[x] = uchar(v);
            }
        } else {
            std::memcpy(dst, buf, size_t(needed));
        }
    }
    d.image = normalized(img);
    return true;
}

int tiffDepth(uint16_t bps, uint16_t spp, uint16_t photo, uint16_t extraCount)
{
    if (photo == PHOTOMETRIC_SEPARATED)
        return 32;
    const int colour = spp - extraCount;
    if (colour <= 1) {
        if (extraCount > 0)
            return 32;
        if (bps == 1)
            return 1;
        return bps <= 4 ? 4 : 8;
    }
    return extraCount > 0 ? 32 : 24;
}

// ---------------------------------------------------------------- JPEG/PNG/GIF/BMP facts

// Walks the marker segments of a JPEG: visit(marker, pos, length) sees each
// segment that has a length, and returns true to stop the walk there. False
// when the bytes end or are damaged (a length below 2).
template <class Visit>
bool walkJpegSegments(const QByteArray& b, Visit visit)
{
    int p = 2;
    while (p + 4 <= b.size()) {
        // Stray bytes before a marker are skipped, as libjpeg skips them.
        if (uchar(b[p]) != 0xFF) {
            ++p;
            continue;
        }
        const uchar m = uchar(b[p + 1]);
        if (m == 0xFF) {
            ++p;
            continue;
        }
        // No marker has a code below 0xC0 but TEM: some decoders skip such
        // bytes and read on, so the walk does too.
        if (m < 0xC0 && m != 0x01) {
            ++p;
            continue;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
            continue;
        }
        const int len = (uchar(b[p + 2]) << 8) | uchar(b[p + 3]);
        if (len < 2)
            return false;
        if (visit(m, p, len))
            return true;
        p += 2 + len;
    }
    return false;
}

// Components of the first frame header (1 grey, 3 colour, 4 CMYK); 0 when none is found.
int jpegComponents(const QByteArray& b)
{
    int components = 0;
    walkJpegSegments(b, [&](uchar m, int p, int) {
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof)
            components = p + 9 < b.size() ? uchar(b[p + 9]) : 0;
        return sof || m == 0xDA || m == 0xD9;
    });
    return components;
}

// Whether a Huffman-coded JPEG of fileSize bytes is too short for the frame its
// header declares: every 8x8 block of every component takes at least one bit
// in the scan that codes its DC value. A few hundred damaged bytes declaring
// 800 megapixels otherwise keep the decoder busy for minutes.
bool jpegTooShort(const QByteArray& b, qint64 fileSize)
{
    bool tooShort = false;
    walkJpegSegments(b, [&](uchar m, int p, int) {
        if (m == 0xDA || m == 0xD9)
            return true;
        // Baseline, extended and progressive Huffman frames; arithmetic coding can go below a bit.
        if (m != 0xC0 && m != 0xC1 && m != 0xC2)
            return false;
        if (p + 10 > b.size())
            return true;
        const qint64 height = (uchar(b[p + 5]) << 8) | uchar(b[p + 6]);
        const qint64 width = (uchar(b[p + 7]) << 8) | uchar(b[p + 8]);
        const int count = uchar(b[p + 9]);
        if (p + 10 + 3 * count > b.size())
            return true;
        int hMax = 1, vMax = 1;
        for (int i = 0; i < count; ++i) {
            hMax = std::max(hMax, uchar(b[p + 11 + 3 * i]) >> 4);
            vMax = std::max(vMax, uchar(b[p + 11 + 3 * i]) & 0x0F);
        }
        qint64 blocks = 0;
        for (int i = 0; i < count; ++i) {
            const int h = std::max(1, uchar(b[p + 11 + 3 * i]) >> 4), v = std::max(1, uchar(b[p + 11 + 3 * i]) & 0x0F);
            const qint64 w = (width * h + hMax - 1) / hMax, ht = (height * v + vMax - 1) / vMax;
            blocks += ((w + 7) / 8) * ((ht + 7) / 8);
        }
        tooShort = fileSize < blocks / 8;
        return true;
    });
    return tooShort;
}

// Whether an uncompressed BMP of fileSize bytes holds less than half the
// pixel data its header declares. Decoders allocate and fill the declared
// size whatever follows: a 56-byte file can claim 150 megapixels. A file cut
// short by less than that still shows, as other viewers show it.
bool bmpTooShort(const QByteArray& b, qint64 fileSize)
{
    if (b.size() < 34 || b[0] != 'B' || b[1] != 'M')
        return false;
    const auto le32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    if (le32(14) < 40)
        return false; // the old core header: 16-bit sizes, nothing to fear
    const quint32 compression = le32(30);
    if (compression != 0 && compression != 3 && compression != 6)
        return false; // run-length data may leave pixels out on purpose
    const qint64 width = std::abs(qint64(qFromLittleEndian<qint32>(b.constData() + 18)));
    const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(b.constData() + 22)));
    const qint64 rowBytes = (width * qFromLittleEndian<quint16>(b.constData() + 28) + 31) / 32 * 4;
    const qint64 available = std::max<qint64>(0, fileSize - qint64(le32(10)));
    // rowBytes * height / 2 > available, without the product (it can overflow).
    return rowBytes > 0 && height > 2 * available / rowBytes;
}

// Whether a PCX file of fileSize bytes is too short for the rows its header
// declares: a run-length pair gives at most 63 bytes, so a whole file holds
// at least 2 bytes for every 63 of its rows.
bool pcxTooShort(const QByteArray& b, qint64 fileSize)
{
    if (b.size() < 128 || quint8(b[0]) != 0x0A || quint8(b[1]) > 5 || quint8(b[2]) > 1)
        return false;
    const auto le16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(b.constData() + at)); };
    const qint64 height = le16(10) - le16(6) + 1;
    const qint64 rowBytes = qint64(quint8(b[65])) * le16(66);
    if (height <= 0 || rowBytes <= 0)
        return false;
    const qint64 bytes = height * rowBytes; // at most 255 * 65535 * 65536: fits
    const qint64 data = fileSize - 128;
    return quint8(b[2]) == 1 ? data < bytes / 63 * 2 : data < bytes / 2;
}

// Why a file's header declares far more pixels than its bytes can hold;
// empty when it does not. Told by the first bytes alone: decoders that know
// the file by its name or content read on where our own recognition would
// give up.
QString declaredSizeDamage(const QByteArray& head, qint64 fileSize)
{
    const char* kind = head.startsWith("\xFF\xD8")   ? (jpegTooShort(head, fileSize) ? "JPEG" : nullptr)
                       : bmpTooShort(head, fileSize) ? "BMP"
                       : pcxTooShort(head, fileSize) ? "PCX"
                                                     : nullptr;
    return kind ? QStringLiteral("Damaged %1 image data: the file is too short for the size it declares")
                      .arg(QLatin1String(kind))
                : QString();
}

// A JPEG cut short has no end-of-image marker after its first scan.
bool jpegComplete(const QByteArray& b)
{
    if (jpegTooShort(b, b.size()))
        return false;
    bool complete = false;
    walkJpegSegments(b, [&](uchar m, int p, int len) {
        if (m != 0xDA)
            return false;
        // Searched from the end, where a whole file has it.
        complete = b.lastIndexOf(QByteArray("\xFF\xD9", 2)) >= p + 2 + len;
        return true;
    });
    return complete;
}

int qtSourceDepth(const QByteArray& b, Kind kind, const QImage& img)
{
    switch (kind) {
    case Kind::Jpeg: {
        const int c = jpegComponents(b);
        return c == 1 ? 8 : c == 4 ? 32 : 24;
    }
    case Kind::Png: {
        const int bits = b.size() > 25 ? uchar(b[24]) : 8;
        const int type = b.size() > 25 ? uchar(b[25]) : 2;
        if (type == 0 || type == 3)
            return bits == 1 ? 1 : bits <= 4 ? 4 : 8;
        return (type == 4 || type == 6) ? 32 : 24;
    }
    case Kind::Gif: {
        const int bits = b.size() > 10 ? (uchar(b[10]) & 7) + 1 : 8;
        return bits == 1 ? 1 : bits <= 4 ? 4 : 8;
    }
    case Kind::Bmp: {
        const int bits = b.size() > 29 ? (uchar(b[28]) | (uchar(b[29]) << 8)) : 24;
        if (bits <= 8)
            return bits == 1 ? 1 : bits <= 4 ? 4 : 8;
        return img.hasAlphaChannel() ? 32 : 24;
    }
    default:
        return ImageCore::depthOfFormat(img);
    }
}

const char* qtFormatName(Kind kind)
{
    switch (kind) {
    case Kind::Jpeg:
        return "jpeg";
    case Kind::Png:
        return "png";
    case Kind::Gif:
        return "gif";
    case Kind::Bmp:
        return "bmp";
    default:
        return "";
    }
}

// ---------------------------------------------------------------- FreeImage

void silentFreeImage(FREE_IMAGE_FORMAT, const char*) {}

void ensureFreeImage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        lazylibraries::require(zv_lazy_load_freeimage, "FreeImage");
        FreeImage_SetOutputMessage(silentFreeImage);
    });
}

// WBMP has no signature: type 0, fixed header 0, then width and height as
// multi-byte integers. Invalid when the bytes are no such header.
QSize wbmpHeaderSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(16);
    if (h.size() < 4 || h[0] != 0 || (uchar(h[1]) & 0x9F) != 0)
        return {};
    int p = 2;
    auto next = [&]() -> qint64 {
        qint64 v = 0;
        for (int i = 0; i < 5 && p < h.size(); ++i) {
            const uchar c = uchar(h[p++]);
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80))
                return v;
        }
        return -1;
    };
    const qint64 w = next(), ht = next();
    if (w <= 0 || ht <= 0 || w > INT_MAX || ht > INT_MAX)
        return {};
    return QSize(int(w), int(ht));
}

// Where a WBMP's rows begin (after the type, fixed header, width and height); 0 when no header.
int wbmpDataOffset(const QByteArray& h)
{
    if (h.size() < 4 || h[0] != 0 || (uchar(h[1]) & 0x9F) != 0)
        return 0;
    int p = 2;
    for (int field = 0; field < 2; ++field) {
        int i = 0;
        while (p < h.size() && (uchar(h[p]) & 0x80) && i < 4) {
            ++p;
            ++i;
        }
        if (p >= h.size() || (uchar(h[p]) & 0x80))
            return 0;
        ++p;
    }
    return p;
}

// Whether a WBMP's rows run past the end of the file (or its header cannot
// be read): FreeImage would still allocate and convert the declared size.
bool wbmpCut(const QString& path)
{
    const QSize size = wbmpHeaderSize(path);
    QFile f(path);
    if (!size.isValid() || !f.open(QIODevice::ReadOnly))
        return true;
    const int offset = wbmpDataOffset(f.read(16));
    const qint64 rowBytes = (qint64(size.width()) + 7) / 8;
    return offset == 0 || f.size() - offset < rowBytes * size.height();
}

// The formats the program lists and opens. FreeImage's readers of the others
// (icons and the like) trust sizes a few damaged bytes can declare.
bool openedFormat(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_BMP:
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_GIF:
    case FIF_TIFF:
    case FIF_PCX:
    case FIF_PSD:
    case FIF_WBMP:
        return FreeImage_FIFSupportsReading(fif);
    default:
        return false;
    }
}

// The format FreeImage would read the file as: by content, else by name;
// only formats the program opens count.
FREE_IMAGE_FORMAT freeImageFormat(const QByteArray& name, bool* byContent)
{
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    *byContent = openedFormat(fif);
    // A descriptor's name tells no extension; the file's own name does.
    if (!*byContent)
        fif = FreeImage_GetFIFFromFilename(QFile::encodeName(picturefile::ownName(QFile::decodeName(name))).constData());
    return openedFormat(fif) ? fif : FIF_UNKNOWN;
}

// Why a PSD (or PSB) is damaged, told from its section and resource lengths;
// empty when they all lie inside the file. FreeImage trusts these lengths: a
// few damaged bytes in a tiny file kept its reader busy for over a minute.
QString psdDamage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    const qint64 size = f.size();
    qint64 at = 0;
    // Reads a big-endian number of n bytes at `at` and moves past it; false past the end.
    auto number = [&](int n, quint64& v) {
        if (at + n > size || !f.seek(at))
            return false;
        const QByteArray b = f.read(n);
        if (b.size() != n)
            return false;
        v = 0;
        for (char c : b)
            v = (v << 8) | quint8(c);
        at += n;
        return true;
    };
    const QString pastEnd = QStringLiteral("its %1 lies past the end of the file");
    quint64 signature = 0, version = 0, reserved = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    if (!number(4, signature) || signature != 0x38425053 || !number(2, version) || !number(4, reserved) ||
        !number(2, reserved) || !number(2, channels) || !number(4, height) || !number(4, width) || !number(2, depth) ||
        !number(2, mode))
        return QStringLiteral("the header is incomplete");
    if (version != 1 && version != 2)
        return QStringLiteral("unknown version %1").arg(version);
    const quint64 maxSide = version == 1 ? 30000 : 300000;
    if (channels < 1 || channels > 56 || width < 1 || height < 1 || width > maxSide || height > maxSide ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return QStringLiteral("the header is not valid");
    // A section: its length, then that many bytes.
    auto skipSection = [&](int lengthBytes, quint64& length) {
        return number(lengthBytes, length) && length <= quint64(size - at);
    };
    quint64 length = 0;
    if (!skipSection(4, length))
        return pastEnd.arg(QStringLiteral("colour mode data"));
    at += qint64(length);
    if (!skipSection(4, length))
        return pastEnd.arg(QStringLiteral("resource section"));
    const qint64 resourcesEnd = at + qint64(length);
    // Resource blocks: signature, id, even-padded Pascal name, length, even-padded data.
    while (at < resourcesEnd) {
        quint64 blockSignature = 0, id = 0, nameLength = 0, dataLength = 0;
        if (!number(4, blockSignature) || !number(2, id) || !number(1, nameLength))
            return pastEnd.arg(QStringLiteral("image resource"));
        // FreeImage reads on past a block it does not know into lengths of its own making.
        if (blockSignature != 0x3842494D && blockSignature != 0x4D655361) // "8BIM", "MeSa"
            return QStringLiteral("an image resource has no valid signature");
        at += (qint64(nameLength + 2) & ~qint64(1)) - 1; // the name, its length byte padded to an even count
        if (at > resourcesEnd || !number(4, dataLength) || dataLength + (dataLength & 1) > quint64(resourcesEnd - at))
            return pastEnd.arg(QStringLiteral("image resource"));
        at += qint64(dataLength + (dataLength & 1));
    }
    at = resourcesEnd;
    if (!skipSection(version == 1 ? 4 : 8, length))
        return pastEnd.arg(QStringLiteral("layer section"));
    at += qint64(length);
    quint64 compression = 0;
    if (!number(2, compression))
        return pastEnd.arg(QStringLiteral("image data"));
    const quint64 rows = channels * height;
    const quint64 rowBytes = (width * depth + 7) / 8;
    const quint64 remaining = quint64(size - at);
    if ((compression == 0 && rows * rowBytes > remaining) ||
        (compression == 1 && rows * (version == 1 ? 2 : 4) > remaining))
        return pastEnd.arg(QStringLiteral("image data"));
    if (compression != 1)
        return {};
    // Run-length rows: FreeImage clears what a row's runs leave of it with a
    // length it does not check, so no row may unpack to more than its width.
    const int countBytes = version == 1 ? 2 : 4;
    std::vector<quint32> counts(rows);
    quint64 packed = 0;
    for (quint64 r = 0; r < rows; ++r) {
        quint64 count = 0;
        if (!number(countBytes, count))
            return pastEnd.arg(QStringLiteral("image data"));
        counts[size_t(r)] = quint32(count);
        packed += count;
    }
    if (packed > quint64(size - at) || !f.seek(at))
        return pastEnd.arg(QStringLiteral("image data"));
    for (const quint32 count : counts) {
        const QByteArray row = f.read(count);
        if (row.size() != qsizetype(count))
            return pastEnd.arg(QStringLiteral("image data"));
        quint64 out = 0;
        for (qsizetype i = 0; i < row.size();) {
            const int n = qint8(row[i++]);
            if (n >= 0) {
                out += quint64(n) + 1;
                i += n + 1;
            } else if (n != -128) {
                out += quint64(1 - n);
                i += 1;
            }
            if (i > row.size() || out > rowBytes)
                return QStringLiteral("a row of its image data unpacks past the row's end");
        }
    }
    return {};
}

// Why FreeImage must not be given the file: lengths its reader would trust
// past the end of the file. Empty when there is no such reason.
QString freeImageDamage(FREE_IMAGE_FORMAT fif, const QString& path)
{
    if (fif == FIF_PSD) {
        const QString damage = psdDamage(path);
        return damage.isEmpty() ? damage : QStringLiteral("Damaged PSD image: %1").arg(damage);
    }
    if (fif == FIF_JPEG || fif == FIF_BMP || fif == FIF_PCX) {
        // Even its header-only load sets up the whole coefficient buffer of a progressive JPEG.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return declaredSizeDamage(file.read(64 * 1024), file.size());
    }
    return {};
}

// The declared size without decoding pixels; invalid when it cannot be told that way.
QSize freeImageHeaderSize(FREE_IMAGE_FORMAT fif, const QString& path)
{
    if (fif == FIF_WBMP)
        return wbmpHeaderSize(path);
    if (!freeImageDamage(fif, path).isEmpty())
        return {};
    // FreeImage's header-only load of these decodes: a progressive JPEG's
    // whole coefficient buffer (760 MB for 16000 x 16000), every frame of a
    // GIF. Qt reads their headers alone.
    const char* qtFormat = fif == FIF_JPEG ? "jpeg" : fif == FIF_GIF ? "gif" : fif == FIF_BMP ? "bmp" : fif == FIF_PNG ? "png" : nullptr;
    if (qtFormat) {
        QImageReader reader(path, qtFormat);
        return reader.size();
    }
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return {};
    DibPtr header(FreeImage_Load(fif, QFile::encodeName(path).constData(), FIF_LOAD_NOPIXELS));
    if (!header)
        return {};
    return QSize(int(std::min<unsigned>(FreeImage_GetWidth(header.get()), INT_MAX)),
                 int(std::min<unsigned>(FreeImage_GetHeight(header.get()), INT_MAX)));
}

// ---------------------------------------------------------------- CMYK

bool isCmykProfile(const QByteArray& icc) { return icc.size() >= 132 && icc.mid(16, 4) == "CMYK"; }

// CMYK samples (4 bands of 8 bits, 0 = no ink) through the ICC profile their
// file carries, into sRGB as a colour-managed reader shows them: taken as
// plain inks, a press profile's greys come out cyan. Null when the profile is
// no CMYK profile or libvips cannot use it.
QImage srgbThroughProfile(VipsImage* cmyk, const QByteArray& icc)
{
    if (!isCmykProfile(icc))
        return {};
    ensureVips();
    VipsImage* raw = nullptr;
    if (vips_copy(cmyk, &raw, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr)) {
        vips_error_clear();
        return {};
    }
    VipsPtr tagged(raw);
    vips_image_set_blob_copy(tagged.get(), VIPS_META_ICC_NAME, icc.constData(), size_t(icc.size()));
    if (vips_icc_transform(tagged.get(), &raw, "srgb", "embedded", TRUE, "depth", 8, nullptr)) {
        vips_error_clear();
        return {};
    }
    VipsPtr rgb(raw);
    if (rgb->Bands != 3 || rgb->BandFmt != VIPS_FORMAT_UCHAR)
        return {};
    size_t size = 0;
    void* mem = vips_image_write_to_memory(rgb.get(), &size);
    if (!mem)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    const int w = rgb->Xsize, h = rgb->Ysize;
    QImage result = QImage(static_cast<const uchar*>(mem), w, h, qsizetype(w) * 3, QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_RGB32);
    g_free(mem);
    if (result.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    result.setColorSpace(QColorSpace::SRgb);
    return result;
}

// A CMYK JPEG that carries a CMYK profile, in sRGB through it, as stored
// (not turned). Null for any other JPEG: Qt's reader takes those.
QImage cmykJpegThroughProfile(const QByteArray& bytes)
{
    ensureVips();
    VipsImage* raw = nullptr;
    if (vips_jpegload_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()), &raw, nullptr)) {
        vips_error_clear();
        return {};
    }
    VipsPtr cmyk(raw);
    const void* data = nullptr;
    size_t length = 0;
    if (cmyk->Bands != 4 || !vips_image_get_typeof(cmyk.get(), VIPS_META_ICC_NAME) ||
        vips_image_get_blob(cmyk.get(), VIPS_META_ICC_NAME, &data, &length))
        return {};
    return srgbThroughProfile(cmyk.get(), QByteArray(static_cast<const char*>(data), qsizetype(length)));
}

// A CMYK TIFF page of 8 or 16 bits a sample in strips, read as 8-bit inks:
// through its profile when it carries a CMYK one, else as plain inks the way
// libtiff's RGBA reader takes them. False for any other page.
bool readTiffCmyk(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photo, Decoded& d)
{
    uint16_t planar = PLANARCONFIG_CONTIG, inkSet = INKSET_CMYK, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (photo != PHOTOMETRIC_SEPARATED || inkSet != INKSET_CMYK || spp < 4 || spp - extraCount != 4 ||
        (bps != 8 && bps != 16) || TIFFIsTiled(t))
        return false;
    uint32_t iccSize = 0;
    void* iccData = nullptr;
    QByteArray icc;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &iccData) && iccData)
        icc = QByteArray(static_cast<const char*>(iccData), qsizetype(iccSize));
    // 8-bit inks without a profile: libtiff's own reader below does the same.
    if (bps == 8 && !isCmykProfile(icc))
        return false;
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const int inLine = separate ? 1 : spp;
    const tmsize_t lineSize = TIFFScanlineSize(t);
    if (lineSize <= 0 || lineSize < tmsize_t(qint64(w) * inLine * bps / 8))
        return false;
    std::vector<uchar> inks;
    try {
        inks.resize(size_t(w) * h * 4);
    } catch (const std::bad_alloc&) {
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    }
    std::vector<uchar> line(static_cast<size_t>(lineSize));
    for (int plane = 0; plane < (separate ? 4 : 1); ++plane)
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(t, line.data(), y, uint16_t(plane)) < 0)
                RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
            uchar* dst = inks.data() + size_t(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x)
                for (int c = separate ? plane : 0; c < (separate ? plane + 1 : 4); ++c) {
                    const size_t at = size_t(x) * inLine + (separate ? 0 : c);
                    uint16_t v = 0;
                    if (bps == 8) {
                        v = line[at];
                    } else {
                        std::memcpy(&v, line.data() + at * 2, 2); // libtiff gives host order
                        v = uint16_t((uint32_t(v) * 255 + 32767) / 65535);
                    }
                    dst[size_t(x) * 4 + c] = uchar(v);
                }
        }
    QImage image;
    if (isCmykProfile(icc)) {
        ensureVips();
        VipsPtr view(vips_image_new_from_memory(inks.data(), inks.size(), int(w), int(h), 4, VIPS_FORMAT_UCHAR));
        if (view)
            image = srgbThroughProfile(view.get(), icc);
        else
            vips_error_clear();
    }
    if (image.isNull()) {
        image = QImage(int(w), int(h), QImage::Format_RGB32);
        if (image.isNull())
            RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
        for (uint32_t y = 0; y < h; ++y) {
            const uchar* s = inks.data() + size_t(y) * w * 4;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < w; ++x, s += 4) {
                const int k = 255 - s[3];
                out[x] = qRgb(k * (255 - s[0]) / 255, k * (255 - s[1]) / 255, k * (255 - s[2]) / 255);
            }
        }
    }
    d.image = image;
    return true;
}

} // namespace

Kind sniff(const QByteArray& h)
{
    auto starts = [&](const char* sig, int n) {
        return h.size() >= n && std::memcmp(h.constData(), sig, size_t(n)) == 0;
    };
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return Kind::Tiff;
    if (starts("\xFF\xD8\xFF", 3))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return Kind::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::Gif;
    if (starts("BM", 2) && h.size() >= 18)
        return Kind::Bmp;
    return Kind::Unknown;
}

QImage normalized(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

int tiffPageCount(const QString& path)
{
    TiffPtr t = openTiff(path);
    return t ? countDirectories(t.get()) : 0;
}

void tiffHeaderDpi(TIFF* t, int& dpiX, int& dpiY)
{
    Decoded d;
    tiffDpi(t, d);
    dpiX = d.dpiX;
    dpiY = d.dpiY;
}

Decoded loadTiffPage(const QString& path, int page)
{
    Decoded d;
    d.format = QStringLiteral("tiff");
    TiffPtr own;
    TIFF* t = nullptr;
    // The file stays open for its next page and is closed after its last one.
    struct CloseAfterLast {
        bool last = false;
        ~CloseAfterLast()
        {
            if (last)
                splitTiffSlot() = SplitTiff();
        }
    } closeAfterLast;
    if (page > 1) {
        SplitTiff& file = splitTiff(path);
        if (!file.tif)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the TIFF file"));
        d.pages = int(file.offsets.size());
        if (page > d.pages)
            RAISE_ERROR(kErrBadArgument, QStringLiteral("Page %1 is past the last page (%2)").arg(page).arg(d.pages));
        closeAfterLast.last = page == d.pages;
        t = file.tif.get();
        if (!TIFFSetSubDirectory(t, file.offsets[size_t(page - 1)]))
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read page %1 of the TIFF file").arg(page));
    } else {
        own = openTiff(path);
        t = own.get();
        if (!t)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the TIFF file"));
    }

    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photo = 0xFFFF, extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) || !w || !h)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("TIFF page without a size"));
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo))
        photo = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (spp == 0 || bps == 0 || bps > 64)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("TIFF page with impossible samples"));

    d.depth = tiffDepth(bps > 8 ? 8 : bps, spp, photo, extraCount > spp ? 0 : extraCount);
    if (qint64(w) * qint64(h) > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    if (!tiffDataPresent(t, QFileInfo(path).size()))
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Damaged TIFF image data: the image lies past the end of the file"));
    tiffDpi(t, d);

    if (readTiffNative(t, w, h, bps, spp, photo, d) || readTiffCmyk(t, w, h, bps, spp, photo, d))
        return d;

    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Unsupported TIFF page: %1").arg(QString::fromLocal8Bit(message)));
    // TIFFReadRGBAImage gives R,G,B,A bytes with premultiplied alpha.
    QImage raster(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (raster.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(raster.bits()), ORIENTATION_TOPLEFT, 1))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
    const bool alpha = extraCount > 0;
    d.image = raster.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return d;
}

namespace {

quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

quint32 littleEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The resolution a JPEG's JFIF header gives in dots per inch; 0 when it has
// none or gives only an aspect ratio.
void jfifDpi(const QByteArray& b, Decoded& d)
{
    qsizetype at = 2;
    while (at + 4 <= b.size() && quint8(b.at(at)) == 0xFF) {
        const quint8 marker = quint8(b.at(at + 1));
        if (marker == 0xDA || marker == 0xD9)
            return;
        const qsizetype length = bigEndian(b, at + 2, 2);
        if (marker == 0xE0 && length >= 14 && at + 2 + length <= b.size() &&
            b.mid(at + 4, 5) == QByteArray("JFIF", 5)) {
            const quint8 units = quint8(b.at(at + 11));
            const double factor = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
            d.dpiX = roundDpi(bigEndian(b, at + 12, 2) * factor);
            d.dpiY = roundDpi(bigEndian(b, at + 14, 2) * factor);
            return;
        }
        at += 2 + length;
    }
}

// A PNG's pHYs chunk, when it is in pixels per metre.
void pngDpi(const QByteArray& b, Decoded& d)
{
    qsizetype at = 8;
    while (at + 12 <= b.size()) {
        const qsizetype length = bigEndian(b, at, 4);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > b.size())
            return;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= b.size()) {
            if (quint8(b.at(at + 16)) == 1) {
                d.dpiX = roundDpi(bigEndian(b, at + 8, 4) * 0.0254);
                d.dpiY = roundDpi(bigEndian(b, at + 12, 4) * 0.0254);
            }
            return;
        }
        at += 12 + length;
    }
}

// A BMP's pixels per metre, when its header has them (0 stands for none).
void bmpDpi(const QByteArray& b, Decoded& d)
{
    if (b.size() < 14 + 40 || littleEndian(b, 14, 4) < 40)
        return;
    d.dpiX = roundDpi(qint32(littleEndian(b, 38, 4)) * 0.0254);
    d.dpiY = roundDpi(qint32(littleEndian(b, 42, 4)) * 0.0254);
}

// ---- colour JPEG straight into 32-bit rows

// A photo's pixels are faulted in 2 MB at a time where the kernel allows it:
// on some machines half a million 4 KB faults cost more than the decoding.
// Called before the pixels are first written.
void adviseLargePages(QImage& image)
{
    const qsizetype size = image.sizeInBytes();
    if (size < (qsizetype(8) << 20))
        return;
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t at = uintptr_t(image.bits());
    const uintptr_t begin = (at + huge - 1) & ~(huge - 1);
    const uintptr_t end = (at + uintptr_t(size)) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// libjpeg's fatal errors come back to the reading step that was running;
// its warnings are counted and not printed.
struct JpegReading {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    JpegReading()
    {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr i) {
            std::longjmp(reinterpret_cast<JpegReading*>(i->client_data)->jump, 1);
        };
        errors.output_message = [](j_common_ptr) {};
        info.client_data = this;
    }
    ~JpegReading() { jpeg_destroy_decompress(&info); }
    JpegReading(const JpegReading&) = delete;
    JpegReading& operator=(const JpegReading&) = delete;
};

// 8-bit three-component (YCbCr or RGB) data: what the packed rows take.
bool colourJpegHeader(const jpeg_decompress_struct& info)
{
    return info.num_components == 3 && info.data_precision == 8 &&
           (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
}

// Header and decoder set up for 8-bit three-component (YCbCr or RGB) data,
// into 32-bit rows or, packed, 24-bit ones.
// Only C state changes between setjmp and a longjmp back.
bool startColourJpeg(JpegReading& r, const QByteArray& bytes, bool packed)
{
    if (setjmp(r.jump))
        return false;
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)(bytes.size()));
    jpeg_save_markers(&r.info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&r.info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&r.info, TRUE) != JPEG_HEADER_OK || !colourJpegHeader(r.info))
        return false;
    r.info.out_color_space = packed ? JCS_RGB : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&r.info);
    return r.info.output_components == (packed ? 3 : 4) && r.errors.num_warnings == 0;
}

bool readColourJpegRows(JpegReading& r, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(r.jump))
        return false;
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = bits + bytesPerLine * qsizetype(r.info.output_scanline);
        if (jpeg_read_scanlines(&r.info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&r.info);
    return r.errors.num_warnings == 0;
}

// Up to `rows` packed rows of the decoder's output into band.
bool readRowBand(JpegReading& r, uchar* band, qsizetype rowBytes, int rows)
{
    if (setjmp(r.jump))
        return false;
    for (int i = 0; i < rows; ++i) {
        JSAMPROW row = band + rowBytes * i;
        if (jpeg_read_scanlines(&r.info, &row, 1) != 1)
            return false;
    }
    return true;
}

bool finishJpeg(JpegReading& r)
{
    if (setjmp(r.jump))
        return false;
    jpeg_finish_decompress(&r.info);
    return true;
}

// Where Qt's turning by an EXIF orientation puts a decoded pixel: the
// destination of source pixel (x, y) is at origin + x * xStep + y * yStep
// bytes. Mirror and flip come first, then the quarter turn clockwise (which
// with both is Qt's quarter turn anticlockwise).
struct TurnedPlacement {
    qsizetype origin = 0, xStep = 0, yStep = 0;
};

// Destination column and row of source pixel (x, y): col0 + x * colOfX +
// y * colOfY, row0 + x * rowOfX + y * rowOfY.
struct TurnedAxes {
    qsizetype colOfX = 0, rowOfX = 0, colOfY = 0, rowOfY = 0, col0 = 0, row0 = 0;
    bool across() const { return rowOfX != 0; }
};

TurnedAxes turnedAxes(QImageIOHandler::Transformations t, int w, int h)
{
    // After mirror and flip: x1 = mirror ? w-1-x : x, y1 = flip ? h-1-y : y.
    const bool mirror = t & QImageIOHandler::TransformationMirror;
    const bool flip = t & QImageIOHandler::TransformationFlip;
    // Destination column and row of (x1, y1): unturned (x1, y1), turned (h-1-y1, x1).
    TurnedAxes a;
    if (t & QImageIOHandler::TransformationRotate90) {
        a.rowOfX = mirror ? -1 : 1;
        a.row0 = mirror ? w - 1 : 0;
        a.colOfY = flip ? 1 : -1;
        a.col0 = flip ? 0 : h - 1;
    } else {
        a.colOfX = mirror ? -1 : 1;
        a.col0 = mirror ? w - 1 : 0;
        a.rowOfY = flip ? -1 : 1;
        a.row0 = flip ? h - 1 : 0;
    }
    return a;
}

TurnedPlacement turnedPlacement(QImageIOHandler::Transformations t, int w, int h, qsizetype dstLine, int pixel)
{
    const TurnedAxes a = turnedAxes(t, w, h);
    TurnedPlacement p;
    p.origin = a.row0 * dstLine + a.col0 * pixel;
    p.xStep = a.rowOfX * dstLine + a.colOfX * pixel;
    p.yStep = a.rowOfY * dstLine + a.colOfY * pixel;
    return p;
}

// The packed rows of a colour JPEG put where its orientation turns them,
// a band of rows at a time, so no second copy of the page is made.
bool readTurnedJpegRows(JpegReading& r, QImage& dst, QImageIOHandler::Transformations t)
{
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    const TurnedPlacement p = turnedPlacement(t, w, h, dst.bytesPerLine(), 3);
    constexpr int kBand = 32;
    const qsizetype rowBytes = qsizetype(w) * 3;
    std::vector<uchar> band(size_t(rowBytes) * kBand);
    uchar* const base = dst.bits() + p.origin;
    if (setjmp(r.jump))
        return false;
    while (r.info.output_scanline < r.info.output_height) {
        const int y0 = int(r.info.output_scanline);
        const int rows = std::min(kBand, h - y0);
        for (int got = 0; got < rows;) {
            JSAMPROW row = band.data() + rowBytes * got;
            if (jpeg_read_scanlines(&r.info, &row, 1) != 1)
                return false;
            ++got;
        }
        // Across the band, a few rows at a time, so the destination's lines stay in the cache.
        constexpr int kSpan = 64;
        for (int x0 = 0; x0 < w; x0 += kSpan) {
            const int x1 = std::min(x0 + kSpan, w);
            for (int i = 0; i < rows; ++i) {
                const uchar* s = band.data() + rowBytes * i + qsizetype(x0) * 3;
                uchar* d = base + p.yStep * (y0 + i) + p.xStep * x0;
                for (int x = x0; x < x1; ++x, s += 3, d += p.xStep) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
        }
    }
    jpeg_finish_decompress(&r.info);
    return r.errors.num_warnings == 0;
}

// A colour JPEG as Qt's reader gives it (the same library with the same
// settings, the same texts, colour space and resolution), without the pass
// that widens Qt's 24-bit rows to 32 bits. Null for any other JPEG and for
// anything libjpeg finds fault with: Qt's reader takes those.
// Packed: 24-bit rows, already turned by `turn` (Qt's turn of the 32-bit
// rows, pixel for pixel), for a page written as it is.
QImage colourJpegStraight(const QByteArray& bytes, bool packed, QImageIOHandler::Transformations turn)
{
    JpegReading r;
    if (!startColourJpeg(r, bytes, packed))
        return {};
    const bool across = packed && (turn & QImageIOHandler::TransformationRotate90);
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    QImage image(across ? h : w, across ? w : h, packed ? QImage::Format_RGB888 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    adviseLargePages(image);
    if (r.info.density_unit == 1) {
        image.setDotsPerMeterX(int(100. * r.info.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * r.info.Y_density / 2.54));
    } else if (r.info.density_unit == 2) {
        image.setDotsPerMeterX(int(100. * r.info.X_density));
        image.setDotsPerMeterY(int(100. * r.info.Y_density));
    }
    QByteArray icc;
    for (jpeg_saved_marker_ptr m = r.info.marker_list; m; m = m->next) {
        const QByteArray data(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length));
        if (m->marker == JPEG_COM) {
            const QString text = QString::fromUtf8(data);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
                image.setText(QStringLiteral("Description"), text);
            else
                image.setText(text.left(colon), text.mid(colon + 2));
        } else if (data.size() > 128 + 4 + 14 && data.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
            icc.append(data.mid(14));
        }
    }
    if (!icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(icc));
    // Markers go with the decoder's image memory at the end: read above.
    const bool read = packed && turn != QImageIOHandler::TransformationNone
                          ? readTurnedJpegRows(r, image, turn)
                          : readColourJpegRows(r, image.bits(), image.bytesPerLine());
    if (!read)
        return {};
    return image;
}

// A 32-bit image turned a quarter clockwise or anticlockwise, block by block
// so both sides stay in the cache, carrying what Qt's own turn carries.
QImage quarterTurned(const QImage& src, bool clockwise)
{
    const int w = src.width(), h = src.height();
    QImage dst(h, w, src.format());
    if (dst.isNull())
        return {};
    adviseLargePages(dst);
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    dst.setColorSpace(src.colorSpace());
    for (const QString& key : src.textKeys())
        dst.setText(key, src.text(key));
    const qsizetype sStride = src.bytesPerLine() / 4, dStride = dst.bytesPerLine() / 4;
    const auto* s = reinterpret_cast<const quint32*>(src.constBits());
    auto* d = reinterpret_cast<quint32*>(dst.bits());
    constexpr int kBlock = 64;
    for (int by = 0; by < h; by += kBlock) {
        const int yEnd = std::min(by + kBlock, h);
        for (int bx = 0; bx < w; bx += kBlock) {
            const int xEnd = std::min(bx + kBlock, w);
            for (int y = by; y < yEnd; ++y) {
                const quint32* row = s + sStride * y;
                if (clockwise) {
                    for (int x = bx; x < xEnd; ++x)
                        d[dStride * x + (h - 1 - y)] = row[x];
                } else {
                    for (int x = bx; x < xEnd; ++x)
                        d[dStride * (w - 1 - x) + y] = row[x];
                }
            }
        }
    }
    return dst;
}

// Qt's turning of an image by an EXIF orientation.
QImage transformedLikeQt(QImage image, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    const bool words = image.depth() == 32;
    if (t == QImageIOHandler::TransformationRotate270)
        return words ? quarterTurned(image, false) : image.transformed(QTransform().rotate(270));
    image =
        std::move(image).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90)
        image = words ? quarterTurned(image, true) : image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

namespace {

// Rows a turned page passes through its work file at a time: each of the
// four buffers that takes is this many rows of the page.
constexpr int kSpillBand = 64;

void mirrorPackedRows(uchar* rows, int w, int count)
{
    for (int i = 0; i < count; ++i) {
        uchar* a = rows + qsizetype(w) * 3 * i;
        uchar* b = a + qsizetype(w - 1) * 3;
        for (; a < b; a += 3, b -= 3) {
            std::swap(a[0], b[0]);
            std::swap(a[1], b[1]);
            std::swap(a[2], b[2]);
        }
    }
}

// A band of rows as the turned page's rows cross it: for each destination
// row, the band's pixels in destination column order.
void crossBand(const uchar* band, int w, int rows, const TurnedAxes& a, uchar* block)
{
    const qsizetype rowBytes = qsizetype(w) * 3, segment = qsizetype(rows) * 3;
    // A few columns at a time, so the segments written stay in the cache.
    constexpr int kSpan = 64;
    for (int x0 = 0; x0 < w; x0 += kSpan) {
        const int x1 = std::min(x0 + kSpan, w);
        for (int y = 0; y < rows; ++y) {
            const int j = a.colOfY > 0 ? y : rows - 1 - y;
            const uchar* s = band + rowBytes * y + qsizetype(x0) * 3;
            for (int x = x0; x < x1; ++x, s += 3) {
                const qsizetype dr = a.row0 + a.rowOfX * x;
                uchar* d = block + segment * dr + qsizetype(j) * 3;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
}

} // namespace

SpilledJpegRows::SpilledJpegRows(const QString& workFolder) : file_(workFolder) {}

SpilledJpegRows::~SpilledJpegRows() = default;

void SpilledJpegRows::read(int first, int count, uchar* rows) const
{
    const qsizetype outBytes = qsizetype(width_) * 3;
    if (!across_) {
        const qsizetype stored = bottomUp_ ? height_ - first - count : first;
        file_.get(rows, outBytes * count, outBytes * stored);
        if (bottomUp_)
            for (int i = 0, j = count - 1; i < j; ++i, --j)
                std::swap_ranges(rows + outBytes * i, rows + outBytes * (i + 1), rows + outBytes * j);
        return;
    }
    // Destination rows first.. are a run in each band's block; the source's
    // rows are this page's columns.
    const int sourceW = height_, sourceH = width_;
    const qsizetype sourceRowBytes = qsizetype(sourceW) * 3;
    piece_.resize(size_t(kSpillBand) * 3 * size_t(count));
    for (int y0 = 0; y0 < sourceH; y0 += kSpillBand) {
        const int band = std::min(kSpillBand, sourceH - y0);
        const qsizetype segment = qsizetype(band) * 3;
        file_.get(piece_.data(), segment * count, sourceRowBytes * y0 + segment * first);
        const qsizetype col = columnsReversed_ ? sourceH - y0 - band : y0;
        for (int i = 0; i < count; ++i)
            std::memcpy(rows + outBytes * i + col * 3, piece_.data() + segment * i, size_t(segment));
    }
}

std::unique_ptr<SpilledJpegRows> spillColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn,
                                                     const QString& workFolder)
{
    JpegReading r;
    if (!startColourJpeg(r, bytes, true))
        return {};
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    const TurnedAxes axes = turnedAxes(turn, w, h);
    std::unique_ptr<SpilledJpegRows> spilled(new SpilledJpegRows(workFolder));
    spilled->across_ = axes.across();
    spilled->bottomUp_ = axes.rowOfY < 0;
    spilled->columnsReversed_ = axes.colOfY < 0;
    spilled->width_ = axes.across() ? h : w;
    spilled->height_ = axes.across() ? w : h;
    const qsizetype rowBytes = qsizetype(w) * 3;
    std::vector<uchar> band(size_t(rowBytes) * kSpillBand), block(axes.across() ? band.size() : 0);
    for (int y0 = 0; y0 < h;) {
        const int rows = std::min(kSpillBand, h - y0);
        // Nothing is handed on yet: a page libjpeg faults takes the loading path, which tells it.
        if (!readRowBand(r, band.data(), rowBytes, rows))
            return {};
        if (axes.across()) {
            crossBand(band.data(), w, rows, axes, block.data());
            spilled->file_.put(block.data(), rowBytes * rows, rowBytes * y0);
        } else {
            if (axes.colOfX < 0)
                mirrorPackedRows(band.data(), w, rows);
            spilled->file_.put(band.data(), rowBytes * rows, rowBytes * y0);
        }
        y0 += rows;
    }
    if (!finishJpeg(r) || r.errors.num_warnings != 0)
        return {};
    return spilled;
}

JpegRows streamColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn, const QString& workFolder,
                              const std::function<void(int width, int height)>& begin,
                              const std::function<void(const uchar* rows, int count)>& sink)
{
    if (!(turn & (QImageIOHandler::TransformationRotate90 | QImageIOHandler::TransformationFlip))) {
        // Rows come in the order they go out (mirrored at most): none is held.
        JpegReading r;
        if (!startColourJpeg(r, bytes, true))
            return JpegRows::Refused;
        const int w = int(r.info.output_width), h = int(r.info.output_height);
        begin(w, h);
        constexpr int kBand = 32;
        const qsizetype rowBytes = qsizetype(w) * 3;
        std::vector<uchar> band(size_t(rowBytes) * kBand);
        for (int y = 0; y < h;) {
            const int rows = std::min(kBand, h - y);
            // Damaged data past the header comes as warnings, its rows as libjpeg
            // makes them, as the loader's other path has them too.
            if (!readRowBand(r, band.data(), rowBytes, rows))
                return JpegRows::Broken;
            if (turn & QImageIOHandler::TransformationMirror)
                mirrorPackedRows(band.data(), w, rows);
            sink(band.data(), rows);
            y += rows;
        }
        // Every row is out: what follows the image data changes none of them.
        finishJpeg(r);
        return JpegRows::Written;
    }
    // The turn moves rows out of decoding order: they go through a work file,
    // so the page is never held whole.
    const std::unique_ptr<SpilledJpegRows> spilled = spillColourJpegRows(bytes, turn, workFolder);
    if (!spilled)
        return JpegRows::Refused;
    begin(spilled->width(), spilled->height());
    std::vector<uchar> out(size_t(spilled->width()) * 3 * kSpillBand);
    for (int r0 = 0; r0 < spilled->height(); r0 += kSpillBand) {
        const int n = std::min(kSpillBand, spilled->height() - r0);
        spilled->read(r0, n, out.data());
        sink(out.data(), n);
    }
    return JpegRows::Written;
}

bool jpegBytesComplete(const QByteArray& bytes) { return jpegComplete(bytes); }

JpegHead readJpegHeadFacts(const QByteArray& head)
{
    JpegReading r;
    JpegHead facts;
    if (setjmp(r.jump))
        return {};
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char*>(head.constData()), (unsigned long)(head.size()));
    if (jpeg_read_header(&r.info, TRUE) != JPEG_HEADER_OK)
        return {};
    facts.size = QSize(int(std::min<JDIMENSION>(r.info.image_width, INT_MAX)),
                       int(std::min<JDIMENSION>(r.info.image_height, INT_MAX)));
    facts.colour = colourJpegHeader(r.info);
    const qint64 rowBytes = qint64(r.info.image_width) * 3;
    const qint64 longest = std::max<qint64>(r.info.image_width, r.info.image_height) * 3;
    // The bands of rows, and a turned page's bands through its work file.
    facts.streamBytes = rowBytes * 32 + longest * kSpillBand * 4;
    // A progressive (or any several-scan) JPEG keeps every coefficient of
    // the image until its last scan: two bytes a sample.
    if (jpeg_has_multiple_scans(&r.info))
        for (int i = 0; i < r.info.num_components; ++i)
            facts.coefficientBytes +=
                qint64(r.info.comp_info[i].width_in_blocks) * r.info.comp_info[i].height_in_blocks * 64 * 2;
    facts.streamBytes += facts.coefficientBytes;
    return facts;
}

namespace {

// Where the first scan's coded data starts, after its header; 0 when b holds
// no whole scan header.
qsizetype jpegScanStart(const QByteArray& b)
{
    qsizetype start = 0;
    walkJpegSegments(b, [&](uchar m, int p, int len) {
        if (m != 0xDA)
            return m == 0xD9;
        if (p + 2 + len <= b.size())
            start = p + 2 + len;
        return true;
    });
    return start;
}

} // namespace

QByteArray readJpegHead(QFile& file)
{
    // The segments before the scan are small; a file whose scan starts past
    // this is left to the decoder.
    constexpr qint64 kFirstRead = 16 * 1024, kLongestHead = 16 << 20;
    QByteArray head;
    for (qint64 want = kFirstRead;; want *= 4) {
        const QByteArray more = file.read(want - head.size());
        head += more;
        if (sniff(head) != Kind::Jpeg)
            return {};
        if (jpegScanStart(head) > 0)
            return head;
        if (head.size() < want || want >= kLongestHead)
            return {};
    }
}

bool jpegFileComplete(QFile& file, const QByteArray& head)
{
    const qint64 size = file.size();
    const qsizetype scan = jpegScanStart(head);
    if (scan == 0 || jpegTooShort(head, size))
        return false;
    // A whole file has its end-of-image marker at its end, or before a short
    // trailer; only where that is not so is the rest of the file searched.
    constexpr qint64 kEndRead = 4 * 1024;
    const qint64 tailAt = std::max<qint64>(scan, size - kEndRead);
    if (!file.seek(tailAt))
        return false;
    const QByteArray tail = file.read(size - tailAt);
    if (tail.size() != size - tailAt)
        return false;
    if (tail.contains(QByteArray("\xFF\xD9", 2)))
        return true;
    if (tailAt == scan || !file.seek(scan))
        return false;
    return file.read(size - scan).contains(QByteArray("\xFF\xD9", 2));
}

void jpegHeaderDpi(const QByteArray& bytes, int& dpiX, int& dpiY)
{
    Decoded d;
    jfifDpi(bytes, d);
    if (d.dpiX == 0 || d.dpiY == 0)
        d.dpiX = d.dpiY = std::max(d.dpiX, d.dpiY);
    dpiX = d.dpiX;
    dpiY = d.dpiY;
}

Decoded loadWithQt(const QByteArray& bytes, Kind kind, bool packed)
{
    Decoded d;
    d.format = QString::fromLatin1(qtFormatName(kind));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormatName(kind));
    reader.setAutoTransform(kind == Kind::Jpeg);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the image header"));
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    if (kind == Kind::Jpeg && !jpegComplete(bytes))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The JPEG file is cut short"));
    if (kind == Kind::Bmp && bmpTooShort(bytes, bytes.size()))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The BMP file is cut short"));
    // Our own limit (kMaxPixels) guards allocations; Qt's default is lower. Set once:
    // the limit is process-wide and loads may run on worker threads.
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] { QImageReader::setAllocationLimit(int((kMaxPixels * 4) >> 20) + 64); });
    QImage img;
    if (kind == Kind::Jpeg && jpegComponents(bytes) == 4) {
        img = cmykJpegThroughProfile(bytes);
        for (const QString& key : reader.textKeys())
            img.setText(key, reader.text(key));
    } else if (kind == Kind::Jpeg) {
        img = colourJpegStraight(bytes, packed, reader.transformation());
    }
    if (!img.isNull()) {
        if (img.format() != QImage::Format_RGB888) // packed rows come turned
            img = transformedLikeQt(std::move(img), reader.transformation());
    } else if (!reader.read(&img) || img.isNull())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot decode the image: %1").arg(reader.errorString()));
    d.orientationApplied = kind == Kind::Jpeg && reader.transformation() != QImageIOHandler::TransformationNone;
    d.depth = qtSourceDepth(bytes, kind, img);
    // Only what the file itself says: Qt fills in its screen default (96 dpi)
    // when a file has no resolution. A JPEG's EXIF resolution is read with its metadata.
    switch (kind) {
    case Kind::Jpeg:
        jfifDpi(bytes, d);
        break;
    case Kind::Png:
        pngDpi(bytes, d);
        break;
    case Kind::Bmp:
        bmpDpi(bytes, d);
        break;
    default:
        break;
    }
    if (d.dpiX == 0 || d.dpiY == 0)
        d.dpiX = d.dpiY = std::max(d.dpiX, d.dpiY);
    d.image = img.format() == QImage::Format_RGB888 && packed ? img : normalized(img);
    return d;
}

QSize declaredSize(const QString& path)
{
    // Never a pipe, and only the file first opened: the readers below go through its descriptor.
    QFile file(path);
    if (!picturefile::tryOpen(file, path).isEmpty())
        return {};
    const QString reach = picturefile::descriptorPath(file);
    const QByteArray head = file.read(64);
    const Kind kind = sniff(head);
    if (kind == Kind::Tiff) {
        TiffPtr t = openTiff(reach);
        uint32_t w = 0, h = 0;
        if (!t || !TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h))
            return {};
        return QSize(int(std::min<uint32_t>(w, INT_MAX)), int(std::min<uint32_t>(h, INT_MAX)));
    }
    if (kind != Kind::Unknown) {
        // The header only: Qt's readers tell the size without decoding.
        file.seek(0);
        QImageReader reader(&file, qtFormatName(kind));
        return reader.size();
    }
    ensureFreeImage();
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(QFile::encodeName(reach), &byContent);
    return fif == FIF_UNKNOWN ? QSize() : freeImageHeaderSize(fif, reach);
}

bool isDamagedData(const EngineError& e)
{
    return e.number() == kErrCannotDecode && e.description().startsWith(QLatin1String("Damaged"));
}

Decoded loadWbmp(const QString& path)
{
    const QSize size = wbmpHeaderSize(path);
    if (!size.isValid())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the image header"));
    Decoded d;
    d.format = QStringLiteral("wbmp");
    d.depth = 1;
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EngineError(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const int offset = wbmpDataOffset(f.read(16));
    const qint64 rowBytes = (qint64(size.width()) + 7) / 8;
    // The rows must all be there before anything is allocated.
    if (wbmpCut(path))
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Damaged WBMP image data: the image lies past the end of the file"));
    QImage img(size, QImage::Format_Mono);
    if (img.isNull())
        throw EngineError(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    // Bit 1 is white, 0 black; rows padded to whole bytes, most significant bit first.
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    f.seek(offset);
    for (int y = 0; y < size.height(); ++y)
        if (f.read(reinterpret_cast<char*>(img.scanLine(y)), rowBytes) != rowBytes)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged WBMP image data"));
    d.image = img;
    return d;
}

int freeImageFileType(const QString& path)
{
    ensureFreeImage();
    return int(FreeImage_GetFileType(QFile::encodeName(path).constData(), 0));
}

bool freeImageCanRead(const QString& path)
{
    ensureFreeImage();
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(QFile::encodeName(path), &byContent);
    if (fif == FIF_UNKNOWN)
        return false;
    // Known by name only: believe it when its header reads as that format.
    return byContent || freeImageHeaderSize(fif, path).isValid();
}

Decoded loadWithFreeImage(const QString& path)
{
    ensureFreeImage();
    const QByteArray name = QFile::encodeName(path);
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(name, &byContent);
    if (fif == FIF_UNKNOWN)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Unknown image format"));
    const QString damage = freeImageDamage(fif, path);
    if (!damage.isEmpty())
        RAISE_ERROR(kErrCannotDecode, damage);
    Decoded d;
    d.format = QString::fromLatin1(FreeImage_GetFormatFromFIF(fif)).toLower();
    const QSize declared = freeImageHeaderSize(fif, path);
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    if (!declared.isValid() && (fif == FIF_WBMP || FreeImage_FIFSupportsNoPixels(fif)))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the image header"));
    if (fif == FIF_TIFF) {
        // FreeImage allocates what the header claims and fills the rest with guesses.
        TiffPtr t = openTiff(path);
        if (!t || !tiffDataPresent(t.get(), QFileInfo(path).size()))
            RAISE_ERROR(kErrCannotDecode,
                        QStringLiteral("Damaged TIFF image data: the image lies past the end of the file"));
    }
    if (fif == FIF_WBMP && wbmpCut(path))
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Damaged WBMP image data: the image lies past the end of the file"));
    DibPtr dib(FreeImage_Load(fif, name.constData(), 0));
    if (!dib || !FreeImage_HasPixels(dib.get()))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot decode the image"));
    const unsigned w = FreeImage_GetWidth(dib.get()), h = FreeImage_GetHeight(dib.get());
    if (!w || !h)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Image without a size"));
    if (qint64(w) * h > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    const FREE_IMAGE_COLOR_TYPE ct = FreeImage_GetColorType(dib.get());
    const unsigned bpp = FreeImage_GetBPP(dib.get());
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib.get());
    const bool alpha = ct == FIC_RGBALPHA || FreeImage_IsTransparent(dib.get());
    if (ct == FIC_CMYK || alpha)
        d.depth = 32;
    else if (type == FIT_BITMAP && (ct == FIC_PALETTE || ct == FIC_MINISBLACK || ct == FIC_MINISWHITE))
        d.depth = bpp == 1 ? 1 : bpp <= 4 ? 4 : 8;
    else if (type == FIT_UINT16 || type == FIT_INT16)
        d.depth = 8;
    else
        d.depth = 24;
    d.dpiX = roundDpi(FreeImage_GetDotsPerMeterX(dib.get()) * 0.0254);
    d.dpiY = roundDpi(FreeImage_GetDotsPerMeterY(dib.get()) * 0.0254);

    DibPtr standard;
    FIBITMAP* src = dib.get();
    if (type != FIT_BITMAP) {
        standard.reset(type == FIT_RGB16 || type == FIT_RGBA16 ? FreeImage_ConvertTo32Bits(src)
                                                               : FreeImage_ConvertToStandardType(src, TRUE));
        if (!standard)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Unsupported sample type"));
        src = standard.get();
    }
    DibPtr rgba(FreeImage_ConvertTo32Bits(src));
    if (!rgba)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot convert the image"));
    QImage img(int(w), int(h), QImage::Format_ARGB32);
    if (img.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    // FreeImage keeps rows bottom-up, pixels as B,G,R,A bytes (ARGB32 in memory).
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(img.scanLine(int(y)), FreeImage_GetScanLine(rgba.get(), int(h - 1 - y)), size_t(w) * 4);
    d.image = alpha ? img : img.convertToFormat(QImage::Format_RGB32);
    return d;
}

// ---------------------------------------------------------------- libvips

void ensureVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        lazylibraries::require(zv_lazy_load_vips, "libvips");
        // libvips loads its modules (HEIF, JPEG XL, PDF, slides, ImageMagick)
        // from under VIPSHOME, with the libraries they link: most of its
        // start-up. It is only given TIFF, PNG and JPEG, which it reads
        // itself, so VIPSHOME points where there are none, unless it is set.
        if (qEnvironmentVariableIsEmpty("VIPSHOME"))
            qputenv("VIPSHOME", "/nonexistent");
        if (VIPS_INIT("zeraduvir"))
            vips_error_clear();
        // Results are used once; caching them would only hold memory and files.
        vips_cache_set_max(0);
        // No run-time SIMD code (orc): compiling it for every operation costs
        // more than it saves on our images, and freeing it while other threads
        // build pipelines corrupts the heap (the folder listing crashed).
        vips_vector_set_enabled(FALSE);
    });
}

QSize vipsHeaderSize(const QString& path)
{
    ensureVips();
    VipsPtr img(vips_image_new_from_file(QFile::encodeName(path).constData(), nullptr));
    if (!img)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the header of %1: %2").arg(path, vipsErrorText()));
    int w = vips_image_get_width(img.get()), h = vips_image_get_height(img.get());
    if (vips_image_get_orientation_swap(img.get()))
        std::swap(w, h);
    return {w, h};
}

QImage vipsThumbnail(const QString& path, int width, int height, bool upright)
{
    ensureVips();
    if (width < 1 || height < 1)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid thumbnail size: %1 x %2").arg(width).arg(height));
    const auto failed = [&path] {
        return QStringLiteral("Cannot make a thumbnail of %1: %2").arg(path, vipsErrorText());
    };
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString damage = declaredSizeDamage(file.read(64 * 1024), file.size());
            if (!damage.isEmpty())
                RAISE_ERROR(kErrCannotDecode, damage);
        }
    }
    VipsImage* raw = nullptr;
    if (vips_thumbnail(QFile::encodeName(path).constData(), &raw, width, "height", height, "size", VIPS_SIZE_FORCE,
                       "no_rotate", !upright, nullptr))
        RAISE_ERROR(kErrCannotDecode, failed());
    VipsPtr img(raw);
    if (img->Type != VIPS_INTERPRETATION_sRGB || img->Bands < 3) {
        VipsImage* out = nullptr;
        if (vips_colourspace(img.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr))
            RAISE_ERROR(kErrCannotDecode, failed());
        img.reset(out);
    }
    if (img->BandFmt != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        if (vips_cast_uchar(img.get(), &out, nullptr))
            RAISE_ERROR(kErrCannotDecode, failed());
        img.reset(out);
    }
    const int bands = img->Bands;
    if (bands != 3 && bands != 4)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot make a thumbnail of %1: %2 bands").arg(path).arg(bands));
    size_t size = 0;
    void* mem = vips_image_write_to_memory(img.get(), &size);
    if (!mem)
        RAISE_ERROR(kErrTooLarge, failed());
    const int w = img->Xsize, h = img->Ysize;
    QImage view(static_cast<const uchar*>(mem), w, h, qsizetype(w) * bands,
                bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage result = view.convertToFormat(bands == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    g_free(mem);
    return result;
}

Shrinking shrinkingDecoder(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Shrinking::None;
    const QByteArray head = file.read(64);
    file.close();
    switch (sniff(head)) {
    case Kind::Tiff:
        return Shrinking::Vips;
    case Kind::Png:
        // An interlaced PNG is only whole after its last pass: libvips would hold all of it.
        return head.size() > 28 && head[28] == 0 ? Shrinking::Vips : Shrinking::None;
    case Kind::Unknown:
        // WBMP has no signature: the name and a header that reads as one say it, as for loading.
        return QFileInfo(picturefile::ownName(path)).suffix().toLower().startsWith(QLatin1String("wbm")) &&
                       freeImageFileType(path) < 0 &&
                       wbmpHeaderSize(path).isValid()
                   ? Shrinking::Wbmp
                   : Shrinking::None;
    default:
        return Shrinking::None;
    }
}

QString damageBeforeDecoding(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString damage = declaredSizeDamage(file.read(64 * 1024), file.size());
    if (!damage.isEmpty())
        return damage;
    file.seek(0);
    const Kind kind = sniff(file.read(64));
    const qint64 size = file.size();
    file.close();
    if (kind == Kind::Tiff) {
        TiffPtr t = openTiff(path);
        return t && tiffDataPresent(t.get(), size)
                   ? QString()
                   : QStringLiteral("Damaged TIFF image data: the image lies past the end of the file");
    }
    if (shrinkingDecoder(path) == Shrinking::Wbmp)
        return wbmpCut(path) ? QStringLiteral("Damaged WBMP image data: the image lies past the end of the file")
                             : QString();
    ensureFreeImage();
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(QFile::encodeName(path), &byContent);
    return fif == FIF_UNKNOWN ? QString() : freeImageDamage(fif, path);
}

QImage wbmpShrunk(const QString& path, int minWidth, int minHeight)
{
    const QSize size = wbmpHeaderSize(path);
    if (!size.isValid())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the image header"));
    if (minWidth < 1 || minHeight < 1)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid thumbnail size: %1 x %2").arg(minWidth).arg(minHeight));
    if (wbmpCut(path))
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Damaged WBMP image data: the image lies past the end of the file"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EngineError(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const int offset = wbmpDataOffset(f.read(16));
    const int w = size.width(), h = size.height();
    const int shrink = std::max(1, std::min(w / minWidth, h / minHeight));
    // Blocks at the right and bottom edges may be narrower; each is averaged over its own pixels.
    const int rw = (w + shrink - 1) / shrink, rh = (h + shrink - 1) / shrink;
    QImage out(rw, rh, QImage::Format_Grayscale8);
    if (out.isNull())
        throw EngineError(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    const qint64 rowBytes = (qint64(w) + 7) / 8;
    // Rows are read in batches of about a megabyte: the picture is never held whole.
    const int batchRows = int(std::clamp<qint64>((1 << 20) / rowBytes, 1, h));
    QByteArray batch;
    std::vector<quint64> white(size_t(rw), 0);
    f.seek(offset);
    for (int y0 = 0; y0 < h; y0 += batchRows) {
        const int rows = std::min(batchRows, h - y0);
        batch = f.read(rowBytes * rows);
        if (batch.size() != rowBytes * rows)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged WBMP image data"));
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            const uchar* bits = reinterpret_cast<const uchar*>(batch.constData()) + qint64(r) * rowBytes;
            for (qint64 b = 0; b < rowBytes; ++b) {
                const uchar byte = bits[b];
                const qint64 x0 = b * 8;
                const qint64 x1 = std::min<qint64>(x0 + 7, w - 1);
                if (x0 / shrink == x1 / shrink) {
                    // The byte's pixels all fall in one block; padding bits past the width are masked off.
                    const uchar mask = uchar(0xFF << (7 - (x1 - x0)));
                    white[size_t(x0 / shrink)] += quint64(__builtin_popcount(byte & mask));
                } else {
                    for (qint64 x = x0; x <= x1; ++x)
                        white[size_t(x / shrink)] += (byte >> (7 - (x - x0))) & 1;
                }
            }
            // Bit 1 is white: a block's mean is its share of ones.
            if ((y + 1) % shrink == 0 || y + 1 == h) {
                const int blockRows = y % shrink + 1;
                uchar* line = out.scanLine(y / shrink);
                for (int bx = 0; bx < rw; ++bx) {
                    const qint64 blockWidth = std::min(shrink, w - bx * shrink);
                    line[bx] = uchar((white[size_t(bx)] * 255 + quint64(blockWidth * blockRows) / 2) /
                                     quint64(blockWidth * blockRows));
                    white[size_t(bx)] = 0;
                }
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- writing

namespace {

bool isBlackAndWhite(const QImage& mono)
{
    for (const QRgb c : mono.colorTable())
        if ((c & 0xFFFFFF) != 0 && (c & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

void writeTiff(const QImage& source, const QString& target, int dpiX, int dpiY, bool durable)
{
    QImage img = source;
    uint16_t spp = 1, bps = 8, photo = PHOTOMETRIC_MINISBLACK;
    switch (img.format()) {
    case QImage::Format_Mono:
        // Two colours other than black and white are written as a palette:
        // as black and white they would lose their colours.
        if (!isBlackAndWhite(img)) {
            img = img.convertToFormat(QImage::Format_Indexed8);
            photo = PHOTOMETRIC_PALETTE;
            break;
        }
        bps = 1;
        photo = PHOTOMETRIC_MINISBLACK;
        // Bit 1 must mean white for MinIsBlack.
        if (img.colorCount() == 2 && qGray(img.color(0)) > qGray(img.color(1))) {
            img = img.copy();
            img.invertPixels();
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        }
        break;
    case QImage::Format_Grayscale8:
        break;
    case QImage::Format_Indexed8:
        photo = PHOTOMETRIC_PALETTE;
        break;
    default:
        if (img.hasAlphaChannel()) {
            img = img.convertToFormat(QImage::Format_RGBA8888);
            spp = 4;
        } else {
            img = img.convertToFormat(QImage::Format_RGB888);
            spp = 3;
        }
        photo = PHOTOMETRIC_RGB;
    }

    // A work file is written straight to its fresh name; anything else beside its target.
    std::optional<filereplace::BesideFile> out;
    if (durable)
        out.emplace(target);
    auto failed = [&] {
        if (out) {
            out->raiseIfDiskFull();
        } else {
            QFile::remove(target);
            filereplace::raiseIfDiskFull(target, target);
        }
        throw EngineError(kErrFileAccess, QStringLiteral("Cannot write %1").arg(target));
    };
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silentTiffHandler, nullptr);
    TiffPtr t(TIFFOpenExt(QFile::encodeName(out ? out->path() : target).constData(), "w", opts));
    TIFFOpenOptionsFree(opts);
    if (!t)
        failed();
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photo);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX > 0 ? dpiX : 72));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)));
    if (spp == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint16_t> r(256), g(256), b(256);
    if (photo == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < img.colorCount() && i < 256; ++i) {
            r[i] = uint16_t(qRed(img.color(i)) * 257);
            g[i] = uint16_t(qGreen(img.color(i)) * 257);
            b[i] = uint16_t(qBlue(img.color(i)) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    bool ok = true;
    for (int y = 0; y < img.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), uint32_t(y), 0) >= 0;
    ok = ok && TIFFWriteDirectory(tif);
    // libtiff's close drops the error of its last flush.
    ok = ok && TIFFFlush(tif);
    t.reset();
    if (!ok)
        failed();
    if (out)
        out->commit();
}

} // namespace

void writeImageFile(const QImage& image, const QString& path, int jpegQuality, int dpiX, int dpiY, bool durable)
{
    if (image.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    const QString ext = QFileInfo(path).suffix().toLower();
    if (fncIsTiffExtension(ext))
        return writeTiff(image, path, dpiX, dpiY, durable);
    const char* format = nullptr;
    if (fncIsJpegExtension(ext))
        format = "jpeg";
    else if (ext == QLatin1String("png"))
        format = "png";
    else if (ext == QLatin1String("bmp"))
        format = "bmp";
    else
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unknown file extension: %1").arg(ext));

    QImage out = image;
    if (qstrcmp(format, "jpeg") == 0 && out.hasAlphaChannel()) {
        // JPEG has no alpha: flatten onto white.
        QImage flat(out.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, out);
        out = flat;
    }
    if (dpiX > 0) {
        out.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
        out.setDotsPerMeterY(int(std::lround((dpiY > 0 ? dpiY : dpiX) / 0.0254)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(jpegQuality);
    if (!writer.write(out))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, writer.errorString()));
    if (!durable) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            file.close();
            QFile::remove(path);
            filereplace::raiseIfDiskFull(path, path);
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path));
        }
        return;
    }
    filereplace::BesideFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace imagecodecs
