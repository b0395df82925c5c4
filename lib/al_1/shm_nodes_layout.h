// Records of the older shared-memory directory (native widths): a root with two hash
// indexes of object nodes, by file name and by section name.
#pragma once

#include <cstdint>

struct ShmObjectNode {
    char *file_name;
    char *section_name;
    char pac_comb[9];  // empty for a tools object
    void *object;
    int32_t kind;
    int32_t reserved;
    ShmObjectNode *next;  // same index chain; new nodes go to the front
    int64_t mtime;        // of the file when the object was made
};

struct ShmNodeRoot {
    uint32_t version;
    uint32_t index_size;  // a prime; 0 while the indexes do not exist
    uint32_t multiplier;  // a prime
    uint32_t reserved;
    ShmObjectNode **by_file;
    ShmObjectNode **by_section;
};
