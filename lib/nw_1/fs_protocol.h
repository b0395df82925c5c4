// The file-server protocol: request codes and the stat record, shared by the client of
// remote files and the file-server stand-in.
#pragma once

#include <sys/stat.h>

struct Stream;

enum FsRequest : int {
    FS_OPEN = 100,
    FS_CLOSE = 101,
    FS_READ = 102,
    FS_WRITE = 103,
    FS_SEEK = 104,
    FS_ACCESS = 105,
    FS_MKDIR = 106,
    FS_STAT = 107,
    FS_FSTAT = 108,
    FS_REMOVE = 109,
    FS_LOCK = 111,
    FS_UNLOCK = 112,
    FS_TESTLOCK = 113,
    FS_CHMOD = 115,
    FS_MOVE = 116,
    FS_RMDIR = 117,
    FS_CHOWN = 119,
    FS_OPENDIR = 120,
    FS_OPENTREE = 121,
    FS_READDIR = 122,
    FS_REWINDDIR = 123,
    FS_CLOSEDIR = 124,
    FS_DISKINFO = 125,
    FS_COPY = 126,
    FS_END = 127,
    FS_BINMODE = 128,
};

// Permissions sent with an open that creates.
constexpr int FS_CREATE_PERMISSIONS = 0666;
// The kind mask of a directory read when the caller gives none.
constexpr int FS_DEFAULT_KIND_MASK = 5;
// The largest block one read or write request carries; longer requests are split.
constexpr long FS_MAX_TRANSFER = 1L << 20;

// The 36-byte stat record: mode, inode, device, (ignored), links, uid, gid, size, atime,
// mtime, ctime. 0, or -1 when the stream refused or cut the record short.
int fs_write_stat(Stream *out, const struct stat &st);
int fs_read_stat(Stream *in, struct stat *st);
