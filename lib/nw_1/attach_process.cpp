// attach_process: a logical or remote server name to a running channel.
#ifdef _WIN32
#include "nw_1/ipc_multi.h"
#include "nw_1/ipc_pipe.h"
#else
#include <unistd.h>
#endif

#include <cstring>

#include "al_1/log.h"
#include "al_1/secret_wipe.h"
#include "al_1/system_vars.h"
#include "nw_1/ipc.h"
#include "nw_1/driver_library.h"

extern "C" {

// Looks up a server's entry by name and starts its channel over a socket, a pipe or an in-process
// library, as the entry's flags say. The caller gets the streams and, through flags_out, the flags
// actually used. The in-process start goes through this pointer, so it can be replaced; while it
// is null, that protocol is reported as not supported.
IpcLibraryAttachFn ipc_library_attach = d_attach;

namespace {

// On Windows this only tells that the path exists and is no directory; elsewhere access() checks
// execute permission for the real user ID.
bool executable(const char *program) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(program);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    return access(program, X_OK) == 0;
#endif
}

// The pipe start of the platform: two descriptor pipes, or a named pipe on Windows.
int pipe_attach(const ipc_server_info *entry, IpcStreams *streams, int mode, int extra_count,
                const char *const *extra) {
#ifdef _WIN32
    return ipc_pipe_start_child(entry, extra_count, extra, mode, streams);
#else
    return p_attach(entry, streams, mode, extra_count, extra);
#endif
}

}  // namespace

int attach_process(const char *name, IpcStreams *streams, int mode, int extra_count, const char *const *extra,
                   int *flags_out) {
    ipc_server_info info;
    if (!streams || get_server_info(name, &info, mode != 3) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "cannot get the hostname of the server");
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    // Marks this end as the client; boundByDeadline in answer_wait.cpp applies a statement's
    // deadline only to connections with this flag.
    info.flags |= IPC_CLIENT;
    // Only a local program that runs as its own process is checked here; an in-process library is
    // loaded, not executed.
    if ((info.flags & (IPC_INPROCESS | IPC_LOCAL)) == IPC_LOCAL) {
        if (!executable(info.program)) {
            LOG_MESG("ipc", LOG_DEST_FILE, "%s path '%s' not executable", info.name, info.program);
            if (flags_out) *flags_out = info.flags;
            return -1;
        }
        setSystemVars(nullptr);
    }
#ifdef _WIN32
    // In select mode every channel is a socket.
    if (ipc_select_mode() && (info.flags & IPC_PIPE)) info.flags = (info.flags & ~IPC_PIPE) | IPC_SOCKET;
#endif
    int result = -1;
    // The masked value must be exactly one protocol: an entry with none or with two of these flags
    // ends in the default case.
    switch (info.flags & (IPC_INPROCESS | IPC_PIPE | IPC_SOCKET)) {
        case IPC_SOCKET:
            result = ls_attach(&info, streams, mode, extra_count, extra);
            break;
        case IPC_PIPE:
            result = pipe_attach(&info, streams, mode, extra_count, extra);
            break;
        case IPC_INPROCESS:
            if (ipc_library_attach) {
                result = ipc_library_attach(&info, streams, mode, extra_count, extra);
                break;
            }
            [[fallthrough]];
        default:
            LOG_MESG("ipc", LOG_DEST_FILE, "%s: Protocol -%o- not supported", info.name,
                     static_cast<unsigned>(info.flags));
            break;
    }
    if (flags_out) *flags_out = info.flags;
    // Comes after the attach because the start functions are handed this same info; the copy on
    // the stack must not outlive the call with its password.
    wipe_secret(info.password, sizeof info.password);
    return result;
}

}  // extern "C"
