// Row actions through msqlite beside SQLite doing the same: inserts sent one by one, reads by
// key, buffered internal inserts committed at once, and domain checks beside a prepared
// SQLite comparison. The floor of the sent-at-once paths is a pipe ping-pong of the same
// bytes with SQLite's statement in the answering process; a second one adds a write
// transaction committed per request, which the driver avoids by sharing one commit among the
// requests that follow each other closely.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_domain.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sample_copy.h"
#include "temp_dir.h"

namespace {

constexpr int kRows = 100000;
constexpr int kChecks = 1000000;
// Bytes of one EXE_UPDATE of a pylin500 row with its answer, and of one read by key.
constexpr int kInsertRequest = 64, kInsertAnswer = 8;
constexpr int kReadRequest = 40, kReadAnswer = 30;

struct Installation {
    zamo_test::TempDir dir;
    std::string root = dir.file("qve");
    std::vector<unsigned char> row;
    kfx_cursor *handle = nullptr;
    uint32_t next_key = 1;

    Installation() {
        prepare_sample_copy(root, "bench.db");
        if (kfx_init_api("bench_rows", 1, 0, nullptr) != 0 || kfx_logon("bench") != 0) std::abort();
        int t = kfx_start_session("bench");
        row.assign(ddtable("pylin500")->row_size, 0);
        if (kfx_open(&handle, "pylin500", 1, reinterpret_cast<kfx_bind *>(row.data()), 0, t) != 0) std::abort();
        uint32_t argument = 0;
        if (kfx_exec_table(handle, KFX_CREATE_TABLE, &argument, 1) != 0) std::abort();
    }
    ~Installation() { kfx_logoff(); }

