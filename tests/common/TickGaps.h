#pragma once
// Whether the window thread answers while something runs: a 20 ms timer on
// it, and the widest gap between its ticks (the time from the last tick to
// stop() counts too). onTick runs at each tick, on the window thread.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

class TickGaps {
public:
    explicit TickGaps(std::function<void()> onTick = {}) : onTick_(std::move(onTick))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            if (last_ >= 0)
                widest_ = std::max(widest_, now - last_);
            last_ = now;
            ++ticks_;
            if (onTick_)
                onTick_();
        });
        clock_.start();
        timer_.start();
    }
    void stop()
    {
        timer_.stop();
        widest_ = std::max(widest_, clock_.elapsed() - std::max<qint64>(last_, 0));
    }
    qint64 widest() const { return widest_; }
    int ticks() const { return ticks_; }
    qint64 elapsed() const { return clock_.elapsed(); }

private:
    std::function<void()> onTick_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = -1, widest_ = 0;
    int ticks_ = 0;
};
