// rexecd: an rexec server stand-in. "rexecd -c CREDENTIALS -r ROOT [-p PORT] [-w SECONDS]" (port 512 when
// absent, so it must run as root) takes the BSD rexec exchange on 127.0.0.1: the error-channel
// port (only "" is served), user, password and command; a command under ROOT/bin runs with
// the connection as its standard input and output after the zero status byte.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "remote_started.h"
#include "stand_in_access.h"

namespace {

constexpr int kRexecPort = 512;

int refuse(int socket, const char *reason) {
    std::string text = std::string("\001") + reason + "\n";
    (void)!write(socket, text.data(), text.size());
    return 1;
}

int serve(int socket, const StandInAccess &access) {
    std::string port, user, password, command;
    if (!read_zero_text(socket, port, 8) || !read_zero_text(socket, user, 256) ||
        !read_zero_text(socket, password, 256) || !read_zero_text(socket, command, 1024))
        return 1;
    if (!port.empty()) return refuse(socket, "error channel not supported");
    bool ok = access_user_ok(access, user, password);
    password.assign(password.size(), '\0');
    if (!ok) return refuse(socket, "Login incorrect.");
    if (!access_command_ok(access, command)) return refuse(socket, "command not found");
    if (write(socket, "", 1) != 1) return 1;
    dup2(socket, 0);
    dup2(socket, 1);
    if (socket > 1) close(socket);
    execl(command.c_str(), command.c_str(), static_cast<char *>(nullptr));
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    StandInAccess access;
    int port = kRexecPort;
    if (!access_arguments(argc, argv, access, port)) {
        fprintf(stderr, "usage: rexecd -c CREDENTIALS -r ROOT [-p PORT] [-w SECONDS]\n");
        return 2;
    }
    int listener = access_listen(port);
    if (listener < 0) {
        perror("rexecd: listen");
        return 1;
    }
    access_serve(listener, serve, access);
}
