// Credential and command checks, arguments and the listening socket of the daemon stand-ins.
#include "stand_in_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remote_started.h"

// Decides who may log on and what may be started, and runs the accept loop the daemons share. A
// daemon reads its arguments into a StandInAccess, opens the listener and hands both to
// access_serve, which forks a child per connection; the serve callback there checks credentials or
// ticket before the command. Children share no memory, so used tickets are remembered as files in
// ticket_dir.
bool access_user_ok(const StandInAccess &access, const std::string &user, const std::string &password) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and fstat on this descriptor makes the
    // checks hold for the very file that is read.
    int fd = open(access.credentials_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 022) || st.st_size > 65536) {
        close(fd);
        return false;
    }
    std::string content(static_cast<size_t>(st.st_size), '\0');
    ssize_t n = read(fd, content.data(), content.size());
    close(fd);
    if (n != st.st_size) return false;
    std::string wanted = user + ":" + password;
    size_t begin = 0;
    while (begin < content.size()) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos) end = content.size();
        // The whole line must match: for "alice:s3cret\n" end is 12, twelve characters are
        // compared, and begin becomes 13, the size, which ends the loop.
        if (content.compare(begin, end - begin, wanted) == 0 && !user.empty()) return true;
        begin = end + 1;
    }
    return false;
}

bool access_ticket_ok(const StandInAccess &access, const std::string &ticket) {
    const std::string suffix = "-standin";
    // Prefix and suffix take 3 and 8 characters, so 12 is the least: "PT-1-standin" fits, while
    // "PT-standin", whose one hyphen would serve both, does not.
    if (access.ticket_dir.empty() || ticket.size() <= 3 + suffix.size() || ticket.compare(0, 3, "PT-") != 0 ||
        ticket.compare(ticket.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (char ch : ticket)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-'))
            return false;
    // O_EXCL tests for the marker and creates it in one step, so of two children given the same
    // ticket only one succeeds. The ticket stays spent even if the start fails later.
    int fd =
        open((access.ticket_dir + "/" + ticket).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // used before
    close(fd);
    return true;
}

bool access_command_ok(const StandInAccess &access, const std::string &command) {
    std::string bin = access.root + "/bin/";
    if (command.compare(0, bin.size(), bin) != 0) return false;
    std::string program = command.substr(bin.size());
    if (program.empty() || program.find('/') != std::string::npos) return false;
    struct stat st;
    // stat follows symbolic links, which is what RemoteSite::install puts in bin; ".." contains no
    // slash but fails here as a directory.
    return stat(command.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(command.c_str(), X_OK) == 0;
}

bool access_arguments(int argc, char **argv, StandInAccess &access, int &port) {
    for (int i = 1; i + 1 < argc; i += 2) {
        long value;
        if (strcmp(argv[i], "-c") == 0)
            access.credentials_file = argv[i + 1];
        else if (strcmp(argv[i], "-r") == 0)
            access.root = argv[i + 1];
        else if (strcmp(argv[i], "-t") == 0)
            access.ticket_dir = argv[i + 1];
        else if (strcmp(argv[i], "-u") == 0)
            access.sso_user = argv[i + 1];
        else if (strcmp(argv[i], "-p") == 0 && parse_number(argv[i + 1], value) && value >= 0 && value < 65536)
            port = static_cast<int>(value);
        else if (strcmp(argv[i], "-w") == 0 && parse_number(argv[i + 1], value) && value > 0 && value <= 3600)
            access.receive_timeout = static_cast<int>(value);
        else
            return false;
    }
    // argc counts the program name, so whole pairs make it odd; a lone trailing option is passed
    // over by the loop and refused here.
    return argc % 2 == 1 && !access.credentials_file.empty() && !access.root.empty();
}

int access_listen(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, kAccessMaxChildren) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        close(s);
        return -1;
    }
    printf("%d\n", ntohs(a.sin_port));
    // Standard output is fully buffered on a pipe, so without the flush RemoteSite::start would
    // wait in vain for the port.
    fflush(stdout);
    return s;
}

void access_serve(int listener, int (*serve)(int socket, const StandInAccess &access), const StandInAccess &access) {
    int children = 0;
    timeval timeout{access.receive_timeout, 0};
    for (;;) {
        int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        while (children > 0 && waitpid(-1, nullptr, WNOHANG) > 0) --children;
        // Ended children are reaped only after an accept, so the count is brought up to date just
        // before this test.
        if (children >= kAccessMaxChildren || setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
            close(s);
            continue;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(listener);
            _exit(serve(s, access));
        }
        if (pid > 0) ++children;
        // If the parent kept its copy, the client would not see the connection close when the
        // child ends.
        close(s);
    }
}
