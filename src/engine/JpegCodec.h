#pragma once
// JPEG through libjpeg for the codecs, beside Qt's reader. Private to the
// engine: libjpeg's header stays in JpegCodec.cpp.
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>

namespace imagecodecs {

// A colour JPEG as Qt's reader gives it, without Qt's widening pass; packed:
// 24-bit rows already turned by turn. Null for any other JPEG and any
// libjpeg finds fault with.
QImage colourJpegStraight(const QByteArray& bytes, bool packed, QImageIOHandler::Transformations turn);

} // namespace imagecodecs
