// The basket's Save As and Append commands: the file dialog with the options
// panel, then the progress window while the writer or appender works.
#include "AppInfo.h"
#include "basket/BasketList.h"
#include "basket/MultiPageDialog.h"
#include "basket/MultiPageWriter.h"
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
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <memory>

namespace {
// The basket's pages go out to files from here, as single files, as one new multipage file or
// appended to an existing one. Each command checks that it may start, lets a dialog fill the
// options in SettingsRecord, marks the job running through the host, and then passes the basket's
// rows and the edit pane's task records to a writer that drives the progress window. A cancelled
// dialog ends the command before the mark is set. The menu and its connections must be built once
// before the buttons can do anything.
QString emptyBasketMessage()
{
    return QStringLiteral("There are no pages in the basket.\r\nPlease add files to the basket first.");
}
} // namespace

// ibTemp doubles as the mark that this has run: a second call returns at once, so no button is
// connected twice and a click cannot start two saves.
void BasketPane::subBuildBasketOutput()
{
    if (ibTemp)
        return;
    ibTemp = new ImageBox(host_->basketWindow(), QStringLiteral("ibTemp"));
    ibTemp->setObjectName(QStringLiteral("ibTemp"));
    ibTemp->setAutoZoom(false);
    ibTemp->setWorkFolder(AppTempFolder());
    ibTemp->hide();

    mnuSaveAsParent = new QMenu(QStringLiteral("Save As"), host_->basketWindow());
    mnuSaveAsParent->setObjectName(QStringLiteral("mnuSaveAsParent"));
    // The order matters: a caption's position is the index that mnuSaveAs_Click chooses by.
    const char* const captions[] = {"Single Page files (batch mode)", "Multi-page file ", "Screensaver/Slide"};
    for (int i = 0; i < 3; ++i) {
        mnuSaveAs[i] = mnuSaveAsParent->addAction(QLatin1String(captions[i]));
        mnuSaveAs[i]->setObjectName(QStringLiteral("mnuSaveAs"));
        mnuSaveAs[i]->setData(i);
        // The index is captured by value, since the loop variable is gone when the action fires.
        connect(mnuSaveAs[i], &QAction::triggered, this, [this, i] { mnuSaveAs_Click(i); });
    }

    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { cmdSaveAs_Click(); });
    connect(cmdsaveAppend, &QPushButton::clicked, this, [this] { cmdsaveAppend_Click(); });
    cmdBatchPrint->setToolTip(QStringLiteral("Print all images in the basket in batch mode"));
    connect(cmdBatchPrint, &QPushButton::clicked, this, [this] { cmdBatchPrint_Click(); });
}

// The button's lower left corner in screen coordinates, so the menu opens right below it. For a
// button 25 pixels high whose top is at y 100 on the screen, the menu starts at y 125.
QPoint BasketPane::saveAsMenuPosition() const { return cmdSaveAs->mapToGlobal(QPoint(0, cmdSaveAs->height())); }

// repaint draws the button at once, before the menu opens over the window.
void BasketPane::cmdSaveAs_Click()
{
    cmdSaveAs->repaint();
    mnuSaveAsParent->popup(saveAsMenuPosition());
}

void BasketPane::mnuSaveAs_Click(int index)
{
    if (index == 0)
        subSaveAsSinglePage();
    else if (index == 1)
        subSaveAsMultiPage();
    else if (index == 2)
        host_->saveBasketAsScreensaver();
}

// A running job refuses silently, while an empty basket is explained in a message. The running
// test comes first, so no message box opens over a job at work.
bool BasketPane::fncOutputMayStart()
{
    if (bBasketOutputRunning)
        return false;
    if (basketRowCount() == 0) {
        MsgBox(emptyBasketMessage(), vbInformation, QStringLiteral(APP_TITLE), host_->basketWindow());
        return false;
    }
    return true;
}

// The result of the dialog method is not needed here: false also stands for a cancelled dialog,
// which calls for no message.
void BasketPane::subSaveAsMultiPage()
{
    trapErrors(QStringLiteral("FrmMain.subSaveAsMultiPage"), [&] {
        TrappingString = QStringLiteral("Saving a ZeradUvir file");
        if (!fncOutputMayStart())
            return;
        qint16 filter = 2;
        fncSaveToFileDialog(filter);
    });
}

void BasketPane::cmdsaveAppend_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdsaveAppend_Click"), [&] {
        TrappingString = QStringLiteral("Saving a file in Append mode");
        cmdsaveAppend->repaint();
        if (!fncOutputMayStart())
            return;
        qint16 filter = 2;
        fncAppendToFileDialog(filter);
    });
}

