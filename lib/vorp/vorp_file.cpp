// Opening and closing the activity-log file. The file is shared by the installation's
// processes (all of one user): it is appended to only when it is that user's regular file
// with this one name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "hal/hal.h"
#include "vorp/vorp_io.h"
#include "vorp/vorp_process.h"

VorpIo &vorp_io() {
    static VorpIo io;
    return io;
}

std::string vorp_default_path() {
    const char *tmp = get_qve_tmp();
    char path[4096];
    std::snprintf(path, sizeof path, "%s/vorp.%d", tmp != nullptr ? tmp : "/tmp", static_cast<int>(getpid()));
    return path;
}

std::string vorp_append_path() {
    const char *path = vorp_process().vorplog;
    return path != nullptr && *path != '\0' ? std::string(path) : vorp_default_path();
}

namespace {

// Why a file found at the path is not appended to; empty when it may be.
std::string refusal_of(const struct stat &st) {
    char reason[96] = "";
    if (S_ISLNK(st.st_mode))
        std::snprintf(reason, sizeof reason, "a symbolic link");
    else if (!S_ISREG(st.st_mode))
        std::snprintf(reason, sizeof reason, "not a regular file");
    else if (st.st_uid != geteuid())
        std::snprintf(reason, sizeof reason, "owned by uid %u, not by uid %u", static_cast<unsigned>(st.st_uid),
                      static_cast<unsigned>(geteuid()));
    else if (st.st_nlink != 1)
        std::snprintf(reason, sizeof reason, "%lu links", static_cast<unsigned long>(st.st_nlink));
    return reason;
}

// The records of a refused file are lost, so the refusal says why. It is said once: after a
// failed open nothing more is tried in the process.
void report_refusal(const std::string &path, const std::string &reason) {
    LOG_MESG("vorp", LOG_DEST_FILE | LOG_WARNING, "Activity log '%s' refused (%s): its records are dropped",
             path.c_str(), reason.c_str());
}

}  // namespace

int vorp_open_append(const std::string &path) {
    int fd = HAL_openPrivateFile(path.c_str(), HAL_PRIVATE_APPEND);
    if (fd >= 0) return fd;
    // Often a file of another user sharing the path: name what is there.
    const int error = errno;
    struct stat st {};
    std::string reason = lstat(path.c_str(), &st) == 0 ? refusal_of(st) : std::string();
    report_refusal(path, reason.empty() ? std::strerror(error) : reason);
    return -1;
}

int vorp_open_read(const std::string &path) {
    int fd = path.empty() ? fcntl(0, F_DUPFD_CLOEXEC, 3)
                          : open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (path.empty()) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, 0);
    return fd;
}

extern "C" void vorp_io_exit(void) {
    VorpIo &io = vorp_io();
    if (io.fd >= 0) close(io.fd);
    io.fd = -1;
    io.mode = VORP_IO_CLOSED;
}

extern "C" const char *vorp_get_file_name(void) {
    const char *path = vorp_process().vorplog;
    return path != nullptr ? path : "";
}

extern "C" int change_res_vorplog(void) {
    VorpIo &io = vorp_io();
    int mode = io.mode;
    if (io.fd >= 0) {
        vorp_io_exit();
        std::string path = mode == VORP_IO_READING ? std::string(vorp_get_file_name()) : vorp_append_path();
        io.fd = mode == VORP_IO_READING ? vorp_open_read(path) : vorp_open_append(path);
        io.mode = io.fd >= 0 ? mode : VORP_IO_FAILED;
    }
    if (vorp_process().logfile_changed != nullptr) vorp_process().logfile_changed(vorp_get_file_name());
    return 0;
}
