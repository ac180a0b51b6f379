#pragma once
// Applying the confirmed editing tasks to an image box.
class ImageBox;
class QTreeWidget;

// Applies the task table's rows (taskList) in order to the box's image; with
// applyAll false it stops after the task selected in the visible task list.
// With no rows it does nothing.
void subProcessPages(QTreeWidget* taskChooserList, QTreeWidget* taskList, ImageBox* box,
                     QTreeWidget* previewTaskList, bool applyAll);
