// Test support: a remote installation on the loopback interface. A private root with the
// boot program, the file server and the given programs in bin/, a credentials file, and
// the login daemon (or rexec) stand-in serving it until the site goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "temp_dir.h"

class RemoteSite {
public:
    // Programs: the boot stand-in, the file server, the daemon stand-ins.
    struct Programs {
        std::string ipc_boot, file_server, kelologind, rexecd;
    };
    RemoteSite(const Programs &programs, const std::string &user, const std::string &password);
    ~RemoteSite();
    RemoteSite(const RemoteSite &) = delete;
    RemoteSite &operator=(const RemoteSite &) = delete;

    const std::string &root() const { return root_; }
    zamo_test::TempDir &dir() { return dir_; }
    // Links program into the root's bin/ under name.
    void install(const std::string &program, const std::string &name) const;
    // Starts the login daemon (port 0: one the system picks) with further options of its
    // own; its port, or -1.
    int start_daemon(int port = 0, const std::vector<std::string> &options = {});
    // Starts the login daemon accepting proxy tickets of the CAS stand-in once each (recorded
    // in ticket_dir) and answering sso_user as their application user; its port, or -1.
    int start_sso_daemon(const std::string &ticket_dir, const std::string &sso_user);
    // Starts the rexec stand-in on its privileged port 512 with further options of its own;
    // its port, or -1.
    int start_rexecd(const std::vector<std::string> &options = {});
    // Ends the daemons (waiting for them).
    void stop();

private:
    int start(const std::string &program, int port, const std::vector<std::string> &extra = {});
    zamo_test::TempDir dir_;
    std::string root_;
    std::string credentials_;
    Programs programs_;
    pid_t daemons_[2] = {-1, -1};
};
