// Remote server names: "host!server", and ":user:password:root@host!server" whose
// enciphered password may itself hold ':' within its first 32 characters.
#include <cstring>
#include <string>

#include "al_1/credential_mask.h"
#include "al_1/log.h"
#include "al_1/secret_wipe.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_names.h"

namespace {

// Splits a remote server name into the fields of ipc_server_info, deciphering the password of the
// long form on the way. parse_remote_name picks the form by the first character, and every part
// goes through put, which refuses a value that would not fit with its zero byte. A failure at any
// step is logged with the name masked, and the whole record is wiped, so callers get either a
// complete result or zeros.
bool put(char *out, size_t size, const std::string &value, const char *what, const char *name) {
    if (value.size() >= size) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Remote name '%s': %s too long.", mask_credential_name(name).c_str(), what);
        return false;
    }
    strcpy(out, value.c_str());
    return true;
}

bool malformed(const char *name) {
    // The log file is readable by all: the password field never reaches it.
    LOG_MESG("ipc", LOG_DEST_FILE, "Remote name '%s' is not of the form :user:password:qve@host!server.",
             mask_credential_name(name).c_str());
    return false;
}

// The password's end is searched only after its minimum length, so a ':' inside that part does not
// end it. With a minimum of 32, ":ann:" puts password_start at 5 and the search starts at index
// 37.
bool colon_form(const std::string &text, const char *name, ipc_server_info *info) {
    size_t user_end = text.find(':', 1);
    if (user_end == std::string::npos) return malformed(name);
    size_t password_start = user_end + 1;
    size_t min_length = static_cast<size_t>(KeloGenericEncryptGetMinimumLength(KCRYPT_LEGACY));
    if (text.size() < password_start + min_length) return malformed(name);
    size_t password_end = text.find(':', password_start + min_length);
    if (password_end == std::string::npos) return malformed(name);
    // Searching from the password's end keeps an '@' in the password from being taken for the
    // separator.
    size_t at = text.find('@', password_end + 1);
    if (at == std::string::npos) return malformed(name);
    size_t bang = text.find('!', at + 1);
    if (bang == std::string::npos) return malformed(name);
    std::string password = text.substr(password_start, password_end - password_start);
    char clear[65];
    // An undecipherable password becomes empty; the name is still accepted.
    if (KeloGenericDecrypt(password.c_str(), clear, sizeof clear, KCRYPT_LEGACY) < 0) clear[0] = '\0';
    wipe_secret(password);
    // The chain stops at the first part that is too long, leaving info partly filled for
    // parse_remote_name to wipe.
    bool ok = put(info->user, sizeof info->user, text.substr(1, user_end - 1), "user", name) &&
              put(info->password, sizeof info->password, clear, "password", name) &&
              put(info->root, sizeof info->root, text.substr(password_end + 1, at - password_end - 1), "qve", name) &&
              put(info->host, sizeof info->host, text.substr(at + 1, bang - at - 1), "host", name) &&
              put(info->name, sizeof info->name, text.substr(bang + 1), "server", name);
    wipe_secret(clear, sizeof clear);
    return ok;
}

}  // namespace

int parse_remote_name(const char *name, ipc_server_info *info) {
    memset(info, 0, sizeof *info);
    std::string text = name;
    bool ok;
    if (text[0] == ':') {
        ok = colon_form(text, name, info);
    } else {
        // The first '!' separates: "srv!db" gives host "srv" and server "db", and a further '!'
        // stays in the server name.
        size_t bang = text.find('!');
        ok = put(info->host, sizeof info->host, text.substr(0, bang), "host", name) &&
             put(info->name, sizeof info->name, text.substr(bang + 1), "server", name);
    }
    // Checked only while ok holds, so that a name already refused is not logged twice.
    if (ok && (!info->host[0] || !info->name[0])) ok = malformed(name);
    wipe_secret(text);
    if (!ok) {
        // The deciphered password may already be in the record when a later part fails.
        wipe_secret(info, sizeof *info);
        return -1;
    }
    info->flags = IPC_SOCKET | IPC_REMOTE;
    return 0;
}
