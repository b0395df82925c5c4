// Shared state of the file-server client's own files: finding a server for a name and one
// request-answer exchange.
#pragma once

#include "nw_1/fs_client.h"

// Host, log-on name and path of a remote name.
struct FsName {
    char host[32];
    char logon[257];
    const char *path;  // points into the name
    size_t prefix;     // length of the name up to its '!'
};

// Splits a remote name; false (errno EINVAL) for a name without a host or path, or a
// credential form without '@'.
bool fs_parse_name(const char *name, FsName *out);
// The server for name, started on first use; null (errno as the start left it). A server
// whose host or daemon could not be reached is not started again (errno EHOSTUNREACH)
// until fs_forget_unreachable_servers.
FsServer *fs_host_node(const char *name, FsName *parsed);
// New remote settings: every host is tried again.
void fs_forget_unreachable_servers();
// The server of an id, or null (errno EBADF) once it has gone.
FsServer *fs_find_server(int id);
// A server whose channel broke: it leaves the list and its channel is closed; errno EIO.
void fs_server_broken(FsServer *server);
// Flushes a request; false after fs_server_broken.
bool fs_send(FsServer *server);
// Reads a status: true for 0; false with errno set from a non-zero status, or EIO after
// fs_server_broken when the answer was cut short.
bool fs_status(FsServer *server);
// True when the server's input is still sound; otherwise fs_server_broken.
bool fs_answer_ok(FsServer *server);
// The server's string answer into buffer; false after fs_server_broken.
bool fs_string(FsServer *server, char *buffer, int size);
