// Failures of the interface: handles that are not alive, the dialect, parse and execution
// errors with kfx_errno, the stored text and the error callback's line.
#include "SQLInterfaceFixture.h"
#include "al_1/tools_release.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Logger/tests/SQLTraceCapture.h"

namespace {

using legacy_test::SQLInterfaceSession;

// The expected text holds the address of the handle itself, so each refused pointer has its own
// message; unlike the dialect and parse errors it ends without a number.
std::string invalid(const void *handle) {
    return std::string("SQLState HYL00: Invalid Sql id: ") + ptr_to_ascii(handle).GetString();
}

// Every call on a handle that is not alive fails with 314 and reads nothing through it.
void expectRefused(QPCStatement *handle, legacy_test::Recorder &recorder) {
    int error = 0, id = 0, original = 0, skipped = 0;
    char *name = nullptr;
    Bool derived = false;
    const int value = 1;
    // Each entry makes one call and compares it with that function's own failure value: nullptr
    // for the statement text, -1 for the others. A new function of the interface that takes a
    // handle needs an entry here to be covered.
    const std::function<bool()> calls[] = {
        [&] { return sql_bind_input(handle, "1", SQL_BIND_INTEGER, 4, &value) == -1; },
        [&] { return sql_wh_bind(handle, "1", SQL_BIND_INTEGER, 4, &value) == -1; },
        [&] { return sql_sel_bind(handle, "cusno", nullptr) == -1; },
        [&] { return sql_exec(handle, 1) == -1; },
        [&] { return sql_fetch(handle) == -1; },
        [&] { return sql_skip_rows(handle, 1, &skipped) == -1; },
        [&] { return sql_break(handle) == -1; },
        [&] { return sql_retry(handle) == -1; },
        [&] { return sql_save_rpoint(handle) == -1; },
        [&] { return sql_query_with_rpoint(handle) == -1; },
        [&] { return sql_set_rds_full(handle, 3) == -1; },
        [&] { return sql_set_timeout(handle, 3) == -1; },
        [&] { return sql_get_error(handle, &error, &name) == -1; },
        [&] { return sql_get_num_parameters(handle) == -1; },
        [&] { return sql_get_parameter_name(handle, 0, &name) == -1; },
        [&] { return sql_get_num_resultcols(handle) == -1; },
        [&] { return sql_get_select_target(handle, 0, &name, &derived) == -1; },
        [&] { return sql_get_statement_text(handle) == nullptr; },
        [&] { return sql_get_stmt_id(handle, &id, &original) == -1; },
        [&] { return sql_action_type(handle) == -1; },
        [&] { return sql_set_prof_qid(handle, 0) == -1; },
        [&] { return sql_get_prof_qid(handle) == -1; },
        [&] { return sql_close(handle) == -1; },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // Both records are reset before each call, so the 314 and the single callback can only
        // come from the call at index i.
        kfx_errno = 0;
        recorder.errors.clear();
        EXPECT_TRUE(calls[i]()) << "call " << i;
        EXPECT_EQ(kfx_errno, 314) << "call " << i;
        ASSERT_EQ(recorder.errors.size(), 1u) << "call " << i;
        EXPECT_EQ(recorder.errors[0], std::make_pair(0, invalid(handle))) << "call " << i;
    }
}

TEST_F(SQLInterfaceSession, NullClosedAndForeignHandlesAreRefusedWithoutBeingRead) {
    customers(1);
    QPCStatement *closed = parse("SELECT cusno FROM pxcus010");
    ASSERT_NE(closed, nullptr);
    // The fixture must drop the handle before the test closes it, or TearDown would pass the dead
    // pointer to sql_close again.
    forget(closed);
    ASSERT_EQ(sql_close(closed), 0);
    // Freed memory is never read: under the address sanitizer a read of the magic word fails.
    expectRefused(closed, recorder);
    expectRefused(nullptr, recorder);
    // A copy of a live handle holds the valid magic word but is no handle of the interface.
    QPCStatement *live = parse("SELECT cusno FROM pxcus010");
    ASSERT_NE(live, nullptr);
    // Raw aligned storage holds only the bytes of the handle: no destructor runs on it, so what
    // the live handle points to is not released twice. The live handle itself stays with the
    // fixture and is closed in TearDown.
    alignas(QPCStatement) unsigned char foreign[sizeof(QPCStatement)];
    std::memcpy(foreign, static_cast<void *>(live), sizeof foreign);
    expectRefused(reinterpret_cast<QPCStatement *>(foreign), recorder);
}

// Each case sets a release, parses the same statement and checks which side served it. The dialect
// is what remains of the flags under the mask 0x650: 0x001 leaves 0, so the release decides, while
// 0x410 leaves two bits that together equal no accepted dialect and are refused under either
// release. 0x040 alone depends on the release as well, being classic before Vorne and refused from
// then on.
TEST_F(SQLInterfaceSession, TheDialectIsChosenOnceByFlagsAndRelease) {
    customers(1);
    // The loop changes the release for the whole process, so the value found here is put back
    // after it.
    const std::string release = get_DT_version();
    // The stored text is built from the state, the message and the error number that refuseDialect
    // throws.
    const char *refused = "SQLState QP000: Incorrect SQL dialect specified (102)";
    enum Served { kEngine, kClassic, kRefused };
    struct Case {
        const char *release;
        int flags;
        Served served;
    } cases[] = {
        {"okq63b", 0x001, kEngine},  {"okq61a", 0x001, kClassic}, {"okq63b", 0x040, kRefused},
        {"okq61a", 0x040, kClassic}, {"okq63b", 0x200, kRefused}, {"okq63b", 0x410, kRefused},
        {"okq63b", 0x400, kEngine},  {"okq61a", 0x400, kEngine},  {"okq63b", 0x010, kEngine},
        {"okq63b", 0x440, kRefused},
    };
    for (const Case &c : cases) {
        set_DT_version(c.release);
        recorder.errors.clear();
        QPCStatement *handle = parse("SELECT cusno FROM pxcus010", c.flags);
        EXPECT_EQ(handle != nullptr, c.served != kRefused) << c.release << " " << c.flags;
        if (handle) {
            // sql_parse fills the classic member only on the classic path, so a handle without it
            // was prepared by the engine.
            EXPECT_EQ(handle->classic != nullptr, c.served == kClassic) << c.release << " " << c.flags;
            continue;
        }
        EXPECT_EQ(kfx_errno, 102) << c.release << " " << c.flags;
        // Flag 1 keeps the parse quiet.
        if (c.flags & SQL_PARSE_QUIET) {
            EXPECT_TRUE(recorder.errors.empty()) << c.release << " " << c.flags;
        } else {
            ASSERT_EQ(recorder.errors.size(), 1u) << c.release << " " << c.flags;
            EXPECT_EQ(recorder.errors[0], std::make_pair(0, std::string(refused)));
        }
    }
    set_DT_version(release.c_str());
}

TEST_F(SQLInterfaceSession, FailuresSetKfxErrnoTheStoredTextAndTheCallbacksLine) {
    customers(2);
    // A parse error reports the line of the statement it is on and leaves no handle.
    QPCStatement *handle = parse("SELECT cusno\nFROM pxcus010\nWHERE cusno >");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(kfx_errno, 302);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0],
              std::make_pair(3, std::string("SQLState 42I46: Unexpected end of statement (error 302)")));
    recorder.errors.clear();
    // The quiet flag suppresses only the callback; the null handle and kfx_errno stay the same as
    // for a reported error.
    EXPECT_EQ(parse("SELECT cusno FROM pxcus010 WHERE", SQL_PARSE_ENGINE | SQL_PARSE_QUIET), nullptr);
    EXPECT_EQ(kfx_errno, 302);
    EXPECT_TRUE(recorder.errors.empty());
    // A select item without a name cannot reach a variable.
    EXPECT_EQ(parse("SELECT cusno, cusno + 1 FROM pxcus010"), nullptr);
    EXPECT_EQ(kfx_errno, 302);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0], std::make_pair(0, std::string("SQLState HYL06: select item 2 must be bound "
                                                                "explicitly (302)")));

    struct Case {
        const char *text;
        std::function<int(QPCStatement *)> call;
        // A value of 0 means that the number is not checked and that message is only the beginning
        // of the expected text; otherwise both must match exactly.
        int error;
        const char *message;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno = :1", [](QPCStatement *h) { return sql_exec(h, 1); }, 301,
         "SQLState HYL03: Pseudo variable '1' not bound before sql_exec (301)"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = ?", [](QPCStatement *h) { return sql_exec(h, 1); }, 301,
         "SQLState HYL03: Parameter number 1 not bound before sql_exec (301)"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = :1",
         [](QPCStatement *h) {
             // The statement has the single parameter "1", so the name "2" finds nothing to bind.
             const int v = 1;
             return sql_wh_bind(h, "2", SQL_BIND_INTEGER, 4, &v);
         },
         301, "SQLState HYL02: Unknown input parameter '2' (301)"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = :1",
         [](QPCStatement *h) {
             const int v = 1;
             // The first 4 is the bind type under test, the second the size. The refusal names
             // sql_bind_input although the call came through sql_wh_bind.
             return sql_wh_bind(h, "1", 4, 4, &v);
         },
         301, "SQLState HYL01: Unsupported type for sql_bind_input (301)"},
        {"SELECT cusno FROM pxcus010", [](QPCStatement *h) { return sql_exec(h, 1000); }, 0, "SQLState HYS00: "},
    };
    for (const Case &c : cases) {
        QPCStatement *h = parse(c.text);
        ASSERT_NE(h, nullptr) << c.text;
        // Cleared after the parse, so that the one error counted below belongs to the call of the
        // case.
        recorder.errors.clear();
        EXPECT_EQ(c.call(h), -1) << c.text;
        int error = -1;
        char *text = nullptr;
        // kfx_errno is compared only after this call, so the test also requires that reading the
        // stored error leaves it unchanged.
        ASSERT_EQ(sql_get_error(h, &error, &text), 0);
        ASSERT_EQ(recorder.errors.size(), 1u) << c.text;
        if (c.error != 0) {
            EXPECT_EQ(kfx_errno, c.error) << c.text;
            EXPECT_EQ(error, c.error) << c.text;
            EXPECT_EQ(std::string(text), c.message);
            EXPECT_EQ(recorder.errors[0], std::make_pair(0, std::string(c.message)));
        } else {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(text).rfind(c.message, 0), 0u) << text;
            // Whatever follows the prefix, the callback must have received the same text that the
            // handle stores.
            EXPECT_EQ(recorder.errors[0].second, text);
        }
    }
}

