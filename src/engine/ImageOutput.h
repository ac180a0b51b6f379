#pragma once
// Encoders behind the engine's writing members: colour reduction to the
// output formats, TIFF pages through libtiff, PDF image pages through qpdf,
// written through the one file-replacement helper. Every
// function here either succeeds or throws EngineError.
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Kept out of this header: qpdf's headers do not compile as C++20 with every compiler.
class QFile;
class QPDF;
class QPDFObjectHandle;
class QPDFPageObjectHelper;

namespace imageoutput {

using filereplace::BesideFile;

// The image reduced to one output form, one byte per sample (not packed).
struct OutPage {
    enum class Kind { Bilevel, Grey, Palette, Rgb };
    Kind kind = Kind::Rgb;
    int bits = 8; // 1 (bilevel), 4 or 8
    int width = 0;
    int height = 0;
    QByteArray samples; // bilevel: 0 black, 1 white; grey: 0 black; palette: index; rgb: r,g,b
    QList<QRgb> palette;
    int samplesPerPixel() const { return kind == Kind::Rgb ? 3 : 1; }
};

// The colour profile (ICC) that goes with a page of that many components:
// icc (without padding after its declared size) when its colour space has them (grey 1, RGB 3, CMYK 4), else
// none, as for a damaged profile. A profile of another colour model would
// make readers refuse the page or misread its colours. A colour page of a
// CMYK or grey source takes sRGB's: the decoders read CMYK through its
// profile into sRGB, and grey made colour is shown as sRGB.
QByteArray profileFor(const QByteArray& icc, int components);
// The components a page's colours have for its profile: grey 1, colour and
// palette 3 (the palette's colours), bilevel 0 (no profile).
int profileComponents(OutPage::Kind kind);

// The colour format an image takes under code (-1 resolves to the image's own form).
int resolvedColourFormat(const QImage& image, int code);
// The image reduced to a colour format code (-1...6); bilevel forces a 1-bit
// result (dithered for code 5, else thresholded), as CCITT G4 needs.
OutPage reduce(const QImage& image, int code, bool bilevel = false);
// Rows packed most significant bit first, each row padded to whole bytes;
// invert flips bilevel bits (TIFF MinIsWhite stores 1 for black).
QByteArray packRows(const OutPage& page, bool invertBilevel);
// The reduced page as a QImage: Mono, Indexed8, Grayscale8 or RGB32.
QImage toQImage(const OutPage& page);

// ---- TIFF

// Descriptive IFD0 tags the pages carry from the box's EXIF.
struct TiffText {
    uint32_t tag;
    const char* exifKey;
};
const std::vector<TiffText>& descriptiveTiffTags();

struct TiffPageOptions {
    int compression = 0;                     // TiffCompressionMode: 0 none, 1 PackBits, 2 CCITT G4
    int dpiX = 0, dpiY = 0;                  // 0: 72
    bool documentPage = false;               // NewSubfileType 2
    const ImageMetadata* metadata = nullptr; // descriptive tags from its EXIF
    QByteArray icc;                          // the source's profile: the page carries it when it fits
};
// Whether reduce() would only copy the RGB32 (or packed RGB888) image's
// pixels into RGB samples: such a page is written from the image itself, a
// row at a time, sparing the whole-page copy.
bool rgbRowsStraight(const QImage& image, int code, bool bilevel);
// The page's form without its samples, for sizing an RGB32 image's page.
OutPage rgbShapeOf(const QImage& image);
// A one-page TIFF in memory.
QByteArray tiffInMemory(const OutPage& page, const TiffPageOptions& options);
// The most bytes writeTiffPage can add to a file for page (pixels, strip
// tables, tags and directory), whatever the compression.
qint64 tiffPageBound(const OutPage& page);
// The same for a page of this pixel size in a colour format (-1: the largest
// form any image takes), known before its pixels are.
qint64 tiffPageBound(QSize size, int colourFormat, bool bilevel);
// The size a classic TIFF may reach: its offsets are 32-bit. Past it a file
// must be BigTIFF.
qint64 classicTiffLimit();
// Test hook: a lower limit (0 restores the real one), so that the switch to
// BigTIFF can be seen without writing gigabytes.
void setClassicTiffLimitForTest(qint64 bytes);

// IFD offsets of a TIFF file in chain order (classic or BigTIFF, either byte
// order). Raises 0x8000FFFF on a damaged chain, a loop or an offset past the end.
struct TiffChain {
    bool bigTiff = false;
    bool littleEndian = true;
    std::vector<quint64> ifds;
};
TiffChain readTiffChain(const QString& path);
// Moves the last count IFDs of the file, in their order, in front of page
// pos (1-based, counted among the pages before them).
void moveLastIfdsBefore(const QString& path, int pos, int count);

// ---- PDF

// What tells a page's source file changed after the page was added: its
// size, modification time and inode (a file replaced by another has a new one).
struct SourceStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const SourceStamp& o) const
    {
        return size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
    }
};
// The stamp of an open file, or of the file at path; size -1 when it cannot be had.
SourceStamp sourceStamp(const QFile& file);
SourceStamp sourceStamp(const QString& path);

