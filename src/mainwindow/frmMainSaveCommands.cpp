// The window and the basket's jobs: a close asked for while one runs waits for it.
#include "AppInfo.h"
#include "foundation/ErrorHandling.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/frmMain.h"
#include "platform/UiService.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// Keeps the main window open while a basket job runs (a save, an append, an
// add): its worker reads or writes the basket's page files, and the window
// waits for it in its event loop.
class CloseWhileRunningGuard : public QObject {
public:
    explicit CloseWhileRunningGuard(frmMain* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != form_ || event->type() != QEvent::Close)
            return false;
        // An add cannot be cancelled: the window closes when it ends.
        if (form_->basketPane()->bBasketAddRunning) {
            form_->subCloseAfterAdd();
            event->ignore();
            return true;
        }
        if (!form_->fncMayCloseNow()) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    frmMain* form_;
};

} // namespace

void frmMain::subGuardCloseDuringJobs()
{
    const QString name = QStringLiteral("closeWhileRunningGuard");
    if (findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new CloseWhileRunningGuard(this);
    guard->setObjectName(name);
    installEventFilter(guard);
}

void frmMain::subSetBasketJobRunning(bool running)
{
    basketPane_->bBasketOutputRunning = running;
    // The close that cancelled the job comes now, from the event loop the job has left;
    // a cancel the job did not reach is not left for the next one.
    if (!running && closeAfterJob_) {
        CancelRequested = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
    // The window stays responsive while a job runs; only a second job is refused.
    for (QWidget* command :
         {static_cast<QWidget*>(basketPane_->cmdSaveAs), static_cast<QWidget*>(basketPane_->cmdsaveAppend),
          static_cast<QWidget*>(basketPane_->cmdBatchPrint), static_cast<QWidget*>(basketPane_->cmdPagesNew)})
        if (command)
            command->setEnabled(!running);
    for (QAction* action : basketPane_->mnuSaveAs)
        if (action)
            action->setEnabled(!running);
}

bool frmMain::fncMayCloseNow()
{
    if (!basketPane_->bBasketOutputRunning)
        return true;
    if (closeAfterJob_)
        return false;
    if (!endWithoutAsking_) {
        const int answer = MsgBox(QStringLiteral("The basket's pages are still being written or printed."
                                                 "\r\n"
                                                 "Cancel this job and close %1?")
                                      .arg(QStringLiteral(APP_TITLE)),
                                  vbYesNo | vbQuestion, QStringLiteral(APP_TITLE), this);
        if (answer != vbYes)
            return false;
        // The job may have ended while the question was open.
        if (!basketPane_->bBasketOutputRunning)
            return true;
    }
    closeAfterJob_ = true;
    CancelRequested = true;
    return false;
}

void frmMain::subCloseAfterAdd()
{
    closeAfterAdd_ = true;
    setPanelText(QStringLiteral("queue"),
                 QStringLiteral("Files are still being added to the basket: the window closes when they are in."));
}

void frmMain::subBasketAddEnded()
{
    if (basketPane_->bBasketAddRunning || !closeAfterAdd_)
        return;
    closeAfterAdd_ = false;
    QTimer::singleShot(0, this, [this] { close(); });
}
