// Unions over in-memory leaves: branch order, duplicate removal, casting into the united
// column types, merging of sorted branches, skipping, the driver's union and the rows
// beyond the key limit; the same rows whether the leaves refuse everything or take it.
#include <gtest/gtest.h>

#include <set>

#include "al_1/qve_roots.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "temp_dir.h"

using namespace rstest;

namespace {
using Cells = std::vector<std::vector<std::string>>;

// What one run leaves behind after its tree is gone: the rows as text, what the left leaf recorded
// as accepted, and the logged tree.
struct Outcome {
    std::vector<std::string> rows;
    std::vector<std::string> taken;
    std::string trace;
};

// A union of two leaves of one instance; sort: an ORDER BY offered to it (columns ascending).
Outcome run(const Cells &l, const Cells &r, Bool all, SQLRSMemFetch::Mode mode, std::vector<int> sort = {},
            int maxRows = -1) {
    // Both leaves pass to the union, and root is the only thing deleted below. The left pointer is
    // kept just to read what that leaf accepted.
    auto *left = new SQLRSMemFetch(Table(l), mode);
    auto *right = new SQLRSMemFetch(Table(r), mode);
    SQLRowSource *root = new SQLRSUnion(left, right, all);
    // OptimizeRS may answer with another root, so its result replaces the pointer before anything
    // else is called on the tree.
    root = root->OptimizeRS();
    if (!sort.empty()) {
        auto *specs = new SQLSortSpecList;
        // Only the column number varies between the specs. For {0, 1} the list holds column 0
        // first and column 1 as the tie-breaker.
        for (int c : sort) specs->Append(SQLSortSpec(c, -1, 0));
        SQLTruthValue placement = TV_TRUE;
        EXPECT_TRUE(root->PushSort(specs, &placement));
    }
    // A negative maxRows sets no limit at all, while 0 would be passed on as a real limit.
    if (maxRows >= 0) root->SetMaxRows(maxRows);
    Outcome out;
    {
        // The text is taken before Rows runs, so out.trace describes the tree after optimizing and
        // sorting and holds no lines of its execution.
        TraceCapture trace(0x102);
        root->Log();
        out.trace = trace.Text();
    }
    out.rows = Rows(root);
    // The list is copied before root is deleted, because the leaf goes with the tree.
    out.taken = left->taken;
    delete root;
    return out;
}

// Runs the same union once with leaves that refuse everything and once with leaves that accept,
// and expects equal rows. As both results must agree, the rows of the refusing run stand for both.
std::vector<std::string> bothModes(const Cells &l, const Cells &r, Bool all, std::vector<int> sort = {}) {
    const Outcome refused = run(l, r, all, SQLRSMemFetch::RefuseAll, sort);
    const Outcome accepted = run(l, r, all, SQLRSMemFetch::AcceptAndEvaluate, sort);
    EXPECT_EQ(refused.rows, accepted.rows);
    EXPECT_NE(refused.trace.find("SQLRSUnion ("), std::string::npos);
    // The accepting leaf must have recorded the union as its first entry; front() needs that list
    // to be non-empty. A pushed sort can only come later in the list, since run offers it after
    // OptimizeRS.
    EXPECT_EQ(accepted.taken.front(), all ? "union all" : "union") << accepted.trace;
    return refused.rows;
}

// The first and third rows are equal, so a distinct union has a duplicate to drop inside one
// branch. The first row of kRight repeats the second row here, apart from trailing blanks, which
// gives a duplicate across branches.
const Cells kLeft = {{"1", "1", "x"}, {"2", "N", "y"}, {"1", "1", "x"}};
const Cells kRight = {{"2", "N", "y  "}, {"0", "5", "z"}};

// The rows are compared as a vector, so a case fixes their order as well as their values. An empty
// sort means that no ORDER BY is offered.
struct Case {
    const char *name;
    Cells left, right;
    Bool all;
    std::vector<int> sort;
    std::vector<std::string> rows;
};

class UnionCases : public ::testing::TestWithParam<Case> {};

TEST_P(UnionCases, SameRowsInBothModes) {
    const Case &c = GetParam();
    EXPECT_EQ(bothModes(c.left, c.right, c.all, c.sort), c.rows);
}

// In merge_sorted_branches the key 1,N ties, so l2 precedes r3. Under key 2 the second column
// decides, and r1 with 0 precedes l1 with 1. The NULL keys come last, where r2 with 1 precedes l3
// with 3. In merge_distinct five input rows shrink to three, and 0,5,z moves to the front. Each
// name becomes part of a test name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Union, UnionCases,
    ::testing::Values(
        Case{"all_left_rows_first", kLeft, kRight, true, {}, {"1,1,x", "2,N,y", "1,1,x", "2,N,y", "0,5,z"}},
        // 'y' and 'y  ' are one value under blank padding; NULL equals NULL for duplicates.
        Case{"distinct_first_appearance", kLeft, kRight, false, {}, {"1,1,x", "2,N,y", "0,5,z"}},
        Case{"distinct_with_empty_branch", kLeft, {}, false, {}, {"1,1,x", "2,N,y"}},
        Case{"both_empty", {}, {}, true, {}, {}},
        // Equal keys take the left row first; NULL on both sides goes on to the next key.
        Case{"merge_sorted_branches",
             {{"2", "1", "l1"}, {"1", "N", "l2"}, {"N", "3", "l3"}},
             {{"2", "0", "r1"}, {"N", "1", "r2"}, {"1", "N", "r3"}},
             true,
             {0, 1},
             {"1,N,l2", "1,N,r3", "2,0,r1", "2,1,l1", "N,1,r2", "N,3,l3"}},
        Case{"merge_distinct", kLeft, kRight, false, {0}, {"0,5,z", "1,1,x", "2,N,y"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The second execution must start with no memory of the values already delivered. If they survived
// from the first one, each row would count as a duplicate and n would be 0 instead of 3.
TEST(Union, AgainAfterBreakDeliversTheSameDistinctRows) {
    auto *u = new SQLRSUnion(new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::RefuseAll),
                             new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::RefuseAll), false);
    const std::vector<std::string> first = Rows(u);
    EXPECT_EQ(first.size(), 3u);
    u->Exec();
    int n = 0;
    while (u->Fetch()) ++n;
    u->Break();
    EXPECT_EQ(n, 3);
    delete u;
}

// Builds a table of one column and one row; fill writes the single value of that row.
std::shared_ptr<SQLMemTable> oneColumn(SQLColumnDescriptor d, const std::function<void(SQLValueStore &)> &fill) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {d};
    t->AddRow([&](SQLValueStore *v) { fill(v[0]); });
    return t;
}

// Two pairs of column types are united here: integer with real, then plain string with
// multi-language string. The integer 2 must arrive as the real 2.0, so it is compared with the
// text of a double.
TEST(Union, CastsIntoTheUnitedType) {
    auto ints = oneColumn(IntColumn(), [](SQLValueStore &v) { v.SetInteger(2); });
    auto reals = oneColumn(SQLColumnDescriptor("", JSQL_REAL, TV_FALSE, 1), [](SQLValueStore &v) { v.SetReal(0.5); });
    SQLRSUnion u(new SQLRSMemFetch(ints, SQLRSMemFetch::RefuseAll), new SQLRSMemFetch(reals, SQLRSMemFetch::RefuseAll),
                 true);
    EXPECT_EQ(u.GetColumnDescriptor(0)->type, JSQL_REAL);
    EXPECT_EQ(u.GetColumnDescriptor(0)->nullable, TV_TRUE);
    EXPECT_EQ(Rows(&u), (std::vector<std::string>{std::to_string(2.0), std::to_string(0.5)}));

    // The fixed string has length 4 and the multi-language column length 3. The united column
    // takes the multi-language type from one and the larger length from the other.
    auto text = oneColumn(SQLColumnDescriptor("", JSQL_STRING, 4, false, SQL_VARIANCE_FIXED, TV_FALSE, 1),
                          [](SQLValueStore &v) { v.SetString(reinterpret_cast<const unsigned char *>("ab"), 2); });
    auto ml = oneColumn(SQLColumnDescriptor("", JSQL_ML_STRING, 3, false, SQL_VARIANCE_VARIABLE, TV_FALSE, 1),
                        [](SQLValueStore &v) {
                            // The language code is filled up with blanks to five bytes; the length
                            // 2 counts the text alone.
                            v.SetMLString(reinterpret_cast<const unsigned char *>("de   "),
                                          reinterpret_cast<const unsigned char *>("cd"), 2);
                        });
    SQLRSUnion m(new SQLRSMemFetch(text, SQLRSMemFetch::RefuseAll), new SQLRSMemFetch(ml, SQLRSMemFetch::RefuseAll),
                 true);
    EXPECT_EQ(m.GetColumnDescriptor(0)->type, JSQL_ML_STRING);
    EXPECT_EQ(m.GetColumnDescriptor(0)->length, 4u);
    // The rows are fetched by hand because the language code and the padded bytes of each value
    // are checked separately.
    SQLRSPrepareContext context;
    m.Prepare(&context);
    m.Exec();
    std::vector<std::string> codes, texts;
    while (m.Fetch()) {
        const SQLValueStore *v = m.GetValueStoreAddr(0);
        ASSERT_EQ(v->type, JSQL_ML_STRING);
        // The code is read as exactly five bytes. A plain string has no language of its own and
        // gets 'und  ' by the cast, while 'de   ' is kept.
        codes.emplace_back(reinterpret_cast<const char *>(v->LanguageCode()), 5);
        texts.emplace_back(reinterpret_cast<const char *>(v->Bytes()), v->Length());
    }
    m.Break();
    EXPECT_EQ(codes, (std::vector<std::string>{"und  ", "de   "}));
    // Both texts are two characters long and come out padded to the united length 4.
    EXPECT_EQ(texts, (std::vector<std::string>{"ab  ", "cd  "}));
}

TEST(Union, ArrayElementsBeyondAShorterBranchAreNull) {
    auto two = oneColumn(SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 2), [](SQLValueStore &v) {
        // The dimension is set before the elements are addressed.
        v.SetDimension(2);
        v.Element(0).SetInteger(1);
        v.Element(1).SetInteger(2);
    });
    auto three = oneColumn(SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 3), [](SQLValueStore &v) {
        v.SetDimension(3);
        for (int k = 0; k < 3; ++k) v.Element(k).SetInteger(7);
    });
    SQLRSUnion u(new SQLRSMemFetch(two, SQLRSMemFetch::RefuseAll), new SQLRSMemFetch(three, SQLRSMemFetch::RefuseAll),
                 true);
    SQLRSPrepareContext context;
    u.Prepare(&context);
    u.Exec();
    // A union that keeps duplicates delivers the left branch first, so this row comes from the
    // table with two elements. It must still show three elements, with the values 1 and 2 followed
    // by NULL.
    ASSERT_TRUE(u.Fetch());
    const SQLValueStore *v = u.GetValueStoreAddr(0);
    ASSERT_EQ(v->ElementCount(), 3);
    EXPECT_EQ(v->Element(1).value.i, 2);
    EXPECT_TRUE(v->Element(2).IsNull());
    u.Break();
}

