// Table handles and the requests on driver sessions against real msqlite drivers: each case
// logs on to a copy of the sample installation as its super user and works through the
// client's entry points.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "qpd/qpd.h"
#include "dbc/kfx_table.h"
#include "sample_session.h"

namespace {

using zamo_test::occurrences;

using TableRequests = zamo_test::SampleSession;

TEST_F(TableRequests, OpenRefusesWhatItCannotMap) {
    logOn(db("sample"));
    int t = kfx_start_session("t1");
    kfx_cursor *handle = nullptr;
    EXPECT_EQ(kfx_open(&handle, "", 1, nullptr, 0, t), -1);
    EXPECT_EQ(kfx_errno, 215);
    EXPECT_EQ(kfx_open(&handle, "zzzzz999", 1, nullptr, 0, t), -1);
    EXPECT_EQ(kfx_errno, 513);
    int value = 0;
    kfx_bind binds[] = {{&value, 4, 1, "pylin500.nosuch", 3}};
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, binds, 1, t), -1);
    EXPECT_EQ(kfx_errno, 504);
    kfx_bind null_variable[] = {{nullptr, 4, 1, "pylin500.linno", 3}};
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, null_variable, 1, t), -1);
    EXPECT_EQ(kfx_errno, 503);
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, nullptr, 0, 200), -1);
    EXPECT_EQ(kfx_errno, 518);
}

// The driver lacks the dictionary: it answers 513, gets the table's dictionary and the
// request again.
TEST_F(TableRequests, AMissingDictionaryIsSentAndTheRequestRepeated) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    testing::internal::CaptureStderr();
    int result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << kfx_errno << trace << log();
    EXPECT_EQ(occurrences(trace, "-> DD_INFO_TABLE: send DD of pylin500 compnr 001"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> EXE_TBL_CNTR on s_id "), 1) << trace;
    EXPECT_EQ(occurrences(trace, "Some DD missing: 1:"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- EXE_TBL_CNTR ok; arg = 0"), 1) << trace;
    argument = 0;
    EXPECT_EQ(kfx_do_exec_table(cursor, word(KFX_NR_ROWS), &argument), 0) << kfx_errno;
    EXPECT_EQ(argument, 0u);
}

// A mirrored create that fails on the second file is dropped again on the first.
TEST_F(TableRequests, AFailedMirroredCreateIsUndone) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("first") + "&" + db("second"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->next_copy, nullptr);
    uint32_t argument = 0;
    // The table exists on the second file already.
    ASSERT_EQ(kfx_do_exec_table(cursor->next_copy, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    testing::internal::CaptureStderr();
    int result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(kfx_errno, 507) << trace;
    EXPECT_EQ(occurrences(trace, "action drop_table"), 1) << trace;
    EXPECT_NE(log().find("error in copy db on 'pylin500' error 507"), std::string::npos) << log();
    // The undo left the first file without the table: with the second dropped, the mirrored
    // create works.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_do_exec_table(cursor->next_copy, word(KFX_DROP_TABLE), &argument), 0);
    result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << kfx_errno;
}

}  // namespace

namespace {

TEST_F(TableRequests, EachCompanyHasItsCursor) {
    logOn(db("sample"));
    int t = kfx_start_session("t1");
    kfx_cursor *handle = nullptr;
    ASSERT_EQ(kfx_open(&handle, "pylin500", 1, nullptr, 0, t), 0);
    kfx_internal_cursor *one = nullptr, *three = nullptr, *again = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&one, handle, 1), 0) << kfx_errno;
    ASSERT_EQ(kfx_get_internal_cursor(&three, handle, 3), 0) << kfx_errno;
    EXPECT_NE(one, three);
    EXPECT_EQ(one->share->logical, 1);
    EXPECT_EQ(three->share->logical, 3);
    ASSERT_EQ(kfx_get_internal_cursor(&again, handle, 1), 0);
    EXPECT_EQ(again, one);
    ASSERT_EQ(kfx_get_internal_cursor(&again, handle, 3), 0);
    EXPECT_EQ(again, three);
    // The sample maps company 2 of the px package onto 1; pylin500 is of package py.
    kfx_cursor *orders = nullptr;
    ASSERT_EQ(kfx_open(&orders, "pxord400", 2, nullptr, 0, t), 0);
    kfx_internal_cursor *mapped = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&mapped, orders, 2), 0);
    EXPECT_EQ(mapped->share->logical, 2);
    EXPECT_EQ(mapped->share->physical, 1);
    EXPECT_EQ(kfx_close(handle), 0);
    EXPECT_EQ(kfx_close(orders), 0);
    EXPECT_EQ(kfx_logoff(), 0);
}

