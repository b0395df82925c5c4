// A driver on another host: the login daemon or rexec starts the installation's boot
// program there, which this side then hands the driver's vector (the boot hand-shake).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/secret_wipe.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"
#include "nw_1/remote_start.h"
#include "nw_1/rexec_client.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"
#ifdef _WIN32
#include "nw_1/sspisecurity.h"
#endif

namespace {

#ifdef _WIN32
// Starts a driver on another host and connects its streams. ipc_boot_start gathers the
// credentials, gets a socket through the login daemon, the Windows session log-on or rexec, and
// then runs the hand-shake: argument vector out, "ipc_boot oke" and "server oke" back, attach path
// out. The steps share one Credentials object, whose host the rexec step may rewrite, and the
// global boot_record, which must be filled before the termination callback that reads it is set.
// The constant here is the rexec port used on Windows when no service entry is found.
constexpr int kRexecPort = 512;
#endif

// What the termination callback of the hand-shake reports.
struct BootRecord {
    std::string server, root, boot, host, remote_user;
};
BootRecord boot_record;

// Hops as "host!server", parted by commas. ipc_boot_start reads it to find loops and sends it on
// with the new hop added, but does not change it.
std::string attach_path;

// Holds a copy of the password, which the destructor wipes on every return from ipc_boot_start.
// That function creates it zeroed, so fields that credentials_of leaves alone read as empty, null
// or 0.
struct Credentials {
    char host[128];
    char root[256];
    char user[260];
    char password[65];
    char port[10];
    int kind;
    IpcTicketFn ticket_provider;
    int boot_switch1, boot_switch2;
    ~Credentials() { wipe_secret(password, sizeof password); }
};

const char *process_user() { return user_info.user_name; }

// The channel broke before "server oke": the process ends.
void broken_during_boot(Stream *, void *) {
    LOG_MESG("ipc", LOG_DEST_FILE, "boot failed of user '%s' remote user '%s' server '%s!%s' qve '%s' boot '%s'\n",
             process_user(), boot_record.remote_user.c_str(), boot_record.host.c_str(), boot_record.server.c_str(),
             boot_record.root.c_str(), boot_record.boot.c_str());
    do_emergency();
    exit(1);
}

// A user named in the entry wins: its password is taken and the start goes through rexec, with no
// port, ticket provider or boot switches. Otherwise the details are looked up by host name, and
// there a domain user is preferred to the system user.
bool credentials_of(const ipc_server_info *entry, Credentials &c) {
    if (entry->user[0]) {
        snprintf(c.host, sizeof c.host, "%s", entry->host);
        snprintf(c.root, sizeof c.root, "%s", entry->root);
        snprintf(c.user, sizeof c.user, "%s", entry->user);
        // Copies the full 65 bytes, so the source field must be at least that long.
        memcpy(c.password, entry->password, sizeof c.password);
        c.kind = IPC_AUTH_REXEC;
        return true;
    }
    ipc_remote_host r;
    if (ipc_remote_info(&r, entry->host) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "remote info user '%s' unknown\n", process_user());
        nw_seterror(NW_LOCAL_FAILURE);
        return false;
    }
    snprintf(c.host, sizeof c.host, "%s", entry->host);
    snprintf(c.root, sizeof c.root, "%s", r.root);
    snprintf(c.user, sizeof c.user, "%s", r.domain_user[0] ? r.domain_user : r.os_user);
    memcpy(c.password, r.password, sizeof c.password);
    // This second copy lies outside the reach of the Credentials destructor.
    wipe_secret(r.password, sizeof r.password);
    snprintf(c.port, sizeof c.port, "%s", r.port);
    c.kind = r.auth_kind;
    c.ticket_provider = r.ticket_provider;
    c.boot_switch1 = r.boot_switch1;
    c.boot_switch2 = r.boot_switch2;
    return true;
}

// A ticket that is not empty takes the place of the password and changes the action to
// KL_TICKET_START; an empty one falls back to the password.
int start_through_daemon(Credentials &c, const char *ticket) {
    int status = 0;
    char message[256];
    bool with_ticket = ticket != nullptr && *ticket != '\0';
    int socket = KeloLoginV2(c.host, atoi(c.port), c.user, with_ticket ? ticket : c.password,
                             with_ticket ? KL_TICKET_START : KL_START, c.root, &status, message, sizeof message);
    if (socket < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE,
                 "Error %d (%s): kelologin failed on host '%s' username '%s'. Failure executing ipc_boot binary in "
                 "'%s'.\n",
                 status, message, c.host, c.user, c.root);
        // A refusal by the daemon is what the Init command reports.
        if (!get_kelologin_errmsg()[0]) set_kelologin_errmsg(message);
    }
    return socket;
}

