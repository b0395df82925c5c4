// The I/O multiplexer of the Windows build: one table of inputs, served by a wait on the
// pipes' read events and the registered objects, or by a select over the sockets.
#include "nw_1/ipc_multi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/al_selct.h"
#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/sock_platform.h"

namespace {

// Keeps up to IPC_MAX_INPUTS registered inputs in one table and runs the callbacks of those that
// are ready. ipc_wait_input first serves streams that already hold data, then waits in select_wait
// or Wait4MultipleObjects, depending on the table's select_mode, and finally expires timers. The
// mode also decides which registrations are accepted: sockets only after EnableSelect, objects
// only before it. Pipe streams are waited for through the event of an overlapped read, which the
// wait itself starts when none is outstanding.
enum InputKind { FREE = 0, STREAM = 1, SOCKET_INPUT = 2, OBJECT = 3 };

// Only the one of stream, socket and object that belongs to the kind identifies the input. A
// zeroed record is a free slot because FREE is 0.
struct Input {
    InputKind kind;
    IpcInputFn callback;
    Stream *stream;
    SOCKET socket;
    HANDLE object;
    IpcReadyFn ready;
    void *data;
};

struct Table {
    Input inputs[IPC_MAX_INPUTS];
    bool select_mode = false;
    HWND window = nullptr;
};

Table &table() {
    static Table t;
    return t;
}

// A free slot matches nothing, even when FREE is the kind asked for.
bool same(const Input &in, InputKind kind, Stream *stream, SOCKET socket, HANDLE object) {
    if (in.kind != kind) return false;
    switch (kind) {
        case STREAM:
            return in.stream == stream;
        case SOCKET_INPUT:
            return in.socket == socket;
        case OBJECT:
            return in.object == object;
        default:
            return false;
    }
}

// The slot of the input, else the first free one; an overflow ends the process.
int add(const char *caller, const Input &input) {
    Table &t = table();
    // The scan goes on after a free slot is found, because the same input may sit further down;
    // stopping early would register it twice.
    int free_slot = -1;
    for (int i = 0; i < IPC_MAX_INPUTS; ++i) {
        Input &in = t.inputs[i];
        if (same(in, input.kind, input.stream, input.socket, input.object)) {
            in.callback = input.callback;
            in.ready = input.ready;
            in.data = input.data;
            return 0;
        }
        if (in.kind == FREE && free_slot < 0) free_slot = i;
    }
    if (free_slot < 0) {
        LOG_MESG("IPC", LOG_DEST_FILE, "%s() - IO table overflow, abort", caller);
        do_emergency();
        exit(1);
    }
    t.inputs[free_slot] = input;
    return 0;
}

// The other inputs keep their slots, so pointers into the table still refer to the same entries.
int remove(InputKind kind, Stream *stream, SOCKET socket, HANDLE object) {
    for (Input &in : table().inputs) {
        if (same(in, kind, stream, socket, object)) {
            in = Input{};
            return 0;
        }
    }
    return -1;
}

int refuse(const char *text) {
    LOG_MESG("IPC", LOG_DEST_FILE, "%s", text);
    return -1;
}

ipc_connect *connection(const Input &in) { return in.kind == STREAM ? ipc_connection_of(in.stream) : nullptr; }

// Streams whose buffers or connections still hold data: run without waiting.
int run_buffered(void) {
    // Readiness is judged for the whole table before the first callback runs, so data that a
    // callback brings in for another input waits for the next round.
    std::vector<Input *> ready;
    for (Input &in : table().inputs) {
        if (in.kind != STREAM) continue;
        ipc_connect *c = connection(in);
        // Data can sit in the stream's own buffer, in the pipe's read buffer or where the caller's
        // test looks. None of these would signal an event, so a wait could block although there is
        // something to read. A closed pipe, with unread at -1, does not count as data.
        bool has_data = in.stream->read_left > 0 || (c && c->pipe.unread > 0) || (in.ready && in.ready(in.data));
        if (has_data) ready.push_back(&in);
    }
    for (Input *in : ready) in->callback(in->data);
    return static_cast<int>(ready.size());
}

// The select of select mode over the registered sockets, timeout in microseconds.
int select_wait(long timeout) {
    std::vector<Input *> sockets;
    for (Input &in : table().inputs) {
        if (in.kind != SOCKET_INPUT) continue;
        if (sockets.size() == 64) break;
        sockets.push_back(&in);
        al_select_add_read(in.socket);
    }
    int n = al_select_call(timeout);
    int run = 0;
    if (n < 0) {
        LOG_MESG("IPC", LOG_DEST_FILE, "al_select() failed: error %d", WSAGetLastError());
    } else {
        for (Input *in : sockets)
            if (al_select_ready_read(in->socket)) {
                in->callback(in->data);
                ++run;
            }
    }
    // The sockets are taken out again after a failure too, so each call builds its set afresh from
    // the table.
    for (Input *in : sockets) al_select_remove_read(in->socket);
    return n < 0 ? -1 : run;
}

}  // namespace

