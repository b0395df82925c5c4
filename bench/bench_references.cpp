// Reference work through msqlite beside SQLite doing the same in one transaction:
// - the restricted-reference check of 10^4 parents whose children restrict deletes by lookup,
//   on another driver (the client's lookups as SQL), with 10^4 and with 10^5 children, beside
//   SQLite's indexed EXISTS;
// - 10^4 parents, their children counted up by db_insert, then every parent deleted with its
//   cascade, on one driver (the driver counts and cascades) and on two (the client does),
//   beside SQLite with FOREIGN KEY ... ON DELETE CASCADE and triggers keeping the counter.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_chkres.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "sample_copy.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "temp_dir.h"

namespace {

// Both sides share this count, and child c always refers to parent 1 + c % kParents. Child 1 goes
// to parent 2, child 9999 to parent 10000 and child 10000 back to parent 1, so 10000 children give
// each parent exactly one and 100000 give each exactly ten.
constexpr int kParents = 10000;

// A parent with counters and its child, referencing it with the mode given.
std::string parentText(const std::string &parent, const std::string &child, const std::string &mode) {
    std::string reference = child + ".cref";
    // The mode must start at a fixed column of the :REFC line, so the name is padded to 17
    // characters: pxbrc020.cref has 13 and gets four spaces. A name longer than 17 would be cut.
    reference.resize(17, ' ');
    return "F\n:N    " + parent + ".pkey\n:DO   pxcnt\nF\n:N    " + parent + ".Refcntu\n:DO   pxcnt\nF\n:N    " +
           parent + ".Refcntd\n:DO   pxcnt\nI\n:I    1\n:A    1\n:DU   0\n:K  F " + parent + ".pkey\nR\n:REFC " +
           reference + mode + "\n";
}
// The mode after :REMM has to be the one in the parent's :REFC line; the pair lambda below passes
// one string to both texts.
std::string childText(const std::string &parent, const std::string &child, const std::string &mode) {
    return "F\n:N    " + child + ".ckey\n:DO   pxcnt\nF\n:N    " + child + ".cref\n:DO   pxcnt\n:REFR " + parent +
           ".pkey\n:REMM " + mode + "\nI\n:I    1\n:A    1\n:DU   0\n:K  F " + child + ".ckey\n";
}

// Stores v with its highest byte first, filling the column from its last byte backwards. In a
// column of four bytes 258 becomes 0, 0, 1, 2; bits that don't fit the column's size are dropped.
void put(const _dd_table *dd, std::vector<unsigned char> &row, const char *column, uint32_t v) {
    _dd_column *c = ddcolumn_by_ddtable(dd, column);
    for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
}

// The handle is opened on the address of row's bytes, so after open() the vector may be refilled
// in place but never resized or reassigned to another size.
struct Table {
    const _dd_table *dd = nullptr;
    std::vector<unsigned char> row;
    kfx_cursor *handle = nullptr;
};

// Lookup pairs (restricted by lookup, parent and child on two drivers) with 10^4 and 10^5
// children; cascade pairs (counted on key change, cascaded on delete) on one driver and on two.
struct Installation {
    // Declared before root, whose initializer already calls dir.file.
    zamo_test::TempDir dir;
    std::string root = dir.file("qve");
    int t = 0;
    Table lookupParent[2], lookupChild[2], cascadeParent[2], cascadeChild[2];

