// Three-valued conditions: truth tables, row comparisons, BETWEEN, IN, IS NULL, cost order
// and the values conditions can take on nullified columns.
#include <gtest/gtest.h>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/Visitors/SQLTruthValueSet.h"

using namespace rstest;

namespace {
// An operand that fails when evaluated: proves that a condition stopped before it.
SQLRSSCValueExpr *Explodes() { return new SQLRSSCReinterpretCast(new SQLRSSCRealConst(1e300), JSQL_DATE); }

// Builds a row comparison from two operand lists. The pairs are compared by position, so both
// lists should have the same length.
SQLRSSCSearchCond *Row(std::initializer_list<SQLRSSCValueExpr *> l, SQLCompOperator op,
                       std::initializer_list<SQLRSSCValueExpr *> r) {
    return new SQLRSSCComparison(Exprs(l), op, Exprs(r));
}

// A condition of a fixed cost that records when it is evaluated.
class CostCond : public SQLRSSCSearchCond {
public:
    // The trail is borrowed, not owned: the vector must outlive the condition. The name is the
    // number pushed when this operand is evaluated.
    CostCond(double s, double o, std::vector<int> *trail, int name) : s(s), o(o), trail(trail), name(name) {}
    // The copy writes to the same trail under the same name, so evaluations of a clone are
    // recorded too.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *) const override { return new CostCond(s, o, trail, name); }
    void Prepare(SQLRSPrepareContext *) override {}
    // The answer is TRUE whatever the name, so an AND runs through all its operands and records
    // the full order, while an OR stops after one.
    SQLTruthValue Evaluate() override {
        trail->push_back(name);
        return TV_TRUE;
    }
    void Reset() override {}
    // Sets the outputs instead of adding to them, as callers of Cost expect.
    void Cost(double &a, double &b) const override {
        a = s;
        b = o;
    }
    void AcceptVisit(SQLVisitor &) override {}
    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override {}
    // Claims nothing about nullified columns: any truth value is possible.
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int, IntervalList *) override { return SQLTruthValueSet::All(); }
    // Optimize returns the node to use from then on, and this one stays in place.
    SQLRSSCSearchCond *Optimize() override { return this; }
    void CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override {}
    void Log() const override {}
    void createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) override {}

private:
    // The pair reported by Cost. In the ordering tests below, s weighs first and o breaks ties.
    double s, o;
    std::vector<int> *trail;
    int name;
};
}  // namespace

