#pragma once
// Sources of more than 8 bits a sample, brought to the 8 bits the engine
// holds the way ImageMagick brings them (rounded, not cut).
#include <QImage>
#include <cstdint>
#include <tiffio.h>

struct FIBITMAP;

namespace deepsamples {

// The nearest 8-bit level of a 16-bit sample: (v + 128) / 257 rounded down,
// the level ImageMagick's -depth 8 gives.
inline uint8_t eightBitOf(uint16_t v) { return uint8_t((uint32_t(v) + 128) / 257); }

// A 16-bit grey TIFF page (one sample a pixel, strips) as Grayscale8;
// false for any other page. Raises when its data is damaged.
bool readTiffGrey16(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photo, QImage* out);

// An 8-bit copy of a FreeImage bitmap of 16-bit samples (grey, RGB or RGBA):
// grey stays grey, RGB becomes 24-bit and RGBA 32-bit. Null for any other type.
FIBITMAP* eightBitCopy(FIBITMAP* deep);

} // namespace deepsamples
