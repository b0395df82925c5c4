// The exception family's states, numbers and messages, the number-to-state map and the catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Exception/SQLException.h"
#include "sql/Exception/SQLStateCatalogue.h"
#include "sql/Logger/SQLLogger.h"

namespace {
// One row of the table: how to make the exception and what it must report. The label goes into the
// failure output, since many rows share a state or a number.
struct Expected {
    const char *what;
    // Returns the base by value, so a subclass object is cut down to its SQLException part.
    // Nothing tested is lost, because state, number and message are all kept in the base.
    std::function<SQLException()> make;
    const char *state;
    int number;
    const char *message;
};
}  // namespace

// The rows pin the rule for messages. A state alone gives an empty message; a state with a number
// gives the number's text; an empty message also falls back to that text, so 302 with SQLString()
// reads "SQL syntax not correct". A text that is given wins over the number's own.
TEST(SQLException, StateNumberAndMessageOfEveryClass) {
    const Expected cases[] = {
        {"state only", [] { return SQLException("HY010"); }, "HY010", 304, ""},
        {"state and number", [] { return SQLException("22000", 313); }, "22000", 313, "Query time out error"},
        {"empty message", [] { return SQLException("42I04", 302, SQLString()); }, "42I04", 302,
         "SQL syntax not correct"},
        {"message", [] { return SQLException("42I04", 302, SQLString("Unknown table 'x'")); }, "42I04", 302,
         "Unknown table 'x'"},
        {"number only", [] { return SQLException(505); }, "QP999", 505,
         "No server specified in tabledef or server cannot be started"},
        {"long state", [] { return SQLException("HYS0012345", 0); }, "HYS00", 0, ""},
        {"kfx 313", [] { return SQLExKFXError(313); }, "QP999", 313, "Query time out error"},
        {"kfx 325", [] { return SQLExKFXError(325); }, "22025", 325, "SQL: Invalid escape sequence"},
        {"syntax", [] { return SQLExSyntaxError("42I46", SQLString("Unexpected end of statement"), 3); }, "42I46", 302,
         "Unexpected end of statement"},
        {"syntax empty", [] { return SQLExSyntaxError("42I00", SQLString(), 1); }, "42I00", 302,
         "SQL syntax not correct"},
        {"cardinality", [] { return SQLExCardinalityViolation(); }, "21000", 310, "SQL: Cardinality violation"},
        {"data", [] { return SQLExDataException(205); }, "22000", 205, "Out of range"},
        {"datetime", [] { return SQLExDEDatetimeFieldOverflow(); }, "22008", 205, "Out of range"},
        {"division", [] { return SQLExDEDivisionByZero(); }, "22012", 306, "SQL: Division by zero"},
        {"truncation", [] { return SQLExDEStringDataRightTruncation(); }, "22001", 307, "SQL: String truncation"},
        {"substring", [] { return SQLExDESubstringError(); }, "22011", 309, "SQL: Substring error"},
        {"trim", [] { return SQLExDETrimError(); }, "22027", 317, "SQL: Trim error"},
        {"length", [] { return SQLExDEStringDataLengthMismatch(); }, "22026", 315, "String data, length mismatch"},
        {"kelo", [] { return SQLExKelo(217); }, "QP000", 217, "Role file corrupt"},
        {"file", [] { return SQLExFileIOError(); }, "QP020", 311, "SQL: File IO error"},
        {"parameter", [] { return SQLExInvalidParameterType(); }, "QP010", 312, "SQL: Invalid parameter type"},
        {"raw", [] { return SQLExZeroLengthRawBound(); }, "QP011", 316, "Bound RAW value of zero length"},
        {"token", [] { return SQLExUnknownNetWorkToken(SQLString("token 99")); }, "QP511", 511, "token 99"},
        {"unsupported", [] { return SQLExUnsupported(SQLString("no LIKE")); }, "QP999", 215, "no LIKE"},
        {"reprepare", [] { return SQLExReprepareRequested(SQLString("schema")); }, "QP999", 0, "schema"},
        {"exec tree", [] { return SQLExInvalidExecTree(SQLString("session")); }, "QP999", 0, "session"},
    };
    for (const auto &c : cases) {
        // The copy has its own message, so the pointer from GetMessageText stays valid until the
        // end of the loop body.
        const SQLException e = c.make();
        EXPECT_STREQ(e.GetSQLState(), c.state) << c.what;
        EXPECT_EQ(e.GetKFXError(), c.number) << c.what;
        EXPECT_STREQ(e.GetMessageText()->GetString(), c.message) << c.what;
    }
}

