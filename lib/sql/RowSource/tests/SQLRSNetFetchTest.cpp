// The network fetch's plan: the table, and what each push-down folds in or hands back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbc/tests/dbc_fixture.h"
#include "sql/NetWork/tests/SQLPlanBytes.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/Parameter/SQLDistinctParameters.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/VTNode/SQLSortSpec.h"

using namespace planbytes;
using namespace rstest;

namespace {

// Each test pushes operations into a fetch and compares its plan, as hex text, with a sequence of
// tokens written by hand; no plan is run. A push that is taken puts its tokens in front of the
// plan so far, so the table stays at the end. What cannot run in the fetch's driver comes back as
// a rest condition or a cleared flag. The tables pxcus and pxitm share a database while pxord
// lives in another, and that difference supplies the operations to be refused.
const SQLDDColumn kA{"a", 3, 4, 1, 0, 0, nullptr};
const SQLDDColumn kB{"b", 3, 4, 1, 0, 4, nullptr};
const SQLDDColumn kS{"s", 6, 10, 1, 0, 8, nullptr};
const SQLDDColumn kR{"r", 5, 8, 1, 0, 18, nullptr};
const SQLDDColumn *const kColumns[] = {&kA, &kB, &kS, &kR};
const SQLDDTable kCustomers{"pxcus001", kColumns, 4, {nullptr, nullptr}, nullptr};
const SQLDDTable kItems{"pxitm001", kColumns, 4, {nullptr, nullptr}, nullptr};
const SQLDDTable kOrders{"pxord001", kColumns, 4, {nullptr, nullptr}, nullptr};

class NetFetch : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // The third entry names db=b: a subquery or join on pxord001 therefore cannot run in the
        // driver that serves the other two.
        write("lib/tabledef6.2", "pxcus:*:msqlite(db=a)\npxitm:*:msqlite(db=a)\npxord:*:msqlite(db=b)\n");
        dictionary.Table(kCustomers).Table(kItems).Table(kOrders);
    }
    std::unique_ptr<SQLRSNetFetch> fetch(const char *table = "pxcus001") {
        return std::make_unique<SQLRSNetFetch>(table, 2, nullptr);
    }
    // The plan of a bare fetch, which ends nearly all expected plans below. It closes with 1003,
    // where a fetch with index hints has 1002 and the hints.
    static std::string table(const char *name = "pxcus001") { return Seq({T(308), M(name), B2(2), T(1003)}); }
    static std::string plan(const SQLRSNetFetch &f) { return Hex(f.GetTokenString()); }
    // A condition of another driver's table: nothing of it runs in this fetch's driver.
    static SQLRSSCSearchCond *elsewhere() { return new SQLRSSCExists(new SQLRSNetFetch("pxord001", 2, nullptr)); }

    SQLDictionaryDouble dictionary;
};

TEST_F(NetFetch, ATableWithoutOperationsCarriesTheGivenCompany) {
    // The offset must not show in the plan: the company number stays the 2 given to the
    // constructor.
    dictionary.compnrOffsets["pxcus001"] = 100;
    SQLIndexHints hints;
    hints.count = 2;
    hints.numbers[0] = 1;
    hints.numbers[1] = 3;
    hints.mode = SQL_INDEX_HINT_DESC;
    SQLRSNetFetch hinted("pxcus001", 2, &hints);
    // The hints follow 1002 as a one-byte count 2, the index numbers 1 and 3 in one byte each, and
    // 51 for the descending mode.
    EXPECT_EQ(plan(hinted), Seq({T(308), M("pxcus001"), B2(2), T(1002), B1(2), B1(1), B1(3), T(51)}));
    EXPECT_EQ(plan(*fetch()), table());
    // The schema ends in the row time stamp.
    EXPECT_EQ(fetch()->GetNumCols(), 5);
}

