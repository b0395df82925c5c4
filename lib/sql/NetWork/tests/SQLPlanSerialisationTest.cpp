// Golden bytes of plans: how conditions, expressions and row sources write themselves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "sql/Common/SQLHints.h"
#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/NetWork/tests/SQLPlanBytes.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSNetFetchParams.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

using namespace planbytes;
using namespace rstest;

namespace {

// A leaf that writes a table token, standing for a driver's fetch inside a subquery.
class PlanLeaf : public SQLRSMemFetch {
public:
    PlanLeaf() : SQLRSMemFetch(Table({}), RefuseAll) {}
    // Level and parameter list are ignored, so the leaf always shows up as the single token 308 in
    // the expected bytes. That marks where a row source wrote its input.
    void createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) override {
        target->AppendToken(SQLNWTRSTable);
    }
};

// Sets the level explicitly, which the subquery test needs to reach rows at different distances.
// The raw pointer goes straight into the condition that is built from it.
SQLRSSCColumnRef *Outer(int level, int column) {
    SQLColumnDescriptor d = IntColumn();
    return new SQLRSSCColumnRef(level, column, &d);
}

// A template, so that conditions, expressions and row sources can share it through their
// createTokenString calls. Without outer, the outer-column parameters go to a list that is dropped
// on return; a test that wants to inspect them passes its own list.
template <class Node>
std::string Plan(Node *node, SQLRSNetFetchParams *outer = nullptr, int level = 0) {
    SQLRSNetFetchParams own;
    // The string starts with room for only 20 bytes, so longer plans also go through its growth.
    SQLTokenString t(20);
    node->createTokenString(&t, level, outer ? outer : &own);
    return Hex(t);
}

// A column reference is token 540 followed by its level and its column index, two bytes each.
// These two constants are columns 0 and 1 of level 0.
const std::string kColA = Seq({T(540), B2(0), B2(0)});
const std::string kColB = Seq({T(540), B2(0), B2(1)});

TEST(SQLPlanSerialisation, AConjunctionOfAnEqualityAndAnAnsiLike) {
    std::unique_ptr<SQLRSSCSearchCond> c(new SQLRSSCAnd(
        Cmp(Col(0), SQL_COMP_EQ, Int(1)), new SQLRSSCLike(Col(1, StrColumn()), Str("x%"), nullptr, true)));
    // Token 400 is followed by the number of operands, 2. The comparison, token 410, has a row
    // width of 1 before its two sides. The LIKE, token 426, has no count but a fixed set of
    // operands, so its missing escape must be filled by the null token 40.
    EXPECT_EQ(Plan(c.get()),
              Seq({T(400), B2(2), T(410), B2(1), kColA, T(552), B4(1), T(426), kColB, T(551), M("x%"), T(40)}));
}

TEST(SQLPlanSerialisation, ConditionsWriteTheirCountsAndOperandsInOrder) {
    struct Case {
        const char *name;
        std::function<SQLRSSCSearchCond *()> make;
        std::string bytes;
    };
    // The comparison token depends on the operator: 411 for not equal, 412 for less, 415 for
    // greater or equal. NOT and IS NULL take one operand and write no count. The regular
    // expression LIKE ends after its pattern, with no null token for an escape, unlike the ANSI
    // form.
    const Case cases[] = {
        {"row value",
         [] {
             // The width 2 is written once for both sides: the two left columns come first, then
             // the two right constants.
             return new SQLRSSCComparison(Exprs({Col(0), Col(1)}), SQL_COMP_LT, Exprs({Int(1), Int(2)}));
         },
         Seq({T(412), B2(2), kColA, kColB, T(552), B4(1), T(552), B4(2)})},
        {"greater or equal", [] { return Cmp(Col(0), SQL_COMP_GE, Int(3)); },
         Seq({T(415), B2(1), kColA, T(552), B4(3)})},
        {"between", [] { return new SQLRSSCBetween(Exprs({Col(0)}), Exprs({Int(1)}), Exprs({Int(9)})); },
         Seq({T(420), B2(1), kColA, T(552), B4(1), T(552), B4(9)})},
        {"in set",
         [] {
             // The tested operand comes before the count, because the 2 counts only the members of
             // the set.
             return new SQLRSSCInSet(Col(0), Exprs({Int(1), Int(2)}));
         },
         Seq({T(421), kColA, B2(2), T(552), B4(1), T(552), B4(2)})},
        {"regexp like has no escape", [] { return new SQLRSSCLike(Col(1, StrColumn()), Str("a.*"), nullptr, false); },
         Seq({T(422), kColB, T(551), M("a.*")})},
        {"ansi like with escape", [] { return new SQLRSSCLike(Col(1, StrColumn()), Str("a!%"), Str("!"), true); },
         Seq({T(426), kColB, T(551), M("a!%"), T(551), M("!")})},
        {"or and not",
         [] { return new SQLRSSCOr(new SQLRSSCNot(new SQLRSSCIsNull(Col(0))), Cmp(Col(1), SQL_COMP_NE, Int(0))); },
         Seq({T(401), B2(2), T(402), T(425), kColA, T(411), B2(1), kColB, T(552), B4(0)})},
    };
    for (const Case &c : cases) {
        // make returns a raw pointer, so the case takes ownership here and each tree is freed
        // before the next is built.
        std::unique_ptr<SQLRSSCSearchCond> cond(c.make());
        EXPECT_EQ(Plan(cond.get()), c.bytes) << c.name;
    }
}

