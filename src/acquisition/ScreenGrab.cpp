// Screen grab through the toolkit: QScreen::grabWindow(0) gives the virtual screen.
#include "acquisition/ScreenGrab.h"

#include "platform/UiService.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {
// The static lives inside the function, so it is built on the first call and setScreenGrabber may
// be used at any point of start-up. It is handed out by reference because the setter assigns into
// it.
ScreenGrabber& grabber()
{
    static ScreenGrabber g;
    return g;
}

QImage grabPrimaryScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0).toImage();
}

QImage grabScreen()
{
    // An empty function tests false, which selects the primary screen.
    const ScreenGrabber& g = grabber();
    QImage image = g ? g() : grabPrimaryScreen();
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}
} // namespace

void setScreenGrabber(ScreenGrabber g) { grabber() = std::move(g); }

void subCaptureInternalError()
{
    MsgBox(QStringLiteral("There was an internal error! Please try again!"), vbOKOnly | vbInformation,
           QStringLiteral("INTERNAL ERROR!"));
}

QSize fncScreenSizeInPixels()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize();
    const QSize logical = screen->geometry().size();
    const qreal ratio = screen->devicePixelRatio();
    // A geometry of 1536 x 864 at ratio 1.25 gives 1920 x 1080; rounding absorbs the fraction left
    // by the scaling.
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

QImage fncCaptureScreen()
{
    const QImage screen = grabScreen();
    if (screen.isNull())
        subCaptureInternalError();
    return screen;
}

QImage fncCaptureWindowArea(long /*window*/, long left, long top, long width, long height)
{
    // This also catches a missing screen: fncScreenSizeInPixels then returns QSize(), whose sides
    // are -1. The size is tested before the grab, so the user gets one message and no screen is
    // read.
    if (width <= 0 || height <= 0) {
        subCaptureInternalError();
        return QImage();
    }
    const QImage screen = grabScreen();
    if (screen.isNull()) {
        subCaptureInternalError();
        return QImage();
    }
    // copy() fills what lies outside the screen with zero bits.
    const QImage area = screen.copy(int(left), int(top), int(width), int(height));
    if (area.isNull()) {
        subCaptureInternalError();
        return QImage();
    }
    return area; // in RGB32, zero bits read as opaque black
}