TEST_F(NetFetch, AFilterTakesTheConjunctsThatRunHereAndHandsBackTheRest) {
    struct Case {
        const char *name;
        std::function<SQLRSSCSearchCond *()> make;
        std::string plan;
        int restConjuncts;
    };
    // A filter puts 304 before the table. Two conjuncts are wrapped in 400 with the count 2; a
    // single one follows 304 directly. Each comparison has its own token, 410 for equal and 412
    // for less, then the column as 540 with level and number, then the constant as 552 with its
    // value.
    const Case cases[] = {
        {"none runs here", [] { return new SQLRSSCAnd(elsewhere(), elsewhere()); }, table(), 2},
        {"one runs here: no AND", [] { return new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_EQ, Int(1)), elsewhere()); },
         Seq({T(304), T(410), B2(1), T(540), B2(0), B2(0), T(552), B4(1), table()}), 1},
        {"two run here",
         [] { return new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_EQ, Int(1)), Cmp(Col(1), SQL_COMP_LT, Int(2))); },
         Seq({T(304), T(400), B2(2), T(410), B2(1), T(540), B2(0), B2(0), T(552), B4(1), T(412), B2(1), T(540), B2(0),
              B2(1), T(552), B4(2), table()}),
         0},
    };
    for (const Case &c : cases) {
        auto f = fetch();
        SQLRSSCSearchCond *rest = nullptr;
        // The fetch returns itself, so no new node replaces it; the caller has to apply the rest
        // above it.
        EXPECT_EQ(f->PushFilter(c.make(), &rest), f.get());
        EXPECT_EQ(plan(*f), c.plan) << c.name;
        pSQLRSSCSearchCondList conjuncts;
        // The rest may be one condition or an AND of several, and CollapseAnd gives a list in both
        // cases. The test then deletes the conjuncts one by one and does not use rest again.
        if (rest) rest->CollapseAnd(&conjuncts);
        EXPECT_EQ(conjuncts.NrElements(), c.restConjuncts) << c.name;
        for (Bool more = conjuncts.First(); more; more = conjuncts.Next()) delete conjuncts.GetCurrent();
    }
}

TEST_F(NetFetch, AParameterOfATypeNoPlanCarriesStaysInTheEngine) {
    SQLParameter blob;
    blob.SetType(JSQL_BLOB, 0, 1);
    auto f = fetch();
    SQLRSSCSearchCond *rest = nullptr;
    // The condition reads no column, so the parameter's type alone decides that it is handed back.
    f->PushFilter(new SQLRSSCIsNull(new SQLRSSCParameterRef(&blob)), &rest);
    EXPECT_EQ(plan(*f), table());
    ASSERT_NE(rest, nullptr);
    delete rest;
    pconstSQLParameterList bound;
    f->GetParameters(&bound);
    // A refused condition must leave no parameter behind, or the fetch would bind one that its
    // plan does not name.
    EXPECT_EQ(bound.NrElements(), 0);
}

