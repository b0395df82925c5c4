// msqlite driven through the database client's request layer: attach_process starts it from
// the driver list and every request goes through commu and client_commu. Bodies whose writer
// belongs to later layers (dictionary, permissions, company map, update rows) are written here
// from their layouts.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "nw_1/ipc.h"
#include "table_def.h"
#include "temp_dir.h"
#include "update_image.h"
#include "wire.h"

namespace {

using msqlite::TableDef;
using msqlite::UpdateRecord;

// The update rows of one table. The definition is only pointed at, so it has to live until the
// request has been sent.
struct PendingTable {
    const TableDef *def;
    uint16_t company;
    std::vector<UpdateRecord> records;
};
// The body writers are plain functions called through hooks and cannot reach the fixture, so the
// tests leave the contents of the next request body in these globals.
std::vector<PendingTable> g_updates;
std::vector<uint8_t> g_compnr_body, g_roles_body;

// Follows the hooks' convention: 0 when every byte was written, -1 after a short write.
int put(Stream *s, const std::vector<uint8_t> &bytes) {
    return swrite_blok(bytes.data(), long(bytes.size()), s) == long(bytes.size()) ? 0 : -1;
}

// In these tests dd_table always points at a TableDef. The WireOut serves as a buffer: its bytes
// are taken with data() and sent through the client's stream.
int send_dd(kfx_commu *r, Stream *s) {
    msqlite::WireOut w(-1);
    msqlite::write_table_def(w, *static_cast<const TableDef *>(r->dd_table));
    return put(s, w.data());
}

// The body is a 16-bit table count, then for each table an 8-byte name, a 16-bit company and a
// 32-bit size of the encoded rows. A table with rows goes on with a 32-bit record count and the
// rows themselves; one without rows ends after the size 0.
int send_updates(kfx_commu *, Stream *s) {
    msqlite::WireOut w(-1);
    w.u16(uint16_t(g_updates.size()));
    for (const auto &t : g_updates) {
        std::string n = t.def->name;
        // Names have a fixed width of 8 bytes: shorter ones are filled with blanks, longer ones
        // cut.
        n.resize(8, ' ');
        w.bytes(n.data(), 8);
        w.u16(t.company);
        std::vector<uint8_t> space = msqlite::encode_update_rows(*t.def, t.records);
        w.u32(uint32_t(space.size()));
        if (!space.empty()) {
            w.u32(uint32_t(t.records.size()));
            w.bytes(space.data(), space.size());
        }
    }
    return put(s, w.data());
}

int send_compnrs(Stream *s) { return put(s, g_compnr_body); }
int send_roles(Stream *s) { return put(s, g_roles_body); }

// The columns lie end to end: 4 bytes at 0, 12 at 4, then 4 each at 16, 20 and 24, which gives the
// real length 28. row() writes to these offsets directly, so the two have to be changed together.
TableDef sample() {
    TableDef d;
    d.name = "tsabc001";
    d.company = 100;
    d.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0},
                 {"nm", 12, 4, 6, 0, 1, 12, 0},
                 {"Refcntd", 4, 16, 3, 0, 1, 9, 0},
                 {"Refcntu", 4, 20, 3, 0, 1, 9, 0},
                 {"amount", 4, 24, 3, 0, 1, 9, 0}};
    d.indexes = {{1, 0, 1, {0}}};
    d.real_len = 28;
    return d;
}

// Builds one row in the layout of sample(): the key at 0, the name at 4 filled with blanks and
// without a terminator, the amount at 24. The two Refcnt columns stay zero. The name may have at
// most 12 characters.
std::vector<uint8_t> row(uint32_t key, const char *name, uint32_t amount) {
    std::vector<uint8_t> r(28, 0);
    msqlite::put_be32(r.data(), key);
    std::memset(r.data() + 4, ' ', 12);
    std::memcpy(r.data() + 4, name, std::strlen(name));
    msqlite::put_be32(r.data() + 24, amount);
    return r;
}

// Every request goes through the global commu: a helper resets it, fills in the fields of one
// request, sends it and reads the answer from the same record. A test that wants an answer field
// must therefore read it before the next helper call.
class ClientLayer : public ::testing::Test {
protected:
    zamo_test::TempDir dir;
    TableDef def = sample();

