// Owner-only trace and capture files.
#include "PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes fd keeping errno (error when non-zero, else the current errno); returns null.
std::FILE *refuse(int fd, int error = 0) {
    const int saved = error != 0 ? error : errno;
    ::close(fd);
    errno = saved;
    return nullptr;
}

}  // namespace

std::FILE *openPrivateFile(const char *path, bool append, int buffering) {
    // Never truncated by the open: an existing file is judged first. Non-blocking so that
    // a FIFO planted at the path cannot stall the open.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0);
    int fd = ::open(path, flags, 0600);
    if (fd < 0) return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0) return refuse(fd);
    if (!S_ISREG(status.st_mode)) return refuse(fd, EINVAL);
    if (status.st_uid != ::geteuid() || status.st_nlink != 1) return refuse(fd, EPERM);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) return refuse(fd);
    if (!append && status.st_size != 0 && ::ftruncate(fd, 0) != 0) return refuse(fd);
    std::FILE *stream = ::fdopen(fd, append ? "a" : "w");
    if (stream == nullptr) return refuse(fd);
    std::setvbuf(stream, nullptr, buffering, 0);
    return stream;
}
