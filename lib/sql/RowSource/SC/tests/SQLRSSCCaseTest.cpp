// CASE and COALESCE: first match wins and nothing after it is evaluated, NULL operands and
// WHEN values, result attributes, NULL by depth, weighted costs, nullified columns, traces.
#include <gtest/gtest.h>

#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"

using namespace rstest;

namespace {
using Clause = SQLRSSCCase::WhenClause;
// Wraps a REAL constant, used where a result has to mix with INTEGER or serve as a fallback
// branch.
SQLRSSCValueExpr *Real(double v) { return new SQLRSSCRealConst(v); }
// An INTEGER that fails when evaluated: proves that it was not.
SQLRSSCValueExpr *Explodes() { return new SQLRSSCModulo(Int(1), Int(0)); }
// Fails as soon as it is evaluated, because its left operand is the failing modulo. Placed after a
// TRUE condition, it shows that the search stopped there.
SQLRSSCSearchCond *ExplodingCond() { return Cmp(Explodes(), SQL_COMP_EQ, Int(1)); }
// NULL = 1 is UNKNOWN, so this is a condition that is neither TRUE nor FALSE and must not select
// its THEN.
SQLRSSCSearchCond *Unknown() { return Cmp(Null(), SQL_COMP_EQ, Int(1)); }

// Keeps the clauses in the order written, which matters because CASE takes the first match in list
// order.
SQLRSSCCase::WhenClauseList *Clauses(std::initializer_list<Clause *> items) {
    auto *l = new SQLRSSCCase::WhenClauseList;
    for (Clause *c : items) l->Append(c);
    return l;
}
// A clause has three slots: WHEN value, WHEN condition and THEN. A simple CASE fills the value and
// leaves the condition null. A null THEN is allowed and stands for NULL.
Clause *When(SQLRSSCValueExpr *v, SQLRSSCValueExpr *then) { return new Clause(v, nullptr, then); }
// For a searched CASE the condition slot is filled and the value slot stays null.
Clause *If(SQLRSSCSearchCond *c, SQLRSSCValueExpr *then) { return new Clause(nullptr, c, then); }
// A COALESCE operand is a clause with nothing but a THEN, which lets COALESCE share the clause
// list of CASE.
Clause *Op(SQLRSSCValueExpr *then) { return new Clause(nullptr, nullptr, then); }
// Wraps each operand in its own clause, so COALESCE(a, b) becomes a two-clause list in the same
// order.
SQLRSSCCoalesce *Coalesce(std::initializer_list<SQLRSSCValueExpr *> operands) {
    auto *l = new SQLRSSCCase::WhenClauseList;
    for (auto *e : operands) l->Append(Op(e));
    return new SQLRSSCCoalesce(l);
}
}  // namespace

