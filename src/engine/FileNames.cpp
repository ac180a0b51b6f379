#include "engine/FileNames.h"

#include "engine/AppPaths.h"
#include "engine/Fd.h"
#include "engine/FileReplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool roundTrips(const QByteArray& native) { return QFile::encodeName(QFile::decodeName(native)) == native; }

// The decoded name, cut to what one folder entry holds with room for the
// passing suffix: every bad byte grows to three. The extension stays, it
// tells the readers the format.
QString linkName(const QByteArray& rawName)
{
    QString name = QFile::decodeName(rawName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString stem = dot > 0 ? name.left(dot) : name;
    while (!stem.isEmpty() && QFile::encodeName(stem + ext).size() > NAME_MAX - 32)
        stem.chop(1);
    return stem.isEmpty() ? QStringLiteral("file") + ext : stem + ext;
}

const QRegularExpression& passingName()
{
    static const QRegularExpression re(QStringLiteral("\\.new\\.([0-9]+)\\.[0-9]+$"));
    return re;
}

QByteArray absoluteNative(const QByteArray& native)
{
    QByteArray path = native;
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QByteArray fncLinkTarget(const QByteArray& native)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (n <= 0)
        return {};
    target.truncate(n);
    return target;
}

QString fncNamesFolder() { return AppPath() + QStringLiteral("/names"); }

QString fncReachablePath(const QByteArray& native)
{
    if (native.isEmpty() || roundTrips(native))
        return QFile::decodeName(native);
    const QByteArray target = absoluteNative(native);
    // One folder per file, named by the file's bytes: two files whose names
    // decode alike get two links of one name.
    const QString folder =
        fncNamesFolder() + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(target, QCryptographicHash::Sha1).toHex().left(20));
    const QString link = folder + QLatin1Char('/') + linkName(target.mid(target.lastIndexOf('/') + 1));
    const QByteArray linkNative = QFile::encodeName(link);
    if (fncLinkTarget(linkNative) == target)
        return link;
    // Links go only where no one else may write: a link swapped there would send our writes elsewhere.
    for (const QString& f : {fncNamesFolder(), folder}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        ::mkdir(QFile::encodeName(f).constData(), 0700);
        if (!filereplace::isOwnFolder(f))
            return {};
    }
    // Made under a passing name and renamed over: a reader never meets a half-made link.
    static std::atomic<int> serial{0};
    const QByteArray passing =
        linkNative + ".new." + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(serial.fetch_add(1));
    ::unlink(passing.constData());
    if (::symlink(target.constData(), passing.constData()) != 0)
        return {};
    if (::rename(passing.constData(), linkNative.constData()) != 0) {
        ::unlink(passing.constData());
        return {};
    }
    return link;
}

namespace {

// What a link of ours points at; empty for any other path.
QByteArray ourLinkTarget(const QString& path)
{
    if (!path.startsWith(fncNamesFolder() + QLatin1Char('/')))
        return {};
    return fncLinkTarget(QFile::encodeName(path));
}

} // namespace

QString fncShownPath(const QString& path)
{
    const QByteArray target = ourLinkTarget(path);
    return target.isEmpty() ? path : QFile::decodeName(target);
}

QString fncFileFolder(const QString& path)
{
    const QByteArray target = ourLinkTarget(path);
    if (const qsizetype cut = target.lastIndexOf('/'); cut > 0) {
        const QString folder = fncReachablePath(target.left(cut));
        if (!folder.isEmpty())
            return folder;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(std::max<qsizetype>(slash, 1));
}

QString fncReachableFromShown(const QString& path)
{
    if (!fncNameNotUtf8(path))
        return path;
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray found;
    int matches = 0;
    {
        const DirStream d(::opendir(folder.constData()));
        if (!d)
            return path;
        while (const dirent* e = ::readdir(d.get())) {
            if (QFile::decodeName(e->d_name) == info.fileName()) {
                found = e->d_name;
                ++matches;
            }
        }
    }
    if (matches != 1)
        return path;
    const QString reachable = fncReachablePath(folder + '/' + found);
    return reachable.isEmpty() ? path : reachable;
}

namespace {

// The link's file is gone from a folder that is there. A link into a folder
// that is missing (a disk not plugged in) stays: a saved basket list may name it.
bool fileGone(const QByteArray& target)
{
    struct stat st {};
    if (!target.isEmpty() && ::stat(target.constData(), &st) == 0)
        return false;
    const qsizetype slash = target.lastIndexOf('/');
    return slash <= 0 || ::stat(target.left(slash).constData(), &st) == 0;
}

// A folder of ours opened by name inside at, never through a link: a real
// folder this user owns that no one else may write. None otherwise.
Fd openOwnFolderAt(int at, const QByteArray& name)
{
    Fd fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.valid() &&
        (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return Fd();
    return fd;
}

QByteArray linkTargetAt(int dir, const QByteArray& name)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir, name.constData(), target.data(), size_t(target.size()));
    if (n <= 0)
        return {};
    target.truncate(n);
    return target;
}

QList<QByteArray> entriesOf(int dir)
{
    QList<QByteArray> entries;
    Fd own(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    // The stream owns the copy once it is open; before, own does.
    const DirStream d(own.valid() ? ::fdopendir(own.get()) : nullptr);
    if (!d)
        return entries;
    own.release();
    while (const dirent* e = ::readdir(d.get())) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            entries << name;
    }
    return entries;
}

} // namespace

void fncForgetDeadNames(const QString& namesFolder)
{
    // Worked through descriptors of folders checked to be ours: a names folder
    // (or one below it) that another user swapped for a link, or may write
    // in, is left as it is, and nothing is looked up by path again.
    const Fd namesFd = openOwnFolderAt(AT_FDCWD, QFile::encodeName(namesFolder));
    if (!namesFd.valid())
        return;
    const int names = namesFd.get();
    for (const QByteArray& sub : entriesOf(names)) {
        Fd dirFd = openOwnFolderAt(names, sub);
        if (!dirFd.valid())
            continue;
        const int dir = dirFd.get();
        for (const QByteArray& entry : entriesOf(dir)) {
            // Only our own links are made here; anything else stays for whoever put it there.
            struct stat st {};
            if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            // A passing name of ours may be a link being made right now on another thread.
            const QRegularExpressionMatch passing = passingName().match(QFile::decodeName(entry));
            if ((passing.hasMatch() && passing.captured(1).toLongLong() != qint64(::getpid())) ||
                fileGone(linkTargetAt(dir, entry)))
                ::unlinkat(dir, entry.constData(), 0);
        }
        dirFd.reset();
        ::unlinkat(names, sub.constData(), AT_REMOVEDIR); // only when empty
    }
}

bool fncNameNotUtf8(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

QString fncMissingFileText(const QString& path)
{
    if (fncNameNotUtf8(path))
        return QStringLiteral("The name of this file is not valid UTF-8, so it cannot be opened: %1\n"
                              "(%2 stands for the bytes that are not UTF-8.) Give the file a UTF-8 name to use it.")
            .arg(path, QString(QChar::ReplacementCharacter));
    return QStringLiteral("File not found: %1").arg(path);
}
