/*
 * Turns the selected rows of a folder list into values and later writes a measured resolution back
 * to the list. The pick's three vectors are filled in step, so entry k of each concerns the same
 * row.
 */
#include "basket/FolderSources.h"

#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "controls/ListViewHelpers.h"

#include <QTreeWidget>

namespace {
QString rowTag(const QTreeWidgetItem* row) { return row->data(0, TagRole).toString(); }

bool inBasket(const BasketList* basket, const QString& sourcePath)
{
    // The match is exact, so a path that differs only in letter case counts as another file.
    for (const BasketItem& row : basket->rows())
        if (row.SourcePath == sourcePath)
            return true;
    return false;
}

BasketSource folderSource(const QTreeWidgetItem* row, bool folderThumbs)
{
    BasketSource source;
    source.path = rowTag(row);
    source.name = row->text(0);
    source.pages = row->data(0, FolderPagesRole).toInt();
    source.resolution = row->text(1);
    source.factsFromFile = false;
    source.sizeText = row->text(2);
    source.typeText = row->text(4);
    if (folderThumbs)
        source.picture = row->data(0, FolderThumbnailRole).value<QImage>();
    return source;
}
} // namespace

FolderPick pickFolderRows(QTreeWidget* list, const BasketList* basket, bool folderThumbs, bool byRow)
{
    FolderPick pick;
    int selected = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        ++selected;
        if (inBasket(basket, rowTag(row)))
            continue;
        pick.sources.push_back(folderSource(row, folderThumbs));
        pick.rows.emplace_back(list->indexFromItem(row));
        // The selected count includes rows skipped as already in the basket. With the third and
        // fifth rows selected and the third in the basket, the one source gets 5 by row, else 2.
        pick.progress.push_back(byRow ? i + 1 : selected);
    }
    return pick;
}

void fillFolderResolution(QTreeWidget* list, const QPersistentModelIndex& row, const BasketSourceRows& done)
{
    if (done.measuredResolution.isEmpty() || !row.isValid())
        return;
    // The persistent index follows its row when the list is reordered, so row() is the present
    // position. Text already there is kept.
    if (QTreeWidgetItem* item = list->topLevelItem(row.row()); item && item->text(1).trimmed().isEmpty())
        item->setText(1, done.measuredResolution);
}
