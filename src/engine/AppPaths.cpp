#include "engine/AppPaths.h"

#include "AppInfo.h"
#include "engine/FileReplace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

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

// The settings, the journal, the work files and the links are the program's
// own: a folder another user may write (a copy unpacked into a shared folder)
// would let them plant a journal or swap a link that we then follow.
bool ownProgramFolder(const QString& folder)
{
    if (!filereplace::isOwnFolder(folder))
        return false;
    for (const char* sub : {"/temp", "/names"}) {
        const QString path = folder + QLatin1String(sub);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !filereplace::isOwnFolder(path))
            return false;
    }
    return true;
}
} // namespace

QString chooseAppPath(const QString& exeDir, const QString& dataDir)
{
    if (installedCopy(exeDir) || !folderWritable(exeDir))
        return dataDir;
    if (ownProgramFolder(exeDir))
        return exeDir;
    static std::once_flag said;
    std::call_once(said, [&] {
        qWarning().noquote() << QStringLiteral("The program folder %1 (or its temp or names folder) is not this "
                                               "user's own: settings and work files go to %2.")
                                    .arg(exeDir, dataDir);
    });
    return dataDir;
}

QString privateDataFolder(const QString& dataDir)
{
    const QByteArray native = QFile::encodeName(dataDir);
    QDir().mkpath(QFileInfo(dataDir).absolutePath());
    ::mkdir(native.constData(), 0700);
    if (ownProgramFolder(dataDir))
        return dataDir;
    // Nothing in it is trusted, nothing is deleted: the folder (or the link
    // in its place) moves aside for the user to look at.
    const QString aside = dataDir + QStringLiteral(".not-private-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString fresh;
    if (::rename(native.constData(), QFile::encodeName(aside).constData()) == 0 &&
        ::mkdir(native.constData(), 0700) == 0 && ownProgramFolder(dataDir)) {
        fresh = dataDir;
    } else {
        // Cannot be moved (another user's folder in a sticky one): a new one of a name no one can take first.
        QByteArray pattern = native + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            pattern = QFile::encodeName(QDir::tempPath()) + "/zeraduvir-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                return dataDir;
        }
        fresh = QFile::decodeName(pattern);
    }
    static std::once_flag said;
    std::call_once(said, [&] {
        qWarning().noquote() << QStringLiteral("The data folder %1 (or its temp or names folder) is not this user's "
                                               "own (another user owns it or may write in it): settings and work "
                                               "files go to a new private folder, %2.%3")
                                    .arg(dataDir, fresh,
                                         fresh == dataDir ? QStringLiteral(" The old one is kept as %1.").arg(aside)
                                                          : QString());
    });
    return fresh;
}

QString AppPath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    static const QString decided = [] {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString folder = chooseAppPath(QCoreApplication::applicationDirPath(), data);
        return folder == data ? privateDataFolder(data) : folder;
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

QString chooseOutputFolder(const QString& appPath, const QString& dataDir, const QString& pictures,
                           const QString& home)
{
    if (QDir::cleanPath(appPath) != QDir::cleanPath(dataDir))
        return appPath;
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QDir::cleanPath(pictures);
    return home;
}

QString AppOutputFolder()
{
    return chooseOutputFolder(AppPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath());
}

QString fncDialogStartFolder(const QString& remembered)
{
    const QString folder = remembered.trimmed();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir::cleanPath(folder);
    return QDir::cleanPath(AppOutputFolder());
}

QString AppTempFolder()
{
    const QString folder = AppPath() + QStringLiteral("/temp");
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(AppPath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return folder;
}

QString AppExeName()
{
    // Fixed, so that test programs and the application share one settings file name.
    return QStringLiteral("zeraduvir");
}
