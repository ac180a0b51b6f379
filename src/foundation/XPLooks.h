#pragma once
// The application's look, set up once before the main window loads its
// controls. Linux has no visual styles to switch on: the controls get one
// well-defined style and its palette instead of whatever the desktop offers.
#include <QColor>
#include <QList>

// Sets the Fusion style and its standard palette the first time it is
// called; later calls and a missing widget application do nothing.
void InitXPLooks();

// Contrast ratio of two opaque colours from their relative luminance:
// 1 (the same) to 21 (black on white); 4.5 reads as body text.
double fncContrastRatio(const QColor& a, const QColor& b);

// A text colour for a surface painted in the given colours (a gradient's
// stops, say): the first candidate reading at 4.5 against every one of them,
// else black or white, whichever reads better against the worst of them.
QColor fncReadableTextColour(const QList<QColor>& backgrounds, const QList<QColor>& candidates);
