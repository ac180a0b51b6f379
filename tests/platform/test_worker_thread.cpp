// The one worker runner: where the work runs, what it raised, and a quit
// while the caller waits.
#include "engine/RuntimeError.h"
#include "engine/WorkerThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>

namespace {
QThread* appThread() { return QCoreApplication::instance()->thread(); }

// Runs fn on the application's thread and waits for it, as a worker hands work over.
void onAppThread(const std::function<void()>& fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}
} // namespace

TEST(WorkerThread, WorkRunsOnAWorkerWhileTheCallerAnswersAndItsErrorComesBack)
{
    QThread* ranOn = nullptr;
    bool answered = false;
    try {
        subRunOnWorker(
            [&] {
                ranOn = QThread::currentThread();
                // Returns only when the caller's thread delivers it.
                onAppThread([&] { answered = true; });
                RAISE_ERROR(53, QStringLiteral("File not found: scan.tif"));
            },
            QStringLiteral("test work"));
        ADD_FAILURE() << "the work's error was not raised again";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.description(), QStringLiteral("File not found: scan.tif"));
    }
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, appThread());
    EXPECT_TRUE(answered);
}

TEST(WorkerThread, OffTheApplicationThreadWorkRunsAtOnceOnTheCallersThread)
{
    QThread* caller = nullptr;
    QThread* ranOn = nullptr;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        caller = QThread::currentThread();
        subRunOnWorker([&] { ranOn = QThread::currentThread(); }, QStringLiteral("test work"));
    }));
    thread->start();
    thread->wait();
    EXPECT_NE(caller, nullptr);
    EXPECT_EQ(ranOn, caller);
}

// An application that quits ends the caller's loop while the work goes on:
// the work is told to stop, and what it then waits on is still delivered, so
// the caller returns instead of hanging.
TEST(WorkerThread, AQuitWhileWaitingStopsTheWorkAndStillDeliversWhatItWaitsOn)
{
    std::mutex mutex;
    std::condition_variable told;
    bool stopAsked = false;
    bool stopSeen = false;
    bool deliveredAfterQuit = false;
    subRunOnWorker(
        [&] {
            onAppThread([] { QCoreApplication::exit(0); });
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Not a measure of speed: only a runner that never asks reaches it.
                stopSeen = told.wait_for(lock, std::chrono::minutes(3), [&] { return stopAsked; });
            }
            onAppThread([&] { deliveredAfterQuit = true; });
        },
        QStringLiteral("test work"),
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            stopAsked = true;
            told.notify_all();
        });
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(deliveredAfterQuit);
    // The quit is ended for the tests that follow: a run of the application's
    // own loop clears it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
