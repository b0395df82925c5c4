// The named-pipe channel to a started driver: create the pipe, start the child, wait for
// its connection and check that it is the child's; overlapped reads into the connection's
// buffer and writes, each waited for before it returns.
// winsock2.h before windows.h
#include "nw_1/sock_platform.h"
// the channel
#include "nw_1/ipc_pipe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "nw_1/ipc_pipe_security.h"

// Runs both ends of a driver pipe. The parent creates the pipe, starts the child and accepts only
// that child's connection; the child rebuilds the name from its arguments and opens the other end.
// Both then share the same read and write functions. The read state lives in the connection:
// unread is the number of buffered bytes, 0 for none or -1 once closed, and a non-null event in
// the overlap block means that a read is outstanding.
static_assert(sizeof(OVERLAPPED) == sizeof(IpcPipeState::overlap), "the connection's overlap block");

namespace {

constexpr DWORD kPipeBuffer = 4096;
// This is the pipe's default for clients that call WaitNamedPipe; it does not limit the wait for
// the child, which has no bound.
constexpr DWORD kPipeTimeoutMs = 10000;

// The connection holds the block as raw storage; the size check above keeps this cast in step with
// it.
OVERLAPPED *overlap_of(ipc_connect *c) { return reinterpret_cast<OVERLAPPED *>(c->pipe.overlap); }

// These errors mean that the other side is gone. Callers treat them as a normal end: -1 without a
// log entry.
bool end_of_data(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_NETNAME_DELETED; }

// The event must be reset to null, since a stale handle would look like an outstanding read.
void close_read_event(ipc_connect *c) {
    OVERLAPPED *o = overlap_of(c);
    if (o->hEvent) CloseHandle(o->hEvent);
    o->hEvent = nullptr;
}

// The closed state: every later read gives -1.
long read_closed(ipc_connect *c) {
    c->pipe.unread = -1;
    close_read_event(c);
    return -1;
}

// May return less than was asked for. With 30 bytes unread, a size of 100 returns 30 and leaves 0,
// while a size of 10 leaves 20 for the next call.
long copy_out(ipc_connect *c, long size, void *destination) {
    long n = size < c->pipe.unread ? size : c->pipe.unread;
    memcpy(destination, c->pipe.position, static_cast<size_t>(n));
    c->pipe.position += n;
    c->pipe.unread -= static_cast<int32_t>(n);
    return n;
}

// Drops a connection that is not the started child's.
bool connected_is_child(HANDLE pipe, const PROCESS_INFORMATION &child) {
    ULONG client = 0;
    // A failed query counts as a mismatch too.
    if (GetNamedPipeClientProcessId(pipe, &client) && client == child.dwProcessId) return true;
    LOG_MESG("ipc", LOG_DEST_FILE, "Named Pipe connected by process %lu, not the started process %lu",
             static_cast<unsigned long>(client), static_cast<unsigned long>(child.dwProcessId));
    DisconnectNamedPipe(pipe);
    return false;
}

// One duplex handle serves both directions. The child passes an invalid handle first and fills in
// the real one after opening the pipe.
ipc_connect *pipe_connection(int flags, HANDLE pipe) {
    IpcReadFn read;
    IpcWriteFn write;
    IpcCloseFn close;
    ipc_get_fd_functions(&read, &write, &close);
    ipc_connect *c = creat_ipc_connect(flags, nullptr, read, write, close);
    if (!c) return nullptr;
    c->pipe.read_handle = c->pipe.write_handle = pipe;
    return c;
}

}  // namespace

