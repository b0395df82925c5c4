// The comparison rules and the predicates' type and array checks.
#include <gtest/gtest.h>

#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCComparisonTypeRules.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {

// Checks how the two sides of a comparison settle on one type, first in the rules themselves and
// then in whole predicates. ScanComparisonRules is fed two sets of possible types and reports a
// common type, an ambiguity or no rule. The predicates are built by hand from columns, constants
// and parameters and passed to Validate(), which checks array use before types, returns the first
// error or an empty string, and frees the predicate. Where a parameter takes part, its type
// afterwards shows which rule was applied.
struct ScanCase {
    uint32_t left, right;
    SQLVTSCScanResult result;
    // JSQL_UNDEFINED in the rows whose result is not SQL_SCAN_FOUND.
    SQLType type;
};

// Several shared types do not by themselves make a pair ambiguous: kIntConst against itself shares
// five types and settles on INTEGER. Two sides that both allow kAll are ambiguous, but kAll
// against a set with REAL, INTEGER and DATE gives REAL.
TEST(SQLVTSCComparisonRules, ScanFindsTheCommonType) {
    constexpr uint32_t kAll = 0x77F;
    // A side with five possible types. The other side narrows it: against DATE alone the scan
    // finds DATE.
    constexpr uint32_t kIntConst =
        JSQL_INTEGER | JSQL_DATE | JSQL_TIMESTAMP | JSQL_INTERVAL_DAYS | JSQL_INTERVAL_SECONDS;
    const ScanCase cases[] = {
        {JSQL_REAL, JSQL_REAL, SQL_SCAN_FOUND, JSQL_REAL},
        {JSQL_REAL, JSQL_INTEGER, SQL_SCAN_FOUND, JSQL_REAL},
        {JSQL_INTEGER, JSQL_REAL, SQL_SCAN_FOUND, JSQL_REAL},
        {JSQL_INTEGER, JSQL_INTEGER, SQL_SCAN_FOUND, JSQL_INTEGER},
        {JSQL_DATE, JSQL_DATE, SQL_SCAN_FOUND, JSQL_DATE},
        {JSQL_TIMESTAMP, JSQL_TIMESTAMP, SQL_SCAN_FOUND, JSQL_TIMESTAMP},
        {JSQL_INTERVAL_DAYS, JSQL_INTERVAL_DAYS, SQL_SCAN_FOUND, JSQL_INTERVAL_DAYS},
        {JSQL_INTERVAL_SECONDS, JSQL_INTERVAL_SECONDS, SQL_SCAN_FOUND, JSQL_INTERVAL_SECONDS},
        {JSQL_STRING, JSQL_STRING, SQL_SCAN_FOUND, JSQL_STRING},
        {JSQL_RAW, JSQL_RAW, SQL_SCAN_FOUND, JSQL_RAW},
        {kIntConst, JSQL_DATE, SQL_SCAN_FOUND, JSQL_DATE},
        {kIntConst, kIntConst, SQL_SCAN_FOUND, JSQL_INTEGER},
        {JSQL_REAL | JSQL_INTEGER | JSQL_DATE, kAll, SQL_SCAN_FOUND, JSQL_REAL},
        {kAll, kAll, SQL_SCAN_AMBIGUOUS, JSQL_UNDEFINED},
        {JSQL_STRING, JSQL_INTEGER, SQL_SCAN_NO_RULE, JSQL_UNDEFINED},
        {JSQL_ML_STRING, JSQL_ML_STRING, SQL_SCAN_NO_RULE, JSQL_UNDEFINED},
        {JSQL_BLOB, JSQL_BLOB, SQL_SCAN_NO_RULE, JSQL_UNDEFINED},
    };
    for (const ScanCase &c : cases) {
        // The scan takes the sets by pointer, so each row gets its own.
        SQLTypeSet l(c.left), r(c.right);
        SQLType type = JSQL_UNDEFINED;
        EXPECT_EQ(ScanComparisonRules(&l, &r, &type), c.result) << c.left << " vs " << c.right;
        EXPECT_EQ(type, c.type) << c.left << " vs " << c.right;
    }
}

