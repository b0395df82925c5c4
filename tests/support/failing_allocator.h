// Control over the test program's global allocation operator (replaced in
// failing_allocator.cpp), to reach the out-of-memory paths and to count allocations and
// held bytes. A test or benchmark program that calls any of these links the replacement;
// others keep the standard operator.
#pragma once

#include <cstddef>

namespace zamo_test {
// While set, every allocation throws std::bad_alloc.
void RefuseAllocations(bool refuse);
// The next allocation throws std::bad_alloc, once.
void FailNextAllocation();
// The next allocation of exactly this many bytes throws std::bad_alloc, once; 0 cancels.
void FailAllocationOfSize(std::size_t size);
// Number of allocations made so far by the program (failed ones included).
std::size_t AllocationCount();
// Bytes handed out so far by the program (usable sizes of the blocks, freed ones included).
std::size_t AllocatedBytes();
// Starts a new measurement of the peak: PeakBytes then tells the most bytes held at once
// since this call beyond what was held at it (usable sizes of the blocks).
void ResetPeakBytes();
std::size_t PeakBytes();
// While set, sees every block (its usable bytes) just before it is freed, to find what the
// program leaves behind in freed memory; null stops it. Blocks allocated meanwhile start
// zeroed, so that what the observer sees is what the program wrote there.
using FreedBlockObserver = void (*)(const void *block, std::size_t size);
void ObserveFreedBlocks(FreedBlockObserver observer);
}  // namespace zamo_test
