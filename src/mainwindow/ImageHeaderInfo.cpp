/*
 * Picks image facts out of headers by fixed offsets and stores them in a clsImageHeaderInfo.
 * ReadAnyHeader chooses a reader from the first bytes, and the reader pulls small zero-padded
 * Chunks from a ByteSource. Because padding looks like real zeros, a reader compares against
 * size() where a cut-off header must be refused. The private TIFF, PNG and JPEG readers do not
 * reset the fields, so they must be reached through ReadJPEG_TIFF_PNG_Header, which does. A false
 * result can leave some fields filled, so callers must test the result before using them.
 */
#include "mainwindow/ImageHeaderInfo.h"

#include "engine/FileNames.h"
#include "engine/PictureFile.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------- byte sources

int64_t MemoryByteSource::read(int64_t offset, uint8_t* out, int64_t n) const
{
    if (n <= 0)
        return 0;
    // Cleared before the range test, so a failed or short read still leaves defined zeros. The
    // parsers depend on this, since they ignore the returned count.
    std::memset(out, 0, size_t(n));
    if (offset < 0 || offset >= size_)
        return 0;
    // The offset is already known to lie inside the data, so the subtraction stays positive. With
    // 10 bytes, offset 8 and n 4, two bytes are copied and the last two stay zero.
    const int64_t got = std::min(n, size_ - offset);
    std::memcpy(out, data_ + offset, size_t(got));
    return got;
}

struct FileByteSource::Impl {
    // Const reads move this handle's position, so one source must not be read by two threads at
    // once.
    mutable QFile file;
    bool open = false;
};

FileByteSource::FileByteSource(const QString& path) : d_(std::make_unique<Impl>())
{
    // Never a pipe (it would wait for a writer for ever) nor another user's planted link.
    d_->file.setFileName(path);
    // An empty result counts as opened. Failure is not raised here: size() then gives 0 and reads
    // give zeros, so callers test isOpen() themselves.
    d_->open = picturefile::tryOpen(d_->file, path).isEmpty();
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
FileByteSource::~FileByteSource() = default;

bool FileByteSource::isOpen() const { return d_->open; }

int64_t FileByteSource::size() const { return d_->open ? d_->file.size() : 0; }

int64_t FileByteSource::read(int64_t offset, uint8_t* out, int64_t n) const
{
    if (n <= 0)
        return 0;
    std::memset(out, 0, size_t(n));
    if (!d_->open || offset < 0 || offset >= d_->file.size() || !d_->file.seek(offset))
        return 0;
    const qint64 got = d_->file.read(reinterpret_cast<char*>(out), n);
    // QFile reports an error as -1, which becomes "nothing read".
    return got < 0 ? 0 : got;
}

// ---------------------------------------------------------------- helpers

namespace {

// Reads n bytes at offset into a small buffer; zeros past the end.
template <int N>
struct Chunk {
    uint8_t b[N] = {};
    Chunk() = default;
    // The count read is dropped, so a Chunk alone cannot tell missing bytes from stored zeros.
    Chunk(const ByteSource& src, int64_t offset) { src.read(offset, b, N); }
};

uint16_t get16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
uint32_t get32(const uint8_t* p, bool big)
{
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint64_t get64(const uint8_t* p, bool big)
{
    return big ? uint64_t(get32(p, true)) << 32 | get32(p + 4, true)
               : uint64_t(get32(p + 4, false)) << 32 | get32(p, false);
}

// Values past the 32-bit signed range are clamped rather than overflowing.
int32_t clamp32(double v)
{
    // NaN, infinities and negatives all become 0, since converting a double outside the int range
    // is undefined.
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return v >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(v);
}
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max())); }
// Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t roundHalfEven(double v) { return clamp32(std::nearbyint(v)); }

// C4, C8 and CC lie in the range but carry no frame size; reading them as frames would give a
// false width and height.
bool isFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

[[noreturn]] void raiseOpenError(const QString& path, SourcePlace where = SourcePlace::current())
{
    // Looks at the path again only to choose the error. A folder exists, so it gets the access
    // error.
    if (!QFileInfo::exists(path))
        throw RuntimeError(kErrFileNotFound, fncMissingFileText(path), where);
    throw RuntimeError(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path), where);
}

} // namespace

// ---------------------------------------------------------------- GIF and BMP

void clsImageHeaderInfo::ReadGIF_BMP_Header(const QString& sFileName)
{
    FileByteSource file(sFileName);
    // Raised before any field is reset, so after an exception the object still holds its earlier
    // values.
    if (!file.isOpen() || QFileInfo(sFileName).isDir())
        raiseOpenError(sFileName);
    ReadGIF_BMP_Header(file);
}