    void SetUp() override {
        set_qve(dir.path().c_str());
        ::setenv("QVE", dir.path().c_str(), 1);  // as the client process has it
        // Run before the new driver list is written, so that entries remembered from an earlier
        // test's directory are not used for this one.
        ipc_forget_files();
        dir.write("lib/ipc_info", std::string("msqlite p ") + MSQLITE_BIN + "\n");
        // Writing this file makes the data directory exist, where start() places the database.
        dir.write("data/.keep", "");
        kfx_init_commu();
        // The request layer calls these hooks for the bodies it does not write itself; each one
        // reads the global or commu field that the test has filled.
        dbc_send_dd_info_hook = send_dd;
        dbc_send_updates_hook = send_updates;
        dbc_send_compnrs_hook = send_compnrs;
        dbc_send_roles_hook = send_roles;
        g_updates.clear();
    }

    int request(IpcStreams &ch) { return client_commu(&ch); }

    // Starts a driver from the driver list and greets it: version, arguments, ATT_SERVER.
    IpcStreams start(const std::string &args, int expect = 0) {
        // The three requests have to go in this order on a new channel: version, driver arguments,
        // then the attach to the server. Only after them can a session be opened.
        IpcStreams ch{};
        EXPECT_EQ(attach_process("msqlite", &ch, 1, 0, nullptr, nullptr), 0);
        static const unsigned char version[4] = {0, 0, 4, 1};
        commu = kfx_commu{};
        commu.code = EXE_SYSTEM;
        commu.exec_code = KFX_SYS_VERSION;
        commu.block = version;
        commu.block_length = 4;
        EXPECT_EQ(request(ch), 0);
        // The first byte is the length of the name that follows, and "msqlite" has 7 letters.
        // ${QVE} is sent as it stands and not expanded here, which is why SetUp also exports QVE.
        std::string driverArgs = std::string(1, char(7)) + "msqlite" + "db=${QVE}/data/sample.db" + args;
        // Lets the tests write options with commas: ",sessions=2,idle=9" is sent with the byte 1
        // in place of each comma.
        for (auto &c : driverArgs)
            if (c == ',') c = '\x01';
        commu = kfx_commu{};
        commu.code = EXE_SYSTEM;
        commu.exec_code = KFX_SYS_SERVER_NAME;
        commu.block = reinterpret_cast<const unsigned char *>(driverArgs.data());
        commu.block_length = int(driverArgs.size());
        EXPECT_EQ(request(ch), 0);
        commu = kfx_commu{};
        commu.code = ATT_SERVER;
        commu.server_id = 1;
        commu.logon_name = "tester";
        commu.tools_release = "okq63b";
        commu.server_name = "msqlite";
        commu.server_spec = args.c_str();
        // The return value is not checked, because some tests expect the attach to answer with an
        // error; the code in commu.result is compared with expect instead.
        request(ch);
        EXPECT_EQ(commu.result, expect);
        EXPECT_EQ(commu.sql_protocol, 10);
        return ch;
    }

    // Opens a session and at once sends it the dictionary of tsabc001, which requests on that
    // table need. The id is saved first because the second request resets commu.
    int session(IpcStreams &ch) {
        commu = kfx_commu{};
        commu.code = ATT_SESSION;
        commu.transaction_name = "trans";
        EXPECT_EQ(request(ch), 0);
        int id = commu.session_id;
        commu = kfx_commu{};
        commu.code = DD_INFO_TABLE;
        commu.session_id = id;
        commu.dd_table = &def;
        EXPECT_EQ(request(ch), 0);
        return id;
    }

    // The low part of the action chooses the operation: in these tests 4 creates the table, 7 is
    // refused while another driver has a row locked, and 8 returns the row count through arg.
    int table(IpcStreams &ch, int s, uint32_t action, uint32_t *arg = nullptr, const char *name = "tsabc001") {
        commu = kfx_commu{};
        commu.code = EXE_TBL_CNTR;
        commu.session_id = s;
        commu.table_name = name;
        commu.company = 100;
        commu.action = action;
        commu.sequence = 1;
        request(ch);
        if (arg) *arg = commu.argument;
        return commu.result;
    }

    // Ends the session's transaction: the tests pass 1 to commit and 3 to abort.
    int db(IpcStreams &ch, int s, uint32_t action) {
        commu = kfx_commu{};
        commu.code = EXE_DB_CNTR;
        commu.session_id = s;
        commu.action = action;
        request(ch);
        return commu.result;
    }

