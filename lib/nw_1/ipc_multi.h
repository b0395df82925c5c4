// The Windows build's I/O multiplexer: a table of registered inputs (IPC streams, sockets,
// waitable objects) and one wait over them, in wait-objects mode (the default) or, after
// EnableSelect, select mode; and the host's domain. The program itself registers nothing.
#pragma once

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

struct Stream;

extern "C" {

// Called with the input's data when it is ready.
typedef void (*IpcInputFn)(void *data);
// The readiness test of a stream input: non-zero when it holds data to read.
typedef int (*IpcReadyFn)(void *data);

constexpr int IPC_MAX_INPUTS = 256;

// Register an input, or replace the callback and data of one already there; 0, or -1 after
// logging a refusal (category "IPC"). The 257th input ends the process with status 1 after
// the emergency callbacks.
int IpcAddInputStream(Stream *stream, IpcInputFn callback, IpcReadyFn ready, void *data);
int IpcAddInputFd(SOCKET socket, IpcInputFn callback, void *data);  // select mode only
int IpcAddObject(HANDLE object, IpcInputFn callback, void *data);   // wait-objects mode only
// Frees the input's slot; -1 when it is not registered.
int IpcRemoveInputStream(Stream *stream);
int IpcRemoveInputFd(SOCKET socket);
int IpcRemoveObject(HANDLE object);
// Window messages are then waited for too, and dispatched (wait-objects mode only).
int IpcSetMsgWindow(HWND window);

// Switches to select mode, once; the channels' transfer then uses recv and send on sockets.
void EnableSelect(void);
// 1 in select mode, else 0.
int ipc_select_mode(void);

// Runs the inputs that are ready, waiting at most timeout microseconds (-1: no bound; the
// next timer shortens it), then the expired timers: the number of inputs run, 0 after the
// time-out, -1 on failure.
int ipc_wait_input(long timeout);
// The wait of wait-objects mode over the registered pipes and objects, timeout in
// milliseconds (INFINITE for none): as ipc_wait_input.
int Wait4MultipleObjects(DWORD timeout);

// The host's domain: its canonical name after the first dot ("" when it has none); looked
// up once.
const char *ipc_get_domain(void);

}  // extern "C"
