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
//   several hard links, folder our own       | in place: every name keeps seeing the file
//   several hard links, folder others may    | written beside and renamed in (the other names
//   write (or another user's)                | keep the old file), else refused: a link there
//                                            | may be to someone else's file
//   folder not writable, file writable       | in place, work files in the work folder
//   in place, and a set-ID bit our write     | refused: the system clears it on a write by
//   would clear for good                     | us, and only its owner in its group sets it again
//
// In place: the new content is complete and fsynced first, then the old
// content is copied to a backup work file (fsynced) and listed in the
// session journal, the blocks for the new size are reserved, and only then is
// the file overwritten, truncated and fsynced. A failure writes the backup
// back; a kill leaves the journal line, and the next start writes it back.
// A symbolic link is followed to the final file, the link stays; but in a
// folder others may write, only a link the system would follow for us there
// (see followable()): another user's link is refused by name, and a made-up
// name it stands on counts as taken (NameTaken).
// The path is walked one part at a time from "/" and the target's folder held
// open: once found, nothing is looked up by name again. The work file is held
// open, the old content is read through one checked descriptor, a new file is
// renamed in only onto a free name, an existing one only while the name still
// holds the file first seen, and the in-place write opens the target without
// following a link and checks it is the file first seen.
// Every failure leaves the target byte-identical and says why in one line.
#include "engine/FileReplace.h"

#include "engine/Fd.h"
#include "engine/FileNames.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

[[noreturn]] void fail(const QString& what, const QString& cause, SourcePlace where = SourcePlace::current())
{
    throw WriteError(QStringLiteral("Cannot write %1").arg(what), cause, where);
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

// ---------------------------------------------------------------- the session journal

// Names are read by hand: a pattern would be compiled on the start's path.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The session number in a work file's name, "....<pid>-<six letters or
// digits>.part"; with pictures, ".jpg" too (the package's pictures keep
// their format's extension). None when the name is not a work file's.
std::optional<qint64> workFileSession(QStringView name, bool pictures)
{
    QStringView rest = name;
    if (rest.endsWith(u".part"))
        rest.chop(5);
    else if (pictures && rest.endsWith(u".jpg"))
        rest.chop(4);
    else
        return std::nullopt;
    if (rest.size() < 7)
        return std::nullopt;
    for (QChar c : rest.last(6))
        if (!isAsciiLetterOrDigit(c))
            return std::nullopt;
    rest.chop(6);
    if (!rest.endsWith(u'-'))
        return std::nullopt;
    rest.chop(1);
    qsizetype digits = 0;
    while (digits < rest.size() && isAsciiDigit(rest[rest.size() - 1 - digits]))
        ++digits;
    if (digits == 0 || digits == rest.size() || rest[rest.size() - 1 - digits] != u'.')
        return std::nullopt;
    return rest.last(digits).toLongLong();
}

// The session number in a journal's name, ".session.<pid><suffix>": ".lock"
// the journal, ".lock.new" one being compacted (renamed over the journal when
// done), ".set-aside" one too big to replay, kept for the user with its files.
std::optional<qint64> journalSession(QStringView name, QLatin1StringView suffix)
{
    const QLatin1StringView head(".session.");
    if (!name.startsWith(head) || !name.endsWith(suffix))
        return std::nullopt;
    const QStringView digits = name.sliced(head.size(), name.size() - head.size() - suffix.size());
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (!isAsciiDigit(c))
            return std::nullopt;
    return digits.toLongLong();
}

// A session compacts its journal when it grows past this, keeping only the
// lines whose files are still there; so a journal much bigger was never ours
// to replay (one of 1 GB held a start for 20 s), and it is set aside unread.
constexpr qint64 kJournalCompactAt = qint64(1) << 20;
constexpr qint64 kJournalMaxBytes = qint64(64) << 20;

struct Session {
    std::mutex lock;
    QString folder;
    QByteArray realFolder; // folder as the system names it (no link on the way): journal lines use it
    Fd fd;
    Fd dir; // the work folder, where the journal is renamed when compacted
    qint64 size = 0;
    qint64 compactAt = kJournalCompactAt;
    QString journal;
};

Session& session()
{
    static Session s;
    return s;
}

QString journalName(qint64 pid) { return QStringLiteral(".session.%1.lock").arg(pid); }

QByteArray readFd(int fd, qint64 limit = kJournalMaxBytes)
{
    QByteArray text;
    char buffer[65536];
    for (qint64 at = 0; at < limit;) {
        const ssize_t n = ::pread(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), limit - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, n);
        at += n;
    }
    return text;
}

// The path the system gives an open folder, links resolved: a journal line
// walked back later without following links reaches it. Empty without /proc.
QByteArray realPathOf(int dirFd)
{
    char buffer[PATH_MAX + 1];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(dirFd)).constData(), buffer, PATH_MAX);
    if (n <= 0 || buffer[0] != '/')
        return {};
    return QByteArray(buffer, n);
}

