// Descriptor I/O of the Windows build's channels: named pipes and sockets alike go through
// the overlapped pipe transfer, or, once the multiplexer is in select mode, sockets through
// recv and send. Any end or error is a lost connection; a driver silent past its statement's
// deadline is given up first.
#include "nw_1/sock_platform.h"
// after winsock2.h
#include <cerrno>

#include "al_1/log.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_multi.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/sock.h"

namespace {

bool tolerated_socket(const ipc_connect *c) { return (c->flags & IPC_TOLERATE_ERRORS) && (c->flags & IPC_SOCKET); }

// A peer whose failure is tolerated may also stall: it is waited for only so long.
bool answer_arrives(const ipc_connect *c) {
    return !tolerated_socket(c) || c->pipe.unread > 0 || SockWaitReadable(c->read_fd, ipc_answer_timeout()) > 0;
}

bool through_sockets(const ipc_connect *c) { return ipc_select_mode() && (c->flags & IPC_SOCKET); }

int readable(ipc_connect *c, int milliseconds) {
    return through_sockets(c) ? sock_poll(c->read_fd, POLLIN, milliseconds) : ipc_pipe_wait_read(c, milliseconds);
}

long socket_transfer(const ipc_connect *c, void *buffer, long size, bool reading) {
    long n;
    do {
        n = reading ? recv(c->read_fd, static_cast<char *>(buffer), static_cast<int>(size), 0)
                    : send(c->write_fd, static_cast<const char *>(buffer), static_cast<int>(size), 0);
    } while (n < 0 && sock_error() == EINTR);
    return n;
}

}  // namespace

extern "C" {

long fd_read(ipc_connect *c, void *buffer, long size) {
    if (size == 0) return 0;
    // A driver waited for past its statement's deadline: the channel is out of step.
    if (!ipc_answer_before_deadline(c, readable)) return -1;
    errno = 0;
    long n = -1;
    if (answer_arrives(c))
        n = through_sockets(c) ? socket_transfer(c, buffer, size, true) : ipc_pipe_read(c, size, buffer);
    if (n > 0) return n;
    // The end of data is no error: it is not logged.
    if (n < 0 && errno != 0 && (c->flags & IPC_CLIENT))
        LOG_MESG("IPC", LOG_DEST_FILE, "Connection to server lost: fd_read %d: num_bytes %d errno %d\n", c->read_fd, -1,
                 errno);
    detach_on_io_error(c);
    return -1;
}

long fd_write(ipc_connect *c, const void *bytes, long length) {
    if (length == 0) return 0;
    errno = 0;
    long n;
    if (tolerated_socket(c))
        n = SockSend(c->write_fd, bytes, static_cast<int>(length), ipc_answer_timeout(), nullptr);
    else if (through_sockets(c))
        n = socket_transfer(c, const_cast<void *>(bytes), length, false);
    else
        n = ipc_pipe_write(c, bytes, length);
    if (n == length) return n;
    if (n < 0 && errno != 0 && (c->flags & IPC_CLIENT))
        LOG_MESG("IPC", LOG_DEST_FILE, "Connection to server lost: fd_write %d: num_bytes %d errno %d\n", c->write_fd,
                 -1, errno);
    detach_on_io_error(c);
    return -1;
}

void fd_clean(ipc_connect *c) {
    OVERLAPPED *o = reinterpret_cast<OVERLAPPED *>(c->pipe.overlap);
    if (o->hEvent) {
        // A read left pending (a driver given up at a deadline) must end before its buffer goes.
        DWORD ignored;
        CancelIo(c->pipe.read_handle);
        GetOverlappedResult(c->pipe.read_handle, o, &ignored, TRUE);
        CloseHandle(o->hEvent);
        o->hEvent = nullptr;
    }
    if (c->flags & IPC_SOCKET) {
        if (c->read_fd >= 0) sock_close(c->read_fd);
        if (c->write_fd >= 0 && c->write_fd != c->read_fd) sock_close(c->write_fd);
    } else {
        HANDLE read = c->pipe.read_handle, write = c->pipe.write_handle;
        if (read && read != INVALID_HANDLE_VALUE) CloseHandle(read);
        if (write && write != INVALID_HANDLE_VALUE && write != read) CloseHandle(write);
    }
    c->read_fd = c->write_fd = -1;
    c->pipe.read_handle = c->pipe.write_handle = nullptr;
    errno = 0;
    SetLastError(0);
}

}  // extern "C"