// The relation has a direction: INTEGER passes for REAL, but REAL does not pass for INTEGER. A
// DATE passes for a number, yet not for a TIMESTAMP.
TEST(SQLVTSCComparisonRules, SubOrDowncastableTypes) {
    EXPECT_TRUE(IsSubOrDowncastableType(JSQL_INTEGER, JSQL_REAL));
    EXPECT_TRUE(IsSubOrDowncastableType(JSQL_DATE, JSQL_REAL));
    EXPECT_TRUE(IsSubOrDowncastableType(JSQL_INTERVAL_SECONDS, JSQL_INTEGER));
    EXPECT_TRUE(IsSubOrDowncastableType(JSQL_STRING, JSQL_STRING));
    EXPECT_FALSE(IsSubOrDowncastableType(JSQL_REAL, JSQL_INTEGER));
    EXPECT_FALSE(IsSubOrDowncastableType(JSQL_STRING, JSQL_REAL));
    EXPECT_FALSE(IsSubOrDowncastableType(JSQL_DATE, JSQL_TIMESTAMP));
}

// The row takes over the values, and the predicate built from it takes over the row, so the tests
// free neither.
SQLVTSCRowValueConstr *Row(std::initializer_list<SQLVTSCValueExpr *> values) {
    auto *row = new SQLVTSCGenericRowValueConstr;
    for (SQLVTSCValueExpr *v : values) row->Append(v);
    return row;
}

// Takes ownership of cond, which must come from new.
std::string Validate(SQLVTSCSearchCond *cond) {
    // Both checks share one lambda, so an array error ends it and the types are not looked at. The
    // exception stops in SyntaxErrorOf, which is why the delete below is reached after a refusal
    // too.
    std::string error = SyntaxErrorOf([&] {
        cond->ValidateArrayUsage();
        cond->ValidateTypes();
    });
    delete cond;
    return error;
}

TEST(SQLVTSCPredicateTyping, ComparisonsTypeOrRefuse) {
    // Declared outside the predicate, because its type is read after Validate() has deleted the
    // reference to it.
    SQLParameter p;
    EXPECT_EQ(
        Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_INTEGER)}), SQL_OP_LT, Row({new SQLVTSCParameterRef(&p)}))),
        "");
    // The first rule that fits is INTEGER against REAL: the parameter is a REAL that admits integers.
    EXPECT_EQ(p.GetType(), JSQL_REAL);
    EXPECT_TRUE(p.IntegerAllowed());
    EXPECT_EQ(Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_STRING)}), SQL_OP_HASH_GE,
                                             Row({MakeColumn(JSQL_INTEGER)}))),
              "42T01 Incompatible types for comparison operator '#>='");
    // Depth 3 against a plain column is refused even for '=', the one operator here that accepts
    // arrays of equal depth.
    EXPECT_EQ(
        Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_INTEGER, 3)}), SQL_OP_EQ, Row({MakeColumn(JSQL_INTEGER)}))),
        "42I48 Cannot compare array values with non-array values or array values of different depth");
    EXPECT_EQ(Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_INTEGER, 3)}), SQL_OP_EQ,
                                             Row({MakeColumn(JSQL_INTEGER, 3)}))),
              "");
    // The depths agree here, so it is the operator that is refused, with a different error from
    // the one for unequal depths.
    EXPECT_EQ(Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_INTEGER, 3)}), SQL_OP_GT,
                                             Row({MakeColumn(JSQL_INTEGER, 3)}))),
              "42I49 Array values can only be compared for equality");
    // A date column compared with an integer constant: the constant is read as a day number.
    EXPECT_EQ(Validate(new SQLVTSCComparison(Row({MakeColumn(JSQL_DATE), MakeColumn(JSQL_STRING)}), SQL_OP_EQ,
                                             Row({new SQLVTSCIntegerConst(7)}))),
              "");
}