void clsImageHeaderInfo::ReadGIF_BMP_Header(const ByteSource& src)
{
    m_Height = 0;
    m_Width = 0;
    m_BitsPerPixel = 0;
    // 32 bytes cover the furthest field used, the BMP bit count at 28. With neither signature the
    // size stays zero, which is how a caller sees failure; dpi and the grey flag are not touched
    // here.
    const Chunk<32> h(src, 0);
    if (std::memcmp(h.b, "GIF", 3) == 0) {
        m_Width = MakeWord(h.b[6], h.b[7]);
        m_Height = MakeWord(h.b[8], h.b[9]);
        // The low three bits hold the colour table's depth less one: 0xF7 gives 7 + 1 = 8.
        m_BitsPerPixel = uint8_t((h.b[10] & 7) + 1);
    }
    if (h.b[0] == 'B' && h.b[1] == 'M') {
        // The info header's own length tells which layout follows.
        const uint32_t headerSize = get32(h.b + 14, false);
        if (headerSize == 12) {
            // OS/2 core header: 16-bit sizes.
            m_Width = get16(h.b + 18, false);
            m_Height = get16(h.b + 20, false);
            m_BitsPerPixel = uint8_t(std::min<uint16_t>(get16(h.b + 24, false), 255));
        } else {
            // 32-bit signed sizes; a top-down bitmap stores a negative height.
            m_Width = clamp32(std::abs(int64_t(int32_t(get32(h.b + 18, false)))));
            // Widened to 64 bits before abs, because the lowest 32-bit value has no positive twin.
            // A stored -100 gives 100.
            m_Height = clamp32(std::abs(int64_t(int32_t(get32(h.b + 22, false)))));
            m_BitsPerPixel = uint8_t(std::min<uint16_t>(get16(h.b + 28, false), 255));
        }
    }
}

// ---------------------------------------------------------------- JPEG, TIFF, PNG

bool clsImageHeaderInfo::ReadJPEG_TIFF_PNG_Header(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists())
        return false;
    // The reset follows the test for a missing path, so a missing file keeps the earlier values
    // while a folder or unreadable file leaves zeros.
    m_Height = 0;
    m_BitsPerPixel = 0;
    m_Width = 0;
    m_dpi = 0;
    m_IsGray = false;
    if (info.isDir())
        return false;
    FileByteSource file(FileName);
    if (!file.isOpen())
        return false;
    return ReadJPEG_TIFF_PNG_Header(file);
}

bool clsImageHeaderInfo::ReadJPEG_TIFF_PNG_Header(const ByteSource& src)
{
    m_Height = 0;
    m_BitsPerPixel = 0;
    m_Width = 0;
    m_dpi = 0;
    m_IsGray = false;
    if (src.size() <= 0)
        return false;
    // Two bytes only choose the reader; the TIFF and PNG readers check the rest of their
    // signatures themselves.
    const Chunk<2> sig(src, 0);
    if (sig.b[0] == 'I' && sig.b[1] == 'I')
        return ReadTIFFHeader(src, false);
    if (sig.b[0] == 'M' && sig.b[1] == 'M')
        return ReadTIFFHeader(src, true);
    if (sig.b[0] == 0xFF && sig.b[1] == 0xD8)
        return ReadJPEGHeader(src);
    if (sig.b[0] == 0x89 && sig.b[1] == 0x50)
        return ReadPNGHeader(src);
    return false;
}

