#include "foundation/FileInfo.h"

#include <QFile>
#include <QFileInfo>

bool clsFileInfo::CheckIfFileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}