TEST_F(NetFetch, AProjectionDeliversThePushedExpressionsAndTheColumnsTheRestNeed) {
    // Column 1 plus one, and an expression no driver runs over columns 3 and 0.
    auto f = fetch();
    // Only the first entry can run in the driver. The other two hold a subquery on the other
    // database, so the fetch must deliver the columns 3 and 0 they read.
    SQLRSSCValueExprRefPtrList list;
    list.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCAdd(Col(1), Int(1))));
    list.Append(RefPtr<SQLRSSCValueExpr>(
        new SQLRSSCAdd(Col(3), new SQLRSSCScalarSubquery(new SQLRSNetFetch("pxord001", 2, nullptr)))));
    list.Append(RefPtr<SQLRSSCValueExpr>(
        new SQLRSSCAdd(Col(0), new SQLRSSCScalarSubquery(new SQLRSNetFetch("pxord001", 2, nullptr)))));
    // Starts as true so that the test sees PushProject clear it.
    Bool distinct = true;
    f->PushProject(&list, &distinct);
    // DISTINCT over the delivered columns is not DISTINCT over the projection.
    EXPECT_FALSE(distinct);
    // The token 80 is a select without DISTINCT. The pushed sum comes first, then the needed
    // columns in ascending order, 0 before 3, although the list asks for 3 first.
    EXPECT_EQ(plan(*f), Seq({T(300), T(80), B2(3), T(500), T(540), B2(0), B2(1), T(552), B4(1), T(540), B2(0), B2(0),
                             T(540), B2(0), B2(3), table()}));
    EXPECT_EQ(f->GetNumCols(), 3);
    // The list keeps its three entries: the engine still computes two of them from the delivered
    // columns.
    EXPECT_EQ(list.NrElements(), 3);
    EXPECT_EQ(f->GetColumnDescriptor(1)->type, JSQL_INTEGER);
    // Delivered column 2 is the table's column 3, the real one, while delivered column 1 is the
    // table's integer column 0.
    EXPECT_EQ(f->GetColumnDescriptor(2)->type, JSQL_REAL);

    auto g = fetch();
    SQLRSSCValueExprRefPtrList none;
    none.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCScalarSubquery(new SQLRSNetFetch("pxord001", 2, nullptr))));
    Bool all = false;
    g->PushProject(&none, &all);
    // The one entry needs no column and cannot be pushed, yet the select list does not become
    // empty: column 0 is delivered in its place.
    EXPECT_EQ(plan(*g), Seq({T(300), T(80), B2(1), T(540), B2(0), B2(0), table()}));
    EXPECT_EQ(g->GetNumCols(), 1);
}

TEST_F(NetFetch, AnAllPushedDistinctProjectionLeavesDuplicatesToTheDriver) {
    auto f = fetch();
    SQLRSSCValueExprRefPtrList list;
    list.Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
    Bool distinct = true;
    f->PushProject(&list, &distinct);
    // Still true because every expression was pushed: the driver's rows are the projection's rows,
    // so removing duplicates there gives the same result. The plan has 81 instead of 80 for it.
    EXPECT_TRUE(distinct);
    EXPECT_EQ(plan(*f), Seq({T(300), T(81), B2(1), T(540), B2(0), B2(2), table()}));
}

TEST_F(NetFetch, AGroupReplacesTheColumns) {
    auto f = fetch();
    // Both lists are on the heap because a group that is taken keeps them; the test frees neither
    // after success.
    auto *columns = new List<SQLRSGroupCol>;
    columns->Append(SQLRSGroupCol(0, -1));
    auto *specs = new List<SQLRSGroupSpec>;
    specs->Append(SQLRSGroupSpec(0, -1));
    specs->Append(SQLRSGroupSpec(SQL_SF_AVG, RefPtr<SQLRSSCValueExpr>(Col(1))));
    specs->Append(SQLRSGroupSpec(SQL_SF_COUNT, RefPtr<SQLRSSCValueExpr>(Col(1))));
    specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    specs->Append(SQLRSGroupSpec(SQL_SF_MAX, RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn()))));
    Bool pushed = false;
    f->PushGroup(columns, specs, &pushed);
    ASSERT_TRUE(pushed);
    // After 303 come one group column and five specs: 60 is the group column, 66 AVG, 62 COUNT
    // with an argument, 61 COUNT without one and 64 MAX. Confusing 61 with 62 would count NULL
    // values as well.
    EXPECT_EQ(plan(*f), Seq({T(303), B2(1), B2(0),  B2(-1), B2(5), T(60), B2(0), B2(-1), T(66), T(540), B2(0),
                             B2(1),  T(62), T(540), B2(0),  B2(1), T(61), T(64), T(540), B2(0), B2(2),  table()}));
    ASSERT_EQ(f->GetNumCols(), 5);
    // A count is 0 for no values and so not nullable. AVG over an integer column is delivered as a
    // real, while MAX keeps its argument's type.
    const struct {
        SQLType type;
        SQLTruthValue nullable;
    } expected[] = {{JSQL_INTEGER, TV_TRUE},
                    {JSQL_REAL, TV_TRUE},
                    {JSQL_INTEGER, TV_FALSE},
                    {JSQL_INTEGER, TV_FALSE},
                    {JSQL_STRING, TV_TRUE}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f->GetColumnDescriptor(i)->type, expected[i].type) << i;
        EXPECT_EQ(f->GetColumnDescriptor(i)->nullable, expected[i].nullable) << i;
    }
}

