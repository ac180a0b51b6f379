#pragma once
// The one way a user's file is replaced, and the work files that replacing
// leaves while it runs. The rule for each kind of target is written down at
// the top of FileReplace.cpp.
#include "engine/Fd.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <QString>
#include <exception>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace filereplace {

constexpr long kErrWrite = 75; // the "Path/File access error" number

// A write that did not reach the disk, or was refused before it began; cause()
// is one line the user can act on ("The disk is full.").
class WriteError : public RuntimeError {
public:
    WriteError(const QString& what, const QString& cause, SourcePlace where = SourcePlace::current())
            : RuntimeError(kErrWrite, what + QStringLiteral(": ") + cause, where), cause_(cause)
    {
    }
    const QString& cause() const noexcept { return cause_; }

private:
    QString cause_;
};

// The name asked for cannot take a new file: something stands there already
// (with NewFilesOnly), a link there is one this user's writes do not follow,
// or another file took the name before the commit. A caller that made the
// name up takes the next free one.
class NameTaken : public WriteError {
public:
    using WriteError::WriteError;
};

// While one lives, every replacement begun on this thread only makes a new
// file: a name already taken (a dangling link too) raises NameTaken, and the
// commit never puts the new file over one that appeared meanwhile.
class NewFilesOnly {
public:
    NewFilesOnly();
    ~NewFilesOnly();
    NewFilesOnly(const NewFilesOnly&) = delete;
    NewFilesOnly& operator=(const NewFilesOnly&) = delete;

private:
    bool was_;
};

// The cause line of a failed write, empty when the error is not one.
QString causeOf(const RuntimeError& error);
// The cause line for an errno value.
QString causeText(int err);

// Raises WriteError(what, "The disk is full.") when the disk holding path has
// no room left (a writer stopped by it leaves less than one buffer free).
void raiseIfDiskFull(const QString& path, const QString& what, SourcePlace where = SourcePlace::current());

// The file a path finally names, in the bytes the system knows it by (its
// name may not be UTF-8): symbolic links followed to the end (a dangling link
// names the file it would create), each only where followable() allows.
// Loops, over-long chains and links not followed raise.
QByteArray finalNative(const QString& path);

// Whether a link (its lstat) found in a folder (its stat) is one this user's
// reads and writes follow: the system's rule for shared folders (in a sticky
// folder anyone may write, only a link of ours or of the folder's owner),
// made stricter where others may write without the sticky bit (only a link
// of ours: anyone could have put it there). In a folder only its owner may
// write, every link is followed.
bool followable(const struct stat& link, const struct stat& folder);

// A user's file opened once for reading: found with links followed as for a
// replacement, opened without following a link at its end and checked to be
// the regular file that was found (device, inode, owner). Every read goes
// through that descriptor, so a name swapped meanwhile is never read.
// A missing file is not an error: exists() tells.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool exists() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // A path that reaches the open file, for readers given a name (without
    // /proc it reaches nothing: see descriptorWithoutProc).
    QString path() const;
    QByteArray readAll() const;

private:
    Fd fd_;
};

// Where this system has no /proc (a chroot, some sandboxes), a descriptor's
// name ("/proc/self/fd/N", as ReadOnlyFile::path() and BesideFile::path()
// give) reaches no file: readers and writers that can take the descriptor
// itself take this one. -1 for any other path, or where the name opens.
int descriptorWithoutProc(const QString& path);
// All that fd holds, read from its start without moving its offset; what is
// the error's text when a read fails.
QByteArray readDescriptor(int fd, const QString& what = QStringLiteral("Cannot read an open file"));
// open(path, flags) for a descriptor's name too: without /proc, a duplicate
// of that descriptor (its offset shared and set to the start; emptied when
// flags hold O_TRUNC). -1 with errno on failure.
int openReach(const QString& path, int flags, mode_t mode = 0600);
// QFile::open for a descriptor's name too (see above).
bool openReach(QFile& file, const QString& path, QIODevice::OpenMode mode);
// QFileInfo::size for a descriptor's name too.
qint64 sizeOfReach(const QString& path);
// Test hook: descriptors' names behave as without /proc (true) or as found.
void hideProcForTest(bool hidden);

// A folder that is the program's own: a real folder (not a link) owned by
// this user and writable by no one else. Only such a folder holds journals,
// work files and links: another user could plant or swap them elsewhere.
bool isOwnFolder(const QString& folder);

