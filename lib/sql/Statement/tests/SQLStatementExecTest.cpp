// Execution, fetch, skip and break of statements over an in-memory table leaf: the refusals
// in their order, the end of data, the tree kept across breaks and the tree cache by company.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/Statement/tests/SQLStatementFixture.h"

namespace {

class ExecTest : public StatementTest {
protected:
    ExecTest() {
        savedType = user_info.usertype;
        user_info.usertype = 'S';
        SQLRolesMgrExit();
        settings(-1, -1);
        // The statements' mode (0x100) reads t's own row time stamp after its columns.
        table->columns = {rstest::IntColumn("a"), rstest::StrColumn("b"),
                          SQLColumnDescriptor("rcd_utc", JSQL_TIMESTAMP, TV_TRUE, 1)};
        for (int i = 1; i <= 3; ++i)
            table->AddRow([i](SQLValueStore *v) {
                v[0].SetInteger(i);
                v[1].SetString(reinterpret_cast<const unsigned char *>(i == 3 ? "y" : "x"), 1);
                v[2].SetTimestamp(0);
            });
        previous = SQLRSFetchFactory::Install([this](const char *name, int company, const SQLIndexHints *) {
            asked.push_back(std::string(name) + "/" + std::to_string(company));
            auto *leaf = new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll);
            leaves.push_back(leaf);
            return leaf;
        });
    }
    ~ExecTest() override {
        SQLRSFetchFactory::Install(previous);
        user_info.usertype = savedType;
        SQLRolesMgrExit();
    }
    // The values of column 0 of every row still to come.
    std::vector<int> fetchAll(SQLStatement &s) {
        std::vector<int> out;
        const SQLValueStore *store = nullptr;
        EXPECT_EQ(s.GetValueStoreAddr(0, &store), 0);
        while (s.Fetch() == 0) out.push_back(store->value.i);
        return out;
    }

    std::shared_ptr<SQLMemTable> table = std::make_shared<SQLMemTable>();
    std::vector<std::string> asked;
    std::vector<SQLRSMemFetch *> leaves;
    SQLRSFetchFactory::Creator previous;
    char savedType = 0;
};

TEST_F(ExecTest, RowsThenASteadyEndOfData) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t", 1, 0x3D0), 0);
    int rows = -1;
    ASSERT_EQ(s.Exec(5, &rows), 0) << firstRecord(s);
    EXPECT_EQ(asked, std::vector<std::string>{"t/5"});
    EXPECT_EQ(fetchAll(s), (std::vector<int>{1, 2, 3}));
    const int calls = leaves.back()->fetchCalls;
    EXPECT_EQ(s.Fetch(), 100);
    EXPECT_EQ(leaves.back()->fetchCalls, calls);  // the end is kept, the tree not asked
    int skipped = -1;
    EXPECT_EQ(s.SkipRows(2, &skipped), 100);
    EXPECT_EQ(skipped, 0);
}

TEST_F(ExecTest, SkipRowsCountsWhatWasLeft) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t", 1, 0x3D0), 0);
    int rows = 0, skipped = -1;
    ASSERT_EQ(s.Exec(1, &rows), 0);
    EXPECT_EQ(s.SkipRows(1, &skipped), 0);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(s.SkipRows(5, &skipped), 100);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(s.Fetch(), 100);
}

TEST_F(ExecTest, RefusalsInTheirOrder) {
    SQLStatement s;
    int rows = 0;
    const SQLValueStore *store = nullptr;
    EXPECT_EQ(s.Exec(1, &rows), -1);
    EXPECT_EQ(firstRecord(s), "HY010 Function sequence error - Exec called out of sequence");
    EXPECT_EQ(s.Retry(), -1);
    EXPECT_EQ(firstRecord(s), "HYS03 Retry called on a statement without retry clause");
    ASSERT_EQ(s.Prepare("SELECT a FROM t", 1, 0x3D0), 0);
    EXPECT_EQ(s.Break(), -1);
    EXPECT_EQ(firstRecord(s), "HY010 Function sequence error - Break called out of sequence");
    for (int company : {1000, -1}) {
        EXPECT_EQ(s.Exec(company, &rows), -1);
        EXPECT_EQ(firstRecord(s), "HYS00 Invalid company number " + std::to_string(company));
    }
    ASSERT_EQ(s.Exec(999, &rows), 0);
    EXPECT_EQ(s.Exec(0, &rows), -1);
    EXPECT_EQ(firstRecord(s), "24000 An open cursor is associated with the current statement");
    EXPECT_EQ(s.GetValueStoreAddr(1, &store), -1);
    EXPECT_EQ(firstRecord(s), "HYS01 Invalid column numnber 1");
    EXPECT_EQ(s.SaveRetryValues(), -1);
    EXPECT_EQ(firstRecord(s), "HYS03 SaveRetryValues called on a statement without retry clause");
    EXPECT_EQ(s.Break(), 0);
    EXPECT_EQ(s.Fetch(), -1);
    EXPECT_EQ(firstRecord(s), "HY010 Function sequence error - Fetch called out of sequence");
    EXPECT_EQ(s.Exec(0, &rows), 0);
}

