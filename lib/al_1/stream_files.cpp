// File operations by name: each name is exploded to its first candidate and served by the
// host, or by the file server when it names another host.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"
#include "hal/hal.h"

namespace {

// Serves file operations by name, such as stat, access, mkdir and unlink, and a few queries on
// open streams. The functions that take a name mostly follow one path: Target resolves it to its
// first candidate, then the call goes to stream_remote_ops for a remote path, or to the HAL or the
// system for a local one. stream_stat_with_explode instead tries candidate after candidate until
// one can be examined. The functions that take a stream choose by its flags. Success is 0 in some
// functions and 1 in others, so check each before testing its result.
constexpr size_t PATH_SIZE = 1024;

// The first candidate of a name, or why there is none.
struct Target {
    char path[PATH_SIZE];
    bool ok;
    bool remote;
    Target(const char *caller, const char *name) {
        ok = stream_first_candidate(caller, name, path, sizeof path);
        // Test ok first: after a failed resolution remote is false as well, which would pass for a
        // local path.
        remote = ok && stream_is_remote_name(path);
    }
};

// A remote operation when no file server can be reached.
int unreachable() {
    errno = ENOENT;
    return -1;
}

int stat_candidate(const char *candidate, void *argument) {
    struct stat *st = static_cast<struct stat *>(argument);
    int rc = stream_is_remote_name(candidate)
                 ? (stream_remote_ops ? stream_remote_ops->stat(candidate, st) : unreachable())
                 : stat(candidate, st);
    // Answering 0 sends the explosion on to the next candidate, so a failed stat is no error yet;
    // 1 stops it at this name.
    if (rc != 0) return 0;
    stream_remember_name(candidate);
    return 1;
}

// Creates the missing directories of a local path: 1 made, 0 already there, -1 failed.
int make_directories(const std::string &path) {
    // An existing directory ends the recursion. For /a/b/c with only /a present, the calls climb
    // to /a, then make /a/b and /a/b/c on the way back.
    if (HAL_isDirectory(path.c_str())) return 0;
    size_t slash = path.find_last_of('/');
    // A slash at position 0 is the root, which is never created, and a name without a slash has no
    // parent to make.
    if (slash != std::string::npos && slash > 0) {
        if (make_directories(path.substr(0, slash)) < 0) return -1;
    }
    // EEXIST is accepted when a directory stands there by now, for instance one made by another
    // process since the check above. A plain file of that name is still a failure.
    if (mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && HAL_isDirectory(path.c_str()))) return -1;
    return 1;
}

}  // namespace

extern "C" int stream_stat(const char *name, struct stat *st) {
    Target t("stream_stat", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->stat(t.path, st) : unreachable();
    return stat(t.path, st);
}

extern "C" int stream_stat_with_explode(const char *name, struct stat *st) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    int rc = stream_explode_each("stream_stat_with_explode", name, stat_candidate, st);
    // The visitor's 1 means a hit and -1 that the name gave no candidate. A 0 means all candidates
    // failed, and errno is not set here for that case.
    if (rc == 1) return 0;
    if (rc == -1) errno = EINVAL;
    return -1;
}

extern "C" int stream_fstat(Stream *stream, struct stat *st) {
    // The server gets the whole stream, not its handle. Below, the handle is used as a descriptor
    // only after stream_has_own_fd has confirmed that it is one.
    if (stream->flags & SF_REMOTE) return stream_remote_ops ? stream_remote_ops->fstat(stream, st) : unreachable();
    if (!stream_has_own_fd(stream)) {
        errno = EBADF;
        return -1;
    }
    return fstat(static_cast<int>(stream->handle), st);
}

extern "C" int stream_chmod(const char *name, int mode) {
    Target t("stream_chmod", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->chmod(t.path, mode) : unreachable();
    return HAL_chmod(t.path, mode);
}

extern "C" int stream_chown(const char *name, const char *owner, const char *group) {
    Target t("stream_chown", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->chown(t.path, owner, group) : unreachable();
    return HAL_chown(t.path, owner, group);
}

extern "C" int stream_access(const char *name, int mode) {
    Target t("stream_access", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->access(t.path, mode) : unreachable();
    return HAL_access(t.path, mode);
}

extern "C" int stream_mkdir(const char *name) {
    Target t("stream_mkdir", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->mkdir(t.path) : unreachable();
    std::string path = t.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return make_directories(path);
}

extern "C" int stream_rmdir(const char *name) {
    Target t("stream_rmdir", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->rmdir(t.path) : unreachable();
    return HAL_rmdir(t.path) == 0 ? 1 : -1;
}

extern "C" int stream_unlink(const char *name) {
    Target t("stream_unlink", name);
    if (!t.ok) return -1;
    if (t.remote) return stream_remote_ops ? stream_remote_ops->unlink(t.path) : unreachable();
    return unlink(t.path);
}

extern "C" int stream_rm(const char *name) {
    Target t("stream_rm", name);
    if (!t.ok) return -1;
    // The server's 0 is turned into 1, the success value of this function for local names too;
    // transfer() in the copying code tests for exactly 1.
    if (t.remote) return stream_remote_ops && stream_remote_ops->unlink(t.path) == 0 ? 1 : -1;
    return HAL_rm(t.path) == 0 ? 1 : -1;
}

extern "C" int stream_diskinfo(const char *name, char *text, int text_size, int *value1, long *value2) {
    Target t("stream_diskinfo", name);
    if (!t.ok) return -1;
    if (t.remote)
        return stream_remote_ops ? stream_remote_ops->diskinfo(t.path, text, text_size, value1, value2) : unreachable();
#ifdef _WIN32
    // The drive's kind, volume name and serial number.
    unsigned long serial = 0;
    int kind = 0;
    int result = hal_win_drive_info(t.path, &kind, text, text_size, &serial);
    // Either result pointer may be null when the caller does not want that value.
    if (value1 != nullptr) *value1 = kind;
    if (value2 != nullptr) *value2 = static_cast<long>(serial);
    return result;
#else
    return HAL_diskinfo();
#endif
}

extern "C" int stream_isBinModeCompatible(Stream *stream) {
    // IPC streams are ruled out before the remote test, so the server is not asked about them.
    if (stream->flags & (SF_IPC_CHANNEL | SF_IPC_KIND_1 | SF_IPC_KIND_2 | SF_IPC_KIND_3)) return 0;
    if (stream->flags & SF_REMOTE) return stream_remote_ops ? stream_remote_ops->binary_mode(stream) : unreachable();
    return 1;
}
