// Ordering of row ids.
#include "sql/ValueStore/SQLVSBufferId.h"

// Returns -1, 0 or 1, reading only the union member that kind selects; both are widened to
// uintptr_t, so offsets compare unsigned.
int SQLVSBufferId::Compare(const SQLVSBufferId &a, const SQLVSBufferId &b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    const uintptr_t x = a.kind == External ? reinterpret_cast<uintptr_t>(a.where.external) : a.where.offset;
    const uintptr_t y = b.kind == External ? reinterpret_cast<uintptr_t>(b.where.external) : b.where.offset;
    return x < y ? -1 : (x > y ? 1 : 0);
}
