/*
 * Lets the user choose a capture mode, then either passes the mode to the host for a whole-screen
 * capture or freezes the screen into Picture1 and opens the region picker on it. The dialog hides
 * itself before the freeze. Mode 1 grabs at once, while modes 0 and 2 first clear windows away and
 * leave the grab to Timer2. After such a delayed grab the dialog deletes itself, so it must have
 * been created with new and must not be used afterwards.
 */
#include "acquisition/frmCapture.h"

#include "acquisition/CaptureHost.h"
#include "acquisition/RegionPicker.h"
#include "acquisition/ScreenGrab.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Stands in for the "minimise every window" keystroke: minimises the
// program's own visible top-level windows.
void minimiseOwnWindows(QWidget* except)
{
    // The visibility test matters because showMinimized() would bring a hidden window back as a
    // minimised one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible() && w->isWindow())
            w->showMinimized();
}
} // namespace

frmCapture::frmCapture(QWidget* owner, CaptureHost* host) : QDialog(owner), host_(host)
{
    setObjectName(QStringLiteral("frmCapture"));
    setWindowTitle(QStringLiteral("Capture"));
    auto* layout = new QVBoxLayout(this);
    lblChoose = new QLabel(QStringLiteral("Choose a screen to capture"), this);
    lblChoose->setObjectName(QStringLiteral("lblChoose"));
    layout->addWidget(lblChoose);
    const char* captions[] = {"Desktop", "Foreground", "Background"};
    for (int i = 0; i < 3; ++i) {
        optCapture[i] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        optCapture[i]->setObjectName(QStringLiteral("optCapture%1").arg(i));
        layout->addWidget(optCapture[i]);
        connect(optCapture[i], &QRadioButton::clicked, this, [this, i] { optCapture_Click(i); });
    }
    auto* buttons = new QHBoxLayout;
    cmdCapture = new QPushButton(QStringLiteral("Whole Screen"), this);
    cmdCapture->setObjectName(QStringLiteral("cmdCapture"));
    CmdCustom = new QPushButton(QStringLiteral("Select Region"), this);
    CmdCustom->setObjectName(QStringLiteral("CmdCustom"));
    CmdExit = new QPushButton(QStringLiteral("Exit"), this);
    CmdExit->setObjectName(QStringLiteral("CmdExit"));
    for (QPushButton* b : {cmdCapture, CmdCustom, CmdExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cmdCapture, &QPushButton::clicked, this, &frmCapture::cmdCapture_Click);
    connect(CmdCustom, &QPushButton::clicked, this, &frmCapture::CmdCustom_Click);
    connect(CmdExit, &QPushButton::clicked, this, &frmCapture::CmdExit_Click);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // The wait runs in the event loop, which gives the hidden and minimised windows time to leave
    // the screen before the grab. Single shot means one grab per start.
    Timer2->setInterval(500);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &frmCapture::Timer2_Timer);
    Form_Load();
}

void frmCapture::Form_Load()
{
    // A damaged settings file may hold a mode without a button: the default then.
    const qint16 stored = SettingsRecord.CaptureOptions.Mode;
    mode_ = (stored >= 0 && stored <= 2) ? stored : 0;
    // setChecked() does not emit clicked, so optCapture_Click is not run here and mode_ has to be
    // set directly.
    optCapture[mode_]->setChecked(true);
}

void frmCapture::optCapture_Click(int index) { mode_ = qint16(index); }

bool frmCapture::freezePending() const { return Timer2->isActive(); }

void frmCapture::unload()
{
    // Stopping the timer drops a freeze that is still waiting. A dialog already hidden has ended
    // its modal run, so done() is called just for a visible one and an earlier result stays.
    Timer2->stop();
    if (isVisible())
        done(QDialog::Rejected);
}

void frmCapture::CmdExit_Click() { unload(); }

void frmCapture::cmdCapture_Click()
{
    // The dialog closes before the host is asked to capture. The unload() at the end then finds it
    // hidden and does no more than stop the timer.
    trapErrors(QStringLiteral("FrmCapture.cmdCapture_Click"), [&] { done(QDialog::Accepted); });
    trapErrors(QStringLiteral("FrmCapture.cmdCapture_Click"), [&] {
        if (host_)
            host_->subCapture(mode_);
    });
    unload();
}

void frmCapture::CmdCustom_Click()
{
    trapErrors(QStringLiteral("FrmCapture.CmdCustom_Click"), [&] {
        hide();
        // Lets the hiding be carried out now, since mode 1 grabs further down without returning to
        // the event loop.
        QApplication::processEvents();
    });
    switch (mode_) {
    case 0:
        trapErrors(QStringLiteral("FrmCapture.CmdCustom_Click"), [&] { minimiseOwnWindows(this); });
        Timer2->start();
        break;
    case 1:
        trapErrors(QStringLiteral("FrmCapture.CmdCustom_Click"), [&] {
            // A failed grab has already been reported and leaves Picture1 null, so the picker
            // stays closed. The main window was not hidden in this mode and needs no restoring.
            capturePic(1);
            if (!Picture1.isNull())
                CaptureRectangle().ShowPicture(Picture1, host_);
        });
        unload();
        break;
    case 2:
        trapErrors(QStringLiteral("FrmCapture.CmdCustom_Click"), [&] {
            if (host_)
                host_->hostWindow()->hide();
        });
        Timer2->start();
        break;
    default:
        break;
    }
    // Hiding ended the modal run; the timer keeps the dialog alive in modes 0 and 2.
    if (isVisible())
        done(QDialog::Accepted);
}

void frmCapture::Timer2_Timer()
{
    // Both delayed modes take the whole screen; they differ in what CmdCustom_Click cleared away
    // beforehand, so mode_ is not asked here.
    trapErrors(QStringLiteral("FrmCapture.Timer2_Timer"), [&] { capturePic(0); });
    Timer2->stop();
    trapErrors(QStringLiteral("FrmCapture.Timer2_Timer"), [&] {
        if (!Picture1.isNull())
            CaptureRectangle().ShowPicture(Picture1, host_);
        else if (host_) {
            // Nothing to pick from: back to the main window as a cancel does.
            host_->hostWindow()->setWindowState(Qt::WindowMaximized);
            host_->hostWindow()->show();
        }
    });
    unload();
    // Deletion waits until control is back in the event loop, so the timer's handler finishes on a
    // living object. Mode 1 does not come through here and leaves the dialog to its creator.
    deleteLater();
}

void frmCapture::capturePic(qint16 mode)
{
    const QSize screen = fncScreenSizeInPixels();
    // Cleared first, so that a failed grab, or a mode other than 0 and 1, gives a null picture and
    // not the one from an earlier call. The callers test for that.
    Picture1 = QImage();
    if (mode == 0)
        Picture1 = fncCaptureScreen();
    else if (mode == 1)
        Picture1 = fncCaptureWindowArea(0, 0, 0, screen.width(), screen.height());
}