// Rewrites the journal with only the lines whose files are still there. The
// new journal is complete and locked before it replaces the old one, so a
// kill at any point leaves one whole journal.
void compactJournal(Session& s)
{
    QByteArray kept;
    const QList<QByteArray> lines = readFd(s.fd.get(), s.size + 1).split('\n');
    // The latest lines stay whatever: a line is written before its file is
    // made, and another thread may be making that file right now.
    constexpr qsizetype kRecent = 256;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        struct stat st {};
        if (f.size() >= 2 &&
            (i >= lines.size() - kRecent || ::lstat(QByteArray::fromPercentEncoding(f[1]).constData(), &st) == 0))
            kept += lines[i] + '\n';
    }
    const QByteArray name = native(journalName(::getpid()));
    const QByteArray passing = name + ".new";
    Fd fresh(
        ::openat(s.dir.get(), passing.constData(), O_CREAT | O_TRUNC | O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fresh.valid() || ::flock(fresh.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::write(fresh.get(), kept.constData(), size_t(kept.size())) != ssize_t(kept.size()) ||
        ::fsync(fresh.get()) != 0 || ::renameat(s.dir.get(), passing.constData(), s.dir.get(), name.constData()) != 0) {
        if (fresh.valid())
            ::unlinkat(s.dir.get(), passing.constData(), 0);
        s.compactAt *= 2; // tried again only once it has doubled
        return;
    }
    s.fd = std::move(fresh);
    s.size = kept.size();
    s.compactAt = std::max(kJournalCompactAt, 2 * s.size);
}

void note(const QByteArray& line)
{
    Session& s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.fd.valid())
        return;
    const QByteArray text = line + '\n';
    if (s.size + text.size() > s.compactAt)
        compactJournal(s);
    // O_APPEND: lines never interleave; a lost line only leaves a file for the user to see.
    if (::write(s.fd.get(), text.constData(), size_t(text.size())) == ssize_t(text.size()))
        s.size += text.size();
}

// The journal's name for a file in an open folder: the folder as the system
// names it, else the path it was opened by.
QByteArray journalPath(int dirFd, const QString& folder, const QByteArray& name)
{
    const QByteArray real = realPathOf(dirFd);
    return ((real.isEmpty() ? native(folder) : real) + (real == "/" ? "" : "/") + name).toPercentEncoding();
}

// The line that lets a later start put a backup back into the file an
// in-place write was changing: the backup, the target, and the target's
// device, inode and owner, without which nothing is written back.
QByteArray restoreLine(int backupDir, const QString& backupFolder, const QByteArray& backupName, int targetDir,
                       const QString& targetFolder, const QByteArray& targetName, const struct stat& target)
{
    return "R " + journalPath(backupDir, backupFolder, backupName) + ' ' +
           journalPath(targetDir, targetFolder, targetName) + ' ' + QByteArray::number(quint64(target.st_dev)) + ' ' +
           QByteArray::number(quint64(target.st_ino)) + ' ' + QByteArray::number(quint64(target.st_uid));
}

std::function<void(const char*, const QString&, const QByteArray&)>& stepHook()
{
    static std::function<void(const char*, const QString&, const QByteArray&)> hook;
    return hook;
}

void step(const char* name, const QString& work, const QByteArray& target)
{
    if (stepHook())
        stepHook()(name, work, target);
}

bool ownFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ownFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

void setAside(qint64 pid, const QByteArray& line, const QString& why)
{
    qWarning().noquote() << QStringLiteral("Work session %1: journal line \"%2\" set aside, not replayed: %3.")
                                .arg(pid)
                                .arg(QString::fromLatin1(line), why);
}

// A file a journal line names, held open with its folder.
struct LineFile {
    Fd dir;
    Fd fd;
    QByteArray name;
};

enum class LineCheck { Missing, Refused, Ok };

// The folder at an absolute path, opened for lookups only, every part walked
// without following a link: a folder another user swapped for a link since
// the line was written is not reached. None, with errno, on failure.
Fd openFolderNoLinks(const QByteArray& folder)
{
    if (!folder.startsWith('/')) {
        errno = EINVAL;
        return Fd();
    }
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& part : folder.split('/')) {
        if (!fd.valid())
            return Fd();
        if (part.isEmpty() || part == ".")
            continue;
        Fd next(part == ".." ? (errno = EINVAL, -1)
                             : ::openat(fd.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int err = errno;
        fd = std::move(next);
        errno = err;
    }
    return fd;
}

// The work file path names is honoured only when session pid made it (its
// number is in the name), in folder when one is given, and it is a regular
// file of ours reached without following a link.
LineCheck sessionFile(const QByteArray& path, qint64 pid, LineFile& f, const QByteArray& folder = {})
{
    const QByteArray dir = folderOfNative(path);
    f.name = path.mid(path.lastIndexOf('/') + 1);
    const std::optional<qint64> maker = workFileSession(QFile::decodeName(f.name), true);
    if (!path.startsWith('/') || (!folder.isEmpty() && dir != folder) || maker != pid)
        return LineCheck::Refused;
    f.dir = openFolderNoLinks(dir);
    if (!f.dir.valid())
        return errno == ENOENT ? LineCheck::Missing : LineCheck::Refused;
    f.fd.reset(::openat(f.dir.get(), f.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!f.fd.valid() && errno == ENOENT)
        return LineCheck::Missing;
    struct stat st {};
    return f.fd.valid() && ::fstat(f.fd.get(), &st) == 0 && ownFile(st) ? LineCheck::Ok : LineCheck::Refused;
}

// A file a line named goes only while its name still holds the file checked.
void removeChecked(const LineFile& f)
{
    struct stat st {};
    if (f.fd.valid() && ::fstat(f.fd.get(), &st) == 0)
        removeIfStill(f.dir.get(), f.name, st.st_dev, st.st_ino);
}

// A backup that is not written back is kept under a name no clean-up takes;
// its path, for the message.
QString keepBackup(const LineFile& backup, const QByteArray& path)
{
    const QByteArray kept = backup.name + ".set-aside";
    if (::renameat(backup.dir.get(), backup.name.constData(), backup.dir.get(), kept.constData()) != 0)
        return QFile::decodeName(path);
    return QFile::decodeName(folderOfNative(path) + '/' + kept);
}

// Writes backup's bytes back into the file an "R" line names, reached without
// following a link and only while it is the file the line recorded (device,
// inode, owner). Empty when done, else why not.
QString restore(int backup, const QList<QByteArray>& f)
{
    bool okDev = false, okIno = false, okUid = false;
    const quint64 dev = f[3].toULongLong(&okDev), ino = f[4].toULongLong(&okIno), uid = f[5].toULongLong(&okUid);
    if (!okDev || !okIno || !okUid)
        return QStringLiteral("its device, inode or owner is not a number");
    const QByteArray target = QByteArray::fromPercentEncoding(f[2]);
    const Fd dir = openFolderNoLinks(folderOfNative(target));
    if (dir.get() < 0)
        return QStringLiteral("the folder of %1 cannot be reached without following a link")
            .arg(QFile::decodeName(target));
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    Fd out(::openat(dir.get(), name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (out.get() < 0 || ::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != dev ||
        quint64(st.st_ino) != ino || quint64(st.st_uid) != uid)
        return QStringLiteral("%1 is no longer the file that was being written").arg(QFile::decodeName(target));
    if (!copyFd(backup, out.get()) || ::fsync(out.get()) != 0)
        return QStringLiteral("%1 cannot be written: %2").arg(QFile::decodeName(target), causeText(errno));
    return {};
}

// Undoes what session pid's journal lists: interrupted in-place writes first
// (their backups are in workFolder), then the work files go.
void replayJournal(const QByteArray& text, qint64 pid, const QByteArray& workFolder)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if ((f.size() != 3 && f.size() != 6) || f[0] != "R")
            continue;
        LineFile backup;
        const QByteArray backupPath = QByteArray::fromPercentEncoding(f[1]);
        const LineCheck check = sessionFile(backupPath, pid, backup, workFolder);
        if (check == LineCheck::Refused) {
            setAside(pid, line, QStringLiteral("its backup is not a work file of that session in the work folder"));
            continue;
        }
        if (check == LineCheck::Missing)
            continue;
        // A line of an older version names no device and inode to check the target by.
        const QString why =
            f.size() == 3 ? QStringLiteral("it does not say which file its target was") : restore(backup.fd.get(), f);
        if (why.isEmpty()) {
            removeChecked(backup);
            continue;
        }
        const QString kept = keepBackup(backup, backupPath);
        setAside(pid, line, why + QStringLiteral("; the old content is kept in ") + kept);
    }
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2 || f[0] != "W")
            continue;
        LineFile work;
        const LineCheck check = sessionFile(QByteArray::fromPercentEncoding(f[1]), pid, work);
        if (check == LineCheck::Refused)
            setAside(pid, line, QStringLiteral("it names no work file of that session"));
        else if (check == LineCheck::Ok)
            removeChecked(work);
    }
}

