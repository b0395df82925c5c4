// Copying and moving files by name, locally, on one file server, or through two streams.
#include <cerrno>

#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"
#include "hal/hal.h"

namespace {

// Copies or moves a file between two names, each resolved to its first candidate. Two local paths
// go to the HAL and two remote ones to the file server's copy operation. A mixed pair, or a remote
// pair which that operation answers with EXDEV, is pumped through a reading and a writing stream.
// A move through streams deletes the source last, so a failed copy leaves it in place.
constexpr int PIECE = 4096;

enum CopyResult { COPY_OK = 0, COPY_FAILED = -1, COPY_READ_FAILED = -2, COPY_WRITE_FAILED = -3, MOVE_NOT_REMOVED = -4 };

// Copies through two streams in pieces; the target is removed when the copy fails.
int copy_through_streams(const char *from, const char *to) {
    Stream *in = sopen(from, "r");
    if (!in) return COPY_FAILED;
    Stream *out = sopen(to, "w");
    if (!out) {
        sclose(in);
        return COPY_FAILED;
    }
    char piece[PIECE];
    int rc = COPY_OK;
    for (;;) {
        long n = sread_blok(piece, PIECE, in);
        if (n > 0 && swrite_blok(piece, n, out) != n) {
            rc = COPY_WRITE_FAILED;
            break;
        }
        // A count below PIECE ends the loop; SF_ERROR on the input tells a failed read from the
        // end of the data. A 10000-byte file arrives as 4096, 4096 and 1808.
        if (n < PIECE) {
            if (in->flags & SF_ERROR) rc = COPY_READ_FAILED;
            break;
        }
    }
    sclose(in);
    // Closing flushes the last buffered bytes, so a write error may show only here.
    if (sclose(out) != 0 && rc == COPY_OK) rc = COPY_WRITE_FAILED;
    if (rc != COPY_OK) stream_unlink(to);
    return rc;
}

int transfer(const char *from, const char *to, bool move) {
    char source[1024], target[1024];
    if (!stream_first_candidate(move ? "stream_mv" : "stream_cp", from, source, sizeof source) ||
        !stream_first_candidate(move ? "stream_mv" : "stream_cp", to, target, sizeof target))
        return COPY_FAILED;
    bool remote_source = stream_is_remote_name(source), remote_target = stream_is_remote_name(target);
    if (!remote_source && !remote_target) return (move ? HAL_mv(source, target) : HAL_cp(source, target)) == 0 ? 0 : -1;
    if (!stream_remote_ops) {
        errno = ENOENT;
        return COPY_FAILED;
    }
    if (remote_source && remote_target) {
        // Names on two servers are copied through two streams.
        int rc = stream_remote_ops->copy(source, target, move ? 1 : 0);
        if (rc != -1 || errno != EXDEV) return rc;
    }
    int rc = copy_through_streams(source, target);
    if (rc != COPY_OK || !move) return rc;
    // stream_rm answers 1, not 0, on success.
    if (stream_rm(source) != 1) {
        stream_unlink(target);
        return MOVE_NOT_REMOVED;
    }
    return COPY_OK;
}

}  // namespace

extern "C" int stream_cp(const char *from, const char *to) { return transfer(from, to, false); }
extern "C" int stream_mv(const char *from, const char *to) { return transfer(from, to, true); }
