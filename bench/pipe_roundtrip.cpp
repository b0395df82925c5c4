// Round trips of 64 bytes and 4 KB through fd_write and fd_read to a driver that echoes
// them: a named pipe to pipe_child.exe in the Windows build, two POSIX pipes to this
// program's own echo mode on Linux. Plain timing (MinGW has no Google Benchmark).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr const char *kEchoMode = "echo";

#ifndef _WIN32
// The driver side on Linux: arguments [title, pid, flags, write fd, read fd, "echo"].
int echo_child(char **argv) {
    int out = atoi(argv[3]), in = atoi(argv[4]);
    char buffer[8192];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        if (write(out, buffer, static_cast<size_t>(n)) != n) return 1;
    return 0;
}
#endif

bool round_trip(ipc_connect *c, const std::vector<char> &request, std::vector<char> &answer) {
    long size = static_cast<long>(request.size());
    if (fd_write(c, request.data(), size) != size) return false;
    for (long got = 0; got < size;) {
        long n = fd_read(c, answer.data() + got, size - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
#ifndef _WIN32
    if (argc > 5 && strcmp(argv[5], kEchoMode) == 0) return echo_child(argv);
    const char *program = argv[0];
    char resolved[4096];
    if (realpath(program, resolved)) program = resolved;
#else
    (void)argc;
    (void)argv;
    const char *program = PIPE_CHILD;
#endif
    zamo_test::TempDir root;
    root.write("lib/ipc_info", std::string("pdrv p ") + program + "\n");
    set_qve(root.path().c_str());
    const char *extra[] = {kEchoMode};
    IpcStreams streams{};
    if (attach_process("pdrv", &streams, 1, 1, extra, nullptr) != 0) {
        fprintf(stderr, "the echo driver does not start\n");
        return 1;
    }
    ipc_connect *c = ipc_connection_of(streams.input);
    const int rounds = 2000;
    for (size_t size : {size_t{64}, size_t{4096}}) {
        std::vector<char> request(size, 'x'), answer(size);
        for (int i = 0; i < 50; ++i) round_trip(c, request, answer);  // warm up
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (!round_trip(c, request, answer)) return 1;
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        printf("%zu %.2f\n", size, us / rounds);
    }
    sclose(streams.output);
    sclose(streams.input);
    return 0;
}
