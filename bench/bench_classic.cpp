// A classic SELECT joining 10^4 customers and 10^5 orders, sorted by quantity, fetched 100 rows
// per driver answer through classic_sql_exec and classic_sql_fetch:
// - both tables on one msqlite driver (one database view), beside SQLite running the same join
//   on the driver's file plus a raw pipe ping-pong of the same bytes (aim: within 25% of the two);
// - customers on one driver and orders on another (a nested loop asking the inner view again for
//   each outer row, the sort in the client), in the optimiser's order (each order's customer) and
//   with the customers first (each customer's orders), beside SQLite's keyed lookup of the inner
//   rows and a ping-pong of the same bytes (aim: per outer row within 25% of one round trip plus
//   one lookup).
// Each run counts its request-17 round trips and folds the delivered values into a checksum that
// must equal SQLite's over the same rows in the same order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "nw_1/ipc.h"
#include "pipe_echo.h"
#include "qp/classic_sql.h"
#include "qpd/qpd.h"
#include "sample_copy.h"
#include "temp_dir.h"

namespace {

constexpr int kCustomers = 10000;
constexpr int kOrders = 100000;
constexpr int kRowsPerAnswer = 100;
constexpr double kAim = 1.25;

// The customers twice (one on the orders' file, one on a file of its own) and the orders with
// their key and an index by customer.
constexpr const char *kCustomersHere = "pxbcu010";
constexpr const char *kCustomersThere = "pxbcu030";
constexpr const char *kOrdersTable = "pxbod020";

std::string key_field(const std::string &column) {
    std::string field = column;
    field.resize(17, ' ');
    return field;
}
std::string customers_dump(const std::string &t) {
    return "F\n:N    " + t + ".cusno\n:DO   pxcusno\nF\n:N    " + t +
           ".name\n:DO   pxname\nI\n:I    1\n:A    1\n"
           ":DU   0\n:K  F " +
           t + ".cusno\n";
}
std::string orders_dump(const std::string &t) {
    return "F\n:N    " + t + ".ordno\n:DO   pxcnt\nF\n:N    " + t + ".cusno\n:DO   pxcusno\nF\n:N    " + t +
           ".qty\n:DO   pxqty\nI\n:I    1\n:A    1\n:DU   0\n:K  F " + t +
           ".ordno\nI\n:I    2\n:A    1\n:DU   1\n"
           ":K  F " +
           key_field(t + ".cusno") + t + ".ordno\n";
}

// Each customer has exactly ten orders, spread over the order numbers, and quantities that
// run against them.
long customer_of(long ordno) { return 1 + ordno * 7919 % kCustomers; }
long quantity_of(long ordno) { return ordno * 37 % 10000; }
std::string name_of(long cusno) { return "customer " + std::to_string(cusno); }

// The checksum of the delivered rows, in their order.
struct Checksum {
    uint64_t value = 14695981039346656037ull;
    void bytes(const void *p, size_t n) {
        for (size_t i = 0; i < n; ++i) value = (value ^ static_cast<const unsigned char *>(p)[i]) * 1099511628211ull;
    }
    void row(long cusno, std::string_view name, long ordno, long qty) {
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        for (long v : {cusno, ordno, qty}) bytes(&v, sizeof v);
        bytes(name.data(), name.size());
        bytes("|", 1);
    }
    // A counter keeps 53 bits.
    double counter() const { return static_cast<double>(value >> 11); }
};

// What a fetch delivered through the put callback.
enum Field { kCusno, kName, kOrdno, kQty };
Field g_fields[] = {kCusno, kName, kOrdno, kQty};
struct Delivered {
    long number[4] = {};
    std::string name;
} g_row;

void *create_var(const char *name, int *, void *, int *, MalId) {
    std::string_view column = std::strrchr(name, '.') ? std::strrchr(name, '.') + 1 : name;
    if (column == "name") return &g_fields[kName];
    if (column == "ordno") return &g_fields[kOrdno];
    if (column == "qty") return &g_fields[kQty];
    return &g_fields[kCusno];
}
void put_var(void *var, const void *value, int, int length, const void *) {
    const auto *p = static_cast<const unsigned char *>(value);
    Field field = *static_cast<Field *>(var);
    if (field == kName) {
        g_row.name.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
        return;
    }
    long v = length > 0 && (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < length; ++i) v = v << 8 | p[i];
    g_row.number[field] = v;
}

// Every request-17 message and every exchange on a driver channel, with its bytes each way.
struct Traffic {
    int round_trips = 0;
    bench_pipes::PipeEcho::Exchanges exchanges;
} g_traffic;
int (*g_view_writer)(void *, long, Stream *) = nullptr;
std::map<ipc_connect *, std::pair<IpcReadFn, IpcWriteFn>> g_channels;

int counted_view_message(void *view, long value, Stream *output) {
    ++g_traffic.round_trips;
    g_traffic.exchanges.emplace_back(0, 0);
    return g_view_writer(view, value, output);
}
long counted_write(ipc_connect *c, const void *bytes, long length) {
    long n = g_channels[c].second(c, bytes, length);
    auto &list = g_traffic.exchanges;
    if (list.empty() || list.back().second > 0) list.emplace_back(0, 0);
    if (n > 0) list.back().first += static_cast<size_t>(n);
    return n;
}
long counted_read(ipc_connect *c, void *buffer, long size) {
    long n = g_channels[c].first(c, buffer, size);
    if (n > 0 && !g_traffic.exchanges.empty()) g_traffic.exchanges.back().second += static_cast<size_t>(n);
    return n;
}
// Counts the bytes of every driver the client is attached to.
void count_driver_channels() {
    for (_kfx_server *s = kfx_info.servers; s != nullptr; s = s->next) {
        ipc_connect *c = s->out ? ipc_connection_of(s->out) : nullptr;
        if (c == nullptr || g_channels.count(c)) continue;
        g_channels[c] = {c->read, c->write};
        c->read = counted_read;
        c->write = counted_write;
    }
}

// The figures of one run, for the aims computed beside the floors.
struct Figures {
    double one_driver_ms = 0, sqlite_join_ms = 0;
    double two_drivers_ms[2] = {}, sqlite_lookup_us[2] = {};
    Traffic one_driver, two_drivers[2];
} g_figures;

struct Installation {
    zamo_test::TempDir dir;
    std::string root = dir.file("qve");
    int t = 0;
    uint64_t sqlite_checksum = 0;