// Each row runs through Value, which evaluates the expression in a projection and in a filter,
// over two leaf modes, and compares the answers before returning the text checked here.
TEST(SQLRSSCCase, EdgeCases) {
    struct Case {
        const char *what;
        // A maker and not a finished expression: Value calls it four times, and each run deletes
        // the tree it was given.
        ExprMaker make;
        // Typed text as the harness prints it, so "I:1" and "R:1" differ although the numbers are
        // equal.
        const char *expected;
    };
    // Column 0 of the default row is 7 and column 2 is 'abc'. Several rows look alike but end
    // differently: a matched clause without THEN gives NULL and does not fall through to ELSE 2,
    // while a NULL operand matches no WHEN, not even a NULL one, and does reach ELSE. In the last
    // row the STRING 'x' cannot become the INTEGER that the ELSE branch calls for, hence
    // QP999/215.
    const Case cases[] = {
        {"simple: first match wins, the rest unevaluated",
         [] {
             // 7 matches the first WHEN. The second WHEN, its THEN and the ELSE would each raise
             // 22012/306, so the answer 1 shows that none of them ran.
             return new SQLRSSCSimpleCase(Col(0), Clauses({When(Int(7), Int(1)), When(Explodes(), Explodes())}),
                                          Explodes());
         },
         "I:1"},
        {"simple: no match gives ELSE",
         [] { return new SQLRSSCSimpleCase(Col(0), Clauses({When(Int(8), Int(1))}), Int(2)); }, "I:2"},
        {"simple: no match without ELSE is NULL",
         [] { return new SQLRSSCSimpleCase(Col(0), Clauses({When(Int(8), Int(1))}), nullptr); }, "N"},
        {"simple: NULL operand gives ELSE even with a NULL WHEN",
         [] { return new SQLRSSCSimpleCase(Null(), Clauses({When(Null(), Int(1))}), Int(2)); }, "I:2"},
        {"simple: a NULL WHEN never matches",
         [] {
             // The NULL WHEN is passed over without ending the search, so the next clause still
             // compares 7 with 7 and gives 3.
             return new SQLRSSCSimpleCase(Col(0), Clauses({When(Null(), Int(1)), When(Int(7), Int(3))}), nullptr);
         },
         "I:3"},
        {"simple: a matched clause without THEN is NULL",
         [] { return new SQLRSSCSimpleCase(Col(0), Clauses({When(Int(7), nullptr)}), Int(2)); }, "N"},
        {"simple: 'abc' matches 'abc  '",
         [] { return new SQLRSSCSimpleCase(Col(2, StrColumn()), Clauses({When(Str("abc  "), Int(1))}), Int(2)); },
         "I:1"},
        {"searched: first TRUE wins",
         [] {
             // 7 < 0 is FALSE and 7 > 0 is TRUE, so the second THEN gives 2. The third condition,
             // its THEN and the ELSE would fail if touched.
             return new SQLRSSCSearchedCase(
                 Clauses({If(Cmp(Col(0), SQL_COMP_LT, Int(0)), Int(1)), If(Cmp(Col(0), SQL_COMP_GT, Int(0)), Int(2)),
                          If(ExplodingCond(), Explodes())}),
                 Explodes());
         },
         "I:2"},
        {"searched: an UNKNOWN condition gives ELSE",
         [] { return new SQLRSSCSearchedCase(Clauses({If(Unknown(), Int(1))}), Int(2)); }, "I:2"},
        {"searched: THEN 1 ELSE 2.5 is REAL",
         [] { return new SQLRSSCSearchedCase(Clauses({If(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Int(1))}), Real(2.5)); },
         "R:1"},
        {"coalesce skips NULLs and stops",
         [] {
             // NULL is skipped, 1 is taken, and the failing third operand is not reached.
             return Coalesce({Null(), Int(1), Explodes()});
         },
         "I:1"},
        {"coalesce of NULLs",
         [] {
             // Running out of operands gives NULL, not an error.
             return Coalesce({Null(), Null()});
         },
         "N"},
        {"coalesce mixes INTEGER and REAL",
         [] {
             // The result type is settled by all the operands, not by the one chosen: 4 wins, but
             // the REAL 0.5 behind it turns the answer into R:4.
             return Coalesce({Null(), Int(4), Real(0.5)});
         },
         "R:4"},
        {"an operand's error passes",
         [] { return new SQLRSSCSimpleCase(Explodes(), Clauses({When(Int(1), Int(1))}), nullptr); }, "E:22012/306"},
        {"a driver's value that cannot be cast",
         [] { return new SQLRSSCSearchedCase(Clauses({If(Cmp(Int(1), SQL_COMP_EQ, Int(1)), Str("x"))}), Int(1)); },
         "E:QP999/215"},
    };
    // The label tells which row failed, since the loop carries on after a mismatch.
    for (const Case &c : cases) EXPECT_EQ(Value(c.make), c.expected) << c.what;
}

// The descriptor of a CASE is merged from its branches without evaluating anything, so no Prepare
// is needed here.
TEST(SQLRSSCCase, ResultAttributes) {
    SQLColumnDescriptor fixed3("", JSQL_STRING, 3, false, SQL_VARIANCE_FIXED, TV_FALSE, 1);
    SQLColumnDescriptor fixed5("", JSQL_STRING, 5, false, SQL_VARIANCE_FIXED, TV_FALSE, 1);
    SQLColumnDescriptor ml("", JSQL_ML_STRING, 3, true, SQL_VARIANCE_FIXED, TV_FALSE, 1);
    // Builds a new condition on each call, so that no two CASE expressions share one tree.
    auto cond = [] { return Cmp(Col(0), SQL_COMP_EQ, Int(1)); };
    // Both branches are fixed, three long and not nullable, so the merged descriptor keeps all
    // three attributes.
    SQLRSSCSearchedCase same(Clauses({If(cond(), new SQLRSSCColumnRef(0, 1, &fixed3))}),
                             new SQLRSSCColumnRef(0, 2, &fixed3));
    SQLColumnDescriptor d = same.GetColumnDescriptor();
    EXPECT_EQ(d.length, 3u);
    EXPECT_EQ(d.variance, SQL_VARIANCE_FIXED);
    EXPECT_EQ(d.nullable, TV_FALSE);
    // Lengths 3 and 5 merge to the longer, 5. Both branches are fixed, yet the result is VARIABLE
    // because their lengths differ.
    SQLRSSCSearchedCase wider(Clauses({If(cond(), new SQLRSSCColumnRef(0, 1, &fixed3))}),
                              new SQLRSSCColumnRef(0, 2, &fixed5));
    d = wider.GetColumnDescriptor();
    EXPECT_EQ(d.length, 5u);
    EXPECT_EQ(d.variance, SQL_VARIANCE_VARIABLE);
    // A missing ELSE counts as a NULL branch, so the result is nullable although the one THEN is
    // not.
    SQLRSSCSearchedCase noElse(Clauses({If(cond(), new SQLRSSCColumnRef(0, 1, &fixed3))}), nullptr);
    EXPECT_EQ(noElse.GetColumnDescriptor().nullable, TV_TRUE);
    // One ML_STRING branch is enough to make the whole result ML_STRING and to set its multibyte
    // flag.
    SQLRSSCSearchedCase mixed(Clauses({If(cond(), new SQLRSSCColumnRef(0, 1, &fixed3))}),
                              new SQLRSSCColumnRef(0, 2, &ml));
    d = mixed.GetColumnDescriptor();
    EXPECT_EQ(d.type, JSQL_ML_STRING);
    EXPECT_TRUE(d.mb);
    // COALESCE reports itself nullable even when its operands are non-NULL constants.
    std::unique_ptr<SQLRSSCCoalesce> co(Coalesce({Int(1), Int(2)}));
    EXPECT_EQ(co->GetColumnDescriptor().nullable, TV_TRUE);
}

