// Statements run through the interface against msqlite: binds by name and number, the end
// of data, break and execute again, the default callbacks, sessions in use.
#include "SQLInterfaceFixture.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table_internal.h"
#include "qp/classic_sql.h"
#include "qp/qpc_callbacks.h"
#include "sql/Legacy/SQLInterfaceCallbacks.h"

namespace {

using legacy_test::SQLInterfaceSession;

int answerInteger(int value, void *cell, unsigned char *type, int *size) {
    std::memcpy(cell, &value, sizeof value);
    *type = 3;
    *size = 4;
    return 0;
}

TEST_F(SQLInterfaceSession, NamedAndNumberedParametersAreBound) {
    customers(6);
    // ":1" is bound by the caller once for both its uses; ":high" comes from the caller's
    // variable, asked again at every execution.
    QPCStatement *handle =
        parse("SELECT cusno, name FROM pxcus010 WHERE (cusno > :1 OR cusno = :1) AND cusno < :high ORDER BY cusno");
    ASSERT_NE(handle, nullptr) << kfx_errno;
    EXPECT_EQ(sql_get_num_parameters(handle), 2);
    const int low = 2;
    ASSERT_EQ(dbc_sql.wh_bind(handle, "1", SQL_BIND_INTEGER, 4, &low), 0) << kfx_errno;
    int high = 5;
    int asked = 0;
    recorder.get = [&](const std::string &name, void *cell, unsigned char *type, int *size) {
        EXPECT_EQ(name, "high");
        ++asked;
        return answerInteger(high, cell, type, size);
    };
    ASSERT_EQ(dbc_sql.exec(handle, 1), 0) << kfx_errno;
    EXPECT_EQ(fetchAll(handle), (std::vector<std::string>{"2,n2", "3,n3", "4,n4"}));
    EXPECT_EQ(kfx_errno, 110);
    // The variables of the parameter and the select items are created once per handle.
    EXPECT_EQ(recorder.created, (std::vector<std::string>{"high/1", "pxcus010.cusno/1", "pxcus010.name/1"}));
    high = 4;
    ASSERT_EQ(dbc_sql.exec(handle, 1), 0) << kfx_errno;
    EXPECT_EQ(fetchAll(handle), (std::vector<std::string>{"2,n2", "3,n3"}));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(recorder.created.size(), 3u);

    // A string of buffer type 6 ends at its NUL; a double binds as a real.
    QPCStatement *byName = parse("SELECT cusno FROM pxcus010 WHERE name = :1 OR cusno = :2");
    ASSERT_NE(byName, nullptr);
    const char name[10] = {'n', '3', '\0', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const double five = 5.0;
    ASSERT_EQ(sql_bind_input(byName, "1", SQL_BIND_STRING, 10, name), 0) << kfx_errno;
    ASSERT_EQ(sql_bind_input(byName, "2", SQL_BIND_DOUBLE, 8, &five), 0) << kfx_errno;
    ASSERT_EQ(sql_exec(byName, 1), 0) << kfx_errno;
    std::vector<std::string> rows = fetchAll(byName);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"3", "5"}));

    // A string for a RAW parameter binds all its bytes, NUL or not.
    insert(cursorOf(), [](const _dd_table *dd, unsigned char *row) {
        putNumber(dd, row, "cusno", 9);
        std::memcpy(field(dd, row, "note"), "\x01\x00\x03\x04\x05\x06\x07\x08", 8);
    });
    commit();
    QPCStatement *raw = parse("SELECT cusno FROM pxcus010 WHERE note = :1");
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(sql_bind_input(raw, "1", SQL_BIND_STRING, 8, "\x01\x00\x03\x04\x05\x06\x07\x08"), 0) << kfx_errno;
    ASSERT_EQ(sql_exec(raw, 1), 0) << kfx_errno;
    EXPECT_EQ(fetchAll(raw), (std::vector<std::string>{"9"}));

    // A select item bound by the caller is not asked of the create callback.
    QPCStatement *selBound = parse("SELECT cusno FROM pxcus010 WHERE cusno = 6");
    ASSERT_NE(selBound, nullptr);
    char mine[] = "mine";
    EXPECT_EQ(sql_sel_bind(selBound, "pxcus010.cusno", mine), 0);
    EXPECT_EQ(sql_sel_bind(selBound, "nothing", mine), 0);
    recorder.created.clear();
    ASSERT_EQ(sql_exec(selBound, 1), 0);
    recorder.puts.clear();
    ASSERT_EQ(sql_fetch(selBound), 0);
    EXPECT_TRUE(recorder.created.empty());
    ASSERT_EQ(recorder.puts.size(), 1u);
    EXPECT_EQ(recorder.puts[0].variable, "mine");
}

