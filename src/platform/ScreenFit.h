#pragma once
// Windows that fit the screen they open on, whatever its size, scale and font:
// a first size no larger than the room there, and contents that scroll
// rather than push a window's buttons off the screen.
#include <QSize>

class QScrollArea;
class QWidget;

// The room a window has on its screen: the available area less its frame
// (the frame it has once shown, else the style's title bar and borders).
QSize fncRoomOnScreen(const QWidget* window);
// wanted, no larger than the room on the window's screen.
QSize fncSizeOnScreen(const QWidget* window, const QSize& wanted);
// A frameless scroll area around contents: it asks for the contents' whole
// size, but can shrink to little, so what is too big scrolls instead of
// growing the window past the screen.
QScrollArea* fncScrollWhenTooBig(QWidget* contents);
