#pragma once
// The kind of a file told by its extension: the text after the last "." of
// its name, without the dot, in any letter case.
#include <QString>

bool fncIsTiffExtension(const QString& extension); // "tif", "tiff"
bool fncIsJpegExtension(const QString& extension); // "jpg", "jpeg", "jpe"
bool fncIsPdfExtension(const QString& extension);  // "pdf"
