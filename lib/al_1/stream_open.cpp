// Opening streams by name: the candidates of a name are tried in order, locally or on
// another host; sreopen moves a descriptor stream to another file.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"
#include "hal/hal.h"

namespace {

const char credential_format_hint[] = "Valid format ':user:passwd:qve@machine!file_path' or 'machine!file_path'.";

struct OpenAttempt {
    const char *mode;
    int buffer_size;
    int system_flags;
    const char *whole_name;  // the credential-form name, or null
    Stream *opened;
    bool refused;  // the search stops without a stream
    int error;     // errno of the last failed candidate
};

Stream *open_remote(const char *candidate, OpenAttempt &a) {
    if (!stream_remote_ops) {
        errno = ENOENT;
        return nullptr;
    }
    return stream_remote_ops->open(candidate, a.whole_name, a.mode, a.buffer_size);
}

int try_candidate(const char *candidate, void *argument) {
    OpenAttempt &a = *static_cast<OpenAttempt *>(argument);
    char shown[512], shown_candidate[512];
    file_trace(FILE_TRACE_NAMES, "explode: %s, %s, %s\n",
               stream_shown_name(a.whole_name ? a.whole_name : candidate, shown, sizeof shown),
               stream_shown_name(candidate, shown_candidate, sizeof shown_candidate), a.mode);
    if (stream_is_remote_name(candidate)) {
        a.opened = open_remote(candidate, a);
        a.error = errno;
        return a.opened ? 1 : 0;
    }
    // What is only read is configuration or data: a regular file, never a FIFO or device
    // that could stall the process or feed it without end.
    const bool reading = (a.system_flags & O_ACCMODE) == O_RDONLY;
    int fd = reading ? HAL_openRegularFile(candidate, a.system_flags, nullptr)
                     : open(candidate, a.system_flags | O_CLOEXEC, 0666);
    file_trace(FILE_TRACE_NAMES, "open(%s,\"%-3.3s\"), fd %d errno %d\n", candidate, a.mode, fd, fd < 0 ? errno : 0);
    if (fd < 0) {
        a.error = errno;
        if (errno == EACCES && strchr(a.mode, 'w')) {
            stream_remember_name(candidate);
            a.refused = true;
            return 1;
        }
        return 0;
    }
    a.opened = screate_local(fd, a.mode, 0, a.buffer_size, nullptr);
    if (!a.opened) {
        a.error = errno;
        close(fd);
        a.refused = true;
        return 1;
    }
    stream_remember_name(candidate);
    return 1;
}

}  // namespace

extern "C" Stream *sopen(const char *name, const char *mode) { return sopen_ex(name, mode, -1); }

extern "C" Stream *sopen_ex(const char *name, const char *mode, int buffer_size) {
    int open_flags = 0;
    if (!name || stream_mode_lookup(mode, &open_flags, nullptr) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    OpenAttempt attempt{mode, buffer_size, stream_system_open_flags(open_flags), nullptr, nullptr, false, 0};
    const char *expanded = name;
    char shown[512];
    if (name[0] == ':') {
        const char *at = strrchr(name, '@');
        if (!at) {
            file_trace(FILE_TRACE_NAMES, "sopen(%s) failed.\n%s", stream_shown_name(name, shown, sizeof shown),
                       credential_format_hint);
            errno = EINVAL;
            return nullptr;
        }
        attempt.whole_name = name;
        expanded = at + 1;
    }
    int rc = stream_explode_each("sopen", expanded, try_candidate, &attempt);
    if (!attempt.opened) {
        // The end of the explosion may touch errno: the caller learns why the last candidate failed.
        errno = rc == -1 ? EINVAL : attempt.error ? attempt.error : ENOENT;
        return nullptr;
    }
    file_trace(FILE_TRACE_OPENS, "sopen(%s, \"%-3.3s\") 0x%p\n", stream_shown_name(name, shown, sizeof shown), mode,
               static_cast<void *>(attempt.opened));
    return attempt.opened;
}

extern "C" Stream *sreopen(const char *name, const char *mode, Stream *stream) {
    if (!stream || !stream_has_own_fd(stream)) {
        errno = EBADF;
        return nullptr;
    }
    char path[1024];
    int open_flags = 0, stream_flags = 0;
    if (!stream_first_candidate("sreopen", name, path, sizeof path)) return nullptr;
    if (stream_is_remote_name(path)) {
        // A local descriptor stream cannot move to another host.
        errno = EXDEV;
        return nullptr;
    }
    if (stream_mode_lookup(mode, &open_flags, &stream_flags) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Pending output belongs to the old file.
    if (stream->flags & SF_HAS_WRITE_DATA) stream_flush_output(stream);
    // The new file is opened first, so that a failure leaves the stream as it was.
    int fd = open(path, stream_system_open_flags(open_flags) | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (stream->handle != STREAM_NO_FD && stream->close_fn) stream->close_fn(stream->handle);
    stream->handle = fd;
    stream->pos = 0;
    stream_reset_buffer(stream);
    stream->flags = stream_flags;
    stream_remember_name(path);
    return stream;
}