// Work files: "<prefix>.<pid>-XXXXXX.part", a name no user file takes. While a
// session is open (from start-up to exit) every work file is listed in a
// journal in the work folder that this process holds locked; a later start
// finds journals nobody holds, restores what an interrupted in-place write
// kept and deletes what was left. A work folder that is not our own is not
// used for journals (said once on stderr); a journal line for a file its own
// session did not make is set aside with a message, never replayed.
void startWorkSession(const QString& workFolder);
// Deletes this process's remaining work files and its journal.
void endWorkSession();
// True for a name in the work-file pattern.
bool isWorkFileName(const QString& fileName);
// A new empty work file in folder whose name starts with prefix and ends with
// ext (".part" unless a reader needs the format's own extension); raises when
// it cannot be made.
QString createWorkFile(const QString& folder, const QString& prefix, const QString& ext = QStringLiteral(".part"));
// A work file no name points at, in folder (the temporary folder when empty):
// it goes with its descriptor however the process ends, so nothing put there
// is ever left behind. Raises WriteError when it cannot be made, written or
// read back.
class UnnamedWorkFile {
public:
    explicit UnnamedWorkFile(const QString& folder);
    ~UnnamedWorkFile();
    UnnamedWorkFile(const UnnamedWorkFile&) = delete;
    UnnamedWorkFile& operator=(const UnnamedWorkFile&) = delete;
    void put(const uchar* data, qsizetype n, qint64 at);
    void get(uchar* data, qsizetype n, qint64 at) const;

private:
    QString folder_;
    Fd fd_;
};
// Deletes a work file made by createWorkFile as removeOwnFile does: what
// another user put at its name (a link, a file of theirs) stays.
void removeWorkFile(const QString& path);
// Deletes path only when it is a regular file of this user's (never a link,
// never what one points at), through its folder opened once and only while
// the name still holds the file checked; true when it went.
bool removeOwnFile(const QString& path);
// Removes name from the open folder dir only while it is the regular file
// (device, inode) this run made there: a link or another file put in its
// place since stays. True when it went.
bool removeIfStill(int dir, const QByteArray& name, dev_t dev, ino_t ino);

// A free name stem + number + ext (number drawn at random below 9999, counted
// on past that when every draw is taken). Existence is tested without opening
// anything, and a dangling link counts as taken.
QString freeNumberedName(const QString& stem, const QString& ext);

// A replacement of target: the new content is written to path() (by write(),
// copyFrom() or any writer given the path), and commit() checks it reached
// the disk whole and puts it in place. Until then the target is untouched;
// destroying an uncommitted one removes the work file.
// The work file is made with O_EXCL|O_NOFOLLOW and held open from then on:
// path() reaches that open file (not its name, which another user of a shared
// folder could swap for a link), owner, mode and sync go through the
// descriptor, and the rename goes by the folder's descriptor. An in-place
// write opens the target without following a link and checks it is the file
// first seen (device, inode, owner).
class BesideFile {
public:
    explicit BesideFile(const QString& target);
    ~BesideFile();
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;

    // A path that reaches the open work file whatever its name now is; never
    // the work file's name (see descriptorWithoutProc where /proc is missing).
    QString path() const;
    // The work file's own name, for messages and the journal.
    QString workName() const { return part_; }
    // The final file that commit() replaces (links followed), for messages.
    QString target() const { return QFile::decodeName(targetNative_); }
    void write(const QByteArray& bytes); // replaces the work file's contents
    void copyFrom(const QString& file);  // the work file becomes a copy of file
    void copyFrom(int fd);               // ... of what fd holds
    // Whether the target existed when this began.
    bool targetExists() const { return exists_; }
    // The target's old content, opened for reading once and checked to be
    // the file found when this began (regular, device, inode, owner): a swap
    // raises "It was replaced by another file." Held until destruction.
    int openTarget();
    // A path reaching that descriptor, for readers given a name.
    QString targetReadPath();
    QByteArray readTarget();
    // file (a work file of ours) becomes the work file: moved when it is on
    // the same disk, else copied and left for its owner to delete.
    void moveFrom(const QString& file);
    // The work file must hold exactly this many bytes at commit (write and
    // copyFrom set it themselves).
    void expectSize(qint64 bytes) { expected_ = bytes; }
    // The committed file may also be run by whoever may read it.
    void grantExecute() { execute_ = true; }
    void commit();
    // Runs a writer on path(); whatever it throws is raised again with the
    // disk's own reason when the disk is full.
    template <typename F>
    void run(F&& writer)
    {
        try {
            writer();
        } catch (const WriteError&) {
            throw;
        } catch (...) {
            raiseIfDiskFull();
            throw;
        }
    }
    void raiseIfDiskFull(SourcePlace where = SourcePlace::current()) const;

private:
    void commitByRename();
    void commitInPlace();
    void dropWorkFile();
    void closeAll();

    QString shown_;           // the name the caller gave, for messages
    QByteArray targetNative_; // what rename() replaces: a name that may not be UTF-8
    QByteArray targetName_;   // its last part, renamed over inside targetDir_
    QString part_;
    QByteArray partName_; // the work file's name inside partDir_
    Fd fd_;               // the work file, open from its creation on
    Fd partDir_;
    Fd targetDir_;
    Fd source_; // the target opened for reading, once
    bool exists_ = false;
    bool inPlace_ = false;
    bool linkedInShared_ = false; // several names, in a folder others may write: never in place
    bool execute_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0;
    qint64 expected_ = -1;
    bool committed_ = false;
};

// Starts putting what fd holds so far on the disk, without waiting for it:
// the flush before a commit then has little left to do.
void startWriteback(int fd);

// Test hook: the next commit's flush fails with err (ENOSPC: a full disk).
void failNextFlushForTest(int err);
// Test hook: called at each step of a replacement ("created", "written",
// "owned", "synced", "in place"), and as a user's file checked before is
// opened to be read ("read"), with the work file's name (empty when reading
// for another file) and the target, so a test can swap either for a link
// there. Empty clears it.
void setStepHookForTest(std::function<void(const char* step, const QString& work, const QByteArray& target)> hook);
// Test hook: every commit waits forever before it touches the target, so a
// process killed at any time during a write is killed before its commit.
void holdCommitsForTest();

} // namespace filereplace