TEST(SQLPlanSerialisation, ExpressionsWriteAbsentOperandsAsNull) {
    struct Case {
        const char *name;
        std::function<SQLRSSCValueExpr *()> make;
        std::string bytes;
    };
    using Ref = RefPtr<SQLRSSCValueExpr>;
    // The number of WHEN clauses takes four bytes here, while the conditions count their operands
    // in two. Substring and trim have fixed operand positions and no count, so a null reference
    // has to be written as token 40 to keep the following operands in place. A date constant
    // carries a four-byte value and a time stamp an eight-byte one.
    const Case cases[] = {
        {"searched case without else",
         [] {
             auto *l = new SQLRSSCCase::WhenClauseList;
             // A searched clause leaves its first argument null and gives a condition and a
             // result. Only those two are written, so the unused value leaves no trace in the
             // bytes.
             l->Append(new SQLRSSCCase::WhenClause(nullptr, Cmp(Col(0), SQL_COMP_EQ, Int(1)), Int(1)));
             // The missing ELSE is passed as null and becomes the closing token 40.
             return new SQLRSSCSearchedCase(l, nullptr);
         },
         Seq({T(562), B4(1), T(410), B2(1), kColA, T(552), B4(1), T(552), B4(1), T(40)})},
        {"simple case",
         [] {
             auto *l = new SQLRSSCCase::WhenClauseList;
             // The simple form is the reverse: a value to compare, 7, and no condition. The bytes
             // hold the case operand, the count, the pair 7 and 1, and then the ELSE value 2.
             l->Append(new SQLRSSCCase::WhenClause(Int(7), nullptr, Int(1)));
             return new SQLRSSCSimpleCase(Col(0), l, Int(2));
         },
         Seq({T(559), kColA, B4(1), T(552), B4(7), T(552), B4(1), T(552), B4(2)})},
        {"coalesce",
         [] {
             auto *l = new SQLRSSCCase::WhenClauseList;
             // COALESCE fills only the result of each clause. Its bytes are the count 2 and the
             // two results, with no null token for the empty parts or for an ELSE.
             l->Append(new SQLRSSCCase::WhenClause(nullptr, nullptr, Col(0)));
             l->Append(new SQLRSSCCase::WhenClause(nullptr, nullptr, Int(5)));
             return new SQLRSSCCoalesce(l);
         },
         Seq({T(563), B4(2), kColA, T(552), B4(5)})},
        {"substring without length", [] { return new SQLRSSCSubstr(Ref(Col(2, StrColumn())), Ref(Int(2)), Ref()); },
         Seq({T(511), T(540), B2(0), B2(2), T(552), B4(2), T(40)})},
        {"trim without character", [] { return new SQLRSSCTrim(SQL_TRIM_BOTH, Ref(), Ref(Col(2, StrColumn()))); },
         Seq({T(512), T(72), T(40), T(540), B2(0), B2(2)})},
        {"pass-through name ends in its NUL, a string constant does not",
         [] {
             // The name is sent as four bytes, which is why the expected string is built with an
             // explicit length; from the literal alone it would stop at the NUL and hold three.
             // The constant has length 2.
             return new SQLRSSCPTFunc("nvl", Exprs({Col(0), Str("ab")}));
         },
         Seq({T(561), M(std::string("nvl\0", 4)), B4(2), kColA, T(551), M("ab")})},
        {"real constant held as an integer", [] { return new SQLRSSCAdd(Col(0), new SQLRSSCRealConst(2.5)); },
         Seq({T(500), kColA, T(553), D(2.5)})},
        {"date and time stamp",
         [] { return new SQLRSSCConcatenate(new SQLRSSCDateConst(3), new SQLRSSCTimestampConst(-1)); },
         Seq({T(510), T(554), B4(3), T(555), B8(-1)})},
    };
    for (const Case &c : cases) {
        std::unique_ptr<SQLRSSCValueExpr> e(c.make());
        EXPECT_EQ(Plan(e.get()), c.bytes) << c.name;
    }
}

