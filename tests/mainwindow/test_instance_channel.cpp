// The single-instance lock and the socket a second start hands its paths
// over, with another user on the same machine: that user can neither hold
// our lock nor listen in our place, and paths go only between processes of
// one user. Root plays the user, "nobody" the other user.
#include "DiskFixtures.h"
#include "engine/AppPaths.h"
#include "mainwindow/InstanceChannel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// The lists a server hands on, in the order they arrive.
class Arrivals : public QList<QStringList> {
public:
    // The slot captures this and has no context object, so the connection does not end by itself
    // when the list goes. The tests declare the list after its server, so it is destroyed first.
    explicit Arrivals(InstanceServer& server)
        : connection_(QObject::connect(&server, &InstanceServer::pathsReceived,
                                       [this](const QStringList& paths) { append(paths); }))
    {
    }
    // Without this a signal that comes after the list is gone would append to a dead object.
    ~Arrivals() { QObject::disconnect(connection_); }
    // A copy would hold the same connection handle, and its destructor would cut off the original.
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

private:
    QMetaObject::Connection connection_;
};

// The callers take constData() of the returned temporary inside one expression. The pointer dies
// with that expression, so it must not be stored.
QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// Looks at the name itself, not through a link, so a link put in place of a file or folder shows
// up as a link.
struct stat lstatOf(const QString& path)
{
    // Stays all zero when lstat fails. Owner 0 and no permission bits would then pass the checks
    // of a test run as root, so callers also test the file type, which zero does not match.
    struct stat st {};
    ::lstat(enc(path).constData(), &st);
    return st;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker tells a file that cannot be opened from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// ASSERT needs a void function and leaves only this helper, so a caller runs on after a failure
// here. The uid serves as the group id too.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode, uid_t uid)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Set explicitly because the umask takes bits away from the mode a new file is created with.
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
    ASSERT_EQ(::chown(enc(path).constData(), uid, uid), 0);
}

void makeFolder(const QString& path, mode_t mode, uid_t uid)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
    ASSERT_EQ(::chown(enc(path).constData(), uid, uid), 0);
}

// A file of one user that must come through untouched: bytes, mode, owner.
struct Kept {
    QString path;
    QByteArray bytes;
    struct stat st {};
    Kept(const QString& file, const QByteArray& content, mode_t mode, uid_t uid) : path(file), bytes(content)
    {
        writeFile(path, bytes, mode, uid);
        // Read after writeFile has set mode and owner, so these are the values that must still
        // hold at the end.
        st = lstatOf(path);
    }
    void expectUntouched() const
    {
        const struct stat now = lstatOf(path);
        // lstatOf does not follow links, so a file swapped for a link to the same bytes fails
        // here.
        EXPECT_TRUE(S_ISREG(now.st_mode)) << path.toStdString();
        EXPECT_EQ(readFile(path), bytes) << path.toStdString();
        // 07777 keeps the permission, set-id and sticky bits and leaves out the file type, which
        // is checked above.
        EXPECT_EQ(now.st_mode & 07777, st.st_mode & 07777) << path.toStdString();
        EXPECT_EQ(now.st_uid, st.st_uid) << path.toStdString();
    }
};

// Runs one test of this executable as the other user without waiting for it.
bool startAsOtherUser(QProcess& child, const QString& filter, const QStringList& env)
{
    // The first word is the program that switches user and the rest are its arguments. An empty
    // list means there is no way to switch, and the caller's assertion on the result fails.
    QStringList command = diskfixtures::asUserCommand(diskfixtures::kOtherUid, diskfixtures::kOtherGid);
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    // The halves meant for the other user carry the DISABLED_ prefix, so a normal run passes them
    // by. The filter picks one of them and the last flag lets it run.
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter
            << QStringLiteral("--gtest_also_run_disabled_tests");
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    // The inherited values name folders of the user who runs the test, so the child is pointed at
    // the temporary folder instead.
    e.insert(QStringLiteral("HOME"), QDir::tempPath());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
    child.setProcessEnvironment(e);
    // The callers print readAll() when something fails, so the child's assertion messages must
    // arrive on the same channel as its other output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, command);
    // Says only that the process began. Whoever needs the child to have got further must wait for
    // a sign of it, such as its socket file.
    return child.waitForStarted();
}

