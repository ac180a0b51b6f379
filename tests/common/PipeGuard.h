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
