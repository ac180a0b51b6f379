#pragma once
// libvips for the codecs: colour-managed CMYK (the public calls are in
// ImageCodecs.h). Private to the engine: libvips' headers stay in VipsCodec.cpp.
#include <QByteArray>
#include <QImage>

typedef struct _VipsImage VipsImage;

namespace imagecodecs {

// Whether an ICC profile is a CMYK one.
bool isCmykProfile(const QByteArray& icc);
// 8-bit CMYK inks through their profile into sRGB; null when the profile is
// no CMYK profile or libvips cannot use it.
QImage srgbThroughProfile(VipsImage* cmyk, const QByteArray& icc);
// A CMYK JPEG with a CMYK profile in sRGB through it, as stored; null for any other JPEG.
QImage cmykJpegThroughProfile(const QByteArray& bytes);

} // namespace imagecodecs
