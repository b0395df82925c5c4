// Classic statements through the procedural sql_ interface of an installation from before the
// Vorne release: the default dialect is the classic one, whose queries the classic processor
// runs on msqlite with the rows SQLite gives for the same SQL.
#include <gtest/gtest.h>

#include "classic/classic_sample.h"
#include "dbc/dbc_layers.h"
#include "qp/qpc_views.h"

namespace {

using zamo_test::classic_caller;

class ClassicDialect : public zamo_test::ClassicSample {
protected:
    // Order 7 with lines 1-4 of quantities 10, 20, 30, 40.
    void lines() {
        insert("pylin500", {{{"linno", 1}, {"ordno", 7}, {"qty", 10}},
                            {{"linno", 2}, {"ordno", 7}, {"qty", 20}},
                            {{"linno", 3}, {"ordno", 7}, {"qty", 30}},
                            {{"linno", 4}, {"ordno", 7}, {"qty", 40}}});
    }
};

TEST_F(ClassicDialect, AQueryRunsOnItsDriverWithSQLitesRows) {
    start(db("sample"));
    lines();
    QPCStatement *handle = parse("select linno, qty from pylin500 where qty > :q");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->classic, nullptr);
    EXPECT_EQ(sql_action_type(handle), 1);
    for (long q : {15L, 35L, 99L}) {
        classic_caller.host = q;  // read through the get callback at every execution
        ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
        const std::string sqlite =
            sqlite_rows("sample", "SELECT c0, c2 FROM d_pylin500_001 WHERE c2 > " + std::to_string(q) + " ORDER BY pk");
        EXPECT_EQ(fetch_all(handle), sqlite + (sqlite.empty() ? "end 111" : "end 110")) << q;
        if (q == 15) {
            EXPECT_EQ(sqlite, "2 20 | 3 30 | 4 40 | ");
        }
    }
}

TEST_F(ClassicDialect, AnOpenQueryKeepsItsDriverSessionInUse) {
    start(db("sample"));
    lines();
    QPCStatement *handle = parse("select linno from pylin500");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    ASSERT_EQ(sql_fetch(handle), 0) << kfx_errno << classic_caller.errors << log();
    _kfx_session *session = handle->classic->db_views->attachment->session;
    // The client's idle sweep asks one question for both dialects.
    EXPECT_EQ(dbc_layers.qpc_session_used(session), 1);
    EXPECT_EQ(sql_close(handle), 0);
    handles_.clear();
    EXPECT_EQ(dbc_layers.qpc_session_used(session), 0);
}

TEST_F(ClassicDialect, TheClassicSidesErrorsReachTheCaller) {
    start(db("sample"));
    lines();
    std::vector<char> text{'s', 'e', 'l', 'e', 'c', 't', ' ', 'f', 'r', 'o', 'm', '\0'};
    EXPECT_EQ(sql_parse(text.data(), t_, 0), nullptr);
    EXPECT_EQ(kfx_errno, 302);
    QPCStatement *handle = parse("select linno from pylin500");
    ASSERT_NE(handle, nullptr);
    int skipped = 0;
    EXPECT_EQ(sql_skip_rows(handle, 1, &skipped), -1);
    EXPECT_EQ(kfx_errno, 215);
    EXPECT_NE(classic_caller.errors.find("Function sql_skip_rows is not implemented"), std::string::npos)
        << classic_caller.errors;
    EXPECT_EQ(sql_set_prof_qid(handle, 9), 9);
    EXPECT_EQ(sql_get_prof_qid(handle), 9);
}

}  // namespace
