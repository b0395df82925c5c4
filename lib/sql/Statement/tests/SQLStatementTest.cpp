// The statement object's states, refusals and their records, binding and describing,
// close and reset, and its trace lines.
#include <gtest/gtest.h>

#include <cstring>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLStatementFixture.h"

namespace {

// Holds one named parameter and two result columns, so slot 0 is the only valid parameter number
// and 0 and 1 the only valid column numbers. The tests of binding, describing and limits count on
// both.
constexpr const char *kSelect = "SELECT a, b FROM t AS SET WITH :n ROWS";
constexpr const char *kUpdate = "UPDATE t SET a = 1 WHERE a = 2";

// The failed preparation sits between the two constructions on purpose: if it drew a number from
// the id sequence, the second id would be more than one above the first.
TEST_F(StatementTest, IdsIncreaseByOneAlsoAcrossFailedPreparations) {
    SQLStatement first;
    first.Prepare("SELECT FROM", 1, 0x3D0);
    SQLStatement second;
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
}

TEST_F(StatementTest, NewStatementRefusesDescribeAndClose) {
    SQLStatement statement;
    // An unlikely start value shows whether a refused call writes its output: it must still be -7
    // after both counting calls have failed.
    int count = -7;
    // The initialisers run in the order written, so all four calls are made while the array is
    // built. Close comes last, which is why the record read after the loop is the one from Close;
    // moving a case changes the text expected there.
    struct Case {
        const char *name;
        int result;
    } cases[] = {
        {"NumParameters", statement.NumParameters(&count)},
        {"NumResultCols", statement.NumResultCols(&count)},
        {"BindNull", statement.BindNull(0)},
        {"Close", statement.Close()},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, -1) << c.name;
    EXPECT_EQ(count, -7);
    EXPECT_EQ(firstRecord(statement), "HY010 Function sequence error - Close called out of sequence");
    const SQLSelectStarTableList *tables = nullptr;
    EXPECT_EQ(statement.GetSelectStarTables(&tables), -1);
    EXPECT_EQ(firstRecord(statement), "HY010 Function sequence error - GetSelectStarTables  called out of sequence");
}

TEST_F(StatementTest, PreparedSelectDescribesItsParameters) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0) << firstRecord(statement);
    EXPECT_EQ(statement.GetState(), 2);
    EXPECT_EQ(statement.GetPrepareMode(), 0x3D0);
    int count = -1;
    ASSERT_EQ(statement.NumParameters(&count), 0);
    EXPECT_EQ(count, 1);
    const char *name = nullptr;
    SQLType type = JSQL_UNDEFINED;
    ASSERT_EQ(statement.GetParameterDesc(0, &name, &type), 0);
    EXPECT_STREQ(name, "n");
    EXPECT_EQ(type, JSQL_INTEGER);
    // Starts as a different kind from the expected one, so the check passes only if the call
    // really writes its answer.
    SQLStmtType kind = SQL_STMT_DELETE;
    ASSERT_EQ(statement.GetStatementType(&kind), 0);
    EXPECT_EQ(kind, SQL_STMT_SELECT);
    // A null output pointer is accepted: the call succeeds and leaves no diagnostic record.
    EXPECT_EQ(statement.NumParameters(nullptr), 0);
    EXPECT_EQ(firstRecord(statement), "");
}

// With one slot, -1 and 1 are the nearest numbers outside the range on either side.
TEST_F(StatementTest, ParameterNumbersOutsideTheSlotsAreRefused) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    EXPECT_EQ(statement.BindNull(-1), -1);
    EXPECT_EQ(firstRecord(statement), "HYS02 Invalid parameter number -1");
    EXPECT_EQ(statement.BindNull(1), -1);
    EXPECT_EQ(firstRecord(statement), "HYS02 Invalid parameter number 1");
    // Two binds have failed by now, yet there is no record 2: a failing call replaces the earlier
    // records instead of adding to them. The successful bind that follows empties the list, so
    // record 1 is gone as well.
    EXPECT_EQ(statement.GetDiagRec(2, nullptr, nullptr, nullptr, 10, nullptr, nullptr), 100);
    EXPECT_EQ(statement.BindNull(0), 0);
    EXPECT_EQ(statement.GetDiagRec(1, nullptr, nullptr, nullptr, 10, nullptr, nullptr), 100);
}

