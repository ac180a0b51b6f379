#include "engine/VipsCodec.h"
#include "engine/CodecFacts.h"
#include "engine/ImageCodecs.h"

#include "engine/LibraryHandles.h"

#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>

// After vips.h: it needs its types.
#include <vips/vector.h>

namespace imagecodecs {

// ---------------------------------------------------------------- CMYK

bool isCmykProfile(const QByteArray& icc) { return icc.size() >= 132 && icc.mid(16, 4) == "CMYK"; }

namespace {

// The pipeline taking CMYK samples (4 bands of 8 bits, 0 = no ink) through
// the CMYK profile icc into 8-bit sRGB; null (libvips' error cleared) when
// icc is no CMYK profile or libvips cannot use it. Nothing is computed until
// its pixels are asked for.
VipsImage* srgbOfCmyk(VipsImage* cmyk, const QByteArray& icc)
{
    if (!isCmykProfile(icc))
        return nullptr;
    VipsImage* raw = nullptr;
    if (vips_copy(cmyk, &raw, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr)) {
        vips_error_clear();
        return nullptr;
    }
    VipsPtr tagged(raw);
    vips_image_set_blob_copy(tagged.get(), VIPS_META_ICC_NAME, icc.constData(), size_t(icc.size()));
    if (vips_icc_transform(tagged.get(), &raw, "srgb", "embedded", TRUE, "depth", 8, nullptr)) {
        vips_error_clear();
        return nullptr;
    }
    return raw;
}

// CMYK samples (4 bands of 8 bits, 0 = no ink) through the ICC profile their
// file carries, into sRGB as a colour-managed reader shows them: taken as
// plain inks, a press profile's greys come out cyan. Null when the profile is
// no CMYK profile or libvips cannot use it.
QImage srgbThroughProfile(VipsImage* cmyk, const QByteArray& icc)
{
    ensureVips();
    VipsPtr rgb(srgbOfCmyk(cmyk, icc));
    if (!rgb || rgb->Bands != 3 || rgb->BandFmt != VIPS_FORMAT_UCHAR)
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

} // namespace

QImage srgbOfInks(const uchar* inks, int width, int height, const QByteArray& icc)
{
    ensureVips();
    VipsPtr view(vips_image_new_from_memory(inks, size_t(width) * size_t(height) * 4, width, height, 4,
                                            VIPS_FORMAT_UCHAR));
    if (!view) {
        vips_error_clear();
        return {};
    }
    return srgbThroughProfile(view.get(), icc);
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

namespace {

// The rows of a CMYK JPEG libvips opened (raw, taken over), as streamCmykJpegRows hands them on.
JpegRows cmykRows(VipsImage* raw, QImageIOHandler::Transformations turn, const QString& workFolder,
                  const std::function<void(int width, int height)>& begin,
                  const std::function<void(const uchar* rows, int count)>& sink)
{
    VipsPtr cmyk(raw);
    const void* data = nullptr;
    size_t length = 0;
    if (cmyk->Bands != 4 || !vips_image_get_typeof(cmyk.get(), VIPS_META_ICC_NAME) ||
        vips_image_get_blob(cmyk.get(), VIPS_META_ICC_NAME, &data, &length))
        return JpegRows::Refused;
    VipsPtr rgb(srgbOfCmyk(cmyk.get(), QByteArray(static_cast<const char*>(data), qsizetype(length))));
    if (!rgb || rgb->Bands != 3 || rgb->BandFmt != VIPS_FORMAT_UCHAR)
        return JpegRows::Refused;
    GObjectPtr<VipsRegion> region(vips_region_new(rgb.get()));
    if (!region) {
        vips_error_clear();
        return JpegRows::Refused;
    }
    const int w = rgb->Xsize, h = rgb->Ysize;
    const size_t rowBytes = size_t(w) * 3;
    // The next rows of the page, in page order.
    int next = 0;
    const auto readBand = [&](uchar* band, int rows) {
        VipsRect area{0, next, w, rows};
        if (vips_region_prepare(region.get(), &area)) {
            vips_error_clear();
            return false;
        }
        for (int i = 0; i < rows; ++i)
            std::memcpy(band + rowBytes * size_t(i), VIPS_REGION_ADDR(region.get(), 0, next + i), rowBytes);
        next += rows;
        return true;
    };
    // Turned, the rows go through a work file, all decoded before any is handed on.
    return handOnPackedRows(w, h, turn, turn != QImageIOHandler::TransformationNone, workFolder, readBand,
                            [] { return true; }, begin, sink);
}

} // namespace

JpegRows streamCmykJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn, const QString& workFolder,
                            const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink)
{
    ensureVips();
    VipsImage* raw = nullptr;
    // Sequential: libvips decodes only the rows asked for, and a few before them.
    if (vips_jpegload_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()), &raw, "access",
                             VIPS_ACCESS_SEQUENTIAL, nullptr)) {
        vips_error_clear();
        return JpegRows::Refused;
    }
    return cmykRows(raw, turn, workFolder, begin, sink);
}

