#pragma once
// The capture dialog: three capture modes, a whole-screen capture and the
// start of a region capture (the screen frozen and handed to the region picker).
#include <QDialog>
#include <QImage>
#include <array>

class CaptureHost;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

class frmCapture : public QDialog {
    Q_OBJECT
public:
    // host, when given, receives what the dialog captures.
    explicit frmCapture(QWidget* owner = nullptr, CaptureHost* host = nullptr);

    QLabel* lblChoose = nullptr;
    std::array<QRadioButton*, 3> optCapture{}; // 0 "Desktop", 1 "Foreground", 2 "Background"
    QPushButton* cmdCapture = nullptr;         // "Whole Screen"
    QPushButton* CmdCustom = nullptr;          // "Select Region"
    QPushButton* CmdExit = nullptr;            // "Exit"
    QTimer* Timer2 = nullptr;                  // the delayed freeze of a region capture
    QImage Picture1;                           // the frozen screen

    qint16 currentMode() const { return mode_; }

    void optCapture_Click(int index);
    void cmdCapture_Click();
    void CmdCustom_Click();
    void CmdExit_Click();
    void Timer2_Timer();
    void capturePic(qint16 mode);

    // True while a delayed region freeze waits on Timer2: the dialog is hidden
    // but must live until the timer has fired (it then deletes itself).
    bool freezePending() const;

private:
    void Form_Load();
    void unload();
    qint16 mode_ = 0;
    CaptureHost* host_ = nullptr;
};
