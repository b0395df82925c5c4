// Reading an installation file through the file server against reading it locally, and the
// cost of one small remote request (a stat) on a kept server.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "al_1/stream.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/fs_client.h"
#include "nw_1/ipc.h"
#include "remote_site.h"

namespace {

struct Site {
    RemoteSite site{{IPC_BOOT_BIN, FS_SERVER_BIN, KELOLOGIND_BIN, REXECD_BIN}, "bench", "pw"};
    std::string local, remote;
    Site() {
        // One megabyte, 1048576 bytes; read_whole reports its throughput from this same size, so
        // the two must change together.
        site.dir().write("qve/lib/data", std::string(1 << 20, 'x'));
        // The daemon comes first because its port goes into the connection data below, along with
        // the password in its encrypted form.
        int port = site.start_daemon();
        char password[128];
        KeloGenericEncrypt("pw", password, sizeof password, KCRYPT_LOGIN, 0);
        const char *error = nullptr;
        ipc_override_remote_info("127.0.0.1", std::to_string(port).c_str(), site.root().c_str(), "bench", password,
                                 nullptr, IPC_AUTH_KELO, &error);
        remote_files_install();
        local = site.root() + "/lib/data";
        // The same file as local, named with the host and an exclamation mark in front, so both
        // benchmarks read identical bytes.
        remote = "127.0.0.1!" + local;
    }
};

Site &site() {
    static Site s;
    return s;
}

// Opens, reads and closes the file in every pass, so opening is part of the cost. Blocks hold up
// to 8192 bytes, 128 of them if each comes back full, and a result of zero or less ends the loop.
void read_whole(benchmark::State &state, const std::string &name) {
    char buffer[8192];
    for (auto _ : state) {
        Stream *s = sopen(name.c_str(), "r");
        long total = 0, n;
        while ((n = sread_blok(buffer, sizeof buffer, s)) > 0) total += n;
        sclose(s);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

// The argument site() is evaluated before read_whole starts its loop, which keeps the start of the
// servers out of the time.
void BM_ReadMegabyteLocally(benchmark::State &state) { read_whole(state, site().local); }
void BM_ReadMegabyteThroughFileServer(benchmark::State &state) { read_whole(state, site().remote); }

void BM_RemoteStat(benchmark::State &state) {
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(stream_stat(site().remote.c_str(), &st));
}

BENCHMARK(BM_ReadMegabyteLocally);
BENCHMARK(BM_ReadMegabyteThroughFileServer);
BENCHMARK(BM_RemoteStat);

}  // namespace