TEST(SQLPlanSerialisation, FunctionsPutTheirOwnItemsBeforeTheArgumentCount) {
    SQLDataType varchar;
    varchar.type = JSQL_STRING;
    varchar.length = 10;
    varchar.fixed = true;
    std::unique_ptr<SQLRSSCCast> cast(new SQLRSSCCast(varchar));
    cast->AppendArgument(Col(0));
    // The target type comes first: token 101 for a string, length 10 in four bytes and the fixed
    // flag in one. The argument count 1 and the column follow.
    EXPECT_EQ(Plan(cast.get()), Seq({T(571), T(101), B4(10), B1(1), B2(1), kColA}));
    std::unique_ptr<SQLRSSCExtract> extract(new SQLRSSCExtract(SQL_DTF_MONTH));
    extract->AppendArgument(Col(0));
    // The field to extract is itself a token, 131 for the month.
    EXPECT_EQ(Plan(extract.get()), Seq({T(572), T(131), B2(1), kColA}));
    std::unique_ptr<SQLRSSCFold> lower(new SQLRSSCFold(false));
    lower->AppendArgument(Col(2, StrColumn()));
    // Folding has no items of its own, so the argument count directly follows the function token.
    EXPECT_EQ(Plan(lower.get()), Seq({T(574), B2(1), T(540), B2(0), B2(2)}));
    std::unique_ptr<SQLRSSCMLOneLang> one(new SQLRSSCMLOneLang(3));
    one->AppendArgument(Col(2, StrColumn()));
    // The constructor's number 3 is written in four bytes ahead of the count.
    EXPECT_EQ(Plan(one.get()), Seq({T(575), B4(3), B2(1), T(540), B2(0), B2(2)}));
}

TEST(SQLPlanSerialisation, OuterColumnsOfASubqueryBecomeOneParameterEach) {
    // EXISTS (a filter over a fetch) at level 0: inside it level 1; -1 reads the fetch's own
    // row, -2 a row outside the fragment.
    auto *inner =
        new SQLRSSCAnd(Cmp(Outer(-1, 0), SQL_COMP_EQ, Outer(-2, 3)), Cmp(Outer(-2, 3), SQL_COMP_LT, Outer(0, 1)));
    std::unique_ptr<SQLRSSCSearchCond> exists(new SQLRSSCExists(new SQLRSFilter(new PlanLeaf, inner)));
    SQLRSNetFetchParams outer;
    // Writing the plan is what fills outer, so the list can be read only after this call.
    const std::string bytes = Plan(exists.get(), &outer);
    // The outer column is referenced twice but must give one entry. The check is an ASSERT because
    // the lines below read entry 0.
    ASSERT_EQ(outer.Count(), 1);
    // The level is recorded as seen from outside the subquery: -2 within it, plus its own level 1,
    // gives -1.
    EXPECT_EQ(outer.Entry(0).level, -1);
    EXPECT_EQ(outer.Entry(0).column, 3);
    // The id is taken from the entry rather than written as a number, since the parameter is made
    // while the plan is being written.
    const std::string parameter =
        Seq({T(541), B4(static_cast<int>(outer.Entry(0).parameter->GetId())), T(102), B4(0), B4(1)});
    // The filter writes its condition before its input, so the leaf's 308 comes last. Both uses of
    // the outer column repeat the same parameter bytes, while the columns at levels -1 and 0 stay
    // ordinary column references with their levels unchanged.
    EXPECT_EQ(bytes, Seq({T(424), T(304), T(400), B2(2), T(410), B2(1), T(540), B2(-1), B2(0), parameter, T(412), B2(1),
                          parameter, T(540), B2(0), B2(1), T(308)}));
}

TEST(SQLPlanSerialisation, ATypeNoPlanCarriesIsRefusedWithoutAParameter) {
    SQLColumnDescriptor ml("", JSQL_ML_STRING, TV_TRUE, 1);
    // Level -1 at nesting level 0 lies outside the plan, so this column would have to become a
    // parameter.
    std::unique_ptr<SQLRSSCValueExpr> outerMl(new SQLRSSCColumnRef(-1, 2, &ml));
    SQLRSNetFetchParams outer;
    SQLTokenString t(20);
    EXPECT_THROW(outerMl->createTokenString(&t, 0, &outer), SQLException);
    // The type must be refused before an entry is added; otherwise a failed plan would leave a
    // parameter behind in the caller's list.
    EXPECT_EQ(outer.Count(), 0);
    SQLParameter blob;
    blob.SetType(JSQL_BLOB, 0, 1);
    std::unique_ptr<SQLRSSCValueExpr> p(new SQLRSSCParameterRef(&blob));
    // A parameter given directly is held to the same rule as one made from an outer column.
    EXPECT_THROW(p->createTokenString(&t, 0, &outer), SQLException);
}

