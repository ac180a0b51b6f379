// Replacing a user's file. Which way each target goes:
//
//   target                                   | way
//   -----------------------------------------+-------------------------------------------------
//   missing, folder writable                 | new file written beside, renamed in (mode 0666
//                                            | less the umask)
//   missing, folder missing or not writable  | refused: "The folder does not exist." / "...
//                                            | not writable."
//   a folder, pipe, device or socket         | refused before anything is opened
//   no write permission for us, or no write  | refused: "The file is read-only." (root too: a
//   bit at all in its mode                   | mode without write bits is the user's wish)
//   one name, folder writable, its owner and | written beside, owner, group and mode copied
//   group can be given to the new file       | onto it, fsync, renamed in, folder fsynced
//   one name, folder writable, owner or      | in place (below): the file keeps its owner
//   group cannot be kept (not ours, not root)|
//   several hard links                       | in place: every name keeps seeing the file
//   folder not writable, file writable       | in place, work files in the work folder
//
// In place: the new content is complete and fsynced first, then the old
// content is copied to a backup work file (fsynced) and listed in the
// session journal, the blocks for the new size are reserved, and only then is
// the file overwritten, truncated and fsynced. A failure writes the backup
// back; a kill leaves the journal line, and the next start writes it back.
// A symbolic link is followed to the final file in every case; the link stays.
// Every failure leaves the target byte-identical and says why in one line.
#include "platform/FileReplace.h"

#include "platform/FileNames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace filereplace {

namespace {

// Read before any thread runs: umask() cannot be read without setting it.
const mode_t processUmask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}();

std::atomic<int> injectedFlushError{0};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The folder part of an absolute path in bytes.
QByteArray folderOfNative(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// An absolute path in bytes with "." and ".." worked out and no doubled
// separators, as QDir::cleanPath does for text.
QByteArray cleanNative(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}

[[noreturn]] void fail(const QString& what, const QString& cause, int line)
{
    throw WriteError(QStringLiteral("Cannot write %1").arg(what), cause, line);
}

bool writeAll(int fd, const char* data, size_t size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// Copies all of in to out from offset 0; out is cut to in's size. errno tells a failure.
bool copyFd(int in, int out, qint64* copied = nullptr)
{
    qint64 at = 0;
    // Copied by the kernel where it can: no pass through our memory.
    for (;;) {
        loff_t from = at, to = at;
        const ssize_t n = ::copy_file_range(in, &from, out, &to, size_t(1) << 30, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && at == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // not between these two files: copied below
        if (n < 0)
            return false;
        if (n == 0) {
            if (::ftruncate(out, off_t(at)) != 0)
                return false;
            if (copied)
                *copied = at;
            startWriteback(out);
            return true;
        }
        at += n;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::pread(in, buffer.data(), size_t(buffer.size()), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(out, buffer.constData(), size_t(n), at))
            return false;
        at += n;
    }
    if (::ftruncate(out, off_t(at)) != 0)
        return false;
    if (copied)
        *copied = at;
    return true;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool folderWritable(const QString& folder) { return ::access(native(folder).constData(), W_OK | X_OK) == 0; }

// ---------------------------------------------------------------- the session journal

const QRegularExpression& workPattern()
{
    static const QRegularExpression re(QStringLiteral("\\.([0-9]+)-[A-Za-z0-9]{6}\\.part$"));
    return re;
}

struct Session {
    std::mutex lock;
    QString folder;
    int fd = -1;
    QString journal;
};

Session& session()
{
    static Session s;
    return s;
}

QString journalName(qint64 pid) { return QStringLiteral(".session.%1.lock").arg(pid); }

void note(const QByteArray& line)
{
    Session& s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd < 0)
        return;
    const QByteArray text = line + '\n';
    // O_APPEND: lines never interleave; a lost line only leaves a file for the user to see.
    if (::write(s.fd, text.constData(), size_t(text.size())) != ssize_t(text.size()))
        return;
}

QByteArray field(const QString& path) { return native(path).toPercentEncoding(); }

QString unfield(const QByteArray& f) { return QFile::decodeName(QByteArray::fromPercentEncoding(f)); }

// Writes backup's bytes back into target in place.
bool restore(const QString& backup, const QByteArray& target)
{
    Fd in(::open(native(backup).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    Fd out(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return out.fd >= 0 && copyFd(in.fd, out.fd) && ::fsync(out.fd) == 0;
}

// Undoes what a journal lists: interrupted in-place writes first, then the work files go.
void replayJournal(const QByteArray& text, bool restoreBackups)
{
    const QList<QByteArray> lines = text.split('\n');
    if (restoreBackups) {
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3 && f[0] == "R") {
                const QString backup = unfield(f[1]);
                if (QFileInfo::exists(backup) && restore(backup, QByteArray::fromPercentEncoding(f[2])))
                    QFile::remove(backup);
            }
        }
    }
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2 || f[0] != "W")
            continue;
        const QString work = unfield(f[1]);
        if (isWorkFileName(QFileInfo(work).fileName()))
            QFile::remove(work);
    }
}

} // namespace

// ---------------------------------------------------------------- causes

QString causeText(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("The disk is full.");
    case EROFS:
        return QStringLiteral("The disk is read-only.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Access is denied.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The folder does not exist.");
    default:
        return QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char('.');
    }
}

