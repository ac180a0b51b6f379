#include "engine/Fd.h"

#include <unistd.h>

void Fd::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int Fd::close()
{
    return fd_ < 0 ? 0 : ::close(release());
}
