#pragma once
// The kind of a file told by its extension: the text after the last "." of
// its name, without the dot, in any letter case; and files that are no
// regular files.
#include <QString>

bool fncIsTiffExtension(const QString& extension); // "tif", "tiff"
bool fncIsJpegExtension(const QString& extension); // "jpg", "jpeg", "jpe"
bool fncIsPdfExtension(const QString& extension);  // "pdf"
bool fncIsPngExtension(const QString& extension);  // "png"

// Decided by extension where a file goes; the lists differ on purpose ("jpe"
// is in some and not others), so each decision has its own.
// The engine's own decoder takes the page (else the picture loader does):
// "tif", "tiff", "jpg", "jpeg", "psd", "bmp", "pcx", "gif", "png".
bool fncIsEngineLoadedExtension(const QString& extension);
// The preview opens the file in its box, not through the picture loader:
// "tif", "tiff", "jpg", "jpeg".
bool fncIsBoxPreviewExtension(const QString& extension);
// Save As keeps the name the user typed: "jpg", "jpeg", "jpe", "png", "bmp", "tif", "tiff".
bool fncIsSaveAsExtension(const QString& extension);
// The picture loader tries Qt's readers first:
// "tif", "tiff", "gif", "jpg", "jpeg", "jpe", "png", "bmp", "emf", "wmf".
bool fncIsCommonPictureExtension(const QString& extension);

// Something other than a file or a folder is at path (a pipe, a device, a
// socket), links followed. Told without opening it: opening a pipe waits for
// a writer for ever, reading a device may never end.
bool fncIsPipeOrDevice(const QString& path);
// "<path> is not a regular file (a pipe or a device)."
QString fncPipeOrDeviceText(const QString& path);
