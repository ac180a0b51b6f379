// Basket rows: the fields of one page and the names of page files.
#include "basket/BasketItem.h"

#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"

#include <QFileInfo>
#include <QTreeWidgetItem>
#include <cstdlib>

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

QString fncTempPageFile(const QString& base, int page)
{
    const QString stem = AppTempFolder() + QLatin1Char('/') + base + QString::number(page) + QLatin1Char('_');
    return filereplace::freeNumberedName(stem, QStringLiteral(".tif"));
}
