// A local socket driver on Windows: a loopback listener for the one connection of the program
// started, which proves itself with a key only it was given.
#include "nw_1/local_socket_win.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/user_info.h"
#include "nw_1/answer_wait.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

namespace {

// Starts a local driver program and takes one loopback TCP connection from it.
// ipc_local_socket_start makes a key, listens, starts the child with the port in its command line
// and the key in its environment, accepts, checks the key and wraps the socket in a connection.
// ipc_local_socket_child_open is the other end and sends the key as its first bytes. The listener
// must exist before the child, because the port comes from it and the child may connect at once.
// The constant here is the step in milliseconds of the wait for that connection.
constexpr int kPollMs = 50;

// The zeroed address asks bind for port 0, which lets the system pick a free port; getsockname
// then tells which one it was. The port is written on success alone.
int loopback_listener(int *port) {
    int listener = sock_tcp_socket();
    if (listener < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        sock_error();
        sock_close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// Two hexadecimal digits per random byte, so 16 bytes give 32 digits, and a byte of 10 becomes
// "0a". Each snprintf also writes a NUL that the next pair overwrites; the last one closes the
// key, so the caller's buffer needs IPC_LSOCKET_KEY_LENGTH + 1 bytes.
bool make_key(char *key) {
    unsigned char random[IPC_LSOCKET_KEY_LENGTH / 2];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    for (size_t i = 0; i < sizeof random; ++i) snprintf(key + 2 * i, 3, "%02x", random[i]);
    return true;
}

// The first connection while the child runs, within the bound; -1 when it ended first.
int accept_from(int listener, HANDLE child, const char *program) {
    // Time is counted in steps rather than read from a clock: a bound of 2 seconds gives 40 rounds
    // of 50 ms.
    for (int waited = 0; waited < ipc_answer_wait_seconds * 1000; waited += kPollMs) {
        if (sock_poll(listener, POLLIN, 0) > 0) return static_cast<int>(accept(listener, nullptr, nullptr));
        // The child may connect and end between the two checks, so the socket is polled again
        // before giving up; a connection found this way is left to the next round.
        if (WaitForSingleObject(child, kPollMs) == WAIT_OBJECT_0 && sock_poll(listener, POLLIN, 0) <= 0) {
            DWORD status = 0;
            GetExitCodeProcess(child, &status);
            LOG_MESG("ipc", LOG_DEST_FILE, "Server '%s' stopped (status %lu) without connecting to its socket", program,
                     static_cast<unsigned long>(status));
            return -1;
        }
    }
    LOG_MESG("ipc", LOG_DEST_FILE, "Server '%s' did not connect to its socket", program);
    return -1;
}

// Fewer bytes than the key and its NUL are a refusal. The differences are gathered over the whole
// key instead of stopping at the first, so the time taken does not show how many digits matched.
// Starting from the last byte also requires that byte to be NUL.
bool sends_key(int socket, const char *key) {
    char got[IPC_LSOCKET_KEY_LENGTH + 1];
    int timed_out = 0;
    if (SockRecv(socket, got, sizeof got, ipc_answer_timeout(), &timed_out, 1) != static_cast<int>(sizeof got))
        return false;
    unsigned char differ = got[IPC_LSOCKET_KEY_LENGTH];
    for (int i = 0; i < IPC_LSOCKET_KEY_LENGTH; ++i) differ |= static_cast<unsigned char>(got[i] ^ key[i]);
    return differ == 0;
}

// The child gets the key in its environment, which only its user can read.
bool start_child(const ipc_server_info *entry, std::string line, const char *key, PROCESS_INFORMATION *child) {
    // CreateProcessA gets no environment of its own to pass on, so the child inherits this
    // process's. The key is therefore set just around that call and removed afterwards, which
    // keeps it from children started later.
    SetEnvironmentVariableA(IPC_LSOCKET_KEY, key);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    bool started = CreateProcessA(entry->program, line.data(), nullptr, nullptr, FALSE,
                                  CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, child);
    // Taken before the next system call can overwrite it.
    DWORD error = GetLastError();
    SetEnvironmentVariableA(IPC_LSOCKET_KEY, nullptr);
    if (!started)
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot start Windows Executable '%s'", static_cast<int>(error),
                 entry->program);
    return started;
}

}  // namespace

// The port fills both descriptor places, as one socket serves both directions. Server "drv", user
// "u", pid 10, no set, flags 0 and port 5000 give "drv+(u:10/LSOCKET) 10 0 5000 5000". A null
// extra leaves just its leading space.
std::string ipc_local_socket_command_line(const char *server, const char *user, unsigned long parent_pid,
                                          const char *process_set, int flags, int port, int extra_count,
                                          const char *const *extra) {
    std::string pid = std::to_string(parent_pid), end = std::to_string(port);
    std::string set = process_set && *process_set ? std::string("<") + process_set + ">" : std::string();
    std::string line = std::string(server) + "+(" + user + ":" + pid + "/LSOCKET" + set + ") " + pid + " " +
                       std::to_string(flags) + " " + end + " " + end;
    for (int i = 0; i < extra_count; ++i) line += std::string(" ") + (extra[i] ? extra[i] : "");
    return line;
}

int ipc_local_socket_start(const ipc_server_info *entry, IpcStreams *streams, int extra_count,
                           const char *const *extra) {
    char key[IPC_LSOCKET_KEY_LENGTH + 1];
    int port = 0;
    int listener = make_key(key) ? loopback_listener(&port) : -1;
    if (listener < 0) {
        nw_seterror(NW_LOCAL_FAILURE);
        LOG_MESG("ipc", LOG_DEST_FILE, "Local sock on ls_attach to %s: error %d", entry->program, errno);
        return -1;
    }
    std::string line = ipc_local_socket_command_line(entry->name, user_info.user_name, GetCurrentProcessId(),
                                                     log_get_process_set(), entry->flags, port, extra_count, extra);
    PROCESS_INFORMATION child;
    if (!start_child(entry, line, key, &child)) {
        sock_close(listener);
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    // The process handle stays open, since the wait for the connection and a later termination
    // need it.
    CloseHandle(child.hThread);
    int socket = accept_from(listener, child.hProcess, entry->program);
    // One connection is wanted, so listening ends before the key is even checked.
    sock_close(listener);
    if (socket >= 0) SockInherit(socket, 0);
    if (socket >= 0 && !sends_key(socket, key)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Server '%s': a connection without its key was refused", entry->program);
        sock_close(socket);
        socket = -1;
    }
    ipc_connect *c = socket >= 0 ? creat_fd_connect(entry->flags, socket, socket, 0) : nullptr;
    // A child whose start failed is not left running.
    if (!c) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hProcess);
    if (!c) {
        if (socket >= 0) sock_close(socket);
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    c->peer_pid = static_cast<int>(child.dwProcessId);
    streams->input = c->input;
    streams->output = c->output;
    return 0;
}

int ipc_local_socket_child_open(int port) {
    const char *key = getenv(IPC_LSOCKET_KEY);
    char host[128] = "127.0.0.1";
    // A key of another length could never match the fixed count that sends_key reads, so no
    // connection is tried.
    if (!key || strlen(key) != IPC_LSOCKET_KEY_LENGTH) return -1;
    int socket = SockTcpConnect(host, nullptr, port, 0, ipc_answer_timeout());
    if (socket >= 0 && SockSend(socket, key, IPC_LSOCKET_KEY_LENGTH + 1, ipc_answer_timeout(), nullptr) < 0) {
        SockClose(socket);
        return -1;
    }
    return socket;
}
