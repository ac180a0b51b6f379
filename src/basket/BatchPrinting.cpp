/*
 * Loads basket rows one at a time into a single work box, applies the tasks and paints the pages
 * through one painter; it also copies print settings between the settings record and an image box.
 * The printer is chosen at the first row that loads and kept for the rest. The run loop stays on
 * the calling thread and waits for each dialog or progress call made on the window thread, so the
 * locals those calls capture by reference are still alive.
 */
#include "basket/BatchPrinting.h"

#include "basket/BasketItem.h"
#include "basket/JobRunner.h"
#include "basket/OutputJob.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "platform/ImageBox.h"

#include <QPainter>
#include <QPrinter>

namespace {
quint8 narrowToByte(int value)
{
    // 0 and 255 pass; 256 raises instead of wrapping to 0 in the cast.
    if (value < 0 || value > 255)
        RAISE_ERROR(kErrOverflow, QStringLiteral("Overflow"));
    return static_cast<quint8>(value);
}
} // namespace

bool fncLoadPrintedPage(const BasketItem& row, ImageCore& box, const std::vector<TaskRecord>& tasks, int stopRow,
                        TaskFailures& taskFailures)
{
    box.ClearImage();
    if (!fncLoadBasketPage(row.PageFile, &box))
        return false;
    TaskFailure failure;
    // A failed task is noted under the row's file name but does not fail the page: a row can be
    // listed here and still be printed, as long as the box holds an image.
    if (!tasks.empty() && !fncApplyTasks(tasks, &box, stopRow, &failure))
        taskFailures.emplace_back(row.FileName, failure);
    return box.ImageLoaded();
}

void subPutPrintOptions(ImageBox* box)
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

void subGetPrintOptions(const ImageBox* box)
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

void subPrintBasketPages(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks, int stopRow,
                         const BatchPrintView& view, QStringList& unreadable, TaskFailures& taskFailures)
{
    const int n = int(rows.size());
    ImageCore box;
    box.setAutoZoom(false);
    box.setWorkFolder(AppTempFolder());
    QPrinter* printer = nullptr;
    PrintOptions options;
    // Stays false until choosePrinter sets it, so rows before the first readable one report no
    // progress and are not checked for Cancel.
    bool progress = false;
    // Begun, painted and ended on this thread; ended too when a page raises, so the pages printed come out.
    QPainter painter;
    for (int i = 0; i < n; ++i) {
        const BasketItem& row = rows[size_t(i)];
        if (progress) {
            if (fncCheckCancel())
                break;
            subOnWindowThread([&] { view.pageStarting(i); });
        }
        if (!fncLoadPrintedPage(row, box, tasks, stopRow, taskFailures)) {
            // Printing on would put the wrong picture on paper.
            unreadable << row.FileName;
        } else if (!printer) {
            // A null printer means none has been chosen yet. If rows 0 and 1 cannot be read, the
            // dialog gets index 2.
            subOnWindowThread([&] { printer = view.choosePrinter(box, i, options, progress); });
            if (!printer)
                break;
            if (!painter.begin(printer))
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot start printing"));
            ImageBox::PaintPrintedPage(painter, *printer, options, box);
        } else {
            ImageBox::PrintFurtherPage(painter, *printer, options, box);
        }
        // Counts rows gone through, unreadable ones included: of three rows with the second
        // unreadable, the calls are 1, 2, 3.
        if (progress)
            subOnWindowThread([&] { view.pageDone(i + 1); });
    }
    // The painter is inactive when no row could be read or the dialog was cancelled.
    if (painter.isActive())
        painter.end();
}
