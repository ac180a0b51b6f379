/*
 * Turns TIFF pages into Decoded images and writes a QImage out as one uncompressed TIFF page, both
 * through libtiff handles whose messages are silenced. loadTiffPage picks the directory, checks
 * the header against the file's length, then offers the page to three narrow readers and leaves
 * what they decline to libtiff's RGBA reader. A reader answers false before it has touched the
 * result, and raises once it has accepted a page whose data proves damaged. The state they share
 * is the handle's current directory: tags and scanlines are taken from it, so it must be set
 * before anything else is asked. Pages after the first come from a file kept open per thread,
 * while the first page and the header queries open the file for themselves.
 */
#include "engine/TiffCodec.h"
#include "engine/CodecFacts.h"
#include "engine/ImageCodecs.h"
#include "engine/VipsCodec.h"
#include "engine/DeepSamples.h"

#include "engine/FileReplace.h"
#include "engine/LibraryHandles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace imagecodecs {

// ---------------------------------------------------------------- TIFF

namespace {

// The 1 tells libtiff that the message has been dealt with, so it does not go on to the
// process-wide handlers that print to stderr.
int silentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

namespace {

// libtiff's I/O over a descriptor someone else owns, at an offset of its own:
// reads and writes go by pread and pwrite, so the owner's offset stays.
struct DescriptorIo {
    int fd;
    // Starts at 0 wherever the owner's own offset stands; reads, writes and seeks of this handle
    // move it.
    toff_t at = 0;
};

// Reads at io->at and moves on by what really arrived, so a short read leaves the position right
// for the next one. An interrupted call is repeated; at the end (0) or on an error (-1) the
// position stays, and libtiff gets the count as it is.
tmsize_t descriptorRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* io = static_cast<DescriptorIo*>(h);
    ssize_t n;
    do
        n = ::pread(io->fd, buffer, size_t(size), off_t(io->at));
    while (n < 0 && errno == EINTR);
    if (n > 0)
        io->at += toff_t(n);
    return tmsize_t(n);
}

// The counterpart of descriptorRead: a partial write advances by the bytes written and its count
// goes back to libtiff, which compares it with what it asked for.
tmsize_t descriptorWrite(thandle_t h, void* buffer, tmsize_t size)
{
    auto* io = static_cast<DescriptorIo*>(h);
    ssize_t n;
    do
        n = ::pwrite(io->fd, buffer, size_t(size), off_t(io->at));
    while (n < 0 && errno == EINTR);
    if (n > 0)
        io->at += toff_t(n);
    return tmsize_t(n);
}

// A failed fstat counts as an empty file, since this callback has no way to report an error.
toff_t descriptorSize(thandle_t h)
{
    struct stat st {};
    return ::fstat(static_cast<DescriptorIo*>(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

// toff_t is unsigned, so a backward seek arrives as a huge number and the sum wraps to the right
// place: from 100, an offset of -10 gives 90. Nothing is clamped; a position past the end shows up
// at the next read.
toff_t descriptorSeek(thandle_t h, toff_t offset, int whence)
{
    auto* io = static_cast<DescriptorIo*>(h);
    const toff_t base = whence == SEEK_CUR ? io->at : whence == SEEK_END ? descriptorSize(h) : 0;
    io->at = base + offset;
    return io->at;
}

// libtiff calls this when the handle is closed, which ends the DescriptorIo that openTiffNamed
// allocated for it.
int descriptorClose(thandle_t h)
{
    delete static_cast<DescriptorIo*>(h); // the descriptor stays its owner's
    return 0;
}

// 0 says that the file cannot be mapped, so libtiff falls back to descriptorRead.
int descriptorMap(thandle_t, tdata_t*, toff_t*) { return 0; }

// Has nothing to undo, as descriptorMap maps nothing, but libtiff wants the pair.
void descriptorUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

TIFF* openTiffNamed(const QString& path, const char* mode, TIFFOpenOptions* opts)
{
    // A negative result means an ordinary name, which libtiff opens itself; otherwise the
    // descriptor is used but not owned here.
    const int fd = filereplace::descriptorWithoutProc(path);
    if (fd < 0)
        return TIFFOpenExt(QFile::encodeName(path).constData(), mode, opts);
    // A new file starts empty, as opening the name to write would make it.
    if (mode[0] == 'w' && ::ftruncate(fd, 0) != 0)
        return nullptr;
    // Belongs to the TIFF handle once the open succeeds, and is freed by descriptorClose; after a
    // failed open it is still ours to delete.
    auto* io = new DescriptorIo{fd};
    TIFF* t = TIFFClientOpenExt(QFile::encodeName(path).constData(), mode, io, descriptorRead, descriptorWrite,
                                descriptorSeek, descriptorClose, descriptorSize, descriptorMap, descriptorUnmap, opts);
    if (!t)
        delete io; // libtiff closes only what it opened
    return t;
}

// The handlers are set on this one handle through its options rather than process-wide, so other
// users of libtiff keep theirs. A failed open gives an empty TiffPtr, which callers must test
// before use.
TiffPtr openTiff(const QString& path)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silentTiffHandler, nullptr);
    // No single buffer beyond what the largest accepted image needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxPixels) * 4 + 4096);
    TIFF* t = openTiffNamed(path, "r", opts);
    // libtiff copies the options while opening, so they can go at once whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

namespace {

// Loops and endless chains end here; libtiff also refuses looping IFDs.
constexpr int kMaxTiffPages = 65535;

// Starts at 1 because opening the file has already read the first directory. The handle is left at
// the end of the chain, so it must be repositioned before pixels are read from it.
int countDirectories(TIFF* t)
{
    int n = 1;
    while (n < kMaxTiffPages && TIFFReadDirectory(t))
        ++n;
    return n;
}

} // namespace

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
    // Both arrays belong to libtiff and hold one entry a strip or tile; they are valid while this
    // directory stays current.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(t, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) || !offsets ||
        !TIFFGetField(t, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        // The offset is tested first so that the subtraction cannot wrap below zero. In a file of
        // 1000 bytes, a strip at 900 with 200 bytes fails because 200 > 100.
        if (offsets[i] > uint64_t(fileSize) || counts[i] > uint64_t(fileSize) - offsets[i])
            return false;
        total += counts[i];
    }
    // The length of compressed data cannot be told from the image size, so lying inside the file
    // is the whole test for it; tiles get the same treatment.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE || tiled)
        return true;
    uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    // With separate planes a scanline covers a single sample, hence the factor spp below. For 100
    // x 50 pixels of 8-bit RGB both layouts need 15000 bytes: 300 * 50, or 100 * 50 * 3.
    const tmsize_t row = TIFFScanlineSize(t);
    if (row <= 0)
        return false;
    const uint64_t needed = uint64_t(row) * h * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
    return total >= needed;
}

namespace {

// The multipage TIFF being read page by page on this thread, kept open with its
// directory offsets in chain order. libtiff walks the whole chain of a freshly
// opened file to place any page after the first, so opening the file anew for
// every page made splitting it quadratic in its pages.
struct SplitTiff {
    QString path;
    // Size and modification time tell a file rewritten in place, which keeps its device and inode,
    // from the one that was opened.
    qint64 size = -1;
    qint64 modified = 0;
    // The file itself: a descriptor's name (/proc/self/fd/N) differs from
    // page to page and reaches another file once N is reused.
    dev_t device = 0;
    ino_t inode = 0;
    TiffPtr tif;
    // Entry n - 1 is where the directory of page n starts, so its size is also the page count.
    std::vector<toff_t> offsets;
};

// One slot a thread: a TIFF handle carries its current directory and must not be shared, and this
// way no lock is needed. Asking for another file replaces the one held.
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
    // Stays all zero when stat fails; inode 0 is not accepted as a match below, so such a file is
    // opened anew.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st = {};
    // Told by its inode, not its name: each page is read through a descriptor of its own.
    if (file.tif && st.st_ino != 0 && file.size == info.size() && file.modified == modified &&
        file.device == st.st_dev && file.inode == st.st_ino)
        return file;
    // Empties the slot before the new open, so a failure leaves no stale handle or offsets behind.
    file = SplitTiff();
    file.tif = openTiff(path);
    if (!file.tif)
        return file;
    TIFF* t = file.tif.get();
    // Opening has made the first directory current; the loop adds the others. The handle then
    // stands at the end of the chain, so a caller must choose its directory before reading.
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

void tiffDpi(TIFF* t, Decoded& d)
{
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Pixels per centimetre times 2.54 are pixels per inch: 118.11 becomes 300. Without an
    // absolute unit the numbers give just an aspect ratio, and the factor 0 discards them.
    const double factor = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr))
        d.dpiX = roundDpi(xr * factor);
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr))
        d.dpiY = roundDpi(yr * factor);
    // A file with a horizontal resolution alone is taken to have square pixels.
    if (d.dpiY == 0)
        d.dpiY = d.dpiX;
}

