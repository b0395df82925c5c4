// Record locks on streams: shared or exclusive, of a range or the whole file, never waiting.
#include <cerrno>
#include <fcntl.h>

#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"

namespace {

// Locks, unlocks and tests all go through lock_request, which hands a remote stream to the
// installed remote operations and otherwise calls fcntl on the stream's own descriptor. For the
// local case describe turns kind and range into a struct flock, and the request then decides how
// that record is used. The enum values are passed on unchanged as the request argument of the
// remote lock operation, so they must keep matching its 0, 1 and 2.
enum LockRequest { LOCK_SET = 0, LOCK_CLEAR = 1, LOCK_TEST = 2 };

// Fills the lock record of a kind; -1 (errno EINVAL) for an unknown kind, -2 for a bad range.
int describe(int kind, long start, long length, struct flock &lock) {
    lock = {};
    lock.l_whence = SEEK_SET;
    switch (kind) {
        case 1:
        case 2:
            // To fcntl a length of 0 means "up to the end of the file", so a range must have a
            // positive length.
            if (start < 0 || length <= 0) return -2;
            lock.l_type = kind == 1 ? F_RDLCK : F_WRLCK;
            lock.l_start = start;
            lock.l_len = length;
            return 0;
        case 3:
        case 4:
            // Start and length stay 0 from the clearing above, which covers the whole file however
            // far it grows.
            lock.l_type = kind == 3 ? F_RDLCK : F_WRLCK;
            return 0;
        default:
            errno = EINVAL;
            return -1;
    }
}

int lock_request(Stream *stream, LockRequest request, int kind, long start, long length) {
    if (stream->flags & SF_REMOTE) {
        if (!stream_remote_ops) {
            errno = ENOENT;
            return -1;
        }
        return stream_remote_ops->lock(stream, request, kind, start, length);
    }
    if (!stream_has_own_fd(stream)) {
        errno = EBADF;
        return -1;
    }
    struct flock lock;
    if (describe(kind, start, length, lock) != 0) return -1;
    int fd = static_cast<int>(stream->handle);
    if (request == LOCK_TEST) {
        if (fcntl(fd, F_GETLK, &lock) != 0) return -1;
        // F_GETLK overwrites the record: F_UNLCK if the lock could be placed, otherwise the lock
        // in the way. The answer 1 therefore means that another process holds a conflicting lock.
        return lock.l_type == F_UNLCK ? 0 : 1;
    }
    // The kind still has to be valid for an unlock, but only its range matters: kinds 1 and 2
    // release the same bytes.
    if (request == LOCK_CLEAR) lock.l_type = F_UNLCK;
    return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : -1;
}

}  // namespace

extern "C" int stream_lock(Stream *stream, int kind, long start, long length) {
    return lock_request(stream, LOCK_SET, kind, start, length);
}

extern "C" int stream_unlock(Stream *stream, int kind, long start, long length) {
    return lock_request(stream, LOCK_CLEAR, kind, start, length);
}

extern "C" int stream_islocked(Stream *stream, int kind, long start, long length) {
    return lock_request(stream, LOCK_TEST, kind, start, length);
}