    int update(IpcStreams &ch, int s, std::vector<UpdateRecord> records, kfx_detail_error *detail = nullptr) {
        // The rows stay in g_updates after the call, until the next update or SetUp replaces them.
        g_updates = {{&def, 100, std::move(records)}};
        // Static because commu still points at this buffer after the return, and the tests then
        // read commu.dd_missing.
        static unsigned char dd[2564];
        commu = kfx_commu{};
        commu.code = EXE_UPDATE;
        commu.session_id = s;
        commu.dd_buffer = dd;
        commu.dd_buffer_size = sizeof dd;
        commu.detail = detail;
        request(ch);
        return commu.result;
    }

    // Reads one row by its 4-byte big-endian key. Kind 0 is a plain read; kind 1 also locks the
    // row until the transaction ends. The buffer of 64 bytes has room for the 28-byte row, and out
    // gets just the length that the driver reported.
    int read(IpcStreams &ch, int s, uint32_t key, int kind, std::vector<uint8_t> *out = nullptr,
             const char *name = "tsabc001") {
        unsigned char k[4], buf[64] = {};
        msqlite::put_be32(k, key);
        commu = kfx_commu{};
        commu.code = EXE_ROW_CNTR;
        commu.session_id = s;
        commu.table_name = name;
        commu.company = 100;
        commu.read_kind = kind;
        commu.key = k;
        commu.key_length = 4;
        commu.row = buf;
        commu.row_size = sizeof buf;
        request(ch);
        if (out) out->assign(buf, buf + commu.row_length);
        return commu.result;
    }
};

// The options given at the start come back in the attach answer. With sessions=2 the third attach
// has to fail, and the server can still be detached normally afterwards.
TEST_F(ClientLayer, AttachSessionsAndTheLevelOfTheMode) {
    IpcStreams ch = start(",sessions=2,idle=9");
    EXPECT_EQ(commu.max_sessions, 2);
    EXPECT_EQ(commu.idle_limit, 9);
    EXPECT_NE(commu.level_flags & 0x2, 0);
    EXPECT_EQ(commu.level_flags & KFX_LEVEL_UTFT, 0);
    session(ch);
    session(ch);
    commu = kfx_commu{};
    commu.code = ATT_SESSION;
    commu.transaction_name = "third";
    EXPECT_EQ(request(ch), -1);
    EXPECT_EQ(kfx_errno, 525);
    commu = kfx_commu{};
    commu.code = DET_SERVER;
    EXPECT_EQ(request(ch), 0);
}

TEST_F(ClientLayer, CompanyMapAndPermissionsAreTakenIn) {
    // With compmap=yes the attach answers KFX_E_COMPANY, because the driver still wants the
    // company map. The map is sent next, then the permissions, and only then is a session opened.
    IpcStreams ch = start(",compmap=yes", KFX_E_COMPANY);
    msqlite::WireOut w(-1);
    w.str("/qve@host no-time");
    w.u32(1);
    w.str("tsabc");
    w.u32(1);
    w.u16(1);
    w.u16(1);
    w.u16(100);
    // send_compnrs sends these bytes unchanged when SEND_COMPNR is requested; g_roles_body serves
    // PERMISSION in the same way.
    g_compnr_body = w.data();
    commu = kfx_commu{};
    commu.code = SEND_COMPNR;
    EXPECT_EQ(request(ch), 0);
    msqlite::WireOut roles(-1);
    roles.u16(6);
    roles.str("clerk");
    roles.str("tsabc001");
    roles.u16(30);
    roles.u16(0);
    roles.u8(0);
    roles.u8(0);
    roles.u16(1);
    roles.u8(0);
    g_roles_body = roles.data();
    commu = kfx_commu{};
    commu.code = PERMISSION;
    EXPECT_EQ(request(ch), 0);
    EXPECT_GT(session(ch), 0);
}

