// Finding and starting the file server of a remote name, and the checks of one exchange.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/credential_mask.h"
#include "al_1/mal.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/stream.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/fs_protocol.h"
#include "nw_1/fs_server.h"
#include "nw_1/ipc.h"

namespace {

// New servers go in at the head. RemoteFile and RemoteDir keep a server's id instead of its
// pointer, so a node can be freed here without leaving a handle dangling.
FsServer *server_list = nullptr;
// Incremented before use: the first id is 1, which leaves 0 to mark a closed RemoteFile. An id is
// not given out again when its server goes.
int last_server_id = 0;

// Host and log-on name of each server whose host or daemon could not be reached: the files
// of one log-on do not each wait for it again.
std::vector<std::string> unreachable_servers;

// The newline keeps the two parts apart: host "ab" with log-on "c" and host "a" with log-on "bc"
// give different keys.
std::string server_key(const FsName &parsed) { return std::string(parsed.host) + '\n' + parsed.logon; }

bool known_unreachable(const std::string &key) {
    return std::find(unreachable_servers.begin(), unreachable_servers.end(), key) != unreachable_servers.end();
}

// attach_process, noting whether this start found the host or its daemon unreachable; the
// transport error of an earlier failure stays when this one sets none.
int attach_file_server(const std::string &request, IpcStreams *streams, int argument_count, const char **arguments,
                       bool *unreachable) {
    const int before = nw_geterror();
    // Cleared first, so that an NW_UNREACHABLE read after the start cannot stem from an earlier
    // one.
    nw_seterror(NW_OK);
    int rc = attach_process(request.c_str(), streams, 1, argument_count, arguments, nullptr);
    const int reason = nw_geterror();
    if (reason == NW_OK) nw_seterror(before);
    *unreachable = rc != 0 && reason == NW_UNREACHABLE;
    return rc;
}

// Cuts to size - 1 characters and terminates: with size 32, a length of 40 copies 31. The size
// must be at least 1, since size - 1 would wrap at 0.
bool copy_cut(char *out, size_t size, const char *from, size_t length) {
    if (length >= size) length = size - 1;
    memcpy(out, from, length);
    out[length] = '\0';
    return true;
}

// Walks the links instead of the nodes, so removing the head needs no case of its own. A server
// that is not in the list changes nothing.
void unlink_server(FsServer *server) {
    for (FsServer **link = &server_list; *link; link = &(*link)->next)
        if (*link == server) {
            *link = server->next;
            return;
        }
}

// The node must be out of server_list before this call, or a later search would walk through freed
// memory.
void free_server(FsServer *server) {
    if (server->input) sclose(server->input);
    if (server->output) sclose(server->output);
    mal_free(server);
}

bool refuse_credential_name(const char *name) {
    file_trace(FILE_TRACE_NAMES,
               "sopen(%s) failed.\nValid format ':user:passwd:qve@machine!file_path' or "
               "'machine!file_path'.",
               mask_credential_name(name).c_str());
    // Set after the trace, so that nothing done while tracing can replace it.
    errno = EINVAL;
    return false;
}

// The '@' that starts the host of ":user:passwd:qve@machine!path": the enciphered password
// may hold ':', '@' and '!' within its first characters, so the search starts behind them.
const char *credential_host_at(const char *name, const char **user_end) {
    *user_end = strchr(name + 1, ':');
    if (!*user_end) return nullptr;
    const char *password = *user_end + 1;
    size_t minimum = static_cast<size_t>(KeloGenericEncryptGetMinimumLength(KCRYPT_LEGACY));
    // A password shorter than the minimum is refused here, so the search at password + minimum
    // cannot start behind the terminator.
    if (strnlen(password, minimum) < minimum) return nullptr;
    const char *password_end = strchr(password + minimum, ':');
    return password_end ? strchr(password_end + 1, '@') : nullptr;
}

}  // namespace

// Splits a name without contacting a host. "h!/tmp/a" gives host "h", an empty log-on, path
// "/tmp/a" and prefix 1. The path points into name, which must therefore outlive out; after false,
// out may be partly filled.
bool fs_parse_name(const char *name, FsName *out) {
    memset(out, 0, sizeof *out);
    const char *bang;
    const char *host_start;
    const char *path;
    if (name[0] == ':') {
        const char *user_end = nullptr;
        const char *at = credential_host_at(name, &user_end);
        bang = at ? strchr(at, '!') : nullptr;
        if (!bang) return refuse_credential_name(name);
        copy_cut(out->logon, sizeof out->logon, name + 1, static_cast<size_t>(user_end - name - 1));
        host_start = at + 1;
        // The host ends at the first '!' behind the '@', but the path starts behind the last one:
        // "@a!b!/f" gives host "a" and path "/f". The plain form splits at its first '!' for both.
        path = strrchr(bang, '!') + 1;
    } else {
        bang = strchr(name, '!');
        if (!bang) {
            errno = EINVAL;
            return false;
        }
        host_start = name;
        path = bang + 1;
    }
    // Text up to the last '}' before the '!' is no part of the host: "x}h!/f" gives host "h",
    // while prefix still counts from the start of the name and is 3.
    for (const char *p = host_start; p < bang; ++p)
        if (*p == '}') host_start = p + 1;
    if (host_start == bang || *path == '\0') {
        errno = EINVAL;
        return false;
    }
    copy_cut(out->host, sizeof out->host, host_start, static_cast<size_t>(bang - host_start));
    out->path = path;
    out->prefix = static_cast<size_t>(bang - name);
    return true;
}

