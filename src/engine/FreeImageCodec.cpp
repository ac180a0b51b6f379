#include "engine/FreeImageCodec.h"
#include "engine/DeepSamples.h"
#include "engine/CodecFacts.h"
#include "engine/ImageCodecs.h"
#include "engine/TiffCodec.h"

#include "engine/FileReplace.h"
#include "engine/LibraryHandles.h"
#include "engine/PictureFile.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZERADUVIR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZERADUVIR_LEAK_CHECKED 1
#endif
#endif
#ifndef ZERADUVIR_LEAK_CHECKED
#define ZERADUVIR_LEAK_CHECKED 0
#endif
#if ZERADUVIR_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif
#include <FreeImage.h>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "raster layouts below assume little-endian memory");

namespace imagecodecs {

// ---------------------------------------------------------------- FreeImage

namespace {

void silentFreeImage(FREE_IMAGE_FORMAT, const char*) {}

void ensureFreeImage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_SetOutputMessage(silentFreeImage);
    });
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

} // namespace

QSize freeImageDeclaredSize(const QString& path)
{
    ensureFreeImage();
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(QFile::encodeName(path), &byContent);
    return fif == FIF_UNKNOWN ? QSize() : freeImageHeaderSize(fif, path);
}

QString freeImageDamageBeforeDecoding(const QString& path)
{
    ensureFreeImage();
    bool byContent = false;
    const FREE_IMAGE_FORMAT fif = freeImageFormat(QFile::encodeName(path), &byContent);
    return fif == FIF_UNKNOWN ? QString() : freeImageDamage(fif, path);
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

namespace {

// An 8-bit copy of a bitmap of 16-bit samples (grey, RGB or RGBA): grey stays
// grey, RGB becomes 24-bit and RGBA 32-bit. Null for any other type.
FIBITMAP* eightBitCopy(FIBITMAP* deep)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(deep);
    const int samples = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : type == FIT_RGBA16 ? 4 : 0;
    if (samples == 0)
        return nullptr;
    const unsigned w = FreeImage_GetWidth(deep), h = FreeImage_GetHeight(deep);
    FIBITMAP* out = samples == 1 ? FreeImage_Allocate(int(w), int(h), 8)
                                 : FreeImage_Allocate(int(w), int(h), samples * 8, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                      FI_RGBA_BLUE_MASK);
    if (!out)
        return nullptr;
    if (samples == 1) {
        RGBQUAD* pal = FreeImage_GetPalette(out);
        for (int i = 0; i < 256; ++i)
            pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
    }
    for (unsigned y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(deep, int(y)));
        BYTE* d = FreeImage_GetScanLine(out, int(y));
        for (unsigned x = 0; x < w; ++x, s += samples, d += samples) {
            if (samples == 1) {
                d[0] = deepsamples::eightBitOf(s[0]);
                continue;
            }
            // FIRGB16 is red, green, blue (alpha) whatever the 8-bit byte order.
            d[FI_RGBA_RED] = deepsamples::eightBitOf(s[0]);
            d[FI_RGBA_GREEN] = deepsamples::eightBitOf(s[1]);
            d[FI_RGBA_BLUE] = deepsamples::eightBitOf(s[2]);
            if (samples == 4)
                d[FI_RGBA_ALPHA] = deepsamples::eightBitOf(s[3]);
        }
    }
    return out;
}

} // namespace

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
        if (!tiffDataInFile(path, filereplace::sizeOfReach(path)))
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
        standard.reset(eightBitCopy(src));
        if (!standard)
            standard.reset(FreeImage_ConvertToStandardType(src, TRUE));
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

// ---------------------------------------------------------------- writing

