#include "platform/AppPaths.h"

#include "AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// An installed copy finds its own metadata in ../share/metainfo. It never writes
// beside itself, not even when run by someone allowed to (root under /usr/bin):
// the files there belong to the package, and a removal would leave ours behind.
bool installedCopy(const QString& exeDir)
{
    return QFileInfo::exists(exeDir + QStringLiteral("/../share/metainfo/" APP_ID ".metainfo.xml"));
}
} // namespace

QString chooseAppPath(const QString& exeDir, const QString& dataDir)
{
    if (!installedCopy(exeDir) && folderWritable(exeDir))
        return exeDir;
    return dataDir;
}

QString AppPath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    static const QString decided = [] {
        const QString folder = chooseAppPath(QCoreApplication::applicationDirPath(),
                                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QDir().mkpath(folder);
        return folder;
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
