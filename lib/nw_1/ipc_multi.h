// The Windows build's I/O multiplexer: registered inputs (IPC streams, sockets, waitable
// objects) and one wait over them, in wait-objects mode (the default) or, after
// EnableSelect, select mode; and the host's domain.
#pragma once

#include <windows.h>

struct Stream;

extern "C" {

// Called with the input's data when it is ready.
typedef void (*IpcInputFn)(void *data);
// The readiness test of an input: non-zero when it has something to read.
typedef int (*IpcReadyFn)(void *data);

// Switches to select mode once; the channels' transfer then uses recv and send on sockets.
void EnableSelect(void);
// 1 in select mode, else 0.
int ipc_select_mode(void);

}  // extern "C"
