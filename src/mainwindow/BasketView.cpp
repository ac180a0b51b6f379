// The basket view: a tree view in report mode over the basket's rows.
#include "mainwindow/BasketView.h"

#include "basket/BasketList.h"

#include <QHeaderView>
#include <QTreeView>

BasketItem fncBasketItem(const QModelIndex& row)
{
    const auto* basket = qobject_cast<const BasketList*>(row.model());
    if (!basket || !row.isValid() || row.row() >= basket->size())
        return {};
    return basket->rows()[size_t(row.row())];
}

QTreeView* fncMakeBasketView(QWidget* parent, const char* name, BasketList* basket)
{
    auto* view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(basket);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->header()->setSectionsClickable(true);
    view->header()->setStretchLastSection(false);
    // Rows are moved by dragging them; the pane does the move.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setDropIndicatorShown(true);
    return view;
}