// Three servers, one of them the audit server of the audited orders: a chain of two and one
// audit copy; the read cursor is the server marked '+', else the first of the lowest type.
TEST_F(TableRequests, MirrorsChainAndAuditCopiesStandAside) {
    logOn(db("first") + "&msqlite+(db=" + root_ + "/data/second.db)");
    kfx_internal_cursor *cursor = open("pxord400");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->next_copy, nullptr);
    EXPECT_EQ(cursor->next_copy->next_copy, nullptr);
    EXPECT_EQ(cursor->copy, 0);
    EXPECT_EQ(cursor->next_copy->copy, 1);
    ASSERT_NE(cursor->share->audit, nullptr);
    EXPECT_EQ(cursor->share->audit->next_copy, nullptr);
    EXPECT_EQ(cursor->share->read_cursor, cursor->next_copy);
    EXPECT_EQ(kfx_cursor_check(cursor), 0);
}

TEST_F(TableRequests, WithoutAReadMarkTheFirstMirrorReads) {
    logOn(db("first") + "&" + db("second"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->share->read_cursor, cursor);
}

// A cursor whose buffered updates wait is pending when closed, and the next open of the table
// in the transaction gets it back.
TEST_F(TableRequests, AClosedCursorWithWaitingRowsComesBack) {
    logOn(db("first") + "&" + db("second"));
    static int waiting = 1;
    dbc_rds.row_count = [](const RDS *) { return waiting; };
    dbc_rds.close = [](RDS *) { return 0; };
    int t = kfx_start_session("t1");
    kfx_cursor *handle = nullptr;
    ASSERT_EQ(kfx_open(&handle, "pylin500", 1, nullptr, 0, t), 0);
    kfx_internal_cursor *cursor = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&cursor, handle, 1), 0);
    cursor->share->dub->update_actions = reinterpret_cast<RDS *>(cursor);  // any set that holds rows
    kfx_internal_cursor *copy = cursor->next_copy;
    ASSERT_EQ(kfx_close(handle), 0);
    EXPECT_EQ(cursor->entry->open, nullptr);
    EXPECT_EQ(cursor->entry->pending, cursor);
    EXPECT_EQ(copy->entry->pending, copy);
    EXPECT_EQ(cursor->marker, KFX_CURSOR_VALID);
    ASSERT_EQ(kfx_open(&handle, "pylin500", 1, nullptr, 0, t), 0);
    kfx_internal_cursor *again = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&again, handle, 1), 0);
    EXPECT_EQ(again, cursor);
    EXPECT_EQ(again->next_copy, copy);
    EXPECT_EQ(cursor->entry->pending, nullptr);
    EXPECT_EQ(cursor->entry->open, cursor);
    waiting = 0;
    EXPECT_EQ(kfx_close(handle), 0);
    EXPECT_EQ(kfx_logoff(), 0);
}

}  // namespace

namespace {

// A table action on a mirrored table locks every copy first; a failing lock aborts the copies
// already locked and sends nothing else.
TEST_F(TableRequests, AFailingLockAbortsTheCopiesLocked) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("first") + "&msqlite(db=" + root_ + "/data/second.db,fail=4:113)");
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    // The table exists on the first file only.
    kfx_internal_cursor *copy = cursor->next_copy;
    cursor->next_copy = nullptr;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno;
    cursor->next_copy = copy;
    testing::internal::CaptureStderr();
    int result = kfx_do_exec_table(cursor, word(KFX_CLEAR_TABLE), &argument);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(kfx_errno, 113) << trace;
    EXPECT_EQ(occurrences(trace, "action lock_table"), 2) << trace;
    EXPECT_EQ(occurrences(trace, "action clear_table"), 0) << trace;
    EXPECT_EQ(occurrences(trace, "abort_trans"), 1) << trace;
}

