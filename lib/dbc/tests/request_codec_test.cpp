// Every request and answer of the driver protocol against a scripted driver: the exact
// request bytes, the answer fields, and every cut-off of every answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "scripted_peer.h"

using dbc_test::Bytes;
using dbc_test::ScriptedPeer;

namespace {

// Drives client_commu through one table of cases. Each case fills the global commu, gives the
// exact bytes that must go out and the answer a ScriptedPeer plays back, and states the return
// code, kfx_errno and the fields to look at afterwards. Hooks installed before each test write
// short marker texts where the request needs content from elsewhere, and collect what the answers
// deliver. The table runs twice, with whole answers and with every shorter prefix. Cases share
// commu, the buffers and the notification list, so prepare must run before each exchange.
const char kUuid[] = "0123456789abcdefghijkl";
unsigned char row_buffer[64];
unsigned char blob_buffer[64];
unsigned char dd_buffer[64];
kfx_detail_error detail;
kfx_notification *notifications;
uint32_t transaction_notify[3];
std::string client_message;
std::vector<std::string> sql_answers;

int write_roles(Stream *s) { return swrite_blok("ROLES", 5, s) == 5 ? 0 : -1; }
int write_compnrs(Stream *s) { return swrite_blok("MAP", 3, s) == 3 ? 0 : -1; }
int write_auditcols(Stream *s) { return swrite_blok("AUD", 3, s) == 3 ? 0 : -1; }
int write_dd(kfx_commu *, Stream *s) { return swrite_blok("DD", 2, s) == 2 ? 0 : -1; }
int write_updates(kfx_commu *, Stream *s) { return swrite_blok("\0\1UPD", 5, s) == 5 ? 0 : -1; }
// Counts as written when sputc gives the value back, so a case must use a value that fits in one
// byte, such as 'V'.
int write_view(void *, intptr_t value, Stream *s) { return sputc(static_cast<int>(value), s) == value ? 0 : -1; }
// Stores the byte before testing it, so at the end of the answer the caller's int holds -1 and the
// call fails.
int read_view(void *, void *data, Stream *s) {
    int c = sgetc(s);
    *static_cast<int *>(data) = c;
    return c == -1 ? -1 : 0;
}
int view_answer;
// Copies the answer by its length, as it carries no terminator, and keeps one entry per call, so
// that a call with an empty answer can be told from no call at all.
int take_packets(kfx_commu *r, long length) {
    sql_answers.emplace_back(reinterpret_cast<const char *>(r->sql_answer), static_cast<size_t>(length));
    return 0;
}
const char *company_env() { return "CE"; }
// ATT_SERVER sends this text with the server's name and arguments behind it, parted by blanks.
const char *dd_env() { return "/qve@host pac"; }
// Appends instead of assigning, so a text handed over twice would show up doubled.
void add_message(const char *text) { client_message += text; }

void install_hooks() {
    dbc_send_roles_hook = write_roles;
    dbc_send_compnrs_hook = write_compnrs;
    audit_send_auditcols_hook = write_auditcols;
    dbc_send_dd_info_hook = write_dd;
    dbc_send_updates_hook = write_updates;
    tolvani_qpc_to_server_hook = write_view;
    tolvani_qpc_from_server_hook = read_view;
    SQLNetAgentClientPacketsHandler_hook = take_packets;
    dbc_company_env_hook = company_env;
    qpdDDGetEnv_hook = dd_env;
    kfx_add_client_message_hook = add_message;
}

// Frees the nodes that decoding an answer put on the list. The next pointer is read before its
// node goes, and the list ends up null, so a second call does nothing.
void free_notifications() {
    while (notifications) {
        kfx_notification *next = notifications->next;
        mal_free(notifications);
        notifications = next;
    }
}

// One exchange. The request bytes open with the request code; check may be null, and otherwise
// looks at commu and the shared buffers once client_commu is back.
struct Case {
    const char *name;
    std::function<void(kfx_commu &)> fill;
    Bytes request;
    Bytes answer;
    int rc;      // of client_commu
    int errnum;  // kfx_errno after it
    std::function<void(const kfx_commu &)> check;
};

// An entry of a missing list: ten bytes, the name in exactly eight without a terminator and the
// company in two. Eight bytes are read from name whatever it holds, so a shorter literal must not
// be passed.
std::string dd_entry(const char *name, int company) { return std::string(name, 8) + Bytes().u16(company).data; }

std::vector<Case> cases() {
    return {
        {"ATT_SERVER",
         [](kfx_commu &r) {
             // Only the id, the names and the release come from the fields set here; "CE" and the
             // text before "srv args" come from the hooks. The closing zero counts the data
             // languages, none being loaded.
             r.code = ATT_SERVER;
             r.server_id = 7;
             r.logon_name = "user";
             r.tools_release = "7.6a";
             r.server_name = "srv";
             r.server_spec = "args";
         },
         Bytes()
             .u8(0)
             .u32(7)
             .u16(1)
             .u16(1)
             .u32(10)
             .str("user")
             .str("7.6a")
             .str("CE")
             .str("/qve@host pac srv args")
             .u32(0),
         Bytes().u32(4).u32(1234).u32(0x282).u32(10).u8(30).u32(0), 0, 0,
         [](const kfx_commu &r) {
             // The answer is read in this order, four bytes each except the single byte of
             // idle_limit, and ends with a zero error number.
             EXPECT_EQ(r.max_sessions, 4);
             EXPECT_EQ(r.driver_pid, 1234);
             EXPECT_EQ(r.level_flags, 0x282);
             EXPECT_EQ(r.sql_protocol, 10);
             EXPECT_EQ(r.idle_limit, 30);
         }},
        {"DET_SERVER", [](kfx_commu &r) { r.code = DET_SERVER; }, Bytes().u8(1), Bytes().u32(0), 0, 0, nullptr},
        {"ATT_SESSION",
         [](kfx_commu &r) {
             // The new session's id comes before the error number in the answer, so it is read
             // first even if the request then fails.
             r.code = ATT_SESSION;
             r.transaction_name = "trans1";
         },
         Bytes().u8(2).str("trans1"), Bytes().u32(17).u32(0), 0, 0,
         [](const kfx_commu &r) { EXPECT_EQ(r.session_id, 17); }},
        {"DET_SESSION failed",
         [](kfx_commu &r) {
             // An error number other than 0 makes client_commu return -1 and becomes kfx_errno,
             // here 518.
             r.code = DET_SESSION;
             r.session_id = 17;
             r.mode = 2;
         },
         Bytes().u8(3).u32(17).u8(2), Bytes().u32(518), -1, 518, nullptr},
        {"EXE_TBL_CNTR",
         [](kfx_commu &r) {
             // upper_first changes the first letter on the wire only: "tccom010" goes out as
             // "Tccom010". Company -1 travels in two bytes as 0xFFFF, and the 44 of the answer
             // replaces the argument 9 that was sent.
             r.code = EXE_TBL_CNTR;
             r.session_id = 3;
             r.table_name = "tccom010";
             r.upper_first = true;
             r.company = -1;
             r.action = 0x105;
             r.argument = 9;
             r.sequence = 1;
         },
         Bytes().u8(4).u32(3).str("Tccom010").u16(0xFFFF).u32(0x105).u32(9).u32(1), Bytes().u32(44).u32(0), 0, 0,
         [](const kfx_commu &r) { EXPECT_EQ(r.argument, 44u); }},
        {"EXE_TBL_CNTR 513",
         [](kfx_commu &r) {
             // Error 513 is followed by a count and that many ten-byte entries, which a table
             // request keeps in in_buf.
             r.code = EXE_TBL_CNTR;
             r.table_name = "tccom010";
         },
         Bytes().u8(4).u32(0).str("tccom010").u16(0).u32(0).u32(0).u32(0),
         Bytes().u32(0).u32(513).u32(2).raw(dd_entry("tccom010", 100)).raw(dd_entry("tdsls040", 999)), -1, 513,
         [](const kfx_commu &r) {
             ASSERT_EQ(r.dd_missing, in_buf);
             // The count is stored with its high byte first, so its value sits in byte 3. Entries
             // start at byte 4, which puts the second one at 4 + 10 = 14.
             EXPECT_EQ(in_buf[3], 2);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(in_buf) + 14, 8), "tdsls040");
         }},
        {"EXE_DB_CNTR commit with notifications",
         [](kfx_commu &r) {
             // After the error number come three numbers for transaction_notify and then the
             // notifications, each opening with its name; an empty name closes the list. Without
             // that last string the answer would count as cut off.
             r.code = EXE_DB_CNTR;
             r.session_id = 5;
             r.action = 0x201;
             r.notify_active = true;
             r.notify[0] = 1, r.notify[1] = 2, r.notify[2] = 3;
             r.transaction_notify = transaction_notify;
             r.notification_list = &notifications;
         },
         Bytes().u8(5).u32(5).u32(0x201).u32(1).u32(2).u32(3),
         Bytes()
             .u32(0)
             .u32(11)
             .u32(12)
             .u32(13)
             .str("tccom010")
             .u16(100)
             .u16(2)
             .u32(77)
             .str("tdsls")
             .u16(1)
             .u16(0)
             .u32(5)
             .str(""),
         0, 0,
         [](const kfx_commu &) {
             EXPECT_EQ(transaction_notify[0], 11u);
             EXPECT_EQ(transaction_notify[2], 13u);
             ASSERT_NE(notifications, nullptr);
             EXPECT_STREQ(notifications->name, "tdsls");  // reverse order of arrival
             ASSERT_NE(notifications->next, nullptr);
             EXPECT_STREQ(notifications->next->name, "tccom010");
             EXPECT_EQ(notifications->next->value1, 100);
             EXPECT_EQ(notifications->next->value3, 77u);
             EXPECT_EQ(notifications->next->next, nullptr);
         }},
        {"EXE_DB_CNTR first number -1",
         [](kfx_commu &r) {
             // A first number of 0xFFFFFFFF ends the answer at once: neither the other two numbers
             // nor any notification follows, and the list stays empty.
             r.code = EXE_DB_CNTR;
             r.action = 1;
             r.notification_list = &notifications;
         },
         Bytes().u8(5).u32(0).u32(1).u32(0).u32(0).u32(0), Bytes().u32(0).u32(0xFFFFFFFF), 0, 0,
         [](const kfx_commu &) { EXPECT_EQ(notifications, nullptr); }},
        {"EXE_DB_CNTR abort",
         [](kfx_commu &r) {
             // With action 2 the answer is complete after its error number, while actions 1 and
             // 0x201 read on even when that number is 0.
             r.code = EXE_DB_CNTR;
             r.action = 2;
         },
         Bytes().u8(5).u32(0).u32(2).u32(0).u32(0).u32(0), Bytes().u32(0), 0, 0, nullptr},
        {"EXE_SESSION",
         [](kfx_commu &r) {
             // Blocks travel behind a two-byte length in both directions. Afterwards block no
             // longer points at the caller's bytes but at in_buf, so the contents must be used
             // before another answer is stored there.
             r.code = EXE_SESSION;
             r.session_id = 2;
             r.exec_code = 40;
             r.block_length = 3;
             r.block = reinterpret_cast<const unsigned char *>("abc");
         },
         Bytes().u8(6).u32(2).u32(40).u16(3).raw("abc"), Bytes().u16(2).raw("xy").u32(0), 0, 0,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.block_length, 2);
             EXPECT_EQ(r.block, in_buf);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.block), 2), "xy");
         }},
        {"EXE_SYSTEM version, empty answer block",
         [](kfx_commu &r) {
             // Static because commu keeps only the pointer: the bytes are read by client_commu
             // after this lambda has returned.
             static const unsigned char version[] = {0, 0, 4, 1};
             r.code = EXE_SYSTEM;
             r.exec_code = 5;
             r.block_length = 4;
             r.block = version;
         },
         Bytes().u8(7).u32(5).u16(4).u8(0).u8(0).u8(4).u8(1), Bytes().u16(0).u32(0), 0, 0,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.block_length, 0);
             EXPECT_NE(r.block, in_buf);  // a zero length keeps the pointer
         }},
        {"DD_INFO_TABLE",
         [](kfx_commu &r) {
             r.code = DD_INFO_TABLE;
             r.session_id = 4;
         },
         Bytes().u8(8).u32(4).raw("DD"), Bytes().u32(0), 0, 0, nullptr},
        {"PERMISSION", [](kfx_commu &r) { r.code = PERMISSION; }, Bytes().u8(9).raw("ROLES"), Bytes().u32(0), 0, 0,
         nullptr},
        {"SQL_MESSAGE",
         [](kfx_commu &r) {
             // This answer carries no error number, just a four-byte length and the bytes, which
             // go to the packet handler.
             r.code = SQL_MESSAGE;
             r.sql_length = 4;
             r.sql_data = reinterpret_cast<const unsigned char *>("PKTS");
         },
         Bytes().u8(10).u32(4).raw("PKTS"), Bytes().u32(6).raw("answer"), 0, 0,
         [](const kfx_commu &) {
             ASSERT_FALSE(sql_answers.empty());
             EXPECT_EQ(sql_answers.back(), "answer");
         }},
        {"SQL_MESSAGE empty answer",
         [](kfx_commu &r) {
             r.code = SQL_MESSAGE;
             // The 99 proves that result is set anew even when the answer is empty. The handler
             // still runs, since the last collected entry is now "" and no longer "answer".
             r.result = 99;
         },
         Bytes().u8(10).u32(0), Bytes().u32(0), 0, 0,
         [](const kfx_commu &r) {
             ASSERT_FALSE(sql_answers.empty());
             EXPECT_EQ(sql_answers.back(), "");
             EXPECT_EQ(r.result, 0);
         }},
        {"EXE_UPDATE",
         [](kfx_commu &r) {
             // The update hook writes everything behind the session id, here two count bytes and
             // "UPD".
             r.code = EXE_UPDATE;
             r.session_id = 8;
             r.dd_buffer = dd_buffer;
             r.dd_buffer_size = sizeof dd_buffer;
         },
         Bytes().u8(11).u32(8).u8(0).u8(1).raw("UPD"), Bytes().u32(0), 0, 0,
         [](const kfx_commu &) { EXPECT_EQ(dd_buffer[0], 0); }},
        {"EXE_UPDATE continuation 513",
         [](kfx_commu &r) {
             // A continuation sends a zero count in place of the hook's output. Its missing list
             // goes into the caller's dd_buffer, not into in_buf as for a table request.
             r.code = EXE_UPDATE;
             r.update_continuation = true;
             r.dd_buffer = dd_buffer;
             r.dd_buffer_size = sizeof dd_buffer;
         },
         Bytes().u8(11).u32(0).u16(0), Bytes().u32(513).u32(1).raw(dd_entry("tccom000", 0)), -1, 513,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.dd_missing, dd_buffer);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(dd_buffer) + 4, 8), "tccom000");
         }},
        {"EXE_UPDATE 513 listing more than the area holds",
         [](kfx_commu &r) {
             // Eight entries need 4 + 8 * 10 = 84 bytes and the area has 64, enough for six: 4 + 6
             // * 10 = 64. The stored count must drop to 6, or a reader of the list would run past
             // the area.
             r.code = EXE_UPDATE;
             r.update_continuation = true;
             r.dd_buffer = dd_buffer;
             r.dd_buffer_size = sizeof dd_buffer;
         },
         Bytes().u8(11).u32(0).u16(0),
         [] {
             // Built by a lambda called on the spot, since the eight entries need a loop. The
             // digit makes each name exactly the eight bytes dd_entry takes.
             Bytes b;
             b.u32(513).u32(8);
             for (int i = 0; i < 8; ++i) b.raw(dd_entry(("tccom00" + std::to_string(i)).c_str(), i));
             return b;
         }(),
         -1, 513,
         [](const kfx_commu &r) {
             // The entries that fit are kept; the rest were taken off the channel.
             EXPECT_EQ(r.dd_missing, dd_buffer);
             EXPECT_EQ(dd_buffer[3], 6);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(dd_buffer) + 4 + 5 * 10, 8), "tccom005");
         }},
        {"EXE_UPDATE detail error",
         [](kfx_commu &r) {
             // Error 520 is followed by the detail number, an eight-byte table name, the company
             // and a text behind a four-byte length. The text is kept in detail and also passed to
             // the client message hook.
             r.code = EXE_UPDATE;
             r.update_continuation = true;
             r.detail = &detail;
         },
         Bytes().u8(11).u32(0).u16(0), Bytes().u32(520).u32(606).raw("tdsls040").u16(12).u32(5).raw("refs!"), -1, 520,
         [](const kfx_commu &) {
             EXPECT_EQ(detail.number, 606);
             EXPECT_STREQ(detail.table, "tdsls040");
             EXPECT_EQ(detail.company, 12);
             ASSERT_NE(detail.text, nullptr);
             EXPECT_STREQ(detail.text, "refs!");
             EXPECT_EQ(client_message, "refs!");
         }},
        {"EXE_UPDATE detail error of company -1",
         [](kfx_commu &r) {
             // Here kfx_errno becomes the detail number 100, while the case before keeps 520. The
             // company's 0xFFFF is read back as -1, and a text of length 0 gives an empty string,
             // not a null pointer.
             r.code = EXE_UPDATE;
             r.update_continuation = true;
             r.detail = &detail;
         },
         Bytes().u8(11).u32(0).u16(0), Bytes().u32(520).u32(100).raw("tdsls040").u16(0xFFFF).u32(0), -1, 100,
         [](const kfx_commu &) {
             EXPECT_EQ(detail.company, -1);
             EXPECT_STREQ(detail.text, "");
         }},
        {"EXE_ROW_CNTR",
         [](kfx_commu &r) {
             // The row is written straight into the caller's buffer, and row_size is the limit for
             // the length the answer announces.
             r.code = EXE_ROW_CNTR;
             r.session_id = 1;
             r.table_name = "tccom010";
             r.company = 100;
             r.read_kind = 1;
             r.key_length = 2;
             r.key = reinterpret_cast<const unsigned char *>("K1");
             r.row = row_buffer;
             r.row_size = sizeof row_buffer;
         },
         Bytes().u8(12).u32(1).str("tccom010").u16(100).u32(1).u16(2).raw("K1"), Bytes().u16(3).raw("ROW").u32(0), 0, 0,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.row_length, 3);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(row_buffer), 3), "ROW");
         }},
        {"SEND_COMPNR", [](kfx_commu &r) { r.code = SEND_COMPNR; }, Bytes().u8(13).raw("MAP"), Bytes().u32(0), 0, 0,
         nullptr},
        {"AUDITCOLS", [](kfx_commu &r) { r.code = AUDITCOLS; }, Bytes().u8(14).raw("AUD"), Bytes().u32(0), 0, 0,
         nullptr},
        {"ALTER_TABLE",
         [](kfx_commu &r) {
             // Unlike the table and row requests, this one sends the company in four bytes, so -1
             // becomes 0xFFFFFFFF. The answer holds two ten-byte entries although the count is 1;
             // the return value 42 comes after both.
             r.code = ALTER_TABLE;
             r.table_name = "tccom010";
             r.company = -1;
             r.alteration = 3;
             r.session_id = 6;
             r.default_row_length = 2;
             // The row contains a zero byte, so its length has to come from default_row_length.
             r.default_row = reinterpret_cast<const unsigned char *>("\0\1");
         },
         Bytes().u8(15).str("tccom010").u32(0xFFFFFFFF).u32(3).u32(6).u32(2).u8(0).u8(1),
         Bytes().u32(0).u32(1).raw(dd_entry("tccom010", 1)).raw(std::string(10, '\0')).u32(42), 0, 0,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.alter_missing_count, 1);
             EXPECT_EQ(r.alter_return, 42);
         }},
        {"TOLVANI_SQL",
         [](kfx_commu &r) {
             // The answer is a view id and whatever read_view takes, with no error number at the
             // end.
             r.code = TOLVANI_SQL;
             r.view_id = 9;
             r.session_id = 2;
             r.view_value = 'V';
             r.view_data = &view_answer;
         },
         Bytes().u8(17).u32(9).u32(2).u8('V'), Bytes().u32(10).u8('A'), 0, 0,
         [](const kfx_commu &r) {
             EXPECT_EQ(r.view_id, 10);
             EXPECT_EQ(view_answer, 'A');
         }},
        {"EXE_BLOB read",
         [](kfx_commu &r) {
             // The column name loses its trailing blanks on the way out. The uuid is sent as its
             // 22 characters with no length before it, so a uuid of another size would shift all
             // that follows.
             r.code = EXE_BLOB;
             r.session_id = 3;
             r.action = KFX_BLOB_READ;
             r.table_name = "tccom010";
             r.column_name = "blob    ";
             r.company = 100;
             r.blob_offset = 5;
             r.uuid = kUuid;
             r.data_size = 0;
             r.data = blob_buffer;
         },
         Bytes().u8(18).u32(3).u32(110).str("tccom010").str("blob").u16(100).u32(5).u16(0).u32(0).raw(kUuid),
         Bytes().u32(0).u16(0).u32(0), 0, 0, nullptr},
        {"EXE_BLOB append",
         [](kfx_commu &r) {
             // The data follows the uuid, and the answer is the error number alone.
             r.code = EXE_BLOB;
             r.action = KFX_BLOB_APPEND;
             r.table_name = "t";
             r.column_name = "c";
             r.uuid = kUuid;
             r.data_size = 3;
             r.data = blob_buffer;
             memcpy(blob_buffer, "abc", 3);
         },
         Bytes().u8(18).u32(0).u32(111).str("t").str("c").u16(0).u32(0).u16(0).u32(3).raw(kUuid).raw("abc"),
         Bytes().u32(0), 0, 0, nullptr},
        {"EXE_BLOB size",
         [](kfx_commu &r) {
             // Asks for no data; the size arrives behind the error number and is stored in
             // data_size.
             r.code = EXE_BLOB;
             r.action = KFX_BLOB_SIZE;
             r.table_name = "t";
             r.column_name = "c";
             r.uuid = kUuid;
         },
         Bytes().u8(18).u32(0).u32(113).str("t").str("c").u16(0).u32(0).u16(0).u32(0).raw(kUuid),
         Bytes().u32(0).u32(12345), 0, 0, [](const kfx_commu &r) { EXPECT_EQ(r.data_size, 12345u); }},
        {"EXE_BLOB other action",
         [](kfx_commu &r) {
             // For an action it does not know, the request stops after the action number, so the
             // names and the uuid may stay unset.
             r.code = EXE_BLOB;
             r.action = 120;
         },
         Bytes().u8(18).u32(0).u32(120), Bytes().u32(0), 0, 0, nullptr},
    };
}

