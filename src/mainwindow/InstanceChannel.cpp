#include "mainwindow/InstanceChannel.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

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

} // namespace

InstanceServer::InstanceServer(const QString& name, QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    // The runtime folder is the user's own; the socket is too.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder gets here, so a socket already there is a crashed instance's.
    if (!server_->listen(name)) {
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
    socket.write(fncEncodePaths(paths));
    // Handed over once the socket holds them; no answer is awaited, so that a
    // window of this same process (as in the tests) can take them too.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    return true;
}
