// Joins over in-memory leaves: the nested loop with its parameters, outer joins with null
// extension, the FULL OUTER buffer, and what optimisation does with conditions, sorts and
// projections; the same rows whether the leaves refuse everything or take the join.
#include <gtest/gtest.h>

#include <functional>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/VTNode/SQLSortSpec.h"

using namespace rstest;

namespace {
using Cells = std::vector<std::vector<std::string>>;
using Build = std::function<SQLRowSource *(SQLRowSource *left, SQLRowSource *right)>;

struct Outcome {
    std::vector<std::string> rows;
    std::vector<std::string> taken;
    std::string trace;
};

Outcome run(const Cells &l, const Cells &r, SQLRSMemFetch::Mode mode, const Build &build, int maxRows = -1) {
    auto *left = new SQLRSMemFetch(Table(l), mode);
    auto *right = new SQLRSMemFetch(Table(r), mode);
    SQLRowSource *root = build(left, right)->OptimizeRS();
    if (maxRows >= 0) root->SetMaxRows(maxRows);
    Outcome out;
    {
        TraceCapture trace(0x102);
        root->Log();
        out.trace = trace.Text();
    }
    out.rows = Rows(root);
    out.taken = left->taken;
    delete root;
    return out;
}

std::vector<std::string> bothModes(const Cells &l, const Cells &r, const Build &build) {
    const Outcome refused = run(l, r, SQLRSMemFetch::RefuseAll, build);
    const Outcome accepted = run(l, r, SQLRSMemFetch::AcceptAndEvaluate, build);
    EXPECT_EQ(refused.rows, accepted.rows);
    EXPECT_NE(refused.trace.find("SQLRSJoin("), std::string::npos);
    EXPECT_EQ(accepted.trace.find("SQLRSJoin("), std::string::npos) << accepted.trace;
    return refused.rows;
}

Build join(SQLJoinType type, std::function<SQLRSSCSearchCond *()> condition) {
    return [type, condition](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSJoin(type, l, r, condition ? condition() : nullptr);
    };
}

SQLRSSCSearchCond *onA() { return Cmp(Col(0), SQL_COMP_EQ, Col(3)); }

const Cells kLeft = {{"1", "10", "a"}, {"2", "20", "b"}, {"N", "30", "c"}, {"4", "40", "d"}};
const Cells kRight = {{"2", "200", "x"}, {"1", "100", "y"}, {"2", "201", "z"}, {"N", "300", "w"}, {"5", "500", "v"}};

struct Case {
    const char *name;
    SQLJoinType type;
    Cells left, right;
    std::vector<std::string> rows;
};
}  // namespace

