#pragma once
// The task list: the confirmed tasks in the order they are applied. The
// window's task views show it (they are filled from its signals); the
// processor, the writers and the package writer read it or a copy of its rows.
#include "editing/TaskRecord.h"

#include <QObject>
#include <vector>

class TaskList : public QObject {
    Q_OBJECT
public:
    explicit TaskList(QObject* parent = nullptr) : QObject(parent) {}

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    const TaskRecord& at(int row) const { return rows_[size_t(row)].record; }
    // The rows as values: a job takes this copy, so the list may change meanwhile.
    std::vector<TaskRecord> records() const;
    // The icon key the views show for row: the record's own unless the list
    // was filled with the codes' icons (replace).
    QString shownIconKey(int row) const { return rows_[size_t(row)].shownIconKey; }

    void append(const TaskRecord& task);
    void removeAt(int row);
    void clear();
    // All rows at once; with iconsByCode the views show each code's own icon,
    // the records keep their stored key.
    void replace(const std::vector<TaskRecord>& tasks, bool iconsByCode = false);

Q_SIGNALS:
    void rowAppended(int row);
    void rowRemoved(int row);
    // Every row changed (cleared or replaced).
    void reset();

private:
    struct Row {
        TaskRecord record;
        QString shownIconKey;
    };
    std::vector<Row> rows_;
};