TEST(SQLPlanSerialisation, RowSourcesWriteTheirItemsThenTheirInputs) {
    auto *specs = new SQLSortSpecList;
    specs->Append(SQLSortSpec(1, -1, 1));
    specs->Append(SQLSortSpec(0, 2, 0));
    std::unique_ptr<SQLRowSource> sort(new SQLRSSort(new PlanLeaf, specs, true));
    // The number of sort columns comes first. Each specification is then two two-byte numbers and
    // a direction token: a third argument of 1 gives 51, and 0 gives 50.
    EXPECT_EQ(Plan(sort.get()), Seq({T(302), B2(2), B2(1), B2(-1), T(51), B2(0), B2(2), T(50), T(308)}));

    auto *columns = new List<SQLRSGroupCol>;
    columns->Append(SQLRSGroupCol(0, -1));
    auto *groupSpecs = new List<SQLRSGroupSpec>;
    groupSpecs->Append(SQLRSGroupSpec(0, -1));
    groupSpecs->Append(SQLRSGroupSpec(SQL_SF_SUM, RefPtr<SQLRSSCValueExpr>(Col(1))));
    groupSpecs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    std::unique_ptr<SQLRowSource> group(new SQLRSGroup(new PlanLeaf, columns, groupSpecs));
    // Grouping columns and output specifications have separate counts, 1 and 3. A plain column is
    // token 60 with its two numbers, SUM is 65 followed by its expression, and COUNT is 61 with
    // nothing after it, as it was built without an operand.
    EXPECT_EQ(Plan(group.get()),
              Seq({T(303), B2(1), B2(0), B2(-1), B2(3), T(60), B2(0), B2(-1), T(65), kColB, T(61), T(308)}));

    auto *list = new SQLRSSCValueExprRefPtrList;
    list->Append(RefPtr<SQLRSSCValueExpr>(Col(1)));
    std::unique_ptr<SQLRowSource> project(new SQLRSProject(new PlanLeaf, list, true));
    EXPECT_EQ(Plan(project.get()), Seq({T(300), T(81), B2(1), kColB, T(308)}));

    std::unique_ptr<SQLRowSource> join(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, new PlanLeaf, new PlanLeaf, nullptr));
    // The join type is a token, 121 for left outer. The absent condition still takes its place as
    // token 40, ahead of the left and right inputs.
    EXPECT_EQ(Plan(join.get()), Seq({T(306), T(121), T(40), T(308), T(308)}));

    SQLHints hints;
    hints.SetArrayFetchingEnabled(false);
    hints.SetArrayFetchingSize(7);
    hints.SetOrdered();
    hints.SetString("ix");
    hints.SetRowMode(SQL_HINTS_FIRST_ROWS);
    hints.SetNoHints();
    std::unique_ptr<SQLRowSource> hinted(new SQLRSHints(new PlanLeaf, &hints));
    // Hints are written without a count; token 41 comes after the last one, before the input. The
    // array size adds a four-byte 7, and the hint string is sent with its NUL, so "ix" has length
    // 3.
    EXPECT_EQ(Plan(hinted.get()), Seq({T(310), T(1012), T(1013), B4(7), T(1014), T(1015), M(std::string("ix\0", 3)),
                                       T(1017), T(1018), T(41), T(308)}));
}

TEST(SQLPlanSerialisationDeathTest, ValuesThatCannotOccurStop) {
    // The tree is built outside the death statement, so constructing it with a bad operator must
    // succeed and only the writing may stop the program. EXPECT_DEATH runs that statement in a
    // child process, and the test goes on afterwards.
    std::unique_ptr<SQLRSSCSearchCond> c(Cmp(Col(0), static_cast<SQLCompOperator>(9), Int(1)));
    EXPECT_DEATH(Plan(c.get()), "Unexpected oper 9");
    std::unique_ptr<SQLRSSCValueExpr> t(
        new SQLRSSCTrim(static_cast<SQLTrimSpec>(5), RefPtr<SQLRSSCValueExpr>(), RefPtr<SQLRSSCValueExpr>(Str("a"))));
    EXPECT_DEATH(Plan(t.get()), "Unexpected trim specification 5");
}

}  // namespace