TEST_F(NetFetch, AGroupWhoseArgumentRunsElsewhereIsRefused) {
    auto f = fetch();
    // The lists can live on the stack only because a refused push neither keeps nor deletes them.
    List<SQLRSGroupCol> columns;
    List<SQLRSGroupSpec> specs;
    specs.Append(SQLRSGroupSpec(
        SQL_SF_SUM, RefPtr<SQLRSSCValueExpr>(new SQLRSSCScalarSubquery(new SQLRSNetFetch("pxord001", 2, nullptr)))));
    // Starts as true so that a PushGroup that leaves the flag alone would fail the test.
    Bool pushed = true;
    f->PushGroup(&columns, &specs, &pushed);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(plan(*f), table());
    EXPECT_EQ(f->GetNumCols(), 5);
}

TEST_F(NetFetch, SortsAndPreparedRowSets) {
    auto f = fetch();
    auto *specs = new SQLSortSpecList;
    // The last argument 1 asks for descending order and shows up as 51 after the column.
    specs->Append(SQLSortSpec(2, -1, 1));
    SQLTruthValue nulls = TV_TRUE;
    EXPECT_TRUE(f->PushSort(specs, &nulls));
    // The value passed in was TV_TRUE, so this shows that a taken sort overwrites it.
    EXPECT_EQ(nulls, TV_UNKNOWN);
    EXPECT_TRUE(f->RowSetIsPrepared());
    // The 301 of the prepared row set stands outside the 302 of the sort, because it was added
    // last.
    EXPECT_EQ(plan(*f), Seq({T(301), T(302), B2(1), B2(2), B2(-1), T(51), table()}));
}

TEST_F(NetFetch, JoinsMarkTheOuterSidesNullable) {
    // Each join type has its own token, and the side that may be filled up with NULLs becomes
    // nullable: the right one for a left outer join, the left one for a right outer join, both for
    // a full one.
    struct Case {
        SQLJoinType type;
        bool leftNullable, rightNullable;
        int token;
    } cases[] = {{SQL_INNER_JOIN, false, false, 120},
                 {SQL_LEFT_OUTER_JOIN, false, true, 121},
                 {SQL_RIGHT_OUTER_JOIN, true, false, 122},
                 {SQL_FULL_OUTER_JOIN, true, true, 123}};
    for (const Case &c : cases) {
        auto left = fetch();
        SQLRSFetch *right = new SQLRSNetFetch("pxitm001", 2, nullptr);
        Bool created = false;
        // Column 5 in the condition is the first column of the right table, after the five of the
        // left. A join that is created takes over the right fetch, so the test does not free it.
        EXPECT_EQ(left->CreateJoin(c.type, &right, Cmp(Col(0), SQL_COMP_EQ, Col(5)), &created), left.get());
        ASSERT_TRUE(created);
        EXPECT_EQ(plan(*left), Seq({T(306), T(c.token), T(410), B2(1), T(540), B2(0), B2(0), T(540), B2(0), B2(5),
                                    table(), table("pxitm001")}));
        ASSERT_EQ(left->GetNumCols(), 10);
        EXPECT_EQ(left->GetColumnDescriptor(0)->nullable == TV_TRUE, c.leftNullable);
        // Column 9 is the last of the ten and belongs to the right side.
        EXPECT_EQ(left->GetColumnDescriptor(9)->nullable == TV_TRUE, c.rightNullable);
    }
}

