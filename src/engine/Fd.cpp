/*
 * Closes what the owners hold; close() releases first, so the destructor closes nothing twice.
 */
#include "engine/Fd.h"

#include <dirent.h>
#include <unistd.h>

void Fd::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

DirStream::~DirStream()
{
    if (d_)
        ::closedir(d_);
}

int Fd::close()
{
    return fd_ < 0 ? 0 : ::close(release());
}
