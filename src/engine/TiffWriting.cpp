// The document writer's TIFF pages, its reading of G4 pages for PDF and the
// in-place rewrite of a TIFF's first page, through libtiff (declared in
// TiffWriting.h and ImageOutput.h).
#include "engine/TiffWriting.h"

#include "engine/FileReplace.h"
#include "engine/PsdResources.h"
#include "engine/TiffCodec.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <tiffio.h>

namespace imageoutput {

namespace {

[[noreturn]] void cannotWrite(const QString& what, SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrFileAccess, what, where);
}

} // namespace

// ---------------------------------------------------------------- TIFF

namespace {

// Returning 1 tells libtiff the message is dealt with, so its global handlers stay silent too.
// Failures show in the return values of the calls alone.
int silentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The caller frees the result, and may do so right after opening, since libtiff copies the
// settings into the handle. The limit on a single allocation is four bytes for each of kMaxPixels
// plus a little room: a damaged count makes the call fail instead of claiming the memory.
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

// pos may lie beyond the data after a seek; the count is then clamped to 0 and libtiff sees the
// end of the file.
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
    // The buffer grows just when the write passes its end. libtiff also goes back to fill in
    // offsets, and such writes replace bytes in place.
    if (m->pos + size > m->data.size())
        m->data.resize(qsizetype(m->pos + size));
    std::memcpy(m->data.data() + m->pos, buf, size_t(size));
    m->pos += size;
    return size;
}

// The position is not checked against the size: memRead and memWrite each deal with one past the
// end.
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemTiff*>(h);
    const qint64 base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    m->pos = base + qint64(off);
    return toff_t(m->pos);
}

// Nothing to release: the MemTiff belongs to the function that opened the handle, which reads its
// data after the close.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemTiff*>(h)->data.size()); }
// 0 means the data cannot be mapped, and libtiff falls back on memRead.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

// Shared by the page writer, the BigTIFF copy and rewriteTiffIfd0, so a tag added here is written,
// copied and edited in all three. Entries must be plain text tags, as those callers hand libtiff a
// single char pointer for each.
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

