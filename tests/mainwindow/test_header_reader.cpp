// The image header reader over hand-built headers and real files.
#include "mainwindow/ImageHeaderInfo.h"
#include "engine/RuntimeError.h"
#include "mainwindow/FolderListing.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

// Little helper to write header bytes in either byte order.
struct Bytes {
    // The bytes in file order. Tests also edit this vector directly, to insert a fill byte or to
    // cut a finished file short.
    std::vector<uint8_t> b;
    // Steers u16 and u32 from the moment it is set. Bytes already written keep their order, so set
    // it before the first multi-byte value.
    bool big = false;
    Bytes& raw(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Keeps the low eight bits of v, which lets u16 pass its value unmasked for the low byte.
    Bytes& u8(uint32_t v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    // For 0x012C this appends 01 2C when big is set and 2C 01 otherwise.
    Bytes& u16(uint32_t v) { return big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8); }
    // Orders the two halves itself and leaves the bytes within each half to u16, so both steps
    // follow the same flag.
    Bytes& u32(uint32_t v) { return big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// Filled by position in the case tables below, so the order of the fields matters: ok, width,
// height, bits, dpi, grey.
struct Result {
    bool ok;
    int32_t w, h;
    int bits;
    int32_t dpi;
    bool grey;
};

// Reads all the getters even when the reader returned false, so a case can also state what a
// failed read leaves in the object.
Result readJtp(const Bytes& bytes)
{
    clsImageHeaderInfo info;
    MemoryByteSource src(bytes.b.data(), int64_t(bytes.b.size()));
    const bool ok = info.ReadJPEG_TIFF_PNG_Header(src);
    return {ok, info.Width(), info.Height(), info.BitsPerPixel(), info.dpi(), info.IsGray()};
}

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others. The caller's trace,
// where there is one, tells which case failed.
void expectResult(const Result& got, const Result& want)
{
    EXPECT_EQ(got.ok, want.ok);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.dpi, want.dpi);
    EXPECT_EQ(got.grey, want.grey);
}

// ---- JPEG

Bytes jpeg(std::vector<Bytes> segments, bool withScan = true)
{
    Bytes j;
    // The segments are copied in as finished bytes, so this flag affects just the scan header
    // written here. JPEG is big-endian throughout.
    j.big = true;
    j.u8(0xFF).u8(0xD8);
    for (const Bytes& s : segments)
        j.b.insert(j.b.end(), s.b.begin(), s.b.end());
    // The scan header's length of 8 counts its own two bytes and the six zeros. Without a scan the
    // file ends right after the last segment, which the truncation cases rely on.
    if (withScan)
        j.u8(0xFF).u8(0xDA).u16(8).zeros(6).raw("\x12\x34\xFF\x00\x56").u8(0xFF).u8(0xD9);
    return j;
}
// A JFIF APP0 segment with the same density on both axes. Units 0 means a bare aspect ratio, 1
// dots per inch and 2 dots per centimetre.
Bytes jfif(int units, int density)
{
    Bytes s;
    s.big = true;
    // The length 16 covers itself and all that follows: 2 + 5 + 2 + 1 + 4 + 2. The identifier
    // needs the explicit size of 5, because a string built from the plain literal would stop
    // before its zero byte.
    s.u8(0xFF)
        .u8(0xE0)
        .u16(16)
        .raw(std::string("JFIF\0", 5))
        .u8(1)
        .u8(2)
        .u8(units)
        .u16(density)
        .u16(density)
        .u8(0)
        .u8(0);
    return s;
}
// A frame header with 8-bit samples, so the expected depth is 8 times the components: 1 gives 8, 3
// gives 24 and 4 gives 32.
Bytes frame(int marker, int w, int h, int components)
{
    Bytes s;
    s.big = true;
    // Height is stored before width. The length is 8 fixed bytes, its own two included, plus three
    // for each component, so 17 for three components.
    s.u8(0xFF).u8(marker).u16(8 + 3 * components).u8(8).u16(h).u16(w).u8(components);
    for (int c = 0; c < components; ++c)
        s.u8(c + 1).u8(0x11).u8(0);
    return s;
}
// A segment of zeros for the reader to step over. The length field counts itself, so the payload
// is two bytes shorter; the test on length keeps a value below 2 from wrapping to a huge size_t.
Bytes segment(int marker, int length)
{
    Bytes s;
    s.big = true;
    s.u8(0xFF).u8(marker).u16(length).zeros(size_t(length > 2 ? length - 2 : 0));
    return s;
}

TEST(HeaderReader, JpegHeaders)
{
    Bytes fill = frame(0xC0, 10, 20, 3);
    fill.b.insert(fill.b.begin(), 0xFF); // a fill byte before the marker
    // The three-component frame takes 19 bytes. Dropping 12 leaves the marker, length, precision
    // and height, so the case expects height 600 and width 0.
    Bytes cut = jpeg({jfif(1, 72), frame(0xC0, 800, 600, 3)}, false);
    cut.b.resize(cut.b.size() - 12); // frame header cut after the height
    Bytes runaway = jpeg({jfif(1, 96), segment(0xE1, 60000)}, false);
    runaway.b.resize(200); // segment claims far more than the file holds
    // A JPEG is expected to succeed even when no complete frame turns up: the sizes not read stay
    // 0 and the depth stays at 24. Without a usable density the dpi is 1. In dots per centimetre,
    // 118 * 2.54 = 299.72 is expected as 300, so the JPEG path rounds.
    struct Case {
        const char* name;
        Bytes bytes;
        Result want;
    } cases[] = {
        {"baseline", jpeg({jfif(1, 300), frame(0xC0, 640, 480, 3)}), {true, 640, 480, 24, 300, false}},
        {"progressive grey, no JFIF",
         jpeg({segment(0xE1, 30), frame(0xC2, 40000, 300, 1)}),
         {true, 40000, 300, 8, 1, true}},
        {"extended, dots per cm", jpeg({jfif(2, 118), frame(0xC1, 123, 45, 3)}), {true, 123, 45, 24, 300, false}},
        {"lossless CMYK", jpeg({frame(0xC3, 7, 9, 4)}), {true, 7, 9, 32, 1, false}},
        {"aspect only", jpeg({jfif(0, 1), frame(0xC0, 5, 6, 3)}), {true, 5, 6, 24, 1, false}},
        {"fill byte", jpeg({fill}), {true, 10, 20, 24, 1, false}},
        {"cut in the frame header", cut, {true, 0, 600, 24, 72, false}},
        {"runaway segment length", runaway, {true, 0, 0, 24, 96, false}},
        {"no frame before the scan", jpeg({jfif(1, 300)}), {true, 0, 0, 24, 300, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectResult(readJtp(c.bytes), c.want);
    }
}

// ---- TIFF

// One IFD at offset 8 with (tag, type, value) entries, then extra data appended at `extraAt`.
Bytes tiff(bool big, const std::vector<std::array<uint32_t, 3>>& entries, const Bytes& extra = Bytes(),
           uint32_t declaredCount = 0)
{
    Bytes t;
    t.big = big;
    // The eight-byte header: byte order mark, the number 42, and the offset of the IFD, which
    // follows at once at 8.
    t.raw(big ? "MM" : "II").u16(42).u32(8);
    // A nonzero declaredCount replaces the true count, so a file can claim more entries than it
    // holds.
    t.u16(declaredCount ? declaredCount : uint32_t(entries.size()));
    for (const auto& e : entries) {
        // A bits-per-sample value past the IFD is the offset of three shorts.
        const bool array = e[0] == 258 && e[1] == 3 && e[2] >= 8 + 2 + 12 * entries.size();
        // Each entry takes 12 bytes: tag, type, count and a four-byte value. With six entries the
        // IFD's entries end at 82, so a 258 value of 94 is taken as an offset with count 3, while
        // with four entries a value of 8 stays a plain depth.
        t.u16(e[0]).u16(e[1]).u32(array ? 3 : 1);
        // A single short sits in the first two bytes of the value field in both byte orders.
        // Writing it with u32 would put it in the last two bytes of a big-endian file.
        if (e[1] == 3 && !array)
            t.u16(e[2]).u16(0);
        else
            t.u32(e[2]);
    }
    // A next-IFD offset of 0 ends the chain. These four bytes are the last term in afterIfd, so
    // the extra data begins exactly where that function says.
    t.u32(0);
    t.b.insert(t.b.end(), extra.b.begin(), extra.b.end());
    return t;
}

// File offset of the extra data for a given number of entries: 50 for three, 86 for six. The
// argument must match the list handed to tiff, or the offsets in the entries point to the wrong
// bytes.
uint32_t afterIfd(size_t entries) { return uint32_t(8 + 2 + 12 * entries + 4); }

// Eight bytes, numerator first. The bytes are appended to the file as they are, so big must match
// the file's own order.
Bytes rational(bool big, uint32_t num, uint32_t den)
{
    Bytes r;
    r.big = big;
    r.u32(num).u32(den);
    return r;
}

TEST(HeaderReader, TiffHeadersInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // Six entries; the rational and the bits array follow the IFD.
        const uint32_t data = afterIfd(6);
        // The rational 600/2 = 300 fills offsets 86 to 93, and the three shorts start at 94, which
        // is data + 8.
        Bytes extra = rational(big, 600, 2);
        extra.u16(8).u16(8).u16(8);
        // Width 70000 does not fit a short and so uses type 4, while the height uses type 3; both
        // types must be read. Three samples of 8 bits give 24.
        Bytes file =
            tiff(big, {{256, 4, 70000}, {257, 3, 3000}, {258, 3, data + 8}, {277, 3, 3}, {282, 5, data}, {296, 3, 2}},
                 extra);
        expectResult(readJtp(file), {true, 70000, 3000, 24, 300, false});
    }

    // Where the rational lands in the three-entry files below, offset 50.
    const uint32_t one = afterIfd(3);
    // Absent tags leave defaults: size 0, one bit, dpi 0. Here 118 per centimetre is expected as
    // 299, the fraction of 299.72 dropped, unlike in the JPEG table. A zero denominator or an
    // offset past the end gives dpi 0 without failing the read, and an excessive entry count still
    // keeps the entries that are there.
    struct Case {
        const char* name;
        Bytes bytes;
        Result want;
    } cases[] = {
        {"no unit tag means inches",
         tiff(false, {{256, 3, 10}, {257, 3, 20}, {282, 5, afterIfd(3)}}, rational(false, 72, 1)),
         {true, 10, 20, 1, 72, false}},
        {"centimetres",
         tiff(false, {{256, 3, 10}, {282, 5, one}, {296, 3, 3}}, rational(false, 118, 1)),
         {true, 10, 0, 1, 299, false}},
        {"zero denominator",
         tiff(false, {{282, 5, one}, {296, 3, 2}, {258, 3, 1}}, rational(false, 300, 0)),
         {true, 0, 0, 1, 0, false}},
        {"rational past the end", tiff(false, {{282, 5, 999999}, {296, 3, 2}}), {true, 0, 0, 1, 0, false}},
        {"grey 8 bit", tiff(false, {{256, 4, 4}, {257, 4, 4}, {258, 3, 8}, {277, 3, 1}}), {true, 4, 4, 8, 0, false}},
        {"entry count beyond the file",
         tiff(false, {{256, 3, 33}, {257, 3, 44}}, Bytes(), 60000),
         {true, 33, 44, 1, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectResult(readJtp(c.bytes), c.want);
    }

    // The IFD offset 5000 lies beyond this 16-byte file. With no directory to read, the result is
    // a failure with all fields at zero, unlike a directory that merely lacks tags.
    Bytes lost;
    lost.raw("II").u16(42).u32(5000).zeros(8);
    expectResult(readJtp(lost), {false, 0, 0, 0, 0, false});
    // A BigTIFF header alone: version 43, offset size 8, and the 64-bit IFD offset 16 written as
    // two halves. The file is 16 bytes long, so the directory would start exactly at its end.
    Bytes bigTiff;
    bigTiff.raw("II").u16(43).u16(8).u16(0).u32(16).u32(0);
    expectResult(readJtp(bigTiff), {false, 0, 0, 0, 0, false});
}

// ---- PNG

Bytes pngChunk(const std::string& type, const Bytes& data)
{
    // The chunk's length field counts the data alone, not the type or the CRC, so an empty chunk
    // still takes 12 bytes.
    Bytes c;
    c.big = true;
    c.u32(uint32_t(data.b.size())).raw(type);
    c.b.insert(c.b.end(), data.b.begin(), data.b.end());
    return c.u32(0); // CRC, not checked
}
Bytes png(uint32_t w, uint32_t h, int depth, int colour, std::vector<Bytes> more = {}, bool withData = true)
{
    Bytes p;
    p.big = true;
    p.raw("\x89PNG\r\n\x1A\n");
    Bytes ihdr;
    ihdr.big = true;
    // Thirteen bytes: size, depth and colour type, then compression, filter and interlace, all
    // zero.
    ihdr.u32(w).u32(h).u8(depth).u8(colour).u8(0).u8(0).u8(0);
    const Bytes head = pngChunk("IHDR", ihdr);
    p.b.insert(p.b.end(), head.b.begin(), head.b.end());
    for (const Bytes& m : more)
        p.b.insert(p.b.end(), m.b.begin(), m.b.end());
    // The IDAT chunk marks the end of the header part. Leaving it out makes a file that breaks off
    // before any image data.
    if (withData) {
        const Bytes idat = pngChunk("IDAT", Bytes().zeros(3));
        p.b.insert(p.b.end(), idat.b.begin(), idat.b.end());
    }
    return p;
}

TEST(HeaderReader, PngHeaders)
{
    // Unit 1 means per metre: 11811 * 0.0254 = 299.9994, which must be rounded to reach the
    // expected 300.
    Bytes phys;
    phys.big = true;
    phys.u32(11811).u32(11811).u8(1);
    // Unit 0 gives just the ratio of the pixel's sides, so 3 and 2 must not be taken for a
    // resolution and the dpi stays 0.
    Bytes aspect;
    aspect.big = true;
    aspect.u32(3).u32(2).u8(0);
    // The length is close to the largest signed 32-bit value, so adding it to a position in 32
    // bits could overflow. The file holds ten bytes of it.
    Bytes huge;
    huge.big = true;
    huge.u32(0x7FFFFFF0).raw("tEXt").zeros(10);
    // The depth is bits per sample times the channels of the colour type: grey 1, grey with alpha
    // 2, RGB 3, RGBA 4, so RGBA at 16 bits gives 64. A palette image counts its index bits. A file
    // that ends before IDAT fails, yet keeps the size and depth already taken from IHDR.
    struct Case {
        const char* name;
        Bytes bytes;
        Result want;
    } cases[] = {
        {"grey 8", png(70000, 20, 8, 0), {true, 70000, 20, 8, 0, true}},
        {"grey alpha 8", png(3, 4, 8, 4), {true, 3, 4, 16, 0, true}},
        {"grey 16", png(3, 4, 16, 0), {true, 3, 4, 16, 0, true}},
        {"rgb 8 with dpi", png(640, 480, 8, 2, {pngChunk("pHYs", phys)}), {true, 640, 480, 24, 300, false}},
        {"rgba 8", png(5, 5, 8, 6), {true, 5, 5, 32, 0, false}},
        {"rgb 16", png(5, 5, 16, 2), {true, 5, 5, 48, 0, false}},
        {"rgba 16", png(5, 5, 16, 6), {true, 5, 5, 64, 0, false}},
        {"palette 4", png(5, 5, 4, 3), {true, 5, 5, 4, 0, false}},
        {"aspect only", png(5, 5, 8, 2, {pngChunk("pHYs", aspect)}), {true, 5, 5, 24, 0, false}},
        {"empty chunk skipped", png(5, 5, 8, 2, {pngChunk("sRGB", Bytes())}), {true, 5, 5, 24, 0, false}},
        {"ends before the data", png(5, 5, 8, 2, {}, false), {false, 5, 5, 24, 0, false}},
        {"chunk longer than the file", png(5, 5, 8, 2, {huge}, false), {false, 5, 5, 24, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectResult(readJtp(c.bytes), c.want);
    }
    // One wrong letter in the signature. Unlike a PNG that breaks off later, this leaves all
    // fields at zero.
    Bytes notPng;
    notPng.raw("\x89PNx\r\n\x1A\n").zeros(20);
    expectResult(readJtp(notPng), {false, 0, 0, 0, 0, false});
}

// ---- GIF and BMP

TEST(HeaderReader, GifAndBmpHeaders)
{
    // The low three bits of packed hold the colour table size, less one, in bits: 0xF7 gives 7 + 1
    // = 8. The top bit says whether there is a table.
    auto gif = [](int w, int h, int packed) {
        Bytes g;
        g.raw("GIF89a").u16(w).u16(h).u8(packed).zeros(2);
        return g;
    };
    // A 14-byte file header and a 40-byte info header, hence the pixel offset 54. A negative
    // height marks rows stored top-down; the cast keeps its bit pattern, and -480 is expected back
    // as 480.
    auto bmp = [](int32_t w, int32_t h, int bits) {
        Bytes b;
        b.raw("BM").u32(0).u32(0).u32(54).u32(40).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(bits).zeros(24);
        return b;
    };
    // The older 12-byte header stores width and height as 16-bit values, so the reader has to go
    // by the header size. The pixel offset is 14 + 12 = 26.
    Bytes os2;
    os2.raw("BM").u32(0).u32(0).u32(26).u32(12).u16(300).u16(200).u16(1).u16(8);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t w, h;
        int bits;
    } cases[] = {
        {"gif 256 colours", gif(300, 200, 0xF7), 300, 200, 8},
        {"gif without a colour table", gif(2, 3, 0x00), 2, 3, 1},
        {"bmp bottom-up panorama", bmp(40000, 300, 24), 40000, 300, 24},
        {"bmp top-down", bmp(640, -480, 32), 640, 480, 32},
        {"bmp os/2", os2, 300, 200, 8},
        {"neither", Bytes().raw("hello there, not an image"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so the zeros expected for "neither" cannot be hidden by
        // values from the case before.
        clsImageHeaderInfo info;
        info.ReadGIF_BMP_Header(MemoryByteSource(c.bytes.b.data(), int64_t(c.bytes.b.size())));
        EXPECT_EQ(info.Width(), c.w);
        EXPECT_EQ(info.Height(), c.h);
        EXPECT_EQ(info.BitsPerPixel(), c.bits);
    }
}

// ---- files

TEST(HeaderReader, ReadsRealFilesAndRefusesMissingOrEmptyOnes)
{
    QTemporaryDir dir;
    QImage rgb(321, 123, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    // 11811 dots per metre is 300 dpi after rounding, which the JPEG and PNG checks below expect.
    rgb.setDotsPerMeterX(11811);
    rgb.setDotsPerMeterY(11811);
    ASSERT_TRUE(QImageWriter(dir.filePath("a.jpg"), "jpeg").write(rgb));
    ASSERT_TRUE(QImageWriter(dir.filePath("a.png"), "png").write(rgb));
    ASSERT_TRUE(QImageWriter(dir.filePath("a.bmp"), "bmp").write(rgb));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving it at zero length.
    QFile(dir.filePath("empty.png")).open(QIODevice::WriteOnly);

    for (const char* name : {"a.jpg", "a.png"}) {
        SCOPED_TRACE(name);
        clsImageHeaderInfo info;
        EXPECT_TRUE(info.ReadJPEG_TIFF_PNG_Header(dir.filePath(name)));
        EXPECT_EQ(info.Width(), 321);
        EXPECT_EQ(info.Height(), 123);
        EXPECT_EQ(info.BitsPerPixel(), 24);
        EXPECT_EQ(info.dpi(), 300);
    }
    clsImageHeaderInfo bmp;
    bmp.ReadGIF_BMP_Header(dir.filePath("a.bmp"));
    EXPECT_EQ(bmp.Width(), 321);
    EXPECT_EQ(bmp.Height(), 123);

    // The BMP is a sound image, but of a kind this reader does not take, so it is refused just
    // like the absent and the empty file.
    for (const char* name : {"missing.png", "empty.png", "a.bmp"}) {
        SCOPED_TRACE(name);
        clsImageHeaderInfo info;
        EXPECT_FALSE(info.ReadJPEG_TIFF_PNG_Header(dir.filePath(name)));
        EXPECT_EQ(info.Width(), 0);
        EXPECT_EQ(info.Height(), 0);
        EXPECT_EQ(info.BitsPerPixel(), 0);
    }
    // For an absent file this reader throws error 53, where the other one returns false.
    // ADD_FAILURE catches a call that returns normally, which would otherwise pass unnoticed.
    clsImageHeaderInfo missing;
    try {
        missing.ReadGIF_BMP_Header(dir.filePath("missing.gif"));
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

// A BigTIFF as libtiff writes it, in both byte orders: 8-byte offsets and
// counts, and values of up to 8 bytes (three sample sizes, a resolution)
// inside their entries.
TEST(HeaderReader, BigTiffHeadersInBothByteOrders)
{
    QTemporaryDir dir;
    // In the mode, 8 asks libtiff for a BigTIFF and b for big-endian order; without b the host's
    // order is used. The mode also names the file. As in the classic TIFF table, 118 per
    // centimetre is expected as 299.
    const struct {
        const char* mode;
        uint32_t width;
        uint16_t bits, samples, unit;
        float resolution;
        int32_t dpi;
        const char* text;
    } cases[] = {
        {"w8", 70000, 16, 3, RESUNIT_INCH, 300.f, 300, "70000 x 2 x 48"},
        {"w8b", 5, 8, 1, RESUNIT_CENTIMETER, 118.f, 299, "5 x 2 x 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(c.mode)));
        TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), c.mode);
        ASSERT_NE(t, nullptr);
        // The tags must be set before the first scanline is written, because libtiff fixes the
        // image layout at that point.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, c.resolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, c.resolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unit);
        // One zeroed row. The 16-bit RGB case needs 70000 * 3 * 16 / 8 = 420000 bytes.
        std::vector<uint8_t> row(size_t(c.width) * c.samples * c.bits / 8);
        for (uint32_t y = 0; y < 2; ++y)
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
        // Closing writes out the directory, so the file must be closed before the header reader
        // opens it.
        TIFFClose(t);

        clsImageHeaderInfo info;
        EXPECT_TRUE(info.ReadJPEG_TIFF_PNG_Header(path));
        EXPECT_EQ(info.Width(), int32_t(c.width));
        EXPECT_EQ(info.Height(), 2);
        EXPECT_EQ(info.BitsPerPixel(), c.bits * c.samples);
        EXPECT_EQ(info.dpi(), c.dpi);
        EXPECT_EQ(fncHeaderResolutionText(path), QString::fromLatin1(c.text));
    }
}

// ---- PCX, PSD and WBMP

TEST(HeaderReader, PcxPsdAndWbmpHeaders)
{
    // Builds the 128-byte header, with the planes byte at offset 65. The window's corners are
    // inclusive: 10 to 109 is 100 pixels, and 30 to 29 leaves none and is refused. Cutting at 60
    // bytes loses the planes byte.
    auto pcx = [](int xMin, int yMin, int xMax, int yMax, int bits, int planes, size_t size = 128) {
        Bytes p;
        p.u8(10).u8(5).u8(1).u8(uint32_t(bits)).u16(uint32_t(xMin)).u16(uint32_t(yMin)).u16(uint32_t(xMax));
        p.u16(uint32_t(yMax)).u16(150).u16(150).zeros(49).u8(uint32_t(planes)).zeros(62);
        p.b.resize(size);
        return p;
    };
    // PSD is big-endian and stores height before width. The expected depth is channels times
    // depth, alpha included, so four channels of 16 bits give 64. Versions 1 and 2 are accepted;
    // mode 1 is grey.
    auto psd = [](int version, int channels, int h, int w, int depth, int mode) {
        Bytes p;
        p.big = true;
        p.raw("8BPS").u16(uint32_t(version)).zeros(6).u16(uint32_t(channels)).u32(uint32_t(h)).u32(uint32_t(w));
        p.u16(uint32_t(depth)).u16(uint32_t(mode)).zeros(16);
        return p;
    };
    // WBMP sizes hold seven bits per byte, with the top bit set while more bytes follow: 82 2C is
    // 2 * 128 + 44 = 300, and 81 48 is 128 + 72 = 200.
    auto wbmp = [](std::vector<uint8_t> head) {
        Bytes p;
        p.b = std::move(head);
        p.zeros(64);
        return p;
    };
    // The format has no signature beyond its leading zero bytes, so wbmpByName decides whether
    // they are read as WBMP at all. The same bytes are expected to fail without it.
    struct Case {
        const char* name;
        Bytes bytes;
        bool wbmpByName;
        Result want; // ok, w, h, bits, dpi, grey
    } cases[] = {
        {"pcx 8-bit palette", pcx(0, 0, 29, 19, 8, 1), false, {true, 30, 20, 8, 150, false}},
        {"pcx 24-bit in three planes, window not at 0",
         pcx(10, 5, 109, 54, 8, 3),
         false,
         {true, 100, 50, 24, 150, false}},
        {"pcx cut inside its header", pcx(0, 0, 29, 19, 8, 1, 60), false, {false, 0, 0, 0, 0, false}},
        {"pcx window upside down", pcx(30, 0, 29, 19, 8, 1), false, {false, 0, 0, 0, 0, false}},
        {"psd rgb 8", psd(1, 3, 480, 640, 8, 3), false, {true, 640, 480, 24, 0, false}},
        {"psd rgb 16 with alpha", psd(1, 4, 10, 20, 16, 3), false, {true, 20, 10, 64, 0, false}},
        {"psd grey 16", psd(1, 1, 10, 20, 16, 1), false, {true, 20, 10, 16, 0, true}},
        {"psb cmyk", psd(2, 4, 40000, 300, 8, 4), false, {true, 300, 40000, 32, 0, false}},
        {"psd of an unknown version", psd(3, 3, 10, 20, 8, 3), false, {false, 0, 0, 0, 0, false}},
        {"wbmp by its name, sizes of two bytes",
         wbmp({0, 0, 0x82, 0x2C, 0x81, 0x48}),
         true,
         {true, 300, 200, 1, 0, true}},
        {"the same bytes under another name", wbmp({0, 0, 0x82, 0x2C, 0x81, 0x48}), false, {false, 0, 0, 0, 0, false}},
        {"wbmp with extension headers", wbmp({0, 0x80, 7, 5}), true, {false, 0, 0, 0, 0, false}},
        {"wbmp of zero width", wbmp({0, 0, 0, 5}), true, {false, 0, 0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsImageHeaderInfo info;
        const bool ok = info.ReadAnyHeader(MemoryByteSource(c.bytes.b.data(), int64_t(c.bytes.b.size())), c.wbmpByName);
        EXPECT_EQ(ok, c.want.ok);
        EXPECT_EQ(info.Width(), c.want.w);
        EXPECT_EQ(info.Height(), c.want.h);
        EXPECT_EQ(int(info.BitsPerPixel()), c.want.bits);
        EXPECT_EQ(info.dpi(), c.want.dpi);
        EXPECT_EQ(info.IsGray(), c.want.grey);
    }
}

// Files written by ImageMagick: the Resolution text is "W x H x bits" for
// every kind, the bits counting every sample, and both folder views say the same.
TEST(HeaderReader, ResolutionTextIsOneFormForEveryKind)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    const QString colours = QStringLiteral("gradient:red-blue");
    // Sixteen-bit RGB must show as 48 and a two-colour GIF as 1. The PNG colour type is forced to
    // RGB so that convert cannot choose another form.
    const struct {
        const char* file;
        QStringList make; // convert's arguments before the output name
        const char* text;
    } cases[] = {
        {"rgb8.png", {"-size", "7x5", colours, "-depth", "8", "-define", "png:color-type=2"}, "7 x 5 x 24"},
        {"rgb16.png", {"-size", "7x5", colours, "-depth", "16", "-define", "png:color-type=2"}, "7 x 5 x 48"},
        {"rgb16.tif", {"-size", "7x5", colours, "-depth", "16", "-compress", "none"}, "7 x 5 x 48"},
        {"rgb16.psd", {"-size", "7x5", colours, "-depth", "16"}, "7 x 5 x 48"},
        {"rgb8.psd", {"-size", "7x5", colours, "-depth", "8"}, "7 x 5 x 24"},
        {"rgb.pcx", {"-size", "7x5", colours}, "7 x 5 x 24"},
        {"two.gif", {"-size", "7x5", colours, "-colors", "2"}, "7 x 5 x 1"},
        {"rgb.bmp", {"-size", "7x5", colours, "-type", "TrueColor"}, "7 x 5 x 24"},
        {"grey.jpg", {"-size", "7x5", "gradient:", "-colorspace", "Gray", "-type", "Grayscale"}, "7 x 5 x 8"},
        {"mono.wbmp", {"-size", "7x5", colours}, "7 x 5 x 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QProcess convert;
        // Puts convert's error output into the text that readAll returns, so a failed conversion
        // explains itself in the assertion message.
        convert.setProcessChannelMode(QProcess::MergedChannels);
        const QString kind = QFileInfo(path).suffix();
        // The arguments are copied because the case is const and << appends to the list. The
        // "png:" style prefix names the output format outright.
        convert.start(QStringLiteral("convert"), QStringList(c.make) << kind + QLatin1Char(':') + path);
        // Also false when the program cannot be started or runs over a minute; the exit code means
        // something only after this succeeds.
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAll().toStdString();

        EXPECT_EQ(fncHeaderResolutionText(path), QString::fromLatin1(c.text));
        // The row is read afresh for both view modes and must carry the same text as the direct
        // call above.
        for (long view : {0L, 3L}) {
            FolderListOptions options;
            options.viewMode = view;
            const FolderRow row = fncReadFolderRow(path, options);
            EXPECT_TRUE(row.listed) << "view " << view;
            EXPECT_EQ(row.resolution, QString::fromLatin1(c.text)) << "view " << view;
        }
    }
}

} // namespace
