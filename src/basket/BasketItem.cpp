// Basket rows: the names of page files.
#include "basket/BasketItem.h"

#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"

QString fncTempPageFile(const QString& base, int page)
{
    const QString stem = AppTempFolder() + QLatin1Char('/') + base + QString::number(page) + QLatin1Char('_');
    return filereplace::freeNumberedName(stem, QStringLiteral(".tif"));
}
