// Joins over in-memory leaves: the nested loop with its parameters, outer joins with null
// extension, the FULL OUTER buffer, and what optimisation does with conditions, sorts and
// projections; the same rows whether the leaves refuse everything or take the join.
#include <gtest/gtest.h>

#include <functional>

#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSHashProbe.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/VTNode/SQLSortSpec.h"

using namespace rstest;

namespace {
using Cells = std::vector<std::vector<std::string>>;
using Build = std::function<SQLRowSource *(SQLRowSource *left, SQLRowSource *right)>;

// What one run leaves behind once its tree is gone: the fetched rows, the log of what the left
// leaf took, and the trace of the optimised tree. The right leaf's log is not kept.
struct Outcome {
    std::vector<std::string> rows;
    std::vector<std::string> taken;
    std::string trace;
};

// Builds the tree over two fresh leaves of one mode, optimises it, logs it and then reads its
// rows. The leaves belong to the tree, so whatever is wanted from them has to be copied out before
// root is deleted. A negative maxRows sets no limit.
Outcome run(const Cells &l, const Cells &r, SQLRSMemFetch::Mode mode, const Build &build, int maxRows = -1) {
    auto *left = new SQLRSMemFetch(Table(l), mode);
    auto *right = new SQLRSMemFetch(Table(r), mode);
    SQLRowSource *root = build(left, right)->OptimizeRS();
    // The limit goes to the optimised root, because OptimizeRS may return another row source than
    // the one that was built.
    if (maxRows >= 0) root->SetMaxRows(maxRows);
    Outcome out;
    {
        // The capture lives in its own block so that the text holds the logged tree and nothing
        // that fetching the rows might log.
        TraceCapture trace(0x102);
        root->Log();
        out.trace = trace.Text();
    }
    out.rows = Rows(root);
    out.taken = left->taken;
    delete root;
    return out;
}

// Runs the same tree with refusing and with accepting leaves and expects equal rows. The traces
// show that two different paths were really compared: the join is in the tree when the leaves
// refuse, and has gone into the left leaf when they accept, since that leaf logs "Took: join" and
// not the join's own text. The refused rows are returned for comparison with literal expectations.
std::vector<std::string> bothModes(const Cells &l, const Cells &r, const Build &build) {
    const Outcome refused = run(l, r, SQLRSMemFetch::RefuseAll, build);
    const Outcome accepted = run(l, r, SQLRSMemFetch::AcceptAndEvaluate, build);
    EXPECT_EQ(refused.rows, accepted.rows);
    EXPECT_NE(refused.trace.find("SQLRSJoin("), std::string::npos);
    EXPECT_EQ(accepted.trace.find("SQLRSJoin("), std::string::npos) << accepted.trace;
    return refused.rows;
}

// Takes a function that makes the condition instead of a condition, because the Build is called
// once per mode and the two trees must not share a condition object. A null function gives a join
// without condition.
Build join(SQLJoinType type, std::function<SQLRSSCSearchCond *()> condition) {
    return [type, condition](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSJoin(type, l, r, condition ? condition() : nullptr);
    };
}

// Columns are numbered across the joined row: the left leaf has 0 to 2 and the right one 3 to 5,
// so this compares the first column of both sides.
SQLRSSCSearchCond *onA() { return Cmp(Col(0), SQL_COMP_EQ, Col(3)); }

// N stands for NULL. Against kRight, key 1 matches once and key 2 twice, while NULL and 4 match
// nothing.
const Cells kLeft = {{"1", "10", "a"}, {"2", "20", "b"}, {"N", "30", "c"}, {"4", "40", "d"}};
// The keys are out of order and 2 appears twice, so the expected rows show which side sets the
// order. NULL and 5 have no partner in kLeft.
const Cells kRight = {{"2", "200", "x"}, {"1", "100", "y"}, {"2", "201", "z"}, {"N", "300", "w"}, {"5", "500", "v"}};

struct Case {
    const char *name;
    SQLJoinType type;
    Cells left, right;
    std::vector<std::string> rows;
};
}  // namespace

// Row order is part of the expectation. Inner and left joins follow the left rows and, within one
// of them, the right rows. The right join follows the right rows, which is why its first row is
// 2,20,b,2,200,x. The full join goes through the left rows first and then adds the right rows that
// nothing matched.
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

