// SQLValueStore compare and copy of strings against memcmp and std::string::assign.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "failing_allocator.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// Times SQLValueStore::Compare and Copy on a 32-byte text, with memcmp and std::string::assign on
// the same bytes as the floor. Operands are built before each loop, so the operation alone is
// measured.
const std::string kText(32, 'q');
const std::string kPadded = kText + "    ";

// Passes an explicit byte count, so the text needs no terminator.
void setText(SQLValueStore &v, const std::string &text) {
    v.SetString(reinterpret_cast<const unsigned char *>(text.data()), static_cast<unsigned>(text.size()));
}

void BM_ValueStoreCompareEqual(benchmark::State &state) {
    SQLValueStore a, b;
    setText(a, kText);
    // 32 bytes against 36: the common part is identical, so the comparison has to go on into the
    // four trailing spaces.
    setText(b, kPadded);
    for (auto _ : state) benchmark::DoNotOptimize(SQLValueStore::Compare(&a, &b, SQL_COMP_EQ));
}
BENCHMARK(BM_ValueStoreCompareEqual);

void BM_ValueStoreCompareLess(benchmark::State &state) {
    SQLValueStore a, b;
    setText(a, kText);
    // The extra "r" comes after 32 equal bytes, so no early difference cuts the scan short.
    setText(b, kText + "r");
    for (auto _ : state) benchmark::DoNotOptimize(SQLValueStore::Compare(&a, &b, SQL_COMP_LT));
}
BENCHMARK(BM_ValueStoreCompareLess);

void BM_Memcmp(benchmark::State &state) {
    std::string a = kText, b = kText;
    for (auto _ : state) {
        // Makes the buffer visible to the optimizer's barrier, so memcmp is not folded into a
        // constant.
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
    }
}
BENCHMARK(BM_Memcmp);

void BM_ValueStoreCopy(benchmark::State &state) {
    SQLValueStore source, target;
    setText(source, kText);
    // A first copy outside the count, so allocations made only for a fresh target are left out.
    target.Copy(&source);
    const std::size_t before = zamo_test::AllocationCount();
    for (auto _ : state) {
        target.Copy(&source);
        benchmark::DoNotOptimize(target.data);
    }
    state.counters["allocs_per_copy"] = benchmark::Counter(static_cast<double>(zamo_test::AllocationCount() - before),
                                                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ValueStoreCopy);

void BM_StringAssign(benchmark::State &state) {
    std::string target;
    target.assign(kText);
    for (auto _ : state) {
        target.assign(kText);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_StringAssign);
}  // namespace