    Installation() {
        prepare_sample_copy(root, "bench.db");
        auto dump = [&](const std::string &name, const std::string &text) { write_table_dump(root, name, text); };
        dump(kCustomersHere, customers_dump(kCustomersHere));
        dump(kCustomersThere, customers_dump(kCustomersThere));
        dump(kOrdersTable, orders_dump(kOrdersTable));
        auto driver = [&](const char *file) { return "msqlite(db=" + root + "/data/" + file + ".db)"; };
        std::ofstream(root + "/lib/tabledef6.2")
            << kCustomersThere << ":*:" << driver("customers") << "\n*:*:" << driver("bench") << "\n";
        if (kfx_init_api("bench_classic", 1, 0, nullptr) != 0 || kfx_logon("bench") != 0) std::abort();
        classic_qpc_install();
        g_view_writer = tolvani_qpc_to_server_hook;
        tolvani_qpc_to_server_hook = counted_view_message;
        classic_sql_init_func(SQL_CRT_EXTVAR, reinterpret_cast<QpcFunc>(create_var));
        classic_sql_init_func(SQL_PUT_EXTVAR, reinterpret_cast<QpcFunc>(put_var));
        t = kfx_start_session("bench");
        for (const char *customers : {kCustomersHere, kCustomersThere})
            load(customers, kCustomers, [](const _dd_table *dd, std::vector<unsigned char> &row, long cusno) {
                put(dd, row, "cusno", cusno);
                put_text(dd, row, "name", name_of(cusno));
            });
        load(kOrdersTable, kOrders, [](const _dd_table *dd, std::vector<unsigned char> &row, long ordno) {
            put(dd, row, "ordno", ordno);
            put(dd, row, "cusno", customer_of(ordno));
            put(dd, row, "qty", quantity_of(ordno));
        });
        if (kfx_exec_db(KFX_COMMIT_TRANS, t) != 0) std::abort();
        sqlite_checksum = sqlite_join(nullptr).value;
    }
    ~Installation() { kfx_logoff(); }