// entries must not exceed 1 << BitsPerSample, the length of libtiff's three map arrays; the
// callers pass 2 for one-bit pages and 1 << bps for the others.
QList<QRgb> tiffPalette(TIFF* t, int entries)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Palette image without a colour map"));
    // Some writers store 8-bit values in the 16-bit map.
    bool eightBit = true;
    // The whole map is judged together: a single value above 255 proves it to be 16-bit, and then
    // every entry is scaled down.
    for (int i = 0; i < entries; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255)
            eightBit = false;
    const auto level = [eightBit](uint16_t v) { return eightBit ? int(v) : int(deepsamples::eightBitOf(v)); };
    QList<QRgb> table;
    for (int i = 0; i < entries; ++i)
        table << qRgb(level(r[i]), level(g[i]), level(b[i]));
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
    // One sample of at most 8 bits fits the byte-sized output pixels and keeps the shifts below
    // within one input byte.
    const bool small = spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8);
    if (!((grey || palette) && small) && !rgb)
        return false;

    const tmsize_t lineSize = TIFFScanlineSize(t);
    // Bytes of a row rounded up to whole ones: 10 bilevel pixels need (10 + 7) / 8 = 2. A libtiff
    // line shorter than this is declined, since the copies and the unpacking below read this many
    // bytes from the buffer.
    const qint64 needed = (qint64(w) * bps * spp + 7) / 8;
    if (lineSize <= 0 || lineSize < needed)
        return false;
    // Sized by libtiff's line length, not by needed, because TIFFReadScanline fills the full line.
    QByteArray line(lineSize, '\0');
    auto* buf = reinterpret_cast<uchar*>(line.data());

    QImage img;
    if (bps == 1 && spp == 1) {
        // The bits are copied unchanged and the colour table gives them their meaning, so
        // MinIsWhite just swaps the two colours.
        img = QImage(int(w), int(h), QImage::Format_Mono);
        if (palette)
            img.setColorTable(tiffPalette(t, 2));
        else if (photo == PHOTOMETRIC_MINISWHITE)
            img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        else
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if (palette) {
        img = QImage(int(w), int(h), QImage::Format_Indexed8);
        // A full table of 1 << bps colours, so that no sample value can point past its end.
        img.setColorTable(tiffPalette(t, 1 << bps));
    } else if (grey) {
        img = QImage(int(w), int(h), QImage::Format_Grayscale8);
    } else {
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        // The first extra sample decides. Associated alpha means colours already multiplied by it;
        // any other kind is read as straight alpha.
        const bool premultiplied = extraCount > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
        // These Qt formats hold their bytes in the order R, G, B(, A), as the TIFF line does, so
        // rows can be copied without swapping.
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
        // Each row address is asked for anew because Qt pads its rows to 4 bytes, so they do not
        // lie needed bytes apart.
        uchar* dst = img.scanLine(int(y));
        if (bps == 1 && spp == 1) {
            std::memcpy(dst, buf, size_t(needed));
        } else if (palette || grey) {
            for (uint32_t x = 0; x < w; ++x) {
                // Samples are packed from the high bit down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half of that byte.
                const qint64 bit = qint64(x) * bps;
                int v = (buf[bit >> 3] >> (8 - bps - (bit & 7))) & maxValue;
                if (grey) {
                    // Stretches the level to the full range: at 2 bits, 2 becomes 2 * 255 / 3 =
                    // 170. Palette samples skip this, as they are indexes and not brightness.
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

// The nominal bits a pixel to report, chosen by the kind of page, not by its exact sample size.
// Four samples with one extra give 3 colours plus alpha, so 32; 2-bit grey is reported as 4.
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
    // Exactly four inks must remain once the extra samples are taken off, so 5 samples with 1
    // extra pass. INKSET_CMYK is needed because the ink order C, M, Y, K is assumed from here on.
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
    // Samples a pixel in one line: a separate plane holds one, an interleaved line holds the extra
    // samples too, which have to be stepped over.
    const int inLine = separate ? 1 : spp;
    const tmsize_t lineSize = TIFFScanlineSize(t);
    if (lineSize <= 0 || lineSize < tmsize_t(qint64(w) * inLine * bps / 8))
        return false;
    std::vector<uchar> inks;
    try {
        // Four bytes a pixel for the whole page; loadTiffPage has already held w * h to
        // kMaxPixels.
        inks.resize(size_t(w) * h * 4);
    } catch (const std::bad_alloc&) {
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    }
    std::vector<uchar> line(static_cast<size_t>(lineSize));
    // Separate planes are read one after the other, each filling its own ink in every pixel.
    // Planes after the fourth hold extra samples and are not read.
    for (int plane = 0; plane < (separate ? 4 : 1); ++plane)
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(t, line.data(), y, uint16_t(plane)) < 0)
                RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
            uchar* dst = inks.data() + size_t(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x)
                for (int c = separate ? plane : 0; c < (separate ? plane + 1 : 4); ++c) {
                    // Index in samples, not bytes. Interleaved with 5 samples a pixel, K (c = 3)
                    // of pixel 2 is sample 2 * 5 + 3 = 13; in a plane it is just x.
                    const size_t at = size_t(x) * inLine + (separate ? 0 : c);
                    uint16_t v = 0;
                    if (bps == 8) {
                        v = line[at];
                    } else {
                        std::memcpy(&v, line.data() + at * 2, 2); // libtiff gives host order
                        // Scales to 8 bits with rounding, by adding half the divisor: 32768
                        // becomes 8388607 / 65535 = 128, and 65535 becomes 255.
                        v = uint16_t((uint32_t(v) * 255 + 32767) / 65535);
                    }
                    dst[size_t(x) * 4 + c] = uchar(v);
                }
        }
    QImage image;
    if (isCmykProfile(icc))
        image = srgbOfInks(inks.data(), int(w), int(h), icc);
    // Reached with no image for 16-bit inks without a CMYK profile, and when the conversion
    // through the profile yields none.
    if (image.isNull()) {
        image = QImage(int(w), int(h), QImage::Format_RGB32);
        if (image.isNull())
            RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
        for (uint32_t y = 0; y < h; ++y) {
            const uchar* s = inks.data() + size_t(y) * w * 4;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < w; ++x, s += 4) {
                // Light left by black, then dimmed by each ink: K = 55 gives k = 200, and C = 100
                // then gives red 200 * 155 / 255 = 121.
                const int k = 255 - s[3];
                out[x] = qRgb(k * (255 - s[0]) / 255, k * (255 - s[1]) / 255, k * (255 - s[2]) / 255);
            }
        }
    }
    d.image = image;
    return true;
}

} // namespace

