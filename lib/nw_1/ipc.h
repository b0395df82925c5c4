// The transport to driver programs: the driver list lib/ipc_info, remote names and the
// remote-host file, attach_process, the connection record of a channel and its control
// operations, the lost-connection path and the transport error code.
#pragma once

#include <cstdint>

struct Stream;

// Flag word of a server entry and of a connection.
enum IpcFlags : int {
    IPC_CLIENT = 0x0001,
    IPC_SERVER = 0x0002,
    IPC_SOCKET = 0x0020,
    IPC_PIPE = 0x0040,
    IPC_HALF_CLOSED = 0x0080,  // connection only: one of its two streams is closed
    IPC_LOCAL = 0x0100,        // a local program that must be executable
    IPC_REMOTE = 0x0200,
    IPC_INPROCESS = 0x1000,
    IPC_TOLERATE_ERRORS = 0x2000,  // connection only: I/O errors do not end the process
};

// ipc_control codes.
enum IpcControlCode : int {
    IPC_CTL_DEATH_CALLBACK = 1,
    IPC_CTL_HOSTNAME = 16,
    IPC_CTL_SET_OWN_HOSTNAME = 128,
    IPC_CTL_REMOTE_ROOT = 256,
    IPC_CTL_TOLERATE_ON = 512,
    IPC_CTL_TOLERATE_OFF = 1024,
};

// Transport error codes of nw_geterror.
enum NwError : int {
    NW_OK = 0,
    NW_LOCAL_FAILURE = 1,
    NW_LOGON_REFUSED = 2,
    NW_UNREACHABLE = 3,
    NW_BOOT_FAILED = 4,
};

// Authentication kinds of a remote host.
enum IpcAuthKind : int { IPC_AUTH_REXEC = 0, IPC_AUTH_KELO = 1, IPC_AUTH_SSPI = 2, IPC_AUTH_UNILOG = 3 };

// Called with the connection's input stream when the channel breaks.
typedef void (*IpcDeathFn)(Stream *input, void *argument);
// A single-sign-on ticket, or null and an error text through the out-parameter. The ticket
// lies in the provider's writable buffer; the transport wipes it once it has sent it.
typedef const char *(*IpcTicketFn)(const char **error_text);

typedef long (*IpcReadFn)(struct ipc_connect *connection, void *buffer, long size);
typedef long (*IpcWriteFn)(struct ipc_connect *connection, const void *bytes, long length);
typedef int (*IpcCloseFn)(struct ipc_connect *connection);
typedef void (*IpcCleanFn)(struct ipc_connect *connection);
// The main loop of an in-process driver library: runs once per request.
typedef int (*IpcMainLoopFn)(struct ipc_connect *connection, int flags, int size);

struct ipc_server_info {
    int flags;
    char name[128];
    char program[128];
    char host[128];
    char user[257];
    char password[65];
    char root[256];
};

struct ipc_remote_host {
    char host[128];
    char root[256];
    char password[65];
    char os_user[257];
    IpcTicketFn ticket_provider;
    char domain_user[260];
    int boot_switch1;
    int boot_switch2;
    char port[10];
    int auth_kind;
};

#ifdef _WIN32
// The Windows build's handles of a connection and its overlapped read (the OVERLAPPED kept
// as bytes, so that this header needs no windows.h).
constexpr int IPC_READ_BUFFER = 4096;
struct IpcPipeState {
    void *read_handle;  // pipe or socket; for a pipe the write handle too
    void *write_handle;
    alignas(8) unsigned char overlap[32];  // its event is set while a read is pending
    unsigned char buffer[IPC_READ_BUFFER];
    unsigned char *position;  // first unread byte
    int32_t unread;           // 0 empty, -1 after the end of data or a read error
};
#endif

struct ipc_connect {
    ipc_connect *next;
    int flags;
    int creator_pid;
    int peer_pid;
    Stream *input;
    Stream *output;
    int read_fd;
    int write_fd;
    IpcDeathFn death_callback;
    void *death_argument;
    char *host;  // owned copy (remote socket channels)
    void *library;
    IpcMainLoopFn main_loop;
    int child_pid;  // the started local program, waited for at the second close
    IpcReadFn read;
    IpcWriteFn write;
    IpcCloseFn close;
#ifdef _WIN32
    IpcPipeState pipe;
#endif
};

// The two streams of a channel.
struct IpcStreams {
    Stream *input;
    Stream *output;
};

// Starts the in-process driver library of an entry (installed by the library loader).
typedef int (*IpcLibraryAttachFn)(const ipc_server_info *entry, IpcStreams *streams, int mode, int extra_count,
                                  const char *const *extra);
