// A local driver connected by two pipes: A carries answers to the client, B requests to
// the driver. The driver gets pid, flag word, A's write end and B's read end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "al_1/log.h"
#include "nw_1/child_start.h"
#include "nw_1/ipc.h"

namespace {

std::vector<std::string> driver_args(const ipc_server_info *entry, int write_fd, int read_fd, int extra_count,
                                     const char *const *extra) {
    std::vector<std::string> args{std::to_string(getpid()), std::to_string(entry->flags), std::to_string(write_fd),
                                  std::to_string(read_fd)};
    for (int i = 0; i < extra_count; ++i) args.emplace_back(extra[i] ? extra[i] : "");
    return args;
}

}  // namespace

extern "C" int p_attach(const ipc_server_info *entry, IpcStreams *streams, int, int extra_count,
                        const char *const *extra) {
    signal(SIGPIPE, SIG_IGN);
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Create pipe failed on %s : %d", entry->program, errno);
        return -1;
    }
    if (pipe2(b, O_CLOEXEC) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Create pipe failed on %s : %d", entry->program, errno);
        close(a[0]);
        close(a[1]);
        return -1;
    }
    int pid =
        ipc_start_child(entry, "PIPE", driver_args(entry, a[1], b[0], extra_count, extra), {a[1], b[0]}, {a[0], b[1]});
    close(a[1]);
    close(b[0]);
    ipc_connect *c = pid < 0 ? nullptr : creat_fd_connect(entry->flags, a[0], b[1], pid);
    if (!c) {
        close(a[0]);
        close(b[1]);
        return -1;
    }
    streams->input = c->input;
    streams->output = c->output;
    return 0;
}
