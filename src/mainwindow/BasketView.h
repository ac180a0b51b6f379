#pragma once
// The basket view (lvPages): one row a page, its fields in the columns and
// roles of BasketItem.h. These helpers read and write them in one place.
#include "basket/BasketItem.h"

#include <vector>

class BasketList;
class QTreeWidget;
class QTreeWidgetItem;

BasketItem fncBasketItem(const QTreeWidgetItem* row);
// The file the row was made from, as the program opens it.
QString fncBasketSourcePath(const QTreeWidgetItem* row);
// Fills a row's cells and roles from item (the icon is the caller's).
void subSetBasketItem(QTreeWidgetItem* row, const BasketItem& item);
// Every row of the view, in order.
std::vector<BasketItem> fncBasketRows(const QTreeWidget* view);
// Binds basket to the view: its rows are the view's, read again after any change.
void subBindBasketList(QTreeWidget* view, BasketList* basket);
