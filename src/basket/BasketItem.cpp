// Basket rows: the names of page files.
#include "basket/BasketItem.h"

#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"

#include <QDir>
#include <QSet>

QString fncTempPageFile(const QString& base, int page)
{
    // Page 3 of base scan.tif gives a stem ending in scan.tif3_, to which the number and extension
    // are added.
    const QString stem = AppTempFolder() + QLatin1Char('/') + base + QString::number(page) + QLatin1Char('_');
    return filereplace::freeNumberedName(stem, QStringLiteral(".tif"));
}

void subDeleteBasketPageFiles(const std::vector<BasketItem>& rows)
{
    // Both sides go through cleanPath, so a source spelled with a doubled slash or a dot segment
    // still matches its directory entry and is kept.
    QSet<QString> sources;
    for (const BasketItem& row : rows)
        sources.insert(QDir::cleanPath(row.SourcePath));
    QDir temp(AppPath() + QStringLiteral("/temp"));
    for (const QString& name : temp.entryList({QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden)) {
        const QString path = QDir::cleanPath(temp.filePath(name));
        if (!sources.contains(path))
            filereplace::removeOwnFile(path);
    }
}
