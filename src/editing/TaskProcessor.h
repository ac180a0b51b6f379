#pragma once
// Applies the confirmed editing tasks of the task table to an image.
class ImageCore;
class QTreeWidget;

// Each row of taskList is one confirmed task, applied in row order. With
// applyAll false it stops after the task selected in the task list shown in
// the current mode. A table without rows leaves the image as it is.
void subProcessPages(QTreeWidget* taskChooserList, QTreeWidget* taskList, ImageCore* box,
                     QTreeWidget* previewTaskList, bool applyAll);
