// A driver connected by a socket: a local program over a Unix-domain socket pair, or a
// driver on another host through the remote start.
#include <signal.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "al_1/log.h"
#include "nw_1/child_start.h"
#include "nw_1/ipc.h"
#ifdef _WIN32
#include "nw_1/local_socket_win.h"
#endif
#include "nw_1/remote_start.h"

extern "C" {

// Connects a driver by a socket and hands its two streams to the caller. A remote entry goes to
// the start function held in this pointer, which may be replaced, or null to refuse remote starts.
// A local entry goes to the loopback start on Windows and elsewhere to a socket pair, one end of
// which the child receives.
IpcRemoteStartFn ipc_remote_start = ipc_boot_start;

int ls_attach(const ipc_server_info *entry, IpcStreams *streams, int, int extra_count, const char *const *extra) {
#ifndef _WIN32
    // Without this, writing to a driver that has ended would kill the process; now the write fails
    // with an error. It holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
#endif
    if (entry->flags & IPC_REMOTE) {
        if (ipc_remote_start) return ipc_remote_start(entry, streams, extra_count, extra);
        LOG_MESG("ipc", LOG_DEST_FILE, "Remote start of server '%s' on host '%s' is not available.", entry->name,
                 entry->host);
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
#ifdef _WIN32
    return ipc_local_socket_start(entry, streams, extra_count, extra);
#else
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        nw_seterror(NW_LOCAL_FAILURE);
        LOG_MESG("ipc", LOG_DEST_FILE, "Local sock on ls_attach to %s: error %d", entry->program, errno);
        return -1;
    }
    int client = pair[0], driver = pair[1];
    // The descriptor stands twice, as write end and as read end.
    std::vector<std::string> args{std::to_string(getpid()), std::to_string(entry->flags), std::to_string(driver),
                                  std::to_string(driver)};
    for (int i = 0; i < extra_count; ++i) args.emplace_back(extra[i] ? extra[i] : "");
    int pid = ipc_start_child(entry, "LSOCKET", args, {driver}, {client});
    // While this copy stayed open, the client would see no end of stream when the driver ends.
    close(driver);
    ipc_connect *c = pid < 0 ? nullptr : creat_fd_connect(entry->flags, client, client, pid);
    if (!c) {
        close(client);
        return -1;
    }
    streams->input = c->input;
    streams->output = c->output;
    return 0;
#endif
}

}  // extern "C"
