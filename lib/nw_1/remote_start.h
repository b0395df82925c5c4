// The remote start of a socket driver: through the login daemon or rexec, then the boot hand-shake.
#pragma once

struct ipc_server_info;
struct IpcStreams;

// 0 with both streams set, or -1 after logging with the transport error code set. A channel
// that breaks after "ipc_boot oke" and before "server oke" ends the process (status 1).
int ipc_boot_start(const ipc_server_info *entry, IpcStreams *streams, int extra_count, const char *const *extra);
