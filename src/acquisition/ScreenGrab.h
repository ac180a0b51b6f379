#pragma once
// The one place that reads pixels from the screen. The routines return a new
// picture (a QImage owning its pixels); a failed grab is told to the user and
// gives a null picture.
#include <QImage>
#include <QSize>
#include <functional>

// Grabs the whole virtual screen; the default asks the primary screen.
using ScreenGrabber = std::function<QImage()>;
// Replaces the grab (tests give a known image); an empty function restores the screen.
void setScreenGrabber(ScreenGrabber grabber);

// The primary screen's size in device pixels.
QSize fncScreenSizeInPixels();

// The whole screen.
QImage fncCaptureScreen();
// The rectangle (left, top, width, height) of the screen (window 0; the only
// source here). It is not clipped: pixels outside the screen come back black.
QImage fncCaptureWindowArea(long window, long left, long top, long width, long height);

// The message every failing capture step shows.
void subCaptureInternalError();
