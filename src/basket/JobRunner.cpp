#include "basket/JobRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

namespace {

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

void subRunJob(const std::function<void()>& work)
{
    if (!QCoreApplication::instance() || !onWindowThread()) {
        work();
        return;
    }
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("output job"));
    QEventLoop loop;
    // Queued to this thread: posted even when the job ends before the loop starts.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    if (error)
        std::rethrow_exception(error);
}

void subOnWindowThread(const std::function<void()>& fn)
{
    if (onWindowThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}
