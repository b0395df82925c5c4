// Structural equality of value expressions: the same kind, equal by that kind's rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const cols[] = {&colB, &colA};
const SQLDDTable tableT{"t", cols, 2, {nullptr, nullptr}, nullptr};
// Parse mode for the rows using syntax such as CAST, EXTRACT or SUBSTRING with FROM; the others
// are parsed with mode 0.
constexpr int kAnsi = 0x10;

// The expected answer has to hold in both directions, so a row never needs a mirrored twin.
struct SameCase {
    const char *first;
    const char *second;
    int mode;
    bool same;
};

class SameExpressionTest : public testing::Test {
protected:
    SameExpressionTest() { dictionary.Table(tableT); }
    // Whether the two select items of "SELECT first, second FROM t" are the same, both ways.
    testing::AssertionResult sameItems(const SameCase &c) {
        // Both expressions go into one statement, for example "SELECT a + b, b + a FROM t". Two
        // question marks therefore become two separate parameters of the same statement.
        const std::string text = std::string("SELECT ") + c.first + ", " + c.second + " FROM t";
        // Declared before root so that it is destroyed after the tree that was parsed with it.
        SQLVTreeData data;
        std::unique_ptr<SQLVTNode> root;
        try {
            // The comparison works on the tree as parsed; no resolve or prepare step follows, so
            // the operands need not make sense for the columns of t.
            root.reset(SQLParse(text.c_str(), c.mode, &data));
        } catch (const SQLException &e) {
            // A row that does not parse is reported with its state and message instead of ending
            // the test, so the remaining rows still run.
            return testing::AssertionFailure() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
        // Walks down from the root to the projection. The cast in the loop relies on each node
        // above the projection having a single child, which limits this helper to simple SELECT
        // statements.
        SQLVTNode *node = root.get();
        while (!dynamic_cast<SQLVTProject *>(node)) node = static_cast<SQLVTSingleChild *>(node)->GetChild();
        const SQLVTSelectList *list = static_cast<SQLVTProject *>(node)->GetSelectList();
        const SQLVTSCValueExpr *a = list->GetItem(0)->GetValueExpr(), *b = list->GetItem(1)->GetValueExpr();
        if (!a || !b) return testing::AssertionFailure() << "not expressions";
        // The comparison is a method of the left operand, so each kind has its own rule and the
        // two directions can run different code. Asymmetry is reported before the expected answer
        // is looked at.
        const bool ab = a->IsSameValueExpr2(b), ba = b->IsSameValueExpr2(a);
        if (ab != ba) return testing::AssertionFailure() << "not symmetric";
        if (ab != c.same) return testing::AssertionFailure() << (ab ? "same" : "not same");
        return testing::AssertionSuccess();
    }
    SQLDictionaryDouble dictionary;
};

// Equality is structural, not mathematical: a + b differs from b + a, the integer 1 from the real
// 1.0, and 'x' from 'x ' with a trailing space. Named parameters match by name, while two question
// marks never match, nor do two equal SUM calls. Parentheses leave no trace, and an omitted part,
// such as the FOR length, differs from a given one.
TEST_F(SameExpressionTest, EachKindByItsRule) {
    const SameCase cases[] = {
        {"a + b", "a + b", 0, true},
        {"a + b", "b + a", 0, false},
        {"a + b", "a - b", 0, false},
        {"a * 2 & b", "a * 2 & b", 0, true},
        {"a / 2", "a \\ 2", 0, false},
        {"'x'", "'x'", 0, true},
        {"'x'", "'y'", 0, false},
        {"'x'", "'x '", 0, false},
        {"x'0a'", "x'0a'", 0, true},
        {"x'0a'", "x'0b'", 0, false},
        {"1", "1", 0, true},
        {"1", "2", 0, false},
        {"1", "1.0", 0, false},
        {"1.5", "1.5", 0, true},
        {"DATE '2001-02-03'", "DATE '2001-02-03'", 0, true},
        {"DATE '2001-02-03'", "DATE '2001-02-04'", 0, false},
        {"TIMESTAMP '2001-02-03 04:05:06'", "TIMESTAMP '2001-02-03 04:05:06'", 0, true},
        {"INTERVAL '5' DAY", "INTERVAL '5' DAY", kAnsi, true},
        {"?", "?", 0, false},
        {":p", ":p", 0, true},
        {":p", ":q", 0, false},
        {"a(2)", "a(2)", 0, true},
        {"a(2)", "b(2)", 0, false},
        {"a[1]", "a[1]", 0, true},
        {"a[1]", "a[2]", 0, false},
        {"'abc'(2; 1)", "'abc'(2; 1)", 0, true},
        {"SUBSTRING(b FROM 1)", "SUBSTRING(b FROM 1 FOR 5)", kAnsi, false},
        {"SUBSTRING(b FROM 1 FOR 5)", "SUBSTRING(b FROM 1 FOR 5)", kAnsi, true},
        {"TRIM(b)", "TRIM(b)", 0, true},
        {"TRIM('x' FROM b)", "TRIM(b)", 0, false},
        {"TRIM(LEADING 'x' FROM b)", "TRIM(TRAILING 'x' FROM b)", 0, false},
        {"CAST(a AS VARCHAR(5))", "CAST(a AS VARCHAR(5))", kAnsi, true},
        {"CAST(a AS VARCHAR(5))", "CAST(a AS VARCHAR(6))", kAnsi, false},
        {"CAST(a AS VARCHAR(5))", "CAST(a AS CHAR(5))", kAnsi, false},
        {"EXTRACT(YEAR FROM a)", "EXTRACT(YEAR FROM a)", kAnsi, true},
        {"EXTRACT(YEAR FROM a)", "EXTRACT(MONTH FROM a)", kAnsi, false},
        {"UPPER(b)", "UPPER(b)", kAnsi, true},
        {"UPPER(b)", "LOWER(b)", kAnsi, false},
        {"CONVERT_TZ(a, 'UTC', 'CET')", "CONVERT_TZ(a, 'UTC', 'CET')", 0, true},
        {"CONVERT_TZ(a, 'UTC', 'CET')", "CONVERT_TZ(a, 'CET', 'UTC')", 0, false},
        {"ML_ONE_LANG(b, '2')", "ML_ONE_LANG(b, '2')", 0, true},
        {"ML_ONE_LANG(b, '2')", "ML_ONE_LANG(b, '3')", 0, false},
        {"ML_ONE_LANG(b, '2')", "ML_LANG_OF(b, '2')", 0, false},
        {"ML_ONE_LANG(b)", "ML_ONE_LANG(b)", 0, true},
        {"SUM(a)", "SUM(a)", 0, false},
        {"(a + b)", "a + b", 0, true},
    };
    // The assertion result carries its own reason, such as "not symmetric", and the pair of texts
    // is added to it.
    for (const SameCase &c : cases) EXPECT_TRUE(sameItems(c)) << c.first << " / " << c.second;
}

// Resolved references compare by level and column number alone. The second reference has another
// descriptor, with a different name and type, and still counts as the same column.
TEST(SQLVTSCSameExpression, ColumnReferencesByLevelAndNumber) {
    SQLColumnDescriptor integer("x", JSQL_INTEGER, TV_TRUE, 1), text("y", JSQL_STRING, TV_TRUE, 1);
    SQLVTSCColumnRef ref(0, 1, &integer), sameColumn(0, 1, &text), otherLevel(-1, 1, &integer),
        otherColumn(0, 2, &integer);
    EXPECT_TRUE(ref.IsSameValueExpr2(&sameColumn));
    EXPECT_FALSE(ref.IsSameValueExpr2(&otherLevel));
    EXPECT_FALSE(ref.IsSameValueExpr2(&otherColumn));
    SQLVTSCIntegerConst one(1);
    // A column reference and a constant are of different kinds, so the answer is false from either
    // side.
    EXPECT_FALSE(ref.IsSameValueExpr2(&one));
    EXPECT_FALSE(one.IsSameValueExpr2(&ref));
}

// The helper accepts null for an operand that was left out: two absent operands are the same, an
// absent and a present one differ in either order, and an object is the same as itself.
TEST(SQLVTSCSameExpression, OperandsMayBeAbsentOrOneObject) {
    SQLVTSCIntegerConst one(1);
    SQLVTSCIntervalDaysConst days(1);
    EXPECT_TRUE(SQLVTSCIsSameOperand(nullptr, nullptr));
    EXPECT_FALSE(SQLVTSCIsSameOperand(&one, nullptr));
    EXPECT_FALSE(SQLVTSCIsSameOperand(nullptr, &one));
    EXPECT_TRUE(SQLVTSCIsSameOperand(&one, &one));
    // An interval constant is an integer constant of the same value.
    EXPECT_TRUE(SQLVTSCIsSameOperand(&one, &days));
}
}  // namespace
