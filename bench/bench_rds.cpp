// Result data sets beside their peers: sequential puts and gets against std::vector and a
// stdio temporary file; ordered, unique and grouped puts against SQLite :memory: ORDER BY,
// DISTINCT and GROUP BY; counter changes against INSERT ... ON CONFLICT DO UPDATE.
// Counters: the set's bytes in memory (pages and index) and in its overflow file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "qp/rds.h"

namespace {

// Feeds identical rows to an RDS and to a peer, reads them back and reports time and memory. The
// sequential tests write n fixed-size rows and add up one byte of each on the way back; the sorted
// tests share rds_sorted and sqlite_sorted, where a Mode picks ordering, removal of duplicates or
// grouping. Both sides draw their keys from the same seeded generator, so their rows_out counters
// can be compared. In the RDS tests report() must run before the set is closed, and both happen
// with the clock stopped.
constexpr int kRow = 16;  // key, value, 8 bytes of payload

struct Row {
    unsigned char bytes[kRow];
};

// Writes the highest byte first: 258 becomes 00 00 01 02 and -1 becomes four FF bytes. The change
// to unsigned makes the shifts well defined for negative numbers.
void put32(unsigned char *p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = u >> 24;
    p[1] = u >> 16;
    p[2] = u >> 8;
    p[3] = u;
}

// Keys drawn from [0, range) in a fixed order.
std::vector<int32_t> keys(int64_t n, int64_t range) {
    // The fixed seed gives the same keys on each call, so the RDS and SQLite runs sort the same
    // input. The range must not be 0, because it is used as a divisor.
    std::mt19937 random(9112);
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t &k : all) k = static_cast<int32_t>(random() % static_cast<uint64_t>(range));
    return all;
}

// The empty braces zero the row, so the 8 payload bytes have a known value.
Row make_row(int32_t key, int32_t value) {
    Row r{};
    put32(r.bytes, key);
    put32(r.bytes + 4, value);
    return r;
}

// Key at offset 0, value at 4 and raw payload at 8: lengths of 4, 4 and 8 bytes add up to kRow and
// must be changed together with it.
const RdsCol kCols[] = {
    {RDS_LNG, RDS_VALUE, 0, 4, 0, 1}, {RDS_LNG, RDS_VALUE, 0, 4, 4, 1}, {RDS_RAW, RDS_VALUE, 0, 8, 8, 1}};

void report(benchmark::State &state, RDS *set) {
    // The part of the set that fits in its page slots counts as memory and the rest as overflow
    // file, so a set below that limit reports 0 file bytes. The allocations charged to the set's
    // own id are added to the memory figure. The limit is multiplied in 64 bits.
    uint64_t in_memory = std::min<uint64_t>(set->size, uint64_t{RDS_PAGE_SLOTS} * RDS_PAGE_SIZE);
    state.counters["mem_bytes"] = static_cast<double>(in_memory + malloc_totals(set->mal_id, 0));
    state.counters["file_bytes"] = static_cast<double>(set->size - in_memory);
}

