// The child side of a driver pipe, for the channel tests and the round-trip benchmark. Its
// last argument chooses what it does: "echo" sends back what it reads until the end of
// data, "args" answers its command line, "early" ends before it connects, "mid" ends in
// the middle of its first answer, "late" connects only after two seconds.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_pipe.h"

int main(int argc, char **argv) {
    std::string mode = argc > 5 ? argv[argc - 1] : "echo";
    if (mode == "early") return 3;
    if (mode == "late") Sleep(2000);
    ipc_server_info entry{};
    entry.flags = argc > 2 ? atoi(argv[2]) & ~IPC_CLIENT : IPC_PIPE;
    strcpy(entry.name, "pipe_child");
    IpcStreams streams{};
    if (ipc_pipe_child_open(&streams, argc, argv, &entry) != 0) return 2;
    ipc_connect *c = ipc_connection_of(streams.input);
    if (mode == "args") {
        std::string line = std::string(GetCommandLineA()) + "\n";
        return ipc_pipe_write(c, line.data(), static_cast<long>(line.size())) > 0 ? 0 : 1;
    }
    char buffer[8192];
    for (;;) {
        long n = ipc_pipe_read(c, sizeof buffer, buffer);
        if (n <= 0) return 0;
        if (mode == "mid") {
            ipc_pipe_write(c, buffer, n / 2);
            return 4;
        }
        if (ipc_pipe_write(c, buffer, n) != n) return 1;
    }
}
