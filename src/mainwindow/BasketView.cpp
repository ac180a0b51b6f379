// The basket view's rows: the fields of one page in its columns and roles.
#include "mainwindow/BasketView.h"

#include "basket/BasketList.h"
#include "engine/FileNames.h"

#include <QPointer>
#include <QTreeWidget>

BasketItem fncBasketItem(const QTreeWidgetItem* row)
{
    BasketItem item;
    if (!row)
        return item;
    item.FileName = row->text(kBasketFileName);
    item.PageFile = row->data(0, TagRole).toString();
    item.Resolution = row->text(kBasketResolution);
    item.SizeText = row->text(kBasketSize);
    item.TypeText = row->text(kBasketType);
    item.SourcePath = fncBasketSourcePath(row);
    item.Description = row->data(0, BasketDescriptionRole).toString();
    return item;
}

QString fncBasketSourcePath(const QTreeWidgetItem* row)
{
    if (!row)
        return {};
    // A row filled directly, not through subSetBasketItem, has the path in its column alone.
    const QVariant source = row->data(0, BasketSourceRole);
    return source.isValid() ? source.toString() : row->text(kBasketPath);
}

void subSetBasketItem(QTreeWidgetItem* row, const BasketItem& item)
{
    row->setText(kBasketFileName, item.FileName);
    row->setData(0, TagRole, item.PageFile);
    row->setText(kBasketResolution, item.Resolution);
    row->setText(kBasketSize, item.SizeText);
    row->setText(kBasketType, item.TypeText);
    row->setText(kBasketPath, fncShownPath(item.SourcePath));
    row->setData(0, BasketSourceRole, item.SourcePath);
    row->setData(0, BasketDescriptionRole, item.Description);
}

std::vector<BasketItem> fncBasketRows(const QTreeWidget* view)
{
    std::vector<BasketItem> rows;
    if (!view)
        return rows;
    rows.reserve(size_t(view->topLevelItemCount()));
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        rows.push_back(fncBasketItem(view->topLevelItem(i)));
    return rows;
}

void subBindBasketList(QTreeWidget* view, BasketList* basket)
{
    const QPointer<QTreeWidget> shown(view);
    basket->setSource([shown] { return fncBasketRows(shown.data()); });
    // Many rows change at once (an add, a sort): they are read once, when next asked for.
    const auto changed = [basket] { basket->markStale(); };
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, basket, changed);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, basket, changed);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, basket, changed);
    QObject::connect(model, &QAbstractItemModel::dataChanged, basket, changed);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, basket, changed);
    QObject::connect(model, &QAbstractItemModel::modelReset, basket, changed);
    basket->setRows(fncBasketRows(view));
}
