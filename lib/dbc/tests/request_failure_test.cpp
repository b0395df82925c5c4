// Failure rules of the request layer: lying answers are broken answers (and end the process
// on a channel that does not tolerate errors), encoder failures send nothing, traces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "scripted_peer.h"

using dbc_test::Bytes;
using dbc_test::ScriptedPeer;

namespace {

// Gives client_commu answers whose lengths or counts cannot hold, requests it has to refuse, and
// hooks that fail or are not set. The tests then look at the return value, kfx_errno and the bytes
// that reached the ScriptedPeer, for a refused request must leave none. Later tests cover the
// reuse of the SQL buffer, the trace lines and the optional parts of the attach request. Hooks,
// the debug mask and commu are global, so the fixture resets them around each test.
unsigned char small_buffer[16];
kfx_notification *notifications;

class RequestFailure : public ::testing::Test {
protected:
    void SetUp() override {
        kfx_init_commu();
        commu = kfx_commu{};
        saved_updates = dbc_send_updates_hook;
        saved_roles = dbc_send_roles_hook;
    }
    // The two writer hooks get their earlier values back, as tests replace them; the other hooks
    // and the mask are simply switched off. A broken answer may have left notifications on the
    // list, which are freed here.
    void TearDown() override {
        dbc_send_updates_hook = saved_updates;
        dbc_send_roles_hook = saved_roles;
        kfx_references_disabled_hook = nullptr;
        SQLNetAgentClientPacketsHandler_hook = nullptr;
        kfx_set_debug_mask(0);
        while (notifications) {
            kfx_notification *next = notifications->next;
            mal_free(notifications);
            notifications = next;
        }
    }
    int (*saved_updates)(kfx_commu *, Stream *);
    int (*saved_roles)(Stream *);
};

// Needs no expected values: every lie must end in -1 and KFX_E_LOST_CONNECTION.
struct Lie {
    const char *name;
    std::function<void(kfx_commu &)> fill;
    Bytes answer;
};

TEST_F(RequestFailure, LyingLengthsAndCountsAreBrokenAnswers) {
    // The second entry announces 410 missing tables, which would take 4 + 410 * 10 = 4104 bytes.
    const Lie lies[] = {
        {"answer block beyond in_buf", [](kfx_commu &r) { r.code = EXE_SESSION; }, Bytes().u16(5000).raw("x")},
        {"missing list beyond in_buf", [](kfx_commu &r) { r.code = EXE_TBL_CNTR; }, Bytes().u32(0).u32(513).u32(410)},
        {"negative missing count", [](kfx_commu &r) { r.code = EXE_TBL_CNTR; },
         Bytes().u32(0).u32(513).u32(0xFFFFFFFF)},
        // Entries beyond the caller's buffer are taken off the channel: a list the channel
        // does not hold is cut off.
        {"missing list of EXE_UPDATE cut off",
         [](kfx_commu &r) {
             // The 16 bytes hold the count and one entry, 4 + 10 = 14. The other 99999 are read
             // and dropped, until the channel runs dry.
             r.code = EXE_UPDATE;
             r.update_continuation = true;
             r.dd_buffer = small_buffer;
             r.dd_buffer_size = sizeof small_buffer;
         },
         Bytes().u32(513).u32(100000)},
        {"row beyond the row buffer",
         [](kfx_commu &r) {
             // One byte more than the buffer holds: 17 against 16.
             r.code = EXE_ROW_CNTR;
             r.row = small_buffer;
             r.row_size = sizeof small_buffer;
         },
         Bytes().u16(17)},
        {"row without a row buffer", [](kfx_commu &r) { r.code = EXE_ROW_CNTR; }, Bytes().u16(1).raw("x")},
        {"BLOB data beyond the buffer",
         [](kfx_commu &r) {
             r.code = EXE_BLOB;
             r.action = KFX_BLOB_READ;
             // Needs its full 22 characters, or the request would be refused before any answer is
             // read.
             r.uuid = "0123456789012345678901";
             r.table_name = r.column_name = "t";
             r.data = small_buffer;
             r.data_size = sizeof small_buffer;
             memset(small_buffer, 0, sizeof small_buffer);
         },
         Bytes().u32(0).u16(0).u32(17)},
        {"notification name too long",
         [](kfx_commu &r) {
             r.code = EXE_DB_CNTR;
             r.action = 1;
             r.notification_list = &notifications;
         },
         Bytes().u32(0).u32(1).u32(2).u32(3).str("twelve_chars")},
        {"SQL answer too long", [](kfx_commu &r) { r.code = SQL_MESSAGE; }, Bytes().u32(0xFFFFFFFF)},
        {"detail text too long",
         [](kfx_commu &r) {
             r.code = EXE_UPDATE;
             r.update_continuation = true;
         },
         Bytes().u32(520).u32(100).raw("tdsls040").u16(1).u32(0x7FFFFFFF)},
        {"three missing entries of ALTER_TABLE", [](kfx_commu &r) { r.code = ALTER_TABLE; }, Bytes().u32(0).u32(3)},
    };
    for (const Lie &lie : lies) {
        SCOPED_TRACE(lie.name);
        commu = kfx_commu{};
        lie.fill(commu);
        // The zeros keep data on the channel behind the lie, so that a bad length fails for its
        // value and not merely because the answer stops there.
        ScriptedPeer peer(lie.answer.data + std::string(64, '\0'));
        EXPECT_EQ(client_commu(peer.streams()), -1);
        EXPECT_EQ(kfx_errno, KFX_E_LOST_CONNECTION);
    }
}

// Writes to stderr because that is where EXPECT_EXIT looks for its text.
void on_death(Stream *, void *) { fprintf(stderr, "driver death handled\n"); }

TEST_F(RequestFailure, BrokenAnswerOnAStrictChannelEndsTheProcess) {
    // The statement runs in a child process. The false makes the channel strict, so client_commu
    // must not come back; if it did, exit(0) would miss the expected code 1.
    EXPECT_EXIT(
        {
            commu = kfx_commu{};
            commu.code = EXE_SESSION;
            ScriptedPeer peer(Bytes().u16(5000).data, false);
            IpcSetOnTermination(peer.streams()->input, on_death, nullptr);
            client_commu(peer.streams());
            exit(0);
        },
        ::testing::ExitedWithCode(1), "driver death handled");
    // Two bytes where the answer has four: a cut-off ends the process just as a wrong length does.
    EXPECT_EXIT(
        {
            commu = kfx_commu{};
            commu.code = DET_SERVER;
            ScriptedPeer peer(Bytes().u16(0).data, false);  // cut off
            IpcSetOnTermination(peer.streams()->input, on_death, nullptr);
            client_commu(peer.streams());
            exit(0);
        },
        ::testing::ExitedWithCode(1), "driver death handled");
}

// Leaves seven bytes in the output before failing, and sets an error of its own that must reach
// the caller unchanged.
int fail_after_writing(kfx_commu *, Stream *s) {
    swrite_blok("PARTIAL", 7, s);
    kfx_errno = 520;
    return -1;
}

TEST_F(RequestFailure, EncoderFailuresSendNothingNowOrLater) {
    dbc_send_updates_hook = fail_after_writing;
    // One peer serves both requests. Its single answer has to be left for the second, and any of
    // "PARTIAL" still buffered would turn up in front of that request.
    ScriptedPeer peer(Bytes().u32(0).data);
    commu.code = EXE_UPDATE;
    commu.session_id = 1;
    EXPECT_EQ(client_commu(peer.streams()), -1);
    EXPECT_EQ(kfx_errno, 520);
    commu = kfx_commu{};
    commu.code = DET_SERVER;
    EXPECT_EQ(client_commu(peer.streams()), 0);
    EXPECT_EQ(peer.request(), Bytes().u8(DET_SERVER).data);
}

TEST_F(RequestFailure, RefusedRequestsSendNothing) {
    const struct {
        const char *name;
        std::function<void(kfx_commu &)> fill;
        int errnum;
    } refused[] = {
        {"unknown code 16", [](kfx_commu &r) { r.code = 16; }, KFX_E_ILLEGAL_STATE},
        {"unknown code 200", [](kfx_commu &r) { r.code = 200; }, KFX_E_ILLEGAL_STATE},
        {"no roles writer",
         [](kfx_commu &r) {
             r.code = PERMISSION;
             // The hook stays null for the rest of the loop, until TearDown, so a case that needs
             // it must not be placed after this one.
             dbc_send_roles_hook = nullptr;
         },
         KFX_E_ILLEGAL_STATE},
        {"no update writer",
         [](kfx_commu &r) {
             r.code = EXE_UPDATE;
             dbc_send_updates_hook = nullptr;
         },
         KFX_E_ILLEGAL_STATE},
        {"logon name too long",
         [](kfx_commu &r) {
             r.code = ATT_SERVER;
             r.logon_name = "ninechars";
         },
         KFX_E_ILLEGAL_ARGUMENT},
        {"transaction name too long",
         [](kfx_commu &r) {
             r.code = ATT_SESSION;
             r.transaction_name = "sixteen_chars_xx";
         },
         KFX_E_ILLEGAL_ARGUMENT},
        {"short uuid",
         [](kfx_commu &r) {
             r.code = EXE_BLOB;
             r.action = KFX_BLOB_CLEAR;
             r.uuid = "short";
         },
         KFX_E_ILLEGAL_ARGUMENT},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        commu = kfx_commu{};
        c.fill(commu);
        // An answer is ready although none should be read, so a request that was sent after all
        // would succeed and be noticed.
        ScriptedPeer peer(Bytes().u32(0).data);
        EXPECT_EQ(client_commu(peer.streams()), -1);
        EXPECT_EQ(kfx_errno, c.errnum);
        EXPECT_EQ(peer.request(), "");
    }
}

TEST_F(RequestFailure, UpdateMissingListWithoutBuffer) {
    commu.code = EXE_UPDATE;
    commu.update_continuation = true;
    // Even an empty missing list needs a buffer for its count; the caller sees KFX_E_ILLEGAL_STATE
    // instead of 513.
    ScriptedPeer peer(Bytes().u32(513).u32(0).data);
    EXPECT_EQ(client_commu(peer.streams()), -1);
    EXPECT_EQ(kfx_errno, KFX_E_ILLEGAL_STATE);
}

int refs_off() { return 1; }

TEST_F(RequestFailure, AttachCarriesNoRefsWhileReferencesAreDisabled) {
    kfx_references_disabled_hook = refs_off;
    commu.code = ATT_SERVER;
    ScriptedPeer peer(Bytes().u32(1).u32(2).u32(0).u32(10).u8(0).u32(0).data);
    ASSERT_EQ(client_commu(peer.streams()), 0);
    std::string sent = peer.request();
    // The explicit length takes the closing zero byte into the search, so a longer text that only
    // begins this way does not match.
    EXPECT_NE(sent.find(std::string("NO REFS\0", 8)), std::string::npos);
}

int take_packets(kfx_commu *, long) { return 0; }

TEST_F(RequestFailure, SqlReceiveBufferGrowsAndIsReused) {
    SQLNetAgentClientPacketsHandler_hook = take_packets;
    const unsigned char *buffers[3];
    // 10 makes the first buffer, 100 needs a larger one, and 50 must fit into that.
    const int lengths[] = {10, 100, 50};
    for (int i = 0; i < 3; ++i) {
        commu = kfx_commu{};
        commu.code = SQL_MESSAGE;
        ScriptedPeer peer(Bytes().u32(static_cast<uint32_t>(lengths[i])).raw(std::string(lengths[i], 'p')).data);
        ASSERT_EQ(client_commu(peer.streams()), 0);
        EXPECT_EQ(commu.sql_answer_length, lengths[i]);
        // Kept for comparing addresses only, as a later answer may replace the buffer. It outlives
        // commu, which is cleared in each round.
        buffers[i] = commu.sql_answer;
    }
    EXPECT_EQ(buffers[2], buffers[1]);
}

TEST_F(RequestFailure, AnSqlAnswerWithoutAPacketHandlerFails) {
    SQLNetAgentClientPacketsHandler_hook = nullptr;
    // The answer is taken off the channel: the next request reads its own answer.
    ScriptedPeer peer(Bytes().u32(3).raw("abc").u32(0).data);
    commu.code = SQL_MESSAGE;
    EXPECT_EQ(client_commu(peer.streams()), -1);
    EXPECT_EQ(kfx_errno, KFX_E_ILLEGAL_STATE);
    commu = kfx_commu{};
    commu.code = DET_SERVER;
    EXPECT_EQ(client_commu(peer.streams()), 0);
}

TEST_F(RequestFailure, TracesBeforeAndAfterEachRequest) {
    kfx_set_debug_mask(0x2);
    kfx_transaction transaction{};
    std::strcpy(transaction.name, "t1");
    _kfx_server server{};
    char serverLine[80];
    // The line contains the address of server, so it can only be put together at run time.
    std::snprintf(serverLine, sizeof serverLine, "\n<- ATT_SESSION ok s_id 4 on server %p\n",
                  static_cast<void *>(&server));
    ::testing::internal::CaptureStderr();
    {
        // server borrows the peer's streams, so the attach has to happen inside this block.
        ScriptedPeer peer(Bytes().u32(4).u32(0).data);
        server.in = peer.streams()->input;
        server.out = peer.streams()->output;
        _kfx_session session{};
        session.server = &server;
        session.transaction = &transaction;
        EXPECT_EQ(kfx_attach_session(&session), 0);
    }
    commu = kfx_commu{};
    commu.code = EXE_TBL_CNTR;
    commu.table_name = "tccom010";
    {
        ScriptedPeer peer(Bytes().u32(0).u32(513).u32(1).raw("tccom010").u16(7).data);
        client_commu(peer.streams());
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    // Position 0 means nothing was traced earlier. The id is still 0 here, as the 4 comes with the
    // answer.
    EXPECT_EQ(err.find("-> ATT_SESSION: s_id 0 transaction 't1'\n"), 0u) << err;
    EXPECT_NE(err.find(serverLine), std::string::npos) << err;
    // A missing entry is traced as the name followed directly by the company in three digits, 7 as
    // 007.
    EXPECT_NE(err.find("EXE_TBL_CNTR: Some DD missing: 1:\ntccom010007 "), std::string::npos) << err;
    EXPECT_NE(err.find("<- EXE_TBL_CNTR failed 513"), std::string::npos) << err;
}

}  // namespace

namespace {

TEST_F(RequestFailure, AttachCarriesTheDataLanguagesWithHiddenOnes) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\nde_DE:+\n"), 0);
    commu.code = ATT_SERVER;
    ScriptedPeer peer(Bytes().u32(1).u32(2).u32(0).u32(10).u8(0).u32(0).data);
    EXPECT_EQ(client_commu(peer.streams()), 0);
    std::string sent = peer.request();
    // The count comes first, then each language in the order read, with its letter or sign as a
    // single byte.
    std::string tail = Bytes().u32(3).str("en_US").u8('b').str("nl_NL").u8('a').str("de_DE").u8('+').data;
    ASSERT_GE(sent.size(), tail.size());
    // Only the end of the request is compared, since the languages are its last part.
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
    // The languages are kept outside the request, so any left loaded would also be sent by a later
    // ATT_SERVER.
    read_data_langs_from_buffer("");
    ::testing::internal::GetCapturedStderr();
    EXPECT_LE(get_no_data_langs_with_hidden(), 0);
}

}  // namespace
