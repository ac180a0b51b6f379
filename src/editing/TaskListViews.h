#pragma once
// The window's three task views show the task list: lvEdit and lvEditPreview
// the task names with their icons, the hidden lvEditBatch the records (text
// the code, columns 1..17 p1..p17, Tag the icon key). They are filled from
// the list's signals and never written otherwise.
class QTreeWidget;
class TaskList;

// Fills the views from tasks now and keeps them row for row with it. A view
// may be null.
void subShowTaskList(TaskList* tasks, QTreeWidget* lvEdit, QTreeWidget* lvEditPreview, QTreeWidget* lvEditBatch);

// The 1-based row selected in view (the first when several are), 0 when none:
// the row a run of the task list stops after.
int fncSelectedTaskRow(const QTreeWidget* view);
