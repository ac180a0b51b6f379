/*
 * Holds the rows behind the task views: a change is made to rows_ first and signalled afterwards,
 * so a slot that reads the list back finds the new state.
 */
#include "editing/TaskList.h"

std::vector<TaskRecord> TaskList::records() const
{
    std::vector<TaskRecord> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_)
        out.push_back(r.record);
    return out;
}

void TaskList::append(const TaskRecord& task)
{
    rows_.push_back({task, task.TaskIconKey});
    Q_EMIT rowAppended(size() - 1);
}

void TaskList::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    rows_.erase(rows_.begin() + row);
    Q_EMIT rowRemoved(row);
}

void TaskList::clear()
{
    rows_.clear();
    Q_EMIT reset();
}

void TaskList::replace(const std::vector<TaskRecord>& tasks, bool iconsByCode)
{
    // Built aside and moved in last, so a failed allocation leaves the old rows whole.
    std::vector<Row> rows;
    rows.reserve(tasks.size());
    for (const TaskRecord& t : tasks)
        rows.push_back({t, iconsByCode ? fncTaskIconKey(t.code) : t.TaskIconKey});
    rows_ = std::move(rows);
    Q_EMIT reset();
}
