#include "engine/WorkerThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

bool fncOnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void subRunOnWorker(const std::function<void()>& work, const QString& name, const std::function<void()>& stopSoon)
{
    if (!QCoreApplication::instance() || !fncOnApplicationThread()) {
        work();
        return;
    }
    // Out of a thread's function an error would end the program.
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    worker->setObjectName(name);
    QEventLoop loop;
    bool ended = false;
    // Queued to this thread: posted even when the work ends before the loop starts.
    QObject::connect(
        worker.get(), &QThread::finished, &loop,
        [&] {
            ended = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    worker->start();
    loop.exec();
    if (!ended && stopSoon)
        stopSoon();
    while (!ended) {
        QCoreApplication::sendPostedEvents();
        QThread::msleep(5);
    }
    worker->wait();
    if (error)
        std::rethrow_exception(error);
}
