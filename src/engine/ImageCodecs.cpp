#include "engine/ImageCodecs.h"
#include "engine/CodecFacts.h"
#include "engine/FileKinds.h"
#include "engine/FreeImageCodec.h"
#include "engine/JpegCodec.h"
#include "engine/LazyLibraries.h"
#include "engine/TiffCodec.h"
#include "engine/VipsCodec.h"

#include "engine/FileReplace.h"
#include "engine/PictureFile.h"

#include <QBuffer>
#include <QColorSpace>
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
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "raster layouts below assume little-endian memory");

namespace imagecodecs {

int roundDpi(double v)
{
    if (!std::isfinite(v) || v <= 0 || v > 1e6)
        return 0;
    return int(std::nearbyint(v));
}

namespace {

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

} // namespace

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

namespace {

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

// Qt reads JPEG through a plugin over libjpeg, the library ours use: without
// it a JPEG is told as the package to install, not as an unreadable file.
void requireReaderLibrary(Kind kind)
{
    if (kind == Kind::Jpeg)
        zv_lazy_require_jpeg();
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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace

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

namespace {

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

bool jpegBytesComplete(const QByteArray& bytes) { return jpegComplete(bytes); }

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
    requireReaderLibrary(kind);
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
    if (kind == Kind::Tiff)
        return tiffDeclaredSize(reach);
    if (kind != Kind::Unknown) {
        // The header only: Qt's readers tell the size without decoding.
        file.seek(0);
        QImageReader reader(&file, qtFormatName(kind));
        return reader.size();
    }
    return freeImageDeclaredSize(reach);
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
    if (kind == Kind::Tiff)
        return tiffDataInFile(path, size)
                   ? QString()
                   : QStringLiteral("Damaged TIFF image data: the image lies past the end of the file");
    if (shrinkingDecoder(path) == Shrinking::Wbmp)
        return wbmpCut(path) ? QStringLiteral("Damaged WBMP image data: the image lies past the end of the file")
                             : QString();
    return freeImageDamageBeforeDecoding(path);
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
            filereplace::removeWorkFile(path);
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
