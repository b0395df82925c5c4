// Remote streams: a file opened on a file server, read, written, positioned, locked and
// closed through one request each.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "al_1/mal.h"
#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "nw_1/fs_files.h"
#include "nw_1/fs_protocol.h"
#include "nw_1/fs_server.h"

namespace {

// The handle of a remote stream.
struct RemoteFile {
    int server_id;  // 0 once closed
    int fd;         // the server's descriptor
};

constexpr int kRemoteBuffer = 4088;
constexpr int kServerNameMax = 1024;

// The stream layer carries the RemoteFile pointer as an integer; it holds until r_close frees it.
RemoteFile *file_of(intptr_t handle) { return reinterpret_cast<RemoteFile *>(handle); }

// The server of an open remote file; null with EBADF after a close or a broken server.
FsServer *server_of(RemoteFile *file) {
    if (!file || file->server_id == 0) {
        errno = EBADF;
        return nullptr;
    }
    FsServer *server = fs_find_server(file->server_id);
    // The server is gone for good, as ids are not reused; with 0 stored, later calls fail at the
    // first test without a search.
    if (!server) file->server_id = 0;
    return server;
}

// Sends code, descriptor and count, then reads status, length and data in that order. The count
// must be positive and fit in 32 bits, which r_read ensures by its checks.
long read_chunk(FsServer *s, RemoteFile *f, unsigned char *buffer, long count) {
    w_short(s->output, FS_READ);
    w_short(s->output, f->fd);
    w_bu4(s->output, static_cast<uint32_t>(count));
    if (!fs_send(s) || !fs_status(s)) return -1;
    uint32_t length = static_cast<uint32_t>(r_long(s->input));
    if (!fs_answer_ok(s)) return -1;
    // More than was asked for breaks the protocol: nothing of it is taken.
    if (length > static_cast<uint32_t>(count)) {
        fs_server_broken(s);
        return -1;
    }
    // A length of 0 has no block behind it. After a short block the input no longer stands at the
    // start of an answer, so the server is dropped.
    if (length > 0 && sread_blok(buffer, length, s->input) != static_cast<long>(length)) {
        fs_server_broken(s);
        return -1;
    }
    return static_cast<long>(length);
}

// The data follows its count in the same request, before the flush. For a count of 100, an answer
// of 60 is returned as a partial write, while 101 breaks the protocol and drops the server.
long write_chunk(FsServer *s, RemoteFile *f, const unsigned char *data, long count) {
    w_short(s->output, FS_WRITE);
    w_short(s->output, f->fd);
    w_bu4(s->output, static_cast<uint32_t>(count));
    swrite_blok(data, count, s->output);
    if (!fs_send(s) || !fs_status(s)) return -1;
    uint32_t written = static_cast<uint32_t>(r_long(s->input));
    if (!fs_answer_ok(s)) return -1;
    if (written > static_cast<uint32_t>(count)) {
        fs_server_broken(s);
        return -1;
    }
    return static_cast<long>(written);
}

// The flag is tested before the handle is taken for a RemoteFile, as other streams keep something
// else there. A null file runs into the EBADF of server_of, so result and server are either both
// set or both null.
RemoteFile *remote_file_of(Stream *stream, FsServer **server) {
    RemoteFile *file = (stream && (stream->flags & SF_REMOTE)) ? file_of(stream->handle) : nullptr;
    *server = server_of(file);
    return *server ? file : nullptr;
}

}  // namespace

extern "C" long r_read(intptr_t handle, void *buffer, long count) {
    RemoteFile *f = file_of(handle);
    FsServer *s = server_of(f);
    if (!s) return -1;
    // Tested after the server, so a closed handle gives -1 even for an empty request.
    if (count <= 0) return 0;
    // One call moves at most FS_MAX_TRANSFER bytes; for a larger count the caller gets a short
    // result and must ask again.
    return read_chunk(s, f, static_cast<unsigned char *>(buffer), count < FS_MAX_TRANSFER ? count : FS_MAX_TRANSFER);
}

extern "C" long r_write(intptr_t handle, const void *data, long count) {
    RemoteFile *f = file_of(handle);
    FsServer *s = server_of(f);
    if (!s) return -1;
    if (count <= 0) return 0;
    // Limited as in r_read: the result may be smaller than count, and the rest needs another call.
    return write_chunk(s, f, static_cast<const unsigned char *>(data),
                       count < FS_MAX_TRANSFER ? count : FS_MAX_TRANSFER);
}

extern "C" long r_lseek(intptr_t handle, long offset, int origin) {
    RemoteFile *f = file_of(handle);
    FsServer *s = server_of(f);
    if (!s) return -1;
    w_short(s->output, FS_SEEK);
    w_short(s->output, f->fd);
    // The offset travels as 32 bits, so a backward step of -10 is sent as 4294967286.
    w_bu4(s->output, static_cast<uint32_t>(offset));
    w_short(s->output, origin);
    if (!fs_send(s) || !fs_status(s)) return -1;
    // Taken as unsigned, so that where long has 64 bits a position beyond 2 GB does not turn
    // negative and pass for an error.
    uint32_t at = static_cast<uint32_t>(r_long(s->input));
    return fs_answer_ok(s) ? static_cast<long>(at) : -1;
}