extern "C" {

int IpcAddInputStream(Stream *stream, IpcInputFn callback, IpcReadyFn ready, void *data) {
    if (!ipc_connection_of(stream)) return refuse("IpcAddInputStream() called for non-ipc stream");
    return add("IpcAddInputStream", Input{STREAM, callback, stream, INVALID_SOCKET, nullptr, ready, data});
}

int IpcAddInputFd(SOCKET socket, IpcInputFn callback, void *data) {
    if (!table().select_mode) return refuse("Invalid to use IpcAddInputFd() without calling EnableSelect()");
    return add("IpcAddInputFd", Input{SOCKET_INPUT, callback, nullptr, socket, nullptr, nullptr, data});
}

int IpcAddObject(HANDLE object, IpcInputFn callback, void *data) {
    if (table().select_mode) return refuse("Invalid to use IpcAddObject() after calling EnableSelect()");
    return add("IpcAddObject", Input{OBJECT, callback, nullptr, INVALID_SOCKET, object, nullptr, data});
}

int IpcRemoveInputStream(Stream *stream) { return remove(STREAM, stream, INVALID_SOCKET, nullptr); }
int IpcRemoveInputFd(SOCKET socket) { return remove(SOCKET_INPUT, nullptr, socket, nullptr); }
int IpcRemoveObject(HANDLE object) { return remove(OBJECT, nullptr, INVALID_SOCKET, object); }

// A null window returns to waiting for the handles alone.
int IpcSetMsgWindow(HWND window) {
    if (table().select_mode) return refuse("Invalid to use IpcSetMsgWindow() after calling EnableSelect()");
    table().window = window;
    return 0;
}

// Nothing switches back. Streams registered earlier stay in the table, but in select mode they run
// only when run_buffered finds data for them.
void EnableSelect(void) { table().select_mode = true; }

int ipc_select_mode(void) { return table().select_mode ? 1 : 0; }

// Runs at most one callback per call. The two vectors grow together, so handles[i] belongs to
// owners[i].
int Wait4MultipleObjects(DWORD timeout) {
    std::vector<HANDLE> handles;
    std::vector<Input *> owners;
    for (Input &in : table().inputs) {
        HANDLE h = nullptr;
        if (in.kind == OBJECT) h = in.object;
        if (ipc_connect *c = connection(in)) {
            OVERLAPPED *o = reinterpret_cast<OVERLAPPED *>(c->pipe.overlap);
            // A read that completes at once makes the input ready without a wait.
            if (!o->hEvent && c->pipe.unread == 0 && ipc_pipe_start_read(c) != 0) {
                // The result is either a byte count or -1 for a closed pipe; the callback runs in
                // both cases, so its reader can notice the end.
                in.callback(in.data);
                return 1;
            }
            h = o->hEvent;
        }
        // Free slots, closed pipes and streams with unread bytes have no event to wait for.
        if (!h) continue;
        handles.push_back(h);
        owners.push_back(&in);
    }
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) {
        LOG_MESG("IPC", LOG_DEST_FILE,
                 "Wait4MultipleObjects() can only handle %d objects (MAXIMUM_WAIT_OBJECTS as defined at NT-level).\n"
                 "Currently %d objects have been registered. Abort.",
                 MAXIMUM_WAIT_OBJECTS, static_cast<int>(handles.size()));
        return -1;
    }
    HWND window = table().window;
    DWORD count = static_cast<DWORD>(handles.size());
    // MsgWaitForMultipleObjects accepts zero handles, WaitForMultipleObjects does not; with
    // neither window nor handles the time is simply slept away.
    DWORD r = window ? MsgWaitForMultipleObjects(count, handles.data(), FALSE, timeout, QS_ALLINPUT)
                     : (count ? WaitForMultipleObjects(count, handles.data(), FALSE, timeout)
                              : (Sleep(timeout), WAIT_TIMEOUT));
    if (r == WAIT_TIMEOUT) return 0;
    // With three handles, a result of 1 selects owners[1], while 3 means that a window message
    // arrived.
    if (r < WAIT_OBJECT_0 + count) {
        Input *in = owners[r - WAIT_OBJECT_0];
        // A completed pipe read is taken into the buffer before the callback reads it.
        if (ipc_connect *c = connection(*in)) {
            DWORD got = 0;
            OVERLAPPED *o = reinterpret_cast<OVERLAPPED *>(c->pipe.overlap);
            // The event is already signalled, so the result is fetched without waiting. Failure
            // and zero bytes both become -1, the closed state.
            c->pipe.unread =
                GetOverlappedResult(c->pipe.read_handle, o, &got, FALSE) && got > 0 ? static_cast<int32_t>(got) : -1;
            CloseHandle(o->hEvent);
            // A null event marks that no read is outstanding; the next wait or read may then start
            // a new one.
            o->hEvent = nullptr;
        }
        in->callback(in->data);
        return 1;
    }
    if (window && r == WAIT_OBJECT_0 + count) {
        // The queue is emptied completely. The return is 0 because no registered input ran.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        return 0;
    }
    LOG_MESG("IPC", LOG_DEST_FILE, "WaitForMultipleObjects() failed (ret %d, error %d)", static_cast<int>(r),
             static_cast<int>(GetLastError()));
    return -1;
}