// A new work file in folder (open as dir): its descriptor (read and write)
// in *fd, its name in *name. Made with O_EXCL|O_NOFOLLOW: a name someone put
// there first is never opened.
QString makeWorkFile(int dir, const QString& folder, const QString& prefix, const QString& ext, Fd* fd,
                     QByteArray* name)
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
        const QString fileName = stem + QStringLiteral(".%1-").arg(qint64(::getpid())) + tag + ext;
        const QByteArray bytes = native(fileName);
        const QString path = folder + QLatin1Char('/') + fileName;
        // Listed before it exists: a kill just after the file is made must
        // not leave it unlisted. A line naming no file, or a file of this
        // run's name taken already, only makes the next start look for it.
        note("W " + journalPath(dir, folder, bytes));
        Fd f(::openat(dir, bytes.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (f.valid()) {
            *fd = std::move(f);
            *name = bytes;
            return path;
        }
        if (errno == EEXIST)
            continue;
        const int err = errno;
        fail(folder, err == EACCES || err == EPERM ? QStringLiteral("The folder is not writable.") : causeText(err));
    }
    fail(folder, QStringLiteral("No free name for a work file."));
}

Fd openFolder(const QString& folder)
{
    Fd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        fail(folder, causeText(errno));
    return fd;
}

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(n, 0)));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// Whether a file of this owner, group and mode keeps its set-ID bits through
// a write by us: the system clears them on a write by anyone without the
// right to set them, and only the owner may set them again (set-group-ID only
// for a group of the owner's).
bool setIdBitsSurvive(uid_t uid, gid_t gid, mode_t mode)
{
    if (::geteuid() == 0 || (mode & (S_ISUID | S_ISGID)) == 0)
        return true;
    const bool member = inGroup(gid);
    const bool cleared = (mode & S_ISUID) || ((mode & S_ISGID) && ((mode & S_IXGRP) || !member));
    return !cleared || (uid == ::geteuid() && (!(mode & S_ISGID) || member));
}

mode_t withExecute(mode_t mode)
{
    return mode | ((mode & S_IRUSR) ? S_IXUSR : 0) | ((mode & S_IRGRP) ? S_IXGRP : 0) |
           ((mode & S_IROTH) ? S_IXOTH : 0);
}

std::atomic<bool> procHiddenForTest{false};

bool procFdUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable && !procHiddenForTest;
}

QString fdPath(int fd) { return QStringLiteral("/proc/self/fd/%1").arg(fd); }

thread_local bool newFilesOnly = false;

// What a name finally leads to, found one part at a time from "/" with every
// folder held open, so no part is looked up twice and no link is followed
// that followable() refuses.
struct Found {
    QByteArray path; // the final name, links followed
    QByteArray name; // its last part
    Fd dir;          // its folder, open for reading
    bool exists = false;
    struct stat st {}; // the final entry itself (never a link), when it exists
};

QByteArray joined(const QList<QByteArray>& parts) { return '/' + parts.join('/'); }

QByteArray readLinkAt(int dir, const QByteArray& name)
{
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return {};
        if (n < text.size())
            return text.left(n);
        text.resize(text.size() * 2);
    }
}