TEST_F(ExecTest, UnboundParametersAreEachReported) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t WHERE a = :x OR a = ?", 1, 0x3D0), 0);
    int rows = 0;
    EXPECT_EQ(s.Exec(1, &rows), -1);
    char state[6];
    char message[200];
    long native = 0;
    ASSERT_EQ(s.GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(state) + " " + message, "HYS05 Parameter number 2 not bound before exec");
    ASSERT_EQ(s.GetDiagRec(2, state, &native, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(state) + " " + message, "HYS05 Parameter 'x' not bound before exec");
    ASSERT_EQ(s.BindInteger(0, 2), 0);
    ASSERT_EQ(s.BindInteger(1, 3), 0);
    ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
    EXPECT_EQ(fetchAll(s), (std::vector<int>{2, 3}));
}

TEST_F(ExecTest, TheTreeIsReusedAfterBreakAndCachedPerCompany) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t", 1, 0x3D0), 0);
    int rows = 0;
    ASSERT_EQ(s.Exec(1, &rows), 0);
    const SQLExecTree *first = s.GetExecTreeForTest();
    ASSERT_EQ(s.Break(), 0);
    std::string trace = SQLCapturedTrace(SQLLogger::StmtCacheStats, [&] { EXPECT_EQ(s.Exec(1, &rows), 0); });
    EXPECT_NE(trace.find("Reuse current execution tree."), std::string::npos) << trace;
    EXPECT_EQ(s.GetExecTreeForTest(), first);
    for (int company = 2; company <= 7; ++company) {
        ASSERT_EQ(s.Break(), 0);
        ASSERT_EQ(s.Exec(company, &rows), 0);
    }
    EXPECT_EQ(asked.size(), 7u);
    // Companies 2 to 6 wait in the cache; the tree for 1 was destroyed by the sixth.
    ASSERT_EQ(s.Break(), 0);
    trace = SQLCapturedTrace(SQLLogger::StmtCacheStats, [&] { EXPECT_EQ(s.Exec(3, &rows), 0); });
    EXPECT_NE(trace.find("Execution tree from cache."), std::string::npos) << trace;
    EXPECT_EQ(asked.size(), 7u);
    EXPECT_EQ(fetchAll(s), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(s.Break(), 0);
    ASSERT_EQ(s.Exec(1, &rows), 0);
    EXPECT_EQ(asked.back(), "t/1");
    EXPECT_EQ(asked.size(), 8u);
}

}  // namespace

namespace {

TEST_F(ExecTest, TheFirstBreakSoftClosesAndTheNextExecPreparesAgain) {
    settings(-1, 30);
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t", 1, 0x3D0), 0);
    int rows = 0;
    ASSERT_EQ(s.Exec(1, &rows), 0);
    ASSERT_EQ(s.Break(), 0);
    EXPECT_EQ(s.GetState(), 4);
    EXPECT_EQ(s.GetExecTreeForTest(), nullptr);  // back in the prepared form's cache
    ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
    EXPECT_EQ(asked.size(), 1u);  // the cached tree came back with the cached form
    EXPECT_EQ(fetchAll(s), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(s.Break(), 0);
    EXPECT_EQ(s.GetState(), 2);  // later breaks wait for the sweep
}

// A searched DELETE runs in the table's driver: without one its execution fails with the
// driver lookup's error.
TEST_F(ExecTest, ADeleteWithoutItsDriverFailsTheExecutionClearly) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("DELETE FROM t WHERE a = 1", 1, 0x3D0), 0);
    int rows = 0;
    EXPECT_EQ(s.Exec(1, &rows), -1);
    EXPECT_EQ(firstRecord(s), "QP999 No server specified in tabledef or server cannot be started");
    EXPECT_EQ(s.GetState(), 2);
    EXPECT_EQ(s.Fetch(), -1);
}

}  // namespace

namespace {

TEST_F(ExecTest, OrderByDescending) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t ORDER BY a DESC", 1, 0x3D0), 0);
    int rows = 0;
    ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
    EXPECT_EQ(fetchAll(s), (std::vector<int>{3, 2, 1}));
}