TEST_F(ClientLayer, CreateInsertReadUpdateDeleteCommitAbort) {
    IpcStreams ch = start("");
    int s = session(ch);
    ASSERT_EQ(table(ch, s, 4 | 0xc000), 0);
    // A record starts with its sequence number and its kind: 1 inserts, 2 deletes, 3 carries a row
    // as it was and 4 the same row as it shall be. A change therefore takes two records, 3
    // followed by 4.
    EXPECT_EQ(update(ch, s, {{1, 1, 0, row(1, "one", 10)}, {2, 1, 0, row(2, "two", 20)}}), 0);
    EXPECT_EQ(db(ch, s, 1), 0);
    EXPECT_EQ(commu.notify[0], 0xffffffffu);
    std::vector<uint8_t> got;
    EXPECT_EQ(read(ch, s, 1, 0, &got), 0);
    EXPECT_EQ(got, row(1, "one", 10));
    // Changes row 1 and deletes row 2 in the open transaction. After the abort, row 1 must again
    // hold the amount 10 and row 2 must be back, so the count is 2.
    EXPECT_EQ(update(ch, s, {{3, 3, 0, row(1, "one", 10)}, {4, 4, 0, row(1, "one", 11)}, {5, 2, 0, row(2, "two", 20)}}),
              0);
    EXPECT_EQ(db(ch, s, 3), 0);  // abort
    EXPECT_EQ(read(ch, s, 1, 0, &got), 0);
    EXPECT_EQ(got, row(1, "one", 10));
    EXPECT_EQ(read(ch, s, 2, 0), 0);
    uint32_t rows = 0;
    EXPECT_EQ(table(ch, s, 8, &rows), 0);
    EXPECT_EQ(rows, 2u);
}

TEST_F(ClientLayer, DuplicatesAndChangedRowsComeBackAsDetailErrors) {
    IpcStreams ch = start("");
    int s = session(ch);
    table(ch, s, 4 | 0xc000);
    update(ch, s, {{1, 1, 0, row(1, "one", 10)}});
    db(ch, s, 1);
    kfx_detail_error detail{};
    // Key 1 is already stored, so the insert is refused with 100, and the detail names the table
    // and company concerned.
    EXPECT_EQ(update(ch, s, {{2, 1, 0, row(1, "again", 0)}}, &detail), KFX_E_UPDATE);
    EXPECT_EQ(detail.number, 100);
    EXPECT_EQ(std::string(detail.table, 8), "tsabc001");
    EXPECT_EQ(detail.company, 100);
    // The old image says 9 while the stored amount is 10: the row is not what the sender last saw,
    // and the change is refused with 201.
    EXPECT_EQ(update(ch, s, {{3, 3, 0, row(1, "one", 9)}, {4, 4, 0, row(1, "one", 12)}}, &detail), KFX_E_UPDATE);
    EXPECT_EQ(detail.number, 201);
    // No row has key 7, so the delete finds nothing and answers 111.
    EXPECT_EQ(update(ch, s, {{5, 2, 0, row(7, "none", 0)}}, &detail), KFX_E_UPDATE);
    EXPECT_EQ(detail.number, 111);
    mal_free(detail.text);
}

TEST_F(ClientLayer, UnknownTableGets513WithTheMissingList) {
    IpcStreams ch = start("");
    int s = session(ch);
    // The session has the dictionary of tsabc001 only, so a read of another table has to ask for
    // that table's definition.
    EXPECT_EQ(read(ch, s, 1, 0, nullptr, "zzabc009"), KFX_E_NO_DD);
    ASSERT_NE(commu.dd_missing, nullptr);
    // Four bytes come before the names in the missing list; the last of them is 1 for the single
    // table, whose 8-character name follows at offset 4.
    EXPECT_EQ(commu.dd_missing[3], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(commu.dd_missing) + 4, 8), "zzabc009");
}

TEST_F(ClientLayer, LocksConflictBetweenTwoDriverProcesses) {
    IpcStreams a = start(",lockwait=100");
    int sa = session(a);
    table(a, sa, 4 | 0xc000);
    update(a, sa, {{1, 1, 0, row(1, "one", 10)}});
    // The commit makes the row visible to the second driver, which opens the same database file.
    db(a, sa, 1);
    IpcStreams b = start(",lockwait=100");
    int sb = session(b);
    // The first driver locks row 1. The second is then refused the row with 107 and the table
    // operation with 113. Once the first commits, its lock is gone and the same read succeeds.
    EXPECT_EQ(read(a, sa, 1, 1), 0);
    EXPECT_EQ(read(b, sb, 1, 1), 107);
    EXPECT_EQ(table(b, sb, 7 | 0x6000), 113);
    EXPECT_EQ(db(a, sa, 1), 0);
    EXPECT_EQ(read(b, sb, 1, 1), 0);
}

