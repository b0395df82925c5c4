// The key file on POSIX: a regular file of the user or root that group and others may not write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kcrypt/key_file.h"

bool key_file_read_trusted(const char *path, std::string *text, long max_size) {
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
              (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size <= max_size;
    char buffer[4096];
    while (ok) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) ok = false;
        if (got <= 0) break;
        text->append(buffer, static_cast<size_t>(got));
        if (static_cast<long>(text->size()) > max_size) ok = false;
    }
    close(fd);
    return ok;
}
