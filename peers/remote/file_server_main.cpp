// fs: the file-server stand-in. Started like a driver: [0] a description, [1] the client's
// pid, [2] the flag word, [3] the descriptor it answers on, [4] the one it reads from;
// optionally "-set NAME=VALUE". Started on another host (flag 0x200) it first answers
// "server oke" and reads the attach path.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/stream.h"
#include "file_server.h"
#include "remote_started.h"

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    long flags = 0, out_fd = -1, in_fd = -1;
    struct stat st;
    if (argc < 5 || !parse_number(argv[2], flags) || !parse_number(argv[3], out_fd) || !parse_number(argv[4], in_fd) ||
        out_fd < 0 || in_fd < 0 || fstat(static_cast<int>(out_fd), &st) != 0 ||
        fstat(static_cast<int>(in_fd), &st) != 0) {
        fprintf(stderr, "usage: fs <description> <client pid> <flags> <answer fd> <request fd> [-set NAME=VALUE]\n");
        return 2;
    }
    for (int i = 5; i + 1 < argc; i += 2)
        if (strcmp(argv[i], "-set") == 0 && strchr(argv[i + 1], '=')) putenv(argv[i + 1]);
    if (flags & kRemoteStartFlag) {
        std::string path;
        if (!remote_started_handshake(static_cast<int>(out_fd), path)) return 1;
    }
    int read_fd = static_cast<int>(in_fd);
    int write_fd = in_fd == out_fd ? dup(static_cast<int>(out_fd)) : static_cast<int>(out_fd);
    Stream *in = sdopen(read_fd, "r");
    Stream *out = sdopen(write_fd, "w");
    if (!in || !out) return 1;
    int rc = serve_files(in, out);
    sclose(out);
    sclose(in);
    return rc;
}