QString causeOf(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WriteError& e) {
        return e.cause();
    } catch (...) {
    }
    return {};
}

QByteArray finalNative(const QString& path)
{
    // Followed in bytes: a link may lead to a name that is not UTF-8.
    QByteArray current = native(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        const QByteArray link = fncLinkTarget(current);
        if (link.isEmpty())
            return current;
        current = cleanNative(link.startsWith('/') ? link : folderOfNative(current) + '/' + link);
    }
    fail(path, QStringLiteral("Its symbolic links form a loop."), __LINE__);
}

// ---------------------------------------------------------------- work files

bool isWorkFileName(const QString& fileName) { return workPattern().match(fileName).hasMatch(); }

QString createWorkFile(const QString& folder, const QString& prefix)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // A long name, or one whose bad bytes tripled when decoded, still leaves room for the tag.
    QString stem = prefix;
    while (QFile::encodeName(stem).size() > NAME_MAX - 32)
        stem.chop(1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString tag;
        for (int i = 0; i < 6; ++i)
            tag += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
        const QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".%1-").arg(qint64(::getpid())) + tag +
                             QStringLiteral(".part");
        const int fd = ::open(native(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            note("W " + field(path));
            return path;
        }
        if (errno == EEXIST)
            continue;
        const int err = errno;
        fail(folder, err == EACCES || err == EPERM ? QStringLiteral("The folder is not writable.") : causeText(err),
             __LINE__);
    }
    fail(folder, QStringLiteral("No free name for a work file."), __LINE__);
}

void removeWorkFile(const QString& path)
{
    if (!path.isEmpty())
        ::unlink(native(path).constData());
}

