#include "engine/PictureFile.h"

#include "engine/Fd.h"
#include "engine/FileKinds.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace picturefile {

namespace {

struct Failure {
    long number = 0;
    QString text;
};

// A chain of links longer than this is refused, as the kernel refuses one (ELOOP).
constexpr int kMaxLinks = 16;

// Whether a link owned by linkOwner, in a folder of status folder, is
// followed for this user (the kernel's protected_symlinks rule, and in a
// folder others may write without the sticky bit, only a link of one's own).
bool linkFollowed(const struct stat& folder, uid_t linkOwner)
{
    if (linkOwner == ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && linkOwner == folder.st_uid;
}

Failure missing(const QString& shown) { return {kErrFileNotFound, fncMissingFileText(shown)}; }

Failure unreadable(const QString& shown, int err)
{
    return {kErrFileAccess, QStringLiteral("Cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(err)))};
}

constexpr char kDescriptorFolder[] = "/proc/self/fd/";

// The files' own names by descriptor, for descriptorPath; a reused descriptor's entry is replaced.
std::mutex& namesMutex()
{
    static std::mutex m;
    return m;
}
std::map<int, QString>& names()
{
    static std::map<int, QString> byDescriptor;
    return byDescriptor;
}

// Checks the kind of what fd holds; closes it and sets failure when it is no regular file.
int regularOnly(Fd& fd, const QString& shown, Failure& failure)
{
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        failure = unreadable(shown, errno);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        failure = missing(shown);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = {kErrFileAccess, fncPipeOrDeviceText(shown)};
        return -1;
    }
    // Reads are plain blocking reads from here on.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

// A descriptor's name (descriptorPath) opens the file that descriptor holds,
// whatever its name is now: the kernel looks no name up again.
int reopen(const QString& path, Failure& failure)
{
    Fd fd(filereplace::openReach(path, O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        failure = unreadable(path, errno);
        return -1;
    }
    return regularOnly(fd, path, failure);
}

// Opens native (relative to base) as a picture; fd -1 and failure set when refused.
int openAt(int base, const QByteArray& native, int links, const QString& shown, Failure& failure)
{
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        failure = missing(shown);
        return -1;
    }
    // The folders on the way are followed as for any path the user names; only the last name is held to the rule.
    Fd dir(::openat(base, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat dirStatus {};
    if (dir.get() < 0 || ::fstat(dir.get(), &dirStatus) != 0) {
        const int err = errno;
        failure = err == ENOENT || err == ENOTDIR ? missing(shown) : unreadable(shown, err);
        return -1;
    }
    Fd fd(::openat(dir.get(), name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 && errno == ELOOP) {
        // The link itself, so that the one checked is the one followed.
        Fd link(::openat(dir.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkStatus {};
        if (link.get() < 0 || ::fstat(link.get(), &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode)) {
            failure = unreadable(shown, ELOOP);
            return -1;
        }
        if (!linkFollowed(dirStatus, linkStatus.st_uid)) {
            failure = {kErrFileAccess, QStringLiteral("%1 is a link another user may have put there (the folder is "
                                                      "writable by others); it is not followed.")
                                           .arg(shown)};
            return -1;
        }
        if (links >= kMaxLinks) {
            failure = unreadable(shown, ELOOP);
            return -1;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(link.get(), "", target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) {
            failure = unreadable(shown, n < 0 ? errno : ENAMETOOLONG);
            return -1;
        }
        const QByteArray to(target, qsizetype(n));
        return openAt(to.startsWith('/') ? AT_FDCWD : dir.get(), to, links + 1, shown, failure);
    }
    if (fd.get() < 0) {
        const int err = errno;
        // A socket cannot be opened at all.
        failure = err == ENOENT ? missing(shown)
                  : err == ENXIO || err == EOPNOTSUPP
                      ? Failure{kErrFileAccess, fncPipeOrDeviceText(shown)}
                      : unreadable(shown, err);
        return -1;
    }
    return regularOnly(fd, shown, failure);
}

Failure openInto(QFile& file, const QString& path, QIODevice::OpenMode extra)
{
    if (file.isOpen())
        file.close();
    Failure failure;
    if (path.isEmpty())
        return missing(path);
    Fd held(path.startsWith(QLatin1String(kDescriptorFolder)) ? reopen(path, failure)
                                                               : openAt(AT_FDCWD, QFile::encodeName(path), 0, path, failure));
    if (!held.valid())
        return failure;
    if (!file.open(held.get(), QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle))
        return unreadable(path, EBADF);
    const int fd = held.release(); // the file closes it now
    // A file opened by its descriptor's name keeps its own name.
    const QString own = ownName(path);
    std::lock_guard<std::mutex> lock(namesMutex());
    names()[fd] = own;
    return {};
}

} // namespace

void open(QFile& file, const QString& path, QIODevice::OpenMode extra)
{
    const Failure failure = openInto(file, path, extra);
    if (failure.number != 0)
        RAISE_ERROR(failure.number, failure.text);
}

QString tryOpen(QFile& file, const QString& path, QIODevice::OpenMode extra, long* number)
{
    const Failure failure = openInto(file, path, extra);
    if (number)
        *number = failure.number;
    return failure.text;
}

QString descriptorPath(const QFile& file) { return QLatin1String(kDescriptorFolder) + QString::number(file.handle()); }

QString ownName(const QString& path)
{
    if (!path.startsWith(QLatin1String(kDescriptorFolder)))
        return path;
    bool number = false;
    const int fd = path.mid(qsizetype(sizeof kDescriptorFolder) - 1).toInt(&number);
    std::lock_guard<std::mutex> lock(namesMutex());
    const auto it = names().find(fd);
    return number && it != names().end() ? it->second : path;
}

} // namespace picturefile