    Installation() {
        prepare_sample_copy(root, "bench.db");
        auto dump = [&](const std::string &name, const std::string &text) { write_table_dump(root, name, text); };
        // Writes both dumps of a pair from the same names and mode, so that the parent's and the
        // child's side of the reference agree.
        auto pair = [&](const char *parent, const char *child, const char *mode) {
            dump(parent, parentText(parent, child, mode));
            dump(child, childText(parent, child, mode));
        };
        pair("pxbrp010", "pxbrc020", "1tt");
        pair("pxbrp030", "pxbrc040", "1tt");
        pair("pxbrp050", "pxbrc060", "1rc");
        pair("pxbrp070", "pxbrc080", "1rc");
        auto driver = [&](const char *file) { return "msqlite(db=" + root + "/data/" + file + ".db)"; };
        // Places the tables: three parents are named for the driver of parents.db, and the last
        // line sends the other tables to bench.db. So pxbrp050 and pxbrc060 share a driver, while
        // the other three pairs are split over two. The temporary stream closes at the end of this
        // statement, so the text is on file before kfx_init_api runs.
        std::ofstream(root + "/lib/tabledef6.2")
            << "pxbrp010:*:" << driver("parents") << "\npxbrp030:*:" << driver("parents")
            << "\npxbrp070:*:" << driver("parents") << "\n*:*:" << driver("bench") << "\n";
        SQLNetAgentClientInstall();
        SQLRSNetFetch::InstallCreator();
        sql_interface_install();
        if (kfx_init_api("bench_references", 1, 0, nullptr) != 0 || kfx_logon("bench") != 0) std::abort();
        t = kfx_start_session("bench");
        const char *names[] = {"pxbrp010", "pxbrc020", "pxbrp030", "pxbrc040",
                               "pxbrp050", "pxbrc060", "pxbrp070", "pxbrc080"};
        // Runs parallel to names: entry i is opened under name i, so i = 4 opens pxbrp050 as
        // cascadeParent[0]. A change to one array must be made in the other.
        Table *tables[] = {&lookupParent[0],  &lookupChild[0],  &lookupParent[1],  &lookupChild[1],
                           &cascadeParent[0], &cascadeChild[0], &cascadeParent[1], &cascadeChild[1]};
        for (int i = 0; i < 8; ++i) open(*tables[i], names[i]);
        if (kfx_exec_db(KFX_COMMIT_TRANS, t) != 0) std::abort();
        // Only the lookup pairs are filled here, k = 0 with 10000 children and k = 1 with 100000.
        // The cascade pairs stay empty because BM_CascadeDelete inserts and deletes its own rows
        // within the measured time.
        for (int k = 0; k < 2; ++k) {
            for (uint32_t p = 1; p <= kParents; ++p) insertRaw(lookupParent[k], p, 0);
            for (uint32_t c = 1; c <= (k == 0 ? 10000u : 100000u); ++c) insertRaw(lookupChild[k], c, 1 + c % kParents);
        }
        if (kfx_exec_db(KFX_COMMIT_TRANS, t) != 0) std::abort();
    }
    // The body runs before the members are destroyed, so the rows that the open handles are bound
    // to still exist during the logoff.
    ~Installation() { kfx_logoff(); }

