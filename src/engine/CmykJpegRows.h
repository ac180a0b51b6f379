#pragma once
// CMYK JPEGs through the profile they carry into sRGB, as the loader shows
// them, whole or a band of rows at a time.
#include "engine/ImageCodecs.h"

#include <QByteArray>
#include <functional>

struct _VipsImage;

namespace imagecodecs {

// Whether an ICC profile describes CMYK data.
bool isCmykProfile(const QByteArray& icc);
// The pipeline taking CMYK samples (4 bands of 8 bits, 0 = no ink) through
// the CMYK profile icc into 8-bit sRGB; null (libvips' error cleared) when
// icc is no CMYK profile or libvips cannot use it. Nothing is computed until
// its pixels are asked for.
_VipsImage* srgbOfCmyk(_VipsImage* cmyk, const QByteArray& icc);

// An upright CMYK JPEG carrying a CMYK profile, as packed sRGB rows handed to
// sink a band at a time, after begin is told the size: pixel for pixel what
// the loader makes of it, never whole in memory. Refused, before begin, for
// any other JPEG; Broken when decoding stopped part way.
JpegRows streamCmykJpegRows(const QByteArray& bytes, const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink);

} // namespace imagecodecs
