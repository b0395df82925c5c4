// Rows through the real zamo and the client library: 10^6 rows fetched in batches of rds_full
// 5, 100 and 1000 beside the sqlite3 command reading the same table to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "pylin_rows.h"
#include "zamo_session.h"

namespace {

using bench_rows::installation;
using bench_rows::kRows;
using namespace zamo_client;

void BM_FetchThroughZamo(benchmark::State &state) {
    installation();
    ZamoSession zamo({{"RDS_FULL", std::to_string(state.range(0))}});
    const std::int32_t id = zamo.prepare("SELECT linno, qty FROM pylin600");
    long rows = 0;
    for (auto _ : state) {
        if (zamo.request(executeRequest(id)) != "E !") state.SkipWithError("execute failed");
        for (;;) {
            const std::string batch = zamo.request(fetchRequest(id));
            if (batch.find(" b:t") != std::string::npos || batch.find('?') != std::string::npos) break;
        }
        zamo.request(breakRequest(id));
        rows += kRows;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchThroughZamo)->Arg(5)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sqlite3 command of the distribution reading the same rows, its output thrown away.
void BM_FetchThroughTheSqlite3Command(benchmark::State &state) {
    const std::string command =
        "sqlite3 -readonly '" + installation().db + "' 'SELECT c0, c1 FROM d_pylin600_001' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchThroughTheSqlite3Command)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
