// 10^4 executions of one prepared parameterised query through the real zamo and the client,
// its execution tree reused, and with its semantic tree dropped after every build
// (DELETE_VTREE=1), beside SQLite re-binding one prepared statement over the same rows and
// beside the floor: SQLite's re-bind and step plus the pipe round trips of an execution
// (Execute, Fetch and Break from the client to zamo, one request from zamo to the driver),
// each with the bytes zamo's own execution carries. Wall-clock rates: the time is spent in
// three processes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "execution_floor.h"
#include "sample_copy.h"
#include "zamo_session.h"

namespace {

using namespace zamo_client;

constexpr int kExecutions = 10000;
constexpr int kCustomers = 5;  // company 001 of the sample
constexpr const char *kQuery = "SELECT name FROM pxcus010 WHERE cusno = ?";
constexpr const char *kDriverQuery = "SELECT img FROM d_pxcus010_001 WHERE c0 = ?";

std::string driver_file() { return sample_rows_copy().dir.path() + "/qve/data/sample.db"; }

void BM_ReexecuteThroughZamo(benchmark::State &state) {
    sample_rows_copy();
    ZamoSession zamo({{"DELETE_VTREE", state.range(0) ? std::optional<std::string>("1") : std::nullopt}});
    const std::int32_t id = zamo.prepare(kQuery);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kExecutions; ++i, ++n) {
            if (zamo.request(executeRequest(id, {{0, std::to_string(n % kCustomers + 1)}})) != "E !")
                state.SkipWithError("execute failed");
            if (zamo.request(fetchRequest(id)).find(" b:t") == std::string::npos) state.SkipWithError("no end");
            zamo.request(breakRequest(id));
        }
    }
    state.SetItemsProcessed(state.iterations() * kExecutions);
}
BENCHMARK(BM_ReexecuteThroughZamo)
    ->ArgName("delete_vtree")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The same point query on the driver's own table of those rows, bound and stepped again.
void BM_ReexecuteInSqlite(benchmark::State &state) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(driver_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, kDriverQuery, -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int n = 0;
    long bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kExecutions; ++i, ++n) {
            sqlite3_bind_int(s, 1, n % kCustomers + 1);
            while (sqlite3_step(s) == SQLITE_ROW) bytes += sqlite3_column_bytes(s, 0);
            sqlite3_reset(s);
        }
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kExecutions);
}
BENCHMARK(BM_ReexecuteInSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The floor of the same executions: their pipe round trips, then SQLite's own re-bind and step.
void BM_ReexecuteFloorPipesAndSqlite(benchmark::State &state) {
    sample_rows_copy();
    bench_pipes::ExecutionTraffic traffic;
    {
        ZamoSession zamo({});
        const std::int32_t id = zamo.prepare(kQuery);
        bench_pipes::execution_traffic(zamo, id, 1);
        traffic = bench_pipes::execution_traffic(zamo, id, 2);
    }
    if (traffic.client.empty()) return state.SkipWithError("execution failed");
    bench_pipes::ExecutionFloor floor(traffic, driver_file(), kDriverQuery);
    if (!floor.ok()) return state.SkipWithError("floor");
    int n = 0;
    long bytes = 0;
    for (auto _ : state)
        for (int i = 0; i < kExecutions; ++i, ++n) bytes += floor.run(n % kCustomers + 1);
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kExecutions);
    state.counters["driver_request_bytes"] = double(traffic.driver[0].first);
    state.counters["driver_answer_bytes"] = double(traffic.driver[0].second);
}
BENCHMARK(BM_ReexecuteFloorPipesAndSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
