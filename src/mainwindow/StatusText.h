#pragma once
// What a status panel draws of a text longer than its width.
#include <QString>

class QFontMetrics;

// The text shortened to width by mode. A note at its end (its last
// noteLength characters) follows the text before it; where the two do not
// fit, the text before it keeps its last path part ("…/Pictures") and the
// note is cut at its end instead, so the panel still says which folder.
QString fncElideStatusText(const QFontMetrics& fm, const QString& text, int width, Qt::TextElideMode mode,
                           int noteLength = 0);