// When the result type is an array, the NULL of a CASE is an array whose elements are NULL, not a
// single scalar NULL.
TEST(SQLRSSCCase, NullByDepth) {
    SQLColumnDescriptor arr("", JSQL_INTEGER, TV_TRUE, 3);
    SQLRSSCSearchedCase c(Clauses({If(Unknown(), new SQLRSSCColumnRef(0, 0, &arr))}), nullptr);
    SQLMemTable t;
    t.columns = {arr};
    t.AddRow([](SQLValueStore *v) {
        // The dimension comes first, then the elements are filled with 0, 1 and 2.
        v[0].SetDimension(3);
        for (int i = 0; i < 3; ++i) v[0].Element(i).SetInteger(i);
    });
    // Shared because Value hands the same table to the leaf of each of its four runs.
    auto table = std::make_shared<SQLMemTable>(std::move(t));
    // UNKNOWN selects nothing and there is no ELSE. The result still has three elements, each
    // NULL. The filter half of Value passes this row, because IS NULL of an array is FALSE.
    EXPECT_EQ(Value(
                  [&] {
                      return new SQLRSSCSearchedCase(Clauses({If(Unknown(), new SQLRSSCColumnRef(0, 0, &arr))}),
                                                     nullptr);
                  },
                  table),
              "A[N,N,N]");
    // With a TRUE condition the stored array comes through element by element.
    EXPECT_EQ(Value(
                  [&] {
                      return new SQLRSSCSearchedCase(
                          Clauses({If(Cmp(Int(1), SQL_COMP_EQ, Int(1)), new SQLRSSCColumnRef(0, 0, &arr))}), nullptr);
                  },
                  table),
              "A[I:0,I:1,I:2]");
}

TEST(SQLRSSCCase, WeightedCost) {
    // Starts at -1, which is no expected cost, so an output that Cost left unwritten would show.
    double s = -1, o = -1;
    // The condition costs (0, 2): a comparison of two column references.
    SQLRSSCSearchedCase c(Clauses({If(Cmp(Col(0), SQL_COMP_EQ, Col(1)), Col(0))}), Col(1));
    // The condition is priced by itself from a second copy, so the expectation below is relative
    // to it.
    double cs = 0, co = 0;
    std::unique_ptr<SQLRSSCSearchCond>(Cmp(Col(0), SQL_COMP_EQ, Col(1)))->Cost(cs, co);
    c.Cost(s, o);
    EXPECT_DOUBLE_EQ(s, cs);
    // The condition counts in full. The two result branches and the CASE itself add 1.75.
    EXPECT_DOUBLE_EQ(o, 1.75 + co);
    std::unique_ptr<SQLRSSCCoalesce> two(Coalesce({Col(0), Col(1)}));
    // Cost overwrites its outputs and does not add to them: o still holds 3.75 from the call
    // above, and 1 + 2/3 is expected.
    two->Cost(s, o);
    EXPECT_DOUBLE_EQ(s, 0);
    EXPECT_DOUBLE_EQ(o, 1 + 2.0 / 3);
}

