// Counts calls (and held bytes) of the global allocation operator (replaced in counting_allocator.cpp), so a
// benchmark can report allocations per item.
#pragma once

#include <cstddef>

namespace bench_alloc {
std::size_t Count();
// Bytes held through the operators now, and the most held since the last ResetPeak.
std::size_t LiveBytes();
std::size_t PeakBytes();
void ResetPeak();
}  // namespace bench_alloc
