#pragma once
// Whether the window thread answers while an output job runs, told by what
// runs where, not by a clock: the next job is held at its start, on its own
// thread, until the window thread has delivered a posted event and then a
// timer. A window thread busy with the job's work could deliver neither.
#include "basket/JobRunner.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class JobLatch {
public:
    // whileHeld runs on the window thread while the job waits at the latch.
    explicit JobLatch(std::function<void()> whileHeld = {}) : whileHeld_(std::move(whileHeld))
    {
        setJobStartHookForTest([this] { hold(); });
    }
    ~JobLatch() { setJobStartHookForTest({}); }
    JobLatch(const JobLatch&) = delete;
    JobLatch& operator=(const JobLatch&) = delete;

    // The job's work started on a thread other than the window's, and was held there.
    bool heldOffWindowThread() const { return held_ && !onWindowThread_; }
    // A posted event and a timer reached the window thread while the job was held.
    bool windowAnsweredWhileHeld() const { return posted_ && timerFired_; }

private:
    void hold()
    {
        // Only the next job: one started while it is held runs at once.
        if (taken_.exchange(true))
            return;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            // Waiting here would wait for ourselves.
            onWindowThread_ = true;
            return;
        }
        held_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                posted_ = true;
                QTimer::singleShot(0, QCoreApplication::instance(), [this] {
                    timerFired_ = true;
                    if (whileHeld_)
                        whileHeld_();
                    release();
                });
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(mutex_);
        // Not a measure of speed: only a window thread that never answers
        // reaches it, and the test then fails instead of hanging.
        released_.wait_for(lock, std::chrono::minutes(3), [this] { return open_; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

    std::function<void()> whileHeld_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::atomic<bool> taken_{false}, held_{false}, onWindowThread_{false}, posted_{false}, timerFired_{false};
};