// Two left rows and one right row give 2 x 1 = 2 pairs. FULL OUTER gives the same two, as every
// row on both sides has a partner and nothing is left to extend with NULLs.
TEST(SQLRSJoin, WithoutConditionEveryPairMatches) {
    const Cells l = {{"1", "1", "a"}, {"2", "2", "b"}};
    const Cells r = {{"3", "3", "c"}};
    EXPECT_EQ(bothModes(l, r, join(SQL_INNER_JOIN, nullptr)), (std::vector<std::string>{"1,1,a,3,3,c", "2,2,b,3,3,c"}));
    EXPECT_EQ(bothModes(l, r, join(SQL_FULL_OUTER_JOIN, nullptr)),
              (std::vector<std::string>{"1,1,a,3,3,c", "2,2,b,3,3,c"}));
}

TEST(SQLRSJoin, ConditionBecomesAParameterisedFilterOfTheInnerSide) {
    // The trace shows where the condition went: the join reports none of its own, and a filter
    // appears in the tree instead. The join type has to survive that move.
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
    // Both leaves refuse the join, so it has to remain the root. The checks on j below depend on
    // that.
    ASSERT_EQ(root, j);
    // Both conjuncts can be evaluated on the inner side once the left values are parameters, so
    // nothing remains for the join itself to test.
    EXPECT_EQ(j->GetCondition(), nullptr);
    EXPECT_EQ(j->Parameters().NrElements(), 2);
    // Optimising may rearrange the tree but must not run the inner side.
    EXPECT_EQ(right->execCalls, 0);
    // The second conjunct removes nothing here, since 1 < 100, 2 < 200 and 2 < 201 all hold. The
    // rows are those of the plain inner join.
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z"}));
    // kLeft has four rows, so a nested loop would have executed the right leaf four times.
    EXPECT_EQ(right->execCalls, 1);  // read once into the hash
    ASSERT_NE(j->HashProbe(), nullptr);
    delete root;
}

TEST(SQLRSJoin, FilterAboveGoesWhereItMayBeEvaluated) {
    // On right columns of a LEFT OUTER join it stays above; it then makes the join INNER.
    const Build rightIsNull = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), new SQLRSSCIsNull(Col(3)));
    };
    // Evaluating IS NULL inside the right leaf would give other rows. It would leave just N,300,w
    // there, which matches no left row, and all four left rows would then come out extended with
    // NULLs instead of these two.
    EXPECT_EQ(bothModes(kLeft, kRight, rightIsNull), (std::vector<std::string>{"N,30,c,N,N,N", "4,40,d,N,N,N"}));
    const Build rightPositive = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), Cmp(Col(4), SQL_COMP_GT, Int(150)));
    };
    // A comparison with NULL is not true, so a null-extended row cannot pass column 4 > 150. The
    // outer join's extra rows would all be dropped, and an INNER join gives the same result with
    // less work.
    const Outcome inner = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, rightPositive);
    EXPECT_NE(inner.trace.find("JoinType: INNER JOIN"), std::string::npos) << inner.trace;
    // Key 1 does match, but its right value 100 fails the comparison with 150, so the two rows of
    // key 2 remain.
    EXPECT_EQ(bothModes(kLeft, kRight, rightPositive), (std::vector<std::string>{"2,20,b,2,200,x", "2,20,b,2,201,z"}));
    // An INNER join's conjunct over both sides becomes a parameterised filter of the right side.
    const Build mixed = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_INNER_JOIN, l, r, nullptr),
                               new SQLRSSCAnd(onA(), Cmp(Col(1), SQL_COMP_LT, Int(15))));
    };
    // The join starts without a condition; both conjuncts come from the filter above it. The key
    // comparison needs a left value on the right side, hence the parameter reference in the trace.
    const Outcome pushed = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, mixed);
    EXPECT_NE(pushed.trace.find("ParameterRef("), std::string::npos) << pushed.trace;
    // The join's text has to come before the filter's, as the filter now sits below the join and
    // no longer above it.
    EXPECT_LT(pushed.trace.find("SQLRSJoin("), pushed.trace.find("SQLRSFilter("));
    EXPECT_EQ(bothModes(kLeft, kRight, mixed), (std::vector<std::string>{"1,10,a,1,100,y"}));
    // A FULL OUTER join pushes nothing.
    const Build full = [](SQLRowSource *l, SQLRowSource *r) {
        return new SQLRSFilter(new SQLRSJoin(SQL_FULL_OUTER_JOIN, l, r, onA()), Cmp(Col(1), SQL_COMP_LT, Int(15)));
    };
    // Filtering the left leaf first would leave only 1,10,a. The right rows with keys 2, 2, NULL
    // and 5 would then find no partner and come out extended with NULLs, so the filter has to wait
    // for the finished join.
    EXPECT_EQ(bothModes(kLeft, kRight, full), (std::vector<std::string>{"1,10,a,1,100,y"}));
}

