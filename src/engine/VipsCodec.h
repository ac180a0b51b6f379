#pragma once
// libvips for the codecs: colour-managed CMYK (the public calls are in
// ImageCodecs.h), and the writer's colour JPEG and GIF encoders. Private to
// the engine: libvips' headers stay in VipsCodec.cpp.
#include "engine/ImageCodecs.h"

#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <functional>

namespace imagecodecs {

// Whether an ICC profile describes CMYK data.
bool isCmykProfile(const QByteArray& icc);
// width x height CMYK pixels (4 bytes, 0 = no ink) through a CMYK profile
// into sRGB; null when the profile is no CMYK profile or libvips cannot use it.
QImage srgbOfInks(const uchar* inks, int width, int height, const QByteArray& icc);
// A CMYK JPEG with a CMYK profile in sRGB through it, as stored; null for any other JPEG.
QImage cmykJpegThroughProfile(const QByteArray& bytes);
// A CMYK JPEG carrying a CMYK profile, as packed sRGB rows handed to sink a
// band at a time, after begin is told the size: pixel for pixel what the
// loader makes of it, turned by turn as the loader turns it, never whole in
// memory (a turned one goes through a work file first). Refused, before
// begin, for any other JPEG; Broken when decoding stopped part way.
JpegRows streamCmykJpegRows(const QByteArray& bytes, QImageIOHandler::Transformations turn, const QString& workFolder,
                            const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink);
// The same read from the open file fd, from its start, a band at a time: a
// large photo's compressed bytes are never all in memory either.
JpegRows streamCmykJpegFileRows(int fd, QImageIOHandler::Transformations turn, const QString& workFolder,
                                const std::function<void(int width, int height)>& begin,
                                const std::function<void(const uchar* rows, int count)>& sink);

// A colour JPEG through libvips straight from the 32-bit pixels: no 24-bit
// copy and no per-row conversion, the same libjpeg settings as Qt's writer
// (baseline tables, 4:2:0 at every quality, no optimised coding).
QByteArray encodeColourJpeg(const QImage& image, int quality, int dpiX, int dpiY);
// A GIF of the image's RGB888 pixels, through libvips.
QByteArray encodeGif(const QImage& image);

} // namespace imagecodecs
