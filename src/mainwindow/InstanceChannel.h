#pragma once
// How a second start reaches the running window: the running one listens on a
// local socket beside its instance lock; a second start that is refused hands
// its arguments over and ends.
#include <QObject>
#include <QStringList>

class QLocalServer;

class InstanceServer : public QObject {
    Q_OBJECT
public:
    // Listens under name (a socket path); a socket left by a crashed instance is replaced.
    InstanceServer(const QString& name, QObject* parent);
    bool listening() const;

Q_SIGNALS:
    // The absolute paths (or addresses) a second start was given.
    void pathsReceived(const QStringList& paths);

private:
    QLocalServer* server_ = nullptr;
};

// Hands paths to the instance listening under name; false when none took them.
bool fncForwardToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs = 3000);
