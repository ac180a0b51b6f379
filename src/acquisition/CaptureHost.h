#pragma once
// What screen capture and scanning need of the window they serve. The
// dialogs act on it instead of on the main window itself, so acquisition
// does not depend on the window's widgets.
#include <QString>

class QWidget;

class CaptureHost {
public:
    // Starts a whole-screen capture in the mode chosen in the capture dialog.
    virtual void subCapture(qint16 mode) = 0;
    // Takes the picture of source 2, the region picker's crop, as a capture.
    virtual void capturePicture(qint16 source) = 0;
    // Queues a scanned page file into the basket; false when it was refused.
    virtual bool subAddItemFromTwain(const QString& path) = 0;
    // The window hidden while the screen is frozen and shown again after.
    virtual QWidget* hostWindow() = 0;

protected:
    ~CaptureHost() = default;
};