QSize tiffDeclaredSize(const QString& path)
{
    TiffPtr t = openTiff(path);
    uint32_t w = 0, h = 0;
    if (!t || !TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h))
        return {};
    // A header may claim up to 2^32 - 1 either way; the clamp keeps such a size from turning
    // negative in QSize's int, so it still compares as huge.
    return QSize(int(std::min<uint32_t>(w, INT_MAX)), int(std::min<uint32_t>(h, INT_MAX)));
}

bool tiffDataInFile(const QString& path, qint64 fileSize)
{
    TiffPtr t = openTiff(path);
    return t && tiffDataPresent(t.get(), fileSize);
}

// 0 stands for a file that does not open as a TIFF; one that opens has at least one page. The
// count stops at kMaxTiffPages.
int tiffPageCount(const QString& path)
{
    TiffPtr t = openTiff(path);
    return t ? countDirectories(t.get()) : 0;
}

void tiffHeaderDpi(TIFF* t, int& dpiX, int& dpiY)
{
    // A throwaway result, so that unit conversion and the fallback for a missing vertical value
    // stay in tiffDpi alone.
    Decoded d;
    tiffDpi(t, d);
    dpiX = d.dpiX;
    dpiY = d.dpiY;
}

namespace {

// A 16-bit grey page (one sample a pixel, strips) as Grayscale8, each level
// rounded; false for any other page. Raises when its data is damaged.
bool readTiffGrey16(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photo, QImage* out)
{
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // libtiff's RGBA reader keeps only the high byte of these.
    if (bps != 16 || spp != 1 || (photo != PHOTOMETRIC_MINISBLACK && photo != PHOTOMETRIC_MINISWHITE) || TIFFIsTiled(t))
        return false;
    const tmsize_t lineSize = TIFFScanlineSize(t);
    // Two bytes a pixel must be in the line, or the loop below would read past the samples libtiff
    // delivered.
    if (lineSize <= 0 || lineSize < tmsize_t(qint64(w) * 2))
        return false;
    QImage img(int(w), int(h), QImage::Format_Grayscale8);
    if (img.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    // Rounded up to whole 16-bit elements, so that a line of an odd number of bytes still fits: 7
    // bytes get 4 elements.
    std::vector<uint16_t> line(size_t(lineSize + 1) / 2);
    const bool inverted = photo == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
        uchar* dst = img.scanLine(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = deepsamples::eightBitOf(line[x]); // libtiff gives host order
            dst[x] = inverted ? uchar(255 - v) : v;
        }
    }
    *out = img;
    return true;
}

} // namespace

