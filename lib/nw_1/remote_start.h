// The remote start of a socket driver: through the login daemon or rexec, then the boot hand-shake.
#pragma once

struct ipc_server_info;
struct IpcStreams;

// 0 with both streams set, or -1 after logging with the transport error code set. A channel
// that breaks after "ipc_boot oke" and before "server oke" ends the process (status 1).
int ipc_boot_start(const ipc_server_info *entry, IpcStreams *streams, int extra_count, const char *const *extra);

// The attach path this process received when it was itself started remotely: the hops
// ("host!server", comma-separated) that led to it. Empty in this program, which is never
// started that way; tests set it to play a process further down such a path.
void ipc_set_attach_path(const char *path);