// Lets events run until done() holds or the child has long ended; the result of done().
bool pumpUntil(const std::function<bool()>& done)
{
    // Each round sleeps 10 ms, so 6000 rounds give up after a minute or more. The servers under
    // test live in this thread and make progress only while events run here, so a plain blocking
    // wait would stall them.
    for (int i = 0; i < 6000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    // done() is asked once more after the loop, so it must be free of side effects.
    return done();
}

// Builds a message by hand as the tests expect it on the wire: a big-endian 32-bit length, then
// the serialized list. The length does not count itself. For the single path "ab" the body is 4
// bytes of count, 4 of string size and 4 of UTF-16, so the prefix says 12 and the message has 16
// bytes.
QByteArray framedPaths(const QStringList& paths)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // Pins the serialization format, so the bytes do not change with the Qt release the test is
    // built against.
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << quint32(body.size());
    return message + body;
}

// The kernel completes the connection as soon as it is queued at the listener, so this returns
// before a server in the same thread has run its event loop. Gives -1 on failure; otherwise the
// caller owns the descriptor.
int connectTo(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, and the structure was zeroed, so the path
    // stays terminated.
    std::memcpy(addr.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof addr.sun_path - 1)));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Writes all of bytes; a peer that has cut us off gives an error, not SIGPIPE.
void sendAll(int fd, const QByteArray& bytes)
{
    // send may take only part of the bytes, so the loop goes on from where it stopped. The
    // descriptor blocks, so a message larger than the socket buffer would hang here if the reader
    // is in this same thread.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        // Gives up without a word, as some cases expect to be cut off in the middle of sending.
        // They check that with hungUp().
        if (n <= 0)
            return;
        sent += n;
    }
}

// True once the other end has closed the connection.
bool hungUp(int fd)
{
    char byte = 0;
    // Peeks without waiting, so a byte that has arrived stays in the queue. 0 is an orderly close,
    // EAGAIN means open but silent, and another error such as a reset counts as closed.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

// A socket file bound at path with no one behind it, as a killed instance leaves it.
void leaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The length is not clamped here, so the path must be shorter than sun_path.
    std::memcpy(addr.sun_path, enc(path).constData(), size_t(enc(path).size()));
    // Bound but never listened on. Closing the descriptor leaves the file behind, and a connect to
    // it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    // QDataStream writes big-endian by default, the same order framedPaths() uses for the length.
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

} // namespace