// Pages count from 1, and anything below 2 reads the first. A page that cannot be decoded raises,
// but one beyond kMaxPixels comes back marked abandoned, with its depth and no pixels.
Decoded loadTiffPage(const QString& path, int page)
{
    Decoded d;
    d.format = QStringLiteral("tiff");
    // Keeps the first page's handle open until return; t merely borrows from here or from the
    // thread's slot.
    TiffPtr own;
    TIFF* t = nullptr;
    // The file stays open for its next page and is closed after its last one.
    struct CloseAfterLast {
        // Set once the last page is found to be the one wanted. Being a destructor, the closing
        // also happens when decoding that page raises.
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
        // Goes straight to the directory by its stored offset, so the chain is not walked again.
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
    // Photometric has no default in libtiff, so a page without it is judged by its samples: three
    // or more are RGB, fewer are grey with 0 as black.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo))
        photo = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (spp == 0 || bps == 0 || bps > 64)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("TIFF page with impossible samples"));

    // Depth is capped at 8 bits a sample because the decoded image is 8-bit: 16-bit RGB reports
    // 24. More extra samples than samples is nonsense and would make the colour count negative, so
    // it counts as none.
    d.depth = tiffDepth(bps > 8 ? 8 : bps, spp, photo, extraCount > spp ? 0 : extraCount);
    if (qint64(w) * qint64(h) > kMaxPixels) {
        d.abandoned = true;
        return d;
    }
    // Must come before the readers, which allocate by the header's size.
    if (!tiffDataPresent(t, filereplace::sizeOfReach(path)))
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Damaged TIFF image data: the image lies past the end of the file"));
    tiffDpi(t, d);

    // The first reader that accepts ends the chain. Damage raises instead of returning false, so a
    // broken page is not tried again by the next reader.
    if (readTiffNative(t, w, h, bps, spp, photo, d) || readTiffCmyk(t, w, h, bps, spp, photo, d) ||
        readTiffGrey16(t, w, h, bps, spp, photo, &d.image))
        return d;

    // libtiff writes its reason here and expects room for 1024 characters.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Unsupported TIFF page: %1").arg(QString::fromLocal8Bit(message)));
    // TIFFReadRGBAImage gives R,G,B,A bytes with premultiplied alpha.
    QImage raster(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (raster.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    // TOPLEFT delivers the rows from the top down, as QImage stores them. The final 1 makes
    // libtiff stop at the first error instead of returning a partly filled raster.
    if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(raster.bits()), ORIENTATION_TOPLEFT, 1))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
    const bool alpha = extraCount > 0;
    // Converting to ARGB32 also divides the alpha out of the colours; without extra samples the
    // alpha is opaque and is dropped.
    d.image = raster.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return d;
}

