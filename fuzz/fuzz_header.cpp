// Fuzz target: the image header reader on arbitrary bytes.
#include "mainwindow/ImageHeaderInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MemoryByteSource src(data, int64_t(size));
    clsImageHeaderInfo info;
    info.ReadJPEG_TIFF_PNG_Header(src);
    info.ReadGIF_BMP_Header(src);
    return 0;
}