class RequestCodec : public ::testing::Test {
protected:
    void SetUp() override {
        kfx_init_commu();
        install_hooks();
        free_notifications();
        sql_answers.clear();
        client_message.clear();
        detail = {};
    }
    // The detail text was allocated while decoding and belongs to detail, so it is released here
    // along with the notifications.
    void TearDown() override {
        free_notifications();
        if (detail.text) mal_free(detail.text);
        detail.text = nullptr;
    }
    // SetUp runs once per test but a test runs many cases, so what the last case left behind is
    // freed and commu cleared here. The clearing comes before fill, which sets only the fields its
    // case needs.
    void prepare(const Case &c) {
        commu = kfx_commu{};
        free_notifications();
        if (detail.text) mal_free(detail.text);
        detail = {};
        c.fill(commu);
    }
};

TEST_F(RequestCodec, EveryRequestAndAnswer) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        prepare(c);
        ScriptedPeer peer(c.answer.data);
        // A value no case expects, so the cases that succeed also prove that kfx_errno is set to
        // 0.
        kfx_errno = -7;
        EXPECT_EQ(client_commu(peer.streams()), c.rc);
        EXPECT_EQ(kfx_errno, c.errnum);
        EXPECT_EQ(peer.request(), c.request.data);
        // Cases with nothing more to look at leave check empty, and calling an empty std::function
        // would throw.
        if (c.check) c.check(commu);
    }
}

TEST_F(RequestCodec, EveryCutOffOfEveryAnswerIsABrokenAnswer) {
    for (const Case &c : cases()) {
        // The whole answer is left out. A case's answer must therefore end exactly where decoding
        // does: with one spare byte at the end, the longest prefix would be a complete answer and
        // this test would fail.
        for (size_t cut = 0; cut < c.answer.data.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            prepare(c);
            ScriptedPeer peer(c.answer.data.substr(0, cut));
            EXPECT_EQ(client_commu(peer.streams()), -1);
            // TOLVANI_SQL's view answer is read by the processor, whose failure is 215.
            int expected =
                std::string(c.name) == "TOLVANI_SQL" && cut >= 4 ? KFX_E_ILLEGAL_STATE : KFX_E_LOST_CONNECTION;
            // Only cut 4 of the five-byte TOLVANI_SQL answer reaches read_view; at 0 to 3 the view
            // id itself is incomplete and the connection counts as lost.
            EXPECT_EQ(kfx_errno, expected);
        }
    }
}

}  // namespace
