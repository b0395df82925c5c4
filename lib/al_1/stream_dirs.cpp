// Directory listings by name: a walk of the host's directory services, or of the file server.
#include <cerrno>

#include "al_1/mal.h"
#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"
#include "hal/hal.h"

struct StreamDir {
    int slot;      // walk slot of a local listing; -1 for an empty one
    void *remote;  // the file server's handle of a remote listing
};

namespace {

constexpr int EMPTY_WALK = -1;

StreamDir *make_handle(int slot, void *remote) {
    StreamDir *dir = static_cast<StreamDir *>(mal_allocater(sizeof(StreamDir), MAL_DEFAULT | MAL_FREEABLE, 0));
    if (!dir) return nullptr;
    // A walk without entries frees its slot at once; the handle must not follow the next user of it.
    if (!remote && HAL_rewinddir(slot) != 0) slot = EMPTY_WALK;
    dir->slot = slot;
    dir->remote = remote;
    return dir;
}

// depth -1: one directory.
StreamDir *open_listing(const char *caller, const char *name, int depth) {
    char path[1024];
    if (!stream_first_candidate(caller, name, path, sizeof path)) return nullptr;
    if (stream_is_remote_name(path)) {
        if (!stream_remote_ops) {
            errno = ENOENT;
            return nullptr;
        }
        void *remote = stream_remote_ops->opendir(path, depth);
        return remote ? make_handle(0, remote) : nullptr;
    }
    int slot = depth < 0 ? HAL_opendir(path, nullptr) : HAL_opentree(path, nullptr, depth);
    if (slot < 0) {
        if (slot == -2) errno = ENOTDIR;
        return nullptr;
    }
    StreamDir *dir = make_handle(slot, nullptr);
    if (!dir) HAL_closedir(slot);
    return dir;
}

}  // namespace

extern "C" StreamDir *stream_opendir(const char *name) { return open_listing("stream_opendir", name, -1); }

extern "C" StreamDir *stream_opentree(const char *name, int depth) {
    return open_listing("stream_opentree", name, depth < 0 ? 0 : depth);
}

extern "C" const char *stream_readdir(StreamDir *dir, int kind_mask, int *kind, long *value1, long *value2) {
    if (!dir) return nullptr;
    int mask = kind_mask == 0 ? HAL_DEFAULT_MASK : kind_mask & HAL_DEFAULT_MASK;
    if (dir->remote) return stream_remote_ops->readdir(dir->remote, mask, kind, value1, value2);
    if (dir->slot == EMPTY_WALK) return nullptr;
    const HalDirEntry *e = HAL_readdir(dir->slot, mask);
    if (!e) return nullptr;
    if (kind) *kind = e->type;
    if (value1) *value1 = e->access;
    if (value2) *value2 = e->size;
    return e->name;
}

extern "C" int stream_rewinddir(StreamDir *dir) {
    if (!dir) return -3;
    if (dir->remote) return stream_remote_ops->rewinddir(dir->remote);
    if (dir->slot == EMPTY_WALK) return 0;
    return HAL_rewinddir(dir->slot);
}

extern "C" int stream_closedir(StreamDir *dir) {
    if (!dir) return -3;
    int rc = 0;
    if (dir->remote)
        rc = stream_remote_ops->closedir(dir->remote);
    else if (dir->slot != EMPTY_WALK)
        rc = HAL_closedir(dir->slot);
    mal_free(dir);
    return rc;
}
