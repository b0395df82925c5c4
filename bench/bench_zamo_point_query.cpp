// A point query by key on a table of 10^6 rows through the real zamo and the client, prepared
// once and executed with a new key each time, beside its floor: SQLite's own point query on the
// driver's file plus the pipe round trips of an execution (Execute, Fetch and Break from the
// client to zamo, one request from zamo to the driver), each with the bytes zamo's own
// execution carries. Wall-clock rates: the time is spent in three processes.
#include <benchmark/benchmark.h>

#include <string>

#include "execution_floor.h"
#include "pylin_rows.h"
#include "zamo_session.h"

namespace {

using bench_rows::installation;
using bench_rows::kRows;
using namespace zamo_client;

constexpr const char *kQuery = "SELECT linno, qty FROM pylin600 WHERE linno = ?";
constexpr const char *kDriverQuery = "SELECT c0, c1 FROM d_pylin600_001 WHERE c0 = ?";

int key_of(long n) { return static_cast<int>(1 + (n * 7919) % kRows); }

void BM_PointQueryThroughZamo(benchmark::State &state) {
    installation();
    ZamoSession zamo({});
    const std::int32_t id = zamo.prepare(kQuery);
    long n = 0;
    for (auto _ : state) {
        if (zamo.request(executeRequest(id, {{0, std::to_string(key_of(n++))}})) != "E !")
            state.SkipWithError("execute failed");
        if (zamo.request(fetchRequest(id)).find(" b:t") == std::string::npos) state.SkipWithError("no end");
        zamo.request(breakRequest(id));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointQueryThroughZamo)->UseRealTime();

void BM_PointQueryFloorPipesAndSqlite(benchmark::State &state) {
    installation();
    bench_pipes::ExecutionTraffic traffic;
    {
        ZamoSession zamo({});
        const std::int32_t id = zamo.prepare(kQuery);
        bench_pipes::execution_traffic(zamo, id, key_of(0));
        traffic = bench_pipes::execution_traffic(zamo, id, key_of(1));
    }
    if (traffic.client.empty()) return state.SkipWithError("execution failed");
    bench_pipes::ExecutionFloor floor(traffic, installation().db, kDriverQuery);
    if (!floor.ok()) return state.SkipWithError("floor");
    long n = 0, bytes = 0;
    for (auto _ : state) bytes += floor.run(key_of(n++));
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
    state.counters["driver_request_bytes"] = double(traffic.driver[0].first);
    state.counters["driver_answer_bytes"] = double(traffic.driver[0].second);
}
BENCHMARK(BM_PointQueryFloorPipesAndSqlite)->UseRealTime();

}  // namespace
