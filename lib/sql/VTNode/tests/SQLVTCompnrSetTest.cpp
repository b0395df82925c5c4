// Company-number set algebra, iteration, the minimal-set fixpoint and the ANSI check.
#include "sql/VTNode/SQLVTCompnrSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

namespace {
// Log returns nothing, so its text is caught from the trace. The argument is the base class, which
// lets plain sets and column references share this helper.
std::string traced(const SQLVTCompnrSetExpr &expr) {
    return SQLCapturedTrace(0x40, [&] { expr.Log(); });
}

// Starts from the default set, which is empty, and adds the members one by one. The result has no
// parameter, which matters where it is compared with ==.
SQLVTCompnrSet setOf(std::initializer_list<int> members) {
    SQLVTCompnrSet set;
    for (int n : members) set.Add(n);
    return set;
}

// The table has one column of its own. Its parts are constants at namespace scope, so the pointers
// between them stay valid for the whole run.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn *const cols[] = {&colA};
const SQLDDTable kTable{"t", cols, 1, {nullptr, nullptr}, nullptr};
}  // namespace

TEST(SQLVTCompnrSet, TracesRunsTheUnrestrictedMarkAndTheParameter) {
    // Neighbouring members are written as a run and a single member alone, so 1, 2, 3 and 7 become
    // {1-3,7}.
    EXPECT_EQ(traced(setOf({1, 2, 3, 7})), "{1-3,7}");
    EXPECT_EQ(traced(SQLVTCompnrSet::Full()), "{0-999}*");
    EXPECT_EQ(traced(SQLVTCompnrSet()), "{}");
    EXPECT_EQ(traced(setOf({0, 999, 31, 32})), "{0,31-32,999}");
    SQLParameter parameter;
    // A set bound to a parameter also spans 0 to 999 but lacks the star, so a full range and an
    // unrestricted set are different things.
    SQLVTCompnrSet bound = SQLVTCompnrSet::AnyOf(&parameter);
    EXPECT_EQ(traced(bound), "{0-999}?" + std::to_string(parameter.GetId()));
}

TEST(SQLVTCompnrSet, AlgebraKeepsTheFirstParameterAndComparesByParameterId) {
    SQLParameter p, q;
    SQLVTCompnrSet a = setOf({1, 5}), b = setOf({5, 9});
    a.SetParameter(&p);
    b.SetParameter(&q);
    // {1,5} and {5,9} share just 5. Both operands carry a parameter and the result keeps p, that
    // of the first.
    SQLVTCompnrSet both = SQLVTCompnrSet::Intersect(a, b);
    EXPECT_TRUE(both.Contains(5) && !both.Contains(1) && !both.Contains(9));
    EXPECT_EQ(both.GetParameter(), &p);
    // The first operand has no parameter here, so the union takes q from the second.
    EXPECT_EQ(SQLVTCompnrSet::Union(setOf({1}), b).GetParameter(), &q);
    // The members are equal but one set carries p and the other nothing, so they compare as
    // different. Once c carries p as well, they are equal.
    EXPECT_FALSE(a == setOf({1, 5}));
    SQLVTCompnrSet c = setOf({1, 5});
    c.SetParameter(&p);
    EXPECT_TRUE(a == c);
    // Intersecting an unrestricted set with a restricted one must drop the unrestricted mark.
    EXPECT_FALSE(SQLVTCompnrSet::Intersect(SQLVTCompnrSet::Full(), setOf({3})).IsUnrestricted());
}

TEST(SQLVTCompnrSet, IterationStopsAtTheLastCompany) {
    SQLVTCompnrSet set = SQLVTCompnrSet::Full();
    int count = 0, last = -1;
    // _next moves the cursor before it returns true, so GetCursor is read inside the loop, after
    // the first _next. The count of 1000 shows that both 0 and 999 are visited.
    for (set.ResetCursor(); set._next();) {
        ++count;
        last = set.GetCursor();
    }
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(last, 999);
    SQLVTCompnrSet sparse = setOf({63, 64, 900});
    std::string members;
    for (sparse.ResetCursor(); sparse._next();) members += std::to_string(sparse.GetCursor()) + " ";
    EXPECT_EQ(members, "63 64 900 ");
    SQLVTCompnrSet empty;
    // An empty set ends at the first step, here without a call of ResetCursor.
    EXPECT_FALSE(empty._next());
}