// The five input rows hold one duplicate. A distinct skip of 2 passes over 1,1,a and 2,2,b, not
// over the repeated row, and 3,3,c follows. With duplicates kept, a skip of 4 runs through the
// three left rows into the right branch. A skip of 10 finds only 5 rows and reports 5.
TEST(Union, SkipRows) {
    struct SkipCase {
        Bool all;
        int skip;
        // Only the number of entries counts: one Fetch is made for each, and the values are not
        // read.
        std::vector<int> fetchBefore;
        int skipped;
        std::string next;
    };
    const Cells l = {{"1", "1", "a"}, {"1", "1", "a"}, {"2", "2", "b"}};
    const Cells r = {{"3", "3", "c"}, {"4", "4", "d"}};
    for (const SkipCase &c : {SkipCase{false, 2, {}, 2, "3,3,c"}, SkipCase{true, 4, {}, 4, "4,4,d"},
                              SkipCase{true, 10, {}, 5, ""}, SkipCase{true, 1, {1}, 1, "2,2,b"}}) {
        SQLRSUnion u(new SQLRSMemFetch(Table(l), SQLRSMemFetch::RefuseAll),
                     new SQLRSMemFetch(Table(r), SQLRSMemFetch::RefuseAll), c.all);
        SQLRSPrepareContext context;
        u.Prepare(&context);
        u.Exec();
        for (std::size_t k = 0; k < c.fetchBefore.size(); ++k) ASSERT_TRUE(u.Fetch());
        EXPECT_EQ(u.SkipRows(c.skip), c.skipped) << c.all << " " << c.skip;
        // The values are read only when Fetch delivers a row; at the end the empty text stands for
        // no row.
        EXPECT_EQ(u.Fetch() ? Text(u.GetValueStoreAddr(0)) + "," + Text(u.GetValueStoreAddr(1)) + "," +
                                  Text(u.GetValueStoreAddr(2))
                            : "",
                  c.next);
        u.Break();
    }
}

