// The basket's print command: every page, in row order, as one print job.
// The first page that can be read goes through the print dialog on the window
// thread; the pages are loaded and painted onto the printer on a worker, the
// rest under the progress window, while the window goes on answering.
#include "AppInfo.h"
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "basket/JobRunner.h"
#include "basket/OutputJob.h"
#include "editing/TaskList.h"
#include "editing/TaskProcessor.h"
#include "engine/AppPaths.h"
#include "engine/ImageCore.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <vector>

namespace {

// The other basket commands are refused (and their buttons disabled) however the run ends.
struct PrintRunning {
    frmMain* form;
    explicit PrintRunning(frmMain* f) : form(f) { form->subSetBasketJobRunning(true); }
    ~PrintRunning() { form->subSetBasketJobRunning(false); }
    PrintRunning(const PrintRunning&) = delete;
    PrintRunning& operator=(const PrintRunning&) = delete;
};

// A row's page in the run's work box, with the preview's tasks when the
// preview shows pages optimized: the pages come out as the preview shows
// them. False when the page cannot be read.
bool loadPrintedPage(const BasketItem& row, ImageCore& box, const std::vector<TaskRecord>& tasks, int stopRow,
                     TaskFailures& taskFailures)
{
    box.ClearImage();
    if (!fncLoadBasketPage(row.PageFile, &box))
        return false;
    TaskFailure failure;
    if (!tasks.empty() && !fncApplyTasks(tasks, &box, stopRow, &failure))
        taskFailures.emplace_back(row.FileName, failure);
    return box.ImageLoaded();
}

quint8 narrowToByte(int value)
{
    if (value < 0 || value > 255)
        RAISE_ERROR(kErrOverflow, QStringLiteral("Overflow"));
    return static_cast<quint8>(value);
}

} // namespace

void BasketPane::subWireBatchPrint()
{
    cmdBatchPrint->setToolTip(QStringLiteral("Print all images in the basket in batch mode"));
    connect(cmdBatchPrint, &QPushButton::clicked, this, [this] { cmdBatchPrint_Click(); });
}

void BasketPane::subPutPrintOptions(ImageBox* box)
{
    const PrintOptionsType& o = SettingsRecord.PrintOptions;
    box->setPrintFlagB(o.PrintFlagB);
    box->setPrintFlagA(o.PrintFlagA);
    box->setPrintLongOptionB(o.PrintLongOptionB);
    box->setPrintLongOptionA(o.PrintLongOptionA);
    box->setPrintRealOptionA(o.PrintRealOptionA);
    box->setPrintRealOptionB(o.PrintRealOptionB);
    box->setPrintByteOptionA(o.PrintByteOptionA);
    box->setPrintLongOptionC(o.PrintLongOptionC);
    box->setPrintRealOptionC(o.PrintRealOptionC);
    box->setPrintByteOptionB(o.PrintByteOptionB);
}

void BasketPane::subGetPrintOptions(const ImageBox* box)
{
    // Narrow the bytes first: a value out of range leaves the record untouched.
    const quint8 byteA = narrowToByte(box->PrintByteOptionA());
    const quint8 byteB = narrowToByte(box->PrintByteOptionB());
    PrintOptionsType& o = SettingsRecord.PrintOptions;
    o.PrintFlagB = box->PrintFlagB();
    o.PrintFlagA = box->PrintFlagA();
    o.PrintLongOptionB = qint32(box->PrintLongOptionB());
    o.PrintLongOptionA = qint32(box->PrintLongOptionA());
    o.PrintRealOptionA = box->PrintRealOptionA();
    o.PrintRealOptionB = box->PrintRealOptionB();
    o.PrintByteOptionA = byteA;
    o.PrintLongOptionC = qint32(box->PrintLongOptionC());
    o.PrintRealOptionC = box->PrintRealOptionC();
    o.PrintByteOptionB = byteB;
}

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
        PrintRunning running(form_);
        subPutPrintOptions(form_->previewPane()->ibMain);
        std::vector<TaskRecord> tasks;
        const int stopRow = form_->previewPane()->bPreviewOptimized ? form_->editPane()->taskStopRow() : 0;
        if (form_->previewPane()->bPreviewOptimized)
            tasks = form_->editPane()->taskList->records();
        // Made and destroyed on this thread; only painted on from the worker.
        std::unique_ptr<QPrinter> printer;
        std::unique_ptr<frmStatus> status;
        PrintOptions options;
        QStringList unreadable;
        TaskFailures taskFailures;
        subRunJob([&] {
            ImageCore box;
            box.setAutoZoom(false);
            box.setWorkFolder(AppTempFolder());
            // Begun, painted and ended on this thread; ended too when a page raises, so the pages printed come out.
            QPainter painter;
            for (int i = 0; i < n; ++i) {
                const BasketItem& row = rows[size_t(i)];
                if (status) {
                    if (fncCheckCancel())
                        break;
                    subOnWindowThread(
                        [&] { status->lblMessage->setText(QStringLiteral("Printing.. ") + row.FileName); });
                }
                if (!loadPrintedPage(row, box, tasks, stopRow, taskFailures)) {
                    // Printing on would put the wrong picture on paper.
                    unreadable << row.FileName;
                } else if (!printer) {
                    subOnWindowThread([&] {
                        form_->previewPane()->ibMain->setShowPrintDialog(true);
                        printer = form_->previewPane()->ibMain->PreparePrinter(box);
                        form_->previewPane()->ibMain->setShowPrintDialog(false);
                        options = form_->previewPane()->ibMain->printOptions();
                        if (printer && i + 1 < n) {
                            status = std::make_unique<frmStatus>(form_);
                            status->pbQueue->setMaximum(n);
                            status->show();
                        }
                    });
                    if (!printer)
                        break;
                    if (!painter.begin(printer.get()))
                        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot start printing"));
                    ImageBox::PaintPrintedPage(painter, *printer, options, box);
                } else {
                    ImageBox::PrintFurtherPage(painter, *printer, options, box);
                }
                if (status)
                    subOnWindowThread([&] { status->pbQueue->setValue(i + 1); });
            }
            if (painter.isActive())
                painter.end();
        });
        status.reset();
        printer.reset();
        subGetPrintOptions(form_->previewPane()->ibMain);
        if (!unreadable.isEmpty())
            MsgBox(QStringLiteral("These pages could not be read and were not printed:\r\n") +
                       unreadable.join(QStringLiteral("\r\n")),
                   vbExclamation, QStringLiteral(APP_TITLE), form_);
        subReportTaskFailures(taskFailures);
    });
}