// Handlers rely on this hierarchy: SQLExFileIOError must reach a handler for SQLExKelo, and a
// division by zero one for SQLExDataException.
TEST(SQLException, SubclassesAreCaughtAsTheirBases) {
    try {
        throw SQLExFileIOError();
    } catch (const SQLExKelo &e) {
        // Copying to the base drops the subclass but keeps the state.
        SQLException copy = e;
        EXPECT_STREQ(copy.GetSQLState(), "QP020");
    }
    EXPECT_THROW(throw SQLExDEDivisionByZero(), SQLExDataException);
}

// The first seven rows are the whole map. 313, 308 and 0 stand for numbers without an entry and
// must fall back to QP999.
TEST(SQLExKFXError, NumberToStateMap) {
    struct Case {
        int number;
        const char *state;
    };
    const Case cases[] = {{306, "22012"}, {307, "22001"}, {309, "22011"}, {310, "21000"}, {317, "22027"},
                          {319, "22019"}, {325, "22025"}, {313, "QP999"}, {308, "QP999"}, {0, "QP999"}};
    for (const auto &c : cases) EXPECT_STREQ(SQLExKFXError(c.number).GetSQLState(), c.state) << c.number;
}

// With the Eval flag set, two of the three conditions write a line. SQLExUnsupported traces under
// the Tree flag and stays silent, so the expected output starts with 'b'.
TEST(SQLExEngineCondition, TraceLineOnlyWithItsFlag) {
    // The logger made below lives on this test's stack, so the earlier instance is kept and put
    // back before the test returns; otherwise later tests would log through a dead object.
    SQLLogger *previous = SQLLogger::_instance;
    SQLRuntime::ClientResources().kelo_sql_trace = SQLLogger::Eval::Rs;
    SQLLogger logger;
    SQLLogger::SetInstance(&logger);
    // Capturing has to start before the exceptions are made, because their constructors write the
    // lines; nothing is thrown in this test.
    testing::internal::CaptureStderr();
    SQLExUnsupported unsupported(SQLString("a"));
    SQLExInvalidExecTree invalid(SQLString("b"));
    SQLExReprepareRequested reprepare(SQLString("c"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SQLExInvalidExecTree thrown with reason 'b'\nSQLExReprepareRequested thrown with reason 'c'\n");
    SQLLogger::SetInstance(previous);
    // Puts the client resources back to their defaults, so the trace flag does not leak into later
    // tests.
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
}

// 198 rows share 161 states, so a state can have several messages and does not identify a row by
// itself. Adding or removing a row means changing these counts.
TEST(SQLStateCatalogue, EveryRowAndStateWithExactTexts) {
    const auto entries = SQLStateCatalogue::Entries();
    EXPECT_EQ(entries.size(), 198u);
    std::set<std::string> states;
    for (const auto &entry : entries) {
        // SQLException keeps five characters of a state, so a longer entry here could not match
        // what an exception reports.
        EXPECT_EQ(std::strlen(entry.state), 5u) << entry.state;
        states.insert(entry.state);
    }
    EXPECT_EQ(states.size(), 161u);
    // Looks for a row where both the state and the fragment match. Stopping at the first row of
    // the state would miss the other messages of a state with several rows.
    auto messageOf = [&](const char *state, const char *fragment) {
        for (const auto &entry : entries)
            if (std::strcmp(entry.state, state) == 0 && std::strstr(entry.message, fragment)) return true;
        return false;
    };
    // The texts keep their own spelling.
    EXPECT_TRUE(messageOf("HYS01", "\"Invalid column numnber \""));
    // Fragments match exactly, including quotes, doubled blanks and misspellings, so correcting a
    // text in the catalogue fails here.
    EXPECT_TRUE(messageOf("42T07", "Expextected type INTEGER"));
    EXPECT_TRUE(messageOf("23000", "\"Domain contraint on column \""));
    EXPECT_TRUE(messageOf("HY010", "GetSelectStarTables  called out of sequence"));
    EXPECT_TRUE(messageOf("42I21", "non grouped query'\""));
    EXPECT_TRUE(messageOf("QP501", "\"No more memory\""));
}
