// A read by key through the database client's request layer (commu, client_commu) against
// msqlite, beside the floor: the same byte counts across two pipes plus SQLite's own lookup.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "nw_1/ipc.h"
#include "driver_process.h"
#include "wire.h"

namespace {

// Parent and child of the floor below exchange 26 bytes out and 34 back per read. Both sides take
// their sizes from here, so they cannot disagree and block.
constexpr size_t REQUEST_BYTES = 1 + 4 + 9 + 2 + 4 + 2 + 4; // EXE_ROW_CNTR of a 4-byte key
constexpr size_t ANSWER_BYTES = 2 + 28 + 4;                 // row length, row, result
constexpr uint32_t ROWS = 1000;

msqlite::TableDef table() {
    msqlite::TableDef t = msqlite::test::sample_table("tbench01");
    t.company = 100;
    t.indexes.resize(1);
    return t;
}

// A private installation whose driver list names msqlite; the sample table loaded into it.
struct Installation {
    std::string root;
    Installation() {
        root = msqlite::test::fresh_db("client_bench");
        // Keeps the directory and replaces the last part of the path: dir/name becomes dir/qve.
        root = root.substr(0, root.rfind('/')) + "/qve";
        std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/lib' '" + root + "/data'").c_str());
        FILE *f = std::fopen((root + "/lib/ipc_info").c_str(), "w");
        std::fprintf(f, "msqlite p %s\n", MSQLITE_PATH);
        std::fclose(f);
        ::setenv("QVE", root.c_str(), 1);
        ::setenv("MSQLITE_BIN", MSQLITE_PATH, 1);
        set_qve(root.c_str());
        ipc_forget_files();
        msqlite::test::DriverProcess d;
        d.attach("db=" + db());
        uint32_t s = d.att_session("load").arg;
        msqlite::TableDef t = table();
        d.dd(s, t);
        d.table(s, t.name, 100, 4 | 0xc000);
        msqlite::test::TableRows rows{t, 100, {}};
        // Record numbers start at 1 while keys start at 0. The row for k carries k both as key and
        // as amount, so keys 0 to 999 exist.
        for (uint32_t k = 0; k < ROWS; ++k) rows.records.push_back({k + 1, 1, 0, msqlite::test::sample_row(t, k, "row", k)});
        d.update(s, {rows});
        d.db(s, 1);
    }
    std::string db() const { return root + "/data/bench.db"; }
};

Installation &installation() {
    static Installation i;
    return i;
}

const msqlite::TableDef *g_def;
// Collects the definition in a WireOut that has no descriptor and is never flushed, then hands the
// bytes to the client's stream. Anything short of a full write is reported as -1.
int send_dd(kfx_commu *, Stream *s) {
    msqlite::WireOut w(-1);
    msqlite::write_table_def(w, *g_def);
    return swrite_blok(w.data().data(), long(w.data().size()), s) == long(w.data().size()) ? 0 : -1;
}

// The attach and definition requests run before the loop and are not timed. Each one starts from
// an empty commu, so no field of the request before it is sent along by accident.
void BM_ReadByKeyThroughClient(benchmark::State &state) {
    installation();
    static msqlite::TableDef def = table();
    g_def = &def;
    kfx_init_commu();
    dbc_send_dd_info_hook = send_dd;
    IpcStreams ch{};
    if (attach_process("msqlite", &ch, 1, 0, nullptr, nullptr) != 0) return state.SkipWithError("attach");
    // Length byte, name, settings: 7 counts the letters of "msqlite".
    std::string spec = std::string(1, char(7)) + "msqlite" + "db=${QVE}/data/bench.db";
    commu = kfx_commu{};
    commu.code = EXE_SYSTEM;
    commu.exec_code = KFX_SYS_SERVER_NAME;
    commu.block = reinterpret_cast<const unsigned char *>(spec.data());
    commu.block_length = int(spec.size());
    client_commu(&ch);
    commu = kfx_commu{};
    commu.code = ATT_SERVER;
    commu.logon_name = "bench";
    commu.tools_release = "okq63b";
    commu.server_name = "msqlite";
    commu.server_spec = "";
    client_commu(&ch);
    commu = kfx_commu{};
    commu.code = ATT_SESSION;
    commu.transaction_name = "bench";
    client_commu(&ch);
    // Saved at once, because the next clearing of commu would lose it and the later requests need
    // it.
    int session = commu.session_id;
    commu = kfx_commu{};
    commu.code = DD_INFO_TABLE;
    commu.session_id = session;
    commu.dd_table = &def;
    client_commu(&ch);
    uint32_t k = 0;
    unsigned char key[4], row[64];
    for (auto _ : state) {
        msqlite::put_be32(key, k++ % ROWS);
        commu = kfx_commu{};
        commu.code = EXE_ROW_CNTR;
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
    // The detach request needs the streams, so they are closed only after it.
    commu = kfx_commu{};
    commu.code = DET_SERVER;
    client_commu(&ch);
    sclose(ch.output);
    sclose(ch.input);
}
BENCHMARK(BM_ReadByKeyThroughClient);

// A forked child plays the driver's part: it reads a request's worth of bytes and answers with an
// answer's worth, without looking at them. The parent adds SQLite's lookup after each exchange, so
// the time is the sum of both.
void BM_ReadByKeyFloorPipesAndSQLite(benchmark::State &state) {
    std::string db = installation().db();
    int req[2], ans[2];
    if (::pipe(req) != 0 || ::pipe(ans) != 0) return state.SkipWithError("pipe");
    // The fork comes before sqlite3_open, as a SQLite connection must not be carried into a child
    // process.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(req[1]);
        ::close(ans[0]);
        msqlite::WireIn in(req[0]);
        msqlite::WireOut out(ans[1]);
        std::vector<uint8_t> buf(REQUEST_BYTES), reply(ANSWER_BYTES, 1);
        // The endless loop is left by an exception, once the parent has closed its writing end and
        // no more bytes come. This works only because the child closed its own copy of that end;
        // otherwise its read would never see the end.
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
    msqlite::WireOut out(req[1]);
    msqlite::WireIn in(ans[0]);
    sqlite3 *h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "SELECT img FROM d_tbench01_100 WHERE pk=?", -1, &s, nullptr);
    // Only the sizes matter; the child does not look at the content.
    std::vector<uint8_t> request(REQUEST_BYTES, 0), answer(ANSWER_BYTES);
    uint32_t k = 0;
    for (auto _ : state) {
        out.bytes(request.data(), request.size());
        // Without the flush the request could stay in the buffer, and both processes would wait
        // for each other.
        out.flush();
        in.bytes(answer.data(), answer.size());
        auto key = msqlite::test::key_of(k++ % ROWS);
        sqlite3_bind_blob(s, 1, key.data(), 4, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(sqlite3_column_blob(s, 0));
        // The blob pointer is valid until here, and the statement must be reset before the next
        // key can be bound.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    ::close(req[1]);
    ::close(ans[0]);
    ::waitpid(child, nullptr, 0);
}
BENCHMARK(BM_ReadByKeyFloorPipesAndSQLite);

} // namespace