TEST_F(NetFetch, AJoinWithAnotherDatabaseIsRefused) {
    auto left = fetch();
    // The unique pointer stays the owner, since a refused join leaves the right fetch with the
    // caller.
    std::unique_ptr<SQLRSFetch> orders(new SQLRSNetFetch("pxord001", 2, nullptr));
    SQLRSFetch *right = orders.get();
    Bool created = true;
    left->CreateJoin(SQL_INNER_JOIN, &right, nullptr, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(plan(*left), table());
}

TEST_F(NetFetch, UnionColumnsTakeTheWiderType) {
    // An integer and a real give a real in either order, and likewise a string and a
    // multi-language string. For a pair without a wider type, as integer and string, the left type
    // stays.
    struct Case {
        SQLType left, right, merged;
    } cases[] = {{JSQL_INTEGER, JSQL_REAL, JSQL_REAL},
                 {JSQL_REAL, JSQL_INTEGER, JSQL_REAL},
                 {JSQL_STRING, JSQL_ML_STRING, JSQL_ML_STRING},
                 {JSQL_ML_STRING, JSQL_STRING, JSQL_ML_STRING},
                 {JSQL_INTEGER, JSQL_STRING, JSQL_INTEGER}};
    for (const Case &c : cases) {
        auto left = fetch();
        auto *right = new SQLRSNetFetch("pxitm001", 2, nullptr);
        // A projection of one typed column each: the type under test.
        SQLColumnDescriptor l("", c.left, TV_FALSE, 1), r("", c.right, TV_TRUE, 1);
        SQLRSSCValueExprRefPtrList leftList, rightList;
        leftList.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, 0, &l)));
        rightList.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, 1, &r)));
        Bool d = false;
        left->PushProject(&leftList, &d);
        right->PushProject(&rightList, &d);
        EXPECT_EQ(left->CreateUnion(right, true), left.get());
        EXPECT_EQ(left->GetColumnDescriptor(0)->type, c.merged) << c.left << "/" << c.right;
        // One nullable side is enough: the left column is declared not nullable and only the right
        // one is.
        EXPECT_EQ(left->GetColumnDescriptor(0)->nullable, TV_TRUE);
    }
}

TEST_F(NetFetch, OuterColumnsBecomeOneParameterAndJoinsKeepThem) {
    auto left = fetch();
    SQLRSSCSearchCond *rest = nullptr;
    // Makes a new reference on every call, so two uses of the same outer column are two objects
    // and can only be matched by level and column.
    auto outer = [](int column) {
        SQLColumnDescriptor d = IntColumn();
        return new SQLRSSCColumnRef(-1, column, &d);
    };
    left->PushFilter(new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_EQ, outer(5)), Cmp(Col(1), SQL_COMP_LT, outer(5))), &rest);
    EXPECT_EQ(rest, nullptr);
    // Both conjuncts read outer column 5, so they share one parameter and one value is bound for
    // them.
    ASSERT_EQ(left->OuterReferences().Count(), 1);
    // The reference goes one level out, so the fetch varies with level 0 but is constant as seen
    // from level 2.
    EXPECT_TRUE(left->IsVariable(0));
    EXPECT_FALSE(left->IsConstant(0));
    EXPECT_TRUE(left->IsConstant(2));

    auto right = std::make_unique<SQLRSNetFetch>("pxitm001", 2, nullptr);
    right->PushFilter(Cmp(Col(0), SQL_COMP_EQ, outer(6)), &rest);
    // Ownership is given up before the call because the join will be created and take the fetch
    // over.
    SQLRSFetch *other = right.release();
    Bool created = false;
    left->CreateJoin(SQL_INNER_JOIN, &other, nullptr, &created);
    ASSERT_TRUE(created);
    // The right plan names its own outer parameter: the joined fetch binds it as well.
    EXPECT_EQ(left->OuterReferences().Count(), 2);
}