// The first two rows of dup are equal. A limit of 2 handed to the branches of a distinct union
// would let only 1,1,a through, and 2,2,b would be lost. Without duplicate removal, two rows from
// a branch are always enough for a result of two.
TEST(Union, MaximumRowsReachTheBranchesOnlyForUnionAll) {
    const Cells dup = {{"1", "1", "a"}, {"1", "1", "a"}, {"2", "2", "b"}};
    EXPECT_EQ(run(dup, {}, false, SQLRSMemFetch::RefuseAll, {}, 2).rows, (std::vector<std::string>{"1,1,a", "2,2,b"}));
    EXPECT_EQ(run(dup, dup, true, SQLRSMemFetch::RefuseAll, {}, 2).rows, (std::vector<std::string>{"1,1,a", "1,1,a"}));
}

TEST(Union, PreparedBranchesFetchTheRightBranchAhead) {
    auto *left = new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::RefuseAll);
    auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::RefuseAll);
    // Both leaves report a prepared row set before the union is built over them.
    left->preparedSet = right->preparedSet = true;
    SQLRSUnion u(left, right, true);
    EXPECT_TRUE(u.RowSetIsPrepared());
    SQLRSPrepareContext context;
    u.Prepare(&context);
    u.Exec();
    ASSERT_TRUE(u.Fetch());
    // One Fetch on the union has already read a row from the right leaf, although the row
    // delivered is the left one: its third column is 'x', not 'y'.
    EXPECT_EQ(right->fetchCalls, 1);
    EXPECT_EQ(Text(u.GetValueStoreAddr(2)), "x");
    u.Break();
}

