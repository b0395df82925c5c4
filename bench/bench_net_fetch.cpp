// The network fetch against its floors: 10^6 rows read through SQLRSNetFetch and msqlite
// beside the sqlite3 command reading the same table of the same file; a 1% filter, a two-key
// sort and a group over the 10^6 rows pushed into msqlite, beside the same trees over a fetch
// that refuses every push (the engine does the work) and beside SQLite alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "sample_copy.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSRefusingNetFetch.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/VTNode/SQLSortSpec.h"

namespace {

// Runs the same four queries through a row source tree and through SQLite, over one table that is
// built on first use. Installation creates a private copy of the sample data, logs on, fills the
// table and commits; its session is then shared by the tree benchmarks, while the SQLite ones open
// its file themselves. Each Tree is a function that builds a fresh tree on the leaf it gets, so
// runTree can time one query over a fetch that accepts pushed work and over one that refuses it.
// The SELECT texts must be kept in step with the trees by hand.
constexpr int kRows = 1000000;
const char *kTable = "pylin600";

// A private copy of the sample installation logged on as its super user, with a table of
// kRows order lines (linno 1..kRows, qty linno % 10000) in company 1 of its own SQLite file.
struct Installation {
    std::string root, db;
    int transaction = 0;
    Installation() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/bench_net_fetch.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root = std::string(pattern) + "/qve";
        db = root + "/data/bench.db";
        prepare_sample_copy(root, "bench.db");
        // The stream is a temporary and is closed at the end of the statement, so the definition
        // is complete on disk before the log-on below. It describes linno and qty, with linno as
        // the index.
        std::ofstream(root + "/dd/dpylin/dpylin600")
            << "F\n:N    pylin600.linno\n:DO   pxcusno\nF\n:N    pylin600.qty\n"
               ":DO   pxqty\nI\n:I    1\n:A    1\n:DU   0\n:K  F pylin600.linno\n";
        // Clears settings inherited from the caller's shell before the client is initialised, so
        // that they cannot steer the run.
        for (const char *name : {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP"})
            unsetenv(name);
        SQLNetAgentClientInstall();
        if (kfx_init_api("bench_net_fetch", 1, 0, nullptr) != 0 || kfx_logon("zamo") != 0) std::abort();
        transaction = kfx_start_session("bench");
        load();
        // SQLite reads the file through connections of its own, which see the rows only once they
        // are committed.
        if (kfx_exec_db(KFX_COMMIT_TRANS, transaction) != 0) std::abort();
    }
    void load() {
        kfx_cursor *handle = nullptr;
        kfx_internal_cursor *cursor = nullptr;
        uint32_t argument = 0;
        // The table must exist before rows go in; the request joins the create action with the
        // flags that belong to it.
        const uint32_t create = static_cast<uint32_t>(KFX_CREATE_TABLE) | type_commu_table_action(KFX_CREATE_TABLE);
        if (kfx_open(&handle, kTable, 1, nullptr, 0, transaction) != 0 ||
            kfx_get_internal_cursor(&cursor, handle, 1) != 0 || kfx_do_exec_table(cursor, create, &argument) != 0)
            std::abort();
        // The column offsets and the row size come from the loaded dictionary, so the layout is
        // not repeated here.
        const _dd_table *dd = cursor->entry->info->table;
        const _dd_column *linno = ddcolumn_by_ddtable(dd, "linno"), *qty = ddcolumn_by_ddtable(dd, "qty");
        // Starts from the table's default row, so bytes outside the two columns keep valid
        // defaults.
        std::vector<unsigned char> row(dd->default_row, dd->default_row + dd->row_size);
        // Stores the number with its highest byte first, filling the column from its last byte
        // backwards. In a 4-byte column 1000 becomes 00 00 03 E8.
        auto put = [&](const _dd_column *c, long long v) {
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v & 0xFF);
        };
        for (int i = 1; i <= kRows; ++i) {
            put(linno, i);
            // The values 0 to 9999 occur 100 times each. That gives the filter its 1% of the rows,
            // the sort its ties and the group 10000 groups.
            put(qty, i % 10000);
            const kfx_update_record insert{1, 0, row.data()};
            if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) std::abort();
        }
    }
};

// Made on the first call and never deleted. Both runners call it before their timed loop, so
// loading is not part of a measured time.
Installation &installation() {
    static Installation *made = new Installation;
    return *made;
}

SQLRSSCColumnRef *column(int id) {
    // The schema is looked up on the first call, which must come after the installation has
    // written the table's definition and logged on. runTree keeps that order by calling
    // installation() before it builds a tree.
    static const SQLSchemaPtr schema = SQLSchemaMgr::GetSchema(kTable);
    return new SQLRSSCColumnRef(0, id, schema->GetColumnDescriptor(id));
}

// Projects linno and qty, the same two columns in the same order as the SQLite queries select
// them.
SQLRowSource *both(SQLRowSource *in) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    list->Append(RefPtr<SQLRSSCValueExpr>(column(0)));
    list->Append(RefPtr<SQLRSSCValueExpr>(column(1)));
    return new SQLRSProject(in, list, false);
}

using Tree = std::function<SQLRowSource *(SQLRSNetFetch *)>;

