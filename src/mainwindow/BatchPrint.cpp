// The basket's print command: every page, in row order, as one print job.
// The first page that can be read goes through the print dialog on the window
// thread; the pages are loaded and painted onto the printer on a worker, the
// rest under the progress window, while the window goes on answering.
#include "AppInfo.h"
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "basket/BatchPrinting.h"
#include "basket/JobRunner.h"
#include "editing/TaskList.h"
#include "foundation/ErrorHandling.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/PreviewPane.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <memory>

void BasketPane::cmdBatchPrint_Click()
{
    cmdBatchPrint->repaint();
    TrappingString = QStringLiteral("Starting batch printing");
    if (bBasketOutputRunning)
        return;
    // The rows as the run starts: the basket may change while it prints.
    const std::vector<BasketItem> rows = basket->rows();
    const int n = int(rows.size());
    if (n == 0)
        return;
    trapErrors(QStringLiteral("FrmMain.cmdBatchPrint_Click"), [&] {
        host_->subSetBasketJobRunning(true);
        // Ended however the job ends.
        const auto running = qScopeGuard([this] { host_->subSetBasketJobRunning(false); });
        subPutPrintOptions(host_->previewPane()->ibMain);
        std::vector<TaskRecord> tasks;
        const int stopRow = host_->previewPane()->bPreviewOptimized ? host_->editPane()->taskStopRow() : 0;
        if (host_->previewPane()->bPreviewOptimized)
            tasks = host_->editPane()->taskList->records();
        // Made and destroyed on this thread; only painted on from the worker.
        std::unique_ptr<QPrinter> printer;
        std::unique_ptr<frmStatus> status;
        QStringList unreadable;
        TaskFailures taskFailures;
        BatchPrintView view;
        view.choosePrinter = [&](const ImageCore& page, int index, PrintOptions& options, bool& progress) {
            host_->previewPane()->ibMain->setShowPrintDialog(true);
            printer = host_->previewPane()->ibMain->PreparePrinter(page);
            host_->previewPane()->ibMain->setShowPrintDialog(false);
            options = host_->previewPane()->ibMain->printOptions();
            if (printer && index + 1 < n) {
                status = std::make_unique<frmStatus>(host_->basketWindow());
                status->pbQueue->setMaximum(n);
                status->show();
            }
            progress = status != nullptr;
            return printer.get();
        };
        view.pageStarting = [&](int index) {
            status->lblMessage->setText(QStringLiteral("Printing.. ") + rows[size_t(index)].FileName);
        };
        view.pageDone = [&](int done) { status->pbQueue->setValue(done); };
        subRunJob([&] { subPrintBasketPages(rows, tasks, stopRow, view, unreadable, taskFailures); });
        status.reset();
        printer.reset();
        subGetPrintOptions(host_->previewPane()->ibMain);
        if (!unreadable.isEmpty())
            MsgBox(QStringLiteral("These pages could not be read and were not printed:\r\n") +
                       unreadable.join(QStringLiteral("\r\n")),
                   vbExclamation, QStringLiteral(APP_TITLE), host_->basketWindow());
        subReportTaskFailures(taskFailures);
    });
}