// A driver reads list counts as signed 16-bit numbers: a list of 32767 is pushed whole, a
// longer one stays above the fetch and the plan is as before.
TEST_F(NetFetch, ListsPastTheDriversCountStayInTheEngine) {
    // Each push offers a list of n and answers whether the fetch took it (and the columns
    // it then delivers); the plan then begins with head (n).
    struct Case {
        const char *name;
        // The function must also free whatever the fetch hands back, as the test loop sees only
        // the answer.
        std::function<bool(SQLRSNetFetch &, int)> push;
        std::function<std::string(int)> head;
    } cases[] = {
        {"conjuncts",
         [](SQLRSNetFetch &f, int n) {
             auto *parts = new pSQLRSSCSearchCondList;
             for (int i = 0; i < n; ++i) parts->Append(Cmp(Col(0), SQL_COMP_GT, Int(i)));
             SQLRSSCSearchCond *rest = nullptr;
             f.PushFilter(new SQLRSSCAnd(parts), &rest);
             pSQLRSSCSearchCondList left;
             if (rest) rest->CollapseAnd(&left);
             const int kept = left.NrElements();
             for (Bool more = left.First(); more; more = left.Next()) delete left.GetCurrent();
             // A long AND is refused as a whole: splitting off the first 32767 conjuncts would
             // show here as a kept count between 0 and n.
             EXPECT_TRUE(kept == 0 || kept == n) << kept;
             return kept == 0;
         },
         [](int n) {
             // The head ends at the token of the first comparison, which is enough to check the
             // count in front of it.
             return Seq({T(304), T(400), B2(n), T(414)});
         }},
        {"IN list",
         [](SQLRSNetFetch &f, int n) {
             auto *members = new pSQLRSSCValueExprList;
             for (int i = 0; i < n; ++i) members->Append(Int(i));
             SQLRSSCSearchCond *rest = nullptr;
             f.PushFilter(new SQLRSSCInSet(Col(1), members), &rest);
             delete rest;
             return rest == nullptr;
         },
         [](int n) {
             return Seq({T(304), T(421), T(540), B2(0), B2(1), B2(n), T(552)});
         }},
        {"select list",
         [](SQLRSNetFetch &f, int n) {
             SQLRSSCValueExprRefPtrList list;
             // The table has only five columns, so the long list repeats them.
             for (int i = 0; i < n; ++i) list.Append(RefPtr<SQLRSSCValueExpr>(Col(i % 5)));
             Bool distinct = true;
             f.PushProject(&list, &distinct);
             // Refused, the fetch delivers its five columns and DISTINCT stays above it.
             EXPECT_EQ(list.NrElements(), f.GetNumCols());
             // Taken means both that DISTINCT was left to the driver and that all n entries are
             // delivered.
             return distinct && f.GetNumCols() == n;
         },
         [](int n) {
             return Seq({T(300), T(81), B2(n), T(540)});
         }},
        {"sort list",
         [](SQLRSNetFetch &f, int n) {
             auto *specs = new SQLSortSpecList;
             for (int i = 0; i < n; ++i) specs->Append(SQLSortSpec(i % 5, -1, 0));
             SQLTruthValue nulls = TV_TRUE;
             const Bool taken = f.PushSort(specs, &nulls);
             // A refused sort list stays with the caller; a taken one belongs to the fetch.
             if (!taken) delete specs;
             return taken != 0;
         },
         [](int n) {
             return Seq({T(302), B2(n), B2(0)});
         }},
    };
    for (const Case &c : cases) {
        // 32767 is the largest signed 16-bit number. 32768 would be read as -32768, and 65537 cut
        // to 16 bits would be 1, which looks like a valid count; a check made after the cut would
        // let it pass.
        for (const int n : {32767, 32768, 65537}) {
            auto f = fetch();
            const bool fits = n <= 32767;
            EXPECT_EQ(c.push(*f, n), fits) << c.name << " of " << n;
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix without building the whole long plan.
            if (fits)
                EXPECT_EQ(plan(*f).rfind(c.head(n), 0), 0u) << c.name;
            else
                EXPECT_EQ(plan(*f), table()) << c.name << " of " << n;
        }
    }
}

