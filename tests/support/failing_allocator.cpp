// Replacement of the global allocation operator that fails on request (see the header).
#include "failing_allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
bool sRefuseAll = false;
bool sFailNext = false;
// Zero means that no size is armed, so a request for 0 bytes cannot be singled out.
std::size_t sFailingSize = 0;
std::size_t sAllocations = 0;
std::size_t sAllocatedBytes = 0;
std::size_t sLiveBytes = 0;
std::size_t sPeakBytes = 0;
// Live bytes at the last reset. With 1000 held then and a later high of 1500, PeakBytes gives 500.
std::size_t sBaseBytes = 0;
zamo_test::FreedBlockObserver sFreedObserver = nullptr;
}  // namespace

namespace zamo_test {
void RefuseAllocations(bool refuse) { sRefuseAll = refuse; }
void FailNextAllocation() { sFailNext = true; }
void FailAllocationOfSize(std::size_t size) { sFailingSize = size; }
std::size_t AllocationCount() { return sAllocations; }
std::size_t AllocatedBytes() { return sAllocatedBytes; }
// Peak and base start equal and the peak only grows until the next reset, so the unsigned
// difference in PeakBytes cannot wrap.
void ResetPeakBytes() { sPeakBytes = sBaseBytes = sLiveBytes; }
std::size_t PeakBytes() { return sPeakBytes - sBaseBytes; }
void ObserveFreedBlocks(FreedBlockObserver observer) { sFreedObserver = observer; }
}  // namespace zamo_test

// The replacement pair forwards to malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
    ++sAllocations;
    if (sRefuseAll) throw std::bad_alloc();
    if (sFailNext) {
        // Disarmed before the throw, so that code handling the failure can allocate again.
        sFailNext = false;
        throw std::bad_alloc();
    }
    if (sFailingSize != 0 && size == sFailingSize) {
        sFailingSize = 0;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void *block = std::malloc(size != 0 ? size : 1)) {
        // The usable size can exceed the request. The delete operator asks for the same figure, so
        // the live count balances without a size stored beside the block.
        const std::size_t usable = malloc_usable_size(block);
        sAllocatedBytes += usable;
        sLiveBytes += usable;
        if (sLiveBytes > sPeakBytes) sPeakBytes = sLiveBytes;
        if (sFreedObserver != nullptr) std::memset(block, 0, usable);
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void *block) noexcept {
    if (block != nullptr) {
        const std::size_t usable = malloc_usable_size(block);
        sLiveBytes -= usable;
        // Runs while the block is still allocated. An observer that itself deletes a block enters
        // this operator again.
        if (sFreedObserver != nullptr) sFreedObserver(block, usable);
    }
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept { operator delete(block); }
// Every other form goes through the two above, so that no block crosses allocators.
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        // Going through the throwing form lets the armed failures and the counters apply here too;
        // the failure then shows as null.
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete[](void *block) noexcept { operator delete(block); }
void operator delete[](void *block, std::size_t) noexcept { operator delete(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { operator delete(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { operator delete(block); }
