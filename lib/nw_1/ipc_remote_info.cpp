// The remote-host file lib/user/r[/r]<user> (read again when it changes) and the override
// of its settings that the Init command installs.
#include <sys/stat.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/secret_wipe.h"
#include "al_1/user_info.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/config_lines.h"
#ifndef _WIN32
#include "nw_1/fs_server.h"
#endif
#include "nw_1/ipc.h"
#include "nw_1/ipc_names.h"

namespace {

// Answers what is known about a remote host: an installed override first, else the first usable
// line for that host in the user's remote file. The file's text stays cached in one process-wide
// state and is parsed anew on each lookup, while the path, change stamp and size decide whether it
// must be read again. Passwords stay enciphered in the cached text and are deciphered only into
// the caller's record or the override. Forgetting wipes both and returns the state to its start,
// so the next lookup goes back to the file.
constexpr size_t kMaxFields = 32;

// With an empty path and stamps of -1, nothing counts as cached and the first load reads the file.
// override_record has meaning only while override_on is true.
struct RemoteState {
    std::string path;
    std::string text;
    long mtime_ns = -1;
    long size = -1;
    bool override_on = false;
    ipc_remote_host override_record{};
};

RemoteState &state() {
    static RemoteState s;
    return s;
}

// The nested file wins when it exists. For user "ann" that is lib/user/r/rann, else lib/user/rann.
std::string file_path() {
    std::string base = std::string(get_qve()) + "/lib/user/r";
    std::string nested = base + "/r" + user_info.user_name;
    struct stat st;
    return stat(nested.c_str(), &st) == 0 ? nested : base + user_info.user_name;
}

// Makes state().text current for path. On failure the old cache is kept, but the caller must not
// use it, since it may belong to another path or an older file.
bool load(const std::string &path) {
    RemoteState &s = state();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        LOG_MESG("remote info file", LOG_DEST_FILE, "Error %d: cannot stat '%s'.\n", errno, path.c_str());
        return false;
    }
    long mtime = file_change_stamp(st);
    // The path is compared too, because file_path() can switch between the nested and the flat
    // file from one call to the next.
    if (path == s.path && mtime == s.mtime_ns && static_cast<long>(st.st_size) == s.size) return true;
    std::string text;
    long mtime_read, size;
    if (!read_regular_file(path.c_str(), &text, &mtime_read, &size)) {
        LOG_MESG("remote info", LOG_DEST_FILE, "Error %d: cannot open '%s'.\n", errno, path.c_str());
        return false;
    }
    if (text.empty()) {
        LOG_MESG("remote info file", LOG_DEST_FILE, "Error: nothing in '%s'.\n", path.c_str());
        return false;
    }
    s.path = path;
    // The wipe must come before the move below, which may release the old buffer with its contents
    // still in it.
    wipe_secret(s.text);  // the old text's enciphered passwords
    s.text = std::move(text);
    // The stamps kept are those the read returned, not those of the stat above, so that they go
    // with the text just stored.
    s.mtime_ns = mtime_read;
    s.size = size;
    return true;
}

// Strictly less, because the strcpy that follows also needs room for the zero byte.
bool fits(const std::string &value, size_t size) { return value.size() < size; }

// out must hold 65 bytes. A password that cannot be deciphered becomes empty and does not make the
// line invalid.
void decipher(const std::string &text, char *out) {
    if (KeloGenericDecrypt(text.c_str(), out, 65, KCRYPT_LEGACY) < 0) out[0] = '\0';
}

