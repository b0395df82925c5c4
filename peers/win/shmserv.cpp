// Stand-in for the installation's shared-memory manager and its clients.
//   shmserv serve SIZE RECORD SECONDS ADDRESS: creates the area at ADDRESS (hex), keeps the attach count from the
//     commands it gets and records "attach PID" and "detach PID" lines in RECORD; stops on
//     command 3 or after SECONDS.
//   shmserv client BYTES RECORD STOPFILE: links, allocates BYTES, fills them with 'c', records
//     "block OFFSET" and stays linked until STOPFILE exists (at most 20 s).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_shm.h"
#include "al_1/al_shm_layout.h"

namespace {

void record(const char *path, const std::string &line) {
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

int serve(long size, const char *path, long seconds, void *address) {
    if (alloc_m_seg(size, 1, address, 0) != 1) return 2;
    auto *head = static_cast<ShmWinHead *>(ShmGetNode());
    record(path, "ready");
    DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    while (GetTickCount() < deadline) {
        int command = 0, argument = 0;
        if (shm_server_get_command(&command, &argument, 100) != 1) continue;
        if (command == SHMSERV_ATTACH) ++head->attached;
        if (command == SHMSERV_DETACH) --head->attached;
        if (command == SHMSERV_CALLER) break;
        record(path, (command == SHMSERV_ATTACH ? "attach " : "detach ") + std::to_string(argument));
    }
    return 0;
}

int client(long bytes, const char *path, const char *stop) {
    auto *block = static_cast<char *>(shm_brk(bytes));
    if (block == nullptr) return 2;
    std::memset(block, 'c', static_cast<size_t>(bytes));
    record(path, "block " + std::to_string(block - static_cast<char *>(ShmGetNode())));
    DWORD deadline = GetTickCount() + 20000;
    while (GetFileAttributesA(stop) == INVALID_FILE_ATTRIBUTES && GetTickCount() < deadline) Sleep(20);
    unlink_shm();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 6 && std::strcmp(argv[1], "serve") == 0)
        return serve(std::atol(argv[2]), argv[3], std::atol(argv[4]),
                     reinterpret_cast<void *>(std::strtoull(argv[5], nullptr, 16)));
    if (argc == 5 && std::strcmp(argv[1], "client") == 0) return client(std::atol(argv[2]), argv[3], argv[4]);
    std::fprintf(stderr, "usage: shmserv serve SIZE RECORD SECONDS ADDRESS | client BYTES RECORD STOPFILE\n");
    return 1;
}
