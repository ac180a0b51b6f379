#pragma once
// Decoders behind the image engine: libtiff for TIFF, Qt for JPEG, PNG, GIF
// and BMP, FreeImage for the rest, libvips for shrink-on-load thumbnails.
// Every function here either returns a result or throws EngineError.
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace imagecodecs {

enum class Kind { Unknown, Tiff, Jpeg, Png, Gif, Bmp };

// The format told by the first bytes of a file.
Kind sniff(const QByteArray& head);

struct Decoded {
    QImage image;           // Mono, Indexed8, Grayscale8, RGB32 or ARGB32 (RGB888 when packed)
    int depth = 0;          // bits per pixel of the source
    int dpiX = 0, dpiY = 0; // 0 when unknown
    bool abandoned = false; // declared size over kMaxPixels: nothing decoded
    bool orientationApplied = false;
    int pages = 1;
    QString format; // "tiff", "jpeg", "png", "gif", "bmp" or FreeImage's name
};

// Number of TIFF directories readable in a row; 0 when the file is no TIFF.
int tiffPageCount(const QString& path);
// Page (1-based) of a TIFF. Raises 5 past the last page, 0x8000FFFF when damaged.
Decoded loadTiffPage(const QString& path, int page);
// A colour (or CMYK) JPEG decoded into an unnamed work file, turned by its
// orientation on the way (pixel for pixel as the loader's packed rows have
// it), so that its rows can be read in page order without the page ever
// being whole in memory. Not for use by two threads at once.
class SpilledJpegRows {
public:
    ~SpilledJpegRows();
    SpilledJpegRows(const SpilledJpegRows&) = delete;
    SpilledJpegRows& operator=(const SpilledJpegRows&) = delete;
    int width() const { return width_; } // as turned
    int height() const { return height_; }
    // Packed rows first .. first + count - 1 into rows (count * width * 3 bytes).
    void read(int first, int count, uchar* rows) const;

private:
    explicit SpilledJpegRows(const QString& workFolder);
    friend std::unique_ptr<SpilledJpegRows> spillPackedRows(int, int, QImageIOHandler::Transformations,
                                                            const QString&, const std::function<bool(uchar*, int)>&);
    filereplace::UnnamedWorkFile file_;
    int width_ = 0, height_ = 0;
    bool across_ = false;          // the page's rows are the decoder's columns
    bool bottomUp_ = false;        // not across: rows stored last first
    bool columnsReversed_ = false; // across: the decoder's rows run right to left
    mutable std::vector<uchar> piece_;
};
// A w x h page's packed 24-bit rows, as readBand decodes them `rows` at a
// time in page order (false when decoding fails), turned by turn into a work
// file. Null, with nothing kept, when readBand fails. Raises when the work
// file cannot take the rows.
std::unique_ptr<SpilledJpegRows> spillPackedRows(int w, int h, QImageIOHandler::Transformations turn,
                                                 const QString& workFolder,
                                                 const std::function<bool(uchar* band, int rows)>& readBand);
// A spilled page's rows handed to sink a band at a time, after begin is told its size.
void streamSpilledRows(const SpilledJpegRows& spilled, const std::function<void(int width, int height)>& begin,
                       const std::function<void(const uchar* rows, int count)>& sink);
// A grey JPEG spills as 24-bit rows too, each sample taken for red, green
// and blue. Null, with nothing kept, for any other JPEG and any libjpeg finds
// fault with (its warnings included). Raises when the work file cannot take the rows.
std::unique_ptr<SpilledJpegRows> spillColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn,
                                                     const QString& workFolder);

// A colour (or grey) JPEG's rows, packed 24-bit, handed to sink a band at a time as
// they are decoded, after begin is told the size. turn is applied on the way,
// pixel for pixel as the loader's packed rows have it; a turn that takes rows
// out of decoding order spills them to a work file first, so no page
// is held whole. Refused, before begin, for any
// other JPEG and any libjpeg finds fault with in its header (a turned one:
// anywhere); Broken when decoding stopped part way (rows were handed on).
enum class JpegRows { Refused, Written, Broken };
JpegRows streamColourJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn, const QString& workFolder,
                              const std::function<void(int width, int height)>& begin,
                              const std::function<void(const uchar* rows, int count)>& sink);
// A w x h page's packed 24-bit rows, as readBand decodes them `rows` at a
// time in page order (false when decoding fails), handed to sink after begin
// is told the size. With spill, they are turned by turn through a work file
// first, and allRead (asked once every row is read) must hold before any is
// handed on: Refused otherwise. Without, they go out a band at a time as
// read, mirrored when turn mirrors, and allRead is asked at the end; Broken
// when a band fails (rows were handed on).
JpegRows handOnPackedRows(int w, int h, QImageIOHandler::Transformations turn, bool spill, const QString& workFolder,
                          const std::function<bool(uchar* band, int rows)>& readBand,
                          const std::function<bool()>& allRead,
                          const std::function<void(int width, int height)>& begin,
                          const std::function<void(const uchar* rows, int count)>& sink);