TEST(SQLRSJoin, SortOnOuterColumnsGoesToTheOuterChild) {
    // Makes a Build that sorts the joined rows on one column, numbered across both sides: 1 is the
    // left b and 4 the right b.
    auto sorted = [](SQLJoinType type, int column) -> Build {
        return [type, column](SQLRowSource *l, SQLRowSource *r) {
            auto *s = new SQLSortSpecList;
            s->Append(SQLSortSpec(column, -1, 0));
            return new SQLRSSort(new SQLRSJoin(type, l, r, onA()), s, true);
        };
    };
    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    // A different instance keeps the left leaf from taking the join, so the join stays in the tree
    // and the sort has to find its own way down.
    left->Instance() = SQLDatabaseInstance(TestServerSpec("other"));
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate);
    SQLRowSource *root = sorted(SQL_LEFT_OUTER_JOIN, 1)(left, right)->OptimizeRS();
    // The root is the join itself, so no sort is left above it. The left leaf sorts its rows, and
    // the join keeps the order of its outer side.
    EXPECT_NE(dynamic_cast<SQLRSJoin *>(root), nullptr);
    EXPECT_EQ(left->taken, std::vector<std::string>{"sort"});
    delete root;
    // Deleting root freed the first pair of leaves, so the second half needs new ones.
    left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    left->Instance() = SQLDatabaseInstance(TestServerSpec("other"));
    right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate);
    root = sorted(SQL_LEFT_OUTER_JOIN, 4)(left, right)->OptimizeRS();
    // Column 4 comes from the inner side. Sorting one child cannot order the joined rows by it, so
    // the sort stays on top and the left leaf takes nothing.
    EXPECT_NE(dynamic_cast<SQLRSSort *>(root), nullptr);
    EXPECT_TRUE(left->taken.empty());
    delete root;
    // Here both leaves have the default instance, so the accepting run takes join and sort
    // together. The right b values come out as 100, 200, 201.
    EXPECT_EQ(bothModes(kLeft, kRight, sorted(SQL_INNER_JOIN, 4)),
              (std::vector<std::string>{"1,10,a,1,100,y", "2,20,b,2,200,x", "2,20,b,2,201,z"}));
}

TEST(SQLRSJoin, ProjectionNarrowsBothSides) {
    // The list asks for one column of each side and in reverse order, right column 5 before left
    // column 2. The condition still needs columns 0 and 3, which the list does not mention, so
    // narrowing must keep them until the rows are matched and renumber the references.
    const Build build = [](SQLRowSource *l, SQLRowSource *r) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(5, StrColumn())));
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
        return new SQLRSProject(new SQLRSJoin(SQL_LEFT_OUTER_JOIN, l, r, onA()), list, false);
    };
    EXPECT_EQ(bothModes(kLeft, kRight, build), (std::vector<std::string>{"y,a", "x,b", "z,b", "N,c", "N,d"}));
}

TEST(SQLRSJoin, MaxRowsReachesOnlyTheOuterSideOfOuterJoins) {
    // Without a limit this join gives five rows, three matches and two left rows extended with
    // NULLs, so the two rows come from the limit.
    const Outcome left = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, join(SQL_LEFT_OUTER_JOIN, onA), 2);
    EXPECT_EQ(left.rows.size(), 2u);
    // Unlimited, the full join gives seven rows: three matches, two unmatched left rows and two
    // unmatched right ones.
    const Outcome full = run(kLeft, kRight, SQLRSMemFetch::RefuseAll, join(SQL_FULL_OUTER_JOIN, onA), 1);
    EXPECT_EQ(full.rows.size(), 1u);
}