bool clsImageHeaderInfo::ReadTIFFHeader(const ByteSource& src, bool big)
{
    // Walks the first directory only, gathering tags into locals. The fields are written after the
    // loop, so a refusal leaves them as they were.
    const int64_t size = src.size();
    const Chunk<16> head(src, 0);
    // Classic TIFF, or BigTIFF: version 43, 8-byte offsets and counts, 20-byte entries.
    const uint16_t version = get16(head.b + 2, big);
    const bool bigTiff = version == 43 && get16(head.b + 4, big) == 8 && get16(head.b + 6, big) == 0;
    if (version != 42 && !bigTiff)
        return false;
    const int countSize = bigTiff ? 8 : 2;
    const int entrySize = bigTiff ? 20 : 12;
    const int fieldAt = bigTiff ? 12 : 8; // the value or its offset, within an entry
    const uint64_t fieldSize = bigTiff ? 8 : 4;
    const uint64_t first = bigTiff ? get64(head.b + 8, big) : get32(head.b + 4, big);
    // Compared unsigned before the cast, so a huge 64-bit offset cannot turn negative or overflow
    // the sum. An offset inside the file header is refused too.
    if (first < uint64_t(bigTiff ? 16 : 8) || first > uint64_t(size) || int64_t(first) + countSize > size)
        return false;
    const int64_t ifd = int64_t(first);
    const Chunk<8> countBytes(src, ifd);
    // No more entries than the file holds.
    const uint64_t listed = bigTiff ? get64(countBytes.b, big) : get16(countBytes.b, big);
    // Bounds the loop whatever count is listed: with 100 bytes and a classic directory at 8, (100
    // - 8 - 2) / 12 allows 7 entries.
    const int64_t count = int64_t(std::min<uint64_t>(listed, uint64_t(size - ifd - countSize) / uint64_t(entrySize)));

    // These stand when the tags are absent: one sample of one bit.
    uint32_t bitsPerSample = 1, samples = 1;
    double resolution = 0;
    bool haveUnit = false;
    uint8_t unit = 0;
    uint64_t width = 0, height = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t entryAt = ifd + countSize + i * entrySize;
        // 20 bytes fit either layout; for a classic entry the last 8 belong to what follows and
        // are not used.
        const Chunk<20> e(src, entryAt);
        const uint16_t tag = get16(e.b, big);
        const uint16_t type = get16(e.b + 2, big);
        const uint64_t n = bigTiff ? get64(e.b + 4, big) : get32(e.b + 4, big);
        const uint8_t* field = e.b + fieldAt;
        // BYTE, SHORT, LONG, RATIONAL, LONG8: values that fit the field sit in it
        // (in either byte order from its first byte), longer ones where it points.
        const uint64_t typeSize = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : type == 5 || type == 16 ? 8 : 0;
        // Dividing avoids overflow from a huge n. Three SHORTs do not fit a classic field (3 > 4 /
        // 2) but do fit a BigTIFF one (3 <= 8 / 2).
        const bool inside = typeSize != 0 && n <= fieldSize / typeSize;
        // Read only when the value lies elsewhere: a seek away costs the file's buffer.
        Chunk<8> data;
        if (typeSize != 0 && !inside)
            data = Chunk<8>(src, int64_t(std::min<uint64_t>(bigTiff ? get64(field, big) : get32(field, big),
                                                           uint64_t(size))));
        const uint8_t* v = inside || typeSize == 0 ? field : data.b;
        // Only the first value of a list is taken, so bits 8, 8, 8 yield 8 and the sample count
        // multiplies it later. An unlisted type is read as 32 bits from the field itself.
        const uint64_t value = type == 1 ? v[0] : type == 3 ? get16(v, big) : type == 16 ? get64(v, big) : get32(v, big);
        switch (tag) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 258:
            bitsPerSample = uint32_t(value);
            break;
        case 277:
            samples = uint32_t(value);
            break;
        case 282: {
            // Eight bytes from v are in bounds in both layouts: a BigTIFF field ends exactly at
            // byte 20 of the entry.
            const uint32_t num = get32(v, big), den = get32(v + 4, big);
            resolution = type != 5 || den == 0 ? 0.0 : double(num) / double(den);
            break;
        }
        case 296:
            haveUnit = true;
            unit = uint8_t(value);
            break;
        default:
            break;
        }
    }
    m_Width = int32_t(std::min<uint64_t>(width, uint64_t(std::numeric_limits<int32_t>::max())));
    m_Height = int32_t(std::min<uint64_t>(height, uint64_t(std::numeric_limits<int32_t>::max())));
    // Without the tag TIFF's resolution unit is the inch.
    if (!haveUnit || unit == 2)
        m_dpi = roundHalfEven(resolution);
    else
        m_dpi = clamp32(std::trunc(resolution * 2.54));
    // Multiplied in 64 bits and capped, as a plain cast would turn 256 into 0.
    m_BitsPerPixel = uint8_t(std::min<uint64_t>(uint64_t(bitsPerSample) * samples, 255));
    return true;
}