    void open(Table &table, const char *name) {
        table.dd = ddtable(name);
        if (!table.dd) std::abort();
        // The row gets its full size before its address goes to kfx_open; sizing it afterwards
        // could move the bytes away from the handle.
        table.row.assign(table.dd->row_size, 0);
        if (kfx_open(&table.handle, name, 1, reinterpret_cast<kfx_bind *>(table.row.data()), 0, t) != 0) std::abort();
        uint32_t argument = 0;
        if (kfx_exec_table(table.handle, KFX_CREATE_TABLE, &argument, 1) != 0) std::abort();
    }
    // A row written without reference work: the set-up of the lookups.
    static void insertRaw(Table &table, uint32_t key, uint32_t reference) {
        kfx_internal_cursor *cursor = nullptr;
        if (kfx_get_internal_cursor(&cursor, table.handle, 1) != 0) std::abort();
        // Starts from the table's default row, so columns other than the key and cref hold their
        // defaults. The line is separate from table.row, which stays untouched.
        std::vector<unsigned char> line(table.dd->default_row, table.dd->default_row + table.dd->row_size);
        // put wants the bare column name, so the table's name and the separator after it are
        // skipped. That lets the same call serve pkey of a parent and ckey of a child.
        put(table.dd, line, table.dd->primary_column->name + DD_TABLE_NAME_LEN + 1, key);
        // Zero stands for a table without a cref column, as for the parents; real references start
        // at 1.
        if (reference) put(table.dd, line, "cref", reference);
        const kfx_update_record insert{1, 0, line.data()};
        if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) std::abort();
    }
    int write(Table &table, int code, std::initializer_list<std::pair<const char *, uint32_t>> values) {
        // Clears the whole row first, so columns not listed go in as zero instead of keeping what
        // an earlier call left. std::fill works in place and keeps the address the handle was
        // opened with.
        std::fill(table.row.begin(), table.row.end(), 0);
        for (auto [column, v] : values) put(table.dd, table.row, column, v);
        return kfx_exec_row(table.handle, code, 0, -1);
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the set-up isn't
// measured. The SQLite benchmarks call it too, for the directory of their files.
Installation &installation() {
    static Installation sample;
    return sample;
}

// A file of SQLite beside the drivers', with the same rows.
struct Sqlite {
    sqlite3 *db = nullptr;
    explicit Sqlite(const std::string &file) {
        // The library may call a benchmark function several times, and each call creates its
        // tables anew; with the old file left in place CREATE TABLE would fail.
        std::filesystem::remove(file);
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
        // SQLite has foreign keys off by default for each connection; without this ON DELETE
        // CASCADE would do nothing.
        exec("PRAGMA foreign_keys=ON");
    }
    // Statements must be finalized before this runs, since sqlite3_close refuses to close a
    // connection that still has some.
    ~Sqlite() { sqlite3_close(db); }
    void exec(const std::string &sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_stmt *prepare(const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
        return st;
    }
    // Binds the values to parameters 1, 2 and so on, steps until no row is left and resets, so the
    // same prepared statement serves the next call.
    static void run(sqlite3_stmt *st, std::initializer_list<int> values) {
        int i = 1;
        for (int v : values) sqlite3_bind_int(st, i++, v);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_reset(st);
    }
};

void BM_RefcountTwoDrivers(benchmark::State &state) {
    Installation &s = installation();
    Table &parent = s.lookupParent[state.range(0) == 10000 ? 0 : 1];
    auto checks = [&] {
        for (uint32_t p = 1; p <= kParents; ++p) {
            const char *text = nullptr;
            // The read by key makes p the handle's current parent, and the count is then asked for
            // that row. The expected answer is 1 with one child and with ten alike, so this tests
            // that a child exists, not how many there are.
            if (s.write(parent, KFX_DB_EQ, {{"pkey", p}}) != 0 || kfx_get_refcount(parent.handle, 1, &text, -1) != 1)
                state.SkipWithError("the check failed");
        }
    };
    checks();  // the first pass opens the child cursors and fills the driver's caches
    for (auto _ : state) checks();
    state.SetItemsProcessed(state.iterations() * kParents);
}
BENCHMARK(BM_RefcountTwoDrivers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteIndexedExists(benchmark::State &state) {
    Installation &s = installation();
    Sqlite lite(s.root + "/data/exists.db");
    lite.exec("CREATE TABLE child(ckey INTEGER PRIMARY KEY, cref INTEGER); CREATE INDEX child_cref ON child(cref)");
    lite.exec("BEGIN");
    sqlite3_stmt *insert = lite.prepare("INSERT INTO child VALUES (?, ?)");
    // Spreads the children over the parents by the same formula as the driver's tables, so each
    // EXISTS below must find one.
    for (int c = 1; c <= state.range(0); ++c) Sqlite::run(insert, {c, 1 + c % kParents});
    sqlite3_finalize(insert);
    lite.exec("COMMIT");
    sqlite3_stmt *exists = lite.prepare("SELECT EXISTS (SELECT 1 FROM child WHERE cref = ?)");
    for (auto _ : state) {
        for (int p = 1; p <= kParents; ++p) {
            sqlite3_bind_int(exists, 1, p);
            // The column is read before the reset, after which the result row is no longer
            // available.
            if (sqlite3_step(exists) != SQLITE_ROW || sqlite3_column_int(exists, 0) != 1)
                state.SkipWithError("no child");
            sqlite3_reset(exists);
        }
    }
    sqlite3_finalize(exists);
    state.SetItemsProcessed(state.iterations() * kParents);
}
BENCHMARK(BM_SqliteIndexedExists)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: children, and 1 for one driver or 2 for two.
void BM_CascadeDelete(benchmark::State &state) {
    Installation &s = installation();
    // The second argument is 1 or 2 and becomes index 0 or 1 of the cascade arrays.
    int children = static_cast<int>(state.range(0)), placement = static_cast<int>(state.range(1)) - 1;
    Table &parent = s.cascadeParent[placement], &child = s.cascadeChild[placement];
    for (auto _ : state) {
        // Keys start at 1 in every pass, which works only because the deletes below and their
        // cascades empty both tables again. Parents go in first, so that each child finds the row
        // it refers to and is counted on.
        for (uint32_t p = 1; p <= kParents; ++p)
            if (s.write(parent, KFX_DB_INSERT, {{"pkey", p}}) != 0) state.SkipWithError("parent insert failed");
        for (uint32_t c = 1; c <= static_cast<uint32_t>(children); ++c)
            if (s.write(child, KFX_DB_INSERT, {{"ckey", c}, {"cref", 1 + c % kParents}}) != 0)
                state.SkipWithError("child insert failed");
        for (uint32_t p = 1; p <= kParents; ++p)
            if (s.write(parent, KFX_DB_EQ_DELAYED, {{"pkey", p}}) != 0 ||
                kfx_exec_row(parent.handle, KFX_DB_DELETE_DELAYED, 0, -1) != 0)
                state.SkipWithError("parent delete failed");
        // Inside the loop, so the commit is part of the measured time, as COMMIT is in the SQLite
        // version.
        if (kfx_exec_db(KFX_COMMIT_TRANS, s.t) != 0) state.SkipWithError("commit failed");
    }
    // Counts rows inserted, with each parent and child counted once though it is also deleted:
    // 10000 children make 20000 items.
    state.SetItemsProcessed(state.iterations() * (kParents + children));
}
BENCHMARK(BM_CascadeDelete)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 2})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_SqliteCascadeDelete(benchmark::State &state) {
    Installation &s = installation();
    int children = static_cast<int>(state.range(0));
    Sqlite lite(s.root + "/data/cascade.db");
    // The index on cref lets a cascade find a parent's children without scanning the whole child
    // table. The triggers add one to refcntu for each child inserted and take one off for each
    // deleted.
    lite.exec(
        "CREATE TABLE parent(pkey INTEGER PRIMARY KEY, refcntu INTEGER NOT NULL DEFAULT 0, refcntd INTEGER NOT NULL "
        "DEFAULT 0);"
        "CREATE TABLE child(ckey INTEGER PRIMARY KEY, cref INTEGER REFERENCES parent(pkey) ON DELETE CASCADE);"
        "CREATE INDEX child_cref ON child(cref);"
        "CREATE TRIGGER counted AFTER INSERT ON child BEGIN "
        "UPDATE parent SET refcntu = refcntu + 1 WHERE pkey = NEW.cref; END;"
        "CREATE TRIGGER uncounted AFTER DELETE ON child BEGIN "
        "UPDATE parent SET refcntu = refcntu - 1 WHERE pkey = OLD.cref; END;");
    sqlite3_stmt *insertParent = lite.prepare("INSERT INTO parent(pkey) VALUES (?)");
    sqlite3_stmt *insertChild = lite.prepare("INSERT INTO child VALUES (?, ?)");
    sqlite3_stmt *deleteParent = lite.prepare("DELETE FROM parent WHERE pkey = ?");
    for (auto _ : state) {
        // One transaction spans the three phases, in the same order as in BM_CascadeDelete;
        // without it SQLite would commit after every statement.
        lite.exec("BEGIN");
        for (int p = 1; p <= kParents; ++p) Sqlite::run(insertParent, {p});
        for (int c = 1; c <= children; ++c) Sqlite::run(insertChild, {c, 1 + c % kParents});
        for (int p = 1; p <= kParents; ++p) Sqlite::run(deleteParent, {p});
        lite.exec("COMMIT");
    }
    for (sqlite3_stmt *st : {insertParent, insertChild, deleteParent}) sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * (kParents + children));
}
BENCHMARK(BM_SqliteCascadeDelete)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
