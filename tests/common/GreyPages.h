#pragma once
// Small grey TIFFs of several pages written by libtiff itself, so the tests
// that edit multipage files start from another writer's file, not ours.
#include <QFile>
#include <QString>
#include <functional>
#include <tiffio.h>
#include <vector>

namespace greypages {

struct Layout {
    int pages = 2;
    int width = 8;
    int height = 4;    // one strip of 4 rows at a time
    int firstGrey = 0; // page n is filled with firstGrey + n * greyStep
    int greyStep = 80;
    uint16_t compression = COMPRESSION_NONE;
    const char* mode = "w";                   // "w8" for BigTIFF
    std::function<void(TIFF*)> firstPageTags; // page 1's own tags
};

// False when libtiff could not make the file.
inline bool write(const QString& path, const Layout& l)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), l.mode);
    if (!tif)
        return false;
    bool ok = true;
    for (int page = 0; page < l.pages && ok; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        if (l.compression != COMPRESSION_NONE)
            TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        if (page == 0 && l.firstPageTags)
            l.firstPageTags(tif);
        std::vector<unsigned char> row(size_t(l.width), static_cast<unsigned char>(l.firstGrey + page * l.greyStep));
        for (int y = 0; y < l.height && ok; ++y)
            ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

} // namespace greypages