    static void put(const _dd_table *dd, std::vector<unsigned char> &row, const char *column, long v) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
    }
    static void put_text(const _dd_table *dd, std::vector<unsigned char> &row, const char *column,
                         const std::string &text) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        std::memset(row.data() + c->offset, ' ', c->size);
        std::memcpy(row.data() + c->offset, text.data(), std::min<size_t>(text.size(), c->size));
    }
    // The table made and its rows sent as buffered inserts.
    template <typename Fill>
    void load(const char *table, int rows, Fill fill) {
        kfx_cursor *handle = nullptr;
        kfx_internal_cursor *cursor = nullptr;
        uint32_t argument = 0;
        if (kfx_open(&handle, table, 1, nullptr, 0, t) != 0 || kfx_get_internal_cursor(&cursor, handle, 1) != 0 ||
            kfx_exec_table(handle, KFX_CREATE_TABLE, &argument, 1) != 0)
            std::abort();
        const _dd_table *dd = cursor->entry->info->table;
        std::vector<unsigned char> row(dd->default_row, dd->default_row + dd->row_size);
        for (long key = 1; key <= rows; ++key) {
            fill(dd, row, key);
            const kfx_update_record insert{1, 0, row.data()};
            if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) std::abort();
        }
    }

    sqlite3 *open_sqlite(const char *file) const {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2((root + "/data/" + file + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);  // as the driver reads views
        return db;
    }
    // The join as SQLite runs it on the driver's file; the rows counted into `rows`.
    Checksum sqlite_join(int *rows) const {
        sqlite3 *db = open_sqlite("bench");
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT c.c0, c.c1, o.c0, o.c2 FROM d_pxbcu010_001 c JOIN d_pxbod020_001 o "
                               "ON o.c1 = c.c0 ORDER BY o.c2, o.c0",
                               -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        Checksum sum;
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            sum.row(sqlite3_column_int64(st, 0), name ? name : "", sqlite3_column_int64(st, 2),
                    sqlite3_column_int64(st, 3));
            ++n;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (rows) *rows = n;
        return sum;
    }
};

Installation &installation() {
    static Installation sample;
    return sample;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One execution fetched to its end: the rows' checksum, or -1 rows with the error.
Checksum run(SqlId *id, int *rows) {
    Checksum sum;
    *rows = -1;
    if (classic_sql_exec(id, 1) != 0) return sum;
    int n = 0;
    for (; classic_sql_fetch(id) == 0; ++n)
        sum.row(g_row.number[kCusno], g_row.name, g_row.number[kOrdno], g_row.number[kQty]);
    if (kfx_errno == 110) *rows = n;
    return sum;
}

// The join through the classic processor; the last run's traffic kept for the floors.
void classic_join(benchmark::State &state, const char *customers, const char *hint, double &milliseconds,
                  Traffic &traffic) {
    Installation &s = installation();
    std::string text = std::string("select c.cusno, c.name, o.ordno, o.qty from ") + customers + " c, " + kOrdersTable +
                       " o where o.cusno = c.cusno order by o.qty, o.ordno" + hint;
    SqlId *id = classic_sql_parse(text.data(), s.t, 0);
    if (id == nullptr || classic_sql_set_rds_full(id, kRowsPerAnswer) != 0)
        return state.SkipWithError("the statement does not parse");
    int rows = 0;
    run(id, &rows);  // the first execution orders the tables, builds the views and sends the dictionaries
    count_driver_channels();
    Checksum sum;
    double total = 0;
    for (auto _ : state) {
        g_traffic = Traffic{};
        auto start = std::chrono::steady_clock::now();
        sum = run(id, &rows);
        total += milliseconds_since(start);
        if (rows != kOrders) {
            state.SkipWithError(
                ("the join gave " + std::to_string(rows) + " rows, error " + std::to_string(kfx_errno)).c_str());
            break;
        }
        if (sum.value != s.sqlite_checksum) {
            state.SkipWithError("the rows differ from SQLite's");
            break;
        }
    }
    classic_sql_close(id);
    traffic = g_traffic;
    milliseconds = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kOrders);
    state.counters["round_trips"] = traffic.round_trips;
    state.counters["exchanges"] = static_cast<double>(traffic.exchanges.size());
    state.counters["checksum"] = sum.counter();
}

void BM_ClassicJoinOneDriver(benchmark::State &state) {
    classic_join(state, kCustomersHere, "", g_figures.one_driver_ms, g_figures.one_driver);
}
BENCHMARK(BM_ClassicJoinOneDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteJoin(benchmark::State &state) {
    Installation &s = installation();
    int rows = 0;
    Checksum sum;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        sum = s.sqlite_join(&rows);
        total += milliseconds_since(start);
    }
    if (rows != kOrders) state.SkipWithError("SQLite missed rows");
    g_figures.sqlite_join_ms = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kOrders);
    state.counters["checksum"] = sum.counter();
}
BENCHMARK(BM_SqliteJoin)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pipe floor of a run's exchanges; the aim's ratio set beside it.
double ping_pong(benchmark::State &state, const Traffic &traffic) {
    if (traffic.exchanges.empty()) {
        state.SkipWithError("run the classic join first");
        return 0;
    }
    bench_pipes::PipeEcho echo(traffic.exchanges);
    if (!echo.ok()) {
        state.SkipWithError("pipe");
        return 0;
    }
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        echo.round();
        total += milliseconds_since(start);
    }
    size_t sent = 0, answered = 0;
    for (auto [request, answer] : traffic.exchanges) {
        sent += request;
        answered += answer;
    }
    state.counters["exchanges"] = static_cast<double>(traffic.exchanges.size());
    state.counters["bytes_sent"] = static_cast<double>(sent);
    state.counters["bytes_answered"] = static_cast<double>(answered);
    return total / static_cast<double>(state.iterations());
}

