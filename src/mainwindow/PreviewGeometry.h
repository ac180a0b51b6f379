#pragma once
// The arithmetic of the preview pane, free of widgets: where the image box
// goes in the image area, the scroll bars' ranges, the zoom text and the
// drag-to-scroll step.
#include <QString>

// One axis of the fitting: the area's inner extent and the image's shown extent.
struct PreviewAxisFit {
    int position = 0;     // box Left (or Top) inside the area
    bool enabled = false; // scroll bar usable
    int max = 0;          // scroll bar maximum; 0 when the image fits
};

// An image that fits is centred (halves to even) and its bar disabled; a
// larger one keeps the scroll value it had (clamped to the new range), so its
// offset is always -value. Ranges are plain ints: no 16-bit limit.
PreviewAxisFit fncFitPreviewAxis(int area, int shown, int scrollValue);

// Zoom percent for the status bar: the nearest whole number (halves to even) and "%".
QString fncZoomText(double zoom);

// Rounds half to even, the way the preview rounds its placements.
int fncRoundHalfEven(double value);

// The scroll value after the pointer moved from start to position (same
// axis, in the area's coordinates), clamped to [minimum, maximum].
int fncDragScrollValue(int value, int start, int position, int minimum, int maximum);
