#pragma once
// A folder-list row as the listing makes it, for tests that add to the basket
// without listing a folder: name, path, page count (as data, and as the Pages
// column's text), size and type texts; the resolution left blank.
#include "controls/ListViewHelpers.h"

#include <QFileInfo>
#include <QTreeWidget>

namespace folderrows {

inline QTreeWidgetItem* folderRow(QTreeWidget* list, const QString& path, int pages)
{
    auto* row = new ListViewItem(list);
    row->setText(0, QFileInfo(path).fileName());
    row->setData(0, TagRole, path);
    row->setText(2, QStringLiteral("1 KB"));
    row->setText(3, QString::number(pages));
    row->setData(0, FolderPagesRole, pages);
    row->setText(4, QStringLiteral("Image"));
    return row;
}

} // namespace folderrows
