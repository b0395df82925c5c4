// Redirection of the standard streams to files, with the process-wide marks of what was redirected.
#include <fcntl.h>
#include <unistd.h>

#include "hal/hal.h"

extern "C" {
int std_in_redirected = 0;
int std_out_redirected = 0;
int std_err_redirected = 0;
}

namespace {

int create_file(const char *file) { return open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644); }

// Makes fd the standard descriptor target and closes it, unless the file opened on the
// target itself (when that standard descriptor was closed).
int replace(int fd, int target) {
    if (fd == target) return 0;
    int rc = dup2(fd, target) < 0 ? -1 : 0;
    close(fd);
    return rc;
}

}  // namespace

extern "C" int HAL_redir(const char *file) {
    int fd = create_file(file);
    if (fd < 0) return -1;
    std_out_redirected = 1;
    std_err_redirected = 1;
    if (fd != STDOUT_FILENO && dup2(fd, STDOUT_FILENO) < 0) {
        close(fd);
        return -1;
    }
    if (fd == STDOUT_FILENO) return dup2(fd, STDERR_FILENO) < 0 ? -1 : 0;
    return replace(fd, STDERR_FILENO);
}

extern "C" int HAL_redirect(int letter, const char *file) {
    switch (letter) {
        case 'i': {
            int fd = open(file, O_RDONLY);
            if (fd < 0) return -1;
            std_in_redirected = 1;
            return replace(fd, STDIN_FILENO);
        }
        case 'o':
        case 'e': {
            int fd = create_file(file);
            if (fd < 0) return -1;
            if (letter == 'o')
                std_out_redirected = 1;
            else
                std_err_redirected = 1;
            return replace(fd, letter == 'o' ? STDOUT_FILENO : STDERR_FILENO);
        }
        default: {
            // No standard stream is named: the file is only created.
            int fd = create_file(file);
            if (fd < 0) return -1;
            close(fd);
            return 0;
        }
    }
}
