#pragma once
// libvips for the codecs: colour-managed CMYK (the public calls are in
// ImageCodecs.h). Private to the engine: libvips' headers stay in VipsCodec.cpp.
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

namespace imagecodecs {

// Whether an ICC profile is a CMYK one.
// width x height CMYK pixels (4 bytes, 0 = no ink) through a CMYK profile
// into sRGB; null when the profile is no CMYK profile or libvips cannot use it.
QImage srgbOfInks(const uchar* inks, int width, int height, const QByteArray& icc);
// A CMYK JPEG with a CMYK profile in sRGB through it, as stored; null for any other JPEG.
QImage cmykJpegThroughProfile(const QByteArray& bytes);

} // namespace imagecodecs
