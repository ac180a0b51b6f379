#include "editing/TaskProcessor.h"

#include <QTreeWidget>

void subProcessPages(QTreeWidget*, QTreeWidget* taskList, ImageCore* box, QTreeWidget*, bool)
{
    // Tasks are confirmed only in edit mode, whose task pane does not yet
    // offer any: the table stays empty and the image unchanged.
    if (!taskList || !box || taskList->topLevelItemCount() == 0)
        return;
}
