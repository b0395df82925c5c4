// Stream records: the constructors, the open-stream list, buffer sharing, closing and descriptors.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "al_1/mal.h"
#include "al_1/stream_internal.h"
#include "hal/hal_io.h"

// Creates, registers and destroys stream records and passes buffers between them. screate_remote
// builds each record and puts it on stream_list; screate_local and sdopen go through it with
// functions that work on a descriptor. stream_ensure_buffer searches the same list for an idle
// stream whose buffer can be taken over before it allocates one. sclose takes the record off the
// list, then flushes, frees the buffer, closes the handle and frees the record, in that order.
Stream *stream_list = nullptr;

namespace {

StreamIpcFilenoFn ipc_fileno_hook = nullptr;

long local_read(intptr_t fd, void *buffer, long length) { return hal_read(static_cast<int>(fd), buffer, length); }

long local_write(intptr_t fd, const void *data, long length) {
    for (;;) {
        // Only an interrupted call is repeated. A short count is returned as it is, since
        // stream_write_fully loops over the rest.
        ssize_t n = ::write(static_cast<int>(fd), data, static_cast<size_t>(length));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long local_seek(intptr_t fd, long offset, int origin) { return lseek(static_cast<int>(fd), offset, origin); }
#ifdef _WIN32
int local_close(intptr_t fd) { return al_fcntl_close(static_cast<int>(fd)); }  // with its record locks
#else
int local_close(intptr_t fd) { return ::close(static_cast<int>(fd)); }
#endif

bool is_idle(const Stream *s) {
    // Idle means that losing the buffer loses no data: nothing unread and nothing stored but not
    // yet written.
    bool unread = (s->flags & SF_HAS_READ_DATA) && s->read_left > 0;
    bool unwritten = (s->flags & SF_HAS_WRITE_DATA) && s->cur != s->base;
    return !unread && !unwritten;
}

}  // namespace

void stream_reset_buffer(Stream *s) {
    s->cur = s->base;
    s->read_left = 0;
    s->write_left = 0;
    s->flags &= ~(SF_HAS_READ_DATA | SF_HAS_WRITE_DATA);
}

bool stream_ensure_buffer(Stream *s) {
    if (s->base) return true;
    // Size 0 marks an unbuffered stream; this refusal sets neither errno nor SF_ERROR.
    if (s->buf_size <= 0) return false;
    for (Stream *o = stream_list; o; o = o->next) {
        if (o == s || !o->base || o->buf_size != s->buf_size || !is_idle(o)) continue;
        s->base = o->base;
        o->base = nullptr;
        // With base already null, the reset makes the former owner's cur null too and both counts
        // 0, so its fast paths cannot touch the buffer it gave up. Its next buffered access comes
        // back here for another one.
        stream_reset_buffer(o);
        stream_reset_buffer(s);
        return true;
    }
    s->base = static_cast<unsigned char *>(mal_allocater(s->buf_size, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    if (!s->base) {
        errno = ENOMEM;
        s->flags |= SF_ERROR;
        return false;
    }
    stream_reset_buffer(s);
    return true;
}

int stream_bad_direction(Stream *s) {
    errno = EBADF;
    s->flags |= SF_ERROR;
    return -1;
}

extern "C" Stream *screate_remote(intptr_t handle, const char *mode, int extra_flags, int buffer_size,
                                  StreamReadFn read_fn, StreamWriteFn write_fn, StreamSeekFn seek_fn,
                                  StreamCloseFn close_fn, int *open_flags) {
    int portable = 0, stream_flags = 0;
    // When this or the allocation fails, the handle is not closed and stays with the caller.
    if (stream_mode_lookup(mode, &portable, &stream_flags) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    Stream *s = static_cast<Stream *>(mal_allocater(sizeof(Stream), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    if (!s) {
        errno = ENOMEM;
        return nullptr;
    }
    s->read_fn = read_fn;
    s->write_fn = write_fn;
    s->seek_fn = seek_fn;
    s->close_fn = close_fn;
    s->handle = handle;
    // A negative size asks for the default, while 0 makes the stream unbuffered.
    s->buf_size = buffer_size < 0 ? STREAM_DEFAULT_BUFFER : buffer_size;
    s->flags = extra_flags | stream_flags;
    s->next = stream_list;
    stream_list = s;
    if (open_flags) *open_flags = portable;
    return s;
}

extern "C" Stream *screate_local(int fd, const char *mode, int extra_flags, int buffer_size, int *system_open_flags) {
    int portable = 0;
    Stream *s =
        screate_remote(fd, mode, extra_flags, buffer_size, local_read, local_write, local_seek, local_close, &portable);
    if (!s) return nullptr;
    // A descriptor handed over may already be positioned.
    off_t at = lseek(fd, 0, SEEK_CUR);
    // lseek fails on a pipe or socket; pos then counts from 0.
    s->pos = at < 0 ? 0 : static_cast<long>(at);
    if (system_open_flags) *system_open_flags = stream_system_open_flags(portable);
    return s;
}

extern "C" Stream *sdopen(int fd, const char *mode) { return screate_local(fd, mode, 0, -1, nullptr); }

extern "C" int sclose(Stream *stream) {
    Stream **link = &stream_list;
    while (*link && *link != stream) link = &(*link)->next;
    // The search compares addresses without reading the record, so a pointer that is not on the
    // list fails before anything is touched.
    if (!*link) {
        errno = EBADF;
        return -1;
    }
    *link = stream->next;
    int rc = 0;
    // The flush needs both buffer and handle, so it precedes their release. A failure only sets
    // rc: the record is gone even when -1 is returned.
    if ((stream->flags & SF_HAS_WRITE_DATA) && stream_flush_output(stream) != 0) rc = -1;
    if (stream->base) mal_free(stream->base);
    // Descriptor 0 is valid, so STREAM_NO_FD marks a missing one; for other handles 0 does.
    bool has_handle = stream_has_own_fd(stream) ? stream->handle != STREAM_NO_FD : stream->handle != 0;
    if (has_handle && stream->close_fn && stream->close_fn(stream->handle) != 0) rc = -1;
    mal_free(stream);
    return rc;
}

extern "C" void stream_set_ipc_fileno_hook(StreamIpcFilenoFn hook) { ipc_fileno_hook = hook; }

extern "C" int sfileno(Stream *stream) {
    // Until a hook is installed, an IPC channel has no descriptor to report.
    if (stream->flags & SF_IPC_CHANNEL) return ipc_fileno_hook ? ipc_fileno_hook(stream->handle) : -1;
    if (!stream_has_own_fd(stream)) return -1;
    return static_cast<int>(stream->handle);
}

#ifdef _WIN32
// Close-on-exec is the handle's inheritance by started programs.
extern "C" int set_close_on_exec(int fd) { return hal_win_set_inheritance(fd, 0); }
extern "C" int reset_close_on_exec(int fd) { return hal_win_set_inheritance(fd, 1); }
#else
extern "C" int set_close_on_exec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    return flags < 0 ? -1 : fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

extern "C" int reset_close_on_exec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    return flags < 0 ? -1 : fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
}
#endif
