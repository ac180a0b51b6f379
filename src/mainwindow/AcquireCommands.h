#pragma once
// The window's capture and scanner commands: the two basket buttons, the
// delayed whole-screen capture, and a captured picture or scanned page
// becoming the preview, a file and a basket row. The capture and scanner
// dialogs act on it as their CaptureHost; it reaches the window for the
// preview, the status bar and the basket and edit panes.
#include "acquisition/CaptureHost.h"
#include "basket/BasketIntake.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <vector>

class frmMain;
class QTimer;

class AcquireCommands : public QObject, public CaptureHost {
    Q_OBJECT
public:
    explicit AcquireCommands(frmMain* form);
    ~AcquireCommands() override;

    // ---- Capture
    // The picture in ibMain, saved at path, becomes a basket row and the previewed file.
    // Rows come in the order of the calls, also for a call made while an
    // earlier one's add lets events run (a scanner's next page).
    void subQueueShownImage(const QString& path);
    // 500 ms one-shot: the delayed whole-screen capture ("Desktop", "Background").
    QTimer* timerCapture = nullptr;
    // The captured picture on its way into the preview.
    QImage pTemp;
    // Makes the timer and connects the capture button. Runs once.
    void subWireCapture();
    // The capture dialog, modal over the main window.
    void cmdCapture_Click();
    // Whole-screen capture: 0 "Desktop", 1 "Foreground", 2 "Background".
    void subCapture(qint16 mode) override;
    // Takes the picture of a source (0 the screen, 1 the screen area, 2 the
    // region picker's crop) into the preview, a capture file and a new basket
    // row. A grab that fails changes nothing (the grab told the user).
    void capturePicture(qint16 source) override;
    void timerCapture_Timer();
    // A capture file name that no file has yet: the capture folder, the generic
    // name, a random number below 9999, ".tif".
    static QString fncCaptureFileName();

    // ---- Scanner
    // Sets the scan button's tool tip and connects it. Runs once.
    void subWireScanner();
    // The scanner dialog, modal over the main window.
    void cmdTwainAcquire_Click();
    // Loads a scanned page file (a TIFF in the work folder) into the preview
    // and appends its basket row; false (reported) when it cannot be loaded.
    bool subAddItemFromTwain(const QString& path) override;
    QWidget* hostWindow() override;

private:
    // Saves pTemp as a new capture file and appends its basket row; false
    // (reported) when the file could not be written.
    bool subAddItem();

    frmMain* form_;
    bool captureWired_ = false;
    bool scannerWired_ = false;
    // Shown pictures waiting to become rows, in their order, and whether a
    // call is adding them already.
    std::vector<BasketSource> shownToAdd_;
    bool addingShown_ = false;
};
