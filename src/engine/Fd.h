#pragma once
// An open file descriptor with one owner: closed when the owner goes, by
// return or by throw. Moved, never copied, so no descriptor is closed twice.

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over; this owns none after.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the one held (unchecked) and takes fd.
    void reset(int fd = -1);
    // Closes now and says what close() said: 0, or -1 with errno set. A
    // write's error (a full disk on some file systems) may show only here.
    int close();

private:
    int fd_ = -1;
};