TEST(SQLVTCompnrSet, ParameterSetsFollowTheBoundValue) {
    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 1);
    SQLVTCompnrSetParameter expr(&parameter);
    // Before a value is bound the set covers the companies but is not marked unrestricted: the
    // table will be restricted, though it is not yet known to which company.
    EXPECT_FALSE(expr.Evaluate().IsUnrestricted());
    EXPECT_TRUE(expr.Evaluate().Contains(500));
    // The same expression object gives another result after binding, so the value is read at each
    // Evaluate and not when the expression is built.
    parameter.BindInteger(120);
    SQLVTCompnrSet value = expr.Evaluate();
    EXPECT_TRUE(value.Contains(120));
    EXPECT_FALSE(value.Contains(121));
}

class TableSetTest : public testing::Test {
protected:
    // The dictionary must know table t before the first SQLVTTable is made, and indexes 1 and 2
    // are the ones the hint test relies on.
    TableSetTest() { dictionary.Table(kTable).Index("t", 1).Index("t", 2); }
    SQLVTTable *table(SQLVTreeData &data, const char *alias) {
        auto *t = new SQLVTTable(SQLTestText("t"), SQLTestText(alias), false);
        // The fixture owns the tables. Each test's tree data is a local variable and is destroyed
        // first, so the raw pointers given to AddTable stay valid for its lifetime.
        owned.emplace_back(t);
        t->InitializeCompnr(&data);
        data.AddTable(t);
        return t;
    }
    SQLDictionaryDouble dictionary;
    std::vector<std::unique_ptr<SQLVTTable>> owned;
};

TEST_F(TableSetTest, FixpointCarriesARestrictionAcrossTables) {
    SQLVTreeData data;
    SQLVTTable *b = table(data, "b");
    SQLVTTable *a = table(data, "a");
    // b follows a, which is listed after it: a second pass is needed.
    b->IntersectCompnrSetExpr(RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetVariable(a->GetCompnrSet())));
    a->IntersectCompnrSetExpr(RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSet(setOf({100, 200}))));
    // In the first pass b is worked out while a is still unrestricted, and a then becomes
    // {100,200}. The second pass carries that set over to b.
    data.CalculateMinimalTableCompnrSets();
    EXPECT_TRUE(*a->GetCompnrSet() == setOf({100, 200}));
    EXPECT_TRUE(*b->GetCompnrSet() == setOf({100, 200}));
    // Recomputed from scratch each time.
    data.CalculateMinimalTableCompnrSets();
    EXPECT_TRUE(*b->GetCompnrSet() == setOf({100, 200}));
}

TEST_F(TableSetTest, AnsiModeRefusesARestrictedTableBesideAnUnrestrictedOne) {
    SQLVTreeData data;
    SQLVTTable *a = table(data, "a");
    // This table has no alias, so the message calls it by its table name. The line numbers 2 and 4
    // differ to show that the error stands on the restricted table, a.
    table(data, nullptr)->SetLineNumber(2);
    a->SetLineNumber(4);
    data.ValidateTableCompnrSets();  // both unrestricted
    a->IntersectCompnrSetExpr(RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSet(setOf({1}))));
    try {
        data.ValidateTableCompnrSets();
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I89");
        EXPECT_EQ(e.GetLineNumber(), 4);
        EXPECT_STREQ(
            e.GetMessageText()->GetString(),
            "The company_nr column of 'a' is restricted, while the company_nr column of 't' is not restricted, "
            "which is not allowed in ANSI parse mode");
    }
}

TEST_F(TableSetTest, CompanyNumberColumnNameFollowsTheDialectAndIndexHintsAreChecked) {
    SQLVTreeData data;
    SQLVTTable *t = table(data, nullptr);
    EXPECT_EQ(t->GetNumCols(), 3);  // a, the appended time stamp and the company number
    // Column ids count from zero: a is 0, the time stamp 1 and the company number 2. The flag 0x10
    // below changes the name of column 2 but not its id, and the former name then gives -1.
    EXPECT_EQ(t->GetColumnId("_compnr"), 2);
    EXPECT_EQ(t->GetColumnId("company_nr"), -1);
    t->SetMappingFlags(0x10);
    EXPECT_EQ(t->GetColumnId("company_nr"), 2);
    EXPECT_EQ(t->GetColumnId("_compnr"), -1);
    EXPECT_STREQ(t->GetColumnDescriptor(2)->name, "company_nr");

    auto *bad = new SQLIndexHints;
    // count tells how many entries of numbers are in use. Index 1 exists, so the error must name
    // the second entry, 7.
    bad->count = 2;
    bad->numbers[0] = 1;
    bad->numbers[1] = 7;
    try {
        t->SetIndexHints(bad);
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Invalid index number 7 for table 't'");
    }
    auto *good = new SQLIndexHints;
    good->count = 1;
    good->numbers[0] = 2;
    // Accepted after the refusal above, so rejected hints do not count as set. A second call after
    // this one is an error, even with an empty hint object.
    t->SetIndexHints(good);
    try {
        t->SetIndexHints(new SQLIndexHints);
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I45");
    }
}

