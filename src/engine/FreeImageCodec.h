#pragma once
// The formats FreeImage reads for the codecs (the public calls are in
// ImageCodecs.h). Private to the engine: FreeImage's header stays in
// FreeImageCodec.cpp.
#include <QSize>
#include <QString>

namespace imagecodecs {

// The declared size of a file FreeImage would read, without decoding
// pixels; invalid when it cannot be told that way.
QSize freeImageDeclaredSize(const QString& path);
// Why FreeImage must not be given the file (lengths its reader would trust
// past the end of the file); empty when there is no such reason.
QString freeImageDamageBeforeDecoding(const QString& path);

} // namespace imagecodecs
