#include "engine/JpegCodec.h"
#include "engine/CodecFacts.h"
#include "engine/ImageCodecs.h"

#include <QColorSpace>
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <jpeglib.h>
#include <vector>

namespace imagecodecs {

// ---- colour JPEG straight into 32-bit rows

namespace {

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

// The decoder set on bytes and the header read, keeping the markers named.
// Only C state changes between setjmp and a longjmp back.
bool readJpegHeader(JpegReading& r, const QByteArray& bytes, std::initializer_list<int> keptMarkers = {})
{
    if (setjmp(r.jump))
        return false;
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)(bytes.size()));
    for (const int marker : keptMarkers)
        jpeg_save_markers(&r.info, marker, 0xFFFF);
    return jpeg_read_header(&r.info, TRUE) == JPEG_HEADER_OK;
}

// 8-bit three-component (YCbCr or RGB) data: what the packed rows take.
bool colourJpegHeader(const jpeg_decompress_struct& info)
{
    return info.num_components == 3 && info.data_precision == 8 &&
           (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
}

// Header and decoder set up for 8-bit three-component (YCbCr or RGB) data,
// into 32-bit rows or, packed, 24-bit ones; with greyToo, packed rows of an
// 8-bit grey JPEG too, each sample taken for red, green and blue.
// Only C state changes between setjmp and a longjmp back.
bool startColourJpeg(JpegReading& r, const QByteArray& bytes, bool packed, bool greyToo = false)
{
    if (!readJpegHeader(r, bytes, {JPEG_COM, JPEG_APP0 + 2}))
        return false;
    if (setjmp(r.jump))
        return false;
    const bool grey = greyToo && packed && r.info.num_components == 1 && r.info.data_precision == 8 &&
                      r.info.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && !colourJpegHeader(r.info))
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

// Ends the decoding; true when libjpeg found no fault in the image and gave no warning.
bool finishJpeg(JpegReading& r)
{
    if (setjmp(r.jump))
        return false;
    jpeg_finish_decompress(&r.info);
    return r.errors.num_warnings == 0;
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

} // namespace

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

std::unique_ptr<SpilledJpegRows> spillPackedRows(int w, int h, QImageIOHandler::Transformations turn,
                                                 const QString& workFolder,
                                                 const std::function<bool(uchar* band, int rows)>& readBand)
{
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
        if (!readBand(band.data(), rows))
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
    return spilled;
}

void streamSpilledRows(const SpilledJpegRows& spilled, const std::function<void(int width, int height)>& begin,
                       const std::function<void(const uchar* rows, int count)>& sink)
{
    begin(spilled.width(), spilled.height());
    std::vector<uchar> out(size_t(spilled.width()) * 3 * kSpillBand);
    for (int r0 = 0; r0 < spilled.height(); r0 += kSpillBand) {
        const int n = std::min(kSpillBand, spilled.height() - r0);
        spilled.read(r0, n, out.data());
        sink(out.data(), n);
    }
}

std::unique_ptr<SpilledJpegRows> spillColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn,
                                                     const QString& workFolder)
{
    JpegReading r;
    if (!startColourJpeg(r, bytes, true, true))
        return {};
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    const qsizetype rowBytes = qsizetype(w) * 3;
    // Nothing is handed on yet: a page libjpeg faults takes the loading path, which tells it.
    std::unique_ptr<SpilledJpegRows> spilled = spillPackedRows(
        w, h, turn, workFolder, [&](uchar* band, int rows) { return readRowBand(r, band, rowBytes, rows); });
    if (!spilled || !finishJpeg(r))
        return {};
    return spilled;
}

JpegRows handOnPackedRows(int w, int h, QImageIOHandler::Transformations turn, bool spill, const QString& workFolder,
                          const std::function<bool(uchar* band, int rows)>& readBand,
                          const std::function<bool()>& allRead,
                          const std::function<void(int width, int height)>& begin,
                          const std::function<void(const uchar* rows, int count)>& sink)
{
    if (spill) {
        // Nothing is handed on yet: a faulty page takes the loading path, which tells it.
        const std::unique_ptr<SpilledJpegRows> spilled = spillPackedRows(w, h, turn, workFolder, readBand);
        if (!spilled || !allRead())
            return JpegRows::Refused;
        streamSpilledRows(*spilled, begin, sink);
        return JpegRows::Written;
    }
    // Rows come in the order they go out (mirrored at most): none is held.
    begin(w, h);
    constexpr int kBand = 32;
    std::vector<uchar> band(size_t(w) * 3 * kBand);
    for (int y = 0; y < h;) {
        const int rows = std::min(kBand, h - y);
        // Damaged data past the header comes as warnings, its rows as the
        // decoder makes them, as the loader's other path has them too.
        if (!readBand(band.data(), rows))
            return JpegRows::Broken;
        if (turn & QImageIOHandler::TransformationMirror)
            mirrorPackedRows(band.data(), w, rows);
        sink(band.data(), rows);
        y += rows;
    }
    // Every row is out: what follows the image data changes none of them.
    allRead();
    return JpegRows::Written;
}