TEST(SQLRSSCCondition, ThreeValuedLogic) {
    struct Case {
        const char *what;
        // Built when the table is filled and evaluated once, unlike the makers of the expression
        // tests, which are called for each run.
        SQLRSSCSearchCond *condition;
        SQLTruthValue expected;
    };
    // FALSE decides an AND and TRUE decides an OR even beside UNKNOWN. Rows compare pair by pair:
    // (1,NULL)=(2,3) is FALSE because 1 and 2 already differ, but (1,2)<(1,NULL) ties on the first
    // pair and is left UNKNOWN by the second. 2 IN (1,NULL) finds no match but cannot rule out the
    // NULL, so it is UNKNOWN, whereas an empty list gives FALSE even for a NULL operand. A "boom"
    // operand must stay unevaluated, or the row ends in an exception.
    const Case cases[] = {
        {"1=1 AND NULL=1", new SQLRSSCAnd(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Cmp(Null(), SQL_COMP_EQ, Int(1))),
         TV_UNKNOWN},
        {"NULL=1 AND 1=2", new SQLRSSCAnd(Cmp(Null(), SQL_COMP_EQ, Int(1)), Cmp(Int(1), SQL_COMP_EQ, Int(2))),
         TV_FALSE},
        {"NULL=1 OR 1=1", new SQLRSSCOr(Cmp(Null(), SQL_COMP_EQ, Int(1)), Cmp(Int(1), SQL_COMP_EQ, Int(1))), TV_TRUE},
        {"NULL=1 OR 1=2", new SQLRSSCOr(Cmp(Null(), SQL_COMP_EQ, Int(1)), Cmp(Int(1), SQL_COMP_EQ, Int(2))),
         TV_UNKNOWN},
        {"NOT (NULL=1)", new SQLRSSCNot(Cmp(Null(), SQL_COMP_EQ, Int(1))), TV_UNKNOWN},
        {"NOT (1=2)", new SQLRSSCNot(Cmp(Int(1), SQL_COMP_EQ, Int(2))), TV_TRUE},
        {"1=2 AND boom", new SQLRSSCAnd(Cmp(Int(1), SQL_COMP_EQ, Int(2)), Cmp(Explodes(), SQL_COMP_EQ, Int(0))),
         TV_FALSE},
        {"1=1 OR boom", new SQLRSSCOr(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Cmp(Explodes(), SQL_COMP_EQ, Int(0))), TV_TRUE},
        {"(1,NULL)=(1,2)", Row({Int(1), Null()}, SQL_COMP_EQ, {Int(1), Int(2)}), TV_UNKNOWN},
        {"(1,NULL)=(2,3)", Row({Int(1), Null()}, SQL_COMP_EQ, {Int(2), Int(3)}), TV_FALSE},
        {"(1,NULL)<>(2,3)", Row({Int(1), Null()}, SQL_COMP_NE, {Int(2), Int(3)}), TV_TRUE},
        {"(1,NULL)<(2,0)", Row({Int(1), Null()}, SQL_COMP_LT, {Int(2), Int(0)}), TV_TRUE},
        {"(1,2)<(1,NULL)", Row({Int(1), Int(2)}, SQL_COMP_LT, {Int(1), Null()}), TV_UNKNOWN},
        {"(1,2)<=(1,2)", Row({Int(1), Int(2)}, SQL_COMP_LE, {Int(1), Int(2)}), TV_TRUE},
        {"(1,2)<(1,2)", Row({Int(1), Int(2)}, SQL_COMP_LT, {Int(1), Int(2)}), TV_FALSE},
        {"(2,boom)>(1,0)", Row({Int(2), Explodes()}, SQL_COMP_GT, {Int(1), Int(0)}), TV_TRUE},
        {"2 BETWEEN 3 AND boom", new SQLRSSCBetween(Exprs({Int(2)}), Exprs({Int(3)}), Exprs({Explodes()})), TV_FALSE},
        {"2 BETWEEN 1 AND NULL", new SQLRSSCBetween(Exprs({Int(2)}), Exprs({Int(1)}), Exprs({Null()})), TV_UNKNOWN},
        {"NULL BETWEEN 1 AND 3", new SQLRSSCBetween(Exprs({Null()}), Exprs({Int(1)}), Exprs({Int(3)})), TV_UNKNOWN},
        {"2 BETWEEN 2 AND 2", new SQLRSSCBetween(Exprs({Int(2)}), Exprs({Int(2)}), Exprs({Int(2)})), TV_TRUE},
        {"(1,5) BETWEEN (1,2) AND (1,4)",
         new SQLRSSCBetween(Exprs({Int(1), Int(5)}), Exprs({Int(1), Int(2)}), Exprs({Int(1), Int(4)})), TV_FALSE},
        {"2 IN (1,NULL)", new SQLRSSCInSet(Int(2), Exprs({Int(1), Null()})), TV_UNKNOWN},
        {"2 IN (NULL,2)", new SQLRSSCInSet(Int(2), Exprs({Null(), Int(2)})), TV_TRUE},
        {"2 IN (2,boom)", new SQLRSSCInSet(Int(2), Exprs({Int(2), Explodes()})), TV_TRUE},
        {"NULL IN (1,2)", new SQLRSSCInSet(Null(), Exprs({Int(1), Int(2)})), TV_UNKNOWN},
        {"NULL IN ()", new SQLRSSCInSet(Null(), Exprs({})), TV_FALSE},
        {"NULL IS NULL", new SQLRSSCIsNull(Null()), TV_TRUE},
        {"1 IS NULL", new SQLRSSCIsNull(Int(1)), TV_FALSE},
        {"'a' = 'a  '", Cmp(Str("a"), SQL_COMP_EQ, Str("a  ")), TV_TRUE},
        {"'a' < 'b'", Cmp(Str("a"), SQL_COMP_LT, Str("b")), TV_TRUE},
    };
    for (const Case &c : cases) EXPECT_EQ(Eval(c.condition), c.expected) << c.what;
}

