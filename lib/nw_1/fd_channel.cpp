// Descriptor I/O of pipe and socket channels; any end or error is a lost connection.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "al_1/log.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/sock.h"

namespace {

// A peer whose failure is tolerated may also stall: it is waited for only so long. Such
// peers (file servers, the boot program) are reached over sockets.
bool stall_bounded(const ipc_connect *c) { return (c->flags & IPC_TOLERATE_ERRORS) && (c->flags & IPC_SOCKET); }

// False with errno ETIMEDOUT when nothing came in time.
bool answer_arrives(const ipc_connect *c) {
    return !(c->flags & IPC_TOLERATE_ERRORS) || SockWaitReadable(c->read_fd, ipc_answer_timeout()) > 0;
}

int poll_readable(ipc_connect *c, int milliseconds) {
    pollfd p{c->read_fd, POLLIN, 0};
    return poll(&p, 1, milliseconds);
}

}  // namespace

extern "C" {

long fd_read(ipc_connect *c, void *buffer, long size) {
    if (size == 0) return 0;
    // A driver waited for past its statement's deadline: the channel is out of step.
    if (!ipc_answer_before_deadline(c, poll_readable)) return -1;
    ssize_t n = -1;
    if (answer_arrives(c)) {
        do {
            n = (c->flags & IPC_SOCKET) ? recv(c->read_fd, buffer, static_cast<size_t>(size), 0)
                                        : read(c->read_fd, buffer, static_cast<size_t>(size));
        } while (n < 0 && errno == EINTR);
    }
    if (n > 0) return n;
    if (n < 0 && (c->flags & IPC_CLIENT))
        LOG_MESG("IPC", LOG_DEST_FILE, "Connection to server lost: fd_read %d: num_bytes %d errno %d\n", c->read_fd, -1,
                 errno);
    detach_on_io_error(c);
    return -1;
}

long fd_write(ipc_connect *c, const void *bytes, long length) {
    ssize_t n;
    if (stall_bounded(c)) {
        // A server that stops reading fails the write as one that stops answering fails a read.
        n = SockSend(c->write_fd, bytes, static_cast<int>(length), ipc_answer_timeout(), nullptr);
    } else {
        do {
            n = (c->flags & IPC_SOCKET) ? send(c->write_fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL)
                                        : write(c->write_fd, bytes, static_cast<size_t>(length));
        } while (n < 0 && errno == EINTR);
    }
    if (n == length) return n;
    if (n < 0 && (c->flags & IPC_CLIENT))
        LOG_MESG("IPC", LOG_DEST_FILE, "Connection to server lost: fd_write %d: num_bytes %d errno %d\n", c->write_fd,
                 -1, errno);
    detach_on_io_error(c);
    return -1;
}

void fd_clean(ipc_connect *c) {
    if (c->read_fd >= 0) close(c->read_fd);
    if (c->write_fd >= 0 && c->write_fd != c->read_fd) close(c->write_fd);
    c->read_fd = c->write_fd = -1;
}

}  // extern "C"
