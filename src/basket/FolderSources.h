#pragma once
// The folder list's rows as basket sources: what an adder reads from the rows
// once as it starts, so that its job works on values while the list may be
// listed anew.
#include "basket/BasketIntake.h"

#include <QPersistentModelIndex>
#include <vector>

class BasketList;
class QTreeWidget;

struct FolderPick {
    std::vector<BasketSource> sources;
    std::vector<QPersistentModelIndex> rows; // to fill a blank resolution, while the row lives
    std::vector<int> progress;               // the progress value after each source
};

// The selected rows of list whose files are not in the basket yet, each with
// its page count as the listing found it, its texts, and its folder thumbnail
// when folderThumbs. progress after each is its row number (byRow) or its
// place among the selected rows.
FolderPick pickFolderRows(QTreeWidget* list, const BasketList* basket, bool folderThumbs, bool byRow);

// A folder row whose resolution was blank shows the size its thumbnail was made at.
void fillFolderResolution(QTreeWidget* list, const QPersistentModelIndex& row, const BasketSourceRows& done);