// IS NULL looks at the operand as a whole, and an array counts as not NULL whatever it holds.
TEST(SQLRSSCCondition, IsNullOfAnArrayIsFalseEvenWithTheNullFlag) {
    SQLParameter array;
    array.SetType(JSQL_STRING, 3, 2);
    // Sets the element count before the elements are addressed.
    array.GetValueStore()->SetDimension(2);
    for (int i = 0; i < 2; ++i) array.GetValueStore()->Element(i).SetNull();
    // Sets the flag on the array itself, on top of its two NULL elements. Neither may turn the
    // answer to TRUE.
    array.GetValueStore()->SetNull();
    EXPECT_EQ(Eval(new SQLRSSCIsNull(new SQLRSSCParameterRef(&array))), TV_FALSE);
}

// An exception from an operand leaves the condition usable: the second round must fail in the same
// way, not return a value left over from the first.
TEST(SQLRSSCCondition, DataErrorsPassThroughAndTheNextEvaluationStartsAfresh) {
    SQLRSSCSearchCond *c = Cmp(Explodes(), SQL_COMP_EQ, Int(0));
    SQLRSPrepareContext context;
    // Prepared once for both evaluations, as in a query that evaluates one condition for many
    // rows.
    c->Prepare(&context);
    for (int i = 0; i < 2; ++i) {
        try {
            c->Evaluate();
            // Records the failure without returning, so the loop finishes and the delete below
            // still runs. FAIL would leave the function here.
            ADD_FAILURE() << "no exception";
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "22003");
        }
    }
    delete c;
}

// AND evaluates cheap operands first, and its own cost counts later operands for less, since they
// are reached less often.
TEST(SQLRSSCCondition, AndOrdersOperandsByCostAndWeighsThem) {
    std::vector<int> trail;
    auto *list = new pSQLRSSCSearchCondList;
    // The written order is 1, 2, 3 with costs (0,3), (1,1) and (0,1). Sorted by the first number
    // and then the second, it becomes 3, 1, 2.
    list->Append(new CostCond(0, 3, &trail, 1));
    list->Append(new CostCond(1, 1, &trail, 2));
    list->Append(new CostCond(0, 1, &trail, 3));
    // The returned pointer replaces the original, because Optimize may hand back a different node.
    SQLRSSCSearchCond *c = (new SQLRSSCAnd(list))->Optimize();
    c->Evaluate();
    // All operands are TRUE, so each one ran and the trail is the complete order.
    EXPECT_EQ(trail, (std::vector<int>{3, 1, 2}));
    double s = 0, o = 0;
    c->Cost(s, o);
    // The numbers fit weights of 1, 1/2 and 1/4 in sorted order. The one operand with a first cost
    // comes last: 1 * 1/4 = 0.25.
    EXPECT_DOUBLE_EQ(s, 0.25);
    // In the same way 1 * 1 + 3 * 1/2 + 1 * 1/4 = 2.75. The written order would give a different
    // sum, so this also depends on the sort.
    EXPECT_DOUBLE_EQ(o, 2.75);
    delete c;
}