// Only a mirrored create is undone: a clear that failed on a copy is logged and left.
TEST_F(TableRequests, AFailedMirroredClearIsNotUndone) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("first") + "&" + db("second"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    kfx_errno = 506;
    testing::internal::CaptureStderr();
    undo_table_action(cursor, cursor->next_copy, word(KFX_CLEAR_TABLE));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace.find("-> EXE_TBL_CNTR"), std::string::npos) << trace;
    EXPECT_NE(log().find("error in copy db on 'pylin500' error 506"), std::string::npos) << log();
}

}  // namespace

namespace {

struct MissingRounds {
    const char *name;
    int answers513;  // how often the driver claims the dictionary is missing
    int result;
    int error;
    int dictionaries;
    int missing_answers;  // handled; the requests sent are one more
};

// A driver that already holds the dictionary and claims it missing: the client sends it and
// the request again, at most 16 rounds.
TEST_F(TableRequests, MissingDictionaryRounds) {
    const MissingRounds cases[] = {
        {"twice (the table itself does not exist)", 2, -1, 506, 2, 2},
        {"without end: 16 rounds", 100, -1, 513, 16, 16},
    };
    for (const MissingRounds &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t runner = fork();
        if (runner == 0) {
            setenv("KFX_DEBUG", "2", 1);
            logOn(db("sample", ",nodd=4:" + std::to_string(c.answers513) + ",nodd=12:" + std::to_string(c.answers513)));
            kfx_internal_cursor *cursor = open("pylin500");
            if (!cursor) _exit(10);
            _dd_table *table = cursor->entry->info->table;
            if (kfx_exec_map_dd(cursor->entry->session, table, 1) != 0) _exit(11);
            uint32_t argument = 0;
            testing::internal::CaptureStderr();
            int result = kfx_do_exec_table(cursor, word(KFX_NR_ROWS), &argument);
            int error = kfx_errno;
            std::string trace = testing::internal::GetCapturedStderr();
            bool ok = result == c.result && error == c.error &&
                      occurrences(trace, "-> DD_INFO_TABLE: send DD") == c.dictionaries &&
                      occurrences(trace, "<- EXE_TBL_CNTR: Some DD missing") == c.missing_answers;
            if (!ok) std::fprintf(stderr, "table: result %d error %d\n%s", result, error, trace.c_str());
            // The read by key goes through the same loop.
            unsigned char row[64] = {};
            testing::internal::CaptureStderr();
            result = kfx_do_exec_read_eq(cursor, 0, row, sizeof row, 4, nullptr, 1);
            error = kfx_errno;
            trace = testing::internal::GetCapturedStderr();
            ok = ok && occurrences(trace, "-> DD_INFO_TABLE: send DD") == c.dictionaries &&
                 occurrences(trace, "<- EXE_ROW_CNTR: Some DD missing") == c.missing_answers && error == c.error;
            if (!ok) std::fprintf(stderr, "result %d error %d\n%s", result, error, trace.c_str());
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(runner, &status, 0), runner);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
}

}  // namespace

namespace {

// The alteration moves a table to its new dictionary (the customers have one).
TEST_F(TableRequests, AlterTableTakesTheNewDictionary) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pxcus010");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno;
    ASSERT_EQ(kfx_do_exec_db(cursor->entry->session, KFX_COMMIT_TRANS), 0) << kfx_errno;
    _kfx_session *session = cursor->entry->session;
    // A table without a new dictionary, and one the client lacks altogether.
    for (const char *table : {"pylin500", "zzzzz999"}) {
        EXPECT_EQ(dbcSessionAlterTable(session, table, 1, 0), -1);
        EXPECT_EQ(kfx_errno, 513);
        EXPECT_NE(log().find(std::string("Tname '") + table + "' not found"), std::string::npos) << log();
    }
    testing::internal::CaptureStderr();
    int result = dbcSessionAlterTable(session, "pxcus010", 1, 0);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << kfx_errno << trace;
    EXPECT_EQ(occurrences(trace, "-> ALTER_TABLE: send alter table pxcus010 compnr 1"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- ALTER_TABLE returns 0"), 1) << trace;
    EXPECT_EQ(get_dd_mode(), 1);
}

}  // namespace