int start_through_rexec(Credentials &c, const std::string &boot) {
    // The installation's own service name is tried before the standard one.
    const servent *s = cached_getservbyname("KeloRexec", "tcp");
    if (!s) s = cached_getservbyname("exec", "tcp");
#ifdef _WIN32
    // The Windows build falls back on the protocol's own port.
    int port = s ? ntohs(static_cast<uint16_t>(s->s_port)) : kRexecPort;
#else
    if (!s) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Unknown service \"exec\".");
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    int port = ntohs(static_cast<uint16_t>(s->s_port));
#endif
    // The release text is joined on directly, with no space put between.
    std::string command = boot + get_release();
    char host[128];
    snprintf(host, sizeof host, "%s", c.host);
#ifdef _WIN32
    int socket = rexec_connect(htons(static_cast<uint16_t>(port)), host, c.user, c.password, command.c_str());
#else
    int socket = kelo_rexec(host, port, c.user, c.password, command.c_str());
#endif
    if (socket < 0) {
        // A code set by the rexec call is kept. Otherwise the name lookup decides: a host that
        // resolves counts as having refused the log-on, one that does not as unreachable.
        if (nw_geterror() == NW_OK) nw_seterror(gethostbyname(c.host) ? NW_LOGON_REFUSED : NW_UNREACHABLE);
        LOG_MESG("ipc", LOG_DEST_FILE,
                 "rexec failed on host '%s' port %d, username '%s'. Failure executing '%s' in QVE '%s'\n", c.host, port,
                 c.user, command.c_str(), c.root);
        return -1;
    }
    // The rexec call got this buffer as writable and may have changed the name; the hop and
    // boot_record are built from the result.
    snprintf(c.host, sizeof c.host, "%s", host);
    return socket;
}

#ifdef _WIN32
// The daemon authenticates the current log-on session; no password travels.
int start_through_sspi(Credentials &c, const std::string &boot) {
    int status = 0;
    char message[SSPI_TEXT_SIZE];
    std::string command = boot + get_release();
    int socket = sspi_client_login(command.c_str(), &status, c.host, atoi(c.port), message);
    if (socket < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE,
                 "Error %d (%s): sspilogin failed on host '%s'. Failure executing ipc_boot binary in '%s'.\n", status,
                 message, c.host, c.root);
        // An earlier code is kept here too; without one, any status but the refusal counts as
        // unreachable.
        if (nw_geterror() == NW_OK) nw_seterror(status == SSPI_STATUS_REFUSED ? NW_LOGON_REFUSED : NW_UNREACHABLE);
        if (!get_kelologin_errmsg()[0]) set_kelologin_errmsg(message);
    }
    return socket;
}
#endif

// The first nine elements have fixed places and the extras follow, a null one as an empty text so
// that later ones keep their positions. With local user "u", remote user "r", host "h", pid 10 and
// no process set, the description is "u[r]@h:10/SOCKET"; equal user names drop the brackets.
std::vector<std::string> remote_vector(const ipc_server_info *entry, const Credentials &c, int extra_count,
                                       const char *const *extra) {
    std::string me = process_user();
    char own_host[256] = "";
    // A name that is cut short may come without a NUL, so the last byte of the zeroed array is
    // held back.
    if (gethostname(own_host, sizeof own_host - 1) != 0) own_host[0] = '\0';
    const char *set = log_get_process_set();
    std::string description = me + (c.user != me ? std::string("[") + c.user + "]" : std::string()) + "@" + own_host +
                              ":" + std::to_string(getpid()) + "/SOCKET" +
                              (set && *set ? std::string("<") + set + ">" : std::string());
    std::vector<std::string> v{
        entry->name, std::to_string(getpid()),       std::to_string(entry->flags),   c.root,     me,
        c.user,      std::to_string(c.boot_switch1), std::to_string(c.boot_switch2), description};
    for (int i = 0; i < extra_count; ++i) v.emplace_back(extra[i] ? extra[i] : "");
    return v;
}

// The NUL is sent as well, as it marks where the text ends for the reader. A partial write counts
// as failure.
bool put_text(Stream *out, const std::string &text) {
    return swrite_blok(text.c_str(), static_cast<long>(text.size()) + 1, out) == static_cast<long>(text.size()) + 1;
}

// Reads one text of the boot side; false when the channel ended or the text is not expected.
bool expect(Stream *in, const char *expected, const char *what) {
    char text[256];
    // A failed read becomes an empty text and so takes the same path as a wrong answer.
    if (r_string_n(in, text, sizeof text) < 0) text[0] = '\0';
    if (strcmp(text, expected) == 0) return true;
    LOG_MESG("ipc", LOG_DEST_FILE, "received from %s: '%s'\n", what, text);
    nw_seterror(NW_BOOT_FAILED);
    return false;
}

