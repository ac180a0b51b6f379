/*
 * Converts CMYK JPEG bytes to 8-bit sRGB through the ICC profile they carry, with libvips
 * pipelines that compute pixels on demand. streamCmykJpegRows opens the bytes, asks for four bands
 * and a profile, lets srgbOfCmyk append the colour conversion, and pulls the result through one
 * region in bands. Failures up to the region's creation give Refused; one after begin gives
 * Broken, and sink may have had rows by then.
 */
#include "engine/CmykJpegRows.h"

#include "engine/LibraryHandles.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <vips/vips.h>

namespace imagecodecs {

// The ICC header names its data colour space in bytes 16 to 19. It is 128 bytes long and a 4-byte
// tag count follows, so shorter data is turned down.
bool isCmykProfile(const QByteArray& icc) { return icc.size() >= 132 && icc.mid(16, 4) == "CMYK"; }

VipsImage* srgbOfCmyk(VipsImage* cmyk, const QByteArray& icc)
{
    if (!isCmykProfile(icc))
        return nullptr;
    VipsImage* raw = nullptr;
    if (vips_copy(cmyk, &raw, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr)) {
        vips_error_clear();
        return nullptr;
    }
    VipsPtr tagged(raw);
    vips_image_set_blob_copy(tagged.get(), VIPS_META_ICC_NAME, icc.constData(), size_t(icc.size()));
    if (vips_icc_transform(tagged.get(), &raw, "srgb", "embedded", TRUE, "depth", 8, nullptr)) {
        vips_error_clear();
        return nullptr;
    }
    return raw;
}

JpegRows streamCmykJpegRows(const QByteArray& bytes, const std::function<void(int width, int height)>& begin,
                            const std::function<void(const uchar* rows, int count)>& sink)
{
    ensureVips();
    VipsImage* raw = nullptr;
    // Sequential: libvips decodes only the rows asked for, and a few before them.
    if (vips_jpegload_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()), &raw, "access",
                             VIPS_ACCESS_SEQUENTIAL, nullptr)) {
        vips_error_clear();
        return JpegRows::Refused;
    }
    VipsPtr cmyk(raw);
    const void* data = nullptr;
    size_t length = 0;
    if (cmyk->Bands != 4 || !vips_image_get_typeof(cmyk.get(), VIPS_META_ICC_NAME) ||
        vips_image_get_blob(cmyk.get(), VIPS_META_ICC_NAME, &data, &length))
        return JpegRows::Refused;
    VipsPtr rgb(srgbOfCmyk(cmyk.get(), QByteArray(static_cast<const char*>(data), qsizetype(length))));
    if (!rgb || rgb->Bands != 3 || rgb->BandFmt != VIPS_FORMAT_UCHAR)
        return JpegRows::Refused;
    GObjectPtr<VipsRegion> region(vips_region_new(rgb.get()));
    if (!region) {
        vips_error_clear();
        return JpegRows::Refused;
    }
    const int w = rgb->Xsize, h = rgb->Ysize;
    begin(w, h);
    constexpr int kBand = 64;
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uchar> band(rowBytes * kBand);
    for (int y = 0; y < h;) {
        // The last band takes what is left: a height of 150 gives 64, 64 and 22 rows.
        const int rows = std::min(kBand, h - y);
        VipsRect area{0, y, w, rows};
        if (vips_region_prepare(region.get(), &area)) {
            vips_error_clear();
            return JpegRows::Broken;
        }
        // Lines in a region may lie further apart than rowBytes, so each row is copied on its own
        // to give sink packed data.
        for (int i = 0; i < rows; ++i)
            std::memcpy(band.data() + rowBytes * size_t(i), VIPS_REGION_ADDR(region.get(), 0, y + i), rowBytes);
        sink(band.data(), rows);
        y += rows;
    }
    return JpegRows::Written;
}

} // namespace imagecodecs