TEST(SQLRSJoin, EachTypeGivesItsRowsInBothModes) {
    const std::vector<Case> cases = {
        {"inner", SQL_INNER_JOIN, kLeft, kRight, {"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z"}},
        {"left: unmatched and NULL keys come once with NULL right columns",
         SQL_LEFT_OUTER_JOIN,
         kLeft,
         kRight,
         {"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z", "N,30,c,N,N,N", "4,40,d,N,N,N"}},
        {"right",
         SQL_RIGHT_OUTER_JOIN,
         kLeft,
         kRight,
         {"2,20,b,2,200,x", "1,10,a,1,100,y", "2,20,b,2,201,z", "N,N,N,N,300,w", "N,N,N,5,500,v"}},
        {"full: a right row matched twice is not repeated; unmatched right rows come last",
         SQL_FULL_OUTER_JOIN,
         {{"2", "1", "p"}, {"2", "2", "q"}, {"7", "3", "r"}},
         kRight,
         {"2,1,p,2,200,x", "2,1,p,2,201,z", "2,2,q,2,200,x", "2,2,q,2,201,z", "7,3,r,N,N,N", "N,N,N,1,100,y",
          "N,N,N,N,300,w", "N,N,N,5,500,v"}},
        {"inner over an empty inner side", SQL_INNER_JOIN, kLeft, {}, {}},
        {"full with an empty left side", SQL_FULL_OUTER_JOIN, {}, {{"1", "2", "x"}}, {"N,N,N,1,2,x"}},
        {"full with an empty right side", SQL_FULL_OUTER_JOIN, {{"1", "2", "x"}}, {}, {"1,2,x,N,N,N"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bothModes(c.left, c.right, join(c.type, onA)), c.rows);
    }
}

TEST(SQLRSJoin, WithoutConditionEveryPairMatches) {
    const Cells l = {{"1", "1", "a"}, {"2", "2", "b"}};
    const Cells r = {{"3", "3", "c"}};
    EXPECT_EQ(bothModes(l, r, join(SQL_INNER_JOIN, nullptr)), (std::vector<std::string>{"1,1,a,3,3,c", "2,2,b,3,3,c"}));
    EXPECT_EQ(bothModes(l, r, join(SQL_FULL_OUTER_JOIN, nullptr)),
              (std::vector<std::string>{"1,1,a,3,3,c", "2,2,b,3,3,c"}));
}

TEST(SQLRSJoin, ConditionBecomesAParameterisedFilterOfTheInnerSide) {
    const Outcome out = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, join(SQL_LEFT_OUTER_JOIN, onA));
    EXPECT_NE(out.trace.find("JoinType: LEFT OUTER JOIN"), std::string::npos);
    EXPECT_NE(out.trace.find("Join condition: \n"), std::string::npos) << out.trace;
    EXPECT_NE(out.trace.find("-- none --"), std::string::npos);
    EXPECT_NE(out.trace.find("SQLRSFilter("), std::string::npos);

    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::RefuseAll);
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::RefuseAll);
    // The left column used twice gets two parameters.
    auto *j = new SQLRSJoin(SQL_INNER_JOIN, left, right, new SQLRSSCAnd(onA(), Cmp(Col(0), SQL_COMP_LT, Col(4))));
    SQLRowSource *root = j->OptimizeRS();
    ASSERT_EQ(root, j);
    EXPECT_EQ(j->GetCondition(), nullptr);
    EXPECT_EQ(j->Parameters().NrElements(), 2);
    EXPECT_EQ(right->execCalls, 0);
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z"}));
    EXPECT_EQ(right->execCalls, 4);  // once per outer row
    delete root;
}

TEST(SQLRSJoin, FilterAboveGoesWhereItMayBeEvaluated) {
    // On right columns of a LEFT OUTER join it stays above; it then makes the join INNER.
    const Build rightIsNull = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), new SQLRSSCIsNull(Col(3)));
    };
    EXPECT_EQ(bothModes(kLeft, kRight, rightIsNull), (std::vector<std::string>{"N,30,c,N,N,N", "4,40,d,N,N,N"}));
    const Build rightPositive = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), Cmp(Col(4), SQL_COMP_GT, Int(150)));
    };
    const Outcome inner = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, rightPositive);
    EXPECT_NE(inner.trace.find("JoinType: INNER JOIN"), std::string::npos) << inner.trace;
    EXPECT_EQ(bothModes(kLeft, kRight, rightPositive), (std::vector<std::string>{"2,20,b,2,200,x", "2,20,b,2,201,z"}));
    // An INNER join's conjunct over both sides becomes a parameterised filter of the right side.
    const Build mixed = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_INNER_JOIN, l, r, nullptr),
                               new SQLRSSCAnd(onA(), Cmp(Col(1), SQL_COMP_LT, Int(15))));
    };
    const Outcome pushed = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, mixed);
    EXPECT_NE(pushed.trace.find("ParameterRef("), std::string::npos) << pushed.trace;
    EXPECT_LT(pushed.trace.find("SQLRSJoin("), pushed.trace.find("SQLRSFilter("));
    EXPECT_EQ(bothModes(kLeft, kRight, mixed), (std::vector<std::string>{"1,10,a,1,100,y"}));
    // A FULL OUTER join pushes nothing.
    const Build full = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_FULL_OUTER_JOIN, l, r, onA()), Cmp(Col(1), SQL_COMP_LT, Int(15)));
    };
    EXPECT_EQ(bothModes(kLeft, kRight, full), (std::vector<std::string>{"1,10,a,1,100,y"}));
}