// Fills r from a matching line; false when its field count or a field does not fit.
bool from_line(const std::vector<std::string> &f, ipc_remote_host *r) {
    memset(r, 0, sizeof *r);
    const char *self = user_info.user_name;
    if (f.size() < 2 || !fits(f[0], sizeof r->host)) return false;
    // The local user is the default; only the six-field form replaces it.
    strcpy(r->os_user, self);
    strcpy(r->host, f[0].c_str());
    std::string root = f[1];
    // The root field may carry a log-on kind and a port: "SSPI:7200!/kelo" gives port "7200", kind
    // SSPI and root "/kelo". An unknown word before the '!' means rexec; without a '!' the kind
    // stays zero from the memset.
    if (size_t bang = root.find('!'); bang != std::string::npos) {
        std::string kind = root.substr(0, bang), port;
        if (size_t colon = kind.find(':'); colon != std::string::npos) {
            port = kind.substr(colon + 1);
            kind = kind.substr(0, colon);
        }
        if (!fits(port, sizeof r->port)) return false;
        strcpy(r->port, port.c_str());
        r->auth_kind = strcasecmp(kind.c_str(), "KELO") == 0     ? IPC_AUTH_KELO
                       : strcasecmp(kind.c_str(), "SSPI") == 0   ? IPC_AUTH_SSPI
                       : strcasecmp(kind.c_str(), "UNILOG") == 0 ? IPC_AUTH_UNILOG
                                                                 : IPC_AUTH_REXEC;
        root = root.substr(bang + 1);
    }
    if (!fits(root, sizeof r->root)) return false;
    strcpy(r->root, root.c_str());
    // The number of fields selects the layout: host and root alone (SSPI only), plus a password,
    // plus domain user and password, or plus user, password and two boot switches. Five fields, or
    // more than six, are refused.
    switch (f.size()) {
        case 2:
            return r->auth_kind == IPC_AUTH_SSPI;
        case 3:
            decipher(f[2], r->password);
            return true;
        case 4: {
            // A bare domain gets the local user name: for user "ann", "CORP" becomes "CORP\ann",
            // while "CORP\bob" is kept as it is.
            std::string domain_user = f[2].find('\\') != std::string::npos ? f[2] : f[2] + "\\" + self;
            if (!fits(domain_user, sizeof r->domain_user)) return false;
            strcpy(r->domain_user, domain_user.c_str());
            decipher(f[3], r->password);
            return true;
        }
        case 6:
            if (!fits(f[2], sizeof r->os_user)) return false;
            strcpy(r->os_user, f[2].c_str());
            decipher(f[3], r->password);
            // The switches are read only when the line names a user other than the local one;
            // otherwise both stay 0. The comparison is case-sensitive.
            if (f[2] != self) {
                r->boot_switch1 = strcasecmp(f[4].c_str(), "yes") == 0;
                r->boot_switch2 = strcasecmp(f[5].c_str(), "yes") == 0;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

int ipc_remote_info(ipc_remote_host *record, const char *host) {
    RemoteState &s = state();
    // The override answers for whatever host is asked; the argument is not compared with the
    // record.
    if (s.override_on) {
        *record = s.override_record;
        return 0;
    }
    if (!host || !record) return -1;
    std::string path = file_path();
    if (!load(path)) return -1;
    std::vector<ConfigLine> lines = config_lines(s.text, kMaxFields, true);
    bool found = false;
    for (const ConfigLine &line : lines) {
        if (strcasecmp(line.fields[0].c_str(), host) != 0) continue;
        // A matching line that cannot be used is logged and the search goes on, so a later good
        // line for the same host still counts.
        if ((found = from_line(line.fields, record))) break;
        LOG_MESG("remote info", LOG_DEST_FILE, "File %s, line %d, tag \"%s\" - Unexpected number of entries (%d).\n",
                 path.c_str(), line.number, host, static_cast<int>(line.fields.size()));
    }
    wipe_config_lines(lines);  // their enciphered passwords
    if (found) return 0;
    // A rejected line may have filled part of the record; the caller gets zeros instead.
    memset(record, 0, sizeof *record);
    LOG_MESG("remote info", LOG_DEST_FILE, "Host '%s' not listed (or error in format line) in %s file.", host,
             path.c_str());
    return -1;
}

// Everything is checked before the record is touched, so a refused call leaves an earlier override
// in force. The length limits guard the strcpy calls below and must follow the field sizes of
// ipc_remote_host. The password comes enciphered with KCRYPT_LOGIN, unlike those in the file, and
// a null one is stored as empty.
int ipc_override_remote_info(const char *host, const char *port, const char *root, const char *os_user,
                             const char *password, IpcTicketFn ticket_provider, int auth_kind,
                             const char **error_text) {
    static const char *none = "";
    const char *failure = nullptr;
    char clear[65] = "";
    if (!host || strlen(host) >= 128)
        failure = "invalid hostname";
    else if (port && strlen(port) > 9)
        failure = "invalid port number";
    else if (!root || strlen(root) >= 256)
        failure = "invalid qve";
    else if (os_user && strlen(os_user) > 256)
        failure = "invalid os user name";
    else if (password && KeloGenericDecrypt(password, clear, sizeof clear, KCRYPT_LOGIN) < 0)
        failure = "invalid encrypted password";
    if (failure) {
        wipe_secret(clear, sizeof clear);
        if (error_text) *error_text = failure;
        return -1;
    }
    ipc_remote_host &r = state().override_record;
    memset(&r, 0, sizeof r);
    strcpy(r.host, host);
    strcpy(r.port, port ? port : none);
    strcpy(r.root, root);
    strcpy(r.os_user, os_user ? os_user : none);
    strcpy(r.password, clear);
    wipe_secret(clear, sizeof clear);
    r.ticket_provider = ticket_provider;
    r.auth_kind = auth_kind;
    // From here on lookups no longer read the file, until ipc_forget_remote_hosts() clears the
    // flag.
    state().override_on = true;
#ifndef _WIN32
    // New settings: a host that could not be reached with the old ones is tried again.
    fs_forget_unreachable_servers();
#endif
    return 0;
}

}  // extern "C"

void ipc_forget_remote_hosts() {
    RemoteState &s = state();
    // The file's text holds enciphered passwords, the override the deciphered one.
    wipe_secret(s.text);
    wipe_secret(&s.override_record, sizeof s.override_record);
    // Resets the stamps and override_on as well. The wipes come first because assignment alone
    // need not clear the old memory.
    s = RemoteState();
}

extern "C" void ipc_forget_remote_secrets(void) { ipc_forget_remote_hosts(); }

extern "C" void ipc_forget_files(void) {
    ipc_forget_remote_hosts();
    ipc_forget_driver_list();
}
