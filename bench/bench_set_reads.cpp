// A scan of 10^5 rows by db_first and db_next through the set-based reads (the client's queries
// run by the SQL engine against msqlite), 3 and 100 rows per set, beside SQLite stepping the
// same ordered SELECT over the driver's file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_ssts.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "sample_copy.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "temp_dir.h"

namespace {

constexpr int kRows = 100000;

struct Installation {
    zamo_test::TempDir dir;
    std::string root = dir.file("qve");
    // The handle is opened on these bytes, so the vector must keep its size and address once
    // kfx_open has run.
    std::vector<unsigned char> row;
    kfx_cursor *handle = nullptr;

    Installation() {
        prepare_sample_copy(root, "bench.db");
        SQLNetAgentClientInstall();
        SQLRSNetFetch::InstallCreator();
        sql_interface_install();
        if (kfx_init_api("bench_set_reads", 1, 0, nullptr) != 0 || kfx_logon("bench") != 0) std::abort();
        int t = kfx_start_session("bench");
        const _dd_table *dd = ddtable("pylin500");
        row.assign(dd->row_size, 0);
        if (kfx_open(&handle, "pylin500", 1, reinterpret_cast<kfx_bind *>(row.data()), 0, t) != 0) std::abort();
        kfx_internal_cursor *cursor = nullptr;
        uint32_t argument = 0;
        if (kfx_get_internal_cursor(&cursor, handle, 1) != 0 || kfx_exec_table(handle, KFX_CREATE_TABLE, &argument, 1))
            std::abort();
        // One line serves all inserts: it starts as the table's default row, and fill overwrites
        // the same three columns for each key.
        std::vector<unsigned char> line(dd->default_row, dd->default_row + dd->row_size);
        for (uint32_t key = 1; key <= kRows; ++key) {
            fill(dd, line, key);
            const kfx_update_record insert{1, 0, line.data()};
            if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) std::abort();
        }
        // The rows must be committed before the benchmarks run, since BM_SqliteOrderedSelect reads
        // the file over a connection of its own and would not see pending ones.
        if (kfx_exec_db(KFX_COMMIT_TRANS, t) != 0) std::abort();
    }
    ~Installation() { kfx_logoff(); }

    // linno and ordno take the key itself, while qty, picked out by its first letter, takes key %
    // 9999: key 9998 gives 9998, key 9999 gives 0 and key 10000 gives 1. Each value is stored
    // highest byte first, filled from the column's last byte backwards.
    static void fill(const _dd_table *dd, std::vector<unsigned char> &line, uint32_t key) {
        for (const char *column : {"linno", "ordno", "qty"}) {
            _dd_column *c = ddcolumn_by_ddtable(dd, column);
            uint32_t v = column[0] == 'q' ? key % 9999 : key;
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) line[c->offset + i] = static_cast<unsigned char>(v);
        }
    }
};

// The table is filled once, on the first call, and both benchmarks then scan the same rows.
Installation &installation() {
    static Installation sample;
    return sample;
}

void BM_ScanBySets(benchmark::State &state) {
    Installation &s = installation();
    // Sets the rows per set, 3 or 100, before the first read of the scan.
    ssts_set_rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int rows = 0;
        // Starts at the first row and moves on until a call returns something other than 0. The
        // end of the table and an error both stop the loop, so the count below tells a full scan
        // from one cut short.
        for (int r = kfx_exec_row(s.handle, KFX_DB_FIRST, 0, -1); r == 0;
             r = kfx_exec_row(s.handle, KFX_DB_NEXT, 0, -1))
            ++rows;
        if (rows != kRows) state.SkipWithError("the scan missed rows");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScanBySets)->Arg(3)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// SQLite alone: the driver's file stepped in key order, each row image read.
void BM_SqliteOrderedSelect(benchmark::State &state) {
    Installation &s = installation();
    sqlite3 *db = nullptr;
    // Opened read-only, so this side can't change the driver's file.
    if (sqlite3_open_v2((s.root + "/data/bench.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        state.SkipWithError("cannot open the file");
    sqlite3_stmt *st = nullptr;
    // Orders by c0 so that the rows come in key order, as in the scan by sets.
    if (sqlite3_prepare_v2(db, "SELECT img FROM \"d_pylin500_001\" ORDER BY c0", -1, &st, nullptr) != SQLITE_OK)
        state.SkipWithError(sqlite3_errmsg(db));
    for (auto _ : state) {
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Asks for the size of each image, so the column is used and not just the row stepped
            // over; DoNotOptimize keeps the sum from being dropped.
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, 0));
            ++rows;
        }
        // Rewinds the statement, so the next pass starts again at the first row.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows) state.SkipWithError("the select missed rows");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteOrderedSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