// Starts a driver on another host and performs the boot hand-shake (installed by the remote start).
typedef int (*IpcRemoteStartFn)(const ipc_server_info *entry, IpcStreams *streams, int extra_count,
                                const char *const *extra);

extern "C" {

// Looks name up (driver list, or a remote name) and starts or connects its driver. 0 with
// both streams set, or -1 after logging (label "ipc"). mode 3 keeps in-process entries out.
// extra_count texts of extra are appended to the program's arguments; flags_out (may be
// null) receives the final flag word.
int attach_process(const char *name, IpcStreams *streams, int mode, int extra_count, const char *const *extra,
                   int *flags_out);
// Fills info for a logical or remote name; 0, or -1 after logging.
int get_server_info(const char *name, ipc_server_info *info, int allow_inprocess);
// The settings of one remote host (the override when in force); 0, or -1 after logging.
int ipc_remote_info(ipc_remote_host *record, const char *host);
// Installs the Init command's remote settings for the rest of the process; 0, or -1 with a
// constant text in *error_text. password is enciphered (an untagged text is "$1S$").
int ipc_override_remote_info(const char *host, const char *port, const char *root, const char *os_user,
                             const char *password, IpcTicketFn ticket_provider, int auth_kind, const char **error_text);
// At log-off and after a refused log-on: wipes the deciphered password of the override and
// the remote-host file's text, and forgets both.
void ipc_forget_remote_secrets(void);

// The transport error code: set where a failure happens, never reset.
int nw_geterror(void);
void nw_seterror(int code);

// -1 when stream is not a channel stream, else 0 (also for unknown codes).
int ipc_control(Stream *stream, int code, void *argument);
// Sets death callback and argument together; -1 when stream is not a channel stream.
int IpcSetOnTermination(Stream *stream, IpcDeathFn callback, void *argument);
// Once per process: own_hostname from the system host name (its official name when known).
void ipc_set_own_hostname(Stream *stream);
const char *get_hostname(void);
// The read descriptor of a socket or pipe connection, else -1 (the stream layer's hook).
int ipc_fileno(intptr_t connection);
// The peer pid recorded in the connection of stream, or -1.
int ipc_client_pid(Stream *stream);
// The connection of a channel stream, or null for any other stream.
ipc_connect *ipc_connection_of(Stream *stream);

// Allocates a connection and its two streams ("r" and "w") over the transfer functions and
// links it into the client or server list; null (errno ENOMEM) on failure.
ipc_connect *creat_ipc_connect(int flags, void *handle, IpcReadFn read, IpcWriteFn write, IpcCloseFn close);
// The first call marks the connection half closed and returns 0; the second unlinks it,
// calls clean, waits for a started local program and frees the record.
int detach_ipc_connect(ipc_connect *connection, IpcCleanFn clean);
// A broken channel: nothing when errors are tolerated; else the death callback, then the
// emergency callbacks and the end of the process (status 1 client side, 0 driver side).
void detach_on_io_error(ipc_connect *connection);
// A driver answer that breaks the protocol (logged under "IPC"): the lost-connection path
// for a channel stream; returns -1 when the process goes on (tolerated, or not a channel).
int ipc_protocol_error(Stream *stream, const char *what);

// The descriptor transfer functions of pipe and socket channels.
long fd_read(ipc_connect *connection, void *buffer, long size);
long fd_write(ipc_connect *connection, const void *bytes, long length);
int fd_close(ipc_connect *connection);
void fd_clean(ipc_connect *connection);
void ipc_get_fd_functions(IpcReadFn *read, IpcWriteFn *write, IpcCloseFn *close);
// A connection over the descriptor functions; child_pid is waited for at the second close
// of a local program's channel (0: none). Null (errno ENOMEM) on failure.
ipc_connect *creat_fd_connect(int flags, int read_fd, int write_fd, int child_pid);

// The starters (0 with both streams set, or -1 after logging).
int p_attach(const ipc_server_info *entry, IpcStreams *streams, int mode, int extra_count, const char *const *extra);
int ls_attach(const ipc_server_info *entry, IpcStreams *streams, int mode, int extra_count, const char *const *extra);

// Seams filled by the in-process library loader and the remote start; null until then.
extern IpcLibraryAttachFn ipc_library_attach;
extern IpcRemoteStartFn ipc_remote_start;
// An in-process driver connection is open.
extern int ComboStarted;

// Forgets the kept driver list and remote-host images and the override (tests).
void ipc_forget_files(void);

}  // extern "C"
