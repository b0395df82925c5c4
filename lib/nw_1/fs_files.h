// The operations of the file-server client that the stream layer calls.
#pragma once

#include <cstdint>
#include <sys/stat.h>

struct Stream;

extern "C" {
// One request each on a remote stream's handle: what the answer carries (the length, the
// count written, the new offset, 0), or -1 with errno from the status (EBADF once closed,
// EIO when the server broke off).
long r_read(intptr_t handle, void *buffer, long count);
long r_write(intptr_t handle, const void *data, long count);
long r_lseek(intptr_t handle, long offset, int origin);
// Closes the server's descriptor and frees the handle.
int r_close(intptr_t handle);
}

// Opens candidate (host!path) on its server; whole_name is the credential-form name or null.
Stream *fs_open(const char *candidate, const char *whole_name, const char *mode, int buffer_size);
int fs_fstat(Stream *stream, struct stat *st);
// request 0 lock, 1 unlock, 2 test (the server's answer).
int fs_lock(Stream *stream, int request, int kind, long start, long length);
int fs_binary_mode(Stream *stream);

// Operations by name (0, or -1 with errno; ENOENT when no server can be reached for the
// stat, mode, owner, disk and copy operations).
int fs_stat(const char *name, struct stat *st);
int fs_chmod(const char *name, int mode);
int fs_chown(const char *name, const char *owner, const char *group);
int fs_access(const char *name, int mode);
int fs_mkdir(const char *name);
int fs_rmdir(const char *name);
int fs_unlink(const char *name);
int fs_diskinfo(const char *name, char *text, int text_size, int *value1, long *value2);
void *fs_opendir(const char *name, int depth);
const char *fs_readdir(void *dir, int kind_mask, int *kind, long *value1, long *value2);
int fs_rewinddir(void *dir);
int fs_closedir(void *dir);
// 0, -3 refused; -1 with EXDEV when the names are not on one server, with ENOENT when it
// cannot be reached.
int fs_copy(const char *from, const char *to, int move);
