// A 1% filter on the indexed key of 10^6 rows (a range of 10^4 keys, another each time)
// through the real zamo and the client, fetched 1000 rows a reply, beside SQLite alone
// reading the same rows from the driver's file. Wall-clock rates: the time is spent in three
// processes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "pylin_rows.h"
#include "zamo_session.h"

namespace {

using bench_rows::installation;
using bench_rows::kRows;
using namespace zamo_client;

constexpr int kRange = kRows / 100;

// The first key of the n-th range: ranges spread over the table.
int first_key(long n) { return static_cast<int>(1 + (n * 7919 * kRange) % (kRows - kRange)); }

void BM_OnePercentFilterThroughZamo(benchmark::State &state) {
    installation();
    ZamoSession zamo({{"RDS_FULL", std::string("1000")}});
    const std::int32_t id = zamo.prepare("SELECT linno, qty FROM pylin600 WHERE linno BETWEEN ? AND ?");
    long n = 0;
    for (auto _ : state) {
        const int first = first_key(n++);
        if (zamo.request(executeRequest(id, {{0, std::to_string(first)}, {1, std::to_string(first + kRange - 1)}})) !=
            "E !")
            return state.SkipWithError("execute failed");
        for (int batches = 0;; ++batches) {
            const std::string batch = zamo.request(fetchRequest(id));
            if (batch.find('?') != std::string::npos) return state.SkipWithError("fetch failed");
            if (batch.find(" b:t") != std::string::npos) break;
            if (batches > kRange) return state.SkipWithError("the rows do not end");
        }
        zamo.request(breakRequest(id));
    }
    state.SetItemsProcessed(state.iterations() * kRange);
}
BENCHMARK(BM_OnePercentFilterThroughZamo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePercentFilterSqliteAlone(benchmark::State &state) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(installation().db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT c0, c1 FROM d_pylin600_001 WHERE c0 BETWEEN ? AND ?", -1, &st, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(db);
        return state.SkipWithError("the driver's file");
    }
    long n = 0, rows = 0;
    for (auto _ : state) {
        const int first = first_key(n++);
        sqlite3_bind_int(st, 1, first);
        sqlite3_bind_int(st, 2, first + kRange - 1);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != n * kRange) state.SkipWithError("SQLite missed rows");
    state.SetItemsProcessed(state.iterations() * kRange);
}
BENCHMARK(BM_OnePercentFilterSqliteAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