// Looks for a running server with the same host and log-on, then for a remembered failure, and
// only then starts a process. Null comes with errno set.
FsServer *fs_host_node(const char *name, FsName *parsed) {
    if (!fs_parse_name(name, parsed)) return nullptr;
    for (FsServer *s = server_list; s; s = s->next)
        if (strcmp(s->host, parsed->host) == 0 && strcmp(s->logon, parsed->logon) == 0) return s;
    const std::string key = server_key(*parsed);
    if (known_unreachable(key)) {
        file_trace(FILE_TRACE_NAMES, "file server: host '%s' was not reachable: not started again\n", parsed->host);
        errno = EHOSTUNREACH;
        return nullptr;
    }
    const char *program = getvar("FS_SERVER");
    std::string server = std::string(program && *program ? program : "fs") + get_release();
    // The credential form passes on everything before the '!', since the start needs the log-on
    // and password. The plain form passes the bare host: "h!/f" with FS_SERVER unset asks for
    // "h!fs" plus the release.
    std::string request =
        name[0] == ':' ? std::string(name, parsed->prefix) + "!" + server : std::string(parsed->host) + "!" + server;
    file_trace(FILE_TRACE_NAMES, "file server: host '%s' user '%s' start '%s'\n", parsed->host, parsed->logon,
               mask_credential_name(request).c_str());
    // Declared outside the block below because arguments[1] points into its text until the start
    // has returned.
    std::string group_setting;
    const char *arguments[2] = {"-set", nullptr};
    int argument_count = 0;
    if (const char *group = getvar("KELO_SCM_GRP")) {
        group_setting = std::string("KELO_SCM_GRP=") + group;
        arguments[1] = group_setting.c_str();
        argument_count = 2;
    }
    IpcStreams streams{};
    bool unreachable = false;
    if (attach_file_server(request, &streams, argument_count, arguments, &unreachable) != 0) {
        // Only an unreachable host or daemon is remembered; after any other failure the next call
        // tries the start again.
        if (unreachable) unreachable_servers.push_back(key);
        if (errno == 0) errno = ENOENT;
        return nullptr;
    }
    auto *s = static_cast<FsServer *>(mal_allocater(sizeof(FsServer), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    // No node owns the two streams yet, so they are closed here.
    if (!s) {
        sclose(streams.input);
        sclose(streams.output);
        errno = ENOMEM;
        return nullptr;
    }
    // A file server that goes away fails the operation, never the whole process.
    ipc_control(streams.input, IPC_CTL_TOLERATE_ON, nullptr);
    s->id = ++last_server_id;
    strcpy(s->host, parsed->host);
    strcpy(s->logon, parsed->logon);
    s->input = streams.input;
    s->output = streams.output;
    s->next = server_list;
    server_list = s;
    return s;
}

// The next fs_host_node for such a server attempts a start again.
void fs_forget_unreachable_servers() { unreachable_servers.clear(); }

FsServer *fs_find_server(int id) {
    for (FsServer *s = server_list; s; s = s->next)
        if (s->id == id) return s;
    errno = EBADF;
    return nullptr;
}

// Frees the server, so the caller must return without touching it again. EIO is set last because
// closing the streams may change errno.
void fs_server_broken(FsServer *server) {
    unlink_server(server);
    free_server(server);
    errno = EIO;
}

// Requests collect in the output buffer until this flush. The error flag counts too: a stream
// already marked failed is given up even if the flush returns 0.
bool fs_send(FsServer *server) {
    if (sflush(server->output) != 0 || (server->output->flags & SF_ERROR)) {
        fs_server_broken(server);
        return false;
    }
    return true;
}

// To be called after reading values and before using them, since the values themselves do not show
// a failed read.
bool fs_answer_ok(FsServer *server) {
    if (server->input->flags & (SF_ERROR | SF_EOF)) {
        fs_server_broken(server);
        return false;
    }
    return true;
}

// A nonzero status becomes errno and leaves the server running, whereas a broken channel frees it.
// The caller cannot tell the two apart by the result, so after false it must leave the server
// alone.
bool fs_status(FsServer *server) {
    int status = r_short(server->input);
    if (!fs_answer_ok(server)) return false;
    if (status == 0) return true;
    errno = status;
    return false;
}

bool fs_string(FsServer *server, char *buffer, int size) {
    if (r_string_n(server->input, buffer, size) < 0) {
        fs_server_broken(server);
        return false;
    }
    return true;
}

extern "C" void close_stream_servers(void) {
    while (FsServer *s = server_list) {
        // Taken off the list before its channel is used, so the loop moves on whatever the flush
        // returns.
        server_list = s->next;
        w_short(s->output, FS_END);
        sflush(s->output);
        free_server(s);
    }
}
