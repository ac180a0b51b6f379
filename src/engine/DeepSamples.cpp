/*
 * Reduces 16-bit samples to 8 bits through eightBitOf, for greyscale TIFFs read line by line with
 * libtiff and for bitmaps FreeImage has already decoded. Both functions decline a layout they do
 * not handle, with false or null. readTiffGrey16 sets its output only once every line was read and
 * raises an error on damaged data, while eightBitCopy leaves its source as it was and returns a
 * new bitmap.
 */
#include "engine/DeepSamples.h"

#include "engine/ImageCore.h"

#include <FreeImage.h>
#include <vector>

namespace deepsamples {

bool readTiffGrey16(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photo, QImage* out)
{
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // libtiff's RGBA reader keeps only the high byte of these.
    if (bps != 16 || spp != 1 || (photo != PHOTOMETRIC_MINISBLACK && photo != PHOTOMETRIC_MINISWHITE) || TIFFIsTiled(t))
        return false;
    const tmsize_t lineSize = TIFFScanlineSize(t);
    // The pixel loop reads w 16-bit samples from each line, so a shorter line would be overrun.
    // The product is formed in 64 bits to keep a large width from wrapping.
    if (lineSize <= 0 || lineSize < tmsize_t(qint64(w) * 2))
        return false;
    QImage img(int(w), int(h), QImage::Format_Grayscale8);
    if (img.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
    // Rounded up to whole 16-bit words: a line of 5 bytes gets 3.
    std::vector<uint16_t> line(size_t(lineSize + 1) / 2);
    const bool inverted = photo == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Damaged TIFF image data"));
        uchar* dst = img.scanLine(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = eightBitOf(line[x]); // libtiff gives host order
            // With MINISWHITE the sample 0 is white, so the rounded level is flipped: 65535
            // becomes 255, then 0.
            dst[x] = inverted ? uchar(255 - v) : v;
        }
    }
    *out = img;
    return true;
}

FIBITMAP* eightBitCopy(FIBITMAP* deep)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(deep);
    const int samples = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : type == FIT_RGBA16 ? 4 : 0;
    if (samples == 0)
        return nullptr;
    const unsigned w = FreeImage_GetWidth(deep), h = FreeImage_GetHeight(deep);
    FIBITMAP* out = samples == 1 ? FreeImage_Allocate(int(w), int(h), 8)
                                 : FreeImage_Allocate(int(w), int(h), samples * 8, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                      FI_RGBA_BLUE_MASK);
    if (!out)
        return nullptr;
    if (samples == 1) {
        // An 8-bit FreeImage bitmap is shown through its palette; this ramp makes each index its
        // own grey level.
        RGBQUAD* pal = FreeImage_GetPalette(out);
        for (int i = 0; i < 256; ++i)
            pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
    }
    for (unsigned y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(deep, int(y)));
        BYTE* d = FreeImage_GetScanLine(out, int(y));
        for (unsigned x = 0; x < w; ++x, s += samples, d += samples) {
            if (samples == 1) {
                d[0] = eightBitOf(s[0]);
                continue;
            }
            // FIRGB16 is red, green, blue (alpha) whatever the 8-bit byte order.
            d[FI_RGBA_RED] = eightBitOf(s[0]);
            d[FI_RGBA_GREEN] = eightBitOf(s[1]);
            d[FI_RGBA_BLUE] = eightBitOf(s[2]);
            if (samples == 4)
                d[FI_RGBA_ALPHA] = eightBitOf(s[3]);
        }
    }
    return out;
}

} // namespace deepsamples