// The result is empty when the file cannot be opened; no error is raised here, so callers have to
// test it.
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
    // 0 is uncompressed, 1 PackBits and 2 CCITT G4, which codes black and white pages alone.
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
    // A missing horizontal resolution becomes 72, a missing vertical one follows the horizontal:
    // 300 and 0 give 300 by 300.
    const int dpiX = o.dpiX > 0 ? o.dpiX : 72;
    const int dpiY = o.dpiY > 0 ? o.dpiY : dpiX;
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY));
    if (o.documentPage)
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    std::vector<uint16_t> map;
    if (page.kind == OutPage::Kind::Palette) {
        // The colour map is three runs of n 16-bit values, first the reds, then the greens, then
        // the blues. For 8 bits n is 256 and the blue of colour 3 lies at 515. Colours the palette
        // does not have stay black, and those beyond n are left out.
        const int n = 1 << page.bits;
        map.assign(size_t(3 * n), 0);
        for (int i = 0; i < n && i < page.palette.size(); ++i) {
            // 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 0 stays 0.
            map[size_t(i)] = uint16_t(qRed(page.palette[i]) * 257);
            map[size_t(n + i)] = uint16_t(qGreen(page.palette[i]) * 257);
            map[size_t(2 * n + i)] = uint16_t(qBlue(page.palette[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // An empty profile leaves the tag out, as an empty text does for the descriptive tags below.
    const QByteArray icc = profileFor(o.icc, profileComponents(page.kind));
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    if (o.metadata) {
        for (const TiffText& t : descriptiveTiffTags()) {
            const std::string text = fncExifKeyText(*o.metadata, t.exifKey);
            if (!text.empty())
                TIFFSetField(tif, t.tag, text.c_str());
        }
    }
}

// Writes the directory of the page whose rows are done. libtiff then starts an empty one on the
// same handle, so the next page's tags and rows can follow at once.
void finishTiffPage(TIFF* tif)
{
    if (!TIFFWriteDirectory(tif))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
}

} // namespace

// The rows are packed for the whole page first and handed over from top to bottom, the order
// compressed strips need.
void writeTiffPage(TIFF* tif, const OutPage& page, const TiffPageOptions& o)
{
    setTiffPageTags(tif, page, o);
    const QByteArray rows = packRows(page, page.kind == OutPage::Kind::Bilevel);
    // All rows have the same length, so it follows from the total; the max avoids a division by
    // zero for a page without rows.
    const qsizetype rowBytes = rows.size() / std::max(1, page.height);
    for (int y = 0; y < page.height; ++y)
        if (TIFFWriteScanline(tif, const_cast<char*>(rows.constData()) + rowBytes * y, uint32_t(y), 0) < 0)
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
    finishTiffPage(tif);
}

// Tells whether image can go to the QImage overload of writeTiffPage as it is, with no conversion
// to an OutPage. The range of code is tested first, so resolvedColourFormat is not called for a
// code outside -1 to 6.
bool rgbRowsStraight(const QImage& image, int code, bool bilevel)
{
    return !bilevel && code >= -1 && code <= 6 &&
           (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888) &&
           resolvedColourFormat(image, code) == 0;
}

// Carries the kind and size for setTiffPageTags but no pixels; bits and palette keep the defaults
// of OutPage.
OutPage rgbShapeOf(const QImage& image)
{
    OutPage page;
    page.kind = OutPage::Kind::Rgb;
    page.width = image.width();
    page.height = image.height();
    return page;
}

// Takes Format_RGB32 and Format_RGB888 and writes three bytes a pixel without building a packed
// copy of the whole page. Uncompressed pages go out as raw strips, PackBits ones row by row
// through libtiff's coder.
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
            // Copies the pixels and leaves out the padding at the row's end: a row 5 pixels wide
            // has 15 bytes of them.
            std::memcpy(d, rgb32.constScanLine(y), rowBytes);
            return;
        }
        const auto* s = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        for (int x = 0; x < w; ++x, d += 3) {
            const QRgb px = s[x];
            // Shifts rather than a byte copy, so the result is the same on either byte order:
            // 0xFF102030 gives 10 20 30, and the top byte is dropped.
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
        // Brings the value into the page's height, so that it fits the int used below and sizes
        // the buffer sensibly.
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(shape.height));
        // Packed rows without padding between them are a strip already.
        const bool inPlace = packed && size_t(rgb32.bytesPerLine()) == rowBytes;
        std::vector<uchar> strip(inPlace ? 0 : rowBytes * rowsPerStrip);
        // y counts rows and s strips. Ten rows at four a strip go out as strips 0, 1 and 2 with 4,
        // 4 and 2 rows; the last one is written short, not filled up.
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

// Writes a page whose rows arrive in portions. The tags are set here, then add takes the rows in
// any division and finish ends the page. Grey pages go through scanlines even when uncompressed;
// just uncompressed RGB fills strip_, which stays empty otherwise. The handle is not owned and has
// to outlive the writer.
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

// rows holds count rows of rowBytes_ each without padding. row_ and a strip begun are kept between
// calls, so a portion may end in the middle of a strip.
void PackedRowsWriter::add(const uchar* rows, int count)
{
    for (int i = 0; i < count; ++i, rows += rowBytes_) {
        // Tested for each row: those that still fit have been taken when this raises.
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
        // A strip goes out when full or when the page ends. With 10 rows at four a strip that is
        // after rows 4, 8 and 10; the last is strip (10 - 1) / 4 = 2 with two rows.
        if (inStrip + 1 == rowsPerStrip_ || row_ == height_) {
            const uint32_t strip = uint32_t((row_ - 1) / rowsPerStrip_);
            if (TIFFWriteRawStrip(tif_, strip, strip_.data(), tmsize_t(rowBytes_ * size_t(inStrip + 1))) < 0)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF page"));
        }
    }
}

// Has to follow the last add. A page short of rows raises before its directory is written, as its
// tags already promise the full height.
void PackedRowsWriter::finish()
{
    if (row_ != height_)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The page ended after %1 of its %2 rows").arg(row_).arg(height_));
    finishTiffPage(tif_);
}

QByteArray tiffInMemory(const OutPage& page, const TiffPageOptions& options)
{
    // Declared before the handle, so that it is still there when the handle is closed, also when
    // writing raises.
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

// An upper estimate of a page's size in the file, made without coding it. A grey page of 100 by 50
// with one 8-bit sample gives 5000 + 78 + 50 for the pixels, 800 for strips and 67072 for tags:
// 73000 bytes.
qint64 tiffPageBound(const OutPage& page)
{
    // Rounds a row up to whole bytes: 10 pixels of one bit take 2.
    const qint64 rowBytes = (qint64(page.width) * page.bits * page.samplesPerPixel() + 7) / 8;
    const qint64 raw = rowBytes * page.height;
    // PackBits adds at most one byte in 128; a G4 row can take several times
    // its packed size in the worst case.
    const qint64 pixels = page.bits == 1 ? raw * 8 : raw + raw / 64 + page.height;
    // Reckons with a strip for each row, the largest number a page can have.
    const qint64 strips = qint64(page.height) * 16; // offsets and counts, 8 bytes each at most
    const qint64 tags = 64 * 1024 + 3 * 2 * 256;    // directory, resolution, colour map
    return pixels + strips + tags;
}

// The estimate before a page exists, from its size and colour code. A negative width or height, as
// an invalid QSize has, counts as 0. Codes without a case of their own keep the default kind of
// OutPage.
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

// The largest offset 32 bits can hold, 4294967295, unless a test has set a smaller limit to reach
// the change to BigTIFF with little data. Setting 0 or less brings the real limit back.
qint64 classicTiffLimit()
{
    const qint64 test = classicLimitForTest;
    return test > 0 ? test : qint64(0xFFFFFFFFLL);
}

void setClassicTiffLimitForTest(qint64 bytes) { classicLimitForTest = bytes; }

// Copies the pages strip by strip without decoding them. The BigTIFF is returned open, after its
// last copied directory, so that more pages can be added; the classic file is just read. Tags are
// copied by name: one newly set in setTiffPageTags has to be listed here as well, or it is lost in
// the copy.
TiffPtr copyTiffPagesToBigTiff(const QString& classicPath, const QString& bigPath)
{
    TiffPtr in, out;
    // The output is closed before its file is removed, since an open file cannot be deleted on
    // some platforms. cannotWrite throws, so nothing after a call of fail runs.
    const auto fail = [&](const QString& why) {
        out.reset();
        filereplace::removeWorkFile(bigPath);
        cannotWrite(why);
    };
    in = openTiffQuiet(classicPath, "r");
    if (!in)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read %1").arg(classicPath));
    // The 8 in the mode makes libtiff write a BigTIFF, with 64-bit offsets.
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
        // The tags are grouped by the C type libtiff stores through the pointer: 32 bits here,
        // then 16 bits, then float. A tag in the wrong group would have too many or too few bytes
        // written to its variable. A tag the page does not have is skipped.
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
        // The arrays and texts read from here on belong to the input handle and last until its
        // next directory is read; the output takes its own copies when they are set.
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
            // At least one byte, so that an empty strip still has a valid buffer. The vector is
            // used again for each strip and page.
            strip.resize(size_t(std::max<tmsize_t>(size, 1)));
            // The bytes stay as they were coded. That works because compression, row length and
            // rows per strip have been copied first, which gives strip s the same rows in both
            // files.
            if (TIFFReadRawStrip(r, s, strip.data(), size) != size ||
                TIFFWriteRawStrip(w, s, strip.data(), size) != size)
                fail(QStringLiteral("Cannot copy the pages written so far"));
        }
        if (!TIFFWriteDirectory(w))
            fail(QStringLiteral("Cannot copy the pages written so far"));
    } while (TIFFReadDirectory(in.get()));
    return out;
}

// ---------------------------------------------------------------- G4 for PDF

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
    // The buffer sizes below rest on rows of one bit a pixel rounded up to bytes, 2 for a width of
    // 10; other layouts are turned down.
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
    // Decoding undoes the source's own fill order, so a file with the low bit first comes out with
    // the high bit first, as PDF expects.
    TIFFSetField(dst.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // As many rows as the page has, which makes the result a single strip.
    TIFFSetField(dst.get(), TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uchar> rows(size_t(rowBytes) * rowsPerStrip);
    uint32_t y = 0;
    for (uint32_t s = 0; y < h; ++s) {
        // The last strip may be shorter: 100 rows at 64 a strip are read as 64 and 36. Fewer bytes
        // than the rows need mean damaged data, and the function gives up without touching out.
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
    // Strip 0 is cut out of the memory file by its recorded offset and length, which are complete
    // only after the flush. mid copies the bytes, so the stream does not depend on mem; closing
    // dst still writes there afterwards.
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

// Fills out with the G4 data of a page, counted from 1. false means the page does not qualify or
// cannot be read; out is then untouched and no error is raised. A single strip with the high bit
// first is taken as it is, others are joined by joinedG4Strips.
bool pdfImageOfG4Tiff(const QString& path, int page, PdfImage* out, int* dpiX, int* dpiY)
{
    TiffPtr tif(openTiffQuiet(path, "r"));
    if (!tif)
        return false;
    if (page < 1 || !TIFFSetDirectory(tif.get(), tdir_t(page - 1)))
        return false;
    uint32_t w = 0, h = 0;
    // What a missing tag leaves in place. Compression and size start at 0, so a page without them
    // fails the test below.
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
    // Stays -1 when the data is coded anew, as such a stream lies nowhere in the file.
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
    // The resolution is reported only if both pointers are given.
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

// ---------------------------------------------------------------- metadata of a TIFF

// libtiff's close drops the error of its last flush: flush first and check.
void closeChecked(TiffPtr& tif, const QString& path, SourcePlace where)
{
    const bool flushed = TIFFFlush(tif.get()) != 0;
    tif.reset();
    if (!flushed)
        throw EngineError(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path), where);
}

int tiffDescriptor(TIFF* tif) { return TIFFFileno(tif); }

namespace {

// The IPTC block of tag 33723, padded to whole 32-bit words. libtiff 4 takes
// the tag as bytes (UNDEFINED), older ones as words (LONG): the count and the
// word order follow the field this libtiff describes, so the block lands whole
// and byte for byte. Returns the bytes written.
QByteArray setTiffIptc(TIFF* tif, const QByteArray& encoded)
{
    if (encoded.isEmpty()) {
        TIFFUnsetField(tif, TIFFTAG_RICHTIFFIPTC);
        return {};
    }
    const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
    const int width = field ? TIFFDataWidth(TIFFFieldDataType(field)) : 0;
    if (width != 1 && width != 4)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the IPTC data into the TIFF file"));
    QByteArray padded = encoded;
    while (padded.size() % 4)
        padded.append('\0');
    // Kept before the words are swapped, since setPhotoshopIptc needs the bytes as they will lie
    // in the file.
    const QByteArray written = padded;
    // Words are handed over in the machine's order and written in the file's.
    if (width == 4 && TIFFIsByteSwapped(tif))
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(padded.data()), tmsize_t(padded.size() / 4));
    if (!TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(padded.size() / width), padded.data()))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the IPTC data into the TIFF file"));
    return written;
}

// Photoshop-family writers keep IPTC in their resource block too: it gets
// the bytes of tag 33723, or readers would find two different copies. The
// digest is over those bytes, as readers check it against tag 33723.
void setPhotoshopIptc(TIFF* tif, const QByteArray& iptc, bool renewDigest)
{
    uint32_t size = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &size, &data) || !data)
        return;
    // A copy, because the data is libtiff's and is released when the tag is set again.
    // followIptcInTiffXmp copies its packet for the same reason.
    const QByteArray block(static_cast<const char*>(data), qsizetype(size));
    const QByteArray updated = psdresources::withIptcResource(block, iptc, renewDigest);
    if (updated != block && !TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t(updated.size()), updated.constData()))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the IPTC data into the TIFF file"));
}

