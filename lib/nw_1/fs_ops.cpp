// The file-server client as the stream layer's remote-file operations, and the lookup of
// the first reachable candidate of a name.
#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "nw_1/fs_files.h"
#include "nw_1/fs_server.h"

namespace {

const StreamRemoteOps file_server_ops = {
    fs_open,     fs_stat,    fs_fstat,   fs_chmod,     fs_chown,    fs_access, fs_mkdir, fs_rmdir,       fs_unlink,
    fs_diskinfo, fs_opendir, fs_readdir, fs_rewinddir, fs_closedir, fs_lock,   fs_copy,  fs_binary_mode,
};

struct Reachable {
    FsServer *server;
};

int try_host(const char *candidate, void *argument) {
    FsName parsed;
    FsServer *server = fs_host_node(candidate, &parsed);
    if (!server) return 0;
    static_cast<Reachable *>(argument)->server = server;
    stream_remember_opened_name(candidate);
    return 1;
}

}  // namespace

extern "C" void remote_files_install(void) { stream_remote_ops = &file_server_ops; }

extern "C" FsServer *host_explode_node(const char *name) {
    Reachable found{nullptr};
    stream_explode_each("host_explode_node", name, try_host, &found);
    return found.server;
}
