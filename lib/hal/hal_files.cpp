// File operations of the host: remove, links, copy, move, owner and permission changes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "hal/hal.h"
#include "hal/hal_io.h"

#ifndef _WIN32
// Stub for the non-Windows build: it fails with ENOSYS whatever the state of the disks.
extern "C" int HAL_diskinfo(void) {
    errno = ENOSYS;
    return -1;
}
#endif

extern "C" int HAL_openRegularFile(const char *path, int flags, struct stat *status) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no peer. The type check follows on
    // the descriptor, not the path, so it judges the very file that was opened even if the path is
    // replaced meanwhile.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat own;
    // The caller may pass null for status; the result of fstat then goes to a local that is
    // dropped.
    struct stat &info = status != nullptr ? *status : own;
    const int refused = fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EINVAL : 0;
    if (refused != 0) {
        close(fd);
        // Set after close, because close may change errno and the caller needs the reason for the
        // refusal.
        errno = refused;
        return -1;
    }
#ifndef _WIN32
    // O_NONBLOCK was added only for the open, so it is taken off again unless the caller asked for
    // it.
    if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

extern "C" int HAL_rmdir(const char *path) { return rmdir(path); }
extern "C" int HAL_rm(const char *path) { return remove(path); }
#ifdef _WIN32
// Links need a privilege on Windows, and files have no POSIX owner.
extern "C" int HAL_symlink(const char *, const char *) {
    errno = ENOSYS;
    return -1;
}

extern "C" int HAL_readlink(const char *, char *, int) {
    errno = ENOSYS;
    return -1;
}
#else
extern "C" int HAL_symlink(const char *target, const char *path) { return symlink(target, path); }

extern "C" int HAL_readlink(const char *path, char *buffer, int size) {
    if (size <= 0) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n = readlink(path, buffer, static_cast<size_t>(size));
    if (n < 0) return -1;
    // readlink neither terminates the text nor reports that it cut it, so a result that nearly
    // fills the buffer is refused: with size 8, a target of 6 bytes is accepted and one of 7 gives
    // ENAMETOOLONG.
    if (n >= size - 1) {
        errno = ENAMETOOLONG;
        return -1;
    }
    buffer[n] = '\0';
    return static_cast<int>(n);
}
#endif

// stat follows links, so a link to a directory counts as one; a path that cannot be examined gives
// 0.
extern "C" int HAL_isDirectory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

extern "C" int HAL_cp(const char *source, const char *destination) {
    // Must come before the opens: O_TRUNC on the destination would empty the source before a byte
    // was read. Nothing is copied and the result is 0, with errno set to EPERM.
    if (strcmp(source, destination) == 0) {
        errno = EPERM;
        return 0;
    }
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    int out = open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return -1;
    }
    char block[4096];
    long n;
    // The loop leaves n at 0 only at the end of the input. A failed read leaves it negative and a
    // failed write leaves the positive count of the block, so n != 0 below covers both failures.
    while ((n = hal_read(in, block, sizeof block)) > 0)
        if (hal_write_all(out, block, n) != n) break;
    int saved = errno;
    close(in);
    // The result of this close counts, since some file systems report a failed write only here.
    // When it fails, its errno is reported instead of the one saved above.
    bool closed = close(out) == 0;
    if (n != 0 || !closed) {
        if (closed) errno = saved;
        // Saved again because unlink, which removes the incomplete copy, may overwrite errno.
        saved = errno;
        unlink(destination);
        errno = saved;
        return -1;
    }
    return 0;
}

extern "C" int HAL_mv(const char *source, const char *destination) {
    if (access(source, F_OK) != 0 || access(source, W_OK) != 0) return -1;
    if (strcmp(source, destination) == 0) {
        errno = EINVAL;
        return -1;
    }
    // rename replaces an existing destination in one step, so nothing is removed beforehand.
#ifdef _WIN32
    if (MoveFileExA(source, destination, MOVEFILE_REPLACE_EXISTING)) return 0;
    // Windows errors are reduced to two errno values so that the EXDEV test below serves both
    // builds.
    errno = GetLastError() == ERROR_NOT_SAME_DEVICE ? EXDEV : EACCES;
#else
    if (rename(source, destination) == 0) return 0;
#endif
    // Only a move between file systems falls back to copying. The source is removed last, so a
    // failed copy leaves it in place; if the removal itself fails, both files remain and the
    // result is -1.
    if (errno != EXDEV) return -1;
    if (HAL_cp(source, destination) != 0) return -1;
    return remove(source) == 0 ? 0 : -1;
}

#ifdef _WIN32
extern "C" int HAL_chown(const char *, const char *, const char *) {
    errno = ENOSYS;
    return -1;
}
#else
extern "C" int HAL_chown(const char *path, const char *user, const char *group) {
    // An id of -1 tells chown to leave that owner or group as it is, which is what a null or empty
    // name selects.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (user && *user) {
        const passwd *pw = getpwnam(user);
        if (!pw) {
            errno = EINVAL;
            return -1;
        }
        uid = pw->pw_uid;
    }
    if (group && *group) {
        const struct group *gr = getgrnam(group);
        if (!gr) {
            errno = EINVAL;
            return -1;
        }
        gid = gr->gr_gid;
    }
    return chown(path, uid, gid);
}
#endif

// The mask keeps the permission, set-id and sticky bits and drops the file type, so a st_mode of
// 0100644 is applied as 0644.
extern "C" int HAL_chmod(const char *path, int mode) { return chmod(path, static_cast<mode_t>(mode & 07777)); }