TEST_F(StatementTest, BindingChecksTypeAndRange) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    EXPECT_EQ(statement.BindInteger(0, 5), 0);
    // Slot 0 is an INTEGER, so this value is wrong in both type and range. The range error is the
    // one reported, which fixes the order of the two checks; the date 3 is in range and so gets as
    // far as the type error.
    EXPECT_EQ(statement.BindTimestamp(0, -1), -1);
    EXPECT_EQ(firstRecord(statement), "22501 Timestamp -1 is out of range. It should be at least 0");
    EXPECT_EQ(statement.BindDate(0, 3), -1);
    EXPECT_EQ(firstRecord(statement), "QP010 Parameter 'n' should be of type INTEGER instead of type DATE");
}

TEST_F(StatementTest, UntypedParameterNamesItsNumber) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare("SELECT a FROM t WHERE a = ?", 3, 0x3D0), 0) << firstRecord(statement);
    // Preset to a non-null text, because an unnamed parameter must have its name overwritten with
    // null.
    const char *name = "x";
    SQLType type = JSQL_INTEGER;
    ASSERT_EQ(statement.GetParameterDesc(0, &name, &type), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(statement.BindString(0, reinterpret_cast<const unsigned char *>("x"), 1), -1);
    // The string is refused in either case, but this text applies only when no type was derived
    // for the parameter. The message counts from 1, so slot 0 is reported as parameter number 1.
    if (type == JSQL_UNDEFINED) {
        EXPECT_EQ(firstRecord(statement), "QP010 No appropriate type could be derived for parameter number 1");
    }
}

TEST_F(StatementTest, NonCursorStatementsRefuseColumnCalls) {
    SQLStatement statement;
    // Only the one known refusal skips the test; a preparation that fails with any other record
    // fails it.
    if (statement.Prepare(kUpdate, 3, 0x3D0) != 0) {
        ASSERT_EQ(firstRecord(statement), "QP999 This statement form is not prepared yet");
        GTEST_SKIP() << "UPDATE and DELETE are not prepared yet";
    }
    int count = -1;
    // Counting the columns is still allowed for an UPDATE and gives 0, unlike the calls below that
    // address a column or the row buffer.
    ASSERT_EQ(statement.NumResultCols(&count), 0);
    EXPECT_EQ(count, 0);
    const SQLColumnDescriptor *descriptor = nullptr;
    // Column 0 and the impossible 5 and -1 all get the same record, so the statement kind is
    // checked before the column number.
    for (int column : {0, 5, -1}) {
        EXPECT_EQ(statement.GetColumnDescriptor(column, &descriptor), -1);
        EXPECT_EQ(firstRecord(statement),
                  "07005 Prepared statement is not a cursor specification - invalid call to GetColumnDescriptor");
    }
    EXPECT_EQ(statement.GetSelectTarget(0, nullptr, nullptr), -1);
    EXPECT_EQ(firstRecord(statement),
              "07005 Prepared statement is not a cursor specification - invalid call to DescribeResultCol");
    // Size 0 is accepted for a SELECT, so the refusal here comes from the statement kind and not
    // from the value.
    EXPECT_EQ(statement.SetBufferSize(0), -1);
    EXPECT_EQ(firstRecord(statement),
              "07005 Prepared statement is not a cursor specification - invalid call to SetBufferSize");
}