TEST_F(ClientLayer, KilledDriverLosesOnlyItsOpenTransactionAndItsLocks) {
    IpcStreams a = start("");
    // Taken straight after the start, because the next request resets commu.
    pid_t driver = commu.driver_pid;
    int sa = session(a);
    table(a, sa, 4 | 0xc000);
    update(a, sa, {{1, 1, 0, row(1, "kept", 1)}});
    db(a, sa, 1);
    // Left uncommitted on purpose: the kill must undo this row and keep the one committed before
    // it.
    update(a, sa, {{2, 1, 0, row(2, "open", 2)}});
    EXPECT_EQ(read(a, sa, 1, 1), 0);
    // SIGKILL cannot be handled, so the driver gets no chance to roll back or release its locks
    // itself.
    ASSERT_EQ(::kill(driver, SIGKILL), 0);
    ::waitpid(driver, nullptr, 0);  // the channel a is not used again
    IpcStreams b = start("");
    int sb = session(b);
    // 111 says that row 2 does not exist: the open insert died with its driver.
    EXPECT_EQ(read(b, sb, 2, 0), 111);
    std::vector<uint8_t> got;
    EXPECT_EQ(read(b, sb, 1, 1, &got), 0);  // the dead driver's lock is gone
    EXPECT_EQ(got, row(1, "kept", 1));
}

TEST_F(ClientLayer, BlobsThroughTheClient) {
    IpcStreams ch = start("");
    int s = session(ch);
    table(ch, s, 4 | 0xc000);
    // Sends one BLOB request, always for the same key of table, column, company and uuid. The size
    // and the data come back in commu, so the checks follow each call directly.
    auto blob = [&](int action, uint32_t offset, unsigned char *data, uint32_t size) {
        commu = kfx_commu{};
        commu.code = EXE_BLOB;
        commu.session_id = s;
        commu.action = uint32_t(action);
        commu.table_name = "tsabc001";
        commu.column_name = "doc     ";
        commu.company = 100;
        commu.blob_offset = offset;
        commu.uuid = "0123456789abcdefghijkl";
        commu.data = data;
        commu.data_size = size;
        return request(ch);
    };
    unsigned char text[] = "hello world", got[16] = {};
    // The size 11 leaves out the string's terminating zero. Nothing is committed in this test: the
    // session has to see its own append at once.
    EXPECT_EQ(blob(KFX_BLOB_APPEND, 0, text, 11), 0);
    EXPECT_EQ(blob(KFX_BLOB_SIZE, 0, nullptr, 0), 0);
    EXPECT_EQ(commu.data_size, 11u);
    // Offset 6 skips "hello " and 5 bytes give "world".
    EXPECT_EQ(blob(KFX_BLOB_READ, 6, got, 5), 0);
    EXPECT_EQ(commu.data_size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 5), "world");
    EXPECT_EQ(blob(KFX_BLOB_CLEAR, 0, nullptr, 0), 0);
    // 120 is not a BLOB action the driver knows, so the request itself fails and the reason is in
    // kfx_errno.
    EXPECT_EQ(blob(120, 0, nullptr, 0), -1);
    EXPECT_EQ(kfx_errno, 102);
}

TEST_F(ClientLayer, UpdateRowsWaitForTheirDictionaryAndGoOnWithTheContinuation) {
    IpcStreams ch = start("");
    // The session is opened by hand because session() would send the dictionary as well, and this
    // test needs it to be absent at first.
    commu = kfx_commu{};
    commu.code = ATT_SESSION;
    commu.transaction_name = "t";
    ASSERT_EQ(request(ch), 0);
    int s = commu.session_id;  // no dictionary sent yet
    // The rows cannot be read without the table's layout, so the driver answers with the list of
    // missing definitions.
    EXPECT_EQ(update(ch, s, {{1, 1, 0, row(1, "one", 1)}}), KFX_E_NO_DD);
    ASSERT_NE(commu.dd_missing, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(commu.dd_missing) + 4, 8), "tsabc001");
    commu = kfx_commu{};
    commu.code = DD_INFO_TABLE;
    commu.session_id = s;
    commu.dd_table = &def;
    ASSERT_EQ(request(ch), 0);
    ASSERT_EQ(table(ch, s, 4 | 0xc000), 0);
    static unsigned char dd[2564];
    commu = kfx_commu{};
    commu.code = EXE_UPDATE;
    commu.session_id = s;
    // Marks the request as going on with the update that was interrupted, not as a new one. The
    // final read proves that the row from the first request was stored.
    commu.update_continuation = true;
    commu.dd_buffer = dd;
    commu.dd_buffer_size = sizeof dd;
    EXPECT_EQ(request(ch), 0);
    EXPECT_EQ(db(ch, s, 1), 0);
    EXPECT_EQ(read(ch, s, 1, 0), 0);
}

