#include "editing/ProcessPages.h"

#include <QTreeWidget>

// Minimal form until the task processor exists: no task can be confirmed yet,
// so the table is always empty and the image stays as it is.
void subProcessPages(QTreeWidget*, QTreeWidget* taskList, ImageBox*, QTreeWidget*, bool)
{
    if (!taskList || taskList->topLevelItemCount() == 0)
        return;
}
