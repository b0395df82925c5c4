// Reads and writes of msqlite.exe on the pipe's overlapped channel or on the socket.
#include "pipe_channel_win.h"

#include <windows.h>

#include <string>

#include "nw_1/ipc_pipe.h"
#include "nw_1/sock_platform.h"

namespace msqlite {

size_t PipeChannel::read(void *out, size_t n) {
    for (;;) {
        long got = ipc_pipe_read(connection_, static_cast<long>(n), out);
        if (got < 0) return 0;  // the client closed its end
        if (got > 0) return size_t(got);
    }
}

bool PipeChannel::idle(int wait_ms) {
    IpcPipeState &pipe = connection_->pipe;
    if (pipe.unread != 0) return false;
    auto *overlap = reinterpret_cast<OVERLAPPED *>(pipe.overlap);
    // A read in progress is waited for; otherwise one is started, which may complete at once.
    if (overlap->hEvent == nullptr && ipc_pipe_start_read(connection_) != 0) return false;
    return WaitForSingleObject(overlap->hEvent, wait_ms < 0 ? INFINITE : DWORD(wait_ms)) == WAIT_TIMEOUT;
}

void PipeChannel::write(const void *bytes, size_t n) {
    auto *p = static_cast<const char *>(bytes);
    while (n > 0) {
        long written = ipc_pipe_write(connection_, p, static_cast<long>(n));
        if (written <= 0) throw ChannelEnd("write failed: error " + std::to_string(GetLastError()));
        p += written;
        n -= size_t(written);
    }
}

size_t SocketChannel::read(void *out, size_t n) {
    int got = recv(socket_, static_cast<char *>(out), static_cast<int>(n), 0);
    if (got < 0) throw ChannelEnd("read failed: error " + std::to_string(sock_error()));
    return size_t(got);
}

bool SocketChannel::idle(int wait_ms) { return sock_poll(socket_, POLLIN, wait_ms) == 0; }

void SocketChannel::write(const void *bytes, size_t n) {
    auto *p = static_cast<const char *>(bytes);
    while (n > 0) {
        int written = send(socket_, p, static_cast<int>(n), 0);
        if (written <= 0) throw ChannelEnd("write failed: error " + std::to_string(sock_error()));
        p += written;
        n -= size_t(written);
    }
}

}  // namespace msqlite
