#include "mainwindow/InstanceChannel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// More than any command line holds: a peer that sends more is cut off.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
// Other users' peers drained at the same time; any more are closed on arrival.
constexpr int kMaxStrangers = 4;
// How long the server waits before accepting again when the process has no descriptor to spare.
constexpr int kAcceptRetryMs = 250;

QByteArray fncEncodePaths(const QStringList& paths)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << quint32(body.size());
    message += body;
    return message;
}

enum class Frame { Incomplete, Whole, Damaged };

// The first message at the front of buffer: its paths and how many bytes it took.
Frame fncTakePaths(const QByteArray& buffer, QStringList& paths, qint64& used)
{
    if (buffer.size() < 4)
        return Frame::Incomplete;
    QDataStream framed(buffer);
    quint32 size = 0;
    framed >> size;
    // Cut off at once rather than waiting for more than any command line holds.
    if (qint64(size) > kMaxMessageBytes - 4)
        return Frame::Damaged;
    if (buffer.size() - 4 < qint64(size))
        return Frame::Incomplete;
    const QByteArray body = buffer.mid(4, size);
    // Every path takes at least its 4-byte length; a larger count would have
    // the list reserve room for billions of them.
    QDataStream head(body);
    quint32 count = 0;
    head >> count;
    if (head.status() != QDataStream::Ok || qint64(count) * 4 > qint64(size) - 4)
        return Frame::Damaged;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    in >> paths;
    used = 4 + qint64(size);
    return in.status() == QDataStream::Ok ? Frame::Whole : Frame::Damaged;
}

// The address of the socket file at path; false when the name does not fit one.
bool fncSocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0') || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

const sockaddr* asAddress(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// A real folder (not a link) of this user's that no one else may enter.
bool privateFolder(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty() && folder.startsWith(QLatin1Char('/')) &&
           ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Only a peer of this same user may send us paths or be sent ours.
bool samePeer(qintptr descriptor) { return fncPeerUid(descriptor) == qint64(::geteuid()); }

// One connected peer: what it has sent so far, read as it comes so that a
// slow or silent peer never holds up the window.
class PeerConnection : public QObject {
public:
    PeerConnection(int fd, bool stranger, QObject* parent)
            : QObject(parent), fd_(fd), stranger_(stranger),
              notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
    }
    // The notifier goes before the descriptor it watches.
    ~PeerConnection() override { delete notifier_; }
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    const Fd fd_;
    const bool stranger_; // another user's: what it sends is dropped
    QSocketNotifier* const notifier_;
    QByteArray buffer_;
    qint64 dropped_ = 0;
};

} // namespace

QString fncInstanceFolder(const QString& runtimeDir, const QString& programFolder)
{
    if (privateFolder(runtimeDir))
        return runtimeDir;
    if (programFolder.isEmpty())
        return {};
    const QString run = programFolder + QStringLiteral("/run");
    ::mkdir(QFile::encodeName(run).constData(), 0700);
    return privateFolder(run) ? run : QString();
}

qint64 fncPeerUid(qintptr socketDescriptor)
{
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred)
        return -1;
    return qint64(cred.uid);
}

InstanceLock::InstanceLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd_.reset(::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd_.valid() && errno != ELOOP)
            return; // no lock to be had: the start goes on without one
        struct stat st {};
        if (fd_.valid() && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            break;
        fd_.reset();
        // Not ours, or a link: it says nothing about an instance of this user.
        qWarning().noquote()
            << QStringLiteral("The instance lock %1 is not this user's own file: it is removed.").arg(path);
        ::unlink(name.constData());
    }
    if (fd_.valid() && ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        fd_.reset();
    }
}

InstanceLock::~InstanceLock() = default;