const Tree kAll = [](SQLRSNetFetch *f) { return both(f); };
const Tree kFilter = [](SQLRSNetFetch *f) {
    // The comparison takes a list of expressions for each side, here of one entry each: qty on the
    // left and the constant 100 on the right. The filter sits below the projection, so column 1 is
    // a column of the fetch.
    auto *l = new pSQLRSSCValueExprList, *r = new pSQLRSSCValueExprList;
    l->Append(column(1));
    r->Append(new SQLRSSCIntegerConst(100));
    return both(new SQLRSFilter(f, new SQLRSSCComparison(l, SQL_COMP_LT, r)));
};
const Tree kSort = [](SQLRSNetFetch *f) {
    auto *specs = new SQLSortSpecList;
    // qty is the first sort key and linno the second. As each qty occurs 100 times, linno decides
    // the order within those rows; the SQLite query orders by c1 DESC, c0.
    specs->Append(SQLSortSpec(1, -1, 1));
    specs->Append(SQLSortSpec(0, -1, 0));
    return new SQLRSSort(both(f), specs, true);
};
const Tree kGroup = [](SQLRSNetFetch *f) {
    // Groups by qty and puts out the group column, the count and the sum of linno, matching the
    // select list of the SQLite query.
    auto *columns = new List<SQLRSGroupCol>;
    columns->Append(SQLRSGroupCol(1, -1));
    auto *specs = new List<SQLRSGroupSpec>;
    specs->Append(SQLRSGroupSpec(1, -1));
    specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    const SQLRSGroupSpec sum(SQL_SF_SUM, RefPtr<SQLRSSCValueExpr>(column(0)));
    specs->Append(sum);
    return new SQLRSGroup(both(f), columns, specs);
};

// Leaf is the one thing that differs between the pushed run and the run in the engine. Building,
// optimizing, preparing and attaching the tree happen once, before the clock starts; a pass is an
// execution, the fetch of all its rows and a break.
template <class Leaf>
void runTree(benchmark::State &state, const Tree &tree) {
    Installation &in = installation();
    std::unique_ptr<SQLRowSource> root(tree(new Leaf(kTable, 1, nullptr)));
    // Optimizing may return another root. The old pointer is released first, so that reset() does
    // not delete a node that is still part of the returned tree.
    root.reset(root.release()->OptimizeRS());
    SQLRSPrepareContext context;
    root->Prepare(&context);
    root->Attach(static_cast<unsigned>(in.transaction));
    root->SetBufferSize(1000);
    long rows = 0;
    for (auto _ : state) {
        root->Exec();
        while (root->Fetch()) ++rows;
        // Ends the execution, so that the next pass can start with a new Exec.
        root->Break();
    }
    root->Close();
    // rows has grown over all passes, which is what the library needs to work out a rate.
    state.SetItemsProcessed(rows);
}

// The query's rows from SQLite itself, on the driver's table.
void runSqlite(benchmark::State &state, const char *select) {
    Installation &in = installation();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(in.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, select, -1, &s, nullptr) != SQLITE_OK) {
        // The message text belongs to the connection, so it is handed over before the close.
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Fetches one column of each row, so the row's data is actually read and not merely
            // stepped over.
            benchmark::DoNotOptimize(sqlite3_column_int(s, 0));
            ++rows;
        }
        // Rewinds the finished statement; it is prepared once and run again in each pass.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(rows);
}

constexpr const char *kSqliteAll = "SELECT c0, c1 FROM d_pylin600_001";

void BM_AllRowsThroughTheNetworkFetch(benchmark::State &state) { runTree<SQLRSNetFetch>(state, kAll); }
// One pass already moves a million rows, so the count is fixed at one and the library does not
// repeat it to find a steady time.
BENCHMARK(BM_AllRowsThroughTheNetworkFetch)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sqlite3 command of the distribution reading the same rows, its output thrown away.
void BM_AllRowsThroughTheSqlite3Command(benchmark::State &state) {
    Installation &in = installation();
    // The single quotes keep the shell from splitting the path and the query. The measured time
    // includes starting the shell and the command.
    const std::string command = std::string("sqlite3 -readonly '") + in.db + "' '" + kSqliteAll + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AllRowsThroughTheSqlite3Command)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FilterPushed(benchmark::State &state) { runTree<SQLRSNetFetch>(state, kFilter); }
void BM_FilterInTheEngine(benchmark::State &state) { runTree<SQLRSRefusingNetFetch>(state, kFilter); }
void BM_FilterSqliteAlone(benchmark::State &state) {
    // Must stay the equal of kFilter: qty below 100 keeps 100 values of 100 rows each, 10000 rows.
    runSqlite(state, "SELECT c0, c1 FROM d_pylin600_001 WHERE c1 < 100");
}
void BM_SortPushed(benchmark::State &state) { runTree<SQLRSNetFetch>(state, kSort); }
void BM_SortInTheEngine(benchmark::State &state) { runTree<SQLRSRefusingNetFetch>(state, kSort); }
void BM_SortSqliteAlone(benchmark::State &state) {
    runSqlite(state, "SELECT c0, c1 FROM d_pylin600_001 ORDER BY c1 DESC, c0");
}
void BM_GroupPushed(benchmark::State &state) { runTree<SQLRSNetFetch>(state, kGroup); }
void BM_GroupInTheEngine(benchmark::State &state) { runTree<SQLRSRefusingNetFetch>(state, kGroup); }
void BM_GroupSqliteAlone(benchmark::State &state) {
    runSqlite(state, "SELECT c1, count(*), sum(c0) FROM d_pylin600_001 GROUP BY c1");
}
// Registered in groups of three, so that pushed, engine and SQLite times stand next to each other
// in the output.
BENCHMARK(BM_FilterPushed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilterInTheEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilterSqliteAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortPushed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortInTheEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortSqliteAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupPushed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupInTheEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupSqliteAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
