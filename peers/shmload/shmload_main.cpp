// The installation's shared-memory loader (stand-in): creates the area from the parameter
// file and fills it with objects made from files; also prints, resets and removes it.
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "al_1/process_identity.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "shmload.h"

namespace {

const char kUsage[] =
    "usage: shmload [-c package-combination] [-k kind] create|load FILE...\n"
    "       shmload print|reset|clean|hold\n";

int usage() {
    fputs(kUsage, stderr);
    return 2;
}

int create_area() {
    ShmLoadParams params;
    if (!read_params(params)) return 1;
    auto *address = reinterpret_cast<void *>(params.start_address);
    if (alloc_m_seg(params.segment_size, params.maximum_segments, address, params.step) != 1) {
        fprintf(stderr, "shmload: cannot create the shared memory of %s\n", param_file_path().c_str());
        return 1;
    }
    return 0;
}

int fill(const std::vector<std::string> &files, const std::string &pac_comb, int kind) {
    if (!bind_directory()) {
        fprintf(stderr, "shmload: cannot bind the object directory\n");
        return 1;
    }
    // A failed file leaves the rest loaded; readers read that one file themselves.
    return load_files(files, pac_comb, kind) == 0 ? 0 : 1;
}

int print_to_stdout(void *, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = vprintf(format, arguments);
    va_end(arguments);
    return written;
}

// Takes the semaphore and keeps it until the process is killed.
int hold() {
    if (link_shm() != 0) return 1;
    if (lock_shm() != 1) return 1;
    printf("locked\n");
    fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Leaves the area before the end: the Windows build's manager counts the processes attached
// by their reports, which a process that just ends never sends.
int leaving(int result) {
    while (shm_linked() > 0) unlink_shm();
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    BaseInit("shmload");
    std::string pac_comb;
    int kind = SHM_OBJ_TABLE_DEFINITION;
    int option;
    while ((option = getopt(argc, argv, "c:k:")) != -1) {
        if (option == 'c' && strlen(optarg) <= 8)
            pac_comb = optarg;
        else if (option == 'k' && atoi(optarg) >= 0)
            kind = atoi(optarg);
        else
            return usage();
    }
    if (optind >= argc) return usage();
    std::string command = argv[optind];
    std::vector<std::string> files(argv + optind + 1, argv + argc);
    if (command == "create") {
        int result = create_area();
        return leaving(result != 0 ? result : fill(files, pac_comb, kind));
    }
    if (command == "load") return leaving(link_shm() != 0 ? 1 : fill(files, pac_comb, kind));
    if (!files.empty()) return usage();
    if (command == "print") return print_m_seg(print_to_stdout, nullptr);
    if (command == "reset") return reset_shm() == 0 ? 0 : 1;
    if (command == "clean") return clean_shm() == 0 ? 0 : 1;
    if (command == "hold") return hold();
    return usage();
}