// Leaves of two instances cannot share one join, so it stays in the engine's tree. The right leaf
// can still take the join condition as a filter, with the left key supplied as a parameter.
TEST(SQLRSJoin, LeavesOfDifferentInstancesStayApart) {
    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::AcceptAndEvaluate);
    left->Instance() = SQLDatabaseInstance(TestServerSpec("one"));
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::AcceptAndEvaluate, true,
                                    SQLDatabaseInstance(TestServerSpec("two")));
    SQLRowSource *root = (new SQLRSJoin(SQL_INNER_JOIN, left, right, onA()))->OptimizeRS();
    ASSERT_NE(dynamic_cast<SQLRSJoin *>(root), nullptr);
    EXPECT_EQ(right->taken, std::vector<std::string>{"filter"});
    pconstSQLParameterList parameters;
    // The leaf finds its parameters by walking the filter it took. onA uses one left column once,
    // which makes one parameter.
    right->GetParameters(&parameters);
    EXPECT_EQ(parameters.NrElements(), 1);
    EXPECT_EQ(Rows(root).size(), 3u);
    delete root;
}

TEST(SQLRSJoin, FactoryCreatorMakesLeavesByName) {
    std::vector<SQLRSMemFetch *> made;
    // The previous creator is kept because the installed one is global and holds a pointer to the
    // local vector made.
    auto previous = SQLRSMemFetch::InstallCreator({{"t", Table(kLeft)}}, SQLRSMemFetch::AcceptAndEvaluate, &made);
    SQLRSFetch *leaf = SQLRSFetch::CreateRSFetch("t", 1, nullptr);
    // The leaf handed out has to be the very object recorded in made, and the only one.
    EXPECT_EQ(made, std::vector<SQLRSMemFetch *>{static_cast<SQLRSMemFetch *>(leaf)});
    EXPECT_EQ(Rows(leaf).size(), 4u);
    EXPECT_THROW(SQLRSFetch::CreateRSFetch("u", 1, nullptr), SQLException);
    delete leaf;
    // Must run before made goes out of scope; a creator left installed would write to a dead
    // vector in a later test.
    SQLRSFetchFactory::Install(previous);
}

namespace {
// Builds a two-column table from a list of key setters. Column n numbers the rows from 0, so rows
// with equal keys can be told apart and the order of the result can be checked.
std::shared_ptr<SQLMemTable> keyTable(SQLColumnDescriptor key,
                                      const std::vector<std::function<void(SQLValueStore &)>> &keys) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {key, IntColumn("n")};
    int n = 0;
    for (const auto &set : keys)
        t->AddRow([&](SQLValueStore *v) {
            set(v[0]);
            v[1].SetInteger(n++);
        });
    return t;
}
auto integer(int i) {
    return [i](SQLValueStore &v) { v.SetInteger(i); };
}
auto real(double r) {
    return [r](SQLValueStore &v) { v.SetReal(r); };
}
// The length is passed explicitly and trailing blanks are kept, which the blank padding case
// depends on. The pointer is captured, not the characters, so s must outlive the setter; string
// literals do.
auto text(const char *s) {
    return [s](SQLValueStore &v) {
        v.SetString(reinterpret_cast<const unsigned char *>(s), static_cast<unsigned>(std::strlen(s)));
    };
}
auto null() {
    return [](SQLValueStore &v) { v.SetNull(); };
}
SQLColumnDescriptor realColumn() { return SQLColumnDescriptor("r", JSQL_REAL, TV_TRUE, 1); }

// The rows of a join together with how they were found, so that a test can compare the rows and
// still prove that different algorithms made them.
struct Joined {
    std::vector<std::string> rows;
    // Whether the join had a hash probe at all. It can have one and still not have built the
    // index.
    bool probed = false;
    bool indexed = false;
    int innerExecs = 0;
};

// Joins on equal keys and, in addition, left n <= right n. The extra conjunct has to be tested on
// hash hits too: with keys 1 on both sides, left row 3 matches right row 3 but not right row 1.
// Columns 0 and 1 are the left key and n, 2 and 3 the right ones.
Joined joinOnKey(SQLJoinType type, const std::shared_ptr<SQLMemTable> &l, const std::shared_ptr<SQLMemTable> &r) {
    auto *left = new SQLRSMemFetch(l, SQLRSMemFetch::RefuseAll);
    auto *right = new SQLRSMemFetch(r, SQLRSMemFetch::RefuseAll);
    const SQLColumnDescriptor lk = l->columns[0], rk = r->columns[0];
    auto *condition = new SQLRSSCAnd(Cmp(Col(0, lk), SQL_COMP_EQ, Col(2, rk)), Cmp(Col(1), SQL_COMP_LE, Col(3)));
    auto *j = new SQLRSJoin(type, left, right, condition);
    SQLRowSource *root = j->OptimizeRS();
    Joined out;
    out.rows = Rows(root);
    // Read after the rows, because the index is built while they are fetched, and before the
    // delete, which frees j.
    out.probed = j->HashProbe() != nullptr;
    out.indexed = out.probed && j->HashProbe()->Indexed();
    // The full join reports its own index over the buffered right rows, so this replaces the value
    // taken from the probe.
    if (type == SQL_FULL_OUTER_JOIN) out.indexed = j->FullJoinIndexed();
    // A RIGHT OUTER join loops over the right rows, so its inner side is the left leaf.
    out.innerExecs = (type == SQL_RIGHT_OUTER_JOIN ? left : right)->execCalls;
    delete root;
    return out;
}
}  // namespace

