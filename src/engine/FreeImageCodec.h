#pragma once
// The formats FreeImage reads for the codecs. Private to the engine.
#include <FreeImage.h>
#include <QByteArray>
#include <QSize>
#include <QString>

namespace imagecodecs {

// FreeImage without messages, once per process.
void ensureFreeImage();
// The format FreeImage would read the file as (content, else name); only
// formats the program opens count.
FREE_IMAGE_FORMAT freeImageFormat(const QByteArray& name, bool* byContent);
// Why FreeImage must not be given the file; empty when there is no such reason.
QString freeImageDamage(FREE_IMAGE_FORMAT fif, const QString& path);
// The declared size without decoding pixels; invalid when it cannot be told that way.
QSize freeImageHeaderSize(FREE_IMAGE_FORMAT fif, const QString& path);

} // namespace imagecodecs
