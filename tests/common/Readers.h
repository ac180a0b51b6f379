#pragma once
// Readers of what the program writes, built on the reference libraries
// (libtiff, qpdf) and on the bytes themselves, never on the code under test.
#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace readers {

// One TIFF page as libtiff reads it.
struct TiffPage {
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photo = 0, compression = 0;
    uint32_t subfile = 0;
    float xres = 0, yres = 0;
    std::string software;
    bool exifIfd = false;
};

// Every page of a TIFF file; empty when libtiff cannot open it.
std::vector<TiffPage> tiffPages(const QString& path);
// Number of pages libtiff counts; -1 when it cannot open the file.
int tiffPageCount(const QString& path);
// Size of the first page; an empty size when the file is no TIFF.
QSize tiffSize(const QString& path);
// One pixel of a page through libtiff's own RGBA reader.
QRgb tiffPixel(const QString& path, int page, int x, int y);
// A whole page (0-based) through libtiff's RGBA reader, as RGB32; null when unreadable.
QImage tiffImage(const QString& path, int page);

// The ICC profile of a page (1-based) as libtiff reads it; empty when it has none.
QByteArray tiffIccProfile(const QString& path, int page);

// Number of pages qpdf finds; raises what qpdf raises for a damaged file.
int pdfPageCount(const QString& path);
// What `qpdf --check` finds wrong with a PDF: empty when it passes, else its report.
QString qpdfCheck(const QString& path);
// The encoding poppler's `pdfimages -list` names for each image of a PDF
// ("ccitt", "jpeg", "image", ...), in page order; empty when it fails.
QStringList pdfImageEncodings(const QString& path);
// Each image of a PDF as poppler decodes it (`pdfimages -png`), as RGB32, in
// page order; empty when it fails.
std::vector<QImage> pdfImagesDecoded(const QString& path);

// What exiftool prints for args (its exit code must be 0).
QByteArray exiftool(const QStringList& args);
// exiftool's maker-note values by "Group:Tag", without those that say where
// a block lies in the file: they differ wherever the note is laid out anew.
QJsonObject makerNotes(const QString& path);
// `exiftool -a -G1 -s -MakerNotes:all` (every copy of a tag, one a line)
// without the lines of tags that say where a block lies in the file.
QString makerNoteLines(const QString& path);
// exiftool's warnings about a file, one a line.
QString exiftoolWarnings(const QString& path);

// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// A JPEG's data from its first start-of-scan marker on; empty without one.
QByteArray jpegScanData(const QString& path);

// The number of the engine error f raises; 0 when it raises none.
long errorNumberOf(const std::function<void()>& f);

} // namespace readers
