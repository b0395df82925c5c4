// The mode table: each mode string with its portable open flags and stream flags.
#include <cstring>
#include <fcntl.h>

#include "al_1/stream.h"

namespace {

// Translates mode strings into flags in two steps. stream_mode_lookup scans the table for an exact
// match and gives the portable open flags and the stream flags; stream_system_open_flags then
// turns the portable open flags into those of open(). The table is constant, so the calls share no
// changing state.
struct StreamMode {
    const char *mode;
    int open_flags;
    int stream_flags;
};

// Spelling counts, as the whole string is compared: "rb+" is found, "r+b" is not. The "b" rows
// carry the same flags as the plain ones.
constexpr StreamMode modes[] = {
    {"r", 0x404, 0x001},   {"w", 0x701, 0x002},   {"x", 0x711, 0x002},   {"a", 0x509, 0x002},   {"r+", 0x402, 0x003},
    {"w+", 0x702, 0x003},  {"x+", 0x712, 0x003},  {"a+", 0x50a, 0x003},  {"rt", 0x804, 0x101},  {"wt", 0xb01, 0x102},
    {"xt", 0xb11, 0x102},  {"at", 0x909, 0x102},  {"rt+", 0x802, 0x103}, {"wt+", 0xb02, 0x103}, {"xt+", 0xb12, 0x103},
    {"at+", 0x90a, 0x103}, {"rb", 0x404, 0x001},  {"wb", 0x701, 0x002},  {"xb", 0x711, 0x002},  {"ab", 0x509, 0x002},
    {"rb+", 0x402, 0x003}, {"wb+", 0x702, 0x003}, {"xb+", 0x712, 0x003}, {"ab+", 0x50a, 0x003},
};

}  // namespace

// Either output may be null, and neither is written when the mode is unknown.
extern "C" int stream_mode_lookup(const char *mode, int *open_flags, int *stream_flags) {
    if (!mode) return -1;
    for (const StreamMode &m : modes) {
        if (strcmp(m.mode, mode) != 0) continue;
        if (open_flags) *open_flags = m.open_flags;
        if (stream_flags) *stream_flags = m.stream_flags;
        return 0;
    }
    return -1;
}

extern "C" int stream_system_open_flags(int open_flags) {
    // Write-only is tested first, and a value with neither bit opens for reading.
    int flags = (open_flags & SO_WRONLY) ? O_WRONLY : (open_flags & SO_RDWR) ? O_RDWR : O_RDONLY;
    if (open_flags & SO_APPEND) flags |= O_APPEND;
    if (open_flags & SO_CREAT) flags |= O_CREAT;
    if (open_flags & SO_TRUNC) flags |= O_TRUNC;
    if (open_flags & SO_EXCL) flags |= O_EXCL;
    return flags;
}