// Each case runs three times: as a nested loop, with the hash, and with the hash under a limit of
// two keys. The nested loop's rows are the reference for the other two.
TEST(SQLRSJoin, HashJoinGivesTheNestedLoopsRows) {
    using Keys = std::vector<std::function<void(SQLValueStore &)>>;
    struct KeyCase {
        const char *name;
        SQLColumnDescriptor lk, rk;
        Keys l, r;
    };
    // The cases aim at keys that compare equal without being stored alike: "a" and "a  ", or
    // integer 1 and real 1.0, must land in the same place in the hash. NULL keys must find
    // nothing, and duplicates must all be found in order.
    const std::vector<KeyCase> cases = {
        {"NULL keys and duplicates", IntColumn(), IntColumn(),
         Keys{integer(1), null(), integer(2), integer(1), integer(3)},
         Keys{integer(2), integer(1), null(), integer(1), integer(2), integer(9)}},
        {"blank padding", StrColumn(), StrColumn(), Keys{text("a"), text("b "), text("a  ")},
         Keys{text("a  "), text("b"), text("a"), text("c")}},
        {"1 and 1.0", IntColumn(), realColumn(), Keys{integer(1), integer(2), null()},
         Keys{real(1.0), real(2.5), real(2.0), null()}},
        {"empty left", IntColumn(), IntColumn(), Keys{}, Keys{integer(1)}},
        {"empty right", IntColumn(), IntColumn(), Keys{integer(1), null()}, Keys{}},
    };
    // Counts rows, not distinct keys: the right keys 2, 1, NULL, 1, 2, 9 give 5.
    auto nonNullKeys = [](const Keys &keys) {
        std::size_t n = 0;
        for (const auto &set : keys) {
            SQLValueStore v;
            set(v);
            n += v.IsNull() ? 0 : 1;
        }
        return n;
    };
    for (const KeyCase &c : cases) {
        for (SQLJoinType type : {SQL_INNER_JOIN, SQL_LEFT_OUTER_JOIN, SQL_RIGHT_OUTER_JOIN}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(type));
            const auto l = keyTable(c.lk, c.l);
            const auto r = keyTable(c.rk, c.r);
            // This switch and the key limit are static, so they outlast a join. Every pass turns
            // the hash back on and sets the limit to 0 again, which leaves the following runs
            // unaffected.
            SQLRSJoin::SetHashJoinForTests(false);
            const Joined loop = joinOnKey(type, l, r);
            SQLRSJoin::SetHashJoinForTests(true);
            const Joined hashed = joinOnKey(type, l, r);
            SQLRSKeyLimit::SetForTests(2);
            const Joined beyond = joinOnKey(type, l, r);
            SQLRSKeyLimit::SetForTests(0);
            EXPECT_FALSE(loop.probed);
            EXPECT_TRUE(hashed.probed);
            EXPECT_EQ(hashed.rows, loop.rows);
            const Keys &innerKeys = type == SQL_RIGHT_OUTER_JOIN ? c.l : c.r;
            const std::size_t outerRows = (type == SQL_RIGHT_OUTER_JOIN ? c.r : c.l).size();
            const std::size_t keys = nonNullKeys(innerKeys);
            // The hash is built at the first outer row; NULL keys take no place in it.
            EXPECT_EQ(hashed.indexed, outerRows > 0);
            // In the case of 1 and 1.0, the RIGHT OUTER join hashes the left keys 1 and 2 and
            // stays within the limit. The other two types hash 1.0, 2.5 and 2.0, which is one too
            // many, so no index remains but the rows must be the same.
            EXPECT_EQ(beyond.indexed, outerRows > 0 && keys <= 2) << keys;
            EXPECT_EQ(beyond.rows, loop.rows);
            // The nested loop executes the inner side once per outer row, even for a NULL key. The
            // hash needs one execution, or none when there is no outer row to look up.
            EXPECT_EQ(loop.innerExecs, static_cast<int>(outerRows));
            EXPECT_EQ(hashed.innerExecs, outerRows ? 1 : 0);
        }
        // FULL OUTER finds its buffered right rows by key: unmatched ones still come last.
        SCOPED_TRACE(std::string(c.name) + " full");
        const auto l = keyTable(c.lk, c.l);
        const auto r = keyTable(c.rk, c.r);
        SQLRSJoin::SetHashJoinForTests(false);
        const Joined loop = joinOnKey(SQL_FULL_OUTER_JOIN, l, r);
        SQLRSJoin::SetHashJoinForTests(true);
        const Joined hashed = joinOnKey(SQL_FULL_OUTER_JOIN, l, r);
        SQLRSKeyLimit::SetForTests(2);
        const Joined beyond = joinOnKey(SQL_FULL_OUTER_JOIN, l, r);
        SQLRSKeyLimit::SetForTests(0);
        const std::size_t keys = nonNullKeys(c.r);
        EXPECT_FALSE(loop.indexed);
        // Unlike the other types, the full join needs its right rows even when the left side is
        // empty, so the index is expected in every case.
        EXPECT_TRUE(hashed.indexed);
        EXPECT_EQ(beyond.indexed, keys <= 2);
        EXPECT_EQ(hashed.rows, loop.rows);
        EXPECT_EQ(beyond.rows, loop.rows);
    }
}

