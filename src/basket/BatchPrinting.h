#pragma once
// What a basket print run does beside painting: a row's page loaded for the
// printer, and the print settings carried between the settings record and the
// image box whose print dialog the run uses.
#include "editing/TaskProcessor.h"

#include <QStringList>
#include <functional>
#include <vector>

struct BasketItem;
class ImageBox;
class ImageCore;
class QPrinter;
struct PrintOptions;

// A row's page in the run's work box, with the preview's tasks when the
// preview shows pages optimized: the pages come out as the preview shows
// them. False when the page cannot be read.
bool fncLoadPrintedPage(const BasketItem& row, ImageCore& box, const std::vector<TaskRecord>& tasks, int stopRow,
                        TaskFailures& taskFailures);
// The settings record's print settings put into box, whose print dialog starts from them.
void subPutPrintOptions(ImageBox* box);
// Raises an overflow error, storing nothing, when a byte setting is out of range.
void subGetPrintOptions(const ImageBox* box);

// What a print run asks of the window thread; each runs there while the run waits.
struct BatchPrintView {
    // The print dialog for the first page that could be read (row index): the
    // printer, which the caller keeps, or nullptr when cancelled; options gets
    // what the dialog chose, progress whether progress is shown from then on.
    std::function<QPrinter*(const ImageCore& page, int index, PrintOptions& options, bool& progress)> choosePrinter;
    // With progress shown only: a page starts, and pages done so far.
    std::function<void(int index)> pageStarting;
    std::function<void(int done)> pageDone;
};

// Prints rows in order on the calling thread (a job's worker) in a work box of
// its own: the first readable page through view.choosePrinter, the rest after
// it on the same printer. A row that cannot be read is not printed and named
// in unreadable; a Cancel in the progress window ends the run after a page.
void subPrintBasketPages(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks, int stopRow,
                         const BatchPrintView& view, QStringList& unreadable, TaskFailures& taskFailures);
