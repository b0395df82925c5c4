// What the login-daemon and rexec stand-ins accept: the users of a credentials file and
// boot commands under one installation root.
#pragma once

#include <string>

struct StandInAccess {
    std::string credentials_file;  // lines "user:password"; a regular file not writable by others
    std::string root;              // commands must be <root>/bin/<program>
    // Single sign-on (-t DIR -u NAME): proxy tickets of the CAS stand-in ("PT-<n>-standin")
    // are accepted once each (a marker file in DIR records a used one); NAME is the
    // application user name answered for a ticket.
    std::string ticket_dir;
    std::string sso_user;
    // -w SECONDS: how long a connection may keep the daemon waiting for its next bytes. The
    // boot program started on it inherits the time-out for its own reads.
    int receive_timeout = 30;
};

// Connections served at once; one more is closed at once until a child has ended.
constexpr int kAccessMaxChildren = 64;

// True for a CAS stand-in ticket not used before; records it as used.
bool access_ticket_ok(const StandInAccess &access, const std::string &ticket);

// True when user and password match a line of the credentials file.
bool access_user_ok(const StandInAccess &access, const std::string &user, const std::string &password);
// True when command names an executable regular file directly in <root>/bin.
bool access_command_ok(const StandInAccess &access, const std::string &command);
// Reads "-c FILE -r ROOT [-p PORT] [-t DIR -u NAME] [-w SECONDS]"; false on anything else.
bool access_arguments(int argc, char **argv, StandInAccess &access, int &port);
// A listening socket on 127.0.0.1:port (0: any); its port is printed on standard output.
int access_listen(int port);
// Serves each connection of listener in a child process of its own, for ever: at most
// kAccessMaxChildren at once, each connection with the receive time-out.
[[noreturn]] void access_serve(int listener, int (*serve)(int socket, const StandInAccess &access),
                               const StandInAccess &access);