// When an instance cannot put a filtered table in parentheses as a derived table, a child's filter
// has to merge into the joined statement for the join to be taken. The cases tell where that keeps
// the rows and where it does not.
TEST(SQLRSJoin, WithoutDerivedTablesChildFiltersMergeWithoutChangingTheRows) {
    struct FilterCase {
        const char *name;
        SQLJoinType type;
        bool onLeft;  // the filter b >= 20 (b >= 200 on the right) sits on this side
        // Whether the left leaf is expected to take the join.
        bool merged;
    };
    // In the left join, right b >= 200 drops 1,100,y before the join, so left row 1 is extended
    // with NULLs. As part of the join condition the filter gives the same; above the join it would
    // drop that row. In the full join the condition is no substitute: 1,100,y would come back as
    // an unmatched right row.
    const std::vector<FilterCase> cases = {
        {"inner, inner side", SQL_INNER_JOIN, false, true},
        {"left, inner side: joins the condition", SQL_LEFT_OUTER_JOIN, false, true},
        {"left, outer side", SQL_LEFT_OUTER_JOIN, true, true},
        {"right, inner side: joins the condition", SQL_RIGHT_OUTER_JOIN, true, true},
        {"full: stays here", SQL_FULL_OUTER_JOIN, false, false},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows[2];
        for (auto mode : {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate}) {
            auto *left = new SQLRSMemFetch(Table(kLeft), mode);
            auto *right = new SQLRSMemFetch(Table(kRight), mode);
            left->Instance().SetSupportsDerivedTables(false);
            right->Instance().SetSupportsDerivedTables(false);
            SQLRowSource *l = left, *r = right;
            // The filter sits below the join, so column 1 counts within its own child and means b
            // on either side.
            if (c.onLeft)
                l = new SQLRSFilter(l, Cmp(Col(1), SQL_COMP_GE, Int(20)));
            else
                r = new SQLRSFilter(r, Cmp(Col(1), SQL_COMP_GE, Int(200)));
            SQLRowSource *root = (new SQLRSJoin(c.type, l, r, onA()))->OptimizeRS();
            // A refusing leaf takes nothing, so the log tells something only in accepting mode.
            // The join is searched for anywhere in it, because filters may be logged as well.
            if (mode == SQLRSMemFetch::AcceptAndEvaluate) {
                EXPECT_EQ(std::find(left->taken.begin(), left->taken.end(), "join") != left->taken.end(), c.merged);
            }
            // The comparison serves as the index: 0 for the refusing run, 1 for the accepting one.
            rows[mode == SQLRSMemFetch::AcceptAndEvaluate] = Rows(root);
            delete root;
        }
        EXPECT_EQ(rows[0], rows[1]);
    }
}
