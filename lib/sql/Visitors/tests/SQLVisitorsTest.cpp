// Visitors over trees and expressions: the scope they carry, descriptor lookup, database
// instances and parameters; and the preparation scope.
#include <gtest/gtest.h>

#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

using namespace rstest;

namespace {
// Small trees and conditions are built by hand, walked, and the visitors' findings compared with
// the expected ones; the trees are not opened or read from. A recording visitor checks the order
// of the walk, the next tests use the real visitors, and the last one exercises the stack of
// column maps without a visitor. The shared table has one row of three columns.
std::shared_ptr<SQLMemTable> table() { return Table({{"1", "2", "a"}}); }

// Writes one entry per visit, adding the number of row sources in scope for tree nodes, so order
// and scope are compared as one list. Nodes without a visit here, such as the integer constant,
// leave no entry.
class Recorder : public SQLVisitor {
public:
    void VisitSQLRSFetch(SQLRSFetch *f) override {
        seen.push_back("fetch@" + std::to_string(scope.Count()));
        (void)f;
    }
    void VisitSQLRSFilter(SQLRSFilter *) override { seen.push_back("filter@" + std::to_string(scope.Count())); }
    void VisitSQLRSProject(SQLRSProject *) override { seen.push_back("project@" + std::to_string(scope.Count())); }
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *) override { seen.push_back("ref"); }
    void VisitSQLRSSCComparison(SQLRSSCComparison *) override { seen.push_back("cmp"); }
    std::vector<std::string> seen;
};
}  // namespace

TEST(SQLVisitors, WalkOrderAndScope) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    list->Append(RefPtr<SQLRSSCValueExpr>(Col(0)));
    SQLRSProject tree(
        new SQLRSFilter(new SQLRSMemFetch(table(), SQLRSMemFetch::RefuseAll), Cmp(Col(1), SQL_COMP_EQ, Int(2))), list,
        false);
    Recorder r;
    tree.AcceptVisit(r);
    // Children come before their parent. The fetch has nothing below it, hence 0; then come the
    // comparison's column, the comparison and the filter, which has the fetch in scope, hence 1.
    // The project sees 1 and not 2, because row sources stacked on one level do not pile up in the
    // scope.
    EXPECT_EQ(r.seen, (std::vector<std::string>{"fetch@0", "ref", "cmp", "filter@1", "ref", "project@1"}));
    EXPECT_EQ(r.Scope().Count(), 1);
    // The root is left in scope at the end, where a parent above it would find its input.
    EXPECT_EQ(r.Scope().GetRowSource(0), &tree);
}

TEST(SQLVisitors, LookupTakesTheDescriptorOfTheColumnRead) {
    SQLColumnDescriptor placeholder("", JSQL_INTEGER, TV_TRUE, 1);
    // The reference starts with a nameless integer descriptor, although column 2, counted from 0,
    // holds the text value. The type and name checked below can therefore only come from the
    // lookup.
    auto *ref = new SQLRSSCColumnRef(0, 2, &placeholder);
    auto *list = new SQLRSSCValueExprRefPtrList;
    list->Append(RefPtr<SQLRSSCValueExpr>(ref));
    SQLRSProject tree(new SQLRSMemFetch(table(), SQLRSMemFetch::RefuseAll), list, false);
    SQLRSLookupColDescsVisitor lookup;
    tree.AcceptVisit(lookup);
    EXPECT_EQ(ref->GetColumnDescriptor().type, JSQL_STRING);
    EXPECT_STREQ(ref->GetColumnDescriptor().name, "s");
}

TEST(SQLVisitors, DatabaseInstances) {
    struct Case {
        const char *a;
        const char *b;
        bool common;
    };
    // common is the expected answer of both visitors: whether the two fetches run on the same
    // instance.
    const Case cases[] = {{"", "", true}, {"srv1", "srv1", true}, {"srv1", "srv2", false}, {"srv1", "", false}};
    for (const Case &c : cases) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(0)));
        SQLRSFilter left(
            new SQLRSMemFetch(table(), SQLRSMemFetch::RefuseAll, true, SQLDatabaseInstance(TestServerSpec(c.a))),
            Cmp(Col(0), SQL_COMP_EQ, Int(1)));
        SQLRSFilter right(
            new SQLRSMemFetch(table(), SQLRSMemFetch::RefuseAll, true, SQLDatabaseInstance(TestServerSpec(c.b))),
            Cmp(Col(0), SQL_COMP_EQ, Int(1)));
        SQLGetDBInstanceVisitor visitor;
        left.AcceptVisit(visitor);
        // The same visitor walks both trees, so its state carries over: with srv1 and srv2 the
        // left tree sets srv1, the right one clashes with it, and GetResult() is null.
        right.AcceptVisit(visitor);
        EXPECT_EQ(visitor.GetResult() != nullptr, c.common) << c.a << "/" << c.b;
        SQLDatabaseInstance asked(TestServerSpec(c.a));
        // The instance built from a is put to the tree built on b. The visitor keeps just the
        // pointer, so asked has to outlive it.
        SQLOperatesOnThisDBInstanceVisitor on(&asked);
        right.AcceptVisit(on);
        EXPECT_EQ(on.GetResult(), c.common) << c.a << "/" << c.b;
        delete list;
    }
}

