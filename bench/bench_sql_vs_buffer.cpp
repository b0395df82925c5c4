// SQLVSBuffer write-then-iterate of 10^6 rows (spilling to its file) against raw
// fwrite/fread of the same bytes; reports allocations per row once the cache is warm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBuffer.h"

namespace {
// Writes a million two-column rows and reads them all back, once through SQLVSBuffer and once
// through a temporary file with plain stdio. Both sides sum a field from each row, so the reads
// have a visible result. Creating and destroying the buffer or file is part of every timed
// iteration.
constexpr int kRows = 1000000;
const std::string kText = "row text of twenty b";

void BM_VSBufferWriteThenIterate(benchmark::State &state) {
    SQLColumnDescriptor id("id", JSQL_INTEGER, TV_FALSE, 1);
    SQLColumnDescriptor text("text", JSQL_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    SQLValueStore values[2];
    // Holds pointers to values, so setting new values in the loop changes the row without
    // rebuilding it.
    const SQLValueStore *row[] = {&values[0], &values[1]};
    std::size_t warmAllocations = 0;
    for (auto _ : state) {
        SQLVSBuffer buffer({&id, &text});
        std::size_t before = 0;
        for (int i = 0; i < kRows; ++i) {
            // The first 1000 rows count as warm-up; allocations from there to the end of the read
            // pass are charged to the remaining 999000 rows.
            if (i == 1000) before = zamo_test::AllocationCount();
            values[0].SetInteger(i);
            values[1].SetString(reinterpret_cast<const unsigned char *>(kText.data()),
                                static_cast<unsigned>(kText.size()));
            buffer.Write(row);
        }
        long long sum = 0;
        // Has to follow the last Write and precede the first NextRowForRead, which returns null
        // after the last row.
        buffer.Iterate();
        while (const SQLValueStore *back = buffer.NextRowForRead()) sum += back[0].value.i;
        warmAllocations += zamo_test::AllocationCount() - before;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs_per_row"] =
        static_cast<double>(warmAllocations) / (static_cast<double>(state.iterations()) * (kRows - 1000));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_VSBufferWriteThenIterate)->Unit(benchmark::kMillisecond);

// The same row bytes (12-byte header, 1-byte bitmap, 4-byte integer, 4-byte length, text).
void BM_RawFwriteFread(benchmark::State &state) {
    // With the 20-byte text this is 12 + 1 + 4 + 4 + 20 = 41 bytes, about 41 MB per pass.
    std::vector<unsigned char> record(12 + 1 + 4 + 4 + kText.size(), 0);
    for (auto _ : state) {
        std::FILE *file = std::tmpfile();
        for (int i = 0; i < kRows; ++i) {
            // Index 13 is the first byte of the integer field, after header and bitmap. Only the
            // low byte of i is stored, so row 256 holds 0 again.
            record[13] = static_cast<unsigned char>(i);
            std::fwrite(record.data(), record.size(), 1, file);
        }
        // C requires a repositioning call between writing and reading the same stream; this also
        // flushes the last buffered rows.
        std::rewind(file);
        long long sum = 0;
        for (int i = 0; i < kRows; ++i) {
            std::fread(record.data(), record.size(), 1, file);
            sum += record[13];
        }
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawFwriteFread)->Unit(benchmark::kMillisecond);
}  // namespace
