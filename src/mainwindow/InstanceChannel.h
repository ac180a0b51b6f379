#pragma once
// How a second start reaches the running window: the running one listens on a
// local socket beside its instance lock; a second start that is refused hands
// its arguments over and ends.
#include "engine/Fd.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

class InstanceServer : public QObject {
    Q_OBJECT
public:
    // Listens under name (a socket path); a socket left by a crashed instance is replaced.
    InstanceServer(const QString& name, QObject* parent);
    // The socket file goes with it, unless another instance has put its own in its place.
    ~InstanceServer() override;
    bool listening() const;
    // False while the process is out of descriptors: peers wait in the queue
    // and are taken a little later.
    bool accepting() const;

Q_SIGNALS:
    // The absolute paths (or addresses) a second start was given.
    void pathsReceived(const QStringList& paths);

private:
    void acceptPending();

    Fd fd_;
    QSocketNotifier* notifier_ = nullptr;
    QString path_;
    quint64 device_ = 0, inode_ = 0;
    int strangers_ = 0; // other users' connections being drained
};

// Hands paths to the instance listening under name; false when none took them.
bool fncForwardToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs = 3000);

// The folder that holds the instance lock and socket: runtimeDir (the
// session's XDG_RUNTIME_DIR) when it is a real folder of this user's that no
// one else may enter, else "run" in the program folder, made so. Another user
// who can make or enter the folder could hold the lock, or listen in our
// place and receive the paths. Empty when neither is private.
QString fncInstanceFolder(const QString& runtimeDir, const QString& programFolder);

// The single-instance lock: a file of ours held with flock, so the lock goes
// with the process however it ends. A file in its place that is not ours (or
// a link) is removed, never obeyed.
class InstanceLock {
public:
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when another instance of this user holds it.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    Fd fd_;
    bool heldElsewhere_ = false;
};

// The user of the process at the other end of a connected local socket; -1 when it cannot be told.
qint64 fncPeerUid(qintptr socketDescriptor);
