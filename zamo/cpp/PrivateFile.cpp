// Owner-only trace and capture files.
#include "PrivateFile.h"

#include <unistd.h>

#include <cerrno>

#include "hal/hal.h"

// Wraps the descriptor from HAL_openPrivateFile in a stdio stream; errno is saved around close,
// which may overwrite the reason fdopen failed, and setvbuf has to precede any other use of the
// stream.
std::FILE *openPrivateFile(const char *path, bool append, int buffering) {
    int fd = HAL_openPrivateFile(path, (append ? HAL_PRIVATE_APPEND : HAL_PRIVATE_TRUNCATE) | HAL_PRIVATE_NARROW);
    if (fd < 0) return nullptr;
    std::FILE *stream = ::fdopen(fd, append ? "a" : "w");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::setvbuf(stream, nullptr, buffering, 0);
    return stream;
}