void BM_PipePingPongOneDriver(benchmark::State &state) {
    double floor = ping_pong(state, g_figures.one_driver);
    if (floor == 0 || g_figures.sqlite_join_ms == 0) return;
    double ratio = g_figures.one_driver_ms / (g_figures.sqlite_join_ms + floor);
    state.counters["aim_ratio"] = ratio;  // classic one driver / (SQLite's join + this floor)
    state.counters["aim_met"] = ratio <= kAim;
}
BENCHMARK(BM_PipePingPongOneDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two drivers, argument 0: the tables as the optimiser orders them (each order's customer asked
// by its key); 1: the customers first, as written ("hint ordered"), each one's orders asked.
struct Outer {
    const char *hint;
    int rows;
    const char *lookup;  // SQLite's keyed lookup of the inner rows of one outer row
    int inner_rows;
};
constexpr Outer kOuter[] = {
    {"", kOrders, "SELECT c0, c1 FROM d_pxbcu030_001 WHERE c0 = ?", 1},
    {" hint ordered", kCustomers, "SELECT c0, c2 FROM d_pxbod020_001 WHERE c1 = ? ORDER BY c0", kOrders / kCustomers},
};

void BM_ClassicJoinTwoDrivers(benchmark::State &state) {
    const Outer &outer = kOuter[state.range(0)];
    Traffic &traffic = g_figures.two_drivers[state.range(0)];
    double &milliseconds = g_figures.two_drivers_ms[state.range(0)];
    classic_join(state, kCustomersThere, outer.hint, milliseconds, traffic);
    state.counters["us_per_outer_row"] = milliseconds * 1000 / outer.rows;
    state.counters["round_trips_per_outer_row"] = traffic.round_trips / double(outer.rows);
}
BENCHMARK(BM_ClassicJoinTwoDrivers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The inner rows of every outer row in turn, found by an index of the driver's file.
void BM_SqliteKeyedLookup(benchmark::State &state) {
    const Outer &outer = kOuter[state.range(0)];
    Installation &s = installation();
    sqlite3 *db = s.open_sqlite(state.range(0) == 0 ? "customers" : "bench");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, outer.lookup, -1, &st, nullptr) != SQLITE_OK)
        return state.SkipWithError(sqlite3_errmsg(db));
    long lookups = 0, rows = 0;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int key = 1; key <= outer.rows; ++key, ++lookups) {
            sqlite3_bind_int(st, 1, outer.rows == kOrders ? static_cast<int>(customer_of(key)) : key);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
                ++rows;
            }
            sqlite3_reset(st);
        }
        total += milliseconds_since(start);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != lookups * outer.inner_rows) state.SkipWithError("SQLite missed rows");
    g_figures.sqlite_lookup_us[state.range(0)] = total * 1000 / static_cast<double>(lookups);
    state.SetItemsProcessed(lookups);
    state.counters["us_per_lookup"] = g_figures.sqlite_lookup_us[state.range(0)];
}
BENCHMARK(BM_SqliteKeyedLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PipePingPongTwoDrivers(benchmark::State &state) {
    const Traffic &traffic = g_figures.two_drivers[state.range(0)];
    double floor = ping_pong(state, traffic);
    double lookup_us = g_figures.sqlite_lookup_us[state.range(0)];
    if (floor == 0 || lookup_us == 0) return;
    double round_trip_us = floor * 1000 / static_cast<double>(traffic.exchanges.size());
    double per_outer_row_us = g_figures.two_drivers_ms[state.range(0)] * 1000 / kOuter[state.range(0)].rows;
    double ratio = per_outer_row_us / (round_trip_us + lookup_us);
    state.counters["us_per_round_trip"] = round_trip_us;
    state.counters["aim_ratio"] = ratio;  // per outer row / (one round trip + SQLite's lookup)
    state.counters["aim_met"] = ratio <= kAim;
}
BENCHMARK(BM_PipePingPongTwoDrivers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
