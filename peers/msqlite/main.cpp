// msqlite: a database driver process on SQLite storage. Started by the database client with
// [0] a description, [1] the client's pid, [2] the flag word, [3] the descriptor it answers on,
// [4] the descriptor it reads requests from (a flag word with 0x200: started on another host,
// both on one socket); or by hand on the two FIFOs of DB_MANUAL.
#include "driver.h"
#include "remote_started.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool descriptor(const char *text, int &fd) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    struct stat st;
    if (*text == '\0' || *end != '\0' || v < 0 || v > 65535 || ::fstat(int(v), &st) != 0) return false;
    fd = int(v);
    return true;
}

std::string temp_dir() {
    if (const char *t = std::getenv("QVE_TMP"); t && *t) return t;
    if (const char *q = std::getenv("QVE"); q && *q) return std::string(q) + "/tmp";
    return "/usr/tmp";
}

// Opens an existing FIFO that the client made; waits for it to appear for up to a minute.
int open_fifo(const std::string &path, int flags) {
    for (int i = 0; i < 600; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISFIFO(st.st_mode)) {
                std::fprintf(stderr, "msqlite: %s is not a FIFO\n", path.c_str());
                return -1;
            }
            int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) std::fprintf(stderr, "msqlite: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "msqlite: %s did not appear\n", path.c_str());
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    int out_fd = -1, in_fd = -1;
    if (argc >= 5) {
        if (!descriptor(argv[3], out_fd) || !descriptor(argv[4], in_fd)) {
            std::fprintf(stderr, "msqlite: descriptors '%s' '%s' are not open\n", argv[3], argv[4]);
            return 1;
        }
        // Started on another host by the boot program: the client waits for "server oke".
        long flags = 0;
        std::string attach_path;
        if (parse_number(argv[2], flags) && (flags & kRemoteStartFlag) &&
            !remote_started_handshake(out_fd, attach_path)) {
            std::fprintf(stderr, "msqlite: the remote start hand-shake failed\n");
            return 1;
        }
    } else if (const char *manual = std::getenv("DB_MANUAL"); manual && *manual) {
        // The client opens its reading end first, so the driver opens its writing end first.
        std::string dir = temp_dir();
        out_fd = open_fifo(dir + "/dbs.to.client." + manual, O_WRONLY);
        if (out_fd < 0) return 1;
        in_fd = open_fifo(dir + "/client.to.dbs." + manual, O_RDONLY);
        if (in_fd < 0) return 1;
    } else {
        std::fprintf(stderr,
                     "usage: msqlite <description> <client pid> <flags> <answer fd> <request fd>\n"
                     "   or: DB_MANUAL=<name> msqlite\n");
        return 1;
    }
    msqlite::use_sqlite_from_one_thread();
    msqlite::Driver driver(in_fd, out_fd);
    return driver.run();
}
