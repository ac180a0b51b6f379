#pragma once
// For tests on named pipes: whoever opens the pipe for reading is let go at
// once (it reads an empty file), so a fault shows as a failed check instead of
// a test that waits for ever; opened() tells whether anyone did.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

class PipeReaderGuard {
public:
    explicit PipeReaderGuard(const QString& fifo) : path_(QFile::encodeName(fifo)), thread_([this] { watch(); }) {}
    ~PipeReaderGuard()
    {
        stop_ = true;
        thread_.join();
    }
    PipeReaderGuard(const PipeReaderGuard&) = delete;
    PipeReaderGuard& operator=(const PipeReaderGuard&) = delete;
    bool opened() const { return opened_; }

private:
    void watch()
    {
        while (!stop_) {
            // Opening for writing without waiting succeeds only while a reader has it open.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const QByteArray path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_; // last: starts once the rest is set up
};

// For a run that must not open the pipes for good: once it has taken far
// longer than it ever should, whoever waits in open() on them is let go (and
// reads an empty file), so that a fault fails the test instead of hanging it.
// freed() tells whether that was needed. Opening a pipe without waiting
// (O_NONBLOCK) to find out what it is goes unnoticed here.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::vector<QString> fifos, std::chrono::seconds patience = std::chrono::seconds(30))
            : patience_(patience), thread_([this, fifos = std::move(fifos)] { watch(fifos); })
    {
    }
    ~PipeWatchdog() { finish(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;
    // The run is over: stops watching.
    void finish()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool freed() const { return freed_; }

private:
    void watch(const std::vector<QString>& fifos)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience_;
        while (!done_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done_) {
            for (const QString& fifo : fifos) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    freed_ = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const std::chrono::seconds patience_;
    std::atomic<bool> done_{false};
    std::atomic<bool> freed_{false};
    std::thread thread_; // last: starts once the rest is set up
};