// False when no path was chosen; otherwise the writer's own answer. filter is changed in the
// caller too.
bool BasketPane::fncSaveToFileDialog(qint16& filter)
{
    return trapErrors(QStringLiteral("FrmMain.fncSaveToFileDialog"), [&]() -> bool {
        TrappingString = QStringLiteral("saving pages to a single new file");
        const QString path = fncMultiPageFileDialog(filter, QStringLiteral("Save to a multipage format"), 0, 0, host_->basketWindow());
        // The extension of the chosen path decides over the filter: a name ending in ".PDF" is
        // lowered and gives 1, a TIFF name gives 0. With another extension filter keeps the value
        // it has after the dialog.
        const QString ext = fncGetExtension(path).toLower();
        if (fncIsTiffExtension(ext))
            filter = 0;
        else if (fncIsPdfExtension(ext))
            filter = 1;
        if (path.isEmpty())
            return false;
        // Read after the dialog has closed, so the writer gets the choices just stored by the
        // options panel.
        const MultiPageOptionsType& options = SettingsRecord.MultiPageOptions;
        host_->subSetBasketJobRunning(true);
        // Ended however the job ends.
        const auto running = qScopeGuard([this] { host_->subSetBasketJobRunning(false); });
        // Declared after the guard and therefore destroyed before it: the progress window is gone
        // by the time the host is told that the job has ended, also when the writer throws.
        auto status = std::make_unique<frmStatus>(host_->basketWindow());
        status->show();
        return fncWriteMultiPageFile(static_cast<quint8>(filter), basket->rows(),
                                     host_->editPane()->taskList->records(), path, status->pbQueue,
                                     options.TIFFCompression, options.ColorFormat, options.ProcessEditingList);
    });
}

// Works like fncSaveToFileDialog, but filter is not set from the extension. The appender gets the
// path itself, together with the output and append modes.
bool BasketPane::fncAppendToFileDialog(qint16& filter)
{
    return trapErrors(QStringLiteral("FrmMain.fncAppendToFileDialog"), [&]() -> bool {
        TrappingString = QStringLiteral("Saving pages to existing file!");
        const QString path =
            fncMultiPageFileDialog(filter, QStringLiteral("Select a multipage image or document"), 1, -1, host_->basketWindow());
        if (path.isEmpty())
            return false;
        const MultiPageOptionsType& options = SettingsRecord.MultiPageOptions;
        host_->subSetBasketJobRunning(true);
        // Ended however the job ends.
        const auto running = qScopeGuard([this] { host_->subSetBasketJobRunning(false); });
        auto status = std::make_unique<frmStatus>(host_->basketWindow());
        status->show();
        return fncAppendToMultiPageFile(basket->rows(), host_->editPane()->taskList->records(), status->pbQueue, path,
                                        options.OutputMode, options.AppendMode, options.TIFFCompression,
                                        options.ColorFormat, options.ProcessEditingList);
    });
}

// Returns without a message for an empty basket, unlike the multipage commands, which go through
// fncOutputMayStart.
void BasketPane::subSaveAsSinglePage()
{
    trapErrors(QStringLiteral("FrmMain.subSaveAsSinglePage"), [&] {
        TrappingString = QStringLiteral("Saving a new Single file");
        if (bBasketOutputRunning || basketRowCount() == 0)
            return;
        // A reference into the shared settings, not a copy: the Accepted mark changed below is the
        // one the dialog works with.
        SinglePageOptionsType& options = SettingsRecord.SinglePageOptions;
        {
            // The inner block destroys the dialog before the job is marked running and the
            // progress window opens.
            frmSaveSinglePage dialog(host_->basketWindow());
            dialog.setPageCount(basketRowCount());
            // Only a Save that passed its checks starts the run; a dialog closed
            // after a refused Save must not run with half-stored options.
            if (ui().execDialog(&dialog) != QDialog::Accepted)
                options.Accepted = false;
        }
        // Both answers are needed: the dialog must close as accepted, and the options must carry
        // the Accepted mark.
        if (!options.Accepted)
            return;
        host_->subSetBasketJobRunning(true);
        // Ended however the job ends.
        const auto running = qScopeGuard([this] { host_->subSetBasketJobRunning(false); });
        auto status = std::make_unique<frmStatus>(host_->basketWindow());
        status->show();
        fncSaveSinglePage_MultiPage(basket->rows(), host_->editPane()->taskList->records(), status->pbQueue);
        // The mark counts for one run, so it is lowered once the pages are saved and the next run
        // needs a new Save in the dialog.
        options.Accepted = false;
    });
}