// The other user's half: a plain listener anyone may reach, at
// INSTANCE_TEST_SOCKET; it keeps what its first caller sends in
// INSTANCE_TEST_RECEIVED.
TEST(InstanceAsOtherUser, DISABLED_ListenAndKeepWhatArrives)
{
    // Fails at once if the test is run by hand without the environment startAsOtherUser()
    // provides.
    const QByteArray path = qgetenv("INSTANCE_TEST_SOCKET");
    ASSERT_FALSE(path.isEmpty());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // The parent waits for exactly this mode before it connects, since bind makes the file visible
    // earlier with whatever the umask leaves.
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    pollfd waiting{server, POLLIN, 0};
    // Bounded, so the child ends with a failure instead of lingering when no one connects.
    ASSERT_EQ(::poll(&waiting, 1, 60000), 1);
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    QByteArray received;
    char buffer[4096];
    // Reads until the caller closes, an error occurs or 20 seconds pass in silence. What came
    // before that is kept in each case.
    for (;;) {
        pollfd in{peer, POLLIN, 0};
        if (::poll(&in, 1, 20000) != 1)
            break;
        const ssize_t n = ::read(peer, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    QFile out(qEnvironmentVariable("INSTANCE_TEST_RECEIVED"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written only after a connection was accepted, so "(nothing)" proves that a caller came and
    // sent no bytes. A child that failed earlier leaves no file, which readFile() reports as
    // "(unreadable)".
    out.write(received.isEmpty() ? QByteArray("(nothing)") : received);
}

// The other user's half: hands paths to INSTANCE_TEST_SOCKET as a second start would.
TEST(InstanceAsOtherUser, DISABLED_SendPaths)
{
    const int fd = connectTo(qgetenv("INSTANCE_TEST_SOCKET"));
    ASSERT_GE(fd, 0);
    // Well formed on purpose: if the server drops it, the reason cannot be the message.
    const QByteArray message = framedPaths({QStringLiteral("/tmp/planted-by-the-other-user.jpg")});
    ASSERT_EQ(::write(fd, message.constData(), size_t(message.size())), ssize_t(message.size()));
    // Held open a while: the message must be refused, not merely lost.
    pollfd in{fd, POLLIN, 0};
    ::poll(&in, 1, 5000);
    ::close(fd);
}

TEST(Instance, TheLockFolderIsOneNoOtherUserCanEnter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instance-XXXXXX"));
    const QString program = tmp.path() + QStringLiteral("/program");
    makeFolder(program, 0700, 0);
    // Where the lock is expected to go whenever the runtime folder will not do.
    const QString run = program + QStringLiteral("/run");
    // make() sets up the runtime folder and used says whether it should be chosen. The order
    // matters, because the link case points at the folder the first case made.
    struct Case {
        const char* name;
        QString runtime;
        std::function<void()> make;
        bool used;
    } cases[] = {
        {"private and the user's", tmp.path() + QStringLiteral("/own"),
         [&] { makeFolder(tmp.path() + QStringLiteral("/own"), 0700, 0); }, true},
        {"others may enter it", tmp.path() + QStringLiteral("/open"),
         [&] { makeFolder(tmp.path() + QStringLiteral("/open"), 0755, 0); }, false},
        {"another user's", tmp.path() + QStringLiteral("/theirs"),
         [&] { makeFolder(tmp.path() + QStringLiteral("/theirs"), 0700, other); }, false},
        {"a link to a private folder", tmp.path() + QStringLiteral("/link"),
         [&] {
             // The target alone would qualify, so a check that followed the link would wrongly
             // accept it.
             ASSERT_EQ(::symlink(enc(tmp.path() + QStringLiteral("/own")).constData(),
                                 enc(tmp.path() + QStringLiteral("/link")).constData()),
                       0);
         },
         false},
        {"not set", QString(), [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QString folder = fncInstanceFolder(c.runtime, program);
        // For a refused folder the answer must be the fallback, not an empty string.
        EXPECT_EQ(folder, c.used ? c.runtime : run);
        const struct stat st = lstatOf(folder);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        // Neither group nor others may have a single permission bit, whichever folder was chosen.
        EXPECT_EQ(st.st_mode & 077, mode_t(0));
    }

    // The other user's runtime folder holds a lock of theirs under our name:
    // it is never met, and never touched.
    const QString theirs = tmp.path() + QStringLiteral("/theirs");
    ASSERT_EQ(::chmod(enc(theirs).constData(), 0755), 0);
    const Kept lock(theirs + QStringLiteral("/zeraduvir.lock"), "their lock", 0644, other);
    // A flock belongs to the opened file, not to the process or user. A descriptor opened here
    // therefore conflicts with another opening of the file, just as a lock taken by the other
    // user's process would.
    const int held = ::open(enc(lock.path).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes a lock that is already taken fail the test instead of hanging it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        // Created and destroyed while their lock is still held. Had it met that file, it would
        // report the lock as held elsewhere.
        const InstanceLock ours(fncInstanceFolder(theirs, program) + QStringLiteral("/zeraduvir.lock"));
        EXPECT_FALSE(ours.heldElsewhere());
    }
    ::close(held);
    lock.expectUntouched();
}

TEST(Instance, ALockIsObeyedOnlyWhenItIsTheUsersOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancelock-XXXXXX"));
    // With no runtime folder given, the fallback below the temporary folder is used, so the test
    // stays clear of a real instance's lock.
    const QString folder = fncInstanceFolder(QString(), tmp.path());
    ASSERT_FALSE(folder.isEmpty());
    const QString path = folder + QStringLiteral("/zeraduvir.lock");

    // Held by a running instance of this user: obeyed, and free again once it ends.
    {
        // On the heap so that the end of the first instance can be placed exactly between the two
        // checks that follow.
        auto first = std::make_unique<InstanceLock>(path);
        EXPECT_FALSE(first->heldElsewhere());
        // A second object in the same process plays the second instance. It is a temporary and is
        // gone by the end of the statement.
        EXPECT_TRUE(InstanceLock(path).heldElsewhere());
        first.reset();
        EXPECT_FALSE(InstanceLock(path).heldElsewhere());
    }

    // Held, but another user's file, or a link to a private file of the user's.
    const Kept mine(tmp.path() + QStringLiteral("/private.txt"), "the user's private bytes", 0600, 0);
    const Kept theirs(tmp.path() + QStringLiteral("/their-file"), "the other user's bytes", 0644, other);
    // Both targets are locked below, so a lock that followed the link would find it held and
    // answer true.
    for (const QString& target : {theirs.path, mine.path}) {
        SCOPED_TRACE(target.toStdString());
        // Removes the link or file at the name itself, never a link's target, and clears what the
        // previous round left.
        QFile::remove(path);
        ASSERT_EQ(::symlink(enc(target).constData(), enc(path).constData()), 0);
        const int held = ::open(enc(target).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        {
            const InstanceLock ours(path);
            EXPECT_FALSE(ours.heldElsewhere());
            // Looked at while the lock object lives, so this is the file it actually holds.
            const struct stat st = lstatOf(path);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "a lock file of our own in its place";
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        ::close(held);
    }
    // A regular file of another user's at the lock's name.
    QFile::remove(path);
    // The name was cleared just before, so this creates a new file and does not write through a
    // link left by the loop.
    writeFile(path, "their lock", 0644, other);
    const int held = ::open(enc(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(InstanceLock(path).heldElsewhere());
    ::close(held);
    // Checked at the end, so that none of the attempts above may have changed the files behind the
    // links.
    mine.expectUntouched();
    theirs.expectUntouched();
}

TEST(Instance, PathsGoOnlyBetweenProcessesOfOneUser)
{
    SKIP_WITHOUT_TWO_USERS();
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancepeer-XXXXXX"));
    // QTemporaryDir makes a folder for its owner alone. The other user must be able to pass
    // through it to reach the folders below.
    ASSERT_EQ(::chmod(enc(tmp.path()).constData(), 0755), 0);

    // The other user listens where a second start of ours connects: nothing is sent.
    const QString theirs = tmp.path() + QStringLiteral("/theirs");
    // Owned by the other user, whose process has to create both the socket and the result file in
    // it.
    makeFolder(theirs, 0755, other);
    const QString socketPath = theirs + QStringLiteral("/s"), received = theirs + QStringLiteral("/received");
    {
        QProcess child;
        ASSERT_TRUE(startAsOtherUser(child, QStringLiteral("InstanceAsOtherUser.DISABLED_ListenAndKeepWhatArrives"),
                                     {QStringLiteral("INSTANCE_TEST_SOCKET=") + socketPath,
                                      QStringLiteral("INSTANCE_TEST_RECEIVED=") + received}));
        ASSERT_TRUE(pumpUntil([&] {
            // Existence alone is not enough, as the file appears at bind, before its mode is
            // changed.
            return QFileInfo(socketPath).exists() && (lstatOf(socketPath).st_mode & 0777) == 0777;
        })) << child.readAll().toStdString();
        EXPECT_FALSE(fncForwardToRunningInstance(socketPath, {QStringLiteral("/root/private/doc.tif")}));
        // Longer than the listener's own waits of 60 and 20 seconds together, so the child reports
        // its own failure first.
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        EXPECT_EQ(readFile(received), QByteArray("(nothing)")) << "it connected, and was sent nothing";
    }

    // The other user connects to ours and sends paths: none arrive.
    const QString ours = tmp.path() + QStringLiteral("/ours");
    // Others may enter, so the sender reaches the socket and only the check on the peer can stop
    // its paths.
    makeFolder(ours, 0755, 0);
    const QString ourSocket = ours + QStringLiteral("/s");
    InstanceServer server(ourSocket, nullptr);
    ASSERT_TRUE(server.listening());
    // Open to them, as a socket in a folder they can reach would be: the check is on the peer.
    ASSERT_EQ(::chmod(enc(ourSocket).constData(), 0777), 0);
    Arrivals arrived(server);
    {
        QProcess child;
        ASSERT_TRUE(startAsOtherUser(child, QStringLiteral("InstanceAsOtherUser.DISABLED_SendPaths"),
                                     {QStringLiteral("INSTANCE_TEST_SOCKET=") + ourSocket}));
        // Events must run while the child lives, because the server answers in this thread.
        // waitForFinished() would keep it from ever reading the message.
        pumpUntil([&] { return child.state() == QProcess::NotRunning; });
        // Success of the child means it did connect and write everything. Without this, an empty
        // list below could just as well mean that it never got through.
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        // A few more rounds, so that paths already read but not yet handed on would still show up.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(arrived.isEmpty());
    }
    // A start of this same user still gets through.
    const QStringList paths{QStringLiteral("/photos/a.jpg")};
    // The message is short enough for the socket buffer, so the call can return before the server
    // has read it. The events run below deliver it.
    ASSERT_TRUE(fncForwardToRunningInstance(ourSocket, paths));
    EXPECT_TRUE(pumpUntil([&] { return !arrived.isEmpty(); }));
    // value(0) yields an empty list when nothing came, so a failure above does not turn into an
    // index out of range.
    EXPECT_EQ(arrived.value(0), paths);
}

TEST(Instance, PathsArriveOnlyAsWholeMessagesAndABadPeerIsCutOff)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancemsg-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/s");
    InstanceServer server(path, nullptr);
    ASSERT_TRUE(server.listening());
    Arrivals arrived(server);

    // A space and letters outside ASCII, to show that names pass through unchanged.
    const QStringList a{QStringLiteral("/photos/a b.jpg"), QStringLiteral("/photos/\u00e9t\u00e9.tif")};
    const QStringList b{QStringLiteral("https://example.com/c.png")};
    const QByteArray whole = framedPaths(a);
    // The length of 8 matches the two numbers that follow, so the frame is complete and only
    // decoding can fail: UTF-16 needs an even count and 7 is odd.
    const QByteArray damaged = bigEndian(8) + bigEndian(1) + bigEndian(7); // a string of an odd byte count
    struct Case {
        const char* name;
        // Events run after each write, so the pieces reach the server apart. In the split case the
        // pieces have 2, 3, size - 6 and 1 bytes; the second ends the 4-byte length and brings the
        // first byte of the body.
        QList<QByteArray> writes;
        bool peerCloses;
        // The server must close by itself. The overlong message announces 4194305 bytes but sends
        // only 64 of them, so the server has to act on the length without waiting for the rest.
        bool cutOff;
        QList<QStringList> expected;
    } cases[] = {
        {"in one write", {whole}, false, false, {a}},
        {"split across several writes",
         {whole.left(2), whole.mid(2, 3), whole.mid(5, whole.size() - 6), whole.right(1)},
         false,
         false,
         {a}},
        {"two messages in one write", {whole + framedPaths(b)}, false, false, {a, b}},
        {"a peer that sends nothing and stays", {}, false, false, {}},
        {"a peer that closes in the middle of the message", {whole.left(whole.size() - 3)}, true, false, {}},
        {"a peer that closes in the middle of the length", {whole.left(2)}, true, false, {}},
        {"a message longer than any command line",
         {bigEndian(4 * 1024 * 1024 + 1) + QByteArray(64, 'x')},
         false,
         true,
         {}},
        {"a damaged list", {damaged}, false, true, {}},
        {"a list that claims billions of paths",
         {bigEndian(8) + bigEndian(0xfffffff0u) + bigEndian(0)},
         false,
         true,
         {}},
        {"an empty message", {bigEndian(0)}, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the "next" list of the case before; the connection to the server stays.
        arrived.clear();
        const int fd = connectTo(enc(path));
        ASSERT_GE(fd, 0);
        for (const QByteArray& bytes : c.writes) {
            sendAll(fd, bytes);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (c.peerCloses)
            ::close(fd);
        else if (c.cutOff)
            EXPECT_TRUE(pumpUntil([&] { return hungUp(fd); })) << "the server cuts it off";
        else
            EXPECT_TRUE(pumpUntil([&] { return arrived == c.expected; }));
        // The server still serves the next start, whatever the peer before it did.
        const QStringList next{QStringLiteral("/next/start.jpg")};
        // Sent while the first peer is still connected, unless that one closed, so a stalled or
        // refused peer must not block others.
        ASSERT_TRUE(fncForwardToRunningInstance(path, next));
        EXPECT_TRUE(pumpUntil([&] { return arrived.contains(next); }));
        // Exact equality also shows that no part of a broken message was handed on, and that whole
        // ones kept their order.
        EXPECT_EQ(arrived, c.expected + QList<QStringList>{next});
        if (!c.peerCloses && !c.cutOff) {
            EXPECT_FALSE(hungUp(fd)) << "a good or silent peer is kept";
        }
        if (!c.peerCloses)
            ::close(fd);
    }
}

TEST(Instance, ALongListIsHandedOverWhole)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancelong-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/s");
    InstanceServer server(path, nullptr);
    ASSERT_TRUE(server.listening());
    Arrivals arrived(server);
    // Far more than a socket buffer holds: the sender waits for the window to read.
    QStringList paths;
    // Each path has about 217 characters of two bytes each, so the list comes to some 1.75 million
    // bytes, still below the 4 MiB that the overlong case goes past. The changing letter would
    // reveal paths mixed up or repeated.
    for (int i = 0; i < 4000; ++i)
        paths << QStringLiteral("/photos/%1/").arg(i) + QString(200, QChar(u'a' + i % 26)) + QStringLiteral(".jpg");
    bool handed = false;
    // Needs its own thread: the call blocks until the server reads, and the server reads only
    // while this thread pumps events.
    std::thread sender([&] { handed = fncForwardToRunningInstance(path, paths, 60000); });
    // Not an ASSERT, since returning before join() would destroy a running thread and end the
    // whole program.
    EXPECT_TRUE(pumpUntil([&] { return !arrived.isEmpty(); }));
    sender.join();
    // Read only after join(), so the two threads never touch it at the same time.
    EXPECT_TRUE(handed);
    EXPECT_EQ(arrived.value(0), paths);
}

TEST(Instance, OutOfDescriptorsTheServerPausesAndTakesTheWaitingPeerLater)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancefds-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/s");
    InstanceServer server(path, nullptr);
    ASSERT_TRUE(server.listening());
    // Asked once while there are descriptors: the sanitizers need some to check a type the first time.
    ASSERT_TRUE(server.accepting());
    Arrivals arrived(server);
    // Connected while there are descriptors: it waits in the queue.
    const int peer = connectTo(enc(path));
    ASSERT_GE(peer, 0);

    // The rest of the process's descriptors are used up, as by a leak or a huge folder watch.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> fillers;
    rlimit low = old;
    // dup gives the lowest free number, so all below it are taken. If it returns 20, the limit
    // becomes 21 and 20 is the last number allowed, already in use.
    low.rlim_cur = rlim_t(::dup(0) + 1);
    // The descriptor just duplicated, kept so that it is closed with the rest.
    fillers.push_back(int(low.rlim_cur) - 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Takes what may still be free under the limit and ends with the first failure, whose errno is
    // read right below before another call can change it.
    for (int fd; (fd = ::dup(0)) >= 0;)
        fillers.push_back(fd);
    const bool exhausted = errno == EMFILE;
    // Here the server finds the waiting peer and has no descriptor to accept it with.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int fd : fillers)
        ::close(fd);
    // No assertion stands between lowering the limit and this line, so no early return can leave
    // the process short of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_TRUE(exhausted);
    // Asked before any event runs, so still as it was while out; the sanitizers need descriptors too.
    EXPECT_FALSE(server.accepting()) << "with no descriptor to take the peer, the server stops asking";

    const QStringList paths{QStringLiteral("/photos/waited.jpg")};
    sendAll(peer, framedPaths(paths));
    // Nothing tells the server to go on; it has to notice by itself.
    EXPECT_TRUE(pumpUntil([&] { return !arrived.isEmpty(); })) << "taken once descriptors are back";
    EXPECT_EQ(arrived.value(0), paths);
    EXPECT_TRUE(server.accepting());
    ::close(peer);
}

TEST(Instance, TheSocketTakesThePlaceOfWhatACrashLeftAndFollowsNoLink)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instancesock-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/s");
    const Kept mine(tmp.path() + QStringLiteral("/private.txt"), "the user's private bytes", 0600, ::geteuid());
    // Must never come into being: a server that created something through the dangling link would
    // make it here.
    const QString nowhere = tmp.path() + QStringLiteral("/nowhere");
    struct Case {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"nothing there", [] {}},
        {"a socket of a crashed instance", [&] { leaveDeadSocket(path); }},
        {"a link to a file of the user's",
         [&] { ASSERT_EQ(::symlink(enc(mine.path).constData(), enc(path).constData()), 0); }},
        {"a link to nowhere", [&] { ASSERT_EQ(::symlink(enc(nowhere).constData(), enc(path).constData()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        {
            InstanceServer server(path, nullptr);
            ASSERT_TRUE(server.listening());
            const struct stat st = lstatOf(path);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 077, mode_t(0)) << "no other user may connect";
            Arrivals arrived(server);
            const QStringList paths{QStringLiteral("/photos/a.jpg")};
            ASSERT_TRUE(fncForwardToRunningInstance(path, paths));
            EXPECT_TRUE(pumpUntil([&] { return !arrived.isEmpty(); }));
            EXPECT_EQ(arrived.value(0), paths);
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "gone with the server";
        // exists() follows links and says no for a dangling one, so a link left at the name needs
        // this separate check.
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        mine.expectUntouched();
    }

    // An instance that ends after the next one has begun leaves the next one's socket alone.
    auto first = std::make_unique<InstanceServer>(path, nullptr);
    ASSERT_TRUE(first->listening());
    // Takes over the path while the first server is still alive, so the path no longer belongs to
    // the first one.
    InstanceServer next(path, nullptr);
    ASSERT_TRUE(next.listening());
    // Its cleanup must not remove a socket file that is no longer its own. The forward below would
    // otherwise find nothing to connect to.
    first.reset();
    Arrivals arrived(next);
    ASSERT_TRUE(fncForwardToRunningInstance(path, {QStringLiteral("/photos/b.jpg")}));
    EXPECT_TRUE(pumpUntil([&] { return !arrived.isEmpty(); }));
}

TEST(Instance, ASecondStartGivesUpWhenNoRunningInstanceTakesItsPaths)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/instanceclient-XXXXXX"));
    const QString path = tmp.path() + QStringLiteral("/s");
    const QStringList few{QStringLiteral("/photos/a.jpg")};
    QStringList many;
    for (int i = 0; i < 4000; ++i)
        many << QStringLiteral("/photos/%1/").arg(i) + QString(200, QLatin1Char('p'));
    // A listener that never accepts nor reads, as a window that hangs; its
    // queue filled first when it lets no one else in.
    std::vector<int> open;
    auto hangingListener = [&](bool queueFull) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, enc(path).constData(), size_t(enc(path).size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        // The smallest queue one can ask for. How many connections still fit is up to the kernel,
        // so the loop below connects until one is turned away.
        ASSERT_EQ(::listen(fd, 0), 0);
        open.push_back(fd);
        for (int i = 0; queueFull && i < 64; ++i) {
            // Non-blocking, because a blocking connect to a full queue would hang the test here.
            const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            open.push_back(filler);
            // The filler that fails is already in the list, so it is closed with the others.
            if (::connect(filler, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
                break;
        }
    };
    struct Case {
        const char* name;
        std::function<void()> leave;
        // The short list would fit the socket buffer unread, so the case that never reads needs
        // the long one to make the sender wait.
        QStringList paths;
    } cases[] = {
        {"no socket", [] {}, few},
        {"a socket of a crashed instance", [&] { leaveDeadSocket(path); }, few},
        {"an instance that lets no one in", [&] { hangingListener(true); }, few},
        {"an instance that never reads a long list", [&] { hangingListener(false); }, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing a listener leaves its file, and binding to an existing name fails, so each case
        // starts with the name free.
        QFile::remove(path);
        c.leave();
        // The 300 ms limit is what ends the two hanging cases; nobody will ever accept or read
        // there.
        EXPECT_FALSE(fncForwardToRunningInstance(path, c.paths, 300));
        for (const int fd : open)
            ::close(fd);
        open.clear();
    }
}
