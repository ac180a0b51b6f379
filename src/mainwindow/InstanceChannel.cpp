#include "mainwindow/InstanceChannel.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More than any command line holds: a peer that sends more is cut off.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;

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

// The paths once the whole message is in buffer; nothing while it is incomplete or damaged.
bool fncDecodePaths(const QByteArray& buffer, QStringList& paths)
{
    if (buffer.size() < 4)
        return false;
    QDataStream framed(buffer);
    quint32 size = 0;
    framed >> size;
    if (buffer.size() - 4 < qint64(size))
        return false;
    QDataStream in(buffer.mid(4, size));
    in.setVersion(QDataStream::Qt_6_0);
    in >> paths;
    return in.status() == QDataStream::Ok;
}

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
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != ELOOP)
            return; // no lock to be had: the start goes on without one
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            break;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        // Not ours, or a link: it says nothing about an instance of this user.
        qWarning().noquote()
            << QStringLiteral("The instance lock %1 is not this user's own file: it is removed.").arg(path);
        ::unlink(name.constData());
    }
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

InstanceServer::InstanceServer(const QString& name, QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    // The runtime folder is the user's own; the socket is too.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (name.isEmpty())
        return; // no private folder for it: this instance takes no paths from others
    // Only the lock holder gets here, so a socket already there is a crashed instance's.
    if (!server_->listen(name)) {
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!samePeer(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxMessageBytes) {
                    socket->abort();
                    return;
                }
                QStringList paths;
                if (!fncDecodePaths(*buffer, paths))
                    return;
                buffer->clear();
                Q_EMIT pathsReceived(paths);
            });
        }
    });
}

bool InstanceServer::listening() const { return server_->isListening(); }

bool fncForwardToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Whoever listens there must be this user: another one would learn which files we open.
    if (!samePeer(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(fncEncodePaths(paths));
    // Handed over once the socket holds them; no answer is awaited, so that a
    // window of this same process (as in the tests) can take them too.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    return true;
}