extern "C" {

// Reads are started through this pointer, so another function with the same signature can take the
// place of ReadFile.
IpcReadFileFn ipc_pipe_read_file = ReadFile;

int ipc_pipe_start_child(const ipc_server_info *entry, int extra_count, const char *const *extra, int mode,
                         IpcStreams *streams) {
    errno = 0;
    SetLastError(0);
    PipeSecurity security;
    if (!security.build()) return -1;
    int sequence = ipc_pipe_next_sequence();
    unsigned long parent = GetCurrentProcessId();
    std::string name = ipc_pipe_name(parent, sequence);
    // The pipe must exist before the child starts, because the child opens it by name. The
    // first-instance flag makes creation fail when the name is already in use, and the limit of 1
    // allows no second instance.
    HANDLE pipe =
        CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBuffer,
                         kPipeBuffer, kPipeTimeoutMs, security.attributes());
    if (pipe == INVALID_HANDLE_VALUE) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot create a WIN32 pipe connection",
                 static_cast<int>(GetLastError()));
        return -1;
    }
    std::string line = ipc_pipe_command_line(entry->name, user_info.user_name, parent, log_get_process_set(),
                                             entry->flags, sequence, extra_count, extra);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    // A writable array, because lpDesktop is not a pointer to const.
    char desktop[] = "KeloWinstation\\KeloDesktop";
    if (mode == 2) startup.lpDesktop = desktop;
    // CreateProcessA takes a non-const command line, so it gets its own zero-terminated copy; line
    // is still needed for the log.
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    PROCESS_INFORMATION child;
    if (!CreateProcessA(entry->program, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &child)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot start Windows Executable '%s'",
                 static_cast<int>(GetLastError()), entry->program);
        CloseHandle(pipe);
        return -1;
    }
    CloseHandle(child.hThread);
    ipc_connect *c = pipe_connection(entry->flags, pipe);
    // Each step needs the one before it: without a connection there is no wait, and the client's
    // id can be asked for only once a client has connected.
    bool connected = c && ipc_pipe_wait_child(line.c_str(), pipe, child.hProcess) && connected_is_child(pipe, child);
    // A child whose start failed is not left running.
    if (!connected) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hProcess);
    if (!connected) {
        // Once a connection exists it holds the pipe handle, so cleanup goes through its two
        // streams; the handle is closed directly only when no connection was made.
        if (c) {
            sclose(c->input);
            sclose(c->output);
        } else {
            CloseHandle(pipe);
        }
        return -1;
    }
    c->peer_pid = static_cast<int>(child.dwProcessId);
    streams->input = c->input;
    streams->output = c->output;
    return 0;
}

BOOL ipc_pipe_wait_child(const char *command_line, HANDLE pipe, HANDLE process) {
    OVERLAPPED o;
    memset(&o, 0, sizeof o);
    o.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BOOL connected = FALSE;
    // The child may connect between the pipe's creation and this call; ERROR_PIPE_CONNECTED
    // reports that and counts as success.
    if (ConnectNamedPipe(pipe, &o) || GetLastError() == ERROR_PIPE_CONNECTED) {
        connected = TRUE;
    } else if (GetLastError() == ERROR_IO_PENDING) {
        // The wait reports the lowest signalled index, so a child that connected and then ended is
        // still seen as connected. Waiting on the process as well keeps a child that dies early
        // from blocking the parent forever.
        HANDLE objects[2] = {o.hEvent, process};
        DWORD r = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
        DWORD ignored;
        if (r == WAIT_OBJECT_0) {
            connected = GetOverlappedResult(pipe, &o, &ignored, TRUE);
            if (!connected) {
                errno = static_cast<int>(GetLastError());
                LOG_MESG("ipc", LOG_DEST_FILE, "GetOverlappedResult() for ConnectNamedPipe() failed, error %d\n",
                         errno);
            }
        } else {
            if (r == WAIT_OBJECT_0 + 1)
                LOG_MESG("ipc", LOG_DEST_FILE, "Started process (%s) stopped without connecting to Named Pipe",
                         command_line);
            else
                LOG_MESG("ipc", LOG_DEST_FILE,
                         "WaitForMultipleObjects() after ConnectNamedPipe failed (ret %d, error %d)",
                         static_cast<int>(r), static_cast<int>(GetLastError()));
            // The connect must not outlive its overlap block.
            CancelIo(pipe);
            // Cancelling only requests the end of the connect; this waits until the system no
            // longer uses the block, which lives on this stack frame.
            GetOverlappedResult(pipe, &o, &ignored, TRUE);
        }
    } else {
        LOG_MESG("ipc", LOG_DEST_FILE, "ConnectNamedPipe() failed: error %d", static_cast<int>(GetLastError()));
    }
    if (o.hEvent) CloseHandle(o.hEvent);
    return connected;
}

// Needs four arguments because argv[3] is read. The streams are handed over before the pipe is
// opened, so the caller has them even when the open fails and -1 comes back.
int ipc_pipe_child_open(IpcStreams *streams, int argc, const char *const *argv, const ipc_server_info *entry) {
    if (argc < 4) return -1;
    ipc_connect *c = pipe_connection(entry->flags, INVALID_HANDLE_VALUE);
    if (!c) return -1;
    c->peer_pid = atoi(argv[1]);
    streams->input = c->input;
    streams->output = c->output;
    std::string name = ipc_pipe_name(strtoul(argv[1], nullptr, 10), atoi(argv[3]));
    // The handle must be overlapped, since the shared read and write functions pass an OVERLAPPED
    // block.
    HANDLE pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        LOG_MESG("ipc", LOG_DEST_FILE, "%s: CreateFile( \"%s\" ) failed (error %d)", entry->name, name.c_str(),
                 static_cast<int>(GetLastError()));
        return -1;
    }
    c->pipe.read_handle = c->pipe.write_handle = pipe;
    return 0;
}