int ipc_wait_input(long timeout) {
    // When buffered data was served, the call returns at once, without waiting and without
    // expiring timers.
    int buffered = run_buffered();
    if (buffered > 0) return buffered;
    if (al_timer_pending()) {
        // The timer's wait is scaled by 1000 to microseconds. With a timeout of 5000000 and a
        // timer due in 200, the wait becomes 200000; a negative timeout is replaced as well.
        long long next_us = al_timer_wait_time() * 1000;
        if (timeout < 0 || next_us < timeout) timeout = static_cast<long>(next_us);
    }
    // Wait-objects mode rounds microseconds up to milliseconds: 1500 becomes 2 and 1 becomes 1, so
    // a short wait does not turn into a busy poll, while 0 stays 0.
    int result;
    if (table().select_mode)
        result = select_wait(timeout);
    else
        result = Wait4MultipleObjects(timeout < 0 ? INFINITE : static_cast<DWORD>((timeout + 999) / 1000));
    al_timer_expire();
    return result;
}

const char *ipc_get_domain(void) {
    static std::string domain;
    static bool looked_up = false;
    if (!looked_up) {
        // Set before the attempt, so a failed lookup is remembered as an empty domain and not
        // repeated.
        looked_up = true;
        // The zeroed array and the size less one keep the name terminated even when it is cut off.
        char name[256] = "";
        if (sock_startup() && gethostname(name, sizeof name - 1) == 0) {
            const hostent *h = gethostbyname(name);
            const char *canonical = h && h->h_name ? h->h_name : name;
            if (const char *dot = strchr(canonical, '.')) domain = dot + 1;
        }
    }
    return domain.c_str();
}

}  // extern "C"
