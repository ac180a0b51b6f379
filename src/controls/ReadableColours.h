#pragma once
// Whether a text colour reads on what it is drawn over, and a colour that does.
#include <QColor>
#include <QList>

// Contrast ratio of two opaque colours from their relative luminance:
// 1 (the same) to 21 (black on white); 4.5 reads as body text.
double fncContrastRatio(const QColor& a, const QColor& b);

// A text colour for a surface painted in the given colours (a gradient's
// stops, say): the first candidate reading at 4.5 against every one of them,
// else black or white, whichever reads better against the worst of them.
QColor fncReadableTextColour(const QList<QColor>& backgrounds, const QList<QColor>& candidates);
