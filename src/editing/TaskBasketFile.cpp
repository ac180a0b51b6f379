/*
 * Converts a task list to the bytes of a list file and back, and wraps both directions in error
 * trapping so that callers get true or false. Saving turns each record into its fields and writes
 * them; opening reads and checks the whole file before the list is replaced.
 */
#include "editing/TaskBasketFile.h"

#include "editing/TaskList.h"
#include "foundation/BasketListFiles.h"
#include "foundation/ErrorHandling.h"

namespace {
constexpr long kErrTooManyTasks = 5;
}

QString fncTaskBasketFileName(const QString& path)
{
    // The ending is compared without regard to case, so "a.TBF" stays as it is and "a" becomes
    // "a.tbf".
    if (path.right(4).toLower() == QLatin1String(".tbf"))
        return path;
    return path + QStringLiteral(".tbf");
}

QByteArray fncTaskBasketBytes(const std::vector<TaskRecord>& tasks)
{
    std::vector<QStringList> records;
    records.reserve(tasks.size());
    for (const TaskRecord& t : tasks)
        records.push_back(t.fields());
    return fncListRecordBytes(records);
}

std::vector<TaskRecord> fncParseTaskBasket(const QByteArray& bytes)
{
    const std::vector<QStringList> records =
        fncParseListRecords(bytes, kTaskFieldCount, QStringLiteral("task list file"), kMaxTaskRows);
    // The count is checked before any record is built.
    if (records.size() > size_t(kMaxTaskRows))
        RAISE_ERROR(kErrTooManyTasks,
                    QStringLiteral("The task basket file holds more than %1 tasks. ").arg(kMaxTaskRows) +
                        fncTaskListFullText());
    std::vector<TaskRecord> out;
    out.reserve(records.size());
    // Counts from 1, so the message names the task as a person would count it.
    int line = 0;
    for (const QStringList& fields : records) {
        ++line;
        TaskCode code = kTaskNone;
        // value(0) gives an empty string for a record without fields, where indexing would be
        // invalid.
        if (!fncTaskCodeFromText(fields.value(0), code))
            RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Damaged task list file, task %1: the task code \"%2\" "
                                                         "is not a number")
                                              .arg(line)
                                              .arg(fields.value(0)));
        out.push_back(TaskRecord::fromFields(fields));
    }
    return out;
}

bool fncSaveTaskBasket(QString& path, const TaskList& tasks)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncSaveTaskBasket"),
        [&] {
            TrappingString = QStringLiteral("Saving the task list to a file");
            // An empty list returns false before the path is altered or a file written.
            if (tasks.empty())
                return false;
            // The completed name goes back to the caller through the reference, even if the
            // writing then fails.
            path = fncTaskBasketFileName(path);
            subWriteListFile(path, fncTaskBasketBytes(tasks.records()));
            return true;
        },
        false);
}

bool fncOpenTaskBasket(const QString& path, TaskList& tasks, bool iconsByCode)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncOpenTaskBasket"),
        [&] {
            TrappingString = QStringLiteral("Opening a task list file");
            // Read and check everything first: a bad file leaves the task list alone.
            tasks.replace(fncParseTaskBasket(fncReadListFileBytes(path)), iconsByCode);
            return true;
        },
        false);
}
