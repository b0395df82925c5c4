// Pushed plans on msqlite over a table of 10^6 rows, each beside its floor: a point query by key
// (prepared once, executed again with a new value) against SQLite's own lookup plus a pipe round
// trip of the same bytes, and a 1% range of the key against SQLite reading the same rows alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "pipe_echo.h"
#include "protocol.h"
#include "sql/include/SQLBasicTypes.h"
#include "sql_client.h"

using namespace msqlite;
using namespace msqlite::test;
using bench_pipes::PipeEcho;

namespace {

// Times prepared statements sent to a driver process against SQLite reading the same database file
// in this process. The first call of loaded() creates and fills the table; the four benchmarks
// share that driver, session and file, and each gives up with an error if the load did not finish.
// A driver benchmark prepares its plan before the timed loop, then breaks, binds and executes it
// with new values in each pass. The statement ids 1, 2 and 3 are kept apart because they live in
// one session. The SQLite benchmarks walk the same sequence of keys, so the times can be compared.
constexpr uint32_t ROWS = 1000000, RANGE = ROWS / 100, BATCH = 50000;
constexpr int I = JSQL_INTEGER, S = JSQL_STRING, T = JSQL_TIMESTAMP;

// Cycles through 0 to 999, so key 1234 gets the amount 234.
uint32_t amount_of(uint32_t k) { return k % 1000; }

// The driver with the table loaded and a session that reads it.
struct Loaded {
    std::string db = fresh_db("plans_bench");
    TableDef def = [] {
        TableDef t = sample_table("tbigt001");
        t.company = 100;
        t.indexes.resize(1);
        return t;
    }();
    // Members are initialised in the order of their declaration, so this must stay above the
    // DriverProcess: the variable is then set before the process object is constructed.
    bool driver_found = ::setenv("MSQLITE_BIN", MSQLITE_PATH, 1) == 0;
    DriverProcess d;
    uint32_t session = 0;
    bool ok = false;
    Loaded() {
        // Each early return leaves ok false, which is how the benchmarks learn that the load
        // failed.
        if (!driver_found || d.attach("db=" + db).result != 0) return;
        session = d.att_session("t1").arg;
        if (d.dd(session, def).result != 0 || d.table(session, def.name, 100, 4 | 0xc000).result != 0) return;
        // BATCH must divide ROWS, since the inner loop does not check the end of the table. Here
        // 20 batches run, the last one from key 950001 to 1000000.
        for (uint32_t from = 1; from <= ROWS; from += BATCH) {
            std::vector<UpdateRecord> recs;
            for (uint32_t k = from; k < from + BATCH; ++k)
                recs.push_back({k, RA_INSERT, 0, sample_row(def, k, "name" + std::to_string(k), amount_of(k))});
            // Each batch is committed by itself, so no transaction holds more than 50000 rows.
            if (d.update(session, {{def, 100, recs}}).result != 0 || d.db(session, DA_COMMIT).result != 0) return;
        }
        // Goes out once for the session, before a benchmark can prepare its first plan.
        packets_of(message(d, {PlanBytes().tok(SQLNWTPacketForDriver).tok(SQLNWTLanguageLevel).bs4(1)}));
        ok = true;
    }
};

// The table is built on the first call and the object is never deleted, so its driver stays
// attached for the benchmarks that follow. A failed load is not tried again; callers must look at
// ok.
Loaded &loaded() {
    static Loaded *l = new Loaded;
    return *l;
}

// Stands in a plan for a value that comes later. The id is the position that bind() gives the
// value, counted from 1.
PlanBytes parameter(int32_t id) {
    return PlanBytes().tok(SQLNWTVEParameterRef).bs4(id).tok(SQLNWTTypeInteger).bs4(0).bs4(1);
}
// Numbers the values from 1 in the order given. bind(2, {5, 10005}) writes the count 2, then
// position 1 with 5 and position 2 with 10005, which parameter(1) and parameter(2) refer to.
PlanBytes bind(int32_t id, std::initializer_list<int32_t> values) {
    PlanBytes b = PlanBytes().tok(SQLNWTPacketForStmt).bs4(id).tok(SQLNWTPacketBindParams).bs4(int32_t(values.size()));
    int32_t p = 1;
    for (int32_t v : values) b.bs4(p++).tok(SQLNWTTypeInteger).bs4(v);
    return b;
}
// The left operand is written before the right one, which matters for the ordered comparisons of
// the range plan.
PlanBytes compare(uint16_t op, const PlanBytes &l, const PlanBytes &r) {
    return PlanBytes().tok(op).bs2(1).append(l).append(r);
}

// Prepares and attaches statement `id` of `plan` on the loaded table.
bool prepared(Loaded &l, int32_t id, const PlanBytes &condition) {
    // The filter token comes first, then its condition, then the table it reads.
    PlanBytes plan = PlanBytes().tok(SQLNWTRSFilter).append(condition).append(table_plan(l.def.name, 100));
    // An empty list of reply packets counts as success; any packet that comes back makes the
    // caller skip its benchmark.
    return packets_of(message(l.d, {prepare(id, plan), attach(id, int32_t(l.session))})).empty();
}

// A statement of SQLite's own on the driver's file.
struct FileQuery {
    sqlite3 *h = nullptr;
    sqlite3_stmt *s = nullptr;
    FileQuery(const std::string &db, const char *sql) {
        sqlite3_open(db.c_str(), &h);
        sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // an unfinalized statement.
    ~FileQuery() {
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
};

// One execution of the point query with a new key; the bytes of its request and answer.
bool point_query(Loaded &l, int32_t id, int32_t key, size_t &asked, size_t &answered) {
    // All four packets go out in one message, so an execution costs one exchange with the driver.
    // The break stands first to end the execution of the previous pass before new values are
    // bound.
    std::vector<PlanBytes> packets = {stmt(id, SQLNWTPacketBreak), bind(id, {key}), stmt(id, SQLNWTPacketExec),
                                      fetch(id, 2)};
    Bytes answer = message(l.d, packets);
    answered = answer.size() + 4;
    // The totals add the bytes around the payload: 5 for the request and 4 for each packet, 21 for
    // the four packets here, and 4 for the answer.
    asked = 5;
    for (const PlanBytes &p : packets) asked += p.bytes.size() + 4;
    return !answer.empty();
}

// Tests ok before anything is sent, so a driver that failed to load gets no further message.
bool point_prepared(Loaded &l, int32_t id) {
    return l.ok && prepared(l, id, compare(SQLNWTSCEquals, PlanBytes().col(0), parameter(1)));
}

void BM_PointQueryThroughDriver(benchmark::State &state) {
    Loaded &l = loaded();
    if (!point_prepared(l, 1)) return state.SkipWithError("load");
    // Keys jump by 7919 to avoid neighbouring lookups: 1, 7920, 15839 and so on. The modulo keeps
    // them within 1 to ROWS even after the unsigned product wraps.
    uint32_t k = 0;
    size_t asked = 0, answered = 0;
    for (auto _ : state)
        if (!point_query(l, 1, int32_t(1 + (k++ * 7919) % ROWS), asked, answered))
            return state.SkipWithError("no answer");
    // The sizes are those of the last execution, not sums over the run.
    state.counters["request_bytes"] = double(asked);
    state.counters["answer_bytes"] = double(answered);
}
BENCHMARK(BM_PointQueryThroughDriver);

// SQLite's own point query on the driver's file plus a pipe round trip of the driver's bytes.
void BM_PointQueryFloorPipesAndSQLite(benchmark::State &state) {
    Loaded &l = loaded();
    size_t asked = 0, answered = 0;
    // One real query with key 1 measures the request and the answer, and the echo below then
    // carries messages of those sizes. This happens before the timed loop.
    if (!point_prepared(l, 3) || !point_query(l, 3, 1, asked, answered)) return state.SkipWithError("load");
    PipeEcho echo({{asked, answered}});
    if (!echo.ok()) return state.SkipWithError("pipe");
    FileQuery q(l.db, "SELECT c0, c1, c4 FROM d_tbigt001_100 WHERE c0 = ?");
    sqlite3_stmt *s = q.s;
    uint32_t k = 0;
    for (auto _ : state) {
        echo.round();
        sqlite3_bind_int(s, 1, int(1 + (k++ * 7919) % ROWS));
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("lookup failed");
        // Reading the text makes SQLite deliver the column value, and the benchmark library keeps
        // the call from being optimized away.
        benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
        // A statement that has been stepped must be reset before a value can be bound to it again.
        sqlite3_reset(s);
    }
}
BENCHMARK(BM_PointQueryFloorPipesAndSQLite);

void BM_OnePercentRangeThroughDriver(benchmark::State &state) {
    Loaded &l = loaded();
    // The range is half open, key >= first value and key < second, so two values that lie RANGE
    // apart select exactly RANGE rows.
    PlanBytes range = PlanBytes()
                          .tok(SQLNWTSCAnd)
                          .bs2(2)
                          .append(compare(SQLNWTSCGreaterThanOrEquals, PlanBytes().col(0), parameter(1)))
                          .append(compare(SQLNWTSCLessThan, PlanBytes().col(0), parameter(2)));
    if (!l.ok || !prepared(l, 2, range)) return state.SkipWithError("load");
    uint32_t k = 0;
    for (auto _ : state) {
        // The start stays within 1 to 990000, so the range ends at key 999999 at the latest and
        // never runs off the table. The second pass starts at 104730 and stops before 114730.
        int32_t from = int32_t(1 + (k++ * 104729) % (ROWS - RANGE));
        packets_of(message(
            l.d, {stmt(2, SQLNWTPacketBreak), bind(2, {from, from + int32_t(RANGE)}), stmt(2, SQLNWTPacketExec)}));
        size_t rows = fetch_all(l.d, 2, {I, S, I, T}, 1000).size();
        // A short or overlong result stops the benchmark, so a time is not reported for the wrong
        // amount of work.
        if (rows != RANGE) return state.SkipWithError("wrong number of rows");
    }
}
BENCHMARK(BM_OnePercentRangeThroughDriver)->Unit(benchmark::kMillisecond);

void BM_OnePercentRangeSQLiteAlone(benchmark::State &state) {
    Loaded &l = loaded();
    if (!l.ok) return state.SkipWithError("load");
    FileQuery q(l.db, "SELECT c0, c1, c4 FROM d_tbigt001_100 WHERE c0 >= ?1 AND c0 < ?2");
    sqlite3_stmt *s = q.s;
    uint32_t k = 0;
    for (auto _ : state) {
        // The same starts as in the driver's range benchmark, so both read the same slices.
        int from = int(1 + (k++ * 104729) % (ROWS - RANGE));
        sqlite3_bind_int(s, 1, from);
        sqlite3_bind_int(s, 2, from + int(RANGE));
        uint32_t rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
            ++rows;
        }
        sqlite3_reset(s);
        if (rows != RANGE) return state.SkipWithError("wrong number of rows");
    }
}
BENCHMARK(BM_OnePercentRangeSQLiteAlone)->Unit(benchmark::kMillisecond);

}  // namespace