TEST(Union, NullPlacementOfABranchThatDiffersGetsItsOwnSort) {
    // The left leaf sorts NULLs first, the right one after data: the union asks for after.
    auto *left = new SQLRSMemFetch(Table({{"N", "1", "l"}, {"1", "1", "l"}}), SQLRSMemFetch::AcceptAndEvaluate, false);
    auto *right = new SQLRSMemFetch(Table({{"N", "2", "r"}, {"0", "2", "r"}}), SQLRSMemFetch::AcceptAndEvaluate, true);
    // Another instance for the right leaf keeps the two branches apart, unlike the leaves built in
    // run.
    right->Instance() = SQLDatabaseInstance(TestServerSpec("other"));
    SQLRowSource *root = (new SQLRSUnion(left, right, true))->OptimizeRS();
    auto *specs = new SQLSortSpecList;
    specs->Append(SQLSortSpec(0, -1, 0));
    SQLTruthValue placement = TV_TRUE;
    ASSERT_TRUE(root->PushSort(specs, &placement));
    EXPECT_EQ(placement, TV_TRUE);
    // A left branch still sorted with NULL first would break the merge: 0, NULL, 1, NULL. With
    // NULL last on both sides the keys run 0, 1, NULL, NULL, and the tie goes to the left row.
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"0,2,r", "1,1,l", "N,1,l", "N,2,r"}));
    delete root;
}

