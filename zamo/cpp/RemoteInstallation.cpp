// Init's remote options handed to the runtime (remote root, remote files only) and to the
// transport (host, port, user, enciphered password, protocol).
#include "RemoteInstallation.h"

#include <unistd.h>

#include <cstdlib>

#include "ParameterMap.h"
#include "SingleSignOn.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "nw_1/fs_client.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"

namespace {

constexpr const char *kDaemonPort = "7150";

const char *value(const ParameterMap &options, const char *key) {
    const std::string *v = options.GetValue(key);
    return v != nullptr ? v->c_str() : nullptr;
}

// Empties a variable of the environment when it is set, so the remote settings win.
void clear_variable(const char *name) {
    const char *v = getenv(name);
    if (v != nullptr && *v != '\0') {
        static char empty_rem[] = "QVE_REM=", empty_driver[] = "KFX_DRIVER=";
        kelo_putenv(name[0] == 'Q' ? empty_rem : empty_driver);
    }
}

pid_t installingProcess = 0;

// The servers belong to the process that started them, not to a child that leaves.
void close_file_servers_at_exit() {
    if (getpid() == installingProcess) close_stream_servers();
}

// Why the log-on could not go on before the database client started.
std::string setUpError;

}  // namespace

int RemoteInstallation::ProtocolNumber(const ParameterMap &options) {
    const char *protocol = value(options, "QVE_PROTOCOL");
    if (protocol == nullptr) return value(options, "QVE_SSOCREDENTIALS") != nullptr ? IPC_AUTH_KELO : IPC_AUTH_REXEC;
    std::string p = protocol;
    return p == "kelologin" ? IPC_AUTH_KELO : p == "sspi" ? IPC_AUTH_SSPI : IPC_AUTH_REXEC;
}

RemoteInstallation::Result RemoteInstallation::Prepare(const ParameterMap &options, std::string &error) {
    static bool installed = false;
    if (!installed) {
        // Remote candidates of installation files (also through QVE_REM) go to the file server.
        remote_files_install();
        installingProcess = getpid();
        std::atexit(close_file_servers_at_exit);
        installed = true;
    }
    const char *root = value(options, "QVE");
    if (root == nullptr) return Result::Local;
    int protocol = ProtocolNumber(options);
    // The runtime keeps the pointer: the host lives as long as the process.
    static std::string remoteHost;
    remoteHost = value(options, "QVE_HOSTNAME");
    set_qve_rem(remoteHost.c_str());
    clear_variable("QVE_REM");
    clear_variable("KFX_DRIVER");
    set_ignore_local_qve_files_flag(1);
    static char emptyUser[] = "USER=", emptyQveUser[] = "QVE_USER=";
    kelo_putenv(emptyUser);
    kelo_putenv(emptyQveUser);
    const char *osUser = value(options, "QVE_OSUSER");
    kelo_setenv("IPC_BOOT_USER", osUser != nullptr ? osUser : "", 1);
    const char *port = value(options, "QVE_PORT");
    if (port == nullptr && protocol != IPC_AUTH_REXEC) port = kDaemonPort;
    setUpError.clear();
    IpcTicketFn ticketProvider = nullptr;
    if (const char *credentials = value(options, "QVE_SSOCREDENTIALS")) {
        // A proxy ticket and the application user name come first; without them nothing of
        // the remote settings is handed over.
        const char *cas = value(options, "QVE_CAS");
        if (!sso_sign_on(credentials, cas != nullptr ? cas : "", remoteHost, port != nullptr ? port : "", root,
                         setUpError)) {
            error = setUpError;
            return Result::Failed;
        }
        ticketProvider = sso_ticket_provider();
    }
    const char *text = nullptr;
    if (ipc_override_remote_info(remoteHost.c_str(), port, root, osUser, value(options, "QVE_OSPASSWORD"),
                                 ticketProvider, protocol, &text) != 0) {
        error = text != nullptr ? text : "";
        return Result::Refused;
    }
    return Result::Ready;
}

void RemoteInstallation::ForgetSecrets() {
    ipc_forget_remote_secrets();
    sso_forget();
}

std::string RemoteInstallation::FailureReason(const ParameterMap &options) {
    switch (nw_geterror()) {
        case NW_LOCAL_FAILURE:
            // Clients match this text as it stands, with the next part's separator after it.
            return " (system error); ";
        case NW_LOGON_REFUSED: {
            std::string text = get_kelologin_errmsg();
            return " (login failed" + (text.empty() ? std::string() : "; " + text) + ")";
        }
        case NW_UNREACHABLE: {
            const char *host = value(options, "QVE_HOSTNAME");
            return std::string(" (unknown host '") + (host != nullptr ? host : "") + "')";
        }
        case NW_BOOT_FAILED:
            return " (failed to start database driver)";
        default:
            return " (login failed" + (setUpError.empty() ? std::string() : "; " + setUpError) + ")";
    }
}
