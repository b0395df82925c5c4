// The in-process driver library beside the driver process and SQLite alone: reads by key and
// a fetch of 10^5 order lines through zamo on msqlib and on the msqlite process, and the same
// reads straight from the SQLite file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pylin_rows.h"
#include "zamo_session.h"

namespace {

using bench_rows::installation;
using namespace zamo_client;

constexpr int kRows = 100000;
constexpr int kReads = 100;

// The order lines' driver: the library msqlib (the driver list's protocol d) or the process.
void useDriver(bool library) {
    const std::string root = installation(kRows).root;
    std::filesystem::copy_file(MSQLIB_LIBRARY, root + "/shlib/libmsqlib.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(root + "/lib/ipc_info") << (library ? "msqlite d msqlib\n" : "msqlite p " MSQLITE_PROGRAM "\n");
}

int keyOf(int i) { return 1 + static_cast<int>((i * 7919L) % kRows); }

void readsByKey(benchmark::State &state, bool library) {
    useDriver(library);
    ZamoSession zamo({{"RDS_FULL", std::string("5")}});
    const std::int32_t id = zamo.prepare("SELECT qty FROM pylin600 WHERE linno = ?");
    for (auto _ : state)
        for (int i = 0; i < kReads; ++i) {
            const std::string executed = zamo.request(executeRequest(id, {{0, std::to_string(keyOf(i))}}, 1));
            if (executed != "E !") {
                state.SkipWithError(executed.c_str());
                return;
            }
            if (zamo.request(fetchRequest(id)).find(" b:t") == std::string::npos) state.SkipWithError("no row");
            zamo.request(breakRequest(id));
        }
    state.SetItemsProcessed(state.iterations() * kReads);
}

void fetchAll(benchmark::State &state, bool library) {
    useDriver(library);
    ZamoSession zamo({{"RDS_FULL", std::string("1000")}});
    const std::int32_t id = zamo.prepare("SELECT linno, qty FROM pylin600");
    for (auto _ : state) {
        if (zamo.request(executeRequest(id, {}, 1)) != "E !") state.SkipWithError("execute failed");
        for (;;) {
            const std::string batch = zamo.request(fetchRequest(id));
            if (batch.find(" b:t") != std::string::npos || batch.find('?') != std::string::npos) break;
        }
        zamo.request(breakRequest(id));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadsByKeyOnTheLibrary(benchmark::State &state) { readsByKey(state, true); }
void BM_ReadsByKeyOnTheProcess(benchmark::State &state) { readsByKey(state, false); }
void BM_FetchOnTheLibrary(benchmark::State &state) { fetchAll(state, true); }
void BM_FetchOnTheProcess(benchmark::State &state) { fetchAll(state, false); }
BENCHMARK(BM_ReadsByKeyOnTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadsByKeyOnTheProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FetchOnTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FetchOnTheProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// SQLite alone on the same file: the statement the driver runs, its rows stepped through.
int stepAll(sqlite3_stmt *statement) {
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

sqlite3 *openFile() {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(installation(kRows).db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    return db;
}

void BM_ReadsByKeyWithSqliteAlone(benchmark::State &state) {
    sqlite3 *db = openFile();
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db, "SELECT c1 FROM d_pylin600_001 WHERE c0 = ?", -1, &read, nullptr);
    for (auto _ : state)
        for (int i = 0; i < kReads; ++i) {
            sqlite3_bind_int(read, 1, keyOf(i));
            if (stepAll(read) != 1) state.SkipWithError("no row");
        }
    sqlite3_finalize(read);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_ReadsByKeyWithSqliteAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FetchWithSqliteAlone(benchmark::State &state) {
    sqlite3 *db = openFile();
    sqlite3_stmt *all = nullptr;
    sqlite3_prepare_v2(db, "SELECT c0, c1 FROM d_pylin600_001", -1, &all, nullptr);
    for (auto _ : state)
        if (stepAll(all) != kRows) state.SkipWithError("rows missing");
    sqlite3_finalize(all);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchWithSqliteAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