// With the interface trace on, a failed call says so with the statement id and its error text.
TEST_F(SQLInterfaceSession, TheInterfaceTraceShowsAFailedCallAndItsError) {
    customers(1);
    QPCStatement *handle = parse("SELECT cusno FROM pxcus010 WHERE cusno = :1");
    ASSERT_NE(handle, nullptr);
    int id = 0, original = 0;
    // The trace puts the statement id in brackets before the function name, so the id is fetched
    // first to build the expected line.
    ASSERT_EQ(sql_get_stmt_id(handle, &id, &original), 0);
    const std::string trace = SQLCapturedTrace(SQLLogger::Interface, [&] { EXPECT_EQ(sql_exec(handle, 1), -1); });
    EXPECT_NE(trace.find("[" + std::to_string(id) +
                         "] sql_exec() returns -1\n   SQLState HYL03: Pseudo variable '1' not bound before sql_exec "
                         "(301)\n"),
              std::string::npos)
        << trace;
    // The parameter is still unbound, so the same call fails again; with no trace category on, the
    // failure must leave no line about sql_exec().
    const std::string quiet = SQLCapturedTrace(0, [&] { EXPECT_EQ(sql_exec(handle, 1), -1); });
    EXPECT_EQ(quiet.find("sql_exec()"), std::string::npos) << quiet;
}

}  // namespace