namespace {

// Allocations made while one lives are left out of the leak check; it does
// nothing outside sanitizer builds.
class LeakCheckPause {
public:
    LeakCheckPause()
    {
#if ZERADUVIR_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~LeakCheckPause()
    {
#if ZERADUVIR_LEAK_CHECKED
        __lsan_enable();
#endif
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

} // namespace

// Floyd-Steinberg on the writer's own luma, so codes 5 and 6 see the same grey.
QByteArray ditheredBilevel(const QByteArray& luma, int w, int h)
{
    DibPtr grey(FreeImage_Allocate(w, h, 8));
    if (!grey)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    RGBQUAD* pal = FreeImage_GetPalette(grey.get());
    for (int i = 0; i < 256; ++i)
        pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
    for (int y = 0; y < h; ++y)
        std::memcpy(FreeImage_GetScanLine(grey.get(), h - 1 - y), luma.constData() + qsizetype(y) * w, size_t(w));
    DibPtr mono(FreeImage_Dither(grey.get(), FID_FS));
    if (!mono)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Cannot dither the image"));
    const RGBQUAD* mp = FreeImage_GetPalette(mono.get());
    const uchar whiteIndex = mp && mp[1].rgbRed > mp[0].rgbRed ? 1 : 0;
    QByteArray out(qsizetype(w) * h, '\0');
    for (int y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(mono.get(), h - 1 - y);
        char* dst = out.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x) {
            const uchar bit = (line[x >> 3] >> (7 - (x & 7))) & 1;
            dst[x] = char(bit == whiteIndex ? 1 : 0);
        }
    }
    return out;
}

void quantizedWu(const QImage& rgb, int limit, QByteArray& samples, QList<QRgb>& palette)
{
    const int w = rgb.width(), h = rgb.height();
    DibPtr dib(FreeImage_Allocate(w, h, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!dib)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    for (int y = 0; y < h; ++y) {
        const uchar* s = rgb.constScanLine(y);
        BYTE* d = FreeImage_GetScanLine(dib.get(), h - 1 - y);
        for (int x = 0; x < w; ++x, s += 3, d += 3) {
            d[FI_RGBA_RED] = s[0];
            d[FI_RGBA_GREEN] = s[1];
            d[FI_RGBA_BLUE] = s[2];
        }
    }
    DibPtr quantized(FreeImage_ColorQuantizeEx(dib.get(), FIQ_WUQUANT, limit));
    if (!quantized)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Cannot reduce the colours"));
    const RGBQUAD* qp = FreeImage_GetPalette(quantized.get());
    palette.clear();
    for (int i = 0; i < limit; ++i)
        palette << qRgb(qp[i].rgbRed, qp[i].rgbGreen, qp[i].rgbBlue);
    for (int y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(quantized.get(), h - 1 - y);
        char* dst = samples.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = char(std::min<int>(line[x], limit - 1));
    }
}

namespace {

// FreeImage writes an 8-bit page as an indexed PSD whose colour-mode section
// gives its 768-byte palette the length 0x30000, so no reader (Exiv2,
// exiftool, Photoshop) can find the sections after it. A grey page needs no
// palette: it becomes a greyscale PSD with the same pixel bytes.
QByteArray asGreyscalePsd(QByteArray psd)
{
    constexpr int kModeAt = 24, kLengthAt = 26, kPaletteBytes = 768;
    constexpr quint16 kIndexed = 2, kGreyscale = 1;
    if (psd.size() < kLengthAt + 4 + kPaletteBytes || !psd.startsWith("8BPS") ||
        qFromBigEndian<quint16>(psd.constData() + kModeAt) != kIndexed)
        return psd;
    psd.remove(kLengthAt + 4, kPaletteBytes);
    qToBigEndian<quint16>(kGreyscale, psd.data() + kModeAt);
    qToBigEndian<quint32>(0, psd.data() + kLengthAt);
    return psd;
}

} // namespace

QByteArray psdOf(const QImage& img, bool grey, int dpiX, int dpiY)
{
    const int w = img.width(), h = img.height();
    DibPtr dib(grey ? FreeImage_Allocate(w, h, 8)
                    : FreeImage_Allocate(w, h, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!dib)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    if (grey) {
        RGBQUAD* pal = FreeImage_GetPalette(dib.get());
        for (int i = 0; i < 256; ++i)
            pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
    }
    for (int y = 0; y < h; ++y) {
        const uchar* s = img.constScanLine(y);
        BYTE* d = FreeImage_GetScanLine(dib.get(), h - 1 - y);
        if (grey) {
            std::memcpy(d, s, size_t(w));
            continue;
        }
        for (int x = 0; x < w; ++x, s += 3, d += 3) {
            d[FI_RGBA_RED] = s[0];
            d[FI_RGBA_GREEN] = s[1];
            d[FI_RGBA_BLUE] = s[2];
        }
    }
    FreeImage_SetDotsPerMeterX(dib.get(), unsigned(std::lround((dpiX > 0 ? dpiX : 72) / 0.0254)));
    FreeImage_SetDotsPerMeterY(dib.get(), unsigned(std::lround((dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)) / 0.0254)));
    FreeImageMemoryPtr mem(FreeImage_OpenMemory());
    bool encoded = false;
    if (mem) {
        // FreeImage's PSD writer keeps a buffer of its own past the save, not
        // ours to free: the leak checker leaves what it allocates here.
        const LeakCheckPause own;
        encoded = FreeImage_SaveToMemory(FIF_PSD, dib.get(), mem.get(), PSD_DEFAULT);
    }
    if (!encoded)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the PSD image"));
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(mem.get(), &data, &size))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the PSD image"));
    const QByteArray psd(reinterpret_cast<const char*>(data), qsizetype(size));
    return grey ? asGreyscalePsd(psd) : psd;
}

} // namespace imagecodecs