TEST_F(StatementTest, ColumnNumbersBeyondTheResultAreRefused) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    int count = -1;
    ASSERT_EQ(statement.NumResultCols(&count), 0);
    ASSERT_EQ(count, 2);
    const SQLColumnDescriptor *descriptor = nullptr;
    ASSERT_EQ(statement.GetColumnDescriptor(1, &descriptor), 0);
    EXPECT_STREQ(descriptor->name, "b");
    EXPECT_EQ(descriptor->type, JSQL_STRING);
    EXPECT_EQ(statement.GetSelectTarget(0, nullptr, nullptr), 0);
    // Columns count from 0, so the count itself, here 2, is the first number past the end.
    EXPECT_EQ(statement.GetColumnDescriptor(count, &descriptor), -1);
    EXPECT_EQ(firstRecord(statement), "HYS01 Invalid column numnber " + std::to_string(count));
    EXPECT_EQ(statement.GetSelectTarget(count, nullptr, nullptr), -1);
    EXPECT_EQ(firstRecord(statement), "HYS01 Invalid column number " + std::to_string(count));
}

TEST_F(StatementTest, BufferSizeAndTimeOut) {
    SQLStatement statement;
    // The time out can be set before any preparation, with the same limit as afterwards: negative
    // values are refused and 0 is the lowest accepted.
    EXPECT_EQ(statement.SetTimeOut(-5), -1);
    EXPECT_EQ(firstRecord(statement), "HYS04 Invalid time out value -5");
    EXPECT_EQ(statement.SetTimeOut(0), 0);
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    EXPECT_EQ(statement.SetBufferSize(-1), -1);
    EXPECT_EQ(firstRecord(statement), "HYS04 Invalid buffer size -1");
    EXPECT_EQ(statement.SetBufferSize(0), 0);
    EXPECT_EQ(statement.SetTimeOut(-5), -1);
    EXPECT_EQ(statement.SetTimeOut(0), 0);
}

TEST_F(StatementTest, SyntaxErrorKeepsItsLineAndLeavesStateOne) {
    SQLStatement statement;
    // A good preparation comes first so that the failing one has something to undo: state,
    // original id and the session's registration must all fall back, not just stay unset.
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    int line = 0;
    EXPECT_EQ(statement.Prepare("SELECT a FROM t\nWHERE\nAND", 3, 0x3D0), -1);
    EXPECT_EQ(firstRecord(statement, &line), "42I00 Unexpected token 'AND'");
    EXPECT_EQ(line, 3);
    EXPECT_EQ(statement.GetState(), 1);
    EXPECT_EQ(statement.GetOriginalId(), 0u);
    EXPECT_FALSE(SQLStatement::SessionHasStatements(3));
}

TEST_F(StatementTest, UnknownTableIsAnErrorAnswerNotACrash) {
    SQLStatement statement;
    EXPECT_EQ(statement.Prepare("SELECT a FROM nosuch", 3, 0x3D0), -1);
    // Only the presence of a record is required here, not its wording.
    EXPECT_NE(firstRecord(statement), "");
    EXPECT_EQ(statement.Prepare(nullptr, 3, 0x3D0), -1);
    EXPECT_EQ(statement.GetState(), 1);
}

TEST_F(StatementTest, CloseResetsAndRefusesASecondTime) {
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare(kSelect, 3, 0x3D0), 0);
    EXPECT_TRUE(SQLStatement::SessionHasStatements(3));
    EXPECT_EQ(statement.Close(), 0);
    EXPECT_EQ(statement.GetState(), 1);
    EXPECT_FALSE(SQLStatement::SessionHasStatements(3));
    EXPECT_EQ(statement.Close(), -1);
    EXPECT_EQ(firstRecord(statement), "HY010 Function sequence error - Close called out of sequence");
}

