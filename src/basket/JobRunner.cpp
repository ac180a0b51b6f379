#include "basket/JobRunner.h"

#include "foundation/StatusWindow.h"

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

std::function<void()>& jobStartHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setJobStartHookForTest(std::function<void()> hook) { jobStartHook() = std::move(hook); }

void subRunJob(const std::function<void()>& work)
{
    if (!QCoreApplication::instance() || !onWindowThread()) {
        work();
        return;
    }
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            if (jobStartHook())
                jobStartHook()();
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("output job"));
    QEventLoop loop;
    bool ended = false;
    // Queued to this thread: posted even when the job ends before the loop starts.
    QObject::connect(
        worker.get(), &QThread::finished, &loop,
        [&] {
            ended = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // An application that quits meanwhile ends every loop at once, this one
    // too, while the job may be waiting on this thread: it is stopped at its
    // next page and what it sends is delivered until it ends.
    if (!ended)
        CancelRequested = true;
    while (!ended) {
        QCoreApplication::sendPostedEvents();
        QThread::msleep(5);
    }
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