// A column number or a constant a driver cannot read is not pushed either.
TEST_F(NetFetch, ItemsPastTheDriversRangeStayInTheEngine) {
    // Column 32768 is one past the signed 16-bit range. The descriptor and the text are declared
    // outside the cases, since the lambdas hold them by reference.
    SQLColumnDescriptor wide = IntColumn();
    // One byte more than 65535, the largest length that an unsigned 16-bit number can hold.
    const std::string longText(65536, 'x');
    struct Case {
        const char *name;
        std::function<SQLRSSCSearchCond *()> make;
    } cases[] = {
        {"column 32768", [&] { return Cmp(new SQLRSSCColumnRef(0, 32768, &wide), SQL_COMP_EQ, Int(1)); }},
        {"constant of 65536 bytes", [&] { return Cmp(Col(2, StrColumn()), SQL_COMP_EQ, Str(longText.c_str())); }},
    };
    for (const Case &c : cases) {
        auto f = fetch();
        SQLRSSCSearchCond *rest = nullptr;
        f->PushFilter(c.make(), &rest);
        // The condition must come back, otherwise it would be applied neither by the driver nor by
        // the engine.
        EXPECT_NE(rest, nullptr) << c.name;
        delete rest;
        EXPECT_EQ(plan(*f), table()) << c.name;
    }
}

// Parameters are found by id: collecting n distinct ones costs O(n) comparisons, so twice as
// many cost about twice as much (a scan of the list cost four times as much).
TEST_F(NetFetch, CollectingParametersStaysLinear) {
    auto comparisons = [](int n) {
        // Declared before the fetch and so destroyed after it, because the fetch's plan refers to
        // these parameters.
        const std::vector<std::unique_ptr<SQLParameter>> parameters = IntegerParameters(n);
        SQLRSNetFetch f("pxcus001", 2, nullptr);
        SQLRSSCSearchCond *rest = nullptr;
        // The counter is shared and keeps running, so only the difference around the push counts.
        const unsigned long long before = SQLDistinctParameters::sComparisons;
        // Each parameter occurs twice, so the second use has to be found again: 2n references must
        // give n bound parameters.
        f.PushFilter(new SQLRSSCInSet(Col(0), EachTwice(parameters)), &rest);
        const unsigned long long made = SQLDistinctParameters::sComparisons - before;
        EXPECT_EQ(rest, nullptr);
        pconstSQLParameterList bound;
        f.GetParameters(&bound);
        EXPECT_EQ(bound.NrElements(), n);
        // The list keeps the order of first use.
        std::size_t i = 0;
        for (Bool more = bound.First(); more && i < parameters.size(); more = bound.Next(), ++i)
            EXPECT_EQ(bound.GetCurrent(), parameters[i].get());
        return made;
    };
    const unsigned long long small = comparisons(8000), large = comparisons(16000);
    // A counter that never moved would pass the next check with 0 against 0; this rules that out.
    EXPECT_GE(small, 8000u);
    // Doubling the input gives a factor of about 2 when linear and 4 when quadratic; the limit of
    // 3 lies between them.
    EXPECT_LE(large, 3 * small) << small << " then " << large;
}

TEST_F(NetFetch, AReadDriverlessTableIs505) {
    // Whatever is written to the error stream on the way to the exception is kept out of the test
    // output; the captured text is fetched at the end to stop the capture and is then dropped.
    testing::internal::CaptureStderr();
    try {
        // The constructor itself must throw, so a fetch without a driver never comes to exist.
        SQLRSNetFetch none("zzunk001", 2, nullptr);
        ADD_FAILURE() << "no driver serves the table";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 505);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
