#pragma once
// The task processor: applies the confirmed editing tasks (TaskRecord rows of
// the task list) to the image of a box by driving the engine; and the text
// anchor and frame drawing that the Text, Frame and Shadow tasks use.
#include "editing/TaskRecord.h"

#include <QString>
#include <utility>
#include <vector>

class ImageCore;
class TaskList;

// The task that stopped a run.
struct TaskFailure {
    int row = 0;      // 1-based row of the task list
    QString taskName; // fncTaskName of its code, or the code text when unknown
    long number = 0;
    QString description;
    int line = 0;
    QString file; // source file of line, as the error report names it
};

// Applies tasks in order to the box's image. stopAfterRow (1-based) ends the
// run after that row; 0 applies all. Codes outside 1..15 are skipped. The
// box's editing settings start from their defaults and stay sticky within the
// run. On an error the run stops, the earlier rows' work stays, failure (when
// given) says which task, and the result is false.
bool fncApplyTasks(const std::vector<TaskRecord>& tasks, ImageCore* box, int stopAfterRow = 0,
                   TaskFailure* failure = nullptr);

// The task list applied to box, with the hourglass shown. stopAfterRow
// (1-based) ends the run after that row, the one selected in the visible task
// view; 0 applies every row. Works on a copy of the rows; a call while a run
// is going on does nothing and returns false. False when a task failed:
// without failure the error goes to the error report (once), with failure it
// is handed back for the caller to report.
bool subProcessPages(const TaskList& tasks, ImageCore* box, int stopAfterRow, TaskFailure* failure = nullptr);

// Anchor (X, Y) for DrawTextAt of a text at grid position 0..8 (row * 3 +
// column) in the box's font and DrawTextAlignment; orientation 0 horizontal,
// else vertical (reading downwards). Positions above 8 leave X and Y alone.
void fncTextPosition(quint8 orientation, qint16 position, ImageCore* box, const QString& text, qint32& X, qint32& Y);

// Draws frame or shadow set 0..15 around the image with the artwork pieces:
// grow 1 first enlarges the canvas (BackgroundColour), any other value draws
// over the border; corners adds set 4's ornaments. Uses the box's merge
// transparency settings.
void fncDrawFrame(ImageCore* box, qint16 set, quint8 grow, bool corners);

// Failures gathered over one job: (page name, failure) in job order.
using TaskFailures = std::vector<std::pair<QString, TaskFailure>>;
// For page writers: the whole task list applied to one page; a failure is
// added to failures (nothing is shown) so that the job reports once. Touches
// no window: a job may call it on its own thread.
void subProcessTasksOfPage(const std::vector<TaskRecord>& tasks, ImageCore* box, const QString& pageName,
                           TaskFailures& failures);
// Shows fncTaskFailureSummary in one message box; nothing when there are none.
void subReportTaskFailures(const TaskFailures& failures);

// The failure naming its row: Editing task 3 "Rotate" failed: <description>.
QString fncTaskFailureText(const TaskFailure& f);

// One message for a whole job: which pages carry an incomplete task list and
// which task stopped each. pageFailures: (page name, failure) in job order.
QString fncTaskFailureSummary(const std::vector<std::pair<QString, TaskFailure>>& pageFailures);