TEST(SQLVTreeData, ParametersByNameAndTheDefaultCompanyNumber) {
    SQLVTreeData data;
    SQLParameter *x = data.GetImplementationParameter(SQLTestText("x"));
    EXPECT_EQ(data.GetImplementationParameter(SQLTestText("x")), x);
    // A null name gives a new parameter at each call, whereas equal names share one.
    EXPECT_NE(data.GetImplementationParameter(nullptr), data.GetImplementationParameter(nullptr));
    EXPECT_EQ(data.GetDefaultCompnrParameter(), nullptr);
    SQLParameter *compnr = data.GetOrCreateDefaultCompnrParameter();
    EXPECT_EQ(data.GetOrCreateDefaultCompnrParameter(), compnr);
    // GetOrCreateDefaultCompnrParameter was called twice, so two releases are needed. After the
    // first the parameter is still there, after the second it is gone and compnr must not be used.
    data.ReleaseDefaultCompnrParameter();
    EXPECT_EQ(data.GetDefaultCompnrParameter(), compnr);
    data.ReleaseDefaultCompnrParameter();
    EXPECT_EQ(data.GetDefaultCompnrParameter(), nullptr);
    EXPECT_EQ(data.GetOrCreateCurrentDateParameter()->GetType(), JSQL_DATE);
}

TEST(SQLVTCompnrSet, JoinColumnReferencesFollowTheJoinParameter) {
    const SQLColumnDescriptor descriptor("company_nr", JSQL_INTEGER, TV_FALSE, 1);
    SQLVTSCColumnRef column(0, 3, &descriptor);
    // Without a join parameter the reference evaluates to the whole range, again without the
    // unrestricted mark.
    SQLVTCompnrSetColumnRef unbound(&column, nullptr);
    EXPECT_EQ(traced(unbound), "JoinColumnRef(0,3)");
    EXPECT_FALSE(unbound.Evaluate().IsUnrestricted());
    EXPECT_TRUE(unbound.Evaluate().Contains(999));

    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 1);
    RefPtr<SQLVTCompnrSetExpr> joined(new SQLVTCompnrSetColumnRef(&column, &parameter));
    EXPECT_EQ(joined->Evaluate().GetParameter(), &parameter);
    parameter.BindInteger(42);
    // Equality includes the parameter and the set on the right has none, so once 42 is bound the
    // evaluated set no longer carries the parameter.
    EXPECT_TRUE(joined->Evaluate() == setOf({42}));

    SQLVTCompnrSet own = SQLVTCompnrSet::Full();
    // The variable holds a pointer to own, not a copy, so own must outlive the expression.
    RefPtr<SQLVTCompnrSetExpr> variable(new SQLVTCompnrSetVariable(&own));
    SQLVTCompnrSetIntersection one(variable, joined);
    EXPECT_TRUE(one.ContainsCompnrSetColumnRef());
    // Exactly one side of the intersection is a join reference, so its column and parameter can be
    // returned.
    EXPECT_EQ(one.GetColumnRefOfCompnrSetColumnRef(), &column);
    EXPECT_EQ(one.GetParameterOfCompnrSetColumnRef(), &parameter);
    RefPtr<SQLVTCompnrSetExpr> other(new SQLVTCompnrSetColumnRef(&column, nullptr));
    SQLVTCompnrSetIntersection both(joined, other);
    // With a join reference on both sides there is no single answer, and the result is null.
    EXPECT_EQ(both.GetColumnRefOfCompnrSetColumnRef(), nullptr);
    SQLVTCompnrSetUnion either(variable, joined);
    EXPECT_TRUE(either.ContainsCompnrSetColumnRef());
    // A union reports that it contains a join reference but does not return its column, although
    // just one side has one. Callers must therefore check for null even after
    // ContainsCompnrSetColumnRef returned true.
    EXPECT_EQ(either.GetColumnRefOfCompnrSetColumnRef(), nullptr);
}
