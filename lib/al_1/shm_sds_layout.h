// Records of the shared directory service in the area (native widths): device nodes,
// blocks of file entries in ascending inode order, and context entries per file.
#pragma once

#include <cstdint>

constexpr int kSdsNameSize = 32;  // host and base names, NUL-terminated
constexpr int kSdsContextSize = 8;
constexpr int kSdsBlockEntries = 256;

struct SdsContextEntry {
    char name[kSdsContextSize];  // compared over all 8 bytes; empty for no context
    SdsContextEntry *next;
    void *object;
};

struct SdsFileEntry {
    char base_name[kSdsNameSize];
    SdsContextEntry *contexts;  // the one added last first
    uint64_t inode;
    int64_t mtime;
};

struct SdsBlock {
    SdsBlock *next;
    SdsBlock *previous;
    uint64_t highest_inode;  // the inode of the last entry
    int32_t count;
    int32_t reserved;
    SdsFileEntry entries[kSdsBlockEntries];
};

// One per (host, device), kept in ascending device order among nodes of one host.
struct SdsDeviceNode {
    SdsBlock *first;
    SdsDeviceNode *next;
    uint64_t device;
    char host[kSdsNameSize];  // empty for local files
    uint32_t version;
    int32_t reserved;
};