// An image XObject's stream data, already encoded.
struct PdfImage {
    int width = 0, height = 0;
    int bitsPerComponent = 8;
    QByteArray data;
    QString sourceFile;         // set: data lies in this file, read again when the document is written
    qint64 sourceOffset = 0;    // where data starts in sourceFile
    qint64 sourceSize = 0;      // bytes of data in sourceFile (data itself need not be kept)
    SourceStamp sourceStamp;    // of sourceFile when the page was made
    bool dct = false;           // JPEG bytes as they came, else Flate-compressed samples
    bool ccitt = false;         // a bilevel TIFF's G4 data as it came
    bool blackIs1 = false;      // for CCITT: the 1 bits are black
    bool adobeInverted = false; // CMYK JPEG with Adobe's inverted samples
    int components = 3;         // for DCT: 1, 3 or 4
    int rotate = 0;             // the page's /Rotate: shows an EXIF-turned JPEG upright
    bool mirror = false;        // drawn mirrored left to right (before the page turns)
    OutPage::Kind kind = OutPage::Kind::Rgb;
    QList<QRgb> palette;
    QByteArray icc; // set: the colours are in this profile (it fits the components)
};
// The ICC streams of one document: each profile goes in once, however many
// pages use it.
class PdfProfiles {
public:
    // The profile's stream in pdf, made on first use.
    QPDFObjectHandle stream(QPDF& pdf, const QByteArray& icc, int components);

private:
    std::map<QByteArray, std::pair<int, int>> made_; // object id and generation
};
// Flate-compressed samples of a reduced page.
PdfImage pdfImageOf(const OutPage& page);
// The JPEG embedded as it is; false when it cannot be (not an 8-bit Huffman
// JPEG of grey, YCbCr or CMYK, or the size differs; 0 takes the frame's size).
bool pdfImageOfJpeg(const QByteArray& jpeg, int width, int height, PdfImage* out);
// Whether a JPEG of these components goes into a PDF in colourFormat as it
// is: as it is (-1) and 24-bit colour keep grey, colour and CMYK; grey keeps grey.
bool jpegColoursKept(int components, int colourFormat);
// The G4 data of a bilevel TIFF page as one stream: a single strip as it is
// (sourceOffset: where the strip lies in the file), several strips (or bits
// in the other order) coded again as one (sourceOffset -1: the data is only
// in memory); false when the page is anything else or its data is damaged.
// dpiX/dpiY, when given, take the page's resolution as the loader reads it.
bool pdfImageOfG4Tiff(const QString& path, int page, PdfImage* out, int* dpiX = nullptr, int* dpiY = nullptr);
// Whether a bilevel page keeps its G4 data in colourFormat: every format that keeps it bilevel.
bool g4BilevelKept(int colourFormat);
// How a page shows an EXIF orientation without new pixels: the image drawn
// mirrored left to right (mirror), then the page turned clockwise by rotate
// degrees. False for a value that is no orientation.
bool pagePlacementOfOrientation(int orientation, int* rotate, bool* mirror);
// Components of a JPEG's frame (0 when none is found).
int jpegComponents(const QByteArray& jpeg);
// Gives an image stream its data, with the filter and parameters the data needs.
using PdfImageData = std::function<void(QPDFObjectHandle stream, QPDFObjectHandle filter, QPDFObjectHandle parms)>;
// A page of the image at dpi (0: 72), made in pdf but not yet in its page tree.
// Without `place` the image data is copied into the stream. An image with a
// profile is in an /ICCBased colour space, its stream shared through profiles
// when given.
QPDFObjectHandle makePdfImagePage(QPDF& pdf, const PdfImage& image, int dpiX, int dpiY, const PdfImageData& place = {},
                                  PdfProfiles* profiles = nullptr);
