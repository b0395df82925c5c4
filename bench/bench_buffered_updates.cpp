// 10^5 rows buffered by kfx_do_exec_row and committed through msqlite, beside SQLite
// inserting the same rows in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "sample_copy.h"
#include "temp_dir.h"

namespace {

// Batches of 100000 rows go through the buffered client and its driver, through the buffers alone,
// and into plain SQLite. One Installation, built on first use and kept until exit, logs on and
// creates the table once; the benchmarks share its cursor and key counter. Rows are built inside
// each timed loop, so that cost weighs on all three alike.
constexpr int kRows = 100000;

struct Installation {
    zamo_test::TempDir dir;
    std::string root = dir.file("qve");
    kfx_cursor *handle = nullptr;
    kfx_internal_cursor *cursor = nullptr;
    // Keys run on across iterations and benchmarks, because committed rows stay in their tables
    // and a restarted count would insert keys that are already there.
    uint32_t next_key = 1;

    Installation() {
        prepare_sample_copy(root, "bench.db");
        if (kfx_init_api("bench_buffered", 1, 0, nullptr) != 0 || kfx_logon("bench") != 0) std::abort();
        int t = kfx_start_session("bench");
        if (kfx_open(&handle, "pylin500", 1, nullptr, 0, t) != 0 || kfx_get_internal_cursor(&cursor, handle, 1) != 0)
            std::abort();
        uint32_t argument = 0;
        if (kfx_exec_table(handle, KFX_CREATE_TABLE, &argument, 1) != 0) std::abort();
    }
    ~Installation() { kfx_logoff(); }

    // Writes the key big-endian into three columns and leaves the other bytes zero. The inner loop
    // fills from the last byte back: key 258 in a 4-byte column gives 0, 0, 1, 2, and a narrower
    // column keeps just the low bytes.
    std::vector<unsigned char> row(uint32_t key) const {
        const _dd_table *t = handle->table;
        std::vector<unsigned char> image(t->row_size, 0);
        for (const char *column : {"linno", "ordno", "qty"}) {
            _dd_column *c = ddcolumn_by_ddtable(t, column);
            uint32_t v = key;
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) image[c->offset + i] = static_cast<unsigned char>(v);
        }
        return image;
    }
};

Installation &installation() {
    static Installation sample;
    return sample;
}

void BM_BufferedRowsCommittedThroughMsqlite(benchmark::State &state) {
    Installation &s = installation();
    std::vector<unsigned char> image = s.row(1);
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            image = s.row(s.next_key++);
            kfx_update_record record{1, 0, image.data()};
            if (kfx_do_exec_row(s.cursor, &record, 0, 0) != 0) state.SkipWithError("buffering failed");
        }
        if (kfx_exec_db(KFX_COMMIT_TRANS, s.handle->transaction->id) != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall-clock time is used because waiting for the driver would not show in this process's CPU
// time.
BENCHMARK(BM_BufferedRowsCommittedThroughMsqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's share: the same rows buffered and dropped, no driver involved.
void BM_BufferingOnly(benchmark::State &state) {
    Installation &s = installation();
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            std::vector<unsigned char> image = s.row(s.next_key++);
            kfx_update_record record{1, 0, image.data()};
            if (kfx_do_exec_row(s.cursor, &record, 0, 0) != 0) state.SkipWithError("buffering failed");
        }
        // The drop is timed too, and it keeps these rows out of the shared transaction, where a
        // later commit would find them.
        reset_all_buffers(s.handle->transaction);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BufferingOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteInsertsInOneTransaction(benchmark::State &state) {
    Installation &s = installation();
    sqlite3 *db = nullptr;
    sqlite3_open((s.root + "/data/plain.db").c_str(), &db);
    // The library may call this function several times while it settles the iteration count, so
    // the table can already exist.
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(pk BLOB PRIMARY KEY, img BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    size_t width = s.handle->table->real_len;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            std::vector<unsigned char> image = s.row(s.next_key++);
            // SQLITE_TRANSIENT makes SQLite take its own copy, as image is gone at the end of each
            // pass. The first four bytes serve as the primary key.
            sqlite3_bind_blob(insert, 1, image.data(), 4, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, image.data(), int(width), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteInsertsInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
