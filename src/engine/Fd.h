#pragma once
// An open file descriptor with one owner: closed when the owner goes, by
// return or by throw. Moved, never copied, so no descriptor is closed twice.
#include <dirent.h>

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

// An open folder stream (opendir, fdopendir) with one owner, closed as Fd is.
class DirStream {
public:
    explicit DirStream(DIR* d = nullptr) : d_(d) {}
    ~DirStream();
    DirStream(DirStream&& other) noexcept : d_(other.d_) { other.d_ = nullptr; }
    DirStream& operator=(DirStream&&) = delete;
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }

private:
    DIR* d_;
};