// The /UserUnit a page of that size in points needs (1: none), so that its
// MediaBox stays within what readers take.
double pdfUserUnit(double widthPt, double heightPt);
// The PDF version a document must declare: its own, or 1.6 when a page counts in /UserUnit.
std::string pdfVersionFor(QPDF& pdf);
// Document information of a PDF this program makes: Producer, CreationDate
// (now) and, when not empty, Title.
void setNewPdfInfo(QPDF& pdf, const QString& title);
// Page labels after a page was inserted at index (0-based) of a document
// that had pagesBefore pages: the old pages keep their labels and the new
// one is labelled as qpdf labels the pages of an unlabelled file it merges.
// Nothing changes in a document without page labels.
void relabelForInsertedPage(QPDF& pdf, int index, int pagesBefore);
// Writes the whole document into out's work file (memory when out is null,
// bytes returned); every write is checked and out learns the size to expect.
QByteArray writePdf(QPDF& pdf, BesideFile* out = nullptr);
// Where the data of a new document's image streams lies in files.
class PdfStreamFiles {
public:
    virtual ~PdfStreamFiles() = default;
    // The bytes of the stream's data when it lies in a file; -1 when it does not.
    virtual qint64 dataSize(int objectId, int generation) const = 0;
    // Opens the stream's file, checks it is the file the page was made from
    // and hands it over: copy(fd, offset) takes dataSize bytes from there.
    virtual void copyData(int objectId, int generation, const std::function<void(int fd, qint64 at)>& copy) = 0;
};
// Writes a document this program made from nothing (no object streams, no
// encryption) into out's work file, in one pass: the data of the streams
// that lie in files goes from file to file in the kernel, never through
// memory, so each image's bytes are read once. Checked as writePdf.
void writeNewPdf(QPDF& pdf, PdfStreamFiles& files, BesideFile& out);
// Writes head, the objects as writeNewPdf does (each under its own id and
// generation) and then what tail makes of their offsets and the offset after
// them, after the bytes out's work file holds already. Checked as writePdf.
void appendPdfObjects(BesideFile& out, const std::string& head, const std::vector<QPDFObjectHandle>& objects,
                      PdfStreamFiles& files,
                      const std::function<std::string(const std::map<int, std::pair<qint64, int>>&, qint64)>& tail);

// A classic cross-reference entry: 20 bytes, offset, generation, in use or free.
std::string pdfXrefEntry(qint64 offset, int generation, bool used);
// A new, unique file identifier ("<hex>") for a PDF written at path, size bytes long.
std::string newPdfFileId(const QString& path, qint64 size);
// Where an existing PDF's newest cross-reference section lies, for pages
// added after its bytes.
struct PdfUpdateTail {
    qint64 size = 0;         // of the file
    qint64 startXref = 0;    // where its newest section starts
    bool xrefStream = false; // that section is a stream
    bool endsWithEol = true;
    int lastOldId = 0; // the highest object id in the file: new objects come above it
};
// Whether pdf, read from the file open at fd, can take new objects after
// its bytes: false when it must be written anew (encrypted, repaired while
// read, hybrid, a page tree root that is no plain indirect
// /Pages node, or an end whose cross-reference section cannot be told for sure).
bool pdfUpdatable(int fd, QPDF& pdf, PdfUpdateTail* tail);
// Why pages cannot be added to pdf without losing what it holds: its page
// tree root is missing or no dictionary of kids, or one of its pages (as
// qpdf found them) is no dictionary (qpdf lets a damaged file name objects
// it does not hold). Empty when every page could be read.
QString pdfPagesUnreadable(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages);
// The page's new objects (itself, its contents, image and profile streams),
// each once: those whose id is above lastOldId and not in ids yet.
void collectNewObjects(QPDFObjectHandle page, int lastOldId, std::set<int>& ids,
                       std::vector<QPDFObjectHandle>& objects);
// Adds objects after the old bytes out's work file holds (a copy of the
// file tail describes) with a cross-reference section of the old kind that
// points back to the old one. Objects that already were in the file go as
// their new versions.
void writePdfUpdate(QPDF& pdf, const PdfUpdateTail& tail, const std::vector<QPDFObjectHandle>& objects,
                    PdfStreamFiles& files, BesideFile& out);

// ---- Safe writing

// Test hook: the next commit fails at its flush as on a full disk.
inline void failNextCommitForTest() { filereplace::failNextFlushForTest(ENOSPC); }

// Test hook: step n (1-based) of the next insertions raises, as a failing
// disk would; 0 turns it off. Each opened work copy, page added, relink and
// write is a step.
void failInsertionStepForTest(int step);
// One step of an insertion: raises when the test hook says so.
void insertionStep();

} // namespace imageoutput
