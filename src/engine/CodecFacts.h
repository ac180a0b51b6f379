#pragma once
// What the decoders share: facts read from a file's own bytes, without any
// image library. Private to the engine's codec sources.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace imagecodecs {

// A resolution rounded to whole dots per inch; 0 for none or nonsense.
int roundDpi(double v);
// Why a file's header declares far more pixels than its bytes can hold;
// empty when it does not.
QString declaredSizeDamage(const QByteArray& head, qint64 fileSize);
// A WBMP's declared size; invalid when the bytes are no WBMP header.
QSize wbmpHeaderSize(const QString& path);
// Whether a WBMP's rows run past the end of the file (or its header cannot be read).
bool wbmpCut(const QString& path);
// Large pages for a big image's pixels, before they are first written.
void adviseLargePages(QImage& image);

} // namespace imagecodecs