TEST_F(StatementTest, TraceLinesOfPrepareAndClose) {
    // The statement lives inside the lambda, so its destructor runs while the trace is still being
    // captured; declared outside, the Destructor line would be missing.
    std::string trace = SQLCapturedTrace(SQLLogger::Interface, [] {
        SQLStatement statement;
        statement.Prepare("SELECT a FROM t", 4, 976);
        // The text has no parameters, so even number 0 is out of range, which gives the -1 in the
        // expected trace.
        statement.BindNull(0);
        statement.Close();
    });
    // Each line is searched for from the start of the trace, so presence is checked but not order.
    // The fragments begin at the closing bracket, leaving out whatever is printed before it.
    for (const char *line :
         {"] SQLStatement::Constructor\n", "] SQLStatement::Prepare( SessionId=4 Mode=976 )\n",
          "StatementText:\nSELECT a FROM t\n", "] SQLStatement::Prepare() returns 0\n",
          "] SQLStatement::BindNull( ParameterNumber=0)\n", "] SQLStatement::BindNull() returns -1\n",
          "] SQLStatement::Close()\n", "] SQLStatement::Close() returns 0\n", "] SQLStatement::Destructor\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

// The semantic-tree traces of a prepare: the parsed tree, the resolved tree, its select
// targets and the tables selected whole, here the one locked FOR UPDATE.
TEST_F(StatementTest, PrepareTracesTheTreesTheSelectTargetsAndTheStarTables) {
    std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [] {
        SQLStatement statement;
        statement.Prepare("SELECT a FROM t FOR UPDATE", 1, 0);
    });
    const std::string parsed = "SQL validated tree after parse:\n";
    const std::string resolved = "SQL validated tree after resolving column names:\n";
    const size_t afterParse = trace.find(parsed), afterResolving = trace.find(resolved);
    ASSERT_NE(afterParse, std::string::npos) << trace;
    ASSERT_NE(afterResolving, std::string::npos) << trace;
    EXPECT_LT(afterParse, afterResolving);
    // The resolved select list shows its items, the FOR UPDATE columns after the selected one
    // (the company number is column 3: t's added rcd_utc is counted, not selected).
    const std::string projection =
        "Projection:\n"
        "      ColumnRef(0,0),\n"
        "      ColumnRef(0,0),\n"
        "      ColumnRef(0,1),\n"
        "      CompnrColumnRef(0,3)\n";
    // The search starts at the resolved tree's heading, so a projection printed for the parsed
    // tree cannot satisfy it.
    EXPECT_NE(trace.find(projection, afterResolving), std::string::npos) << trace;
    // Target 0 is the column the text selects; 1 to 3 come from FOR UPDATE, which adds t.a again
    // although it is already selected.
    const std::string lists =
        "SQL Select targets:\n"
        "   [0] t.a (derived)\n"
        "   [1] t.a (derived)\n"
        "   [2] t.b (derived)\n"
        "   [3] t._compnr (derived)\n"
        "SQL Select star tables:\n"
        "    Name: t ForUpdate: 1\n";
    EXPECT_NE(trace.find(lists, afterResolving), std::string::npos) << trace;
}

// A token beyond the scanner's 16384 bytes fails its statement; the next statement on the
// same statement object parses from a clean scanner.
TEST_F(StatementTest, AStatementAfterATooLongTokenParsesCleanly) {
    SQLStatement statement;
    // One byte over the limit: 16385 against 16384.
    const std::string tooLong = "SELECT " + std::string(16385, 'x') + " FROM t";
    EXPECT_EQ(statement.Prepare(tooLong.c_str(), 1, 0), -1);
    EXPECT_EQ(firstRecord(statement), "42I00 Token too long: a single token may not exceed 16384 bytes");
    // The columns are named in the reverse of the table's order, so finding b at position 0 shows
    // that the result follows this select list.
    ASSERT_EQ(statement.Prepare("SELECT b, a FROM t WHERE a = 1", 1, 0), 0) << firstRecord(statement);
    int columns = 0;
    ASSERT_EQ(statement.NumResultCols(&columns), 0);
    EXPECT_EQ(columns, 2);
    const SQLColumnDescriptor *first = nullptr;
    ASSERT_EQ(statement.GetColumnDescriptor(0, &first), 0);
    EXPECT_STREQ(first->name, "b");
}

}  // namespace