// what starts every message ("Cannot write x"). A link at the name given
// itself that is not followed (or for a write, any entry there with
// NewFilesOnly) raises NameTaken; one further along, a plain WriteError naming it.
Found findFinal(const QString& path, const QString& what, bool forWrite = true)
{
    const bool newOnly = forWrite && newFilesOnly;
    auto raise = [&](const QString& cause) { throw WriteError(what, cause); };
    QList<QByteArray> todo;
    for (const QByteArray& part : cleanNative(native(QFileInfo(path).absoluteFilePath())).split('/'))
        if (!part.isEmpty())
            todo << part;
    QList<QByteArray> done;
    std::vector<Fd> above; // the folders of done, "/" first
    Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        raise(causeText(errno));
    int hops = 0;
    bool atGiven = true; // no link followed yet at the last part
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeFirst();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!above.empty()) {
                dir = std::move(above.back());
                above.pop_back();
                done.removeLast();
            }
            continue;
        }
        const bool last = todo.isEmpty();
        struct stat st {};
        if (::fstatat(dir.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last)
                raise(causeText(errno));
            Found f;
            f.path = joined(done + QList<QByteArray>{part});
            f.name = part;
            f.dir.reset(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!f.dir.valid())
                raise(causeText(errno));
            return f;
        }
        if (S_ISLNK(st.st_mode)) {
            const QByteArray link = joined(done + QList<QByteArray>{part});
            if (last && atGiven && newOnly)
                throw NameTaken(what, QStringLiteral("The name is taken."));
            struct stat folder {};
            if (::fstat(dir.get(), &folder) != 0)
                raise(causeText(errno));
            if (!followable(st, folder)) {
                const QString cause = QStringLiteral("%1 is a link another user made in a folder others may write: "
                                                     "it is not followed.")
                                          .arg(fncShownPath(QFile::decodeName(link)));
                if (last && atGiven)
                    throw NameTaken(what, cause);
                raise(cause);
            }
            if (++hops > 40)
                raise(QStringLiteral("Its symbolic links form a loop."));
            const QByteArray target = readLinkAt(dir.get(), part);
            struct stat again {};
            // A link never changes: the same inode still there is the link we judged.
            if (target.isEmpty() || ::fstatat(dir.get(), part.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                again.st_ino != st.st_ino || again.st_dev != st.st_dev)
                raise(QStringLiteral("%1 was replaced while it was followed.").arg(QFile::decodeName(link)));
            if (last)
                atGiven = false;
            QList<QByteArray> parts;
            for (const QByteArray& p : target.split('/'))
                if (!p.isEmpty())
                    parts << p;
            todo = parts + todo;
            if (target.startsWith('/')) {
                above.clear();
                done.clear();
                dir.reset();
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!dir.valid())
                    raise(causeText(errno));
            }
            continue;
        }
        if (last) {
            if (atGiven && newOnly)
                throw NameTaken(what, QStringLiteral("The name is taken."));
            Found f;
            f.path = joined(done + QList<QByteArray>{part});
            f.name = part;
            f.exists = true;
            f.st = st;
            f.dir.reset(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!f.dir.valid())
                raise(causeText(errno));
            return f;
        }
        if (!S_ISDIR(st.st_mode))
            raise(causeText(ENOTDIR));
        Fd next(::openat(dir.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            raise(errno == ELOOP || errno == ENOTDIR
                      ? QStringLiteral("%1 was replaced while it was followed.")
                            .arg(QFile::decodeName(joined(done + QList<QByteArray>{part})))
                      : causeText(errno));
        above.push_back(std::move(dir));
        dir = std::move(next);
        done << part;
    }
    // The path named "/" itself.
    raise(QStringLiteral("It is a folder."));
    return {};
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

QString causeOf(const RuntimeError& error)
{
    const auto* write = dynamic_cast<const WriteError*>(&error);
    return write ? write->cause() : QString();
}

QByteArray finalNative(const QString& path)
{
    // Followed in bytes: a link may lead to a name that is not UTF-8.
    return findFinal(path, QStringLiteral("Cannot write %1").arg(path)).path;
}

bool followable(const struct stat& link, const struct stat& folder)
{
    if (link.st_uid == ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return (folder.st_mode & S_ISVTX) && link.st_uid == folder.st_uid;
}

NewFilesOnly::NewFilesOnly() : was_(newFilesOnly) { newFilesOnly = true; }

NewFilesOnly::~NewFilesOnly() { newFilesOnly = was_; }

// ---------------------------------------------------------------- reading

namespace {

// The entry found (in the folder open as dir) opened for reading without
// following a link, and checked to be the regular file found; none when it is
// missing. Raises WriteError(what, ...).
Fd openFound(int dir, const Found& f, const QString& what, const QString& work)
{
    if (!f.exists)
        return Fd();
    if (S_ISDIR(f.st.st_mode))
        throw WriteError(what, QStringLiteral("It is a folder."));
    if (!S_ISREG(f.st.st_mode))
        throw WriteError(what, QStringLiteral("It is not a regular file (a pipe or a device)."));
    step("read", work, f.path);
    Fd fd(::openat(dir, f.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() && errno != ELOOP && errno != ENOENT)
        throw WriteError(what, causeText(errno));
    struct stat now {};
    if (!fd.valid() || ::fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != f.st.st_dev ||
        now.st_ino != f.st.st_ino || now.st_uid != f.st.st_uid)
        throw WriteError(what, QStringLiteral("It was replaced by another file."));
    return fd;
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const QString& path)
{
    const QString what = QStringLiteral("Cannot read %1").arg(fncShownPath(path));
    if (path.isEmpty())
        throw WriteError(what, causeText(ENOENT));
    const Found found = findFinal(path, what, false);
    fd_ = openFound(found.dir.get(), found, what, QString());
}

ReadOnlyFile::~ReadOnlyFile() = default;

QString ReadOnlyFile::path() const { return fdPath(fd_.get()); }

QByteArray ReadOnlyFile::readAll() const { return readFd(fd_.get()); }

int descriptorWithoutProc(const QString& path)
{
    static const QLatin1StringView head("/proc/self/fd/");
    if (procFdUsable() || !path.startsWith(head))
        return -1;
    bool number = false;
    const int fd = path.mid(head.size()).toInt(&number);
    return number && fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

QByteArray readDescriptor(int fd, const QString& what)
{
    QByteArray bytes;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), off_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw WriteError(what, causeText(errno));
        if (n == 0)
            return bytes;
        bytes.append(buffer.constData(), n);
    }
}

int openReach(const QString& path, int flags, mode_t mode)
{
    const int held = descriptorWithoutProc(path);
    if (held < 0)
        return ::open(native(path).constData(), flags | O_CLOEXEC, mode);
    Fd fd(::fcntl(held, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid() || ((flags & O_TRUNC) && ::ftruncate(fd.get(), 0) != 0) || ::lseek(fd.get(), 0, SEEK_SET) != 0)
        return -1;
    return fd.release();
}

bool openReach(QFile& file, const QString& path, QIODevice::OpenMode mode)
{
    if (descriptorWithoutProc(path) < 0) {
        file.setFileName(path);
        return file.open(mode);
    }
    const int flags = (mode & QIODevice::WriteOnly) ? ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) : O_RDONLY;
    Fd fd(openReach(path, flags | ((mode & QIODevice::Truncate) ? O_TRUNC : 0)));
    if (!fd.valid() || !file.open(fd.get(), mode, QFileDevice::AutoCloseHandle))
        return false;
    fd.release(); // the file closes it now
    return true;
}

qint64 sizeOfReach(const QString& path)
{
    const int held = descriptorWithoutProc(path);
    struct stat st {};
    if (held < 0)
        return QFileInfo(path).size();
    return ::fstat(held, &st) == 0 ? qint64(st.st_size) : 0;
}

void hideProcForTest(bool hidden) { procHiddenForTest = hidden; }

// ---------------------------------------------------------------- work files

bool isWorkFileName(const QString& fileName) { return workFileSession(fileName, false).has_value(); }

bool isOwnFolder(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty() && ::lstat(native(folder).constData(), &st) == 0 && ownFolder(st);
}

bool removeIfStill(int dir, const QByteArray& name, dev_t dev, ino_t ino)
{
    // No removal by descriptor exists: the entry is checked just before it goes.
    struct stat st {};
    if (dir < 0 || name.isEmpty() || ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_dev != dev || st.st_ino != ino)
        return false;
    return ::unlinkat(dir, name.constData(), 0) == 0;
}

QString createWorkFile(const QString& folder, const QString& prefix, const QString& ext)
{
    const Fd dir = openFolder(folder);
    Fd fd;
    QByteArray name;
    return makeWorkFile(dir.get(), folder, prefix, ext, &fd, &name);
}

UnnamedWorkFile::UnnamedWorkFile(const QString& folder) : folder_(folder.isEmpty() ? QDir::tempPath() : folder)
{
    const QByteArray dir = native(folder_);
#ifdef O_TMPFILE
    fd_.reset(::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#endif
    if (!fd_.valid()) {
        // Without O_TMPFILE: a named one, unnamed at once.
        const Fd at = openFolder(folder_);
        QByteArray name;
        makeWorkFile(at.get(), folder_, QStringLiteral(".spill"), QStringLiteral(".part"), &fd_, &name);
        ::unlinkat(at.get(), name.constData(), 0);
    }
}

UnnamedWorkFile::~UnnamedWorkFile() = default;

void UnnamedWorkFile::put(const uchar* data, qsizetype n, qint64 at)
{
    if (!writeAll(fd_.get(), reinterpret_cast<const char*>(data), size_t(n), at))
        fail(QStringLiteral("a work file in %1").arg(folder_), causeText(errno));
}

void UnnamedWorkFile::get(uchar* data, qsizetype n, qint64 at) const
{
    while (n > 0) {
        const ssize_t k = ::pread(fd_.get(), data, size_t(n), off_t(at));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            throw WriteError(QStringLiteral("Cannot read back a work file in %1").arg(folder_),
                             k == 0 ? QStringLiteral("It is shorter than was written.") : causeText(errno));
        data += k;
        n -= k;
        at += k;
    }
}

namespace {

// path's folder, opened once (a folder swapped for a link later is not
// reached again), and its last part.
Fd folderOfPath(const QString& path, QByteArray* name)
{
    const QByteArray absolute = native(QFileInfo(path).absoluteFilePath());
    *name = absolute.mid(absolute.lastIndexOf('/') + 1);
    return Fd(::open(folderOfNative(absolute).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

void removeWorkFile(const QString& path)
{
    // A named work file may be replaced by a writer of ours (a new inode), so
    // it is known by being ours: no other user can make a file that is.
    removeOwnFile(path);
}

bool removeOwnFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    QByteArray name;
    const Fd dir = folderOfPath(path, &name);
    struct stat st {};
    return dir.valid() && ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ownFile(st) &&
           removeIfStill(dir.get(), name, st.st_dev, st.st_ino);
}

void startWorkSession(const QString& workFolder)
{
    endWorkSession();
    const QString folder = QDir::cleanPath(QDir(workFolder).absolutePath());
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(native(folder).constData(), 0700);
    // Another user who may write here could plant a journal that rewrites our files.
    if (!isOwnFolder(folder)) {
        static std::once_flag said;
        std::call_once(said, [&] {
            qWarning().noquote() << QStringLiteral("The work folder %1 is not this user's own (another user owns it or "
                                                   "may write in it): no journal is kept or replayed there.")
                                        .arg(folder);
        });
        return;
    }
    Fd dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return;
    // Journal lines name the work folder as the system does.
    QByteArray realFolder = realPathOf(dir.get());
    if (realFolder.isEmpty())
        realFolder = native(folder);
    // Journals nobody holds belong to runs that ended without cleaning up.
    QList<qint64> living{qint64(::getpid())};
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        if (const std::optional<qint64> kept = journalSession(name, QLatin1StringView(".set-aside")))
            living << *kept;
        const std::optional<qint64> passing = journalSession(name, QLatin1StringView(".lock.new"));
        const std::optional<qint64> journal = journalSession(name, QLatin1StringView(".lock"));
        if (!journal && !passing)
            continue;
        const qint64 pid = journal ? *journal : *passing;
        Fd fd(::openat(dir.get(), native(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !ownFile(st)) {
            setAside(pid, name.toUtf8(), QStringLiteral("the journal is not a file of this user"));
            living << pid; // its files are not ours to judge
            continue;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            living << pid;
            continue;
        }
        // A compaction that was cut short: the journal it was to replace is still whole.
        if (passing) {
            removeIfStill(dir.get(), native(name), st.st_dev, st.st_ino);
            continue;
        }
        if (qint64(st.st_size) > kJournalMaxBytes) {
            const QString kept = QStringLiteral(".session.%1.set-aside").arg(pid);
            ::renameat(dir.get(), native(name).constData(), dir.get(), native(kept).constData());
            setAside(pid, name.toUtf8(),
                     QStringLiteral("the journal holds %1 MB, more than any session writes; it is kept as %2/%3 "
                                    "with the work files it lists")
                         .arg(qint64(st.st_size) >> 20)
                         .arg(folder, kept));
            living << pid;
            continue;
        }
        replayJournal(readFd(fd.get()), pid, realFolder);
        removeIfStill(dir.get(), native(name), st.st_dev, st.st_ino);
    }
    // Work files of this folder whose run has gone (written before any journal line, say).
    for (const QString& name : names) {
        const std::optional<qint64> maker = workFileSession(name, true);
        struct stat st {};
        if (maker && !living.contains(*maker) &&
            ::fstatat(dir.get(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ownFile(st))
            removeIfStill(dir.get(), native(name), st.st_dev, st.st_ino);
    }

    Session& s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder = folder;
    s.realFolder = realFolder;
    s.journal = folder + QLatin1Char('/') + journalName(::getpid());
    s.size = 0;
    s.compactAt = kJournalCompactAt;
    s.fd.reset(::openat(dir.get(), native(journalName(::getpid())).constData(),
                        O_CREAT | O_TRUNC | O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (s.fd.valid() && ::flock(s.fd.get(), LOCK_EX | LOCK_NB) != 0)
        s.fd.reset();
    if (s.fd.valid())
        std::swap(s.dir, dir);
}

void endWorkSession()
{
    Session& s = session();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.fd.valid())
        return;
    const QByteArray text = readFd(s.fd.get());
    const QByteArray folder = s.realFolder;
    const Fd dir = std::move(s.dir);
    s.fd.reset();
    s.journal.clear();
    s.folder.clear();
    s.realFolder.clear();
    guard.unlock();
    // Jobs of this run have ended; a backup still there is one a failed write could not put back.
    replayJournal(text, qint64(::getpid()), folder);
    ::unlinkat(dir.get(), native(journalName(::getpid())).constData(), 0);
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

void setStepHookForTest(std::function<void(const char*, const QString&, const QByteArray&)> hook)
{
    stepHook() = std::move(hook);
}

namespace {

QString linkedInSharedText()
{
    return QStringLiteral("It has other names (hard links) and its folder is one others may write: it is not written "
                          "in place, and its owner and group cannot be given to a new file.");
}

} // namespace

// Messages name the file as the user knows it, not a link of ours.
BesideFile::BesideFile(const QString& target) : shown_(fncShownPath(target))
{
    if (target.isEmpty())
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("No file name"));
    // Found once: the folder stays open and every later step goes through it.
    Found found = findFinal(target, QStringLiteral("Cannot write %1").arg(shown_));
    targetNative_ = found.path;
    targetName_ = found.name;
    targetDir_ = std::move(found.dir);
    const QString folder = fncReachablePath(folderOfNative(targetNative_));
    if (folder.isEmpty()) {
        closeAll();
        fail(shown_, QStringLiteral("The name of its folder is not valid UTF-8."));
    }
    // The work file takes the name as shown: its own bytes may not be UTF-8.
    const QString name = QFile::decodeName(targetName_);
    const bool folderWritable = ::faccessat(targetDir_.get(), ".", W_OK | X_OK, 0) == 0;
    try {
        if (found.exists) {
            const struct stat& st = found.st;
            if (S_ISDIR(st.st_mode))
                fail(shown_, QStringLiteral("It is a folder."));
            if (!S_ISREG(st.st_mode))
                fail(shown_, QStringLiteral("It is not a regular file (a pipe or a device)."));
            if ((st.st_mode & 0222) == 0 || ::faccessat(targetDir_.get(), targetName_.constData(), W_OK, 0) != 0)
                fail(shown_, errno == EROFS ? causeText(EROFS) : QStringLiteral("The file is read-only."));
            exists_ = true;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            uid_ = st.st_uid;
            gid_ = st.st_gid;
            mode_ = st.st_mode & 07777;
            // Another user may have linked a file of someone else's here (the
            // system lets anyone where fs.protected_hardlinks is 0): written in
            // place it would change that file too, so the name is replaced.
            struct stat folderSt {};
            linkedInShared_ = st.st_nlink > 1 && (::fstat(targetDir_.get(), &folderSt) != 0 || !ownFolder(folderSt));
            if (linkedInShared_ && !folderWritable)
                fail(shown_, linkedInSharedText());
            inPlace_ = (st.st_nlink > 1 && !linkedInShared_) || !folderWritable;
        } else if (!folderWritable) {
            fail(shown_, QStringLiteral("The folder is not writable."));
        }
        if (inPlace_ && !folderWritable) {
            const Session& s = session();
            const QString work = s.folder.isEmpty() ? QDir::tempPath() : s.folder;
            partDir_ = openFolder(work);
            part_ = makeWorkFile(partDir_.get(), work, name, QStringLiteral(".part"), &fd_, &partName_);
        } else {
            partDir_.reset(::fcntl(targetDir_.get(), F_DUPFD_CLOEXEC, 0));
            if (!partDir_.valid())
                fail(shown_, causeText(errno));
            part_ =
                makeWorkFile(partDir_.get(), folder, QLatin1Char('.') + name, QStringLiteral(".part"), &fd_, &partName_);
        }
    } catch (...) {
        closeAll();
        throw;
    }
    step("created", part_, targetNative_);
}

BesideFile::~BesideFile()
{
    // By the folder's descriptor, and only while the name holds our work file:
    // what another user put in its place stays theirs.
    if (!committed_)
        dropWorkFile();
    closeAll();
}

void BesideFile::dropWorkFile()
{
    struct stat st {};
    if (fd_.valid() && ::fstat(fd_.get(), &st) == 0)
        removeIfStill(partDir_.get(), partName_, st.st_dev, st.st_ino);
}

void BesideFile::closeAll()
{
    for (Fd* fd : {&fd_, &partDir_, &targetDir_, &source_})
        fd->reset();
}

QString BesideFile::path() const
{
    // Writers given a name open the file we hold, whatever the folder's entry
    // is now; never the work file's name, which another user could swap. Where
    // /proc is missing, the writers that can take it use the descriptor itself.
    return fdPath(fd_.get());
}

void BesideFile::write(const QByteArray& bytes)
{
    if (::ftruncate(fd_.get(), 0) != 0 || !writeAll(fd_.get(), bytes.constData(), size_t(bytes.size()), 0))
        fail(shown_, causeText(errno));
    expected_ = bytes.size();
}

void BesideFile::copyFrom(const QString& file)
{
    const ReadOnlyFile in(file);
    if (!in.exists())
        throw WriteError(QStringLiteral("Cannot read %1").arg(fncShownPath(file)), causeText(ENOENT));
    copyFrom(in.fd());
}

void BesideFile::copyFrom(int fd)
{
    qint64 copied = 0;
    if (!copyFd(fd, fd_.get(), &copied))
        fail(shown_, causeText(errno));
    expected_ = copied;
}

int BesideFile::openTarget()
{
    if (source_.valid())
        return source_.get();
    const QString what = QStringLiteral("Cannot read %1").arg(shown_);
    if (!exists_)
        throw WriteError(what, causeText(ENOENT));
    Found planned;
    planned.path = targetNative_;
    planned.name = targetName_;
    planned.exists = true;
    planned.st.st_mode = S_IFREG | mode_;
    planned.st.st_dev = dev_;
    planned.st.st_ino = ino_;
    planned.st.st_uid = uid_;
    source_ = openFound(targetDir_.get(), planned, what, part_);
    return source_.get();
}

QString BesideFile::targetReadPath() { return fdPath(openTarget()); }

QByteArray BesideFile::readTarget()
{
    const int fd = openTarget();
    return readDescriptor(fd, QStringLiteral("Cannot read %1").arg(shown_));
}

namespace {

// A file moved in from elsewhere keeps its group; one made in the folder takes
// the group the folder gives (set-group-ID). The moved file takes the group
// the work file made there got, or false when we may not give it that one.
bool groupGiven(int fd, const struct stat& moved, const struct stat& madeThere)
{
    return moved.st_gid == madeThere.st_gid || ::fchown(fd, uid_t(-1), madeThere.st_gid) == 0;
}

} // namespace

void BesideFile::moveFrom(const QString& file)
{
    // A big document is not read and written again just to change folders.
    Fd from(::open(native(file).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {}, made{};
    if (from.get() >= 0 && ::fstat(from.get(), &st) == 0 && ownFile(st) && ::fstat(fd_.get(), &made) == 0 &&
        groupGiven(from.get(), st, made) &&
        ::renameat(AT_FDCWD, native(file).constData(), partDir_.get(), partName_.constData()) == 0) {
        // The moved file is the one held open; the empty one it replaced is gone.
        fd_ = std::move(from);
        expected_ = qint64(st.st_size);
        return;
    }
    copyFrom(file);
}

void raiseIfDiskFull(const QString& path, const QString& what, SourcePlace where)
{
    struct statvfs vfs {};
    const QString folder = QFileInfo(path).isDir() ? path : folderOf(path);
    if (::statvfs(native(folder).constData(), &vfs) != 0)
        return;
    const unsigned long long free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (free < 64 * 1024 || vfs.f_favail == 0)
        fail(what, causeText(ENOSPC), where);
}

void BesideFile::raiseIfDiskFull(SourcePlace where) const { filereplace::raiseIfDiskFull(part_, shown_, where); }

void BesideFile::commit()
{
    while (commitsHeld)
        ::pause();
    step("written", part_, targetNative_);
    // Whatever the writer could not put on the disk shows up at the latest here.
    if (const int injected = injectedFlushError.exchange(0))
        fail(shown_, causeText(injected));
    if (::fsync(fd_.get()) != 0)
        fail(shown_, causeText(errno));
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        fail(shown_, causeText(errno));
    if (expected_ >= 0 && qint64(st.st_size) != expected_) {
        raiseIfDiskFull();
        fail(shown_, QStringLiteral("The written file is incomplete."));
    }
    if (!exists_) {
        const mode_t mode = 0666 & ~processUmask;
        ::fchmod(fd_.get(), execute_ ? withExecute(mode) : mode);
        commitByRename();
    } else if (inPlace_ || ::fchown(fd_.get(), uid_, gid_) != 0) {
        commitInPlace();
    } else {
        step("owned", part_, targetNative_);
        // Set after the owner: chown clears the set-id bits.
        const mode_t mode = execute_ ? withExecute(mode_) : mode_;
        if (::fchmod(fd_.get(), mode) != 0 || ::fstat(fd_.get(), &st) != 0)
            fail(shown_, QStringLiteral("Its permissions cannot be kept."));
        // The system drops set-group-ID for a group we are not in; in place the file keeps it.
        if ((st.st_mode & 07777) != mode)
            commitInPlace();
        else
            commitByRename();
    }
    committed_ = true;
}

void BesideFile::commitByRename()
{
    if (::fsync(fd_.get()) != 0)
        fail(shown_, causeText(errno));
    step("synced", part_, targetNative_);
    if (!exists_) {
        // The name was free when this began: a file that took it since is not ours to replace.
        int rc = ::renameat2(partDir_.get(), partName_.constData(), targetDir_.get(), targetName_.constData(),
                             RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without that rename: a second name, then the work name goes.
            rc = ::linkat(partDir_.get(), partName_.constData(), targetDir_.get(), targetName_.constData(), 0);
            if (rc == 0)
                dropWorkFile();
        }
        if (rc != 0 && errno == EEXIST)
            throw NameTaken(QStringLiteral("Cannot write %1").arg(shown_),
                            QStringLiteral("Another file took its name while it was written."));
        if (rc != 0)
            fail(shown_, causeText(errno));
    } else {
        // The name must still hold the file first seen: one swapped in is not replaced.
        struct stat was {};
        if (::fstatat(targetDir_.get(), targetName_.constData(), &was, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(was.st_mode) || was.st_dev != dev_ || was.st_ino != ino_)
            fail(shown_, QStringLiteral("It was replaced by another file while it was written."));
        // rename() replaces the target in one step: never missing, never half written.
        if (::renameat(partDir_.get(), partName_.constData(), targetDir_.get(), targetName_.constData()) != 0)
            fail(shown_, causeText(errno));
    }
    ::fsync(targetDir_.get());
    // Someone who may write the folder can swap the work file's name before the rename: what we
    // renamed is then theirs (they could have renamed it themselves), and ours was not put in place.
    struct stat mine {
    }, now{};
    if (::fstat(fd_.get(), &mine) != 0 ||
        ::fstatat(targetDir_.get(), targetName_.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != mine.st_dev || now.st_ino != mine.st_ino)
        fail(shown_, QStringLiteral("Its work file was replaced by another user's file while it was written."));
}

void BesideFile::commitInPlace()
{
    if (linkedInShared_)
        fail(shown_, linkedInSharedText());
    if (!setIdBitsSurvive(uid_, gid_, mode_))
        fail(shown_,
             QStringLiteral("Its set-user-ID or set-group-ID bit would be lost: only its owner, in its group, can "
                            "write it."));
    struct stat st {};
    ::fstat(fd_.get(), &st);
    const qint64 size = st.st_size;
    // The backup goes in our own work folder, where no one can swap it.
    const Session& s = session();
    const QString folder = s.folder.isEmpty() ? folderOf(part_) : s.folder;
    const Fd backupDir = openFolder(folder);
    Fd backupFd;
    QByteArray backupName;
    const QString backup = makeWorkFile(backupDir.get(), folder, QFile::decodeName(targetName_),
                                        QStringLiteral(".part"), &backupFd, &backupName);
    struct stat backupSt {};
    ::fstat(backupFd.get(), &backupSt);
    struct Cleanup {
        int dir;
        QByteArray name;
        struct stat st;
        ~Cleanup()
        {
            if (!name.isEmpty())
                removeIfStill(dir, name, st.st_dev, st.st_ino);
        }
    } dropBackup{backupDir.get(), backupName, backupSt};
    step("in place", part_, targetNative_);
    // Not through a link, and the file first seen: whoever owns the folder may swap it meanwhile.
    Fd out(::openat(targetDir_.get(), targetName_.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now {};
    if (out.get() < 0 && errno != ELOOP)
        fail(shown_, causeText(errno));
    if (out.get() < 0 || ::fstat(out.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != dev_ ||
        now.st_ino != ino_ || now.st_uid != uid_)
        fail(shown_, QStringLiteral("It was replaced by another file while it was written."));
    if (!copyFd(out.get(), backupFd.get()) || ::fsync(backupFd.get()) != 0)
        fail(shown_, causeText(errno));
    // Blocks for the new size first: a full disk stops us before the first byte changes.
    if (size > 0 && ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        fail(shown_, causeText(errno));
    note(restoreLine(backupDir.get(), folder, backupName, targetDir_.get(),
                     QFile::decodeName(folderOfNative(targetNative_)), targetName_, now));
    if (!copyFd(fd_.get(), out.get()) || ::fsync(out.get()) != 0) {
        const int err = errno;
        if (copyFd(backupFd.get(), out.get()) && ::fsync(out.get()) == 0)
            fail(shown_, causeText(err));
        dropBackup.name.clear(); // the only copy of the old content now
        fail(shown_, causeText(err) + QStringLiteral(" The old content is kept in %1.").arg(backup));
    }
    // A write clears set-ID bits; the owner puts them back.
    const mode_t mode = execute_ && now.st_uid == ::geteuid() ? withExecute(mode_) : mode_;
    if (::fstat(out.get(), &now) == 0 && (now.st_mode & 07777) != mode)
        ::fchmod(out.get(), mode);
    dropWorkFile();
}

} // namespace filereplace