// ---------------------------------------------------------------- writing

namespace {

// Compares the colours without their alpha byte. An empty table passes, and the bits are then
// written as they are.
bool isBlackAndWhite(const QImage& mono)
{
    for (const QRgb c : mono.colorTable())
        if ((c & 0xFFFFFF) != 0 && (c & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

} // namespace

// Brings the image to one of four layouts (bilevel, grey, palette, RGB with or without alpha),
// sets the tags to match and writes the rows. A failure to open or write ends in an exception;
// source itself is left unchanged.
void writeTiff(const QImage& source, const QString& target, int dpiX, int dpiY, bool durable)
{
    QImage img = source;
    uint16_t spp = 1, bps = 8, photo = PHOTOMETRIC_MINISBLACK;
    switch (img.format()) {
    case QImage::Format_Mono:
        // Two colours other than black and white are written as a palette:
        // as black and white they would lose their colours.
        if (!isBlackAndWhite(img)) {
            // Leaves bps at 8, so the two colours become entries 0 and 1 of a 256-entry map.
            img = img.convertToFormat(QImage::Format_Indexed8);
            photo = PHOTOMETRIC_PALETTE;
            break;
        }
        bps = 1;
        photo = PHOTOMETRIC_MINISBLACK;
        // Bit 1 must mean white for MinIsBlack.
        if (img.colorCount() == 2 && qGray(img.color(0)) > qGray(img.color(1))) {
            img = img.copy();
            // Flipping the bits together with the table keeps the look: a white pixel stored as 0
            // becomes 1, which now means white.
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
            // Straight alpha, to agree with the EXTRASAMPLE_UNASSALPHA tag written below.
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
    // Ends by throwing, so the code after a call to it may rely on the handle. The disk-full
    // checks come first, so that they can raise before the general error does. Without a
    // BesideFile the partial work file is removed here.
    auto failed = [&] {
        if (out) {
            out->raiseIfDiskFull();
        } else {
            filereplace::removeWorkFile(target);
            filereplace::raiseIfDiskFull(target, target);
        }
        throw EngineError(kErrFileAccess, QStringLiteral("Cannot write %1").arg(target));
    };
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silentTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silentTiffHandler, nullptr);
    TiffPtr t(openTiffNamed(out ? out->path() : target, "w", opts));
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
    // Has to follow the size and sample tags, because libtiff works out the default strip from the
    // length of a scanline.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpiX > 0 ? dpiX : 72));
    // A missing vertical value follows the horizontal one: 300 and 0 are written as 300 x 300, and
    // with neither both are 72.
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)));
    if (spp == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // libtiff reads 1 << bps = 256 entries from each array, so they have full length even for a
    // short table; the rest stays black.
    std::vector<uint16_t> r(256), g(256), b(256);
    if (photo == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < img.colorCount() && i < 256; ++i) {
            // Times 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 128 becomes 32896.
            r[i] = uint16_t(qRed(img.color(i)) * 257);
            g[i] = uint16_t(qGreen(img.color(i)) * 257);
            b[i] = uint16_t(qBlue(img.color(i)) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    bool ok = true;
    // Stops at the first row that fails. libtiff takes one scanline's bytes from each row, so Qt's
    // padding does not reach the file.
    for (int y = 0; y < img.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), uint32_t(y), 0) >= 0;
    ok = ok && TIFFWriteDirectory(tif);
    // libtiff's close drops the error of its last flush.
    ok = ok && TIFFFlush(tif);
    // Closes the file before it is either removed by failed() or committed, so neither happens
    // while libtiff still holds it.
    t.reset();
    if (!ok)
        failed();
    // The last step, reached when rows, directory and flush have all succeeded, so a failed write
    // does not get committed to the target.
    if (out)
        out->commit();
}
} // namespace imagecodecs
