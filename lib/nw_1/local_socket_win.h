// Local socket drivers of the Windows build. Winsock cannot hand a socket to a child by
// inheritance, so the program started connects to a loopback port named in its command line
// and sends first the key that its environment holds (IPC_LSOCKET_KEY): only a connection
// with that key is taken.
#pragma once

#include <string>

#include "nw_1/ipc.h"

constexpr const char *IPC_LSOCKET_KEY = "IPC_LSOCKET_KEY";
constexpr int IPC_LSOCKET_KEY_LENGTH = 32;  // hexadecimal digits, sent with a NUL

// "<server>+(<user>:<pid>/LSOCKET[<set>]) <pid> <flags> <port> <port>[ <extra>...]".
std::string ipc_local_socket_command_line(const char *server, const char *user, unsigned long parent_pid,
                                          const char *process_set, int flags, int port, int extra_count,
                                          const char *const *extra);
// Starts entry's program and takes its connection; 0 with both streams set, or -1 after
// logging (category "ipc") with the transport error set. A program that ends before it
// connects, or a connection without the key, fails the start; the child is ended.
int ipc_local_socket_start(const ipc_server_info *entry, IpcStreams *streams, int extra_count,
                           const char *const *extra);
// Child side: connects to the port and sends the key of the environment; the socket or -1.
int ipc_local_socket_child_open(int port);