// Returns the bytes now buffered, 0 when the read is pending, or -1 when the pipe is closed. Call
// it only with no read outstanding and nothing unread: it wipes the overlap block and rewinds the
// buffer.
long ipc_pipe_start_read(ipc_connect *c) {
    OVERLAPPED *o = overlap_of(c);
    memset(o, 0, sizeof *o);
    o->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c->pipe.position = c->pipe.buffer;
    DWORD got = 0;
    if (ipc_pipe_read_file(c->pipe.read_handle, c->pipe.buffer, IPC_READ_BUFFER, &got, o)) {
        // The read finished at once, so there is nothing to wait for; zero bytes are taken as the
        // end of the data.
        close_read_event(c);
        c->pipe.unread = got == 0 ? -1 : static_cast<int32_t>(got);
        return c->pipe.unread;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        SetLastError(0);
        // The event, block and buffer stay in use by the system until ipc_pipe_read or
        // Wait4MultipleObjects collects the result.
        c->pipe.unread = 0;
        return 0;
    }
    if (end_of_data(error)) {
        SetLastError(0);
        return read_closed(c);
    }
    errno = static_cast<int>(error);
    SetLastError(error);
    LOG_MESG("IPC", LOG_DEST_FILE, "ReadFile() failed, error %d\n", static_cast<int>(error));
    return read_closed(c);
}

// Serves buffered bytes first, then finishes a read that is already outstanding, and starts a new
// one only when there is neither. It blocks until data arrives or the pipe ends.
long ipc_pipe_read(ipc_connect *c, long size, void *destination) {
    if (c->pipe.unread < 0) return -1;
    if (c->pipe.unread > 0) return copy_out(c, size, destination);
    OVERLAPPED *o = overlap_of(c);
    if (!o->hEvent) {
        long available = ipc_pipe_start_read(c);
        if (available != 0) return available < 0 ? -1 : copy_out(c, size, destination);
    }
    DWORD got = 0;
    long result;
    if (GetOverlappedResult(c->pipe.read_handle, o, &got, TRUE)) {
        c->pipe.unread = static_cast<int32_t>(got);
        result = copy_out(c, size, destination);
    } else {
        DWORD error = GetLastError();
        if (end_of_data(error)) {
            SetLastError(0);
        } else {
            errno = static_cast<int>(error);
            SetLastError(error);
            LOG_MESG("IPC", LOG_DEST_FILE, "GetOverlappedResult() failed, error %d\n", static_cast<int>(error));
        }
        c->pipe.unread = -1;
        result = -1;
    }
    close_read_event(c);
    return result;
}

// Returns 1 when ipc_pipe_read would not block, which includes a closed pipe. After a time-out the
// read stays outstanding, and a later call picks it up instead of starting another.
int ipc_pipe_wait_read(ipc_connect *c, int milliseconds) {
    if (c->pipe.unread != 0) return 1;
    OVERLAPPED *o = overlap_of(c);
    if (!o->hEvent && ipc_pipe_start_read(c) != 0) return 1;
    // A failed wait is for the read to report.
    return WaitForSingleObject(o->hEvent, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT ? 0 : 1;
}

// The write has its own overlap block, so it does not disturb a read outstanding on the same
// handle. It waits for completion before returning, because the block and the caller's data must
// stay valid until then.
long ipc_pipe_write(ipc_connect *c, const void *data, long length) {
    OVERLAPPED o;
    memset(&o, 0, sizeof o);
    o.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    long result = -1;
    if (WriteFile(c->pipe.write_handle, data, static_cast<DWORD>(length), &written, &o)) {
        result = static_cast<long>(written);
    } else {
        DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            SetLastError(0);
            if (GetOverlappedResult(c->pipe.write_handle, &o, &written, TRUE)) {
                result = static_cast<long>(written);
            } else if (DWORD failed = GetLastError(); end_of_data(failed)) {
                SetLastError(0);
            } else {
                errno = static_cast<int>(failed);
                LOG_MESG("IPC", LOG_DEST_FILE, "GetOverlappedResult() for write failed, error %d\n",
                         static_cast<int>(failed));
            }
        } else if (end_of_data(error)) {
            SetLastError(0);
        } else {
            errno = static_cast<int>(error);
            SetLastError(error);
            LOG_MESG("IPC", LOG_DEST_FILE, "WriteFile() failed, error %d\n", static_cast<int>(error));
        }
    }
    if (o.hEvent) CloseHandle(o.hEvent);
    return result;
}

// Falls back to the computer name when sockets cannot be started or give no name. If both fail,
// the buffer becomes an empty string, provided it has room.
int ipc_gethostname(char *buffer, int size) {
    if (sock_startup() && gethostname(buffer, size) == 0) return 0;
    DWORD length = static_cast<DWORD>(size);
    if (GetComputerNameA(buffer, &length)) return 0;
    LOG_MESG("ipc", LOG_DEST_FILE, "gethostname() and GetComputerName() failed (error %d)",
             static_cast<int>(GetLastError()));
    if (size > 0) buffer[0] = '\0';
    return -1;
}

}  // extern "C"