// The XMP packet of the page libtiff has open following the IPTC's edit
// (followXmp); true when the digest may be renewed.
bool followIptcInTiffXmp(TIFF* tif, const XmpFollower& followXmp)
{
    uint32_t size = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_XMLPACKET, &size, &data) || !data || size == 0)
        return true;
    const QByteArray packet(static_cast<const char*>(data), qsizetype(size));
    const std::optional<QByteArray> updated = followXmp(packet);
    if (!updated)
        return false;
    if (*updated != packet && !TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(updated->size()), updated->constData()))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the XMP data into the TIFF file"));
    return true;
}

} // namespace

// Edits the first page's directory in the file at workPath; path serves for the error messages.
// added must come from tiffexif::append on that same file, run before this opens it, so that the
// offsets lead to directories already there.
void rewriteTiffIfd0(const QString& workPath, const QString& path, const ImageMetadata& meta,
                     const tiffexif::Changes& changes, const tiffexif::Offsets& added, bool iptcChanged,
                     const XmpFollower& followXmp)
{
    TiffPtr tif(openTiffQuiet(workPath, "r+"));
    if (!tif)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the TIFF file"));
    for (const TiffText& t : descriptiveTiffTags()) {
        const std::string text = fncExifKeyText(meta, t.exifKey);
        // An empty text removes the tag, so a field cleared in meta also disappears from the file.
        if (text.empty())
            TIFFUnsetField(tif.get(), t.tag);
        else
            TIFFSetField(tif.get(), t.tag, text.c_str());
    }
    if (iptcChanged) {
        // The XMP comes first because its outcome decides on the digest. setTiffIptc returns the
        // padded bytes it stored, and the resource block gets just those, so that both copies
        // agree.
        const bool followed = followIptcInTiffXmp(tif.get(), followXmp);
        setPhotoshopIptc(tif.get(), setTiffIptc(tif.get(), fncEncodedIptc(meta)), followed);
    }
    if (changes.exif) {
        // Offset 0 means append had nothing to write: the pointer goes too, or it would still lead
        // to the old directory. The GPS pointer is handled alike.
        if (added.exif)
            TIFFSetField(tif.get(), TIFFTAG_EXIFIFD, uint64_t(added.exif));
        else
            TIFFUnsetField(tif.get(), TIFFTAG_EXIFIFD);
    }
    if (changes.gps) {
        if (added.gps)
            TIFFSetField(tif.get(), TIFFTAG_GPSIFD, uint64_t(added.gps));
        else
            TIFFUnsetField(tif.get(), TIFFTAG_GPSIFD);
    }
    // The directory may have grown, so libtiff writes it anew at the file's end and links it in
    // place of the old one. The other pages' directories are not rewritten.
    if (!TIFFRewriteDirectory(tif.get()))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path));
    closeChecked(tif, path);
}

} // namespace imageoutput
