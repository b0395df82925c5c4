// What a running child holds in its writable memory, read through /proc/<pid>/maps and
// /proc/<pid>/mem (its parent, or root, may read them).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct MemoryScan {
    std::size_t bytesRead = 0;             // how much could be read: 0 means the scan saw nothing
    std::vector<std::size_t> occurrences;  // of each needle, in order
};

// Counts where each needle occurs in the private writable mappings of the process (heap,
// stack, data, anonymous blocks of at most 128 MiB).
inline MemoryScan scanMemory(pid_t pid, const std::vector<std::string> &needles) {
    MemoryScan scan;
    scan.occurrences.assign(needles.size(), 0);
    std::size_t longest = 1;
    for (const std::string &n : needles) longest = std::max(longest, n.size());
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return scan;
    constexpr std::size_t kPiece = 1 << 20;
    constexpr unsigned long kLargestMapping = 128ul << 20;
    std::vector<char> buffer(kPiece + longest);
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        char perms[5] = "";
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w' || line.find("[vvar") != std::string::npos) continue;
        // A sanitizer's shadow (hundreds of megabytes and more, never the program's data) is left out.
        if (end - start > kLargestMapping) continue;
        std::size_t carried = 0;  // the end of the last piece, so that a needle across two pieces is seen
        for (unsigned long at = start; at < end; at += kPiece) {
            std::size_t want = std::min<unsigned long>(kPiece, end - at);
            ssize_t got = ::pread(mem, buffer.data() + carried, want, static_cast<off_t>(at));
            if (got <= 0) break;
            scan.bytesRead += static_cast<std::size_t>(got);
            std::string_view piece(buffer.data(), carried + static_cast<std::size_t>(got));
            for (std::size_t i = 0; i < needles.size(); ++i)
                for (std::size_t p = piece.find(needles[i]); p != std::string_view::npos;
                     p = piece.find(needles[i], p + 1))
                    if (p + needles[i].size() > carried) ++scan.occurrences[i];
            carried = std::min(longest - 1, piece.size());
            std::copy(piece.end() - static_cast<std::ptrdiff_t>(carried), piece.end(), buffer.begin());
        }
    }
    ::close(mem);
    return scan;
}

}  // namespace e2e
