// Preparing in ANSI mode refuses a restricted company number beside an unrestricted one,
// once, and a failed preparation leaves the statement ready for the next text.
#include <gtest/gtest.h>

#include "sql/Statement/tests/SQLStatementFixture.h"

namespace {

TEST_F(StatementTest, AnsiCompanyNumberSetsAreCheckedOnPrepare) {
    SQLStatement statement;
    EXPECT_EQ(statement.Prepare("SELECT t.a FROM t, u WHERE t.company_nr = 1", 1, 0x3D0), -1);
    EXPECT_EQ(firstRecord(statement),
              "42I89 The company_nr column of 't' is restricted, while the company_nr column of 'u' is not "
              "restricted, which is not allowed in ANSI parse mode");
    EXPECT_EQ(statement.Prepare("SELECT t.a FROM t, u WHERE t.company_nr = 1 AND u.company_nr = 2", 1, 0x3D0), 0);
    int columns = 0;
    EXPECT_EQ(statement.NumResultCols(&columns), 0);
    EXPECT_EQ(columns, 1);
}

}  // namespace
