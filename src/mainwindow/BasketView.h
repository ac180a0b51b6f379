#pragma once
// The basket view (lvPages) shows the basket's model (BasketList): one row a
// page, its fields in the columns and roles of BasketItem.h.
#include "basket/BasketItem.h"

#include <QModelIndex>

class BasketList;
class QTreeView;
class QWidget;

// The fields of the row an index of the basket's model stands for.
BasketItem fncBasketItem(const QModelIndex& row);
// A view over basket, as the window shows it, its rows dragged and dropped as copies.
QTreeView* fncMakeBasketView(QWidget* parent, const char* name, BasketList* basket);