// Ties must keep the order in which the query was written, so the sort by cost has to be stable.
TEST(SQLRSSCCondition, EqualCostsKeepTheWrittenOrder) {
    std::vector<int> trail;
    auto *list = new pSQLRSSCSearchCondList;
    // Even names cost (0,1) and odd names (1,1), which makes two groups of four equal costs.
    for (int i = 0; i < 8; ++i) list->Append(new CostCond(i % 2, 1, &trail, i));
    SQLRSSCSearchCond *c = (new SQLRSSCOr(list))->Optimize();
    // OR of TRUE operands stops at the first.
    c->Evaluate();
    // Operand 0 is in the cheap group and was written first, so it is the one evaluated.
    EXPECT_EQ(trail, (std::vector<int>{0}));
    // Both conditions write to this trail, so it is emptied before the AND runs.
    trail.clear();
    // A new list, since the first one now belongs to the OR.
    auto *conj = new pSQLRSSCSearchCondList;
    for (int i = 0; i < 8; ++i) conj->Append(new CostCond(i % 2, 1, &trail, i));
    SQLRSSCSearchCond *a = (new SQLRSSCAnd(conj))->Optimize();
    a->Evaluate();
    // The cheap even names come before the odd ones, and inside each group the names still rise.
    // The AND shows all eight, which the OR could not.
    EXPECT_EQ(trail, (std::vector<int>{0, 2, 4, 6, 1, 3, 5, 7}));
    delete c;
    delete a;
}

// AND takes over the operands of a nested AND, while OR keeps a nested OR as one operand.
TEST(SQLRSSCCondition, AndFlattensNestedAnds) {
    auto *ab = new SQLRSSCAnd(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Cmp(Int(2), SQL_COMP_EQ, Int(2)));
    // From here on ab is in the hands of abc and is not used or deleted by itself.
    auto *abc = new SQLRSSCAnd(ab, Cmp(Int(3), SQL_COMP_EQ, Int(3)));
    // Two operands from ab and one more make a flat list of 3.
    EXPECT_EQ(abc->Operands()->NrElements(), 3);
    auto *orNode = new SQLRSSCOr(new SQLRSSCOr(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Cmp(Int(1), SQL_COMP_EQ, Int(1))),
                                 Cmp(Int(1), SQL_COMP_EQ, Int(1)));
    // The nested OR stays whole, so there are 2 operands and not 3.
    EXPECT_EQ(orNode->Operands()->NrElements(), 2);
    delete abc;
    delete orNode;
}

// A set holds the truth values a condition may take. And, Or and Not apply the three-valued
// operator to each combination of members.
TEST(SQLRSSCCondition, TruthValueSets) {
    auto set = [](std::initializer_list<SQLTruthValue> values) {
        SQLTruthValueSet s;
        for (auto v : values) s.Insert(v);
        return s;
    };
    // UNKNOWN AND FALSE is FALSE, the single combination.
    EXPECT_EQ(set({TV_UNKNOWN}).And(set({TV_FALSE})), set({TV_FALSE}));
    // TRUE OR FALSE is TRUE and UNKNOWN OR FALSE is UNKNOWN, so both values stay possible.
    EXPECT_EQ(set({TV_TRUE, TV_UNKNOWN}).Or(set({TV_FALSE})), set({TV_TRUE, TV_UNKNOWN}));
    // With no member there is nothing to negate, so the empty set stays empty.
    EXPECT_EQ(set({}).Not(), set({}));
    // TRUE turns into FALSE, while UNKNOWN is its own negation.
    EXPECT_EQ(set({TV_TRUE, TV_UNKNOWN}).Not(), set({TV_FALSE, TV_UNKNOWN}));
}

