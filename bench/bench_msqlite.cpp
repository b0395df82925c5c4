// msqlite against its floor: a read by key through the driver beside a raw pipe ping-pong of the
// same byte counts plus SQLite's own lookup of the row; 10^5 inserts through EXE_UPDATE and
// commit beside SQLite inserting the same rows in one transaction.
#include "driver_process.h"
#include "protocol.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace msqlite;
using namespace msqlite::test;

namespace {

constexpr size_t REQUEST_BYTES = 1 + 4 + 9 + 2 + 4 + 2 + 4; // EXE_ROW_CNTR of a 4-byte key
constexpr size_t ANSWER_BYTES = 2 + 28 + 4;                 // row length, row, result

TableDef bench_table() {
    TableDef t = sample_table("tbench01");
    t.company = 100;
    t.indexes.resize(1); // the primary key only
    return t;
}

void use_binary() {
    if (!std::getenv("MSQLITE_BIN")) ::setenv("MSQLITE_BIN", MSQLITE_PATH, 1);
}

struct Loaded {
    DriverProcess driver;
    uint32_t session;
    TableDef def = bench_table();
    explicit Loaded(const std::string &db, uint32_t rows) {
        driver.attach("db=" + db);
        session = driver.att_session("bench").arg;
        driver.dd(session, def);
        driver.table(session, def.name, 100, 4 | 0xc000);
        TableRows t{def, 100, {}};
        for (uint32_t k = 0; k < rows; ++k) t.records.push_back({k + 1, RA_INSERT, 0, sample_row(def, k, "row", k)});
        driver.update(session, {t});
        driver.db(session, 1);
    }
};

void BM_ReadByKeyThroughDriver(benchmark::State &state) {
    use_binary();
    Loaded l(fresh_db("bench_read"), 1000);
    uint32_t k = 0;
    for (auto _ : state) {
        Answer a = l.driver.read(l.session, l.def.name, 100, READ_EQ, key_of(k++ % 1000));
        if (a.result != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(a.row.data());
    }
}
BENCHMARK(BM_ReadByKeyThroughDriver);

// The floor: the same bytes across two pipes to an echoing child, plus SQLite's lookup.
void BM_ReadByKeyFloor(benchmark::State &state) {
    use_binary();
    std::string db = fresh_db("bench_floor");
    { Loaded l(db, 1000); }
    int req[2], ans[2];
    if (::pipe(req) != 0 || ::pipe(ans) != 0) return state.SkipWithError("pipe");
    pid_t child = ::fork();
    if (child == 0) {
        ::close(req[1]);
        ::close(ans[0]);
        WireIn in(req[0]);
        WireOut out(ans[1]);
        std::vector<uint8_t> buf(REQUEST_BYTES), reply(ANSWER_BYTES, 1);
        try {
            for (;;) {
                in.bytes(buf.data(), buf.size());
                out.bytes(reply.data(), reply.size());
                out.flush();
            }
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(req[0]);
    ::close(ans[1]);
    WireOut out(req[1]);
    WireIn in(ans[0]);
    sqlite3 *h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "SELECT img FROM d_tbench01_100 WHERE pk=?", -1, &s, nullptr);
    std::vector<uint8_t> request(REQUEST_BYTES, 0), answer(ANSWER_BYTES);
    uint32_t k = 0;
    for (auto _ : state) {
        out.bytes(request.data(), request.size());
        out.flush();
        in.bytes(answer.data(), answer.size());
        auto key = key_of(k++ % 1000);
        sqlite3_bind_blob(s, 1, key.data(), 4, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(sqlite3_column_blob(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    ::close(req[1]);
    ::close(ans[0]);
    ::waitpid(child, nullptr, 0);
}
BENCHMARK(BM_ReadByKeyFloor);

constexpr uint32_t INSERTS = 100000;

void BM_InsertsThroughDriver(benchmark::State &state) {
    use_binary();
    TableDef def = bench_table();
    TableRows t{def, 100, {}};
    for (uint32_t k = 0; k < INSERTS; ++k) t.records.push_back({k + 1, RA_INSERT, 0, sample_row(def, k, "row", k)});
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DriverProcess d;
        d.attach("db=" + fresh_db("bench_ins" + std::to_string(round++)));
        uint32_t s = d.att_session("bench").arg;
        d.dd(s, def);
        d.table(s, def.name, 100, 4 | 0xc000);
        state.ResumeTiming();
        if (d.update(s, {t}).result != 0 || d.db(s, 1).result != 0) state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * INSERTS);
}
BENCHMARK(BM_InsertsThroughDriver)->Unit(benchmark::kMillisecond);

void BM_InsertsSQLiteOneTransaction(benchmark::State &state) {
    TableDef def = bench_table();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string db = fresh_db("bench_raw" + std::to_string(round++));
        sqlite3 *h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE t(pk BLOB PRIMARY KEY, img BLOB NOT NULL, c0 INTEGER, c1 TEXT, c2 INTEGER,"
                        " c3 INTEGER, c4 INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO t VALUES(?,?,?,?,?,?,?)", -1, &s, nullptr);
        state.ResumeTiming();
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (uint32_t k = 0; k < INSERTS; ++k) {
            auto row = sample_row(def, k, "row", k);
            sqlite3_bind_blob(s, 1, row.data(), 4, SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 2, row.data(), int(row.size()), SQLITE_TRANSIENT);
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

} // namespace