// Asks what an expression yields when the listed columns are NULL: TV_TRUE means surely NULL,
// TV_FALSE surely not NULL, and TV_UNKNOWN that it cannot be told.
TEST(SQLRSSCCase, NullifiedColumns) {
    IntervalList zero;
    // Both ends are included, so this nullifies column 0 alone and leaves column 1 open.
    zero.Append(Interval<int>(0, 0));
    SQLRSSCSimpleCase nullOperand(Col(0), Clauses({When(Int(1), Int(1))}), Col(1));
    EXPECT_EQ(nullOperand.NullValueOnNullifiedCols(0, &zero), TV_UNKNOWN);  // ELSE's answer
    // The operand is NULL, so no WHEN can match, and without ELSE just NULL is left.
    SQLRSSCSimpleCase nullOperandNoElse(Col(0), Clauses({When(Int(1), Int(1))}), nullptr);
    EXPECT_EQ(nullOperandNoElse.NullValueOnNullifiedCols(0, &zero), TV_TRUE);
    // The condition on column 1 may go either way, but both outcomes are the nullified column 0.
    SQLRSSCSearchedCase allNull(Clauses({If(Cmp(Col(1), SQL_COMP_EQ, Int(1)), Col(0))}), Col(0));
    EXPECT_EQ(allNull.NullValueOnNullifiedCols(0, &zero), TV_TRUE);
    // Either way the result is a constant, so it cannot be NULL.
    SQLRSSCSearchedCase allNot(Clauses({If(Cmp(Col(1), SQL_COMP_EQ, Int(1)), Int(1))}), Int(2));
    EXPECT_EQ(allNot.NullValueOnNullifiedCols(0, &zero), TV_FALSE);
    // A condition that cannot be TRUE on the nullified columns is skipped.
    SQLRSSCSearchedCase skipped(Clauses({If(Cmp(Col(0), SQL_COMP_EQ, Int(1)), Col(0))}), Int(2));
    // Column 0 = 1 is UNKNOWN here, so its NULL THEN drops out and ELSE 2 decides alone.
    EXPECT_EQ(skipped.NullValueOnNullifiedCols(0, &zero), TV_FALSE);
    // One operand that cannot be NULL settles it for the whole COALESCE.
    std::unique_ptr<SQLRSSCCoalesce> co(Coalesce({Col(0), Int(1)}));
    EXPECT_EQ(co->NullValueOnNullifiedCols(0, &zero), TV_FALSE);
    // With every operand nullified the result is surely NULL.
    std::unique_ptr<SQLRSSCCoalesce> co2(Coalesce({Col(0), Col(0)}));
    EXPECT_EQ(co2->NullValueOnNullifiedCols(0, &zero), TV_TRUE);
}

TEST(SQLRSSCCase, BaseCloneFailsAndClonesAreDeep) {
    // The base class can be constructed, but cloning is left to its subclasses.
    SQLRSSCCase base(nullptr, Clauses({}), nullptr);
    try {
        base.Clone(nullptr);
        // Reached if Clone returns quietly, which would otherwise let the test pass without
        // checking anything.
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "QP000");
        EXPECT_EQ(e.GetKFXError(), 215);
        // Compared letter by letter, with the class spelled SQLRSCase in the text.
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Unexpected message SQLRSCase::Clone");
    }
    SQLRSSCSimpleCase c(Col(0), Clauses({When(Int(7), Int(1))}), Int(2));
    std::unique_ptr<SQLRSSCValueExpr> copy(c.Clone(nullptr));
    // The copy must have the subclass's own type, not that of the base.
    EXPECT_NE(dynamic_cast<SQLRSSCSimpleCase *>(copy.get()), nullptr);
    // Sameness of a CASE does not extend to an equal copy: the clone has the same parts and still
    // differs, while an expression is the same as itself. Code that looks for common expressions
    // will therefore not merge two equal CASEs.
    EXPECT_FALSE(copy->IsSameValueExpr(&c));
    EXPECT_TRUE(c.IsSameValueExpr(&c));
}

TEST(SQLRSSCCase, Traces) {
    // Must exist before the first Log call, because the text of both traces is read from it at the
    // end.
    TraceCapture capture(SQLLogger::Tree::Rs);
    // A null THEN and a null ELSE are both printed as NULL, so the trace shows them instead of
    // leaving gaps.
    SQLRSSCSimpleCase c(Int(1), Clauses({When(Int(2), nullptr)}), nullptr);
    c.Log();
    *SQLLogger::Instance() << endl;
    std::unique_ptr<SQLRSSCCoalesce> co(Coalesce({Int(1)}));
    co->Log();
    *SQLLogger::Instance() << endl;
    EXPECT_EQ(capture.Text(),
              "SimpleCase(\n   CASE IntegerConst(Int:1)\n   WHEN IntegerConst(Int:2) THEN NULL\n   ELSE NULL\n)\n"
              "Coalesce(\n   IntegerConst(Int:1)\n)\n");
}
