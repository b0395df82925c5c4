// Global allocation operators that count their calls.
#include "counting_allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {
std::size_t allocations = 0;
std::size_t live = 0;
std::size_t peak = 0;

void release(void *p) noexcept {
    if (!p) return;
    // Subtracts the same measure operator new added, the usable size rather than the requested
    // one, and has to read it while the block is still allocated.
    live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

std::size_t bench_alloc::Count() { return allocations; }
std::size_t bench_alloc::LiveBytes() { return live; }
std::size_t bench_alloc::PeakBytes() { return peak; }
// The next peak is measured from what is held now, not from zero.
void bench_alloc::ResetPeak() { peak = live; }

void *operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would end in bad_alloc below, so an empty request asks for
    // one byte.
    if (void *p = std::malloc(size ? size : 1)) {
        live += malloc_usable_size(p);
        if (live > peak) peak = live;
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
