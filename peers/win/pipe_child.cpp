// The child side of a driver channel, for the channel tests and the round-trip benchmark: a
// named pipe, or with the socket flag in its flag word (argument 2) a connection to the
// loopback port of argument 3 (ipc_local_socket_child_open). Its last argument chooses what it does: "echo" sends back
// what it reads until the end of data, "args" answers its command line, "early" ends before it connects, "mid" ends in
// the middle of its first answer, "late" connects only after two seconds, "nokey" connects to its socket with a wrong
// key.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/local_socket_win.h"
#include "nw_1/sock.h"

namespace {

// The channel's two directions, over the pipe or the socket.
struct Channel {
    ipc_connect *pipe = nullptr;
    int socket = -1;
    long read(char *buffer, long size) {
        return pipe ? ipc_pipe_read(pipe, size, buffer) : recv(socket, buffer, static_cast<int>(size), 0);
    }
    long write(const char *data, long n) {
        return pipe ? ipc_pipe_write(pipe, data, n) : send(socket, data, static_cast<int>(n), 0);
    }
};

}  // namespace

int main(int argc, char **argv) {
    std::string mode = argc > 5 ? argv[argc - 1] : "echo";
    if (mode == "early") return 3;
    if (mode == "late") Sleep(2000);
    int flags = argc > 2 ? atoi(argv[2]) & ~IPC_CLIENT : IPC_PIPE;
    Channel channel;
    if (flags & IPC_SOCKET) {
        if (argc < 4) return 2;
        if (mode == "nokey") {
            char host[128] = "127.0.0.1";
            int s = SockTcpConnect(host, nullptr, atoi(argv[3]), 0, 10);
            send(s, std::string(IPC_LSOCKET_KEY_LENGTH, 'x').c_str(), IPC_LSOCKET_KEY_LENGTH + 1, 0);
            Sleep(5000);
            return 5;
        }
        if ((channel.socket = ipc_local_socket_child_open(atoi(argv[3]))) < 0) return 2;
    } else {
        ipc_server_info entry{};
        entry.flags = flags;
        strcpy(entry.name, "pipe_child");
        IpcStreams streams{};
        if (ipc_pipe_child_open(&streams, argc, argv, &entry) != 0) return 2;
        channel.pipe = ipc_connection_of(streams.input);
    }
    if (mode == "args") {
        std::string line = std::string(GetCommandLineA()) + "\n";
        return channel.write(line.data(), static_cast<long>(line.size())) > 0 ? 0 : 1;
    }
    char buffer[8192];
    for (;;) {
        long n = channel.read(buffer, sizeof buffer);
        if (n <= 0) return 0;
        if (mode == "mid") {
            channel.write(buffer, n / 2);
            return 4;
        }
        if (channel.write(buffer, n) != n) return 1;
    }
}