// An upright 8-bit grey JPEG a band of rows at a time: packed 24-bit rows,
// each sample taken for red, green and blue as the loader's grey pixels are,
// or with greyRows the 8-bit rows themselves. Refused, before begin, for any
// other JPEG and one whose header libjpeg finds fault with; Broken when
// decoding stopped part way (rows were handed on).
JpegRows streamGreyJpegRows(const QByteArray& bytes, bool greyRows, const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink);
// A CMYK JPEG that carries no ICC profile, as packed rows of the colours the
// loader gives it (Qt's reader scales each ink by the fourth), turned by turn
// as the loader turns it; a turned one goes through a work file first.
// Refused, before begin, for any other JPEG and, turned, for one libjpeg
// finds fault with; Broken when decoding stopped part way.
JpegRows streamPlainCmykJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn,
                                 const QString& workFolder, const std::function<void(int width, int height)>& begin,
                                 const std::function<void(const uchar* rows, int count)>& sink);
// JPEG, PNG, GIF or BMP bytes; JPEG orientation applied.
// What a JPEG's head (readJpegHead) tells of it: its stored size, whether it
// is a colour JPEG streamColourJpegRows takes, and what decoding it so holds
// in memory at most (its bands of rows, and for a progressive one its whole
// coefficient buffer). Empty when the head cannot be read.
struct JpegHead {
    QSize size;
    bool colour = false;
    qint64 streamBytes = 0;
    // A several-scan (progressive) JPEG's whole coefficient buffer, which any
    // decoder holds whatever scale it decodes at; 0 for a single scan.
    qint64 coefficientBytes = 0;
};
JpegHead readJpegHeadFacts(const QByteArray& head);
// Whether a JPEG's bytes run to the end of its image data.
bool jpegBytesComplete(const QByteArray& bytes);
// A JPEG file's head, read from its start: its bytes through the first
// scan's header at least, where the frame, the resolution and the metadata
// segments lie. Empty when the file is no JPEG or its scan starts too far in.
QByteArray readJpegHead(QFile& file);
// Whether the JPEG file with that head runs to the end of its image data, as
// jpegBytesComplete tells of its bytes; mostly only the file's end is read.
bool jpegFileComplete(QFile& file, const QByteArray& head);
// The resolution a JPEG's JFIF header gives, as the loader takes it (0 when none).
void jpegHeaderDpi(const QByteArray& bytes, int& dpiX, int& dpiY);
// Packed: a colour JPEG comes as 24-bit RGB888 rows (turned as above), for
// a page written as it is; everything else as always.
Decoded loadWithQt(const QByteArray& bytes, Kind kind, bool packed = false);
// Anything FreeImage reads, by content (then by name).
Decoded loadWithFreeImage(const QString& path);
// The pixel size a file's header declares (first page), read without
// decoding; invalid when no header tells it.
QSize declaredSize(const QString& path);
// The error says the image's data is damaged or missing (not merely a form
// this decoder does not read): another decoder would only guess the pixels.
bool isDamagedData(const EngineError& e);
// A WBMP (type 0) by our own reader: its format has no signature for content tests.
Decoded loadWbmp(const QString& path);
// FreeImage's type of the file's content; -1 when it knows none.
int freeImageFileType(const QString& path);
// Whether FreeImage would take the file (by content, or by name with a matching header).
bool freeImageCanRead(const QString& path);

// Brings an image to one of the engine's forms.
QImage normalized(const QImage& image);

// libvips once per process.
void ensureVips();
// Upright size of an image file read from its header by libvips. Raises
// 0x8000FFFF with libvips' own message when it cannot read the file.
QSize vipsHeaderSize(const QString& path);
// Shrink-on-load thumbnail of exactly width x height (upright). Raises with
// libvips' message: 0x8000FFFF when it cannot decode, 7 out of memory, 5 for
// a size below 1.
// upright false keeps the stored orientation (TIFF pages are shown as stored).
QImage vipsThumbnail(const QString& path, int width, int height, bool upright = true);

// Which decoder can make a thumbnail of the file's first picture while it
// reads, holding a few rows rather than the picture: libvips for TIFF and
// non-interlaced PNG (rows in order), our own reader for WBMP. None for the
// rest (JPEG shrinks on load through vipsThumbnail already).
enum class Shrinking { None, Vips, Wbmp };
Shrinking shrinkingDecoder(const QString& path);
// Why the file cannot hold the picture its header declares, told before
// anything is decoded (as the loaders would refuse it); empty when nothing says so.
QString damageBeforeDecoding(const QString& path);
// A WBMP reduced while its rows are read: each pixel the mean of a square
// block, as large as leaves the result at least minWidth x minHeight (Grayscale8).
QImage wbmpShrunk(const QString& path, int minWidth, int minHeight);

// Pixels only, by extension, written beside the target and renamed into place.
// durable false: path is a fresh work file of this program, written straight
// to that name and not forced to the disk (removed again when the write fails).
void writeImageFile(const QImage& image, const QString& path, int jpegQuality, int dpiX, int dpiY, bool durable = true);

} // namespace imagecodecs
