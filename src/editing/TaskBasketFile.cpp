#include "editing/TaskBasketFile.h"

#include "editing/Artwork.h"
#include "foundation/BasketListFiles.h"
#include "foundation/ErrorHandling.h"

#include <QTreeWidget>

namespace {
constexpr long kErrTooManyTasks = 5;
}

QString fncTaskBasketFileName(const QString& path)
{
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
    if (records.size() > size_t(kMaxTaskRows))
        RAISE_ERROR(kErrTooManyTasks,
                    QStringLiteral("The task basket file holds more than %1 tasks. ").arg(kMaxTaskRows) +
                        fncTaskListFullText());
    std::vector<TaskRecord> out;
    out.reserve(records.size());
    int line = 0;
    for (const QStringList& fields : records) {
        ++line;
        TaskRecord t = TaskRecord::fromFields(fields);
        bool ok = false;
        t.functionID.trimmed().toShort(&ok);
        if (!ok)
            RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Damaged task list file, task %1: the task code \"%2\" "
                                                         "is not a number")
                                              .arg(line)
                                              .arg(t.functionID));
        out.push_back(std::move(t));
    }
    return out;
}

bool fncSaveTaskBasket(QString& path, QTreeWidget* lvEditBatch)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncSaveTaskBasket"),
        [&] {
            if (!lvEditBatch || lvEditBatch->topLevelItemCount() == 0)
                return false;
            path = fncTaskBasketFileName(path);
            subWriteListFile(path, fncTaskBasketBytes(fncTaskRecords(lvEditBatch)));
            return true;
        },
        false);
}

bool fncOpenTaskBasket(const QString& path, QTreeWidget* lvEdit, QTreeWidget* lvEditPreview, QTreeWidget* lvEditBatch,
                       bool iconsByCode)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncOpenTaskBasket"),
        [&] {
            // Read and check everything first: a bad file leaves the task list alone.
            const std::vector<TaskRecord> tasks = fncParseTaskBasket(fncReadListFileBytes(path));
            subClearTaskLists(lvEdit, lvEditPreview, lvEditBatch);
            for (const TaskRecord& t : tasks) {
                TaskRecord shown = t;
                if (iconsByCode)
                    shown.TaskIconKey = fncTaskIconKey(t.functionID.trimmed().toInt());
                subAppendTaskRow(lvEdit, lvEditPreview, lvEditBatch, t);
                if (iconsByCode) {
                    // The display rows show the code's own icon; the record keeps its key.
                    for (QTreeWidget* list : {lvEdit, lvEditPreview})
                        if (list && list->topLevelItemCount() > 0)
                            list->topLevelItem(list->topLevelItemCount() - 1)
                                ->setIcon(0, fncTaskIcon(shown.TaskIconKey));
                }
            }
            return true;
        },
        false);
}