// Whether one whole element of the comma-separated path is the hop.
bool path_holds(const std::string &path, const std::string &hop) {
    // Whole elements are compared, so "a!s" is not found in "aa!s,b!s". The bound includes the
    // path's size, so an empty last element is looked at too.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(',', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, hop) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void ipc_set_attach_path(const char *path) { attach_path = path ? path : ""; }

int ipc_boot_start(const ipc_server_info *entry, IpcStreams *streams, int extra_count, const char *const *extra) {
    Credentials c{};
    if (!credentials_of(entry, c)) return -1;
    const char *ticket = nullptr;
    if (c.ticket_provider) {
        const char *error = nullptr;
        ticket = c.ticket_provider(&error);
        // Null ends the start before any connection is made; an empty ticket passes.
        if (!ticket) {
            LOG_MESG("ipc", LOG_DEST_FILE, "Failed to get a ProxyTicket; %s", error ? error : "");
            nw_seterror(NW_LOGON_REFUSED);
            set_kelologin_errmsg(error ? error : "");
            return -1;
        }
    }
    const char *boot_program = getvar("IPC_BOOT");
    std::string boot = std::string(c.root) + "/bin/" + (boot_program ? boot_program : "ipc_boot");
    int socket;
    if (c.kind == IPC_AUTH_KELO) {
        socket = start_through_daemon(c, ticket);
#ifdef _WIN32
    } else if (c.kind == IPC_AUTH_SSPI) {
        socket = start_through_sspi(c, boot);
#endif
    } else {
        socket = start_through_rexec(c, boot);
    }
    // The proxy ticket is good for this one start.
    wipe_secret_text(ticket);
    if (socket < 0) return -1;
    // Built after the log-on, because the host name may have changed there.
    std::string hop = std::string(c.host) + "!" + entry->name;
    if (path_holds(attach_path, hop)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "\nLoop detected at path '%s' server '%s'\n", attach_path.c_str(), hop.c_str());
        SockClose(socket);
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
    SockInherit(socket, 0);
    ipc_connect *connection = creat_fd_connect(entry->flags, socket, socket, 0);
    // The connection outlives the local Credentials, so it needs a host text of its own.
    char *host_copy = connection ? mal_strsave(c.host, MAL_DEFAULT | MAL_FREEABLE, 0) : nullptr;
    if (!connection || !host_copy) {
        // Once a connection exists, the socket is closed through its streams; before that it must
        // be closed directly.
        if (connection) {
            sclose(connection->input);
            sclose(connection->output);
        } else {
            SockClose(socket);
        }
        nw_seterror(NW_LOCAL_FAILURE);
        return -1;
    }
    connection->host = host_copy;
    boot_record = BootRecord{entry->name, c.root, boot, c.host, c.user};
    Stream *in = connection->input, *out = connection->output;
    IpcSetOnTermination(in, broken_during_boot, nullptr);
    std::vector<std::string> vector = remote_vector(entry, c, extra_count, extra);
    // An optional "debug" goes first, then the element count, then the vector from last to first:
    // without extras that is "9", the description, and so on down to the server name.
    bool sent = (!getvar("IPC_BOOT_DEBUG") || put_text(out, "debug")) && put_text(out, std::to_string(vector.size()));
    for (size_t i = vector.size(); sent && i-- > 0;) sent = put_text(out, vector[i]);
    // Covers the flush and the first answer, and is turned off before either outcome is handled;
    // the wait for "server oke" runs without it.
    ipc_control(in, IPC_CTL_TOLERATE_ON, nullptr);
    sent = sent && sflush(out) == 0;
    bool booted = sent && expect(in, "ipc_boot oke", "ipc_boot");
    ipc_control(in, IPC_CTL_TOLERATE_OFF, nullptr);
    if (!booted) {
        // After a wrong answer expect has already set the code, so just a failed send still needs
        // it.
        if (!sent) nw_seterror(NW_BOOT_FAILED);
        // The callback ends the process, so it must be gone before the streams are closed on
        // purpose.
        IpcSetOnTermination(in, nullptr, nullptr);
        sclose(in);
        sclose(out);
        return -1;
    }
    if (!expect(in, "server oke", "server")) {
        IpcSetOnTermination(in, nullptr, nullptr);
        sclose(in);
        sclose(out);
        return -1;
    }
    // A stored path "a!x" and the hop "b!y" send "a!x,b!y"; an empty path sends the hop alone.
    put_text(out, attach_path + (attach_path.empty() ? "" : ",") + hop);
    sflush(out);
    // The boot is over, and a break from now on must no longer reach the callback that exits.
    IpcSetOnTermination(in, nullptr, nullptr);
    ipc_set_own_hostname(in);
    streams->input = in;
    streams->output = out;
    return 0;
}
