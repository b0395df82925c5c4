// Files only the user may read: created 0600 and never through a link; an existing one is
// taken only when it is the user's own regular file with one name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hal/hal_private_file.h"

namespace {

// Closes fd keeping errno (error when non-zero, else the current errno); returns -1.
int refuse(int fd, int error = 0) {
    const int saved = error != 0 ? error : errno;
    close(fd);
    errno = saved;
    return -1;
}

}  // namespace

extern "C" int HAL_openPrivateFile(const char *path, int flags) {
    const int kind = hal_private_kind(flags);
    if (kind == 0) {
        errno = EINVAL;
        return -1;
    }
    if (kind == HAL_PRIVATE_NEW) return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Never truncated by the open: an existing file is judged first. Non-blocking so that a
    // FIFO planted at the path cannot stall the open.
    const int append = kind == HAL_PRIVATE_APPEND ? O_APPEND : 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | append, 0600);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0) return refuse(fd);
    if (!S_ISREG(status.st_mode)) return refuse(fd, EINVAL);
    if (status.st_uid != geteuid() || status.st_nlink != 1) return refuse(fd, EPERM);
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return refuse(fd);
    if ((flags & HAL_PRIVATE_NARROW) && (status.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) return refuse(fd);
    if (kind == HAL_PRIVATE_TRUNCATE && status.st_size != 0 && ftruncate(fd, 0) != 0) return refuse(fd);
    return fd;
}
