#pragma once
// The kind of a file told by its extension: the text after the last "." of
// its name, without the dot, in any letter case; and files that are no
// regular files.
#include <QString>

bool fncIsTiffExtension(const QString& extension); // "tif", "tiff"
bool fncIsJpegExtension(const QString& extension); // "jpg", "jpeg", "jpe"
bool fncIsPdfExtension(const QString& extension);  // "pdf"

// Something other than a file or a folder is at path (a pipe, a device, a
// socket), links followed. Told without opening it: opening a pipe waits for
// a writer for ever, reading a device may never end.
bool fncIsPipeOrDevice(const QString& path);
// "<path> is not a regular file (a pipe or a device)."
QString fncPipeOrDeviceText(const QString& path);