extern "C" int r_close(intptr_t handle) {
    RemoteFile *f = file_of(handle);
    FsServer *s = server_of(f);
    int rc = -1;
    if (s) {
        w_short(s->output, FS_CLOSE);
        w_short(s->output, f->fd);
        rc = fs_send(s) && fs_status(s) ? 0 : -1;
    }
    // Freed even when the server is gone or refuses the close: the handle is invalid after this
    // call, whatever it returns.
    if (f) mal_free(f);
    return rc;
}

Stream *fs_open(const char *candidate, const char *whole_name, const char *mode, int) {
    int open_flags = 0;
    // Checked before the server is looked up, so a bad mode starts no process.
    if (stream_mode_lookup(mode, &open_flags, nullptr) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The log-on part of a credential-form name travels in front of the candidate.
    std::string name = candidate;
    if (whole_name) {
        // Everything up to the last '@' is put in front: ":u:p:qve@a!/f" with candidate "b!/g"
        // gives ":u:p:qve@b!/g".
        const char *at = strrchr(whole_name, '@');
        if (at) name = std::string(whole_name, static_cast<size_t>(at - whole_name + 1)) + candidate;
    }
    FsName parsed;
    FsServer *s = fs_host_node(name.c_str(), &parsed);
    if (!s) return nullptr;
    w_short(s->output, FS_OPEN);
    sputs(parsed.path, s->output);
    sputc(0, s->output);
    w_short(s->output, open_flags);
    // This field is present only with SO_CREAT, so the length of the request depends on the flags
    // sent just before it.
    if (open_flags & SO_CREAT) w_short(s->output, FS_CREATE_PERMISSIONS);
    char server_name[kServerNameMax];
    // The name comes ahead of the status, even for a refused open, and must be read first or its
    // bytes would be taken for the status.
    if (!fs_send(s) || !fs_string(s, server_name, sizeof server_name) || !fs_status(s)) return nullptr;
    int fd = r_short(s->input);
    if (!fs_answer_ok(s)) return nullptr;
    auto *f = static_cast<RemoteFile *>(mal_allocater(sizeof(RemoteFile), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    Stream *stream = f ? screate_remote(reinterpret_cast<intptr_t>(f), mode, SF_REMOTE, kRemoteBuffer, r_read, r_write,
                                        r_lseek, r_close, nullptr)
                       : nullptr;
    // The server has the file open by now, so it is told to close it. The status is read although
    // it is not used: left in the input, it would be taken for the answer to the next request.
    // ENOMEM is set last because this exchange may change errno.
    if (!stream) {
        if (f) mal_free(f);
        w_short(s->output, FS_CLOSE);
        w_short(s->output, fd);
        if (fs_send(s)) fs_status(s);
        errno = ENOMEM;
        return nullptr;
    }
    // Filled in only now; until here the zeroed server_id makes any operation on the handle fail
    // with EBADF.
    f->server_id = s->id;
    f->fd = fd;
    // A narrowed copy for the stream; the requests in this part use f->fd.
    stream->remote_fd = static_cast<short>(fd);
    stream_remember_opened_name((std::string(s->host) + "!" + server_name).c_str());
    return stream;
}

int fs_fstat(Stream *stream, struct stat *st) {
    FsServer *s;
    RemoteFile *f = remote_file_of(stream, &s);
    if (!f) return -1;
    w_short(s->output, FS_FSTAT);
    w_short(s->output, f->fd);
    if (!fs_send(s) || !fs_status(s)) return -1;
    // A stat record that cannot be read whole leaves the input out of step, so the server is given
    // up.
    if (fs_read_stat(s->input, st) != 0) {
        fs_server_broken(s);
        return -1;
    }
    return 0;
}

int fs_lock(Stream *stream, int request, int kind, long start, long length) {
    FsServer *s;
    RemoteFile *f = remote_file_of(stream, &s);
    if (!f) return -1;
    // Indexed by request, which is why the range is checked before anything is written.
    static const int codes[] = {FS_LOCK, FS_UNLOCK, FS_TESTLOCK};
    if (request < 0 || request > 2) {
        errno = EINVAL;
        return -1;
    }
    w_short(s->output, codes[request]);
    w_short(s->output, f->fd);
    w_short(s->output, kind);
    w_bu4(s->output, static_cast<uint32_t>(start));
    w_bu4(s->output, static_cast<uint32_t>(length));
    if (!fs_send(s) || !fs_status(s)) return -1;
    // Only the test has a value behind its status; reading one for lock or unlock would wait for
    // data that does not belong to the answer.
    if (request != 2) return 0;
    int answer = r_short(s->input);
    return fs_answer_ok(s) ? answer : -1;
}

int fs_binary_mode(Stream *stream) {
    FsServer *s;
    RemoteFile *f = remote_file_of(stream, &s);
    if (!f) return -1;
    w_short(s->output, FS_BINMODE);
    w_short(s->output, f->fd);
    if (!fs_send(s) || !fs_status(s)) return -1;
    int answer = r_short(s->input);
    // The low byte keeps the answer within 0 to 255, apart from the -1 of a failure: 0x0101 gives
    // 1.
    return fs_answer_ok(s) ? (answer & 0xff) : -1;
}