void BM_SeqPutGet_rds(benchmark::State &state) {
    const int64_t n = state.range(0);
    Row row = make_row(1, 2);
    for (auto _ : state) {
        RDS *set = rds_open(kRow, kRow, 3, kCols, 0, RDS_FIXED, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            // Only the key changes from row to row; the value and the payload stay as make_row
            // left them.
            put32(row.bytes, static_cast<int32_t>(i));
            rds_put_seq(set, row.bytes);
        }
        // Turns the set from writing to reading from its first row; a get returns 0 as long as
        // there is a row.
        rds_start_get_seq(set);
        // The sum gives the reads a visible result, so the compiler cannot drop them.
        int64_t sum = 0;
        while (rds_get_seq(set, row.bytes) == 0) sum += row.bytes[3];
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        report(state, set);
        rds_close(set);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SeqPutGet_vector(benchmark::State &state) {
    const int64_t n = state.range(0);
    Row row = make_row(1, 2);
    for (auto _ : state) {
        // No capacity is reserved, so the time includes growing and copying the vector, and also
        // freeing it at the end of the pass.
        std::vector<Row> rows;
        for (int64_t i = 0; i < n; ++i) {
            put32(row.bytes, static_cast<int32_t>(i));
            rows.push_back(row);
        }
        int64_t sum = 0;
        for (const Row &r : rows) sum += r.bytes[3];
        benchmark::DoNotOptimize(sum);
        // Capacity rather than size, so the spare room left by growth is counted as well.
        state.counters["mem_bytes"] = static_cast<double>(rows.capacity() * sizeof(Row));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SeqPutGet_tmpfile(benchmark::State &state) {
    const int64_t n = state.range(0);
    Row row = make_row(1, 2);
    for (auto _ : state) {
        FILE *file = tmpfile();
        for (int64_t i = 0; i < n; ++i) {
            put32(row.bytes, static_cast<int32_t>(i));
            fwrite(row.bytes, kRow, 1, file);
        }
        // A stdio stream needs a repositioning call between writing and reading; this one also
        // goes back to the first row.
        rewind(file);
        int64_t sum = 0;
        while (fread(row.bytes, kRow, 1, file) == 1) sum += row.bytes[3];
        benchmark::DoNotOptimize(sum);
        state.counters["file_bytes"] = static_cast<double>(n * kRow);
        // Closing also removes the temporary file, so each pass starts with an empty one.
        fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// How an indexed set takes the rows: sorted, unique or grouped (count and sum of the value).
enum Mode { kOrder, kUnique, kGroup };

// Sets how often keys repeat. For n = 1000000 the ranges are 1000000, 100000 and 10000, so a
// unique key comes about 10 times and a group has about 100 rows. n must be at least 100, or the
// group range would be 0 and keys() would divide by it.
int64_t key_range(Mode mode, int64_t n) { return mode == kOrder ? n : mode == kUnique ? n / 10 : n / 100; }

// An indexed set of three 4-byte integers sorted by the first; grouped when group is given.
RDS *open_indexed(int16_t *order, RdsGroupSpec *group) {
    static const RdsCol cols[] = {
        {RDS_LNG, RDS_VALUE, 0, 4, 0, 1}, {RDS_LNG, RDS_VALUE, 0, 4, 4, 1}, {RDS_LNG, RDS_VALUE, 0, 4, 8, 1}};
    RDS *set = rds_open(12, 12, 3, cols, 0, RDS_FIXED | RDS_INDEXED, nullptr);
    // The set receives pointers to the caller's order and group, so both must outlive it. They are
    // put in place before the first row arrives.
    set->order = order;
    set->group = group;
    return set;
}

void rds_sorted(benchmark::State &state, Mode mode) {
    const int64_t n = state.range(0);
    const std::vector<int32_t> all = keys(n, key_range(mode, n));
    int16_t order[2] = {1, 0};
    // The count goes to the column at offset 4, which the rows leave at 0, and the sum to the one
    // at offset 8, where the loop below writes the value.
    RdsAggr aggr[2] = {{1, RDS_COUNT}, {2, RDS_SUM_LONG}};
    RdsGroupSpec group{order, 2, aggr};
    for (auto _ : state) {
        RDS *set = open_indexed(order, mode == kGroup ? &group : nullptr);
        unsigned char row[12] = {};
        for (int64_t i = 0; i < n; ++i) {
            put32(row, all[static_cast<size_t>(i)]);
            // Keeps the values within 0 to 255, so the sums of a group stay small. sqlite_sorted
            // binds the same value.
            put32(row + 8, static_cast<int32_t>(i & 0xff));
            // Exactly one of the three puts runs for a row, since mode does not change during the
            // run.
            if (mode == kOrder) rds_put_order(set, row);
            if (mode == kUnique) rds_put_unique(set, row);
            if (mode == kGroup) rds_put_group(set, row, 0);
        }
        rds_start_get_seq(set);
        int64_t rows = 0;
        while (rds_get_seq(set, row) == 0) ++rows;
        benchmark::DoNotOptimize(rows);
        // Counters and the closing of the set are left out of the measured time.
        state.PauseTiming();
        state.counters["rows_out"] = static_cast<double>(rows);
        report(state, set);
        rds_close(set);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void sqlite_sorted(benchmark::State &state, Mode mode) {
    const int64_t n = state.range(0);
    const std::vector<int32_t> all = keys(n, key_range(mode, n));
    const char *query = mode == kOrder    ? "SELECT k, v FROM t ORDER BY k"
                        : mode == kUnique ? "SELECT DISTINCT k FROM t"
                                          : "SELECT k, COUNT(*), SUM(v) FROM t GROUP BY k";
    for (auto _ : state) {
        sqlite3 *db;
        sqlite3_open(":memory:", &db);
        // Sets the high-water mark back to the current use, so the value read at the end is the
        // peak of this pass and not of an earlier one.
        sqlite3_memory_highwater(1);
        // The open transaction covers all the inserts, so SQLite does not commit after each row.
        sqlite3_exec(db, "CREATE TABLE t(k INTEGER, v INTEGER); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            sqlite3_bind_int(insert, 1, all[static_cast<size_t>(i)]);
            sqlite3_bind_int(insert, 2, static_cast<int>(i & 0xff));
            sqlite3_step(insert);
            // Needed before the next bind; the bound values themselves are replaced in the next
            // round.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt *select;
        sqlite3_prepare_v2(db, query, -1, &select, nullptr);
        int64_t rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) ++rows;
        benchmark::DoNotOptimize(rows);
        // Both statements must be finalized before the close, or the connection would stay open.
        sqlite3_finalize(select);
        state.counters["rows_out"] = static_cast<double>(rows);
        state.counters["mem_bytes"] = static_cast<double>(sqlite3_memory_highwater(0));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Order_rds(benchmark::State &state) { rds_sorted(state, kOrder); }
void BM_Order_sqlite(benchmark::State &state) { sqlite_sorted(state, kOrder); }
void BM_Unique_rds(benchmark::State &state) { rds_sorted(state, kUnique); }
void BM_Unique_sqlite(benchmark::State &state) { sqlite_sorted(state, kUnique); }
void BM_Group_rds(benchmark::State &state) { rds_sorted(state, kGroup); }
void BM_Group_sqlite(benchmark::State &state) { sqlite_sorted(state, kGroup); }

// 10^6 counter changes on 10^4 keys.
void BM_Counters_rds(benchmark::State &state) {
    const std::vector<int32_t> all = keys(1000000, 10000);
    int16_t order[2] = {1, 0};
    RdsAggr aggr[2] = {{1, RDS_REFCNTD}, {2, RDS_REFCNTU}};
    RdsGroupSpec group{order, 2, aggr};
    for (auto _ : state) {
        RDS *set = open_indexed(order, &group);
        unsigned char row[12] = {};
        // Set once, as it is the same for each change; the loop replaces only the key.
        put32(row + 4, 1);
        for (int32_t key : all) {
            put32(row, key);
            rds_put_group(set, row, 1);
        }
        state.PauseTiming();
        report(state, set);
        rds_close(set);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_Counters_sqlite(benchmark::State &state) {
    const std::vector<int32_t> all = keys(1000000, 10000);
    for (auto _ : state) {
        sqlite3 *db;
        sqlite3_open(":memory:", &db);
        sqlite3_memory_highwater(1);
        // An INTEGER PRIMARY KEY is the table's row id, so the conflict is found in the table
        // itself without a second index.
        sqlite3_exec(db, "CREATE TABLE c(k INTEGER PRIMARY KEY, d INTEGER, u INTEGER); BEGIN", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *upsert;
        // The first change of a key inserts d = 2 and each later one adds 2, so a key drawn 100
        // times ends at d = 200.
        sqlite3_prepare_v2(db, "INSERT INTO c VALUES(?, 2, 0) ON CONFLICT(k) DO UPDATE SET d = d + 2", -1, &upsert,
                           nullptr);
        for (int32_t key : all) {
            sqlite3_bind_int(upsert, 1, key);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        sqlite3_finalize(upsert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.counters["mem_bytes"] = static_cast<double>(sqlite3_memory_highwater(0));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

// Overflow files go to a directory of the benchmark's own.
const bool kTmp = [] {
    // The last argument 0 keeps a directory that the user has already set. This runs while the
    // program's globals are initialised, before a benchmark opens a set.
    setenv("QVE_TMP", "/tmp", 0);
    return true;
}();

}  // namespace

// The two sizes hold 1.6 and 16 million bytes of rows.
BENCHMARK(BM_SeqPutGet_rds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeqPutGet_vector)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeqPutGet_tmpfile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Order_rds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Order_sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unique_rds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unique_sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group_rds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group_sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// These take no argument, because the number of changes and keys is fixed in their bodies.
BENCHMARK(BM_Counters_rds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counters_sqlite)->Unit(benchmark::kMillisecond);
