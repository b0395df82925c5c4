// Run-time forms of row comparisons: how BETWEEN, INRANGE and the hash orderings split into
// equalities, BETWEENs and plain comparisons.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

// Each case builds a condition tree, lets CreateRS turn it into its run-time form and compares a
// squeezed trace of that form with the expected text. The operands come from row(), and runTime()
// takes over the finished condition and frees it. All column references point to this one
// descriptor, which outlives every tree because it stands at namespace scope.
const SQLColumnDescriptor kColumn("c", JSQL_INTEGER, TV_TRUE, 1);

// A row of column references (negative numbers, column -n - 1) and integer constants.
SQLVTSCRowValueConstr *row(std::vector<int> values) {
    auto *made = new SQLVTSCGenericRowValueConstr;
    // With -v - 1, the value -1 gives column 0 and -2 gives column 1; 0 and above are constants,
    // so a negative constant cannot be written here.
    for (int v : values)
        made->Append(v < 0 ? static_cast<SQLVTSCValueExpr *>(new SQLVTSCColumnRef(0, -v - 1, &kColumn))
                           : new SQLVTSCIntegerConst(v));
    return made;
}

// The run-time trace without blanks and column descriptors.
std::string runTime(SQLVTSCSearchCond *condition) {
    // Owning the condition here frees it on the "none" return too; the run-time form, declared
    // later, is destroyed before it.
    std::unique_ptr<SQLVTSCSearchCond> owned(condition);
    SQLStatementExecContext context{0x3D0, 0, 1};
    std::unique_ptr<SQLRSSCSearchCond> made(owned->CreateRS(&context));
    if (!made) return "none";
    std::string text = SQLCapturedTrace(SQLLogger::Always, [&made] { made->Log(); });
    std::string squeezed;
    for (char c : text)
        if (c != ' ' && c != '\n') squeezed += c;
    squeezed = std::regex_replace(squeezed, std::regex(R"(,ColumnDescriptor\([^)]*\))"), "");
    // Constants lose their wrapper and then run together in the trace: 3 followed by 4 reads as
    // 34.
    squeezed = std::regex_replace(squeezed, std::regex(R"(IntegerConst\(Int:(\d+)\))"), "$1");
    return squeezed;
}

TEST(SQLVTSCCreateRS, RowComparisonsSplitAsTheirOperatorsSay) {
    struct Case {
        // A function rather than a tree, so the condition is built only when its case runs and
        // runTime() becomes its sole owner.
        const char *name;
        std::function<SQLVTSCSearchCond *()> make;
        std::string expected;
    } cases[] = {
        {"scalar BETWEEN", [] { return new SQLVTSCBetween(row({-1}), row({1}), row({3})); },
         "Between(ColumnRef(0,0)BETWEEN1AND3)"},
        {"BETWEEN with an equal constant prefix",
         [] {
             // Both bounds start with 1, so column 0 must equal 1 and only column 1 keeps a range,
             // 2 to 5.
             return new SQLVTSCBetween(row({-1, -2}), row({1, 2}), row({1, 5}));
         },
         "And(ComparisonColumnRef(0,0)EQUAL1Between(ColumnRef(0,1)BETWEEN2AND5))"},
        {"BETWEEN with bounds of unequal length",
         [] {
             // The lower bound covers one position and the upper bound two, so no single BETWEEN
             // fits: column 0 is compared with 1, and the pair of columns with (3, 4).
             return new SQLVTSCBetween(row({-1, -2}), row({1}), row({3, 4}));
         },
         "And(ComparisonColumnRef(0,0)GREATER_THAN_OR_EQUAL1ComparisonColumnRef(0,0)ColumnRef(0,1)LESS_THAN_OR_"
         "EQUAL34)"},
        {"BETWEEN that is all equalities", [] { return new SQLVTSCBetween(row({-1}), row({7}), row({7})); },
         "ComparisonColumnRef(0,0)EQUAL7"},
        {"INRANGE, lower bound longer",
         [] {
             // After the shared 1 the upper bound has nothing left, so column 1 is limited from
             // below only.
             return new SQLVTSCInRange(row({-1, -2}), row({1, 2}), row({1}));
         },
         "And(ComparisonColumnRef(0,0)EQUAL1ComparisonColumnRef(0,1)GREATER_THAN_OR_EQUAL2)"},
        {"INRANGE, one position", [] { return new SQLVTSCInRange(row({-1}), row({1}), row({3})); },
         "Between(ColumnRef(0,0)BETWEEN1AND3)"},
        {"hash ordering per position",
         [] {
             // Positions are compared one by one, not in row order: (0, 5) precedes (1, 2) as a
             // row, yet fails here because 5 is not less than 2.
             return new SQLVTSCComparison(row({-1, -2}), SQL_OP_HASH_LT, row({1, 2}));
         },
         "And(ComparisonColumnRef(0,0)LESS_THAN1ComparisonColumnRef(0,1)LESS_THAN2)"},
        {"plain row comparison",
         [] {
             return new SQLVTSCComparison(row({-1, -2}), SQL_OP_LE, row({1, 2}));
         },
         "ComparisonColumnRef(0,0)ColumnRef(0,1)LESS_THAN_OR_EQUAL12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTime(c.make()), c.expected);
    }
}

}  // namespace