TEST(SQLVisitors, ParametersOfAnExpression) {
    SQLParameter p, q;
    SQLRSSCSearchCond *c = Cmp(new SQLRSSCParameterRef(&p), SQL_COMP_EQ, new SQLRSSCParameterRef(&q));
    SQLGetParametersVisitor visitor;
    c->AcceptVisit(visitor);
    // Parameters come out in walk order, left operand first, and a third step reaches the end of
    // the list.
    ASSERT_TRUE(visitor.First());
    EXPECT_EQ(visitor.GetCurrent(), &p);
    ASSERT_TRUE(visitor.Next());
    EXPECT_EQ(visitor.GetCurrent(), &q);
    EXPECT_FALSE(visitor.Next());
    delete c;
}

TEST(SQLVisitors, NullGeneratorsAreParametersAndScalarColumns) {
    SQLParameter p;
    SQLColumnDescriptor array("a", JSQL_STRING, TV_TRUE, 3);
    // Of the six operands, only the parameter and Col(0) count. The integers have no visit in this
    // visitor, and the array column has depth 3 where the column visit wants 1.
    SQLRSSCSearchCond *c =
        new SQLRSSCComparison(Exprs({new SQLRSSCParameterRef(&p), Col(0), new SQLRSSCColumnRef(0, 1, &array)}),
                              SQL_COMP_EQ, Exprs({Int(1), Int(2), Int(3)}));
    SQLGetNullGeneratorsVisitor visitor;
    c->AcceptVisit(visitor);
    int count = 0;
    for (Bool more = visitor.First(); more; more = visitor.Next()) ++count;
    EXPECT_EQ(count, 2);
    delete c;
}

// The innermost map answers for level 0 and negative levels step outwards. Lookups beyond a map or
// beyond the stack must raise SQLException, not read past the end.
TEST(SQLRSColumnRefScope, LevelsCopiesAndBounds) {
    SQLValueStore a, b, c;
    SQLRSColumnRefScope scope;
    scope.PushMap(0, new const SQLValueStore *[1]);
    scope.PopMap();
    // The first argument is the number of entries in the map, which bounds the column index in
    // later lookups.
    scope.PushMap(
        1, new const SQLValueStore *[1] { &a });
    scope.PushRowSource(nullptr);
    scope.PushMap(
        2, new const SQLValueStore *[2] { &b, &c });
    scope.PushRowSource(nullptr);
    EXPECT_EQ(scope.GetValueStoreAddr(-1, 0), &a);
    EXPECT_EQ(scope.GetValueStoreAddr(0, 1), &c);
    // Taken while two maps are on the stack; emptying the original afterwards must not disturb the
    // copy.
    SQLRSColumnRefScope *copy = scope.Copy();
    scope.PopMap();
    scope.PopRowSource();
    scope.PopMap();
    EXPECT_EQ(copy->GetValueStoreAddr(-1, 0), &a);
    EXPECT_EQ(copy->GetValueStoreAddr(0, 0), &b);
    // The inner map has columns 0 and 1, so 2 is refused. Two maps give levels 0 and -1, so -2 is
    // refused as well.
    EXPECT_THROW(copy->GetValueStoreAddr(0, 2), SQLException);
    EXPECT_THROW(copy->GetValueStoreAddr(-2, 0), SQLException);
    EXPECT_THROW(scope.GetValueStoreAddr(0, 0), SQLException);
    delete copy;
    SQLRSColumnRefScope deep;
    // Exactly kMaxLevels maps fit; the push after them throws.
    for (int i = 0; i < SQLRSColumnRefScope::kMaxLevels; ++i) deep.PushMap(0, new const SQLValueStore *[1]);
    EXPECT_THROW(deep.PushMap(0, new const SQLValueStore *[1]), SQLException);
}
