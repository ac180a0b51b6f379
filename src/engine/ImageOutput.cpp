/*
 * Turns images into the sample forms that files store, relinks TIFF pages in place, and builds and
 * writes PDF files. For a PDF, reduce makes an OutPage with one byte per sample, pdfImageOf packs
 * and deflates it (or pdfImageOfJpeg takes JPEG bytes unchanged), and makePdfImagePage builds the
 * page object around the result. Title and page labels are set on the QPDF before it is written.
 * The writers send their file output through CheckedFileOutput, whose byte count also supplies the
 * offsets for the cross-reference table.
 */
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
    // Transparent pixels come out white, and black at half opacity comes out as a middle grey.
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before flat is converted, so that drawing is finished
        // when the pixels are read.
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
        // The weights add up to 1000 and the 500 rounds, so a grey of 90 gives (90000 + 500) /
        // 1000 = 90. Pure red gives 76745 / 1000 = 76.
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
        // Copied row by row because QImage pads its rows to four bytes and the samples are not
        // padded: a width of 5 has a stride of 8.
        for (int y = 0; y < h; ++y)
            std::memcpy(out.data() + qsizetype(y) * w, image.constScanLine(y), size_t(w));
        return out;
    }
    const bool indexed = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
                         image.format() == QImage::Format_Indexed8;
    // A palette with transparent entries is left to the flattening path below, where those entries
    // are laid on white.
    if (indexed && !image.hasAlphaChannel()) {
        const QImage idx = image.convertToFormat(QImage::Format_Indexed8);
        // One luma per palette entry instead of one per pixel. Entries past the end of the colour
        // table stay 0, so an index without a colour reads as black.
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
    // QImage reports a failed allocation as a null image, not as an exception.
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
    // Colours are numbered in the order they first appear, so the index stored here is also the
    // colour's position in page.palette.
    QHash<quint32, int> index;
    bool exact = true;
    for (int y = 0; y < h && exact; ++y) {
        const uchar* s = rgb.constScanLine(y);
        char* dst = page.samples.data() + qsizetype(y) * w;
        for (int x = 0; x < w; ++x, s += 3) {
            const quint32 key = (quint32(s[0]) << 16) | (quint32(s[1]) << 8) | s[2];
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                // The first colour past the limit ends the exact attempt and both loops: with a
                // limit of 16, the seventeenth different colour does. The samples written so far
                // are then incomplete and the quantizer takes over.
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

// Chooses the profile to embed for a page of that many components, or none when the profile is
// damaged or describes another colour model. An RGB profile on a grey page gives nothing, and so
// does any profile on a bilevel page, whose count is 0.
QByteArray profileFor(const QByteArray& icc, int components)
{
    // The header: its size (big-endian) at 0, the colour space at 16, "acsp" at 36.
    if (icc.size() < 132 || icc.mid(36, 4) != "acsp")
        return {};
    // The uchar casts keep a byte of 0x80 or more from being sign-extended into the higher bits.
    const quint32 declared = (quint32(uchar(icc[0])) << 24) | (quint32(uchar(icc[1])) << 16) |
                             (quint32(uchar(icc[2])) << 8) | quint32(uchar(icc[3]));
    // Some writers pad the profile; one cut short is damaged.
    if (declared < 132 || declared > quint32(icc.size()))
        return {};
    // Colour space signatures are four characters long, hence the blank after "RGB".
    const QByteArray space = icc.mid(16, 4);
    const int has = space == "GRAY" ? 1 : space == "RGB " ? 3 : space == "CMYK" ? 4 : 0;
    // The decoders read CMYK through its profile into sRGB, and a grey page
    // made colour has no profile of its own colours left: colour pages say sRGB.
    if ((has == 4 || has == 1) && components == 3) {
        static const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
        return srgb;
    }
    // Padding behind the declared size is cut off, so a 560-byte profile in a 564-byte array is
    // passed on as 560 bytes.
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
    // No colour space has 0 components, so profileFor finds no profile for a bilevel page.
    return 0;
}

// Turns -1, "as the image is", into the code reduce works with: 0 is RGB, 1 and 3 are palettes of
// 256 and 16 colours, 2 is 8-bit grey, 4 is 4-bit grey, 5 is dithered and 6 is thresholded
// bilevel. Other codes pass unchanged and unchecked.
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

// Whatever the bit depth, the samples leave here unpacked, one byte per grey value, palette index
// or bilevel pixel and three per RGB pixel. packRows and toQImage count on that, and so must code
// that changes a page in between.
OutPage reduce(const QImage& image, int code, bool bilevel)
{
    if (image.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    if (code < -1 || code > 6)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid colour format: %1").arg(code));
    int c = resolvedColourFormat(image, code);
    // Both 5 and 6 already give two levels, so a wish for dithering is kept; other codes fall back
    // to the plain threshold.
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
        // This format carries no alpha, so there is nothing to lay on white.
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
            // RGB888 rows are padded to four bytes as well: three pixels take 9 bytes in a row of
            // 12, and just the 9 are copied.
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
        // Scales 0 to 255 down to 0 to 15 with rounding: 255 gives 3952 / 255 = 15 and 128 gives
        // 2047 / 255 = 8. toQImage multiplies by 17 to get back to the full range.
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
        // 1 is white and 0 is black, so 127 turns black and 128 white.
        for (char& v : page.samples)
            v = char(uchar(v) >= 128 ? 1 : 0);
        break;
    }
    return page;
}

// Joins the one-byte samples of reduce into the bits a file stores, each row starting on a whole
// byte. Samples of 8 bits need no packing and are returned as they are. With invertBilevel the set
// bits are the black pixels, otherwise the white ones.
QByteArray packRows(const OutPage& page, bool invertBilevel)
{
    const int w = page.width, h = page.height, spp = page.samplesPerPixel();
    if (page.bits == 8)
        return page.samples;
    // Rounded up to whole bytes: 10 bilevel pixels take (10 + 7) / 8 = 2 bytes, and 5 samples of 4
    // bits take (20 + 7) / 8 = 3.
    const qsizetype rowBytes = (qsizetype(w) * page.bits * spp + 7) / 8;
    QByteArray out(rowBytes * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar* s = reinterpret_cast<const uchar*>(page.samples.constData()) + qsizetype(y) * w;
        uchar* d = reinterpret_cast<uchar*>(out.data()) + rowBytes * y;
        if (page.bits == 4) {
            // The left sample of a pair goes into the high half of the byte: samples 3 and 10
            // become 0x3A.
            for (int x = 0; x < w; ++x)
                d[x >> 1] |= uchar((s[x] & 0x0F) << ((x & 1) ? 0 : 4));
        } else {
            // The leftmost pixel is the highest bit. Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
            // The buffer starts as zeros, so just the set bits have to be written.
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
        // Matches the packing, in which a clear bit is black and a set bit is white.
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
            // 15 * 17 = 255, so white and black stay exact and the steps between are even.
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

namespace {

// A TIFF file opened for following and changing its page links. openChain sets the size, byte
// order and offset width; the other methods rely on them, so it has to come first.
struct ChainFile {
    QFile file;
    qint64 size = 0;
    bool little = true;
    bool big = false;

    quint64 read(qint64 at, int bytes)
    {
        // An offset from the file that is too large for a qint64 arrives negative and is refused
        // together with those past the end. Damage thus ends in an error instead of a read of
        // something else.
        if (at < 0 || at + bytes > size || !file.seek(at))
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        uchar b[8] = {};
        if (file.read(reinterpret_cast<char*>(b), bytes) != bytes)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        quint64 v = 0;
        // The bytes 2A 00 in a little-endian file and 00 2A in a big-endian one both give 42.
        for (int i = 0; i < bytes; ++i)
            v |= quint64(b[i]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    }

    // The reverse of read: the value overwrites the field at that place in the file's own byte
    // order, with no bounds test of its own.
    void write(qint64 at, int bytes, quint64 v)
    {
        uchar b[8] = {};
        for (int i = 0; i < bytes; ++i)
            b[little ? i : bytes - 1 - i] = uchar(v >> (8 * i));
        if (!file.seek(at) || file.write(reinterpret_cast<const char*>(b), bytes) != bytes)
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF file"));
    }

    int offsetSize() const { return big ? 8 : 4; }
    // The classic header has the byte order and the magic number before this field; BigTIFF puts
    // its offset size and a reserved word there too.
    qint64 firstFieldAt() const { return big ? 8 : 4; }
    // Where an IFD keeps the offset of the next one.
    qint64 nextFieldOf(quint64 ifd)
    {
        // The link follows the entry count and the entries. In a classic file an IFD at 8 with 10
        // entries has it at 8 + 2 + 10 * 12 = 130.
        const quint64 count = read(qint64(ifd), big ? 8 : 2);
        if (count > 0xFFFF)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        return qint64(ifd) + (big ? 8 : 2) + qint64(count) * (big ? 20 : 12);
    }
};

// Bound on the chain, as the loader's.
constexpr size_t kMaxChain = 65535;

// Reads the header and then follows the links from the first IFD to the 0 that ends the chain,
// collecting the offsets in page order. The file stays open in c, so moveLastIfdsBefore can change
// links through the same object.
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
    // Readable only now that the byte order is known: 42 is a classic TIFF and 43 a BigTIFF.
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
    // The offsets already visited. A link back to an earlier page would otherwise repeat pages
    // until the bound on the chain is reached.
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

// Moves the last count pages in front of page pos, counted from 1, without moving image data. With
// pages A B C X Y, count 2 and pos 2, old is 3; Y is linked to B, C ends the chain and A is linked
// to X, which reads A X Y B C.
void moveLastIfdsBefore(const QString& path, int pos, int count)
{
    ChainFile c;
    TiffChain chain;
    openChain(c, path, QIODevice::ReadWrite, chain);
    const int pages = int(chain.ifds.size());
    const int old = pages - count;
    // pos must name one of the old pages, since the new ones are at the end already. A count
    // larger than the file makes old negative and is refused by the same test.
    if (count < 1 || pos < 1 || pos > old)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid page position: %1").arg(pos));
    // The added pages stay linked among themselves; only three links change.
    const quint64 first = chain.ifds[size_t(old)];
    const int os = c.offsetSize();
    c.write(c.nextFieldOf(chain.ifds.back()), os, chain.ifds[size_t(pos - 1)]);
    c.write(c.nextFieldOf(chain.ifds[size_t(old - 1)]), os, 0);
    // The first page has no page before it, so the header's own link is changed instead.
    if (pos == 1)
        c.write(c.firstFieldAt(), os, first);
    else
        c.write(c.nextFieldOf(chain.ifds[size_t(pos - 2)]), os, first);
    // QFile buffers writes, so a failure may show up no earlier than here.
    if (!c.file.flush())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the TIFF file"));
}

namespace {
// Calls of insertionStep until one fails; 0, the start value, means none does.
int insertionStepsLeft = 0;
} // namespace

void failInsertionStepForTest(int step) { insertionStepsLeft = step; }

// After failInsertionStepForTest(3) two calls pass and the third raises. The counter is then 0
// again, so later calls pass.
void insertionStep()
{
    if (insertionStepsLeft > 0 && --insertionStepsLeft == 0)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the file (a failure made on purpose)"));
}

// ---------------------------------------------------------------- PDF

namespace {

// What the frame header of a JPEG says. The fields stay 0 when no header was found, so a marker or
// component count of 0 means "not usable" to the callers.
struct JpegFrame {
    int marker = 0, precision = 0, height = 0, width = 0, components = 0;
    bool adobe = false; // an APP14 "Adobe" segment: CMYK samples are stored inverted
};

// Steps from segment to segment by their lengths, without decoding, and stops at the first frame
// header. Data that is no JPEG, is cut short or reaches the scan without such a header leaves the
// sizes at 0.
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
        // A marker may have several FF bytes in front; moving one byte on finds the real code.
        if (m == 0xFF) {
            ++p;
            continue;
        }
        // These markers stand alone, without a length field, so reading one would take the next
        // segment's bytes for it.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
            continue;
        }
        // The length counts its own two bytes, so less than 2 cannot be right. An APP0 segment of
        // length 16 moves the position by 18 at the end of the loop.
        const int len = (uchar(b[p + 2]) << 8) | uchar(b[p + 3]);
        if (len < 2 || m == 0xDA || m == 0xD9)
            return f;
        if (m == 0xEE && len >= 7 && p + 9 <= b.size() && b.mid(p + 4, 5) == QByteArray("Adobe", 5))
            f.adobe = true;
        // The range C0 to CF holds the frame headers, except C4 (Huffman tables), C8 (reserved)
        // and CC (arithmetic coding tables).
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

// Whole numbers are written without decimals, so 612.0 becomes 612, and others get at most four.
// The bound keeps the cast to long long in range.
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
    // Has to agree with the profile's colour space; profileFor lets through just those that do.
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
    // A failed stat leaves the stamp at its default values; no error is raised.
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
    // A file that is not open has the handle -1 and is treated like a failed stat. The open file
    // is asked through its descriptor, so the answer holds even if its path now names another
    // file.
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
    // Not inverted, because a set bit must be white: in a PDF's DeviceGray a sample of 1 is white.
    const QByteArray raw = packRows(page, false);
    Pl_Buffer buffer("image");
    Pl_Flate flate("image flate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    // The compressor holds data back until it is finished, so the buffer is complete, and may be
    // taken, only after this.
    flate.finish();
    std::shared_ptr<Buffer> out = buffer.getBufferSharedPointer();
    img.data = QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    return img;
}

// Lets a JPEG go into the PDF without decoding when its frame header is one readers handle. Width
// and height both 0 accept the JPEG's own size; otherwise they must agree with it. On false *out
// is untouched. On true the fields not set here, such as the profile, rotation and mirroring, keep
// the caller's values.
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
    // Makes makePdfImagePage add a /Decode array that turns the inverted CMYK samples round.
    out->adobeInverted = f.components == 4 && f.adobe;
    // CMYK is marked Rgb as well, so for JPEG data the component count has to be read from
    // components and not from the kind.
    out->kind = f.components == 1 ? OutPage::Kind::Grey : OutPage::Kind::Rgb;
    out->palette.clear();
    return true;
}

// Says whether JPEG bytes can stay as they are for that colour format. Grey (2) allows it for a
// one-component JPEG; the palette, 4-bit and bilevel forms need new samples.
bool jpegColoursKept(int components, int colourFormat)
{
    return colourFormat == -1 || colourFormat == 0 || (colourFormat == 2 && components == 1);
}

// Two levels are already within RGB, grey and both bilevel forms, so fax data can stay for those.
// The palette codes 1 and 3 and the 4-bit grey code 4 need new samples.
bool g4BilevelKept(int colourFormat)
{
    return colourFormat == -1 || colourFormat == 0 || colourFormat == 2 || colourFormat == 5 || colourFormat == 6;
}

// Splits an EXIF orientation into a mirroring, drawn in the page content, and a clockwise turn for
// /Rotate. 6 is a turn of 90 without mirroring; 5 is mirrored and then turned by 270. 0 counts as
// upright, and outside 0 to 8 the outputs stay unset.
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

// Pages with the same profile share one stream, found by the profile's bytes, so a long scan does
// not carry a copy per page. The remembered object numbers mean something in the QPDF they were
// made in, so one PdfProfiles must stay with one document.
QPDFObjectHandle PdfProfiles::stream(QPDF& pdf, const QByteArray& icc, int components)
{
    const auto it = made_.find(icc);
    if (it != made_.end())
        return pdf.getObjectByID(it->second.first, it->second.second);
    const QPDFObjectHandle made = iccStream(pdf, icc, components);
    made_[icc] = {made.getObjectID(), made.getGeneration()};
    return made;
}

// Builds the image object, a content stream that draws it over the whole page, and the page
// dictionary, and returns the page as an indirect object. It is not yet in the page tree; adding
// it is left to the caller.
QPDFObjectHandle makePdfImagePage(QPDF& pdf, const PdfImage& image, int dpiX, int dpiY, const PdfImageData& place,
                                  PdfProfiles* profiles)
{
    using H = QPDFObjectHandle;
    // Palette colours are RGB; JPEG data as it is has its own components.
    const int components = image.kind == OutPage::Kind::Palette ? 3
                           : image.dct                          ? image.components
                                                                : profileComponents(image.kind);
    // Empty when the profile does not fit the components; the device colour spaces below then take
    // its place.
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
        // This is the highest index, not the number of colours: 16 colours give 15. The max keeps
        // an empty palette from giving -1.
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
        // Each pair 1 0 maps a component's range backwards, which undoes the inversion of such
        // CMYK files.
        if (cmyk && image.adobeInverted)
            dict.replaceKey("/Decode", H::parse("[1 0 1 0 1 0 1 0]"));
    }
    H parms = H::newNull();
    if (image.ccitt) {
        parms = H::newDictionary();
        // A negative K means Group 4 coding, which has no end-of-line markers, so the width and
        // height are given with it.
        parms.replaceKey("/K", H::newInteger(-1));
        parms.replaceKey("/Columns", H::newInteger(image.width));
        parms.replaceKey("/Rows", H::newInteger(image.height));
        parms.replaceKey("/BlackIs1", H::newBool(image.blackIs1));
    }
    const H filter = H::newName(image.dct ? "/DCTDecode" : image.ccitt ? "/CCITTFaxDecode" : "/FlateDecode");
    // With a callback the stream's data, filter and parameters are its task, and image.data is not
    // used here.
    if (place)
        place(xobject, filter, parms);
    else
        xobject.replaceStreamData(std::string(image.data.constData(), size_t(image.data.size())), filter, parms);

    // A PDF point is 1/72 inch: 2480 pixels at 300 dpi are 2480 * 72 / 300 = 595.2 points. A
    // missing vertical resolution takes the horizontal one, and without either a pixel is a point.
    const double unit = pdfUserUnit(image.width * 72.0 / (dpiX > 0 ? dpiX : 72),
                                    image.height * 72.0 / (dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)));
    const double w = image.width * 72.0 / (dpiX > 0 ? dpiX : 72) / unit;
    const double h = image.height * 72.0 / (dpiY > 0 ? dpiY : (dpiX > 0 ? dpiX : 72)) / unit;
    // An image is drawn in a unit square that this matrix scales to the page. The mirrored form
    // maps x to w - w * x, so the left edge lands on the right and the picture still fills the
    // page.
    const std::string content =
        image.mirror ? "q " + numberText(-w) + " 0 0 " + numberText(h) + " " + numberText(w) + " 0 cm /Im0 Do Q\n"
                     : "q " + numberText(w) + " 0 0 " + numberText(h) + " 0 0 cm /Im0 Do Q\n";
    H contents = H::newStream(&pdf, content);

    H box = H::newArray();
    box.appendItem(H::newInteger(0));
    box.appendItem(H::newInteger(0));
    // Rounding to the four decimals that number writes removes floating-point dust, so 611.9999999
    // becomes the integer 612.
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
    // Width and height were divided by this unit, so leaving it out would make a large page too
    // small.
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
    // A side of 20,000 points gives ceil(1.39) = 2, and the page is then written as 10,000 units
    // of two points. Up to 14,400 the unit is 1.
    return longest > kLongestSide ? std::ceil(longest / kLongestSide) : 1;
}

std::string pdfVersionFor(QPDF& pdf)
{
    const std::string own = pdf.getPDFVersion();
    // Compared as text, which orders these versions rightly while both parts have one digit: "1.4"
    // is below "1.6" and "2.0" above it.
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
    // Takes the place of an /Info entry the trailer already has; its old fields are not merged.
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

namespace {

// Whether label, starting at index, only continues the range that the last
// entry of nums starts (same style and prefix, numbers running on).
bool continuesLastLabel(const std::vector<QPDFObjectHandle>& nums, long long index, QPDFObjectHandle label)
{
    // nums holds pairs of a page index and a label dictionary, so the last range is its last two
    // elements.
    if (nums.size() < 2)
        return false;
    QPDFObjectHandle lastIndex = nums[nums.size() - 2];
    QPDFObjectHandle last = nums.back();
    if (!lastIndex.isInteger() || !last.isDictionary() || !label.isDictionary())
        return false;
    // A label without /St starts at 1, as the PDF format defines it.
    const auto start = [](QPDFObjectHandle d) {
        QPDFObjectHandle st = d.getKey("/St");
        return st.isInteger() ? st.getIntValue() : 1;
    };
    // The numbers must advance as far as the pages do. A range at index 0 starting at 1 is
    // continued by a label at index 5 starting at 6, since 6 - 1 = 5 - 0; starting at 1 again, it
    // would be a new range.
    return label.getKey("/S").unparse() == last.getKey("/S").unparse() &&
           label.getKey("/P").unparse() == last.getKey("/P").unparse() &&
           start(label) - start(last) == index - lastIndex.getIntValue();
}

} // namespace

// Rebuilds the label tree around one page inserted at index, counted from 0. With 4 pages and
// index 2, old pages 0 and 1 keep their places, the new page gets entry 2, and old pages 2 and 3
// move to 3 and 4. The label tree in pdf must still be the one from before the insertion, as the
// old labels are read from it here. A document without labels stays so.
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
    // An entry that merely runs on from the last range would add nothing, so it is left out.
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
    // An errno value, turned into the text of the WriteError where this is caught.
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
        // A write may take fewer bytes than asked, so the rest is offered again until none is
        // left.
        while (len > 0) {
            const ssize_t n = ::write(fd_, data, len);
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes nothing without an error would loop for ever; it is reported as a
            // full disk.
            if (n <= 0)
                throw PdfWriteFailed{n == 0 ? ENOSPC : errno};
            data += n;
            len -= size_t(n);
            written_ += n;
        }
        // Starting the write-back in steps of 16 MiB spreads the disk work over a large file
        // instead of leaving it all to the end.
        if (written_ - started_ >= kWritebackStep) {
            filereplace::startWriteback(fd_);
            started_ = written_;
        }
    }
    // The descriptor belongs to the caller and is not closed here.
    void finish() override {}
    qint64 written() const { return written_; }
    void write(const std::string& text) { write(reinterpret_cast<unsigned char const*>(text.data()), text.size()); }
    // size bytes of `from` at `at`, copied file to file by the kernel.
    void copyFrom(int from, qint64 at, qint64 size)
    {
        // copy_file_range moves this position itself, while the pread path below adds to it by
        // hand.
        off64_t in = at;
        bool kernelCopy = true;
        std::vector<unsigned char> buffer;
        while (size > 0) {
            ssize_t n = -1;
            if (kernelCopy) {
                // With no output offset given, the kernel writes at the descriptor's own position
                // and advances it, so copies and plain writes follow each other in order.
                n = ::copy_file_range(from, &in, fd_, nullptr, size_t(std::min<qint64>(size, 1 << 30)), 0);
                // File systems that cannot copy between these two files: through memory.
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    // The refused call has moved nothing, so the second way carries on at the same
                    // position with the same size.
                    kernelCopy = false;
                    continue;
                }
            } else {
                buffer.resize(size_t(std::min<qint64>(size, 1 << 20)));
                n = ::pread(from, buffer.data(), buffer.size(), in);
                if (n > 0) {
                    // write counts these bytes itself; the continue below skips the counting that
                    // the kernel copy needs.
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
            // The object's /Length was written before its data, so ending early would leave a
            // stream shorter than it says.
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

// A table entry must be exactly 20 bytes, since readers find entry n by multiplying: 10 digits, 5
// digits, a letter, the separators and a two-byte line end. Offset 15, generation 0 gives
// "0000000015 00000 n " and the newline. line has one byte more for the terminating zero.
std::string pdfXrefEntry(qint64 offset, int generation, bool used)
{
    char line[21];
    std::snprintf(line, sizeof line, "%010lld %05d %c \n", static_cast<long long>(offset), generation,
                  used ? 'n' : 'f');
    return std::string(line, 20);
}

// The hash serves to tell files apart, not to protect them. Time and process number are mixed in
// so that writing the same path and size again gives a new id. The result is 32 hex digits in
// angle brackets, ready for the trailer.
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

// Writes each object in full and notes in at where it begins. Streams whose data files knows are
// copied from their file; the others come from memory.
void writeObjects(const std::vector<QPDFObjectHandle>& objects, PdfStreamFiles& files, CheckedFileOutput& output,
                  std::map<int, std::pair<qint64, int>>& at)
{
    using H = QPDFObjectHandle;
    for (H object : objects) {
        const int id = object.getObjectID(), generation = object.getGeneration();
        // Taken before the "obj" line is written, because the cross-reference table must point at
        // that line.
        at[id] = {output.written(), generation};
        output.write(pdfNumber(id) + " " + pdfNumber(generation) + " obj\n");
        if (!object.isStream()) {
            output.write(object.unparseResolved() + "\nendobj\n");
            continue;
        }
        // A copy, so that the new /Length and /Filter do not change the object inside the QPDF.
        H dict = object.getDict().shallowCopy();
        const qint64 fileData = files.dataSize(id, generation);
        // A negative size means files has no data for this object; 0 is a real, empty stream.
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
                // Parameters left over from a stream without a filter would otherwise be applied
                // to the new FlateDecode.
                dict.removeKey("/DecodeParms");
            }
            // Set after the compression, since it must give the number of bytes that are really
            // written.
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
        // When appending, counting starts at the present end, so that the offsets are those of the
        // whole file. The -1 carries a failed open into the same error as a failed seek.
        const off_t at = !fd.valid() ? -1 : append ? ::lseek(fd.get(), 0, SEEK_END) : 0;
        if (at < 0)
            throw PdfWriteFailed{errno};
        CheckedFileOutput output(fd.get(), at);
        write(output);
        // Closed by hand because a destructor could not report a write error that shows up at the
        // close.
        if (fd.close() != 0)
            throw PdfWriteFailed{errno};
        out.expectSize(output.written());
    } catch (const PdfWriteFailed& f) {
        throw filereplace::WriteError(QStringLiteral("Cannot write %1").arg(out.target()),
                                      filereplace::causeText(f.err));
    } catch (const EngineError&) {
        // Keeps the error's own code and text; the handler below would wrap it as a failure to
        // write.
        throw;
    } catch (const std::exception& e) {
        cannotWrite(QStringLiteral("Cannot write the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

// Writes a complete file: header, objects, one cross-reference table and the trailer. The table
// comes after the objects because their offsets are known only then.
void writeNewPdf(QPDF& pdf, PdfStreamFiles& files, BesideFile& out)
{
    writingPdfFile(out, false, [&](CheckedFileOutput& output) {
        // The binary comment tells transfer programs the file is not text.
        output.write("%PDF-" + pdfVersionFor(pdf) + "\n%\xbf\xf7\xa2\xfe\n");
        std::map<int, std::pair<qint64, int>> at; // object id: offset, generation
        writeObjects(pdf.getAllObjects(), files, output, at);
        // The map is sorted by id, so its last key is the highest. /Size is one more than that,
        // because entry 0 is counted too.
        const int size = at.empty() ? 1 : at.rbegin()->first + 1;
        // Noted before the table goes out, since startxref must give the table's first byte.
        const qint64 xref = output.written();
        std::string table = "xref\n0 " + pdfNumber(size) + "\n" + pdfXrefEntry(0, 65535, false);
        // The table is one unbroken run of ids, so a number without an object needs an entry as
        // well and is marked free. With objects 1 and 3, id 2 is such an entry and the size is 4.
        for (int id = 1; id < size; ++id) {
            const auto it = at.find(id);
            table += it == at.end() ? pdfXrefEntry(0, 0, false) : pdfXrefEntry(it->second.first, it->second.second, true);
        }
        output.write(table);
        QPDFObjectHandle trailer = pdf.getTrailer().shallowCopy();
        trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
        // The new file has a single table, and an old /Prev would send readers to an offset in
        // another file.
        trailer.removeKey("/Prev");
        const std::string id = newPdfFileId(out.path(), xref);
        // The first half names the document and the second this state of it; in a new file they
        // are the same.
        trailer.replaceKey("/ID", QPDFObjectHandle::parse("[" + id + " " + id + "]"));
        output.write("trailer " + trailer.unparse() + "\nstartxref\n" + pdfNumber(xref) + "\n%%EOF\n");
    });
}

// Adds to the end of an existing file: head, the objects, then whatever tail returns. tail is
// given the objects' offsets and the position at which its own text will begin, which is what a
// new cross-reference section and its startxref need. The bytes already in the file are not
// rewritten.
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

// With out the PDF goes into its work file and the returned array is empty; with null it is built
// in memory and returned. Here QPDFWriter lays out the file and its cross-reference data, unlike
// in writeNewPdf.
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
            // Needed because qpdf's own file output would not report a full disk; this one throws,
            // and the error passes through the writer to the handler below.
            output = std::make_unique<CheckedFileOutput>(fd.get());
            writer.setOutputPipeline(output.get());
        }
        // Image data goes out as it is: JPEG bytes untouched, nothing decoded again.
        writer.setDecodeLevel(qpdf_dl_none);
        // Raises the version where a page uses /UserUnit, which older versions do not know.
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
