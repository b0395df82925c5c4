// Connections over the descriptor transfer functions.
#include "nw_1/ipc.h"

extern "C" {

int fd_close(ipc_connect *c) { return detach_ipc_connect(c, fd_clean); }

ipc_connect *creat_fd_connect(int flags, int read_fd, int write_fd, int child_pid) {
    ipc_connect *c = creat_ipc_connect(flags, nullptr, fd_read, fd_write, fd_close);
    if (!c) return nullptr;
    c->read_fd = read_fd;
    c->write_fd = write_fd;
    c->child_pid = child_pid;
#ifdef _WIN32
    // A socket is a handle that the overlapped transfer reads and writes.
    c->pipe.read_handle = reinterpret_cast<void *>(static_cast<intptr_t>(read_fd));
    c->pipe.write_handle = reinterpret_cast<void *>(static_cast<intptr_t>(write_fd));
#endif
    return c;
}

void ipc_get_fd_functions(IpcReadFn *read, IpcWriteFn *write, IpcCloseFn *close) {
    *read = fd_read;
    *write = fd_write;
    *close = fd_close;
}

}  // extern "C"
