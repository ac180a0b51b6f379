#pragma once
// FreeImage for the engine: the formats it reads for the codecs (the public
// calls are in ImageCodecs.h), and the dithering, colour reduction and PSD
// encoding of the writer. Private to the engine: FreeImage's header stays in
// FreeImageCodec.cpp.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

namespace imagecodecs {

// The declared size of a file FreeImage would read, without decoding
// pixels; invalid when it cannot be told that way.
QSize freeImageDeclaredSize(const QString& path);
// Why FreeImage must not be given the file (lengths its reader would trust
// past the end of the file); empty when there is no such reason.
QString freeImageDamageBeforeDecoding(const QString& path);
// w x h luma bytes dithered (Floyd-Steinberg) to one byte a pixel: 1 white, 0 black.
QByteArray ditheredBilevel(const QByteArray& luma, int w, int h);
// An RGB888 image reduced to at most limit colours by Wu's quantizer:
// samples (one index a pixel, filled here) into palette (limit colours).
void quantizedWu(const QImage& rgb, int limit, QByteArray& samples, QList<QRgb>& palette);
// A PSD of a Grayscale8 (grey) or RGB888 image, at dpiX x dpiY (72 when unset).
QByteArray psdOf(const QImage& img, bool grey, int dpiX, int dpiY);

} // namespace imagecodecs
