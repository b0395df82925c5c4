// File-server requests on names and directory handles.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "al_1/mal.h"
#include "al_1/stream.h"
#include "nw_1/fs_files.h"
#include "nw_1/fs_protocol.h"
#include "nw_1/fs_server.h"

namespace {

// An open listing on a server. fs_readdir returns a pointer into entry, so a name holds only until
// the next read or fs_closedir. The server is looked up by id for each request, since it may have
// broken off in between.
struct RemoteDir {
    int server_id;
    int handle;
    char entry[1024];  // the last entry read
};

// Only buffers the start of a request: the path ends with a 0 byte, further fields may follow, and
// nothing is sent before fs_send.
void send_path(FsServer *s, int code, const char *path) {
    w_short(s->output, code);
    sputs(path, s->output);
    sputc(0, s->output);
}

// One request with a path and a status answer. unreachable_errno replaces the start's errno.
int path_request(const char *name, int code, int unreachable_errno, int mode = -1) {
    FsName parsed;
    FsServer *s = fs_host_node(name, &parsed);
    if (!s) {
        // With 0 the errno of fs_host_node stands, for example EHOSTUNREACH for a host remembered
        // as unreachable.
        if (unreachable_errno) errno = unreachable_errno;
        return -1;
    }
    send_path(s, code, parsed.path);
    // A negative mode means that the request has no such field. Callers mask real modes to 16
    // bits, so even -1 arrives as 65535 and is sent.
    if (mode >= 0) w_short(s->output, mode);
    return fs_send(s) && fs_status(s) ? 0 : -1;
}

RemoteDir *open_listing(const char *name, int depth) {
    FsName parsed;
    FsServer *s = fs_host_node(name, &parsed);
    if (!s) return nullptr;
    // A negative depth asks for a plain listing and is not sent; from 0 up the tree request is
    // used and the depth follows the path.
    send_path(s, depth < 0 ? FS_OPENDIR : FS_OPENTREE, parsed.path);
    if (depth >= 0) w_bu4(s->output, static_cast<uint32_t>(depth));
    if (!fs_send(s) || !fs_status(s)) return nullptr;
    int handle = r_short(s->input);
    if (!fs_answer_ok(s)) return nullptr;
    auto *dir = static_cast<RemoteDir *>(mal_allocater(sizeof(RemoteDir), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    if (!dir) {
        errno = ENOMEM;
        return nullptr;
    }
    dir->server_id = s->id;
    dir->handle = handle;
    return dir;
}

// The server of a name for the operations that answer ENOENT when no server can be reached.
FsServer *node_or_enoent(const char *name, FsName *parsed) {
    FsServer *s = fs_host_node(name, parsed);
    // Replaces every reason, including the EINVAL of a malformed name.
    if (!s) errno = ENOENT;
    return s;
}

// Serves requests that carry just the handle and answer with just a status. A null dir and a
// server that broke off both give EBADF.
int dir_request(RemoteDir *dir, int code) {
    FsServer *s = dir ? fs_find_server(dir->server_id) : nullptr;
    if (!s) {
        errno = EBADF;
        return -1;
    }
    w_short(s->output, code);
    w_short(s->output, dir->handle);
    return fs_send(s) && fs_status(s) ? 0 : -1;
}

}  // namespace

int fs_stat(const char *name, struct stat *st) {
    FsName parsed;
    FsServer *s = node_or_enoent(name, &parsed);
    if (!s) return -1;
    send_path(s, FS_STAT, parsed.path);
    if (!fs_send(s) || !fs_status(s)) return -1;
    // The record follows the status; if it cannot be read whole, the next answer could not be
    // found in the input.
    if (fs_read_stat(s->input, st) != 0) {
        fs_server_broken(s);
        return -1;
    }
    return 0;
}

// Of these five, only the mode change reports ENOENT when no server is reached; the others keep
// the errno of the start.
int fs_chmod(const char *name, int mode) { return path_request(name, FS_CHMOD, ENOENT, mode & 0xffff); }
int fs_access(const char *name, int mode) { return path_request(name, FS_ACCESS, 0, mode & 0xffff); }
int fs_mkdir(const char *name) { return path_request(name, FS_MKDIR, 0); }
int fs_rmdir(const char *name) { return path_request(name, FS_RMDIR, 0); }
int fs_unlink(const char *name) { return path_request(name, FS_REMOVE, 0); }

int fs_chown(const char *name, const char *owner, const char *group) {
    FsName parsed;
    FsServer *s = node_or_enoent(name, &parsed);
    if (!s) return -1;
    send_path(s, FS_CHOWN, parsed.path);
    // A null owner or group goes out as an empty string, so the request has three strings in every
    // case.
    sputs(owner ? owner : "", s->output);
    sputc(0, s->output);
    sputs(group ? group : "", s->output);
    sputc(0, s->output);
    return fs_send(s) && fs_status(s) ? 0 : -1;
}

int fs_diskinfo(const char *name, char *text, int text_size, int *value1, long *value2) {
    FsName parsed;
    FsServer *s = node_or_enoent(name, &parsed);
    if (!s) return -1;
    send_path(s, FS_DISKINFO, parsed.path);
    if (!fs_send(s) || !fs_status(s)) return -1;
    char scratch[256];
    // The text stands before the two values in the answer, so it is read into scratch even when
    // the caller does not want it.
    char *into = text && text_size > 0 ? text : scratch;
    if (!fs_string(s, into, text && text_size > 0 ? text_size : static_cast<int>(sizeof scratch))) return -1;
    int v1 = r_short(s->input);
    // Widened through uint32_t, so that 0xFFFFFFFF becomes 4294967295 and not -1 where long has 64
    // bits.
    long v2 = static_cast<uint32_t>(r_long(s->input));
    // The two values are handed out only after the whole answer has come; text may already be
    // filled when this fails.
    if (!fs_answer_ok(s)) return -1;
    if (value1) *value1 = v1;
    if (value2) *value2 = v2;
    return 0;
}

void *fs_opendir(const char *name, int depth) { return open_listing(name, depth); }

// Null means the end of the listing as well as a failure. This answer has no status: it starts
// with the entry's name.
const char *fs_readdir(void *handle, int kind_mask, int *kind, long *value1, long *value2) {
    auto *dir = static_cast<RemoteDir *>(handle);
    FsServer *s = dir ? fs_find_server(dir->server_id) : nullptr;
    if (!s) return nullptr;
    w_short(s->output, FS_READDIR);
    w_short(s->output, dir->handle);
    // A mask of 0 selects the default kinds; otherwise bits outside the default mask are dropped.
    w_short(s->output, kind_mask == 0 ? FS_DEFAULT_KIND_MASK : (kind_mask & FS_DEFAULT_KIND_MASK));
    if (!fs_send(s) || !fs_string(s, dir->entry, sizeof dir->entry)) return nullptr;
    // An empty name ends the answer, so no kind or values are read behind it.
    if (dir->entry[0] == '\0') return nullptr;
    int k = r_short(s->input);
    long v1 = static_cast<uint32_t>(r_long(s->input));
    long v2 = static_cast<uint32_t>(r_long(s->input));
    if (!fs_answer_ok(s)) return nullptr;
    if (kind) *kind = k;
    if (value1) *value1 = v1;
    if (value2) *value2 = v2;
    return dir->entry;
}

int fs_rewinddir(void *dir) { return dir_request(static_cast<RemoteDir *>(dir), FS_REWINDDIR); }

int fs_closedir(void *handle) {
    auto *dir = static_cast<RemoteDir *>(handle);
    int rc = dir_request(dir, FS_CLOSEDIR);
    // Freed whatever the request gave, along with the entry name last returned; the handle must
    // not be used again.
    if (dir) mal_free(dir);
    return rc;
}

// One server does the whole copy, so both paths travel in a single request. A malformed name gives
// -1 with EINVAL before any server is looked up.
int fs_copy(const char *from, const char *to, int move) {
    FsName source, target;
    if (!fs_parse_name(from, &source) || !fs_parse_name(to, &target)) return -1;
    // The log-on counts as well as the host: the same host under two log-on names means two server
    // processes, and neither is asked.
    if (strcmp(source.host, target.host) != 0 || strcmp(source.logon, target.logon) != 0) {
        errno = EXDEV;
        return -1;
    }
    FsServer *s = node_or_enoent(from, &source);
    if (!s) return -1;
    send_path(s, move ? FS_MOVE : FS_COPY, source.path);
    sputs(target.path, s->output);
    sputc(0, s->output);
    // A refusal and a channel that breaks during the request both return -3; errno tells them
    // apart, with EIO for the broken channel unless the server's own status was that number.
    return fs_send(s) && fs_status(s) ? 0 : -3;
}
