// Reads a configuration file of the transport, refusing anything but a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "al_1/secret_wipe.h"
#include "nw_1/ipc_names.h"

long file_change_stamp(const struct stat &st) {
#ifdef _WIN32
    // long has 32 bits there: whole seconds, which serve the comparison as well.
    return static_cast<long>(st.st_mtime);
#else
    return static_cast<long>(st.st_mtim.tv_sec) * 1000000000L + st.st_mtim.tv_nsec;
#endif
}

bool read_regular_file(const char *path, std::string *text, long *mtime_ns, long *size) {
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    // The text may hold enciphered passwords: it is read into room made for it at once, and
    // the buffer on the way is wiped.
    text->clear();
    text->reserve(static_cast<size_t>(st.st_size));
    char buffer[4096];
    long got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(got));
    int saved = errno;
    wipe_secret(buffer, sizeof buffer);
    close(fd);
    if (got < 0) {
        errno = saved;
        return false;
    }
    *mtime_ns = file_change_stamp(st);
    *size = static_cast<long>(st.st_size);
    return true;
}
