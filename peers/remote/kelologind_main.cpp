// kelologind: the login-daemon stand-in. "kelologind -c CREDENTIALS -r ROOT [-p PORT]
// [-t TICKET_DIR -u SSO_USER] [-w SECONDS]"
// listens on 127.0.0.1 (port 0 or absent: QVE_PORT, else one chosen by the system, printed
// on standard output), checks each request block's credentials and starts the boot program
// of ROOT on the connection (actions 1 and 2) or only answers (actions 0 and 3).
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nw_1/kelologin.h"
#include "remote_started.h"
#include "stand_in_access.h"

namespace {

constexpr int kRefused = 3;
constexpr int kFailed = 5;

int serve(int socket, const StandInAccess &access) {
    KLConnection c{};
    c.socket = socket;
    char tag[16];
    KLRequest r;
    if (RecvRequestTag(&c, tag, sizeof tag) != 0 || strcmp(tag, KL_REQUEST_TAG) != 0) return 1;
    if (RecvKLRequestBlock(&c, &r) != 0) {
        SendKLResponseBlock(&c, kFailed, "bad request block");
        return 1;
    }
    char user[KL_TEXT_MAX], password[KL_TEXT_MAX];
    if (!KLDecrypt(r.user, user, sizeof user, r.method) ||
        !KLDecrypt(r.password, password, sizeof password, r.method)) {
        SendKLResponseBlock(&c, kFailed, "credentials cannot be read");
        return 1;
    }
    const char *boot = r.boot;
    std::string ticketBoot;
    if (r.action == KL_TICKET_START || r.action == KL_TICKET_USER) {
        // The password field carries a proxy ticket; the boot program is that of the root sent.
        bool valid = access_ticket_ok(access, password);
        memset(password, 0, sizeof password);
        if (!valid) {
            SendKLResponseBlock(&c, kRefused, "Invalid proxy ticket");
            return 1;
        }
        if (r.action == KL_TICKET_USER) return SendKLResponseBlock(&c, 0, access.sso_user.c_str()) == 0 ? 0 : 1;
        ticketBoot = std::string(r.root) + "/bin/ipc_boot";
        boot = ticketBoot.c_str();
    } else {
        bool ok = access_user_ok(access, user, password);
        memset(password, 0, sizeof password);
        if (!ok) {
            SendKLResponseBlock(&c, kRefused, "Login incorrect");
            return 1;
        }
        if (r.action == KL_CHECK) return SendKLResponseBlock(&c, 0, "") == 0 ? 0 : 1;
    }
    if (!access_command_ok(access, boot)) {
        SendKLResponseBlock(&c, kFailed, "boot program not found");
        return 1;
    }
    if (SendKLResponseBlock(&c, 0, "") != 0 || c.count != 0) return 1;
    dup2(socket, 0);
    dup2(socket, 1);
    if (socket > 1) close(socket);
    execl(boot, boot, static_cast<char *>(nullptr));
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    StandInAccess access;
    int port = 0;
    if (!access_arguments(argc, argv, access, port)) {
        fprintf(stderr,
                "usage: kelologind -c CREDENTIALS -r ROOT [-p PORT] [-t TICKET_DIR -u SSO_USER] [-w SECONDS]\n");
        return 2;
    }
    long from_environment;
    if (port == 0 && parse_number(getenv("QVE_PORT"), from_environment) && from_environment > 0 &&
        from_environment < 65536)
        port = static_cast<int>(from_environment);
    int listener = access_listen(port);
    if (listener < 0) {
        perror("kelologind: listen");
        return 1;
    }
    access_serve(listener, serve, access);
}
