#pragma once
// The checks every edit step makes first, shared by ImageEditing.cpp and
// VipsEditing.cpp.
#include "engine/RuntimeError.h"

#include <QImage>
#include <QtGlobal>

// Raises kErrNoImage (at where, the caller) when there is no image to edit.
void requireImage(const QImage& image, SourcePlace where = SourcePlace::current());
// Refuses sizes below one pixel and results over the pixel limit before any allocation.
void checkSize(qint64 width, qint64 height, SourcePlace where = SourcePlace::current());