TEST_F(ClientLayer, SqlMessageAnswersComeBackToThePacketHandler) {
    IpcStreams ch = start("");
    // Static because the hook is a plain function pointer, so its lambda cannot capture. The -1
    // shows whether the handler was called at all.
    static long seen = -1;
    SQLNetAgentClientPacketsHandler_hook = [](kfx_commu *, long length) {
        seen = length;
        return 0;
    };
    // one packet: SQLNWTPacketForDriver, SQLNWTLanguageLevel, SQLNWTbs4 1
    const unsigned char packets[] = {3, 0, 0, 0, 11, 7, 0, 3, 7, 0, 7, 3, 0, 0, 0, 1};
    commu = kfx_commu{};
    commu.code = SQL_MESSAGE;
    commu.sql_data = packets;
    commu.sql_length = sizeof packets;
    // The packet is 16 bytes long: one type byte, a 4-byte length of 11 and 11 bytes of content.
    // The 18 expected below is the length of the answer, not of what was sent.
    EXPECT_EQ(request(ch), 0);
    EXPECT_EQ(seen, 18);
    SQLNetAgentClientPacketsHandler_hook = nullptr;
}

TEST_F(ClientLayer, ClassicViewMessageGetsTheFailingViewAnswer) {
    IpcStreams ch = start("");
    int s = session(ch);
    static int code = -1, error = -1;
    tolvani_qpc_to_server_hook = [](void *, intptr_t, Stream *out) {
        // SELECT kkey FROM tsabc001 in company 100, query id 1, then a fetch: the table was never
        // created, so the view fails.
        const unsigned char body[] = {200, 170, 0, 100, 1, 't', 's', 'a', 'b', 'c', '0', '0', '1',
                                      1,   171, 0, 1,   0, 0,   'k', 'k', 'e', 'y', 0,   0,   0,
                                      3,   0,   4, 0,   1, 183, 0,   0,   0,   1,   178, 203, 206};
        return swrite_blok(body, sizeof body, out) == long(sizeof body) ? 0 : -1;
    };
    // Reads the answer's code byte and the 4-byte big-endian error, then takes bytes up to a zero
    // or the end of input, so that nothing of the answer is left for the next request.
    tolvani_qpc_from_server_hook = [](void *, void *, Stream *in) {
        code = sgetc(in);
        unsigned char e[4];
        if (sread_blok(e, 4, in) != 4) return -1;
        error = int(msqlite::be32(e));
        while (sgetc(in) > 0) {
        }
        return 0;
    };
    commu = kfx_commu{};
    commu.code = TOLVANI_SQL;
    commu.session_id = s;
    commu.view_id = 0;
    // The request succeeds although the view fails: the failure travels inside the answer, as code
    // 229 with error 506.
    EXPECT_EQ(request(ch), 0);
    EXPECT_NE(commu.view_id, 0);
    EXPECT_EQ(code, 229);
    EXPECT_EQ(error, 506);
    tolvani_qpc_to_server_hook = nullptr;
    tolvani_qpc_from_server_hook = nullptr;
    // 506 is the right answer for a table that was never created. Bytes left over from the view's
    // answer would have spoiled this reply.
    EXPECT_EQ(read(ch, s, 1, 0), 506);  // the channel is still in step
}

// Needs no driver process: it checks that the sample installation's list leads to an executable
// msqlite. The remembered driver list is dropped before and after, so that neither this test nor
// another one works from the wrong directory's entries.
TEST(SampleInstallation, DriverListStartsMsqliteOverPipes) {
    set_qve(ZAMO_SAMPLE_QVE);
    ipc_forget_files();
    ipc_server_info info{};
    ASSERT_EQ(get_server_info("msqlite", &info, 0), 0);
    EXPECT_EQ(std::string(info.program), std::string(ZAMO_SAMPLE_QVE) + "/bin/msqlite");
    EXPECT_EQ(info.flags & 0x40, 0x40);  // pipes
    EXPECT_EQ(::access(info.program, X_OK), 0);
    ipc_forget_files();
}

}  // namespace