InstanceServer::InstanceServer(const QString& name, QObject* parent) : QObject(parent), path_(name)
{
    sockaddr_un address{};
    if (!fncSocketAddress(name, address))
        return; // no private folder for it: this instance takes no paths from others
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The file takes the socket's mode: only this user may connect.
    bool bound =
        fd_.valid() && ::fchmod(fd_.get(), 0600) == 0 && ::bind(fd_.get(), asAddress(address), sizeof address) == 0;
    if (!bound && fd_.valid() && errno == EADDRINUSE) {
        // Only the lock holder gets here, so a file already there is a crashed
        // instance's; unlink takes a link itself, never what it points to.
        ::unlink(address.sun_path);
        bound = ::bind(fd_.get(), asAddress(address), sizeof address) == 0;
    }
    struct stat st {};
    if (!bound || ::listen(fd_.get(), 16) != 0 || ::lstat(address.sun_path, &st) != 0) {
        fd_.reset();
        return;
    }
    device_ = quint64(st.st_dev);
    inode_ = quint64(st.st_ino);
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::acceptPending);
}

InstanceServer::~InstanceServer()
{
    if (!fd_.valid())
        return;
    // The notifier goes before the descriptor it watches.
    delete notifier_;
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_)
        ::unlink(name.constData());
}

bool InstanceServer::listening() const { return fd_.valid(); }

bool InstanceServer::accepting() const { return notifier_ && notifier_->isEnabled(); }

void InstanceServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
            // The peer stays queued and the socket stays readable: asked again
            // at once, the window would spin until a descriptor comes free.
            notifier_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] { notifier_->setEnabled(true); });
            return;
        }
        if (fd < 0)
            return; // none left: the next arrival calls again
        // Another user's peer is drained and dropped rather than closed at
        // once, which would kill its sender with SIGPIPE in the middle of a
        // write; only a few at a time, so that they cannot use up our descriptors.
        const bool stranger = !samePeer(fd);
        if (stranger && strangers_ >= kMaxStrangers) {
            const Fd closed(fd);
            continue;
        }
        strangers_ += stranger ? 1 : 0;
        auto* peer = new PeerConnection(fd, stranger, this);
        connect(peer->notifier_, &QSocketNotifier::activated, peer, [this, peer] {
            // One read a turn: a peer that never stops sending still leaves the window its events.
            char chunk[65536];
            const ssize_t n = ::read(peer->fd_.get(), chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                return;
            bool done = n <= 0; // finished, or gone
            if (peer->stranger_) {
                peer->dropped_ += qMax<qint64>(n, 0);
                done = done || peer->dropped_ > kMaxMessageBytes;
            } else {
                if (n > 0)
                    peer->buffer_.append(chunk, n);
                for (;;) {
                    QStringList paths;
                    qint64 used = 0;
                    const Frame frame = fncTakePaths(peer->buffer_, paths, used);
                    if (frame == Frame::Incomplete)
                        break;
                    if (frame == Frame::Damaged) {
                        done = true;
                        break;
                    }
                    peer->buffer_.remove(0, used);
                    const QPointer<PeerConnection> alive(peer);
                    Q_EMIT pathsReceived(paths);
                    if (!alive)
                        return; // the receiver ended the server
                }
            }
            if (done) {
                strangers_ -= peer->stranger_ ? 1 : 0;
                peer->notifier_->setEnabled(false);
                peer->deleteLater();
            }
        });
    }
}

bool fncForwardToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs)
{
    sockaddr_un address{};
    if (!fncSocketAddress(name, address))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    const Fd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = owned.get();
    if (fd < 0)
        return false;
    // A running instance whose queue is full (a window that does not answer)
    // says "again" until the time is up.
    while (::connect(fd, asAddress(address), sizeof address) != 0) {
        if (errno == EISCONN)
            break;
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
            return false;
        ::poll(nullptr, 0, deadline.isForever() ? 10 : int(qMin<qint64>(deadline.remainingTime(), 10)));
    }
    // Whoever listens there must be this user: another one would learn which files we open.
    if (!samePeer(fd))
        return false;
    // Handed over once the socket holds them; no answer is awaited, so that a
    // window of this same process (as in the tests) can take them too.
    const QByteArray message = fncEncodePaths(paths);
    qint64 sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if ((n < 0 && errno != EAGAIN) || deadline.hasExpired())
            return false;
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return true;
}