void startWorkSession(const QString& workFolder)
{
    endWorkSession();
    QDir().mkpath(workFolder);
    const QDir dir(workFolder);
    // Journals nobody holds belong to runs that ended without cleaning up.
    QList<qint64> living{qint64(::getpid())};
    const QStringList journals = dir.entryList({QStringLiteral(".session.*.lock")}, QDir::Files | QDir::Hidden);
    for (const QString& name : journals) {
        const QString path = dir.filePath(name);
        Fd fd(::open(native(path).constData(), O_RDWR | O_CLOEXEC));
        if (fd.fd < 0)
            continue;
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
            living << name.section(QLatin1Char('.'), 2, 2).toLongLong();
            continue;
        }
        QFile file(path);
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        replayJournal(text, true);
        ::unlink(native(path).constData());
    }
    // Work files of this folder whose run has gone (written before any journal line, say).
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = workPattern().match(name);
        if (m.hasMatch() && !living.contains(m.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }

    Session& s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder = dir.absolutePath();
    s.journal = dir.filePath(journalName(::getpid()));
    s.fd = ::open(native(s.journal).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (s.fd >= 0 && ::flock(s.fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(s.fd);
        s.fd = -1;
    }
}

void endWorkSession()
{
    Session& s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd < 0)
        return;
    QFile file(s.journal);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    // Jobs of this run have ended; a backup still there is one a failed write could not put back.
    replayJournal(text, true);
    ::unlink(native(s.journal).constData());
    ::close(s.fd);
    s.fd = -1;
    s.journal.clear();
    s.folder.clear();
}

QString freeNumberedName(const QString& stem, const QString& ext)
{
    auto taken = [](const QString& path) {
        struct stat st {};
        return ::lstat(native(path).constData(), &st) == 0 || errno != ENOENT;
    };
    for (int attempt = 0; attempt < 20000; ++attempt) {
        const QString path = stem + QString::number(QRandomGenerator::global()->bounded(9999)) + ext;
        if (!taken(path))
            return path;
    }
    for (int n = 9999;; ++n) {
        const QString path = stem + QString::number(n) + ext;
        if (!taken(path))
            return path;
    }
}

// ---------------------------------------------------------------- replacing

void startWriteback(int fd)
{
    if (fd >= 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void failNextFlushForTest(int err) { injectedFlushError = err; }

namespace {
std::atomic<bool> commitsHeld{false};
}

void holdCommitsForTest() { commitsHeld = true; }

// Messages name the file as the user knows it, not a link of ours.
BesideFile::BesideFile(const QString& target) : shown_(fncShownPath(target))
{
    if (target.isEmpty())
        RAISE_ERROR(5, QStringLiteral("No file name"));
    targetNative_ = finalNative(target);
    const QString folder = fncReachablePath(folderOfNative(targetNative_));
    if (folder.isEmpty())
        fail(shown_, QStringLiteral("The name of its folder is not valid UTF-8."), __LINE__);
    // The work file takes the name as shown: its own bytes may not be UTF-8.
    const QString name = QFile::decodeName(targetNative_.mid(targetNative_.lastIndexOf('/') + 1));
    struct stat st {};
    if (::lstat(targetNative_.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(shown_, QStringLiteral("It is a folder."), __LINE__);
        if (!S_ISREG(st.st_mode))
            fail(shown_, QStringLiteral("It is not a regular file (a pipe or a device)."), __LINE__);
        if ((st.st_mode & 0222) == 0 || ::access(targetNative_.constData(), W_OK) != 0)
            fail(shown_, errno == EROFS ? causeText(EROFS) : QStringLiteral("The file is read-only."), __LINE__);
        exists_ = true;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        mode_ = st.st_mode & 07777;
        inPlace_ = st.st_nlink > 1 || !folderWritable(folder);
    } else if (errno != ENOENT) {
        fail(shown_, causeText(errno), __LINE__);
    } else if (!QFileInfo(folder).isDir()) {
        fail(shown_, causeText(ENOENT), __LINE__);
    } else if (!folderWritable(folder)) {
        fail(shown_, QStringLiteral("The folder is not writable."), __LINE__);
    }
    if (inPlace_ && !folderWritable(folder)) {
        const Session& s = session();
        const QString work = s.folder.isEmpty() ? QDir::tempPath() : s.folder;
        part_ = createWorkFile(work, name);
    } else {
        part_ = createWorkFile(folder, QLatin1Char('.') + name);
    }
}

BesideFile::~BesideFile()
{
    if (!committed_)
        removeWorkFile(part_);
}

void BesideFile::write(const QByteArray& bytes)
{
    Fd fd(::open(native(part_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.fd < 0 || !writeAll(fd.fd, bytes.constData(), size_t(bytes.size()), 0))
        fail(shown_, causeText(errno), __LINE__);
    expected_ = bytes.size();
}

void BesideFile::copyFrom(const QString& file)
{
    Fd in(::open(native(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        throw WriteError(QStringLiteral("Cannot read %1").arg(file), causeText(errno), __LINE__);
    if (!S_ISREG(st.st_mode))
        throw WriteError(QStringLiteral("Cannot read %1").arg(file),
                         QStringLiteral("It is not a regular file (a pipe or a device)."), __LINE__);
    Fd out(::open(native(part_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    qint64 copied = 0;
    if (out.fd < 0 || !copyFd(in.fd, out.fd, &copied))
        fail(shown_, causeText(errno), __LINE__);
    expected_ = copied;
}

void BesideFile::moveFrom(const QString& file)
{
    struct stat st {};
    // A big document is not read and written again just to change folders.
    if (::rename(native(file).constData(), native(part_).constData()) == 0 &&
        ::stat(native(part_).constData(), &st) == 0) {
        expected_ = qint64(st.st_size);
        return;
    }
    copyFrom(file);
}

void raiseIfDiskFull(const QString& path, const QString& what)
{
    struct statvfs vfs {};
    const QString folder = QFileInfo(path).isDir() ? path : folderOf(path);
    if (::statvfs(native(folder).constData(), &vfs) != 0)
        return;
    const unsigned long long free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (free < 64 * 1024 || vfs.f_favail == 0)
        fail(what, causeText(ENOSPC), __LINE__);
}

void BesideFile::raiseIfDiskFull() const { filereplace::raiseIfDiskFull(part_, shown_); }

void BesideFile::commit()
{
    while (commitsHeld)
        ::pause();
    Fd fd(::open(native(part_).constData(), O_RDWR | O_CLOEXEC));
    if (fd.fd < 0)
        fail(shown_, causeText(errno), __LINE__);
    // Whatever the writer could not put on the disk shows up at the latest here.
    if (const int injected = injectedFlushError.exchange(0))
        fail(shown_, causeText(injected), __LINE__);
    if (::fsync(fd.fd) != 0)
        fail(shown_, causeText(errno), __LINE__);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        fail(shown_, causeText(errno), __LINE__);
    if (expected_ >= 0 && qint64(st.st_size) != expected_) {
        raiseIfDiskFull();
        fail(shown_, QStringLiteral("The written file is incomplete."), __LINE__);
    }
    if (!exists_) {
        ::fchmod(fd.fd, 0666 & ~processUmask);
        commitByRename(fd.fd);
    } else if (inPlace_ || ::fchown(fd.fd, uid_, gid_) != 0) {
        commitInPlace(fd.fd);
    } else {
        // Set after the owner: chown clears the set-id bits.
        if (::fchmod(fd.fd, mode_) != 0)
            fail(shown_, QStringLiteral("Its permissions cannot be kept."), __LINE__);
        commitByRename(fd.fd);
    }
    committed_ = true;
}

void BesideFile::commitByRename(int fd)
{
    if (::fsync(fd) != 0)
        fail(shown_, causeText(errno), __LINE__);
    // rename() replaces the target in one step: never missing, never half written.
    if (::rename(native(part_).constData(), targetNative_.constData()) != 0)
        fail(shown_, causeText(errno), __LINE__);
    syncFolder(folderOfNative(targetNative_));
}

void BesideFile::commitInPlace(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    const qint64 size = st.st_size;
    const QString folder = folderOf(part_);
    const QString backup = createWorkFile(folder, QFileInfo(part_).fileName().section(QLatin1Char('.'), 0, -3));
    struct Cleanup {
        QString path;
        ~Cleanup() { removeWorkFile(path); }
    } dropBackup{backup};
    {
        Fd in(::open(targetNative_.constData(), O_RDONLY | O_CLOEXEC));
        Fd out(::open(native(backup).constData(), O_WRONLY | O_CLOEXEC));
        if (in.fd < 0 || out.fd < 0 || !copyFd(in.fd, out.fd) || ::fsync(out.fd) != 0)
            fail(shown_, causeText(errno), __LINE__);
    }
    Fd out(::open(targetNative_.constData(), O_WRONLY | O_CLOEXEC));
    if (out.fd < 0)
        fail(shown_, causeText(errno), __LINE__);
    // Blocks for the new size first: a full disk stops us before the first byte changes.
    if (size > 0 && ::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        fail(shown_, causeText(errno), __LINE__);
    note("R " + field(backup) + ' ' + targetNative_.toPercentEncoding());
    if (!copyFd(fd, out.fd) || ::fsync(out.fd) != 0) {
        const int err = errno;
        Fd old(::open(native(backup).constData(), O_RDONLY | O_CLOEXEC));
        if (old.fd >= 0 && copyFd(old.fd, out.fd) && ::fsync(out.fd) == 0)
            fail(shown_, causeText(err), __LINE__);
        dropBackup.path.clear(); // the only copy of the old content now
        fail(shown_, causeText(err) + QStringLiteral(" The old content is kept in %1.").arg(backup), __LINE__);
    }
    removeWorkFile(part_);
}

} // namespace filereplace
