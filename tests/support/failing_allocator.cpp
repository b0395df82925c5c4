// Replacement of the global allocation operator that fails on request (see the header).
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
bool sRefuseAll = false;
bool sFailNext = false;
std::size_t sFailingSize = 0;
std::size_t sAllocations = 0;
}  // namespace

namespace zamo_test {
void RefuseAllocations(bool refuse) { sRefuseAll = refuse; }
void FailNextAllocation() { sFailNext = true; }
void FailAllocationOfSize(std::size_t size) { sFailingSize = size; }
std::size_t AllocationCount() { return sAllocations; }
}  // namespace zamo_test

// The replacement pair forwards to malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
    ++sAllocations;
    if (sRefuseAll) throw std::bad_alloc();
    if (sFailNext) {
        sFailNext = false;
        throw std::bad_alloc();
    }
    if (sFailingSize != 0 && size == sFailingSize) {
        sFailingSize = 0;
        throw std::bad_alloc();
    }
    if (void *block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
