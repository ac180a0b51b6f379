#pragma once
// Writing the basket as one multipage TIFF or PDF, and inserting it into an
// existing one: the output job (OutputJob.h) runs on a worker thread with a
// work box of its own over copies of the rows and tasks, the progress bar and
// the status window's Cancel follow it on the window thread, and failures are
// told to the user here; the result says whether the run ended normally (a
// cancelled run too).
#include "basket/BasketItem.h"
#include "basket/OutputJob.h"
#include "editing/TaskProcessor.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class QProgressBar;

// Output kinds of the writer: 0 TIFF; 1 and every other value PDF.
constexpr quint8 kMultiPageTiff = 0;
constexpr quint8 kMultiPagePdf = 1;

// Writes every basket page, in row order, to path. The file at path is
// replaced only when the new one is complete; a file this run did not make
// is never deleted. Cancelled, a new file holds the pages done, while an
// existing one is left as it was. No rows: True, nothing written.
// taskOption 1 applies tasks to every page.
bool fncWriteMultiPageFile(quint8 kind, const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                           const QString& path, QProgressBar* progress, qint16 compression, qint16 colourFormat,
                           quint8 taskOption);

// Inserts every basket page into the existing TIFF or PDF at path: appendMode
// 0 in front of its first page, 1 after its last; outputMode 0 into the file
// itself, 1 into a new file named after it (fncNewFileTarget). The work is
// done on a copy that replaces the target only at the end, so a failure
// leaves the user's file as it was.
bool fncAppendToMultiPageFile(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                              QProgressBar* progress, QString path, quint8 outputMode, quint8 appendMode,
                              qint16 compression, qint16 colourFormat, quint8 taskOption);

// The "New File" target for path: name_new.ext, or name_n.ext (n random
// below 9999) when that exists; never the name of an existing file.
QString fncNewFileTarget(const QString& path);
// The rows as a job's pages.
std::vector<OutputPage> fncOutputPages(const std::vector<BasketItem>& rows);
// A basket job's hooks, safe on the job's worker: the trap text and the
// progress bar per row (set on the window thread), the status window's
// Cancel, and tasks on every page when applyTasks is set (their failures
// gathered in taskFailures). Everything given must outlive the job.
OutputJobHooks fncBasketJobHooks(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                                 QProgressBar* progress, bool applyTasks, TaskFailures& taskFailures);

// The messages of a failed run; a write the disk refused carries its cause
// line (from the error) in place of the format text.
QString fncWriteFailedMessage(const QString& cause = QString());
QString fncAppendFailedMessage(const QString& cause = QString());
// An append refused for a reason the program knows (the engine's, or that the
// file is no TIFF or PDF): the format text, then the file and that reason.
QString fncAppendRefusedMessage(const QString& path, const QString& reason);
// Told once when a run ends: the rows (by name) whose pages could not be
// read and were left out. Nothing when every page was read.
void subReportSkippedPages(const QStringList& rowNames);
