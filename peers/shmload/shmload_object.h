// The object the loader makes of a file: a record in the area holding the file's bytes.
// Readers find it through the object directory and use the bytes instead of the file.
#pragma once

#include <cstdint>

struct ShmLoadedFile {
    int64_t size;  // bytes that follow the record
    int64_t reserved;
    const char *data() const { return reinterpret_cast<const char *>(this + 1); }
    char *data() { return reinterpret_cast<char *>(this + 1); }
};

static_assert(sizeof(ShmLoadedFile) % 8 == 0);