TEST(SQLRSJoin, SortOnOuterColumnsGoesToTheOuterChild) {
    auto sorted = [](SQLJoinType type, int column) -> Build {
        return [type, column](SQLRowSource *l, SQLRowSource *r) {
            auto *s = new SQLSortSpecList;
            s->Append(SQLSortSpec(column, -1, 0));
            return new SQLRSSort(new SQLRSJoin(type, l, r, onA()), s, true);
        };
    };
    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    left->Instance() = SQLDatabaseInstance("other");
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate);
    SQLRowSource *root = sorted(SQL_LEFT_OUTER_JOIN, 1)(left, right)->OptimizeRS();
    EXPECT_NE(dynamic_cast<SQLRSJoin *>(root), nullptr);
    EXPECT_EQ(left->taken, std::vector<std::string>{"sort"});
    delete root;
    left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    left->Instance() = SQLDatabaseInstance("other");
    right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate);
    root = sorted(SQL_LEFT_OUTER_JOIN, 4)(left, right)->OptimizeRS();
    EXPECT_NE(dynamic_cast<SQLRSSort *>(root), nullptr);
    EXPECT_TRUE(left->taken.empty());
    delete root;
    EXPECT_EQ(bothModes(kLeft, kRight, sorted(SQL_INNER_JOIN, 4)),
              (std::vector<std::string>{"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z"}));
}

TEST(SQLRSJoin, ProjectionNarrowsBothSides) {
    const Build build = [](SQLRowSource *l, SQLRowSource *r) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(5, StrColumn())));
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
        return new SQLRSProject(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), list, false);
    };
    EXPECT_EQ(bothModes(kLeft, kRight, build), (std::vector<std::string>{"y,a", "x,b", "z,b", "N,c", "N,d"}));
}

TEST(SQLRSJoin, MaxRowsReachesOnlyTheOuterSideOfOuterJoins) {
    const Outcome left = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, join(SQL_LEFT_OUTER_JOIN, onA), 2);
    EXPECT_EQ(left.rows.size(), 2u);
    const Outcome full = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, join(SQL_FULL_OUTER_JOIN, onA), 1);
    EXPECT_EQ(full.rows.size(), 1u);
}

TEST(SQLRSJoin, LeavesOfDifferentInstancesStayApart) {
    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    left->Instance() = SQLDatabaseInstance("one");
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate, true, SQLDatabaseInstance("two"));
    SQLRowSource *root = (new SQLRSJoin(SQL_INNER_JOIN, left, right, onA()))->OptimizeRS();
    ASSERT_NE(dynamic_cast<SQLRSJoin *>(root), nullptr);
    EXPECT_EQ(right->taken, std::vector<std::string>{"filter"});
    pconstSQLParameterList parameters;
    right->GetParameters(&parameters);
    EXPECT_EQ(parameters.NrElements(), 1);
    EXPECT_EQ(Rows(root).size(), 3u);
    delete root;
}

TEST(SQLRSJoin, FactoryCreatorMakesLeavesByName) {
    std::vector<SQLRSMemFetch *> made;
    auto previous = SQLRSMemFetch::InstallCreator({{"t", Table(kLeft)}}, SQLRSMemFetch::AcceptAndEvaluate, &made);
    SQLRSFetch *leaf = SQLRSFetch::CreateRSFetch("t", 1, nullptr);
    EXPECT_EQ(made, std::vector<SQLRSMemFetch *>{static_cast<SQLRSMemFetch *>(leaf)});
    EXPECT_EQ(Rows(leaf).size(), 4u);
    EXPECT_THROW(SQLRSFetch::CreateRSFetch("u", 1, nullptr), SQLException);
    delete leaf;
    SQLRSFetchFactory::Install(previous);
}