bool clsImageHeaderInfo::ReadPNGHeader(const ByteSource& src)
{
    const int64_t size = src.size();
    const Chunk<8> sig(src, 0);
    // The caller has matched the first two bytes; these are the other six.
    if (std::memcmp(sig.b + 2, "NG\r\n\x1A\n", 6) != 0)
        return false;
    int64_t pos = 8;
    while (pos + 8 <= size) {
        const Chunk<8> head(src, pos);
        const int64_t length = get32(head.b, true);
        const char* type = reinterpret_cast<const char*>(head.b + 4);
        // Tested before the length, so a file cut within its pixel data still reads. The size and
        // pHYs chunks come before IDAT, so nothing wanted lies further on.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return true;
        // The 12 bytes are length, type and checksum. An IHDR at 8 with 13 bytes of data puts the
        // next chunk at 33.
        if (length > size - pos - 12)
            return false; // chunk runs past the end of the file
        if (std::memcmp(type, "IHDR", 4) == 0) {
            const Chunk<13> d(src, pos + 8);
            m_Width = clamp32(int64_t(get32(d.b, true)));
            m_Height = clamp32(int64_t(get32(d.b + 4, true)));
            // Samples a pixel stores by colour type: grey, -, RGB, palette index, grey and alpha, RGBA.
            static constexpr uint8_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
            // An unlisted colour type gives 0, which the next line counts as one sample. RGBA at 8
            // bits gives 32.
            const uint8_t samples = d.b[9] < 7 ? kSamples[d.b[9]] : 0;
            m_BitsPerPixel = uint8_t(std::min(d.b[8] * std::max<int>(samples, 1), 255));
            m_IsGray = d.b[9] == 0 || d.b[9] == 4;
        } else if (std::memcmp(type, "pHYs", 4) == 0) {
            const Chunk<9> d(src, pos + 8);
            // Unit 1 is the metre: 11811 per metre times 0.0254 is 299.9994, rounded to 300.
            if (d.b[8] == 1)
                m_dpi = roundHalfEven(double(get32(d.b, true)) * 0.0254);
        }
        pos += 12 + length;
    }
    return false;
}

bool clsImageHeaderInfo::ReadJPEGHeader(const ByteSource& src)
{
    // Steps from marker to marker, starting after the two-byte start marker. Damage ends the walk
    // but the result is still true, so the size may be zero.
    const int64_t size = src.size();
    int components = 0;
    int64_t pos = 2;
    // Every step moves forward, so the walk ends within the file.
    while (pos < size) {
        const Chunk<4> m(src, pos);
        if (m.b[0] != 0xFF)
            break;
        const uint8_t marker = m.b[1];
        if (marker == 0xFF) { // fill byte
            pos += 1;
            continue;
        }
        // These markers stand alone, with no length after them.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or the image data follows
            break;
        const int64_t length = get16(m.b + 2, true);
        // The length counts its own two bytes, so a smaller one is invalid.
        if (length < 2)
            break;
        if (marker == 0xE0) {
            const Chunk<10> d(src, pos + 4);
            const uint16_t density = get16(d.b + 8, true);
            // 12 is the length field plus the ten bytes used here. Unit 1 is per inch and 2 per
            // centimetre; any other leaves dpi unset.
            if (length >= 12) {
                if (d.b[7] == 1)
                    m_dpi = density;
                else if (d.b[7] == 2)
                    m_dpi = roundHalfEven(density * 2.54);
            }
        } else if (isFrameMarker(marker) && length >= 8) {
            // The first byte, the sample precision, is not used; the bit depth below comes from
            // the component count alone.
            const Chunk<6> d(src, pos + 4);
            m_Height = get16(d.b + 1, true);
            m_Width = get16(d.b + 3, true);
            components = d.b[5];
            m_IsGray = components == 1;
        }
        pos += 2 + length;
    }
    // For a JPEG, a dpi of 1 can mean that no density was found.
    if (m_dpi == 0)
        m_dpi = 1;
    // Any count but 1 or 4 gives 24, including 0 when no frame was met.
    m_BitsPerPixel = components == 1 ? 8 : components == 4 ? 32 : 24;
    return true;
}

// ---------------------------------------------------------------- PCX, PSD, WBMP

void clsImageHeaderInfo::clear()
{
    m_Width = 0;
    m_Height = 0;
    m_BitsPerPixel = 0;
    m_dpi = 0;
    m_IsGray = false;
}

