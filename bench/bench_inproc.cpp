// The in-process driver library beside the driver process and SQLite alone: reads by key, a
// fetch of the order lines, and four queries whose work msqlib runs as one native SELECT (a
// 1% filter, a two-key sort, a grouped count, a join; the filter and the join also through
// its query processor, qp=yes), through zamo on msqlib and on the
// msqlite process, and the same SELECTs straight from the SQLite file; the values are copied
// out and their checksums compared. BENCH_INPROC_ROWS sets the rows (default 10^5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pylin_rows.h"
#include "zamo_session.h"

namespace {

using bench_rows::installation;
using namespace zamo_client;

const int kRows = [] {
    const char *rows = std::getenv("BENCH_INPROC_ROWS");
    return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 100000;
}();
constexpr int kReads = 100;

// The order lines' driver: the library msqlib (the driver list's protocol d) or the process,
// with the driver settings given (qp=yes: the library's query processor).
void useDriver(bool library, const std::string &settings = "") {
    const std::string root = installation(kRows).root;
    std::filesystem::copy_file(MSQLIB_LIBRARY, root + "/shlib/libmsqlib.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(root + "/lib/ipc_info") << (library ? "msqlite d msqlib\n" : "msqlite p " MSQLITE_PROGRAM "\n");
    std::ofstream(root + "/lib/tabledef6.2") << "*:*:msqlite(db=" << installation(kRows).db << settings << ")\n";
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
    // The driver of the benchmark before may still be closing the file (its checkpoint).
    sqlite3_busy_timeout(db, 10000);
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

// A query through zamo and the same SELECT of SQLite alone on the stored columns.
struct Pushed {
    const char *zamo;
    const char *sqlite;
};
const std::map<std::string, Pushed> kPushed = {
    {"Filter1Percent",
     {"SELECT linno, qty FROM pylin600 WHERE qty < 100", "SELECT c0, c1 FROM d_pylin600_001 WHERE c1 < 100"}},
    {"SortTwoKeys",
     {"SELECT linno, qty FROM pylin600 ORDER BY qty, linno", "SELECT c0, c1 FROM d_pylin600_001 ORDER BY c1, c0"}},
    {"GroupedCount",
     {"SELECT qty, COUNT(*) FROM pylin600 GROUP BY qty", "SELECT c1, COUNT(*) FROM d_pylin600_001 GROUP BY c1"}},
    {"Join",
     {"SELECT a.linno, b.qty FROM pylin600 a JOIN pylin600 b ON b.linno = a.qty",
      "SELECT a.c0, b.c1 FROM d_pylin600_001 a JOIN d_pylin600_001 b ON b.c0 = a.c1"}},
};

// The sum of every integer value of a fetch reply ("i:<value>").
long long checksumOf(const std::string &reply) {
    long long sum = 0;
    for (std::size_t at = reply.find("i:"); at != std::string::npos; at = reply.find("i:", at + 2))
        sum += std::strtoll(reply.c_str() + at + 2, nullptr, 10);
    return sum;
}

std::map<std::string, long long> &checksums() {
    static std::map<std::string, long long> sums;
    return sums;
}

// Each run's checksum must be the first run's of the same query.
void compareChecksum(benchmark::State &state, const std::string &query, long long sum) {
    auto [it, first] = checksums().emplace(query, sum);
    state.counters["checksum"] = static_cast<double>(sum);
    if (!first && it->second != sum) state.SkipWithError("checksum differs");
}

void pushedQuery(benchmark::State &state, const std::string &query, bool library, const std::string &settings = "") {
    useDriver(library, settings);
    ZamoSession zamo({{"RDS_FULL", std::string("1000")}});
    const std::int32_t id = zamo.prepare(kPushed.at(query).zamo);
    long long sum = 0;
    for (auto _ : state) {
        sum = 0;
        if (zamo.request(executeRequest(id, {}, 1)) != "E !") state.SkipWithError("execute failed");
        for (;;) {
            const std::string batch = zamo.request(fetchRequest(id));
            sum += checksumOf(batch);
            if (batch.find(" b:t") != std::string::npos || batch.find('?') != std::string::npos) break;
        }
        zamo.request(breakRequest(id));
    }
    compareChecksum(state, query, sum);
}

void pushedWithSqliteAlone(benchmark::State &state, const std::string &query) {
    sqlite3 *db = openFile();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, kPushed.at(query).sqlite, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    long long sum = 0;
    for (auto _ : state) {
        sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c) sum += sqlite3_column_int64(statement, c);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    compareChecksum(state, query, sum);
}

const bool kRegistered = [] {
    for (const auto &[name, query] : kPushed) {
        const std::string q = name;
        benchmark::RegisterBenchmark(("BM_" + q + "OnTheLibrary").c_str(),
                                     [q](benchmark::State &state) { pushedQuery(state, q, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        // The filter and the join also through the library's query processor.
        if (q == "Filter1Percent" || q == "Join")
            benchmark::RegisterBenchmark(("BM_" + q + "OnTheLibraryQP").c_str(),
                                         [q](benchmark::State &state) { pushedQuery(state, q, true, ",qp=yes"); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_" + q + "OnTheProcess").c_str(),
                                     [q](benchmark::State &state) { pushedQuery(state, q, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_" + q + "WithSqliteAlone").c_str(),
                                     [q](benchmark::State &state) { pushedWithSqliteAlone(state, q); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
