// What an execution takes from the caller before any view is built: the variables it did not
// bind, read through the create and get callbacks, and the variables of the select items;
// and the states in which a fetch is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "qp/classic_sql.h"
#include "qp/qp_oper.h"
#include "qp_dictionary_fixture.h"

namespace {

// How the caller's program answers.
enum class Caller { Knows, Unknown, Unreadable, GivesText };
// Global because the callbacks are plain functions with no access to the test object; each case
// sets it before executing.
Caller g_caller = Caller::Knows;
// Only its address matters: create_var hands it out as the variable's handle, and a later test
// passes it off as an SqlId.
char g_variable[] = "variable";

// A null handle is how the caller says that it does not know the variable.
void *create_var(const char *, int *, void *, int *, MalId) {
    return g_caller == Caller::Unknown ? nullptr : g_variable;
}
int get_var(void *, void *value, int *type, int *length) {
    // Fails before value, type and length are touched, so the execution has nothing to use but the
    // return code.
    if (g_caller == Caller::Unreadable) return -1;
    // Answers a number column with text. The three bytes have no terminating zero; the length
    // alone bounds them.
    if (g_caller == Caller::GivesText) {
        memcpy(value, "abc", 3);
        *type = CLASSIC_BIND_STRING;
        *length = 3;
        return 0;
    }
    long v = 42;
    memcpy(value, &v, sizeof v);
    *type = CLASSIC_BIND_LONG;
    *length = sizeof v;
    return 0;
}

// One statement, the way the caller answers, and the exact text of the reports expected from the
// execution.
struct ExecCase {
    const char *text;
    Caller caller;
    const char *reports;
};

class ClassicExecTest : public QpDictionaryTest, public testing::WithParamInterface<ExecCase> {
protected:
    void SetUp() override {
        QpDictionaryTest::SetUp();
        // classic_sql_init_func gives back the callback it replaces. It is kept so that TearDown
        // can put it back, as the table of callbacks outlives the test.
        create_ = classic_sql_init_func(SQL_CRT_EXTVAR, reinterpret_cast<QpcFunc>(create_var));
        get_ = classic_sql_init_func(SQL_GET_EXTVAR, reinterpret_cast<QpcFunc>(get_var));
    }
    void TearDown() override {
        classic_sql_init_func(SQL_CRT_EXTVAR, create_);
        classic_sql_init_func(SQL_GET_EXTVAR, get_);
        QpDictionaryTest::TearDown();
    }
    QpcFunc create_ = nullptr;
    QpcFunc get_ = nullptr;
};

}  // namespace

TEST_P(ClassicExecTest, FailsBeforeAnyViewWithItsReport) {
    const ExecCase &c = GetParam();
    g_caller = c.caller;
    SqlId *id = parse(c.text);
    ASSERT_NE(id, nullptr) << reports();
    // Drops whatever parsing reported, so the comparison below sees the execution's reports alone.
    qp_test::reported().clear();
    // Cleared so that the 301 below must come from this execution.
    kfx_errno = 0;
    EXPECT_EQ(classic_sql_exec(id, 100), -1);
    EXPECT_EQ(reports(), c.reports);
    EXPECT_EQ(kfx_errno, 301);
    // A refused execution leaves the handle as parsing left it, with no database view attached.
    EXPECT_EQ(id->state, SQLID_PARSED);
    EXPECT_EQ(id->db_views, nullptr);
}