bool clsImageHeaderInfo::ReadPCX_PSD_Header(const ByteSource& src)
{
    clear();
    const Chunk<128> h(src, 0);
    if (std::memcmp(h.b, "8BPS", 4) == 0) {
        // Version 1 (PSD) or 2 (PSB), then channels, height, width, depth and colour mode, big-endian.
        const uint16_t version = get16(h.b + 4, true);
        // 26 bytes is the whole PSD header; without this test a cut one would read as zeros.
        if (src.size() < 26 || (version != 1 && version != 2))
            return false;
        const uint16_t channels = get16(h.b + 12, true);
        m_Height = clamp32(int64_t(get32(h.b + 14, true)));
        m_Width = clamp32(int64_t(get32(h.b + 18, true)));
        // Unsigned 32-bit arithmetic holds even 65535 times 65535, which would overflow an int.
        // Three channels of 8 bits give 24.
        m_BitsPerPixel = uint8_t(std::min<uint32_t>(uint32_t(channels) * get16(h.b + 22, true), 255));
        const uint16_t mode = get16(h.b + 24, true);
        // Greyscale and duotone.
        m_IsGray = mode == 1 || mode == 8;
        return true;
    }
    // Manufacturer 10, RLE or no encoding; the window's corners are inclusive.
    if (h.b[0] != 10 || h.b[2] > 1 || src.size() < 128)
        return false;
    const int xMin = get16(h.b + 4, false), yMin = get16(h.b + 6, false);
    const int xMax = get16(h.b + 8, false), yMax = get16(h.b + 10, false);
    if (xMax < xMin || yMax < yMin)
        return false;
    // Corners 0 and 639 give 640.
    m_Width = xMax - xMin + 1;
    m_Height = yMax - yMin + 1;
    // Bits per plane times planes, a plane count of 0 being taken as 1: 8 times 3 gives 24.
    m_BitsPerPixel = uint8_t(std::min(h.b[3] * std::max<int>(h.b[65], 1), 255));
    m_dpi = get16(h.b + 12, false);
    return true;
}

bool clsImageHeaderInfo::ReadWBMPHeader(const ByteSource& src)
{
    clear();
    const Chunk<12> h(src, 0);
    // Type 0, a fixed header without extensions, then width and height as
    // multi-byte numbers (seven bits a byte, the high bit says more follow).
    if (h.b[0] != 0 || (h.b[1] & 0x80) != 0)
        return false;
    // Shared by both calls of number, so the height starts where the width stopped. Two numbers of
    // at most five bytes end at 12, the chunk's size.
    int pos = 2;
    auto number = [&](int32_t& out) {
        int64_t v = 0;
        for (int n = 0; n < 5 && pos < 12; ++n) {
            const uint8_t b = h.b[pos++];
            // The bytes 0x81 0x20 give 1 * 128 + 32 = 160.
            v = v << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) {
                out = clamp32(v);
                // Refuses a number completed by the zero padding rather than by real bytes.
                return pos <= src.size();
            }
        }
        return false;
    };
    int32_t w = 0, hgt = 0;
    if (!number(w) || !number(hgt) || w == 0 || hgt == 0)
        return false;
    // Stored only once both numbers are good, so a refusal leaves the cleared state.
    m_Width = w;
    m_Height = hgt;
    m_BitsPerPixel = 1;
    m_IsGray = true;
    return true;
}

bool clsImageHeaderInfo::ReadAnyHeader(const ByteSource& src, bool wbmpByName)
{
    clear();
    const Chunk<4> sig(src, 0);
    // If this fails after filling some fields, ReadPCX_PSD_Header clears them before its own
    // attempt.
    if (ReadJPEG_TIFF_PNG_Header(src))
        return true;
    if (std::memcmp(sig.b, "GIF", 3) == 0 || (sig.b[0] == 'B' && sig.b[1] == 'M')) {
        ReadGIF_BMP_Header(src);
        // The GIF and BMP reader returns nothing, so success is judged by the size.
        return m_Width > 0 && m_Height > 0;
    }
    if (ReadPCX_PSD_Header(src))
        return true;
    // Tried last and only on request, because two loosely checked bytes could match many other
    // files.
    return wbmpByName && ReadWBMPHeader(src);
}

QString fncHeaderResolutionText(const QString& path)
{
    FileByteSource file(path);
    if (!file.isOpen() || QFileInfo(path).isDir())
        return {};
    // The name matters only for WBMP; the other kinds are told by content whatever the extension.
    const QString ext = QFileInfo(path).suffix().toLower();
    clsImageHeaderInfo header;
    if (!header.ReadAnyHeader(file, ext == QLatin1String("wbmp") || ext == QLatin1String("wbm")) ||
        header.Width() <= 0 || header.Height() <= 0)
        return {};
    return QStringLiteral("%1 x %2 x %3").arg(header.Width()).arg(header.Height()).arg(int(header.BitsPerPixel()));
}