// RETRY: a retry after row k continues at row k + 1; one after the end stays at the end;
// one before any row changes nothing.
TEST_F(ExecTest, RetryResumesAfterTheSavedRow) {
    SQLStatement s;
    ASSERT_EQ(s.Prepare("SELECT a FROM t ORDER BY a WITH RETRY", 1, 0x3D0), 0);
    EXPECT_EQ(s.RetryClauseType(), SQL_RETRY);
    int rows = 0;
    ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
    EXPECT_EQ(s.Retry(), 0);  // no row delivered yet
    const SQLValueStore *store = nullptr;
    ASSERT_EQ(s.GetValueStoreAddr(0, &store), 0);
    ASSERT_EQ(s.Fetch(), 0);
    EXPECT_EQ(store->value.i, 1);
    ASSERT_EQ(s.SaveRetryValues(), 0);
    ASSERT_EQ(s.Fetch(), 0);
    ASSERT_EQ(s.Retry(), 0) << firstRecord(s);
    EXPECT_EQ(fetchAll(s), (std::vector<int>{2, 3}));
    ASSERT_EQ(s.SaveRetryValues(), 0);  // after the end
    ASSERT_EQ(s.Retry(), 0) << firstRecord(s);
    EXPECT_EQ(s.Fetch(), 100);
}

}  // namespace

namespace {

// A tree whose driver statement is gone at attach is built anew once; when the new one is
// refused as well, the execution fails with the refusal instead of building without end.
TEST_F(ExecTest, AnInvalidTreeIsRebuiltOnceThenReported) {
    for (int invalidLeaves : {1, 5}) {
        SQLRSFetchFactory::Creator creator = SQLRSFetchFactory::Install(nullptr);
        SQLRSFetchFactory::Install([&, creator](const char *name, int company, const auto *hints) {
            SQLRSFetch *leaf = creator(name, company, hints);
            static_cast<SQLRSMemFetch *>(leaf)->invalidAtAttach = static_cast<int>(leaves.size()) <= invalidLeaves;
            return leaf;
        });
        leaves.clear();
        asked.clear();
        SQLStatement s;
        // Texts of their own: the first statement's form and trees wait in the cache.
        ASSERT_EQ(s.Prepare(invalidLeaves == 1 ? "SELECT a FROM t" : "SELECT a, b FROM t", 1, 0x3D0), 0);
        int rows = 0;
        if (invalidLeaves == 1) {
            ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
            EXPECT_EQ(fetchAll(s), (std::vector<int>{1, 2, 3}));
        } else {
            EXPECT_EQ(s.Exec(1, &rows), -1);
            EXPECT_EQ(firstRecord(s), "QP999 the driver no longer knows the statement");
            EXPECT_EQ(s.Fetch(), -1);
        }
        EXPECT_EQ(asked.size(), 2u);
        SQLRSFetchFactory::Install(creator);
    }
}

}  // namespace

namespace {

// REPEAT LAST ROW resumes with the saved row itself; over two keys the later key decides
// among rows equal in the first.
TEST_F(ExecTest, RetryFormsResumeWhereTheirClauseSays) {
    const struct {
        const char *text;
        int savedAfter;
        std::vector<int> resumed;
    } cases[] = {
        {"SELECT a FROM t ORDER BY a WITH RETRY REPEAT LAST ROW", 1, {1, 2, 3}},
        {"SELECT a FROM t ORDER BY a DESC WITH RETRY REPEAT LAST ROW", 2, {2, 1}},
        {"SELECT a, b FROM t ORDER BY b, a WITH RETRY", 1, {2, 3}},
        {"SELECT a, b FROM t ORDER BY b DESC, a DESC WITH RETRY", 1, {2, 1}},
    };
    for (const auto &c : cases) {
        SQLStatement s;
        ASSERT_EQ(s.Prepare(c.text, 1, 0x3D0), 0) << c.text;
        int rows = 0;
        ASSERT_EQ(s.Exec(1, &rows), 0) << firstRecord(s);
        for (int i = 0; i < c.savedAfter; ++i) ASSERT_EQ(s.Fetch(), 0) << c.text;
        ASSERT_EQ(s.SaveRetryValues(), 0) << c.text;
        ASSERT_EQ(s.Fetch(), 0) << c.text;
        ASSERT_EQ(s.Retry(), 0) << firstRecord(s) << " " << c.text;
        EXPECT_EQ(fetchAll(s), c.resumed) << c.text;
    }
}

}  // namespace

namespace {

// Outside ANSI mode the company-number column of a table read in one company is that
// company itself; in ANSI mode it stays the column every row carries.
TEST_F(ExecTest, TheCompanyNumberColumnOfOneCompanyIsItsNumberOutsideAnsiMode) {
    for (int mode : {0x3C0, 0x3D0}) {
        SQLStatement s;
        ASSERT_EQ(s.Prepare(mode == 0x3C0 ? "SELECT _compnr FROM t" : "SELECT company_nr FROM t", 1, mode), 0);
        int rows = 0;
        const std::string trace =
            SQLCapturedTrace(SQLLogger::Tree::Rs, [&] { ASSERT_EQ(s.Exec(4, &rows), 0) << firstRecord(s); });
        const std::string before = trace.substr(0, trace.find("after optimization"));
        EXPECT_EQ(before.find("CompnrColumnRef") == std::string::npos, mode == 0x3C0) << before;
        EXPECT_EQ(fetchAll(s), (std::vector<int>{4, 4, 4}));
    }
}

}  // namespace
