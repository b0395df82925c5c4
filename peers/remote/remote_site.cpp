// A remote installation of test programs on 127.0.0.1, served by the daemon stand-ins.
#include "remote_site.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Builds a private installation tree in a temporary directory and runs daemon processes against
// it. The constructor fills the tree and the credentials file, and the start methods pass both to
// a forked daemon through one shared routine, which learns the port from the child's standard
// output. The pid goes into daemons_, where stop, also called by the destructor, finds it.
RemoteSite::RemoteSite(const Programs &programs, const std::string &user, const std::string &password)
    : root_(dir_.file("qve")), credentials_(dir_.file("credentials")), programs_(programs) {
    dir_.write("qve/lib/.keep", "");
    dir_.write("qve/bin/.keep", "");
    dir_.write("credentials", user + ":" + password + "\n");
    // access_user_ok refuses a file with a group or other write bit, so the mode is set outright
    // and not left to the umask.
    chmod(credentials_.c_str(), 0600);
    install(programs.ipc_boot, "ipc_boot");
    install(programs.ipc_boot, "ipc_boot6.2");
    install(programs.file_server, "fs6.2");
}

RemoteSite::~RemoteSite() { stop(); }

void RemoteSite::install(const std::string &program, const std::string &name) const {
    std::string link = root_ + "/bin/" + name;
    // symlink fails when the name exists, so removing it first lets a second install replace the
    // link.
    unlink(link.c_str());
    if (symlink(program.c_str(), link.c_str()) != 0) abort();
}

int RemoteSite::start(const std::string &program, int port, const std::vector<std::string> &extra) {
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::string p = std::to_string(port);
        std::vector<const char *> argv = {program.c_str(), "-c", credentials_.c_str(), "-r", root_.c_str(), "-p",
                                          p.c_str()};
        for (const std::string &argument : extra) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        execv(program.c_str(), const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    // With a write end still open here, read would never report end of file for a daemon that died
    // before printing.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    // Recorded before the port is known, so that stop also ends a daemon that never printed one.
    daemons_[program == programs_.kelologind ? 0 : 1] = pid;
    // The daemon prints its port once it listens.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
        char buffer[32];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    return line.find('\n') == std::string::npos ? -1 : atoi(line.c_str());
}

int RemoteSite::start_daemon(int port, const std::vector<std::string> &options) {
    return start(programs_.kelologind, port, options);
}
int RemoteSite::start_sso_daemon(const std::string &ticket_dir, const std::string &sso_user) {
    return start(programs_.kelologind, 0, {"-t", ticket_dir, "-u", sso_user});
}
int RemoteSite::start_rexecd(const std::vector<std::string> &options) {
    // Another test may hold the one rexec port for a while: wait up to ten seconds for it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = start(programs_.rexecd, 512, options);
        if (port > 0) return port;
        // A daemon that could not bind has exited; reaping it and clearing the slot keeps stop
        // from signalling a stale pid.
        if (daemons_[1] > 0) waitpid(daemons_[1], nullptr, 0);
        daemons_[1] = -1;
        usleep(500000);
    }
    return -1;
}

void RemoteSite::stop() {
    for (pid_t &pid : daemons_)
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
}
