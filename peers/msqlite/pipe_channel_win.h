// The Windows channels of msqlite.exe: the client's named pipe, or its loopback socket.
#pragma once

#include "nw_1/ipc.h"
#include "wire.h"

namespace msqlite {

class PipeChannel : public Channel {
public:
    explicit PipeChannel(ipc_connect *connection) : connection_(connection) {}
    size_t read(void *out, size_t n) override;
    bool idle(int wait_ms) override;
    void write(const void *bytes, size_t n) override;

private:
    ipc_connect *connection_;
};

class SocketChannel : public Channel {
public:
    explicit SocketChannel(int socket) : socket_(socket) {}
    size_t read(void *out, size_t n) override;
    bool idle(int wait_ms) override;
    void write(const void *bytes, size_t n) override;

private:
    int socket_;
};

}  // namespace msqlite
