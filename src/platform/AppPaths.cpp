#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString& overridePath()
{
    static QString path;
    return path;
}

bool folderWritable(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}
} // namespace

QString AppPath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    static const QString decided = [] {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (folderWritable(exeDir))
            return exeDir;
        QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        return data;
    }();
    return decided;
}

void setAppPath(const QString& folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    overridePath() = f;
}

QString AppTempFolder()
{
    const QString folder = AppPath() + QStringLiteral("/temp");
    QDir().mkpath(folder);
    return folder;
}

QString AppExeName()
{
    // Fixed, so that test programs and the application share one settings file name.
    return QStringLiteral("zeraduvir");
}
