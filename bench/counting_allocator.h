// Counts calls of the global allocation operator (replaced in counting_allocator.cpp), so a
// benchmark can report allocations per item.
#pragma once

#include <cstddef>

namespace bench_alloc {
std::size_t Count();
}
