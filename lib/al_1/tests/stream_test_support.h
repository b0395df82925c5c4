// Fixtures of the stream tests: a stream over counted transfer functions on a byte vector.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/stream.h"

namespace stream_test {

// A seekable store that counts the calls made on it and can cut writes short or fail them.
struct CountingStore {
    std::string data;
    long offset = 0;
    int reads = 0, writes = 0, seeks = 0, closes = 0;
    long max_write = -1;  // bytes taken per write call; -1 all
    bool fail_writes = false;
};

inline CountingStore *store_of(intptr_t h) { return reinterpret_cast<CountingStore *>(h); }

inline long counting_read(intptr_t h, void *buffer, long length) {
    CountingStore *s = store_of(h);
    ++s->reads;
    long n = std::min<long>(length, static_cast<long>(s->data.size()) - s->offset);
    if (n <= 0) return 0;
    memcpy(buffer, s->data.data() + s->offset, static_cast<size_t>(n));
    s->offset += n;
    return n;
}

inline long counting_write(intptr_t h, const void *data, long length) {
    CountingStore *s = store_of(h);
    ++s->writes;
    if (s->fail_writes) return -1;
    long n = s->max_write < 0 ? length : std::min(length, s->max_write);
    if (static_cast<long>(s->data.size()) < s->offset + n) s->data.resize(static_cast<size_t>(s->offset + n));
    memcpy(&s->data[static_cast<size_t>(s->offset)], data, static_cast<size_t>(n));
    s->offset += n;
    return n;
}

inline long counting_seek(intptr_t h, long offset, int origin) {
    CountingStore *s = store_of(h);
    ++s->seeks;
    long base = origin == 0 ? 0 : origin == 1 ? s->offset : static_cast<long>(s->data.size());
    if (base + offset < 0) return -1;
    s->offset = base + offset;
    return s->offset;
}

inline int counting_close(intptr_t h) {
    ++store_of(h)->closes;
    return 0;
}

inline Stream *open_counting(CountingStore &store, const char *mode, int buffer_size,
                             int extra_flags = SF_NO_DESCRIPTOR) {
    return screate_remote(reinterpret_cast<intptr_t>(&store), mode, extra_flags, buffer_size, counting_read,
                          counting_write, counting_seek, counting_close, nullptr);
}

}  // namespace stream_test
