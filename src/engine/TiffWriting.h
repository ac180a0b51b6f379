#pragma once
// The document writer's TIFF pages, and the in-place rewrite of a TIFF's
// first page for its metadata, through libtiff (the rest of the writer is in
// ImageOutput.h). Private to the engine: libtiff's types stay out of the
// headers the other layers include.
#include "engine/ImageMetadata.h"
#include "engine/ImageOutput.h"
#include "engine/LibraryHandles.h"
#include "engine/TiffExifDirectories.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

typedef struct tiff TIFF;

namespace imageoutput {

// Writes one directory; the page must be bilevel for compression 2.
void writeTiffPage(TIFF* tif, const OutPage& page, const TiffPageOptions& options);
// Writes one RGB directory from an RGB32 or RGB888 image (compression 0 or
// 1); the same file writeTiffPage makes from its reduced page.
void writeTiffPage(TIFF* tif, const QImage& rgb32, const TiffPageOptions& options);
// One RGB directory whose packed 24-bit rows arrive in order, a few at a
// time, as a decoder makes them: the file writeTiffPage makes of the same
// rows, without the page ever being whole in memory.
class PackedRowsWriter {
public:
    // grey: an 8-bit grey page, rows of width bytes, laid out as writeTiffPage lays one out.
    PackedRowsWriter(TIFF* tif, int width, int height, const TiffPageOptions& options, bool grey = false);
    void add(const uchar* rows, int count); // count rows of width * 3 bytes (grey: width)
    void finish();                          // raises unless every row came
    int width() const { return width_; }

private:
    TIFF* tif_;
    int width_;
    int height_;
    bool scanlines_; // rows through libtiff's scanline writer rather than raw strips
    size_t rowBytes_;
    int rowsPerStrip_ = 1;
    int row_ = 0;
    std::vector<uchar> strip_;
};
// libtiff without messages on stderr.
TiffPtr openTiffQuiet(const QString& path, const char* mode);
// Copies every page of a classic TIFF written by writeTiffPage, strips as
// they are, into a new BigTIFF at bigPath, and returns it open for more
// pages. Raises on any failure (bigPath is then removed).
TiffPtr copyTiffPagesToBigTiff(const QString& classicPath, const QString& bigPath);
// Flushes and closes tif, raising naming path when the flush failed (libtiff's
// close drops that error).
void closeChecked(TiffPtr& tif, const QString& path, SourcePlace where = SourcePlace::current());
// The descriptor libtiff writes tif through.
int tiffDescriptor(TIFF* tif);
// The first page of the TIFF at workPath (a copy of path) made to carry meta
// in place: its descriptive tags, its IPTC and that IPTC's Photoshop and XMP
// copies when iptcChanged, and the pointers to the Exif and GPS directories
// changes says were written anew at added. followXmp gives the page's XMP
// packet with the IPTC's counterparts following the edit (nullopt: the packet
// does not parse, so it and the IPTC digest stay as they are).
using XmpFollower = std::function<std::optional<QByteArray>(const QByteArray& packet)>;
void rewriteTiffIfd0(const QString& workPath, const QString& path, const ImageMetadata& meta,
                     const tiffexif::Changes& changes, const tiffexif::Offsets& added, bool iptcChanged,
                     const XmpFollower& followXmp);

} // namespace imageoutput
