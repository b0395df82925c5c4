// Host services: thin wrappers over the operating system for directories, the clock,
// file copying and moving, access checks and redirection of the standard streams.
#pragma once

#include <cstddef>

struct stat;

// Wall-clock time.
struct HAL_clock {
    int seconds;
    int nanoseconds;
};

// Entry types; also the bits of a type mask.
enum HalEntryType : int {
    HAL_TYPE_DIRECTORY = 1,
    HAL_TYPE_OTHER = 2,
    HAL_TYPE_REGULAR = 4,
    HAL_TYPE_SYMLINK = 8,  // only when links are not followed
};

// Access bits of an entry for the current user.
enum HalAccess : int {
    HAL_ACCESS_READ = 1,
    HAL_ACCESS_WRITE = 2,
    HAL_ACCESS_EXECUTE = 4,
};

// How HAL_openPrivateFile opens: one of NEW, APPEND and TRUNCATE, NARROW with the last two.
enum HalPrivateOpen : int {
    HAL_PRIVATE_NEW = 1,       // made by this call, for reading and writing; EEXIST when the name is taken
    HAL_PRIVATE_APPEND = 2,    // for appending, made when missing; every write goes whole to the end
    HAL_PRIVATE_TRUNCATE = 4,  // for writing from the start, made when missing
    HAL_PRIVATE_NARROW = 8,    // an existing file's access narrowed to its owner as well
};

// Number of directory walk slots.
constexpr int HAL_DIR_SLOTS = 64;
// Type mask of the plain walks: directories and regular files.
constexpr int HAL_DEFAULT_MASK = HAL_TYPE_DIRECTORY | HAL_TYPE_REGULAR;
// The path that stands for the list of file-system roots.
#define HAL_ROOTS_PATH "\\\\."

// What a walk hands out for one entry; the name is stored right behind the record.
struct HalDirEntry {
    int type;
    int name_length;
    int access;
    long size;  // size of a regular file, else 0
    char *name;
};

// Allocates one entry block; the block must be releasable with mal_free.
typedef void *(*HalAllocFn)(long size);

extern "C" {

extern int std_in_redirected;
extern int std_out_redirected;
extern int std_err_redirected;

int HAL_getclock(HAL_clock *clock);
int HAL_getUnrelatedClock(HAL_clock *clock);
// Milliseconds since the first call (which answers 0).
long HAL_mtime(void);

// Login name of the real user, into buffer (size bytes) or a static buffer; null when unknown.
char *HAL_CurUserName(char *buffer, int size);

// Directory walks: a slot, or -1 no free slot (EMFILE), -2 not a directory, -4 depth exhausted.
int HAL_opendir(const char *path, HalAllocFn alloc);
int HAL_opendirExt(const char *path, HalAllocFn alloc, int mask);
int HAL_opentree(const char *path, HalAllocFn alloc, int depth);
int HAL_opentreeExt(const char *path, HalAllocFn alloc, int depth, int mask);
HalDirEntry *HAL_readdir(int slot, int mask);
int HAL_rewinddir(int slot);
int HAL_closedir(int slot);

int HAL_diskinfo(void);
int HAL_rmdir(const char *path);
int HAL_rm(const char *path);
int HAL_symlink(const char *target, const char *path);
int HAL_readlink(const char *path, char *buffer, int size);
int HAL_isDirectory(const char *path);
// Opens path (open flags, O_CLOEXEC added) only when it is a regular file: the open does
// not block, so a FIFO or device in its place cannot stall the caller. Returns the
// descriptor (blocking again) and fills status when given; -1 with errno on failure,
// EINVAL when the path names something other than a regular file.
int HAL_openRegularFile(const char *path, int flags, struct stat *status);
// Opens a file that only the user may read: created with mode 0600 (on Windows with the user
// as its owner and a protected access list that lets in the owner alone), never through a
// link. An existing file (APPEND, TRUNCATE) is judged before anything in it changes: it must
// be a regular file of the effective user with one link; it is then narrowed when asked and
// truncated for TRUNCATE. Returns the descriptor (not inherited by started programs), or -1
// with errno: EEXIST a NEW name taken, EINVAL not a regular file (a folder: EISDIR on Linux)
// or bad flags, EPERM another user's or a hard-linked file, ELOOP a symbolic link, else the
// system's reason (ENXIO a FIFO without a reader on Linux).
int HAL_openPrivateFile(const char *path, int flags);
int HAL_mv(const char *source, const char *destination);
int HAL_cp(const char *source, const char *destination);
int HAL_chown(const char *path, const char *user, const char *group);
int HAL_chmod(const char *path, int mode);
int HAL_access(const char *path, int mode);
int HAL_access_ex(const char *path, int mode, int compatibility);

int HAL_redir(const char *file);
int HAL_redirect(int letter, const char *file);

}  // extern "C"
