// Pieces of the shared-memory loader stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShmLoadParams {
    long segment_size = 50331648;
    int maximum_segments = 32;
    // Far from where the system places libraries and heaps, so every process can map it.
    uintptr_t start_address = 0x200000000000ULL;
    long step = 0;  // 0: the segment size rounded up to the attach granularity
};

// The parameter file of the installation; false (with a message) when it cannot be read.
bool read_params(ShmLoadParams &params);
std::string param_file_path();

// Binds the directory to the linked area with the area's allocator; false on failure.
bool bind_directory();
// Reads each file into the area and registers it; the number of files that failed.
int load_files(const std::vector<std::string> &files, const std::string &pac_comb, int kind);