    void fill(uint32_t key) {
        for (const char *column : {"linno", "ordno", "qty"}) {
            _dd_column *c = ddcolumn_by_ddtable(handle->table, column);
            uint32_t v = column[0] == 'q' ? key % 9999 : key;
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
        }
    }
    int commit() { return kfx_exec_db(KFX_COMMIT_TRANS, handle->transaction->id); }
};

Installation &installation() {
    static Installation sample;
    return sample;
}

void BM_InsertsSentOneByOne(benchmark::State &state) {
    Installation &s = installation();
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            s.fill(s.next_key++);
            if (kfx_exec_row(s.handle, KFX_DB_INSERT, 0, -1) != 0) state.SkipWithError("insert failed");
        }
        if (s.commit() != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertsSentOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ReadsByKey(benchmark::State &state) {
    Installation &s = installation();
    if (s.next_key == 1) {
        state.SkipWithError("reads the rows of BM_InsertsSentOneByOne: run it first");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < kRows; ++i) {
            s.fill(1 + static_cast<uint32_t>(i) % (s.next_key - 1));
            if (kfx_exec_row(s.handle, KFX_DB_EQ, 0, -1) != 0) state.SkipWithError("read failed");
        }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadsByKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BufferedInsertsCommitted(benchmark::State &state) {
    Installation &s = installation();
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            s.fill(s.next_key++);
            if (kfx_exec_row(s.handle, KFX_DB_INSERT_51, 0, -1) != 0) state.SkipWithError("insert failed");
        }
        if (s.commit() != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BufferedInsertsCommitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

sqlite3 *open_plain(const std::string &path) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(pk INTEGER PRIMARY KEY, img BLOB)", nullptr, nullptr, nullptr);
    return db;
}

// SQLite alone: the inserts in one transaction and then the reads by key.
void BM_SqliteInsertsAndReads(benchmark::State &state) {
    Installation &s = installation();
    sqlite3 *db = open_plain(s.root + "/data/plain.db");
    sqlite3_stmt *insert = nullptr, *select = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT img FROM t WHERE pk = ?", -1, &select, nullptr);
    bool reads = state.range(0) == 1;
    int64_t base = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_stmt *st = reads ? select : insert;
            sqlite3_bind_int64(st, 1, reads ? 1 + i : base + i + 1);
            if (!reads) sqlite3_bind_blob(st, 2, s.row.data(), s.handle->table->real_len, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        base += kRows;
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteInsertsAndReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// kRows requests of `request` bytes through a pipe to a child process, each answered with
// `answer` bytes after the function that `start` gives the child has served it (with the
// request's number from 1 and its bytes).
using Serve = std::function<void(int64_t, const unsigned char *)>;
void ping_pong(benchmark::State &state, int request, int answer, const std::function<Serve()> &start) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::abort();
    pid_t child = fork();
    if (child == 0) {
        close(down[1]);
        close(up[0]);
        Serve serve = start();
        std::vector<unsigned char> in(request), out(answer, 0);
        for (int64_t n = 1;; ++n) {
            size_t got = 0;
            while (got < in.size()) {
                ssize_t r = read(down[0], in.data() + got, in.size() - got);
                if (r <= 0) _exit(0);
                got += static_cast<size_t>(r);
            }
            serve(n, in.data());
            if (write(up[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(1);
        }
    }
    close(down[0]);
    close(up[1]);
    std::vector<unsigned char> in(answer), out(request, 1);
    for (auto _ : state)
        for (int i = 0; i < kRows; ++i) {
            if (write(down[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) state.SkipWithError("w");
            size_t got = 0;
            while (got < in.size()) {
                ssize_t r = read(up[0], in.data() + got, in.size() - got);
                if (r <= 0) break;
                got += static_cast<size_t>(r);
            }
        }
    close(down[1]);
    close(up[0]);
    waitpid(child, nullptr, 0);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: a request of the same bytes through a pipe to a process that runs SQLite's
// statement and answers with the same bytes.
void BM_PipePingPongWithSqlite(benchmark::State &state) {
    Installation &s = installation();
    bool reads = state.range(0) == 1;
    std::string path = s.root + "/data/floor" + std::to_string(reads) + ".db";
    ping_pong(state, reads ? kReadRequest : kInsertRequest, reads ? kReadAnswer : kInsertAnswer, [&]() -> Serve {
        sqlite3 *db = open_plain(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, reads ? "SELECT img FROM t WHERE pk = ?" : "INSERT INTO t VALUES(?, ?)", -1, &st,
                           nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        return [st, reads](int64_t n, const unsigned char *in) {
            sqlite3_bind_int64(st, 1, n);
            if (!reads) sqlite3_bind_blob(st, 2, in, 10, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        };
    });
}
BENCHMARK(BM_PipePingPongWithSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What a commit per sent-at-once insert would cost: the same ping-pong, the answering process
// filing a lock row and the pending row in one write transaction per request on a WAL file,
// committed before it answers.
void BM_PipePingPongWithSqliteCommits(benchmark::State &state) {
    Installation &s = installation();
    std::string path = s.root + "/data/floor_commits.db";
    ping_pong(state, kInsertRequest, kInsertAnswer, [&]() -> Serve {
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE locks(k BLOB PRIMARY KEY, pid INTEGER, sess INTEGER) WITHOUT ROWID;"
                     "CREATE TABLE pending(pid INTEGER, sess INTEGER, pk INTEGER, img BLOB, c INTEGER,"
                     " PRIMARY KEY(pid, sess, pk)) WITHOUT ROWID; CREATE INDEX pending_c ON pending(c, pid, sess)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *begin = nullptr, *commit = nullptr, *lock = nullptr, *stage = nullptr;
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO locks VALUES(?, 1, 1)", -1, &lock, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO pending VALUES(1, 1, ?1, ?2, ?1)", -1, &stage, nullptr);
        return [=](int64_t n, const unsigned char *in) {
            sqlite3_bind_int64(lock, 1, n);
            sqlite3_bind_int64(stage, 1, n);
            sqlite3_bind_blob(stage, 2, in, 10, SQLITE_TRANSIENT);
            for (sqlite3_stmt *st : {begin, lock, stage, commit}) {
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        };
    });
}
BENCHMARK(BM_PipePingPongWithSqliteCommits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// pylin500.qty: a range expression and a digit limit.
void BM_DomainChecks(benchmark::State &state) {
    Installation &s = installation();
    user_info.domaincheck = 1;
    const _dd_column *qty = ddcolumn_by_ddtable(s.handle->table, "qty");
    for (auto _ : state)
        for (int i = 0; i < kChecks; ++i) {
            s.row[qty->offset + qty->size - 1] = static_cast<unsigned char>(1 + i % 5);
            benchmark::DoNotOptimize(kfx_dd_check_column(qty, s.row.data()));
        }
    user_info.domaincheck = 0;
    state.SetItemsProcessed(state.iterations() * kChecks);
}
BENCHMARK(BM_DomainChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteBetween(benchmark::State &state) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ? BETWEEN 1 AND 5", -1, &st, nullptr);
    for (auto _ : state)
        for (int i = 0; i < kChecks; ++i) {
            sqlite3_bind_int(st, 1, 1 + i % 5);
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kChecks);
}
BENCHMARK(BM_SqliteBetween)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
