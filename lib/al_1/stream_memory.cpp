// Memory streams: a fixed byte array given by the caller, or a growable one of the stream's own.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "al_1/mal.h"
#include "al_1/stream_internal.h"

namespace {

// Mode bits of an array.
constexpr long BA_READ = 1, BA_WRITE = 2, BA_GROWABLE = 4;

constexpr long DEFAULT_INITIAL = 4096;
constexpr long PAGE = 4096;

// State of one memory stream; its address is the stream's handle. The four pointers are null until
// a growable array first needs room. A seek may leave current beyond end, but not beyond capacity.
struct ByteArray {
    char *start;
    char *current;
    char *end;       // end of the data
    char *capacity;  // end of the memory
    long mode;
    long initial_size;
    long growth_step;
};

ByteArray *array_of(intptr_t handle) { return reinterpret_cast<ByteArray *>(handle); }

// Rounds up to a multiple of step, which must be positive: round_up(5000, 4096) is 9095 / 4096 *
// 4096 = 8192.
long round_up(long n, long step) { return (n + step - 1) / step * step; }

// Makes room for need bytes in all; false when a fixed array or the memory cannot grow.
bool grow(ByteArray *a, long need) {
    long capacity = a->capacity - a->start;
    if (need <= capacity) return true;
    if (!(a->mode & BA_GROWABLE)) return false;
    // The first block is at least initial_size. Later ones follow growth_step if it is set, and
    // otherwise double: from 4096 bytes, a need of 5000 gives 8192, while a need of 10000 exceeds
    // the double and is rounded up to 12288.
    long size;
    if (!a->start)
        size = std::max(a->initial_size, round_up(need, a->growth_step > 0 ? a->growth_step : PAGE));
    else if (a->growth_step > 0)
        size = round_up(need, a->growth_step);
    else
        size = capacity * 2 >= need ? capacity * 2 : round_up(need, PAGE);
    char *memory = static_cast<char *>(a->start ? mal_realloc(a->start, size)
                                                : mal_allocater(size, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    if (!memory) {
        errno = ENOMEM;
        return false;
    }
    // The block may have moved, so current and end are carried over as offsets. Until here nothing
    // in the record has changed, and a failed allocation leaves the array as it was.
    long current = a->current - a->start, end = a->end - a->start;
    a->start = memory;
    a->current = memory + current;
    a->end = memory + end;
    a->capacity = memory + size;
    return true;
}

long array_read(intptr_t handle, void *buffer, long length) {
    ByteArray *a = array_of(handle);
    // The count is zero or negative when current is at or beyond the end of the data; both read as
    // 0 bytes.
    long n = std::min(length, static_cast<long>(a->end - a->current));
    if (n <= 0) return 0;
    memcpy(buffer, a->current, static_cast<size_t>(n));
    a->current += n;
    return n;
}

long array_write(intptr_t handle, const void *data, long length) {
    ByteArray *a = array_of(handle);
    long at = a->current - a->start;
    // Without room for everything, the part that fits is written. In a fixed array of 10 bytes
    // with current at 8, a write of 5 stores 2 and returns 2; the next write fails with ENOSPC.
    if (!grow(a, at + length)) {
        length = a->capacity - a->current;
        if (length <= 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    memcpy(a->current, data, static_cast<size_t>(length));
    a->current += length;
    // The end only moves forward, so overwriting bytes in the middle does not shorten the data.
    a->end = std::max(a->end, a->current);
    return length;
}

long array_seek(intptr_t handle, long offset, int origin) {
    ByteArray *a = array_of(handle);
    long base = origin == 0 ? 0 : origin == 1 ? a->current - a->start : a->end - a->start;
    long target = base + offset;
    // Seeking beyond the end reserves memory up to the target but leaves end alone until something
    // is written there. The origin is tested before grow is called, so a bad one allocates
    // nothing, and current keeps its place on failure.
    if (origin < 0 || origin > 2 || target < 0 || !grow(a, target)) {
        errno = EINVAL;
        return -1;
    }
    a->current = a->start + target;
    return target;
}

int array_close(intptr_t handle) {
    ByteArray *a = array_of(handle);
    // The memory of a fixed array belongs to the caller and is left alone; only the record is
    // freed for both sorts.
    if ((a->mode & BA_GROWABLE) && a->start) mal_free(a->start);
    mal_free(a);
    return 0;
}

long mode_bits(const char *mode) {
    int stream_flags = 0;
    stream_mode_lookup(mode, nullptr, &stream_flags);
    return ((stream_flags & SF_READ) ? BA_READ : 0) | ((stream_flags & SF_WRITE) ? BA_WRITE : 0);
}

// Copies init to the heap, because the record must live as long as the stream; array_close frees
// it.
Stream *open_array(ByteArray init, const char *mode) {
    if (stream_mode_lookup(mode, nullptr, nullptr) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    ByteArray *a = static_cast<ByteArray *>(mal_allocater(sizeof(ByteArray), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
    if (!a) return nullptr;
    *a = init;
    // Added to the bits already in init, so that BA_GROWABLE survives.
    a->mode |= mode_bits(mode);
    // Unbuffered: the array itself is the buffer, and its properties are current at once.
    Stream *s = screate_remote(reinterpret_cast<intptr_t>(a), mode, SF_MEMORY, 0, array_read, array_write, array_seek,
                               array_close, nullptr);
    // Without a stream nothing will call array_close, so the record is released here.
    if (!s) mal_free(a);
    return s;
}

ByteArray *memory_array(Stream *s) { return (s->flags & SF_MEMORY) ? array_of(s->handle) : nullptr; }

}  // namespace

extern "C" Stream *sopenFixedByteArray(void *memory, long size, const char *mode) {
    if (!memory || size < 0) {
        errno = EINVAL;
        return nullptr;
    }
    char *start = static_cast<char *>(memory);
    // The "w" and "x" modes start with an empty array; the others find it full of data.
    char *end = mode && (mode[0] == 'w' || mode[0] == 'x') ? start : start + size;
    return open_array({start, start, end, start + size, 0, size, 0}, mode);
}

// Allocates no data memory yet: the first write or seek that needs room does so through grow.
extern "C" Stream *sopenVariableByteArray(const char *mode, long initial_size, long growth_step) {
    long initial = initial_size > 0 ? initial_size : DEFAULT_INITIAL;
    return open_array({nullptr, nullptr, nullptr, nullptr, BA_GROWABLE, initial, std::max(0L, growth_step)}, mode);
}

// Answers 0 both for a growable array and for a stream that is not in memory.
extern "C" int isFixedByteArray(Stream *stream) {
    ByteArray *a = memory_array(stream);
    return a && !(a->mode & BA_GROWABLE) ? 1 : 0;
}

extern "C" int getByteArrayProperties(Stream *stream, void **start, long *length) {
    ByteArray *a = memory_array(stream);
    if (!a) return -1;
    // For a growable array this pointer holds only until the next growth, which may move the
    // block, and it is null before the first one.
    if (start) *start = a->start;
    if (length) *length = a->end - a->start;
    return 0;
}

extern "C" int setVariableByteArrayProperties(Stream *stream, long growth_step) {
    ByteArray *a = memory_array(stream);
    if (!a || !(a->mode & BA_GROWABLE)) return -1;
    // Takes effect at the next growth; 0 or less brings back doubling.
    a->growth_step = std::max(0L, growth_step);
    return 0;
}
