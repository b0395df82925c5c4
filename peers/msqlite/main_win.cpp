// msqlite.exe: the stand-in database driver on SQLite storage, as the Windows database client
// starts it: [1] the client's pid, [2] the flag word, [3] the pipe's sequence number, or with
// the socket flag the client's loopback port. The driver opens its end of the channel itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/local_socket_win.h"
#include "pipe_channel_win.h"

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: msqlite <description> <client pid> <flags> <pipe sequence or port>\n");
        return 1;
    }
    msqlite::use_sqlite_from_one_thread();
    int flags = std::atoi(argv[2]) & ~IPC_CLIENT;
    if (flags & IPC_SOCKET) {
        int socket = ipc_local_socket_child_open(std::atoi(argv[3]));
        if (socket < 0) {
            std::fprintf(stderr, "msqlite: cannot connect to the client's port %s\n", argv[3]);
            return 1;
        }
        msqlite::SocketChannel channel(socket);
        msqlite::Driver driver(channel, channel, false);
        return driver.run();
    }
    ipc_server_info entry{};
    entry.flags = flags;
    std::strcpy(entry.name, "msqlite");
    IpcStreams streams{};
    if (ipc_pipe_child_open(&streams, argc, argv, &entry) != 0) {
        std::fprintf(stderr, "msqlite: cannot open the client's pipe %s\n", argv[3]);
        return 1;
    }
    msqlite::PipeChannel channel(ipc_connection_of(streams.input));
    msqlite::Driver driver(channel, channel, false);
    return driver.run();
}