// Under parse flag 0x20 one element of an array column is a select item named by its table,
// column and index; without it such an item has no name and must be bound by the caller.
TEST_F(SQLInterfaceSession, AnArrayElementIsNamedByItsTableColumnAndIndex) {
    customers(1);
    QPCStatement *handle = parse("SELECT phones(2), phones(1) AS p1, cusno FROM pxcus010", SQL_PARSE_ENGINE | 0x20);
    ASSERT_NE(handle, nullptr) << (recorder.errors.empty() ? "" : recorder.errors.back().second);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno;
    EXPECT_EQ(recorder.created, (std::vector<std::string>{"pxcus010.phones(2)/1", "p1/1", "pxcus010.cusno/1"}));
    recorder.errors.clear();
    EXPECT_EQ(parse("SELECT phones(2) FROM pxcus010"), nullptr);
    ASSERT_FALSE(recorder.errors.empty());
    EXPECT_NE(recorder.errors.back().second.find("select item 1 must be bound explicitly"), std::string::npos)
        << recorder.errors.back().second;
}

TEST_F(SQLInterfaceSession, TheEndOfDataIs111WithoutRowsAnd110AfterThem) {
    customers(2);
    QPCStatement *none = parse("SELECT cusno FROM pxcus010 WHERE cusno > 5");
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(sql_exec(none, 1), 0);
    recorder.errors.clear();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sql_fetch(none), -1);
        EXPECT_EQ(kfx_errno, 111);
    }
    QPCStatement *two = parse("SELECT cusno FROM pxcus010 ORDER BY cusno");
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(sql_exec(two, 1), 0);
    EXPECT_EQ(fetchAll(two), (std::vector<std::string>{"1", "2"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sql_fetch(two), -1);
        EXPECT_EQ(kfx_errno, 110);
        int error = 0;
        char *text = nullptr;
        ASSERT_EQ(sql_get_error(two, &error, &text), 0);
        EXPECT_EQ(error, 110);
        EXPECT_STREQ(text, "");
    }
    // The end of data has no text and no callback.
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(SQLInterfaceSession, BreakThenExecuteAgainStartsOver) {
    customers(4);
    QPCStatement *handle = parse("SELECT cusno FROM pxcus010 ORDER BY cusno");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_set_rds_full(handle, 2), 0);
    ASSERT_EQ(sql_exec(handle, 1), 0);
    ASSERT_EQ(sql_fetch(handle), 0);
    ASSERT_EQ(sql_break(handle), 0) << kfx_errno;
    // A broken cursor gives no rows until it is executed again.
    EXPECT_EQ(sql_fetch(handle), -1);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno;
    EXPECT_EQ(fetchAll(handle), (std::vector<std::string>{"1", "2", "3", "4"}));
    // An execution of an open cursor breaks it first.
    ASSERT_EQ(sql_exec(handle, 1), 0);
    ASSERT_EQ(sql_fetch(handle), 0);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno;
    EXPECT_EQ(fetchAll(handle), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Skipped rows count as delivered for the end of data.
    ASSERT_EQ(sql_exec(handle, 1), 0);
    int skipped = 0;
    EXPECT_EQ(sql_skip_rows(handle, 4, &skipped), 0);
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(sql_fetch(handle), -1);
    EXPECT_EQ(kfx_errno, 110);
}

// An UPDATE has no cursor: its execution is the whole work, and touching no row is 111.
TEST_F(SQLInterfaceSession, AnUpdateRunsInItsExecution) {
    customers(3);
    QPCStatement *update = parse("UPDATE pxcus010 SET visits = 5 WHERE cusno = :1");
    ASSERT_NE(update, nullptr) << kfx_errno;
    EXPECT_EQ(sql_action_type(update), 2);
    EXPECT_EQ(sql_get_num_resultcols(update), 0);
    const int two = 2, nine = 9;
    ASSERT_EQ(sql_wh_bind(update, "1", SQL_BIND_INTEGER, 4, &two), 0);
    EXPECT_EQ(sql_exec(update, 1), 0) << kfx_errno;
    EXPECT_EQ(sql_break(update), 0);
    ASSERT_EQ(sql_wh_bind(update, "1", SQL_BIND_INTEGER, 4, &nine), 0);
    EXPECT_EQ(sql_exec(update, 1), -1);
    EXPECT_EQ(kfx_errno, 111);
    QPCStatement *visits = parse("SELECT cusno, visits FROM pxcus010 ORDER BY cusno");
    ASSERT_EQ(sql_exec(visits, 1), 0);
    EXPECT_EQ(fetchAll(visits), (std::vector<std::string>{"1,0", "2,5", "3,0"}));
}

// Each default says on standard error that the caller installed none.
TEST_F(SQLInterfaceSession, EachDefaultCallbackNamesItself) {
    customers(1);
    struct Case {
        int kind;
        std::function<void()> use;
        const char *message;
    } cases[] = {
        {SQL_CALLBACK_ERROR, [] { sql_fetch(nullptr); }, "Function SQL_FUNC_ERROR not defined\n"},
        {SQL_CALLBACK_CRT_EXTVAR,
         [this] {
             QPCStatement *h = parse("SELECT cusno FROM pxcus010 WHERE cusno = :v");
             EXPECT_EQ(sql_exec(h, 1), -1);
             EXPECT_EQ(kfx_errno, 301);
         },
         "Function SQL_FUNC_CRT_EXTVAR not defined\n"},
        {SQL_CALLBACK_GET_EXTVAR,
         [this] {
             // The default answers success without a type: an invalid bind type.
             QPCStatement *h = parse("SELECT cusno FROM pxcus010 WHERE cusno = :v");
             EXPECT_EQ(sql_exec(h, 1), -1);
             int error = 0;
             char *text = nullptr;
             sql_get_error(h, &error, &text);
             EXPECT_STREQ(text, "SQLState HYL01: Invalid bind type (301)");
         },
         "Function SQL_FUNC_GET_EXTVAR not defined\n"},
        {SQL_CALLBACK_PUT_EXTVAR,
         [this] {
             QPCStatement *h = parse("SELECT cusno FROM pxcus010");
             ASSERT_EQ(sql_exec(h, 1), 0);
             EXPECT_EQ(sql_fetch(h), 0);
         },
         "Function SQL_FUNC_PUT_EXTVAR not defined\n"},
        {SQL_CALLBACK_WHERE_USED,
         [this] { EXPECT_NE(parse("SELECT cusno FROM pxcus010", SQL_PARSE_ENGINE | 0x008), nullptr); },
         "Function SQL_WHERE_USED not defined\n"},
        // The engine never asks for it; the classic processor gets it handed on.
        {SQL_CALLBACK_FOR_UPDATE, [] { callback_for_update(); }, "Function SQL_FUNC_FOR_UPDATE not defined\n"},
    };
    for (const Case &c : cases) {
        const SqlCallback mine = sql_init_func(c.kind, nullptr);
        testing::internal::CaptureStderr();
        c.use();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.message), std::string::npos) << c.kind << ": " << said;
        // The default comes back as the function installed before.
        EXPECT_NE(sql_init_func(c.kind, mine), nullptr);
    }
    // Kind 3 belongs to the classic processor alone.
    const QpcCallbacks classic = qpc_callbacks;
    EXPECT_EQ(sql_init_func(SQL_CALLBACK_STAR_EXPANSION, reinterpret_cast<SqlCallback>(legacy_test::recordError)),
              nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(qpc_callbacks.star_expansion),
              reinterpret_cast<void *>(legacy_test::recordError));
    qpc_callbacks = classic;
}

TEST_F(SQLInterfaceSession, ADriverSessionIsInUseWhileItsTransactionHasStatements) {
    customers(1);
    // zamo installs the classic processor at logon; the question still covers both sides.
    classic_qpc_install();
    _kfx_session *session = cursorOf()->entry->session;
    EXPECT_EQ(dbc_layers.qpc_session_used(session), 0);
    QPCStatement *statement = parse("SELECT cusno FROM pxcus010");
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(dbc_layers.qpc_session_used(session), 1);
    EXPECT_EQ(dbc_layers.qpc_session_used(nullptr), 0);
}

}  // namespace
