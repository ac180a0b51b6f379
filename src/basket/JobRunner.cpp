#include "basket/JobRunner.h"

#include "engine/WorkerThread.h"
#include "foundation/StatusWindow.h"

#include <QCoreApplication>

namespace {
std::function<void()>& jobStartHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setJobStartHookForTest(std::function<void()> hook) { jobStartHook() = std::move(hook); }

void subRunJob(const std::function<void()>& work)
{
    // Off the window thread the job runs at once, and is not held by the test hook.
    if (!QCoreApplication::instance() || !fncOnApplicationThread()) {
        work();
        return;
    }
    // A job stopped by a quitting application is cancelled at its next page.
    subRunOnWorker(
        [&] {
            if (jobStartHook())
                jobStartHook()();
            work();
        },
        QStringLiteral("output job"), [] { CancelRequested = true; });
}

void subOnWindowThread(const std::function<void()>& fn)
{
    if (fncOnApplicationThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}
