#pragma once
// TIFF through libtiff for the codecs. Private to the engine: libtiff's own
// header stays in the sources that call it.
#include "engine/LibraryHandles.h"

#include <QImage>
#include <QSize>
#include <QString>

typedef struct tiff TIFF;
typedef struct TIFFOpenOptions TIFFOpenOptions;

namespace imagecodecs {

// TIFFOpenExt of path; a descriptor's name where there is no /proc to open
// it by (filereplace::descriptorWithoutProc) is read and written through the
// descriptor itself.
TIFF* openTiffNamed(const QString& path, const char* mode, TIFFOpenOptions* opts);
// The file opened for reading without messages; empty when it is no TIFF.
TiffPtr openTiff(const QString& path);
// Whether the current directory's image data can be in a file of fileSize bytes.
bool tiffDataPresent(TIFF* t, qint64 fileSize);
// The first page's size from its header; invalid when the file is no TIFF.
QSize tiffDeclaredSize(const QString& path);
// Whether the file opens as a TIFF whose first page's data lies within fileSize bytes.
bool tiffDataInFile(const QString& path, qint64 fileSize);
// The resolution of the TIFF's current directory, as loadTiffPage takes it (0 when none).
void tiffHeaderDpi(TIFF* t, int& dpiX, int& dpiY);
// Pixels only, as one uncompressed page (see writeImageFile).
void writeTiff(const QImage& source, const QString& target, int dpiX, int dpiY, bool durable);

} // namespace imagecodecs
