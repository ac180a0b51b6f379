#pragma once
// The checks every edit step makes first, shared by ImageEditing.cpp and
// VipsEditing.cpp.
#include <QImage>
#include <QtGlobal>

// Raises kErrNoImage when there is no image to edit.
void requireImage(const QImage& image);
// Refuses sizes below one pixel and results over the pixel limit before any allocation.
void checkSize(qint64 width, qint64 height);
