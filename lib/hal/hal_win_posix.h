// The POSIX names that the portable runtime files use, as MinGW's C library has them or
// as thin forms over Win32. The Windows build includes this header first in every file.
#pragma once

#ifdef _WIN32

// The C library's old share-mode open takes the name the runtime gives its stream open.
#define sopen hal_win_crt_sopen
#include <io.h>
#undef sopen

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <process.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utime.h>
#include <time.h>

typedef int uid_t;
typedef int gid_t;

// Descriptors are not inherited by started programs; Windows has no symbolic links that
// open follows into another user's file here, and files do not block.
#define O_CLOEXEC _O_NOINHERIT
#define O_NOFOLLOW 0
#define O_NOCTTY 0
#define O_NONBLOCK 0
#define S_ISLNK(mode) 0

// Descriptor flags: none that a Windows descriptor keeps, so F_SETFL changes nothing.
#define F_GETFL 3
#define F_SETFL 4
#define F_DUPFD_CLOEXEC 1030

// POSIX record locks, emulated over LockFileEx (al_fcntl.cpp); offsets are 64-bit.
#define F_GETLK 5
#define F_SETLK 6
#define F_SETLKW 7
#define F_UNLCK 0
#define F_RDLCK 1
#define F_WRLCK 2
struct flock {
    short l_type;
    short l_whence;
    int64_t l_start;
    int64_t l_len;
    int l_pid;
};

#ifdef __cplusplus
extern "C" int al_fcntl(struct flock *request, int fd, int command);
extern "C" int al_fcntl_close(int fd);
// The account name of the process (hal_win_process.cpp); null when it cannot be read.
extern "C" const char *hal_win_user_name(void);
// Whether started programs inherit the descriptor's handle (hal_win_process.cpp); 0 or -1.
extern "C" int hal_win_set_inheritance(int fd, int inherited);

// A drive's kind, volume name and serial number (hal_win_dir.cpp); 0, or -1 with errno.
int hal_win_drive_info(const char *root, int *kind, char *volume, int volume_size, unsigned long *serial);

// The console is the only terminal.
inline const char *ttyname(int fd) { return _isatty(fd) ? "CON" : nullptr; }
inline int fcntl(int fd, int command, struct flock *request) { return al_fcntl(request, fd, command); }
// F_GETFL, F_SETFL and F_DUPFD_CLOEXEC (a copy that started programs do not inherit).
inline int fcntl(int fd, int command, int /*argument*/ = 0) {
    if (command == F_GETFL || command == F_SETFL) return _get_osfhandle(fd) == -1 ? -1 : 0;
    if (command != F_DUPFD_CLOEXEC) {
        errno = EINVAL;
        return -1;
    }
    int copy = _dup(fd);
    if (copy >= 0) hal_win_set_inheritance(copy, 0);
    return copy;
}
// Windows files carry no POSIX owner: stat gives every file the owner 0, which is the
// process's own here; who may open them is the file's access-control list.
inline uid_t geteuid() { return 0; }
// The file grows to offset + length; Windows allocates the clusters of a file's size.
inline int posix_fallocate(int fd, int64_t offset, int64_t length) {
    int64_t size = _filelengthi64(fd);
    if (size < 0) return errno;
    return offset + length <= size ? 0 : _chsize_s(fd, offset + length);
}
inline struct tm *gmtime_r(const time_t *time, struct tm *result) {
    return gmtime_s(result, time) == 0 ? result : nullptr;
}
inline void *memrchr(const void *bytes, int c, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes) + n;
    while (n-- > 0)
        if (*--p == static_cast<unsigned char>(c)) return const_cast<unsigned char *>(p);
    return nullptr;
}
inline int lstat(const char *path, struct stat *status) { return stat(path, status); }
inline int mkdir(const char *path, int /*mode*/) { return _mkdir(path); }
inline int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif

#endif