// Each predicate reports a type conflict with its own state: BETWEEN 42T02, INRANGE 42T23, LIKE
// 42T05 and IN 42T03. LIKE also tells which of its operands is wrong, the escape character
// included.
TEST(SQLVTSCPredicateTyping, OtherPredicates) {
    SQLParameter p;
    EXPECT_EQ(Validate(new SQLVTSCBetween(Row({MakeColumn(JSQL_STRING)}), Row({MakeColumn(JSQL_INTEGER)}),
                                          Row({MakeColumn(JSQL_INTEGER)}))),
              "42T02 Incompatible types for BETWEEN operator");
    EXPECT_EQ(Validate(new SQLVTSCInRange(Row({MakeColumn(JSQL_STRING)}), Row({MakeColumn(JSQL_INTEGER)}),
                                          Row({MakeColumn(JSQL_INTEGER)}))),
              "42T23 Incompatible types for INRANGE operator");
    // The parameter is typed from the REAL column it is compared with, not from the INTEGER upper
    // bound.
    EXPECT_EQ(Validate(new SQLVTSCBetween(Row({MakeColumn(JSQL_REAL)}), Row({new SQLVTSCParameterRef(&p)}),
                                          Row({MakeColumn(JSQL_INTEGER)}))),
              "");
    EXPECT_EQ(p.GetType(), JSQL_REAL);
    // The depths differ here too, but BETWEEN reports that arrays allow equality only, not the
    // unequal depth.
    EXPECT_EQ(Validate(new SQLVTSCBetween(Row({MakeColumn(JSQL_INTEGER, 2)}), Row({MakeColumn(JSQL_INTEGER)}),
                                          Row({MakeColumn(JSQL_INTEGER)}))),
              "42I49 Array values can only be compared for equality");
    // The null is an absent escape character; it is skipped, and the left operand is the one
    // reported.
    EXPECT_EQ(Validate(new SQLVTSCLike(MakeColumn(JSQL_INTEGER), MakeColumn(JSQL_STRING), nullptr, true)),
              "42T05 Invalid type for left operand of LIKE operator. Type STRING expected");
    EXPECT_EQ(Validate(new SQLVTSCLike(MakeColumn(JSQL_STRING), MakeColumn(JSQL_RAW), nullptr, true)),
              "42T05 Invalid type for right operand of LIKE operator. Type STRING expected");
    EXPECT_EQ(Validate(new SQLVTSCLike(MakeColumn(JSQL_STRING), MakeColumn(JSQL_STRING), MakeColumn(JSQL_DATE), true)),
              "42T05 Invalid type for escape character of LIKE operator. Type STRING expected");
    // The list is checked as a whole: 1 fits the INTEGER column, but the STRING column after it is
    // enough to refuse the predicate. A REAL element beside an INTEGER one is accepted below.
    EXPECT_EQ(Validate(new SQLVTSCInSet(MakeColumn(JSQL_INTEGER),
                                        Row({new SQLVTSCIntegerConst(1), MakeColumn(JSQL_STRING)}))),
              "42T03 Incompatible types for IN operator");
    EXPECT_EQ(
        Validate(new SQLVTSCInSet(MakeColumn(JSQL_INTEGER), Row({new SQLVTSCIntegerConst(1), MakeColumn(JSQL_REAL)}))),
        "");
    EXPECT_EQ(Validate(new SQLVTSCInSet(MakeColumn(JSQL_INTEGER, 2), Row({MakeColumn(JSQL_INTEGER)}))),
              "42I48 Cannot compare array values with non-array values or array values of different depth");
    // A second parameter is needed because p was typed above. IS NULL has no other operand to take
    // a type from, so an untyped parameter stays ambiguous.
    SQLParameter q;
    EXPECT_EQ(Validate(new SQLVTSCIsNull(new SQLVTSCParameterRef(&q))),
              "42T26 Value expression in IS NULL predicate has ambiguous type");
    EXPECT_EQ(Validate(new SQLVTSCIsNull(new SQLVTSCIntegerConst(0))), "");
}

}  // namespace