JpegRows streamColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn, const QString& workFolder,
                              const std::function<void(int width, int height)>& begin,
                              const std::function<void(const uchar* rows, int count)>& sink)
{
    JpegReading r;
    if (!startColourJpeg(r, bytes, true, true))
        return JpegRows::Refused;
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    const qsizetype rowBytes = qsizetype(w) * 3;
    // A turn that takes rows out of decoding order goes through a work file,
    // so the page is never held whole.
    return handOnPackedRows(
        w, h, turn, bool(turn & (QImageIOHandler::TransformationRotate90 | QImageIOHandler::TransformationFlip)),
        workFolder, [&](uchar* band, int rows) { return readRowBand(r, band, rowBytes, rows); },
        [&] { return finishJpeg(r); }, begin, sink);
}

namespace {

// An 8-bit grey JPEG set up to decode as grey. Only C state changes between
// setjmp and a longjmp back.
bool startGreyJpeg(JpegReading& r, const QByteArray& bytes)
{
    if (!readJpegHeader(r, bytes))
        return false;
    if (setjmp(r.jump))
        return false;
    if (r.info.num_components != 1 || r.info.data_precision != 8 || r.info.jpeg_color_space != JCS_GRAYSCALE)
        return false;
    r.info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&r.info);
    return r.info.output_components == 1 && r.errors.num_warnings == 0;
}

} // namespace

JpegRows streamGreyJpegRows(const QByteArray& bytes, bool greyRows, const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink)
{
    JpegReading r;
    if (!startGreyJpeg(r, bytes))
        return JpegRows::Refused;
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    begin(w, h);
    constexpr int kBand = 32;
    std::vector<uchar> grey(size_t(w) * kBand);
    std::vector<uchar> rgb(greyRows ? 0 : size_t(w) * 3 * kBand);
    for (int y = 0; y < h;) {
        const int rows = std::min(kBand, h - y);
        // Damaged data past the header comes as warnings, its rows as
        // libjpeg makes them, as the loader has them too.
        if (!readRowBand(r, grey.data(), w, rows))
            return JpegRows::Broken;
        if (greyRows) {
            sink(grey.data(), rows);
            y += rows;
            continue;
        }
        uchar* d = rgb.data();
        for (size_t i = 0; i < size_t(w) * size_t(rows); ++i, d += 3)
            d[0] = d[1] = d[2] = grey[i];
        sink(rgb.data(), rows);
        y += rows;
    }
    finishJpeg(r);
    return JpegRows::Written;
}

namespace {

// A CMYK JPEG without a profile, decoded as Qt's reader decodes it (libjpeg's
// defaults; YCCK comes as CMYK). Refused when it carries any ICC segment:
// the loader reads those through their profile. Only C state changes
// between setjmp and a longjmp back.
bool startPlainCmykJpeg(JpegReading& r, const QByteArray& bytes)
{
    if (!readJpegHeader(r, bytes, {JPEG_APP0 + 2}))
        return false;
    if (setjmp(r.jump))
        return false;
    if (r.info.num_components != 4 || r.info.data_precision != 8 || r.info.out_color_space != JCS_CMYK)
        return false;
    for (jpeg_saved_marker_ptr m = r.info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 12 && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0)
            return false;
    jpeg_start_decompress(&r.info);
    return r.info.output_components == 4 && r.errors.num_warnings == 0;
}

// Rows of such a JPEG as Qt's reader turns its inks into colour: each of the
// first three samples scaled by the fourth (the inverted samples Adobe's
// files store), into packed 24-bit rows.
bool readPlainCmykBand(JpegReading& r, uchar* inks, uchar* band, int w, int rows)
{
    if (setjmp(r.jump))
        return false;
    for (int i = 0; i < rows; ++i) {
        JSAMPROW row = inks;
        if (jpeg_read_scanlines(&r.info, &row, 1) != 1)
            return false;
        uchar* d = band + qsizetype(w) * 3 * i;
        for (const uchar* s = inks; s < inks + qsizetype(w) * 4; s += 4, d += 3) {
            const int k = s[3];
            d[0] = uchar(k * s[0] / 255);
            d[1] = uchar(k * s[1] / 255);
            d[2] = uchar(k * s[2] / 255);
        }
    }
    return true;
}

} // namespace

JpegRows streamPlainCmykJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn,
                                 const QString& workFolder, const std::function<void(int width, int height)>& begin,
                                 const std::function<void(const uchar* rows, int count)>& sink)
{
    JpegReading r;
    if (!startPlainCmykJpeg(r, bytes))
        return JpegRows::Refused;
    const int w = int(r.info.output_width), h = int(r.info.output_height);
    std::vector<uchar> inks(size_t(w) * 4);
    // Turned, the rows go through a work file, all decoded before any is handed on.
    return handOnPackedRows(
        w, h, turn, turn != QImageIOHandler::TransformationNone, workFolder,
        [&](uchar* band, int rows) { return readPlainCmykBand(r, inks.data(), band, w, rows); },
        [&] { return finishJpeg(r); }, begin, sink);
}

JpegHead readJpegHeadFacts(const QByteArray& head)
{
    JpegReading r;
    JpegHead facts;
    if (!readJpegHeader(r, head))
        return {};
    if (setjmp(r.jump))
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

} // namespace imagecodecs
