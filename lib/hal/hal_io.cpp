// Descriptor reads and writes that ride over interrupted calls and short writes.
#include "hal/hal_io.h"

#include <cerrno>
#include <unistd.h>

extern "C" long hal_read(int fd, void *buffer, long length) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, static_cast<size_t>(length));
        if (n >= 0 || errno != EINTR) return n;
    }
}

extern "C" long hal_write_all(int fd, const void *data, long length) {
    const char *p = static_cast<const char *>(data);
    long left = length;
    // A short write moves on by what was taken: if 4 of 10 bytes go out, the next call starts at
    // the fifth with 6 left. A length of 0 or less writes nothing and is returned unchanged.
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        left -= n;
    }
    return length;
}
