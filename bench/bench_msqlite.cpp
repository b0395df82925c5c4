// msqlite against its floors. A read by key (EXE_ROW_CNTR) through the database client's request
// layer, and through the test-side request writer, beside a raw pipe ping-pong of the same byte
// counts plus SQLite's own lookup of the row; 10^5 inserts through EXE_UPDATE and commit, alone
// and while a second driver process writes other rows of the table, beside SQLite inserting the
// same rows in one transaction with the driver's durability; a database view over 10^5 rows with a
// condition and an ORDER BY fetched 100 rows at a time, beside SQLite's own query of the same rows
// plus a raw pipe ping-pong of the same bytes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "driver_process.h"
#include "nw_1/ipc.h"
#include "pipe_echo.h"
#include "protocol.h"
#include "view_message.h"
#include "wire.h"

using namespace msqlite;
using namespace msqlite::test;
using bench_pipes::PipeEcho;

namespace {

// Comes to 26 bytes out and 34 back for one read. PipeEcho moves these counts, so a change to the
// request layout or to the sample row has to be carried over here by hand.
constexpr size_t REQUEST_BYTES = 1 + 4 + 9 + 2 + 4 + 2 + 4;  // EXE_ROW_CNTR of a 4-byte key
constexpr size_t ANSWER_BYTES = 2 + 28 + 4;                  // row length, row, result
constexpr uint32_t ROWS = 1000;

// Rows are built from the same definition that is sent to the driver. The SQL of the floors
// depends on it too: tbench01 and company 100 give the stored name d_tbench01_100.
TableDef table() {
    TableDef t = sample_table("tbench01");
    t.company = 100;
    t.indexes.resize(1);
    return t;
}

// A private installation whose driver list names msqlite; the sample table loaded into it.
struct Installation {
    std::string root;
    Installation() {
        root = fresh_db("client_bench");
        root = root.substr(0, root.rfind('/')) + "/qve";
        // The old tree goes first, so the load below does not meet the keys of an earlier run.
        std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/lib' '" + root + "/data'").c_str());
        FILE *f = std::fopen((root + "/lib/ipc_info").c_str(), "w");
        std::fprintf(f, "msqlite p %s\n", MSQLITE_PATH);
        std::fclose(f);
        ::setenv("QVE", root.c_str(), 1);
        ::setenv("MSQLITE_BIN", MSQLITE_PATH, 1);
        set_qve(root.c_str());
        ipc_forget_files();
        DriverProcess d;
        d.attach("db=" + db());
        uint32_t s = d.att_session("load").arg;
        TableDef t = table();
        d.dd(s, t);
        d.table(s, t.name, 100, 4 | 0xc000);
        TableRows rows{t, 100, {}};
        for (uint32_t k = 0; k < ROWS; ++k) rows.records.push_back({k + 1, 1, 0, sample_row(t, k, "row", k)});
        d.update(s, {rows});
        d.db(s, 1);
    }
    std::string db() const { return root + "/data/bench.db"; }
};

// Built on the first call and kept for the whole run. A benchmark that attaches to the driver by
// name calls this before it does so.
Installation &installation() {
    static Installation i;
    return i;
}

// The hook takes the definition from here and not from its request argument, so this must be set
// before DD_INFO_TABLE is sent.
const TableDef *g_def;
// WireOut serves only as a buffer: with descriptor -1 and no flush, the definition is collected in
// memory, then written to the client's stream as one block. A short write gives -1.
int send_dd(kfx_commu *, Stream *s) {
    WireOut w(-1);
    write_table_def(w, *g_def);
    return swrite_blok(w.data().data(), long(w.data().size()), s) == long(w.data().size()) ? 0 : -1;
}

// Setup has a fixed order: start the process, pass the driver's settings, attach the server,
// attach a session, send the table definition. Only the row reads are timed. The global commu
// carries both request and answer, so it is cleared before each request, and the session id is
// taken out before the next clearing.
void BM_ReadByKeyThroughClient(benchmark::State &state) {
    installation();
    // Static, because g_def keeps pointing at it after this function returns.
    static TableDef def = table();
    g_def = &def;
    kfx_init_commu();
    dbc_send_dd_info_hook = send_dd;
    IpcStreams ch{};
    if (attach_process("msqlite", &ch, 1, 0, nullptr, nullptr) != 0) return state.SkipWithError("attach");
    // The byte 7 is the length of "msqlite" and marks where the name ends and the settings begin.
    // The string has to outlive the call, since block only points into it.
    std::string driverArgs = std::string(1, char(7)) + "msqlite" + "db=${QVE}/data/bench.db";
    commu = kfx_commu{};
    commu.code = ::EXE_SYSTEM;
    commu.exec_code = KFX_SYS_SERVER_NAME;
    commu.block = reinterpret_cast<const unsigned char *>(driverArgs.data());
    commu.block_length = int(driverArgs.size());
    client_commu(&ch);
    commu = kfx_commu{};
    commu.code = ::ATT_SERVER;
    commu.logon_name = "bench";
    commu.tools_release = "okq63b";
    commu.server_name = "msqlite";
    commu.server_spec = "";
    client_commu(&ch);
    commu = kfx_commu{};
    commu.code = ::ATT_SESSION;
    commu.transaction_name = "bench";
    client_commu(&ch);
    int session = commu.session_id;
    commu = kfx_commu{};
    commu.code = ::DD_INFO_TABLE;
    commu.session_id = session;
    commu.dd_table = &def;
    client_commu(&ch);
    uint32_t k = 0;
    unsigned char key[4], row[64];
    for (auto _ : state) {
        // Keys are big-endian and wrap at ROWS, so a loaded row is always asked for: k = 257 gives
        // 00 00 01 01, k = 1000 gives key 0 again.
        put_be32(key, k++ % ROWS);
        commu = kfx_commu{};
        commu.code = ::EXE_ROW_CNTR;
        commu.session_id = session;
        commu.table_name = "tbench01";
        commu.company = 100;
        commu.key = key;
        commu.key_length = 4;
        commu.row = row;
        commu.row_size = sizeof row;
        if (client_commu(&ch) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(row[0]);
    }
    commu = kfx_commu{};
    commu.code = ::DET_SERVER;
    client_commu(&ch);
    sclose(ch.output);
    sclose(ch.input);
}
BENCHMARK(BM_ReadByKeyThroughClient);

// The floor of a read: one exchange of the same sizes, then the lookup in the file the driver
// loaded, one after the other and never at once.
void BM_ReadByKeyFloorPipesAndSQLite(benchmark::State &state) {
    std::string db = installation().db();
    PipeEcho echo({{REQUEST_BYTES, ANSWER_BYTES}});
    if (!echo.ok()) return state.SkipWithError("pipe");
    sqlite3 *h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "SELECT img FROM d_tbench01_100 WHERE pk=?", -1, &s, nullptr);
    uint32_t k = 0;
    for (auto _ : state) {
        echo.round();
        auto key = key_of(k++ % ROWS);
        // SQLITE_STATIC makes no copy, so key has to stay alive until the step is done.
        sqlite3_bind_blob(s, 1, key.data(), 4, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(sqlite3_column_blob(s, 0));
        // Ends the life of the blob pointer read above. Without it the next bind would be refused,
        // as the statement would still be running.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}
BENCHMARK(BM_ReadByKeyFloorPipesAndSQLite);

// The installation has already created and loaded the table, so this session only needs its
// definition. The distance to BM_ReadByKeyThroughClient is what the client's request layer adds.
void BM_ReadByKeyThroughTestWriter(benchmark::State &state) {
    std::string db = installation().db();
    DriverProcess d;
    d.attach("db=" + db);
    uint32_t s = d.att_session("bench").arg;
    TableDef def = table();
    d.dd(s, def);
    uint32_t k = 0;
    for (auto _ : state) {
        Answer a = d.read(s, def.name, 100, READ_EQ, key_of(k++ % ROWS));
        if (a.result != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(a.row.data());
    }
}
BENCHMARK(BM_ReadByKeyThroughTestWriter);

constexpr uint32_t INSERTS = 100000;

// A second driver on the same file committing one new row at a time, far from the inserted
// ones, until it is told to stop.
struct OtherWriter {
    std::atomic<bool> stop{false};
    std::atomic<long> commits{0};
    std::thread thread;
    explicit OtherWriter(const std::string &db) {
        // Takes db by value, because the parameter is a reference that may be gone before the
        // thread uses it.
        thread = std::thread([this, db] {
            DriverProcess d;
            d.attach("db=" + db + ",lockwait=60000");
            uint32_t s = d.att_session("other").arg;
            TableDef def = table();
            d.dd(s, def);
            for (uint32_t k = 0; !stop; ++k) {
                // Keys from 1000000 up lie beyond the measured 0 to 99999, so the two drivers
                // compete for the file but not for a key. With k = 5 the row has key 1000005 and
                // name o5.
                TableRows rows{def, 100, {{1, RA_INSERT, 0, sample_row(def, 1000000 + k, "o" + std::to_string(k), k)}}};
                if (d.update(s, {rows}).result != 0 || d.db(s, 1).result != 0) break;
                ++commits;
            }
        });
    }
    // The loop looks at stop only between rows, so a commit under way is finished before join
    // returns. The join is required: destroying a thread that is still joinable ends the program.
    ~OtherWriter() {
        stop = true;
        thread.join();
    }
};

// The rows are built once, before the loop. Each iteration gets a new file, since the same keys
// would be duplicates in a used one. The measured work is one update of 100000 rows and its
// commit.
void inserts_through_driver(benchmark::State &state, bool other_writer) {
    installation();
    TableDef def = table();
    TableRows t{def, 100, {}};
    for (uint32_t k = 0; k < INSERTS; ++k) t.records.push_back({k + 1, RA_INSERT, 0, sample_row(def, k, "row", k)});
    int round = 0;
    long others = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string db = fresh_db("bench_ins" + std::to_string(round++));
        DriverProcess d;
        d.attach("db=" + db + ",lockwait=60000");
        uint32_t s = d.att_session("bench").arg;
        d.dd(s, def);
        // Must come before OtherWriter starts, as that driver sends the definition but makes no
        // table call of its own.
        d.table(s, def.name, 100, 4 | 0xc000);
        std::unique_ptr<OtherWriter> other;
        if (other_writer) {
            // Waiting for the first commit makes sure the other driver is already writing when the
            // clock starts.
            other = std::make_unique<OtherWriter>(db);
            while (other->commits == 0) std::this_thread::yield();
        }
        state.ResumeTiming();
        if (d.update(s, {t}).result != 0 || d.db(s, 1).result != 0) state.SkipWithError("insert failed");
        state.PauseTiming();
        // Read before the reset, which joins the thread and destroys the counter. Commits made
        // before the clock started are included.
        if (other) others += other->commits;
        other.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * INSERTS);
    if (other_writer) state.counters["other_commits"] = double(others) / double(state.iterations());
}

void BM_InsertsThroughDriver(benchmark::State &state) { inserts_through_driver(state, false); }
BENCHMARK(BM_InsertsThroughDriver)->Unit(benchmark::kMillisecond);

void BM_InsertsThroughDriverBesideAnotherWriter(benchmark::State &state) { inserts_through_driver(state, true); }
BENCHMARK(BM_InsertsThroughDriverBesideAnotherWriter)->Unit(benchmark::kMillisecond);

void BM_InsertsSQLiteOneTransaction(benchmark::State &state) {
    TableDef def = table();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string db = fresh_db("bench_raw" + std::to_string(round++));
        sqlite3 *h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE t(pk BLOB PRIMARY KEY, img BLOB NOT NULL, c0 INTEGER, c1 TEXT, c2 INTEGER,"
                     " c3 INTEGER, c4 INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO t VALUES(?,?,?,?,?,?,?)", -1, &s, nullptr);
        state.ResumeTiming();
        // One transaction means one synced commit for all rows. Without it each of the 100000
        // inserts would commit on its own.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (uint32_t k = 0; k < INSERTS; ++k) {
            auto row = sample_row(def, k, "row", k);
            // The first four bytes of the row are its key, so pk and img are bound from the same
            // buffer.
            sqlite3_bind_blob(s, 1, row.data(), 4, SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 2, row.data(), int(row.size()), SQLITE_TRANSIENT);
            // Parameters count from 1 and columns from c0, so parameter 3 is c0, the key, and
            // parameter 7 is c4, the amount.
            sqlite3_bind_int64(s, 3, k);
            sqlite3_bind_text(s, 4, "row", 3, SQLITE_STATIC);
            sqlite3_bind_int64(s, 5, 0);
            sqlite3_bind_int64(s, 6, 0);
            sqlite3_bind_int64(s, 7, k);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(s);
        sqlite3_close(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * INSERTS);
}
BENCHMARK(BM_InsertsSQLiteOneTransaction)->Unit(benchmark::kMillisecond);

// Amounts run from 100000 down to 1, so the condition amount < 60000 keeps 59999 rows. At 100 a
// batch these fill 599 fetches and leave 99 rows for one more.
constexpr uint32_t VIEW_ROWS = 100000;
constexpr uint32_t VIEW_LIMIT = 60000;  // the condition keeps amounts below it
constexpr uint32_t VIEW_BATCH = 100;

// A file of 10^5 rows whose amounts run against their keys.
struct ViewFile {
    std::string db = fresh_db("bench_view");
    TableDef def = table();
    ViewFile() {
        installation();  // where the driver is found
        DriverProcess d;
        d.attach("db=" + db);
        uint32_t s = d.att_session("load").arg;
        d.dd(s, def);
        d.table(s, def.name, 100, 4 | 0xc000);
        TableRows rows{def, 100, {}};
        for (uint32_t k = 0; k < VIEW_ROWS; ++k)
            rows.records.push_back(
                {k + 1, RA_INSERT, 0, sample_row(def, k, "row" + std::to_string(k % 977), VIEW_ROWS - k)});
        d.update(s, {rows});
        d.db(s, 1);
    }
};

ViewFile &view_file() {
    static ViewFile f;
    return f;
}

// SELECT kkey, nm, amount WHERE amount < VIEW_LIMIT ORDER BY amount DESC, 100 rows per fetch.
ViewBody view_definition() {
    ViewBody b;
    b.u8(M_SELECT).u8(S_TABLES).u16(100).u8(1).raw({'t', 'b', 'e', 'n', 'c', 'h', '0', '1'}).u8(1);
    b.u8(S_OUTCOLS).u16(3);
    // The u16 after each name numbers the output columns 0, 1 and 2. The ORDER BY below refers to
    // amount by its number 2, so reordering these lines means changing it too.
    b.u8(0).u8(0).str("kkey").u16(0).u8(3).u16(4).u16(1);
    b.u8(0).u8(0).str("nm").u16(1).u8(7).u16(12).u16(1);
    b.u8(0).u8(0).str("amount").u16(2).u8(3).u16(4).u16(1);
    b.u8(S_RDS_FULL).u32(VIEW_BATCH).u8(S_QID).u32(1);
    // The condition is in prefix order: the operator, then its two operands, the column and the
    // constant, then END_EXPR.
    b.u8(S_WHERE).u8(OP_LT).u8(K_COLUMN).u8(0).str("amount").u8(K_LONG).u32(VIEW_LIMIT).u8(END_EXPR);
    b.u8(S_ORDERBY).u8(1).u16(2).u8(1).u8(S_END_QUERY);
    return b;
}

// The byte counts of one run: the request and answer of every fetch.
std::vector<std::pair<size_t, size_t>> g_view_exchanges;

// The definition travels once, together with the first fetch. The driver answers with an id, and
// from then on a bare fetch under that id is enough, in later iterations too. The exchange list
// left behind is that of the last run.
void BM_ViewThroughDriver(benchmark::State &state) {
    ViewFile &f = view_file();
    DriverProcess d;
    d.attach("db=" + f.db);
    uint32_t s = d.att_session("bench").arg;
    d.dd(s, f.def);
    ViewBody first = view_definition();
    first.u8(M_FETCH).u8(M_END);
    ViewBody next;
    next.u8(M_FETCH).u8(M_END);
    uint32_t id = 0;
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::pair<size_t, size_t>> exchanges;
        ViewAnswer a = d.view(id, s, id ? next : first);
        id = a.id;
        exchanges.emplace_back((id ? next : first).bytes.size() + 9, a.space.size() + 13);
        rows = a.rows;
        while (a.code == A_FETCH_CONT) {
            a = d.view(id, s, next);
            exchanges.emplace_back(next.bytes.size() + 9, a.space.size() + 13);
            rows += a.rows;
        }
        // The loop above stops at any code other than A_FETCH_CONT, so a failure has to be told
        // apart from the regular end here.
        if (a.code != A_FETCH_END) state.SkipWithError("view failed");
        g_view_exchanges = exchanges;
    }
    state.counters["rows"] = double(rows);
    state.counters["fetches"] = double(g_view_exchanges.size());
}
BENCHMARK(BM_ViewThroughDriver)->Unit(benchmark::kMillisecond);

// Needs the exchange list that BM_ViewThroughDriver leaves behind, so that benchmark has to run
// earlier in the same process. A filter that picks only this one ends in the skip.
void BM_ViewFloorPipesAndSQLite(benchmark::State &state) {
    ViewFile &f = view_file();
    if (g_view_exchanges.empty()) return state.SkipWithError("run BM_ViewThroughDriver first");
    PipeEcho echo(g_view_exchanges);
    if (!echo.ok()) return state.SkipWithError("pipe");
    sqlite3 *h = nullptr;
    sqlite3_open(f.db.c_str(), &h);
    sqlite3_exec(h, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);  // as the driver reads views
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "SELECT img FROM d_tbench01_100 WHERE c4 < ? ORDER BY c4 DESC", -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, VIEW_LIMIT);
        while (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(s, 0));
        sqlite3_reset(s);
        // One round replays the whole list, that is, all fetches of one run.
        echo.round();
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}
BENCHMARK(BM_ViewFloorPipesAndSQLite)->Unit(benchmark::kMillisecond);

}  // namespace
