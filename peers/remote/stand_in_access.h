// What the login-daemon and rexec stand-ins accept: the users of a credentials file and
// boot commands under one installation root.
#pragma once

#include <string>

struct StandInAccess {
    std::string credentials_file;  // lines "user:password"; a regular file not writable by others
    std::string root;              // commands must be <root>/bin/<program>
};

// True when user and password match a line of the credentials file.
bool access_user_ok(const StandInAccess &access, const std::string &user, const std::string &password);
// True when command names an executable regular file directly in <root>/bin.
bool access_command_ok(const StandInAccess &access, const std::string &command);
// Reads "-c FILE -r ROOT [-p PORT]"; false on anything else.
bool access_arguments(int argc, char **argv, StandInAccess &access, int &port);
// A listening socket on 127.0.0.1:port (0: any); its port is printed on standard output.
int access_listen(int port);
// Serves each connection of listener in a child process of its own, for ever.
[[noreturn]] void access_serve(int listener, int (*serve)(int socket, const StandInAccess &access),
                               const StandInAccess &access);