// The cases follow the ways a variable can fail. A numbered one must have been bound, so it fails
// even with a caller that knows every name. A named one can be unknown, unreadable or of the wrong
// type. Select items fail on their own messages: a count has no column to take a name from, while
// a plain column is looked up under its own name, here pxcus010.cusno.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassicExecTest,
    testing::Values(
        ExecCase{"select cusno from pxcus010 where cusno = :1", Caller::Knows,
                 "0:Pseudo var '1' not binded before classic_sql_exec()"},
        ExecCase{"select cusno from pxcus010 where cusno = :c", Caller::Unknown, "0:Extern var 'c' not found"},
        ExecCase{"select cusno from pxcus010 where cusno = :c", Caller::Unreadable,
                 "0:Get value of extern var 'c' failed"},
        ExecCase{"select cusno from pxcus010 where cusno = :c", Caller::GivesText,
                 "0:Illegal type assigned to c, expected [NUMBER]"},
        ExecCase{"select count(*) from pxcus010", Caller::Knows, "0:COUNT() field must be bound explicitly"},
        ExecCase{"select cusno :1 from pxcus010", Caller::Knows, "0:SELECT variable '1' not bound"},
        ExecCase{"select cusno from pxcus010", Caller::Unknown, "0:SELECT variable 'pxcus010.cusno' not defined"}));

using ClassicFetchStateTest = QpDictionaryTest;

// Tests the two refusals in turn: a select that was parsed but not executed, and a statement that
// yields no rows at all.
TEST_F(ClassicFetchStateTest, AFetchNeedsAnExecutedSelect) {
    SqlId *select = parse("select cusno from pxcus010");
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(classic_sql_fetch(select), -1);
    EXPECT_EQ(reports(), "0:Query should be in Exec Status or Eval Status");
    EXPECT_EQ(kfx_errno, 301);
    SqlId *update = parse("update pxcus010 set name = 'x'");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(classic_sql_fetch(update), -1);
    EXPECT_EQ(reports(), "0:Query is not a SELECT statement; fetch not possible");
    // A handle that is not open fails every operation without touching one.
    qp_test::reported().clear();
    // The address is readable but holds no SqlId, so the operations must recognise an open handle
    // by something other than its being non-null. The count of 4 at the end asks for one report
    // from each of them.
    SqlId *stale = reinterpret_cast<SqlId *>(&g_variable);
    EXPECT_EQ(classic_sql_exec(stale, 1), -1);
    EXPECT_EQ(classic_sql_fetch(stale), -1);
    EXPECT_EQ(classic_sql_break(stale), -1);
    EXPECT_EQ(classic_sql_retry(stale), -1);
    EXPECT_EQ(qp_test::reported().size(), 4u);
}

TEST_F(ClassicFetchStateTest, ARetryNeedsWithRetry) {
    SqlId *id = parse("select cusno from pxcus010");
    ASSERT_NE(id, nullptr);
    // The statement has no retry clause, so the refusal comes from its text and not from its
    // state.
    EXPECT_EQ(classic_sql_retry(id), -1);
    EXPECT_EQ(reports(), "0:Not a RetryPoint query\n");
    EXPECT_EQ(kfx_errno, 301);
}

// Breaking succeeds even though nothing was executed, and the handle cannot be fetched from
// afterwards.
TEST_F(ClassicFetchStateTest, ABreakOfAParsedHandleLeavesItBroken) {
    SqlId *id = parse("select cusno from pxcus010");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(classic_sql_break(id), 0);
    EXPECT_EQ(id->state, SQLID_BROKEN);
    EXPECT_EQ(classic_sql_fetch(id), -1);
}

TEST_F(ClassicFetchStateTest, AnExecutionTracesItsHeaderAndItsFailure) {
    // The unbound count makes the execution fail early, which brings both the header and the error
    // line into one trace.
    SqlId *id = parse("select count(*) from pxcus010");
    ASSERT_NE(id, nullptr);
    Qpc_debug = QP_TRACE_OPERATIONS;
    testing::internal::CaptureStderr();
    EXPECT_EQ(classic_sql_exec(id, 7), -1);
    std::string trace = testing::internal::GetCapturedStderr();
    // Switched off before the checks, so that a failing one does not leave tracing on for later
    // tests.
    Qpc_debug = 0;
    // The company number is padded to three digits, so 7 is traced as 007.
    EXPECT_NE(trace.find("SqlExec before exec: (CompNr 007)\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Error 301 Msg '<nil>'\n"), std::string::npos) << trace;
}