TEST(Union, AHundredThousandRowsBeyondTheKeyLimitLeaveNoFile) {
    zamo_test::TempDir dir;
    // The directory is set before the union runs, so that the files it writes can be counted
    // there.
    set_qve_tmp(dir.path().c_str());
    SQLRSKeyLimit::SetForTests(16);
    SQLRuntime::ClientResources().kelo_sql_cacherows = 2;
    auto generated = [](int modulo) {
        auto t = std::make_shared<SQLMemTable>();
        t->columns = {IntColumn("a"), IntColumn("b")};
        t->generatedCount = 50000;
        // The modulus is captured by value because the generator outlives the call that creates
        // it.
        t->generate = [modulo](std::size_t i, SQLValueStore *v) {
            v[0].SetInteger(static_cast<int>(i % modulo));
            v[1].SetInteger(static_cast<int>(i % 3));
        };
        return t;
    };
    auto *u = new SQLRSUnion(new SQLRSMemFetch(generated(997), SQLRSMemFetch::RefuseAll),
                             new SQLRSMemFetch(generated(1009), SQLRSMemFetch::RefuseAll), false);
    // The callback expects files to exist while it runs. The count of zero is checked before u is
    // deleted, so the files must go without waiting for the destructor.
    std::vector<std::string> rows = Rows(u, [&] { EXPECT_GT(dir.count(), 0); });
    EXPECT_EQ(dir.count(), 0);
    // Pairs (i mod m, i mod 3): 997 * 3 and 1009 * 3 pairs, shared ones once.
    std::set<std::string> expected;
    // The expected set is built by plain enumeration. Each pair of the 997 branch also occurs in
    // the 1009 branch, so the union has 1009 * 3 = 3027 rows.
    for (int m : {997, 1009})
        for (int i = 0; i < 50000; ++i) expected.insert(std::to_string(i % m) + "," + std::to_string(i % 3));
    // The size is compared apart from the set, because turning the rows into a set would hide a
    // duplicate.
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected);
    EXPECT_LE(u->DistinctRows()->MostKeysHeld(), 16u);
    // The key limit and the cache setting outlive this test, so both go back to 0 for the tests
    // that follow.
    SQLRSKeyLimit::SetForTests(0);
    SQLRuntime::ClientResources().kelo_sql_cacherows = 0;
    delete u;
}

// The lines are searched one by one, so their order in the trace is not fixed. The sort on column
// 0 is what turns the union into a merge.
TEST(Union, TraceNamesModeAndBranches) {
    const Outcome out = run(kLeft, kRight, true, SQLRSMemFetch::RefuseAll, {0});
    for (const char *line : {"SQLRSUnion (", "All: True", "Merge sort: True", "Sort Specs: SortSpec(0,ASCENDING)",
                             "Sorts NULLs after data: True", "Prepares result: False", "LeftRS: ", "RightRS: "})
        EXPECT_NE(out.trace.find(line), std::string::npos) << line << "\n" << out.trace;
}
// The left branch is a projection and the right one a bare leaf, so each drops column 0 in its own
// way. The outer projection asks for column 2 and then column 1, which turns 0,5,z into z,5. Both
// branches must number the remaining columns alike, or the rows of one would come out with wrong
// values.
TEST(Union, BranchesThatDropDifferentColumnsAnswerWithOneRenumbering) {
    auto columns = [](std::initializer_list<int> ids) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        for (int c : ids) list->Append(RefPtr<SQLRSSCValueExpr>(c == 2 ? Col(c, StrColumn()) : Col(c)));
        return list;
    };
    for (Bool all : {true, false}) {
        auto *left =
            new SQLRSProject(new SQLRSMemFetch(Table(kLeft), SQLRSMemFetch::RefuseAll), columns({0, 1, 2}), false);
        auto *right = new SQLRSMemFetch(Table(kRight), SQLRSMemFetch::RefuseAll);
        SQLRowSource *root = new SQLRSProject(new SQLRSUnion(left, right, all), columns({2, 1}), false);
        root = root->OptimizeRS();
        const std::vector<std::string> expected = all ? std::vector<std::string>{"x,1", "y,N", "x,1", "y,N", "z,5"}
                                                      : std::vector<std::string>{"x,1", "y,N", "z,5"};
        EXPECT_EQ(Rows(root), expected) << all;
        delete root;
    }
}
}  // namespace
