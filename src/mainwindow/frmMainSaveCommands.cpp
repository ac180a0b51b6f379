// The basket's Save As and Append commands: the file dialog with the options
// panel, then the progress window while the writer or appender works.
#include "AppInfo.h"
#include "basket/BasketList.h"
#include "basket/MultiPageDialog.h"
#include "basket/MultiPageWriter.h"
#include "basket/SaveOptionsPanel.h"
#include "basket/SinglePageDialog.h"
#include "basket/SinglePageSave.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "engine/FileKinds.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {

QString emptyBasketMessage()
{
    return QStringLiteral("There are no pages in the basket."
                          "\r\n"
                          "Please add files to the basket first.");
}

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

// Marks a job running, and ends the mark however the job ends.
struct RunningFlag {
    frmMain* form;
    explicit RunningFlag(frmMain* f) : form(f) { form->subSetBasketJobRunning(true); }
    ~RunningFlag() { form->subSetBasketJobRunning(false); }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

} // namespace

void frmMain::subBuildBasketOutput()
{
    if (basketPane_->ibTemp)
        return;
    basketPane_->ibTemp = new ImageBox(this, QStringLiteral("ibTemp"));
    basketPane_->ibTemp->setObjectName(QStringLiteral("ibTemp"));
    basketPane_->ibTemp->setAutoZoom(false);
    basketPane_->ibTemp->setWorkFolder(AppTempFolder());
    basketPane_->ibTemp->hide();

    basketPane_->mnuSaveAsParent = new QMenu(QStringLiteral("Save As"), this);
    basketPane_->mnuSaveAsParent->setObjectName(QStringLiteral("mnuSaveAsParent"));
    const char* const captions[] = {"Single Page files (batch mode)", "Multi-page file ", "Screensaver/Slide"};
    for (int i = 0; i < 3; ++i) {
        basketPane_->mnuSaveAs[i] = basketPane_->mnuSaveAsParent->addAction(QLatin1String(captions[i]));
        basketPane_->mnuSaveAs[i]->setObjectName(QStringLiteral("mnuSaveAs"));
        basketPane_->mnuSaveAs[i]->setData(i);
        connect(basketPane_->mnuSaveAs[i], &QAction::triggered, this, [this, i] { mnuSaveAs_Click(i); });
    }
    installEventFilter(new CloseWhileRunningGuard(this));

    connect(basketPane_->cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(basketPane_->cmdsaveAppend, &QPushButton::clicked, this, [this] { cmdsaveAppend_Click(); });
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

QPoint frmMain::saveAsMenuPosition() const
{
    return basketPane_->cmdSaveAs->mapToGlobal(QPoint(0, basketPane_->cmdSaveAs->height()));
}

void frmMain::cmdSaveAs_Click()
{
    basketPane_->cmdSaveAs->repaint();
    basketPane_->mnuSaveAsParent->popup(saveAsMenuPosition());
}

void frmMain::mnuSaveAs_Click(int index)
{
    if (index == 0)
        subSaveAsSinglePage();
    else if (index == 1)
        subSaveAsMultiPage();
    else if (index == 2)
        subSaveAsScreensaver(this);
}

void frmMain::subSaveAsMultiPage()
{
    trapErrors(QStringLiteral("FrmMain.subSaveAsMultiPage"), [&] {
        TrappingString = QStringLiteral("Saving a ZeradUvir file");
        if (basketPane_->bBasketOutputRunning)
            return;
        if (basketRowCount() == 0) {
            MsgBox(emptyBasketMessage(), vbInformation, QStringLiteral(APP_TITLE), this);
            return;
        }
        qint16 filter = 2;
        fncSaveToFileDialog(filter);
    });
}

void frmMain::cmdsaveAppend_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdsaveAppend_Click"), [&] {
        TrappingString = QStringLiteral("Saving a file in Append mode");
        basketPane_->cmdsaveAppend->repaint();
        if (basketPane_->bBasketOutputRunning)
            return;
        if (basketRowCount() == 0) {
            MsgBox(emptyBasketMessage(), vbInformation, QStringLiteral(APP_TITLE), this);
            return;
        }
        qint16 filter = 2;
        fncAppendToFileDialog(filter);
    });
}

bool frmMain::fncSaveToFileDialog(qint16& filter)
{
    return trapErrors(QStringLiteral("FrmMain.fncSaveToFileDialog"), [&]() -> bool {
        TrappingString = QStringLiteral("saving pages to a single new file");
        const QString filterText = fncMultiPageFilterText(filter);
        MultiPageOptionsType& options = SettingsRecord.MultiPageOptions;
        QString path;
        {
            // On the heap: should the dialog go with the panel inside, the pointer knows.
            QPointer<frmDialogExtension> panel = new frmDialogExtension(options);
            int filterIndex = 0;
            path = fncFileDialog(QString(), filterText, filterIndex, QStringLiteral("Save to a multipage format"), 0,
                                 panel, 0, this);
            delete panel.data();
        }
        const QString ext = fncGetExtension(path).toLower();
        if (fncIsTiffExtension(ext))
            filter = 0;
        else if (fncIsPdfExtension(ext))
            filter = 1;
        if (path.isEmpty())
            return false;
        RunningFlag running(this);
        auto status = std::make_unique<frmStatus>(this);
        status->show();
        return fncWriteMultiPageFile(static_cast<quint8>(filter), basketPane_->basket->rows(),
                                     editPane_->taskList->records(), path, status->pbQueue, options.TIFFCompression,
                                     options.ColorFormat, options.ProcessEditingList);
    });
}

bool frmMain::fncAppendToFileDialog(qint16& filter)
{
    return trapErrors(QStringLiteral("FrmMain.fncAppendToFileDialog"), [&]() -> bool {
        TrappingString = QStringLiteral("Saving pages to existing file!");
        const QString filterText = fncMultiPageFilterText(filter);
        MultiPageOptionsType& options = SettingsRecord.MultiPageOptions;
        QString path;
        {
            QPointer<frmDialogExtension> panel = new frmDialogExtension(options);
            int filterIndex = 0;
            path = fncFileDialog(QString(), filterText, filterIndex,
                                 QStringLiteral("Select a multipage image or document"), 1, panel, -1, this);
            delete panel.data();
        }
        if (path.isEmpty())
            return false;
        RunningFlag running(this);
        auto status = std::make_unique<frmStatus>(this);
        status->show();
        return fncAppendToMultiPageFile(basketPane_->basket->rows(), editPane_->taskList->records(), status->pbQueue,
                                        path, options.OutputMode, options.AppendMode, options.TIFFCompression,
                                        options.ColorFormat, options.ProcessEditingList);
    });
}

void frmMain::subSaveAsSinglePage()
{
    trapErrors(QStringLiteral("FrmMain.subSaveAsSinglePage"), [&] {
        TrappingString = QStringLiteral("Saving a new Single file");
        if (basketPane_->bBasketOutputRunning || basketRowCount() == 0)
            return;
        SinglePageOptionsType& options = SettingsRecord.SinglePageOptions;
        {
            frmSaveSinglePage dialog(this);
            dialog.setPageCount(basketRowCount());
            // Only a Save that passed its checks starts the run; a dialog closed
            // after a refused Save must not run with half-stored options.
            if (ui().execDialog(&dialog) != QDialog::Accepted)
                options.Accepted = false;
        }
        if (!options.Accepted)
            return;
        RunningFlag running(this);
        auto status = std::make_unique<frmStatus>(this);
        status->show();
        fncSaveSinglePage_MultiPage(basketPane_->basket->rows(), editPane_->taskList->records(), status->pbQueue);
        options.Accepted = false;
    });
}
