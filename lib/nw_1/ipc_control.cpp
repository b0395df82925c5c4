// Control operations on a channel: death callback, host names and error tolerance.

#include <cstring>

#include "nw_1/ipc.h"
#include "nw_1/sock_platform.h"

namespace {

// Finds the record behind a stream and changes or reports its settings, next to one host name kept
// for the whole process. That name lets a channel to the same machine report an empty host. What
// the argument means depends on the code: a callback, an output buffer, or text replaced in place.
char own_hostname[128] = "";
bool own_hostname_set = false;

void set_own(const char *name) {
    // Only the part before the first dot is kept, so "node7.site" becomes "node7", cut at 127
    // characters.
    size_t n = strcspn(name, ".");
    if (n > sizeof own_hostname - 1) n = sizeof own_hostname - 1;
    memcpy(own_hostname, name, n);
    own_hostname[n] = '\0';
}

}  // namespace

extern "C" {

int ipc_control(Stream *stream, int code, void *argument) {
    ipc_connect *c = ipc_connection_of(stream);
    if (!c) return -1;
    switch (code) {
        case IPC_CTL_DEATH_CALLBACK:
            // Only the callback changes here; the argument stored by IpcSetOnTermination stays.
            c->death_callback = reinterpret_cast<IpcDeathFn>(argument);
            break;
        case IPC_CTL_HOSTNAME: {
            auto *out = static_cast<char *>(argument);
            const char *host = c->host && strcmp(c->host, own_hostname) != 0 ? c->host : "";
            strcpy(out, host);
            break;
        }
        case IPC_CTL_SET_OWN_HOSTNAME:
            set_own(static_cast<const char *>(argument));
            break;
        case IPC_CTL_REMOTE_ROOT: {
            // The buffer is input and output: it brings the host name and receives the root, so it
            // needs room for 256 bytes.
            auto *text = static_cast<char *>(argument);
            ipc_remote_host record;
            if (ipc_remote_info(&record, text) != 0) return -1;
            strcpy(text, record.root);
            break;
        }
        case IPC_CTL_TOLERATE_ON:
            c->flags |= IPC_TOLERATE_ERRORS;
            break;
        case IPC_CTL_TOLERATE_OFF:
            c->flags &= ~IPC_TOLERATE_ERRORS;
            break;
        default:
            break;
    }
    return 0;
}

int IpcSetOnTermination(Stream *stream, IpcDeathFn callback, void *argument) {
    ipc_connect *c = ipc_connection_of(stream);
    if (!c) return -1;
    c->death_callback = callback;
    c->death_argument = argument;
    return 0;
}

void ipc_set_own_hostname(Stream *stream) {
    if (own_hostname_set) return;
    char name[256] = "";
    if (!sock_startup() || gethostname(name, sizeof name - 1) != 0) return;
    // Set only after gethostname succeeded, so an earlier failure is tried again at the next call.
    own_hostname_set = true;
    if (const hostent *h = gethostbyname(name); h && h->h_name) {
        strncpy(name, h->h_name, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }
    // For a stream that is no channel, ipc_control returns before storing anything, so the name is
    // stored directly.
    if (ipc_control(stream, IPC_CTL_SET_OWN_HOSTNAME, name) != 0) set_own(name);
}

const char *get_hostname(void) { return own_hostname; }

}  // extern "C"
