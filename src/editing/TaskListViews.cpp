/*
 * Mirrors the task list into up to three tree widgets. One lambda inserts a single row into the
 * views that still exist, another empties them and inserts the whole list again. The list's
 * signals drive these same lambdas, which keeps item n of a view equal to row n of the list, and
 * the selection can therefore be turned back into a row number.
 */
#include "editing/TaskListViews.h"

#include "controls/ListViewHelpers.h"
#include "editing/Artwork.h"
#include "editing/TaskList.h"

#include <QPointer>
#include <QTreeWidget>

namespace {

void insertShownRow(QTreeWidget* view, int at, const TaskList& tasks)
{
    const TaskRecord& task = tasks.at(at);
    auto* row = new QTreeWidgetItem;
    row->setText(0, fncTaskName(task.code));
    row->setIcon(0, fncTaskIcon(tasks.shownIconKey(at)));
    // The tag holds the record's own key even where the icon drawn is the code's.
    row->setData(0, TagRole, task.TaskIconKey);
    view->insertTopLevelItem(at, row);
}

void insertRecordRow(QTreeWidget* view, int at, const TaskRecord& task)
{
    // True for the first row only: clearing a tree widget keeps its columns.
    if (view->columnCount() < 1 + kTaskParameterCount) {
        QStringList headers{QStringLiteral("functionID")};
        for (int i = 1; i <= kTaskParameterCount; ++i)
            headers << QStringLiteral("p%1").arg(i);
        view->setColumnCount(1 + kTaskParameterCount);
        view->setHeaderLabels(headers);
    }
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::number(int(task.code)));
    for (int i = 1; i <= kTaskParameterCount; ++i)
        row->setText(i, task.param(i));
    row->setData(0, TagRole, task.TaskIconKey);
    view->insertTopLevelItem(at, row);
}

} // namespace

void subShowTaskList(TaskList* tasks, QTreeWidget* lvEdit, QTreeWidget* lvEditPreview, QTreeWidget* lvEditBatch)
{
    // These turn null when a view is destroyed before the list.
    const QPointer<QTreeWidget> edit(lvEdit), preview(lvEditPreview), batch(lvEditBatch);
    const auto insert = [tasks, edit, preview, batch](int at) {
        for (QTreeWidget* shown : {edit.data(), preview.data()})
            if (shown)
                insertShownRow(shown, at, *tasks);
        if (batch)
            insertRecordRow(batch, at, tasks->at(at));
    };
    const auto fill = [tasks, edit, preview, batch, insert] {
        for (QTreeWidget* view : {edit.data(), batch.data(), preview.data()})
            if (view)
                view->clear();
        for (int i = 0; i < tasks->size(); ++i)
            insert(i);
    };
    // With tasks as context the connections end with the list, so the captured pointer stays
    // valid.
    QObject::connect(tasks, &TaskList::rowAppended, tasks, insert);
    QObject::connect(tasks, &TaskList::reset, tasks, fill);
    QObject::connect(tasks, &TaskList::rowRemoved, tasks, [edit, preview, batch](int at) {
        for (QTreeWidget* view : {batch.data(), preview.data(), edit.data()})
            if (view)
                delete view->takeTopLevelItem(at);
    });
    fill();
}

int fncSelectedTaskRow(const QTreeWidget* view)
{
    if (!view)
        return 0;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->isSelected())
            return i + 1;
    return 0;
}
