#pragma once
// Pictures for the edit-mode tests: one whose flip or turn shows at once,
// and the pixels an edit snapshot holds.
#include "engine/ImageCore.h"

#include <QImage>

namespace editpictures {

// Left half red, right half blue: a flip shows at once.
inline QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

inline QImage pictureOf(const ImageData& data)
{
    ImageCore box;
    box.ImageFromVariant(kVariantFormat, data);
    return box.PictureObject().convertToFormat(QImage::Format_RGB32);
}

} // namespace editpictures