JpegRows streamCmykJpegFileRows(int fd, QImageIOHandler::Transformations turn, const QString& workFolder,
                                const std::function<void(int width, int height)>& begin,
                                const std::function<void(const uchar* rows, int count)>& sink)
{
    ensureVips();
    // Through the descriptor itself (libvips reads a copy of it from where it stands): no name to look up.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return JpegRows::Refused;
    GObjectPtr<VipsSource> source(vips_source_new_from_descriptor(fd));
    VipsImage* raw = nullptr;
    if (!source || vips_jpegload_source(source.get(), &raw, "access", VIPS_ACCESS_SEQUENTIAL, nullptr)) {
        vips_error_clear();
        return JpegRows::Refused;
    }
    return cmykRows(raw, turn, workFolder, begin, sink);
}

// ---------------------------------------------------------------- libvips

void ensureVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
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

// ---------------------------------------------------------------- writing

QByteArray encodeColourJpeg(const QImage& image, int quality, int dpiX, int dpiY)
{
    ensureVips();
    QImage rgb32 = image;
    if (image.hasAlphaChannel()) {
        rgb32 = QImage(image.size(), QImage::Format_RGB32);
        if (rgb32.isNull())
            RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
        rgb32.fill(Qt::white);
        QPainter(&rgb32).drawImage(0, 0, image);
    } else if (image.format() != QImage::Format_RGB32) {
        rgb32 = image.convertToFormat(QImage::Format_RGB32);
    }
    if (rgb32.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    const auto fail = [](const char* what) {
        RAISE_ERROR(kErrFileAccess,
                    QStringLiteral("Cannot encode the image (%1): %2").arg(QLatin1String(what), vipsErrorText()));
    };
    VipsPtr bgra(vips_image_new_from_memory(rgb32.constBits(), size_t(rgb32.sizeInBytes()), rgb32.width(),
                                            rgb32.height(), 4, VIPS_FORMAT_UCHAR));
    if (!bgra)
        fail("memory");
    // 32-bit pixels lie in memory as B, G, R, X on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the band order assumes little-endian 32-bit pixels");
    VipsPtr band[3];
    for (int i = 0; i < 3; ++i) {
        VipsImage* one = nullptr;
        if (vips_extract_band(bgra.get(), &one, 2 - i, nullptr))
            fail("bands");
        band[i].reset(one);
    }
    VipsImage* bands[3] = {band[0].get(), band[1].get(), band[2].get()};
    VipsImage* joined = nullptr;
    if (vips_bandjoin(bands, &joined, 3, nullptr))
        fail("bands");
    VipsPtr rgb(joined);
    const int dx = dpiX > 0 ? dpiX : 72;
    const int dy = dpiY > 0 ? dpiY : dx;
    VipsImage* tagged = nullptr;
    if (vips_copy(rgb.get(), &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, "xres", dx / 25.4, "yres", dy / 25.4,
                  nullptr))
        fail("resolution");
    VipsPtr out(tagged);
    void* buf = nullptr;
    size_t len = 0;
    if (vips_jpegsave_buffer(out.get(), &buf, &len, "Q", quality, "strip", TRUE, "subsample_mode",
                             VIPS_FOREIGN_SUBSAMPLE_ON, nullptr))
        fail("JPEG");
    QByteArray bytes(static_cast<const char*>(buf), qsizetype(len));
    g_free(buf);
    // libvips leaves out the JFIF header that carries the resolution; put it
    // in as libjpeg writes it (version 1.01, dots per inch).
    if (bytes.startsWith("\xFF\xD8") && !bytes.startsWith("\xFF\xD8\xFF\xE0")) {
        const auto be16 = [](int v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); };
        const QByteArray app0 = QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01", 12) + be16(std::min(dx, 65535)) +
                                be16(std::min(dy, 65535)) + QByteArray(2, '\0');
        bytes.insert(2, app0);
    }
    return bytes;
}

QByteArray encodeGif(const QImage& image)
{
    ensureVips();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    VipsPtr in(vips_image_new_from_memory_copy(rgb.constBits(), size_t(rgb.sizeInBytes()), rgb.width(), rgb.height(), 3,
                                               VIPS_FORMAT_UCHAR));
    // Rows of a QImage are 4-byte aligned; copy row by row when they carry padding.
    if (in && rgb.bytesPerLine() != rgb.width() * 3) {
        in.reset();
        QByteArray packed(qsizetype(rgb.width()) * 3 * rgb.height(), '\0');
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(packed.data() + qsizetype(y) * rgb.width() * 3, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        in.reset(vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()), rgb.width(), rgb.height(),
                                                 3, VIPS_FORMAT_UCHAR));
    }
    if (!in)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the GIF image: %1").arg(vipsErrorText()));
    void* buf = nullptr;
    size_t len = 0;
    const int rc = vips_gifsave_buffer(in.get(), &buf, &len, nullptr);
    in.reset();
    if (rc != 0 || !buf)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the GIF image: %1").arg(vipsErrorText()));
    QByteArray bytes(static_cast<const char*>(buf), qsizetype(len));
    g_free(buf);
    return bytes;
}

} // namespace imagecodecs