// Predicts the truth values a condition can have when certain columns are NULL, without evaluating
// it: the conditions are not even prepared.
TEST(SQLRSSCCondition, PossibleValuesOnNullifiedColumns) {
    IntervalList nullified;
    // Columns 3 to 5 are nullified, so c4 is surely NULL while c1 may hold anything.
    nullified.Append(Interval<int>(3, 5));
    struct Case {
        const char *what;
        SQLRSSCSearchCond *condition;
        // The truth values are distinct bits, so a set is written as their union.
        int expected;
    };
    // In (c4,c1) = (1,2) the first pair is UNKNOWN. The second can still make the whole FALSE but
    // cannot make it TRUE; for <> the same reasoning leaves UNKNOWN or TRUE. Constants are not
    // compared: 1 IN (2,3) is reported as TRUE or FALSE although it can be just FALSE, so the set
    // may be wider than the real outcome. An empty IN list is FALSE whatever the operand.
    const Case cases[] = {
        {"c4 IS NULL", new SQLRSSCIsNull(Col(4)), TV_TRUE},
        {"c4 IS NOT NULL", new SQLRSSCNot(new SQLRSSCIsNull(Col(4))), TV_FALSE},
        {"c1 IS NULL", new SQLRSSCIsNull(Col(1)), TV_TRUE | TV_FALSE},
        {"1 IS NULL", new SQLRSSCIsNull(Int(1)), TV_FALSE},
        {"c4 = 1", Cmp(Col(4), SQL_COMP_EQ, Int(1)), TV_UNKNOWN},
        {"(c4,c1) = (1,2)", Row({Col(4), Col(1)}, SQL_COMP_EQ, {Int(1), Int(2)}), TV_UNKNOWN | TV_FALSE},
        {"(c4,c1) <> (1,2)", Row({Col(4), Col(1)}, SQL_COMP_NE, {Int(1), Int(2)}), TV_UNKNOWN | TV_TRUE},
        {"(c1,c4) < (1,2)", Row({Col(1), Col(4)}, SQL_COMP_LT, {Int(1), Int(2)}), TV_UNKNOWN | TV_TRUE | TV_FALSE},
        {"1 BETWEEN c4 AND 2", new SQLRSSCBetween(Exprs({Int(1)}), Exprs({Col(4)}), Exprs({Int(2)})),
         TV_FALSE | TV_UNKNOWN},
        {"c1 IN ()", new SQLRSSCInSet(Col(1), Exprs({})), TV_FALSE},
        {"1 IN (2,3)", new SQLRSSCInSet(Int(1), Exprs({Int(2), Int(3)})), TV_TRUE | TV_FALSE},
        {"c1 IN (c4)", new SQLRSSCInSet(Col(1), Exprs({Col(4)})), TV_UNKNOWN},
        {"c4 = 1 OR c1 = 1", new SQLRSSCOr(Cmp(Col(4), SQL_COMP_EQ, Int(1)), Cmp(Col(1), SQL_COMP_EQ, Int(1))),
         TV_UNKNOWN | TV_TRUE},
    };
    for (const Case &c : cases) {
        // Bits turns the set into the integer form used in the table.
        EXPECT_EQ(c.condition->PossibleValuesOnNullifiedCols(0, &nullified).Bits(), c.expected) << c.what;
        delete c.condition;
    }
}

// Tells whether a condition consists of equalities between the columns below a boundary and those
// from it on. Here the boundary is 2, so columns 0 and 1 form the left side.
TEST(SQLRSSCCondition, EquiJoinConditions) {
    SQLRSSCSearchCond *eq = Cmp(Col(1), SQL_COMP_EQ, Col(3));
    // The same equality written the other way round does not qualify: the left-side column has to
    // come first.
    SQLRSSCSearchCond *reversed = Cmp(Col(3), SQL_COMP_EQ, Col(1));
    // An AND qualifies when its parts do. Column 2 is the first one of the right side.
    SQLRSSCSearchCond *both = new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_EQ, Col(2)), Cmp(Col(1), SQL_COMP_EQ, Col(4)));
    EXPECT_TRUE(eq->IsEqSearchCondition(2));
    EXPECT_FALSE(reversed->IsEqSearchCondition(2));
    EXPECT_TRUE(both->IsEqSearchCondition(2));
    // The columns are on the proper sides, but the operator is not equality.
    SQLRSSCSearchCond *less = Cmp(Col(1), SQL_COMP_LT, Col(3));
    EXPECT_FALSE(less->IsEqSearchCondition(2));
    delete less;
    delete eq;
    delete reversed;
    delete both;
}
