// Connection records of driver channels: their two streams, the client and server lists,
// and the two-step close that reaps a started local program.
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "al_1/mal.h"
#include "al_1/stream.h"
#include "nw_1/child_end_wait.h"
#include "nw_1/ipc.h"

namespace {

// Ties a connection record to two streams whose handle is the record itself, so stream I/O passes
// through small adapters to the transfer functions given at creation. Records sit in one of two
// global lists, which also map a stream back to its record. A channel's close function hands over
// to detach_ipc_connect, which frees the record only at its second call, so it outlives whichever
// stream closes first.
ipc_connect *client_list = nullptr;
ipc_connect *server_list = nullptr;

long stream_read(intptr_t handle, void *buffer, long length) {
    auto *c = reinterpret_cast<ipc_connect *>(handle);
    return c->read(c, buffer, length);
}

long stream_write(intptr_t handle, const void *data, long length) {
    auto *c = reinterpret_cast<ipc_connect *>(handle);
    return c->write(c, data, length);
}

int stream_close(intptr_t handle) {
    auto *c = reinterpret_cast<ipc_connect *>(handle);
    return c->close(c);
}

int kind_flags(int flags) {
    // The in-process bit is tested first and wins over a pipe bit; whatever is neither, sockets
    // included, gets kind 1.
    if (flags & IPC_INPROCESS) return SF_IPC_KIND_3;
    if (flags & IPC_PIPE) return SF_IPC_KIND_2;
    return SF_IPC_KIND_1;
}

void unlink_connection(ipc_connect *c) {
    // Walking the links rather than the records lets the head be removed like any other entry; a
    // record in neither list changes nothing.
    for (ipc_connect **link : {&client_list, &server_list})
        for (; *link; link = &(*link)->next)
            if (*link == c) {
                *link = c->next;
                return;
            }
}

}  // namespace

extern "C" {

int ipc_fileno(intptr_t handle) {
    auto *c = reinterpret_cast<ipc_connect *>(handle);
    if (!c || !(c->flags & (IPC_SOCKET | IPC_PIPE)) || (c->flags & IPC_INPROCESS)) return -1;
    return c->read_fd;
}

ipc_connect *creat_ipc_connect(int flags, void *handle, IpcReadFn read, IpcWriteFn write, IpcCloseFn close) {
    stream_set_ipc_fileno_hook(ipc_fileno);
    // Zeroed memory matters: a null next ends the server list, and the close path tests host and
    // child_pid before using them.
    auto *c = static_cast<ipc_connect *>(mal_allocater(sizeof(ipc_connect), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!c) {
        errno = ENOMEM;
        return nullptr;
    }
    c->flags = flags;
    c->creator_pid = static_cast<int>(getpid());
    c->peer_pid = -1;
    c->read_fd = c->write_fd = -1;
    c->library = handle;
    c->read = read;
    c->write = write;
    c->close = close;
    int extra = SF_IPC_CHANNEL | kind_flags(flags);
    auto h = reinterpret_cast<intptr_t>(c);
    c->input = screate_remote(h, "r", extra, -1, stream_read, nullptr, nullptr, stream_close, nullptr);
    c->output = screate_remote(h, "w", extra, -1, nullptr, stream_write, nullptr, stream_close, nullptr);
    if (!c->input || !c->output) {
        // Streams of a half-made connection must not call back into it.
        for (Stream *s : {c->input, c->output})
            if (s) {
                s->handle = 0;
                sclose(s);
            }
        mal_free(c);
        errno = ENOMEM;
        return nullptr;
    }
    // Server records go to the end of their list, client records to the front, so a search meets
    // the newest client first.
    if (flags & IPC_SERVER) {
        ipc_connect **link = &server_list;
        while (*link) link = &(*link)->next;
        *link = c;
    } else {
        c->next = client_list;
        client_list = c;
    }
    return c;
}

int detach_ipc_connect(ipc_connect *c, IpcCleanFn clean) {
    if (!(c->flags & IPC_HALF_CLOSED)) {
        c->flags |= IPC_HALF_CLOSED;
        return 0;
    }
    // The record leaves its list first, so nothing called by clean can find it through
    // ipc_connection_of; its host text is still valid during clean.
    unlink_connection(c);
    if (clean) clean(c);
    if (c->host) mal_free(c->host);
#ifndef _WIN32
    // Windows children are no one's to reap: their ends show on the named pipe.
    if ((c->flags & (IPC_INPROCESS | IPC_LOCAL | IPC_CLIENT)) == (IPC_LOCAL | IPC_CLIENT) && c->child_pid > 0)
        ipc_reap_child(c->child_pid);
#endif
    mal_free(c);
    return 0;
}

ipc_connect *ipc_connection_of(Stream *stream) {
    // The flag turns away ordinary streams without a walk through the lists.
    if (!stream || !(stream->flags & SF_IPC_CHANNEL)) return nullptr;
    for (ipc_connect *list : {client_list, server_list})
        for (ipc_connect *c = list; c; c = c->next)
            if (c->input == stream || c->output == stream) return c;
    return nullptr;
}

int ipc_client_pid(Stream *stream) {
    ipc_connect *c = ipc_connection_of(stream);
    // Creation sets peer_pid to -1, so that result means either no channel or a peer not yet
    // recorded.
    return c ? c->peer_pid : -1;
}

}  // extern "C"
