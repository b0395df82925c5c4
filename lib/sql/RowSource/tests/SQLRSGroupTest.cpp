// Groups over in-memory leaves: set functions, the one group without grouping columns, NULL
// keys last, HAVING and ORDER BY handed to the group, exact INTEGER sums, and the same rows
// whether the groups fit in memory or go to sorted runs, and whether the leaf groups itself.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

#include "al_1/qve_roots.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "temp_dir.h"

using namespace rstest;

namespace {
using Build = std::function<SQLRowSource *(SQLRowSource *leaf)>;

struct Outcome {
    std::vector<std::string> rows;
    // The operations the leaf took over from the tree, "group" among them.
    std::vector<std::string> taken;
};

// OptimizeRS may return another root than build made, so the returned one is read and deleted. The
// leaf belongs to that tree and is not deleted separately.
Outcome run(const std::shared_ptr<SQLMemTable> &table, SQLRSMemFetch::Mode mode, const Build &build) {
    auto *leaf = new SQLRSMemFetch(table, mode);
    SQLRowSource *root = build(leaf)->OptimizeRS();
    // The initialisers run from left to right: the rows are read first, then taken is copied while
    // the leaf still exists.
    Outcome out{Rows(root), leaf->taken};
    delete root;
    return out;
}

// Runs the same tree over a leaf that refuses all work and over one that evaluates what it
// accepts. Rows and their order must agree. With leafGroups the second leaf must also have taken
// the group, as otherwise both runs could have tested the same code.
std::vector<std::string> bothModes(const std::shared_ptr<SQLMemTable> &table, const Build &build,
                                   bool leafGroups = true) {
    const Outcome refused = run(table, SQLRSMemFetch::RefuseAll, build);
    const Outcome accepted = run(table, SQLRSMemFetch::AcceptAndEvaluate, build);
    EXPECT_EQ(refused.rows, accepted.rows);
    if (leafGroups) {
        EXPECT_NE(std::find(accepted.taken.begin(), accepted.taken.end(), "group"), accepted.taken.end());
    }
    return refused.rows;
}

// The -1 stands for the column as a whole; the multi-language test passes a language index there
// instead.
List<SQLRSGroupCol> *by(std::initializer_list<int> columns) {
    auto *l = new List<SQLRSGroupCol>;
    for (int c : columns) l->Append(SQLRSGroupCol(c, -1));
    return l;
}

SQLRSGroupSpec key(int column) { return SQLRSGroupSpec(column, -1); }
// The descriptor has to fit the column: INTEGER is the default, so the string column s needs
// StrColumn().
SQLRSGroupSpec fn(SQLSetFuncSpec f, int column, SQLColumnDescriptor d = IntColumn()) {
    return SQLRSGroupSpec(f, RefPtr<SQLRSSCValueExpr>(Col(column, d)));
}
// Without an argument COUNT counts rows. With a column it skips NULLs: group 2 of the sample has
// two rows but one value of b, giving 2 and 1.
SQLRSGroupSpec countStar() { return SQLRSGroupSpec(SQL_SF_COUNT); }

List<SQLRSGroupSpec> *outputs(std::initializer_list<SQLRSGroupSpec> items) {
    auto *l = new List<SQLRSGroupSpec>;
    for (const auto &s : items) l->Append(s);
    return l;
}

// Takes functions and not lists because a Build can run more than once, as in bothModes, and each
// SQLRSGroup needs lists of its own.
Build group(std::function<List<SQLRSGroupCol> *()> columns, std::function<List<SQLRSGroupSpec> *()> specs) {
    return [=](SQLRowSource *leaf) { return new SQLRSGroup(leaf, columns(), specs()); };
}

// a, b, s
std::shared_ptr<SQLMemTable> sample() {
    // "N" is a NULL. By a, the values of b are 5 and 2 for key 1, 10 and NULL for 2, just NULL for
    // 3, and 7 and 1 for the NULL key.
    return Table({{"2", "10", "q"},
                  {"1", "5", "m"},
                  {"N", "7", "z"},
                  {"2", "N", "a"},
                  {"1", "2", "n"},
                  {"N", "1", "b"},
                  {"3", "N", "N"}});
}

// Limits the keys a group holds in memory for the length of a scope. The destructor sets 0, the
// default, again even when a failed ASSERT leaves the test early.
struct Limit {
    explicit Limit(std::size_t keys) { SQLRSKeyLimit::SetForTests(keys); }
    ~Limit() { SQLRSKeyLimit::SetForTests(0); }
};
}  // namespace

TEST(SQLRSGroup, SetFunctionsPerGroupWithTheNullGroupLast) {
    const Build build =
        group([] { return by({0}); },
              [] {
                  return outputs({key(0), countStar(), fn(SQL_SF_COUNT, 1), fn(SQL_SF_SUM, 1),
                                  fn(SQL_SF_MIN, 2, StrColumn()), fn(SQL_SF_MAX, 2, StrColumn()), fn(SQL_SF_AVG, 1)});
              });
    // Group 2 has one b that is not NULL, so AVG is 10 / 1 and not 10 / 2. Group 3 has none: its
    // COUNT is 0 and the other functions give NULL.
    EXPECT_EQ(bothModes(sample(), build), (std::vector<std::string>{"1,2,2,7,m,n,3.500000", "2,2,1,10,a,q,10.000000",
                                                                    "3,1,0,N,N,N,N", "N,2,2,8,b,z,4.000000"}));
}

TEST(SQLRSGroup, EmptyInputGivesOneRowOnlyWithoutGroupingColumns) {
    const auto empty = Table({});
    auto specs = [] {
        return outputs({countStar(), fn(SQL_SF_COUNT, 1), fn(SQL_SF_SUM, 1), fn(SQL_SF_MIN, 1), fn(SQL_SF_AVG, 1)});
    };
    // Without grouping columns an empty input is still one group, with counts of 0 and NULL
    // elsewhere. With a grouping column there is no key and so no row.
    EXPECT_EQ(bothModes(empty, group([] { return by({}); }, specs)), (std::vector<std::string>{"0,0,N,N,N"}));
    EXPECT_EQ(bothModes(empty, group([] { return by({0}); }, specs)), (std::vector<std::string>{}));
    // Executing again after Break starts with no groups.
    auto *g = new SQLRSGroup(new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll), by({}), specs());
    // Seven rows with five values of b: 10 + 5 + 7 + 2 + 1 = 25, and 25 / 5 = 5.
    EXPECT_EQ(Rows(g), (std::vector<std::string>{"7,5,25,1,5.000000"}));
    g->Exec();
    ASSERT_EQ(g->Fetch(), 1);
    // Groups left over from the first run would make this 14.
    EXPECT_EQ(Text(g->GetValueStoreAddr(0)), "7");
    g->Break();
    delete g;
}

TEST(SQLRSGroup, IntegerSumIsExactIn64BitsAndRaisesBeyond32) {
    auto sum = [] { return outputs({fn(SQL_SF_SUM, 0), fn(SQL_SF_AVG, 0)}); };
    // The running sum passes the 32-bit maximum after the second row and the -10 brings it back to
    // 2147483638. The range therefore applies to the finished sum, not to each step. AVG divides
    // that sum by 3.
    EXPECT_EQ(bothModes(Table({{"2147483647", "0", "x"}, {"1", "0", "x"}, {"-10", "0", "x"}}),
                        group([] { return by({}); }, sum)),
              (std::vector<std::string>{"2147483638,715827879.333333"}));
    // Without the -10 the finished sum is 2147483648, one more than an INTEGER holds.
    auto *g = new SQLRSGroup(
        new SQLRSMemFetch(Table({{"2147483647", "0", "x"}, {"1", "0", "x"}}), SQLRSMemFetch::RefuseAll), by({}), sum());
    try {
        Rows(g);
        ADD_FAILURE() << "no error";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetSQLState(), std::string("22003"));
    }
    // The tree must still be deletable after an error has cut the reading short.
    delete g;
}

TEST(SQLRSGroup, UngroupedHavingStaysAboveAndWhereStaysBelow) {
    auto count = [] { return outputs({countStar()}); };
    // The condition 1 = 0 gives different results on the two sides of an ungrouped group. Above it
    // the single result row is dropped and nothing remains; below it the input is dropped and the
    // group still returns a count of 0. Neither filter may cross the group.
    const Build having = [&](SQLRowSource *leaf) {
        return new SQLRSFilter(new SQLRSGroup(leaf, by({}), count()), Cmp(Int(1), SQL_COMP_EQ, Int(0)));
    };
    const Build where = [&](SQLRowSource *leaf) {
        return new SQLRSGroup(new SQLRSFilter(leaf, Cmp(Int(1), SQL_COMP_EQ, Int(0))), by({}), count());
    };
    EXPECT_EQ(bothModes(sample(), having), (std::vector<std::string>{}));
    EXPECT_EQ(bothModes(sample(), where, false), (std::vector<std::string>{"0"}));
}

TEST(SQLRSGroup, HavingOnGroupingColumnsFiltersTheInput) {
    auto specs = [] { return outputs({key(0), countStar()}); };
    auto *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
    // The condition is split: a = 2 concerns a grouping column and can drop rows before they are
    // grouped, while COUNT(*) > 2 needs finished groups. The expected tree is therefore filter,
    // group, filter.
    SQLRowSource *root =
        (new SQLRSFilter(new SQLRSGroup(leaf, by({0}), specs()),
                         new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_EQ, Int(2)), Cmp(Col(1), SQL_COMP_GT, Int(2)))))
            ->OptimizeRS();
    auto *filter = dynamic_cast<SQLRSFilter *>(root);
    ASSERT_NE(filter, nullptr);
    auto *g = dynamic_cast<SQLRSGroup *>(filter->Child());
    ASSERT_NE(g, nullptr);
    EXPECT_NE(dynamic_cast<SQLRSFilter *>(g->Child()), nullptr);
    // Group 2 has just two rows, so COUNT(*) > 2 drops it.
    EXPECT_EQ(Rows(root), (std::vector<std::string>{}));
    delete root;
    const Build kept = [&](SQLRowSource *l) {
        return new SQLRSFilter(new SQLRSGroup(l, by({0}), specs()),
                               new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_GT, Int(1)), Cmp(Col(1), SQL_COMP_GT, Int(1))));
    };
    // a > 1 keeps the groups 2 and 3, with counts 2 and 1; the NULL key does not satisfy it. The
    // count condition then leaves group 2.
    EXPECT_EQ(bothModes(sample(), kept), (std::vector<std::string>{"2,2"}));
}

TEST(SQLRSGroup, DescendingSortIsTakenWithTheNullGroupFirst) {
    const Build build = [](SQLRowSource *leaf) {
        auto *s = new SQLSortSpecList;
        // Orders by output 1, which is a, descending. The grouping columns are listed as b, a, so
        // the group has to compare a first to deliver this order itself.
        s->Append(SQLSortSpec(1, -1, 1));
        return new SQLRSSort(new SQLRSGroup(leaf, by({1, 0}), outputs({key(1), key(0), countStar()})), s, true);
    };
    auto *leaf = new SQLRSMemFetch(Table({{"1", "1", "x"}, {"2", "1", "x"}, {"N", "1", "x"}, {"1", "2", "x"}}),
                                   SQLRSMemFetch::RefuseAll);
    SQLRowSource *root = build(leaf)->OptimizeRS();
    // No sort may be left on top: the group is the root.
    EXPECT_NE(dynamic_cast<SQLRSGroup *>(root), nullptr);
    // NULL comes last in ascending order and so first here, followed by 2. The two groups with a =
    // 1 tie and come out by ascending b.
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"1,N,1", "1,2,1", "1,1,1", "2,1,1"}));
    delete root;
}

// Gives each test a temporary directory of its own, so that the files a group makes can be
// counted.
class SQLRSGroupSpill : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve_tmp(dir.path().c_str());
        SQLRuntime::ClientResources().kelo_sql_cacherows = 2;
    }
    // The setting is shared by the process and would otherwise carry over into later tests.
    void TearDown() override { SQLRuntime::ClientResources().kelo_sql_cacherows = 0; }
    int files() const { return dir.count(); }
    zamo_test::TempDir dir;
};

TEST_F(SQLRSGroupSpill, RunsGiveTheRowsOfOneBatch) {
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {IntColumn("a"), IntColumn("b"), StrColumn("s")};
    table->generatedCount = 100000;
    table->generate = [](std::size_t i, SQLValueStore *v) {
        // 1301 is prime and does not divide 7919, so the keys run through all values from 0 to
        // 1300. With the NULL key of each 97th row that makes the 1302 groups expected below.
        v[0].SetInteger(static_cast<int>((i * 7919) % 1301));
        if (i % 97 == 0) v[0].SetNull();
        v[1].SetInteger(static_cast<int>(i % 13));
        // 26 is even, so i % 26 and i % 2 have the same parity: a given letter has its two
        // trailing blanks in each of its rows or in none. MIN thus never has to choose between two
        // spellings of one letter.
        const std::string s = std::string(1, static_cast<char>('a' + i % 26)) + (i % 2 ? "  " : "");
        v[2].SetString(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
    };
    auto read = [&](std::size_t limit, std::size_t *runs) {
        Limit l(limit);
        auto *g = new SQLRSGroup(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), by({0}),
                                 outputs({key(0), countStar(), fn(SQL_SF_SUM, 1), fn(SQL_SF_MIN, 2, StrColumn()),
                                          fn(SQL_SF_MAX, 1), fn(SQL_SF_AVG, 1)}));
        // The callback looks at the run count and the files while the result is open. Files are
        // expected in both reads, even with a single run, and must be gone before the group is
        // deleted.
        const auto rows = Rows(g, [&] {
            *runs = g->RunCount();
            EXPECT_GT(files(), 0);
        });
        EXPECT_EQ(files(), 0);
        delete g;
        return rows;
    };
    std::size_t oneRun = 0, manyRuns = 0;
    // 0 selects the default limit, under which the 1302 keys fit in one run.
    const auto inMemory = read(0, &oneRun);
    // With 100 keys at a time the same groups are spread over many runs and parts of one key have
    // to be merged, AVG included.
    const auto spilled = read(100, &manyRuns);
    EXPECT_EQ(oneRun, 1u);
    EXPECT_GT(manyRuns, 10u);
    ASSERT_EQ(inMemory.size(), 1302u);
    EXPECT_EQ(inMemory.back().substr(0, 2), "N,");
    EXPECT_EQ(spilled, inMemory);
}

// Input in key order (with repeats, NULL keys among them, with a step back, descending):
// the rows a reference gives, in memory and over runs; input in order makes one run.
TEST_F(SQLRSGroupSpill, InputInKeyOrderGivesTheRowsOfAnyOrder) {
    constexpr int kRows = 20000;
    const struct {
        const char *name;
        std::function<int(int)> key;  // -1: NULL
        // Whether the input stays in one run even at the limit of 100 keys.
        bool oneRun;
    } orders[] = {
        {"ascending with repeats", [](int i) { return i / 3; }, true},
        {"NULL keys among ascending ones", [](int i) { return i % 97 == 0 ? -1 : i / 3; }, false},
        {"ascending, then a step back", [](int i) { return i < kRows / 2 ? i / 3 : (i - kRows / 2) / 5; }, false},
        {"descending", [](int i) { return (kRows - i) / 2; }, false},
    };
    // In the third order the key falls from 3333 to 0 at the middle row, and keys 0 to 1999 come
    // back. Their rows must join the groups of the first half.
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        // key -> count, sum, min, max of b = i % 13 (NULL every 7th row)
        std::map<int, std::array<long, 4>> expected;
        for (int i = 0; i < kRows; ++i) {
            // The key is entered before the NULL test, so a group whose b values are NULL
            // throughout still gets its row. The start values 99 and -1 lie outside 0 to 12, so
            // the first b replaces both.
            auto [it, added] = expected.try_emplace(order.key(i), std::array<long, 4>{0, 0, 99, -1});
            if (i % 7 == 0) continue;
            auto &e = it->second;
            e = {e[0] + 1, e[1] + i % 13, std::min<long>(e[2], i % 13), std::max<long>(e[3], i % 13)};
        }
        std::vector<std::string> reference;
        auto add = [&](const std::string &key, const std::array<long, 4> &e) {
            reference.push_back(
                key + "," + std::to_string(e[0]) + "," +
                (e[0] ? std::to_string(e[1]) + "," + std::to_string(e[2]) + "," + std::to_string(e[3]) : "N,N,N"));
        };
        // The map has -1 as its smallest key, but the NULL group is delivered last, so it is left
        // out here and added after the loop.
        for (const auto &[k, e] : expected)
            if (k >= 0) add(std::to_string(k), e);
        if (expected.count(-1)) add("N", expected[-1]);
        auto table = std::make_shared<SQLMemTable>();
        table->columns = {IntColumn("a"), IntColumn("b"), StrColumn("s")};
        table->generatedCount = kRows;
        table->generate = [&](std::size_t i, SQLValueStore *v) {
            const int k = order.key(static_cast<int>(i));
            k < 0 ? v[0].SetNull() : v[0].SetInteger(k);
            i % 7 == 0 ? v[1].SetNull() : v[1].SetInteger(static_cast<int>(i % 13));
            v[2].SetNull();
        };
        for (std::size_t limit : {0, 100}) {
            Limit l(limit);
            auto *g = new SQLRSGroup(
                new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), by({0}),
                outputs({key(0), fn(SQL_SF_COUNT, 1), fn(SQL_SF_SUM, 1), fn(SQL_SF_MIN, 1), fn(SQL_SF_MAX, 1)}));
            std::size_t runs = 0;
            EXPECT_EQ(Rows(g, [&] { runs = g->RunCount(); }), reference) << limit;
            // Ascending input has 6667 keys, far more than 100, and still makes one run. The other
            // orders do so under the default limit alone, where up to 10001 keys must fit.
            if (limit == 0 || order.oneRun) {
                EXPECT_EQ(runs, 1u) << limit;
            } else {
                EXPECT_GT(runs, 1u);
            }
            delete g;
        }
    }
}

namespace {
using Exprs = std::vector<SQLRSSCValueExpr *>;

// Builds a new list on each call, as each projection needs its own.
SQLRSSCValueExprRefPtrList *select(const Exprs &items) {
    auto *l = new SQLRSSCValueExprRefPtrList;
    for (SQLRSSCValueExpr *e : items) l->Append(RefPtr<SQLRSSCValueExpr>(e));
    return l;
}

// The group directly below the projection after optimisation, or null.
const SQLRSGroup *groupBelow(SQLRowSource *root) {
    // Optimisation may leave no projection, in which case the root itself is tried as the group.
    if (auto *p = dynamic_cast<SQLRSProject *>(root)) root = p->Child();
    return dynamic_cast<SQLRSGroup *>(root);
}
}  // namespace

TEST(SQLRSGroup, ASelectListNarrowsTheGroupToTheOutputsItUses) {
    struct Case {
        const char *name;
        std::function<SQLRSSCValueExprRefPtrList *()> list;
        int outputs;  // of the narrowed group
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // SELECT 1 ... GROUP BY a: one COUNT(*) output, one row per group.
        {"constant", [] { return select({Int(1)}); }, 1, {"1", "1", "1", "1"}},
        {"count_only", [] { return select({Col(2)}); }, 1, {"2", "2", "1", "2"}},
        {"key_twice",
         [] {
             // Both columns read the same key output, so one output is enough.
             return select({Col(0), Col(0)});
         },
         1,
         {"1,1", "2,2", "3,3", "N,N"}},
        {"sum_then_key",
         [] {
             // Uses the sum and the key in reverse order and leaves out the count, which narrows
             // three outputs to two.
             return select({Col(1), Col(0)});
         },
         2,
         {"7,1", "10,2", "N,3", "8,N"}},
    };
    // The column numbers in the select lists refer to these outputs: 0 is the key, 1 the sum of b,
    // 2 the count.
    auto specs = [] { return outputs({key(0), fn(SQL_SF_SUM, 1), countStar()}); };
    for (const Case &c : cases) {
        const Build build = [&](SQLRowSource *leaf) {
            return new SQLRSProject(new SQLRSGroup(leaf, by({0}), specs()), c.list(), false);
        };
        EXPECT_EQ(bothModes(sample(), build), c.rows) << c.name;
        // bothModes deletes its trees, so another one is built to be examined. Its leaf refuses
        // all work, which keeps the group in the tree.
        auto *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
        SQLRowSource *root = build(leaf)->OptimizeRS();
        const SQLRSGroup *g = groupBelow(root);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(const_cast<SQLRSGroup *>(g)->GetNumCols(), c.outputs) << c.name;
        delete root;
    }
}

TEST(SQLRSGroup, AGroupPassesBelowAWhereOnItsGroupingColumns) {
    // Runs GROUP BY a, b over a filter with both kinds of leaf and compares the rows. expectBelow
    // says whether the group may change places with the filter and so reach the leaf.
    auto run = [](std::function<SQLRSSCSearchCond *()> where, bool expectBelow) {
        std::vector<std::string> rows[2];
        for (auto mode : {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate}) {
            auto *leaf = new SQLRSMemFetch(sample(), mode);
            // The leaf takes groups but no filters, so the filter stays between.
            leaf->acceptCondition = [](const SQLRSSCSearchCond *) { return false; };
            auto *specs = outputs({key(0), countStar()});
            SQLRowSource *root = (new SQLRSGroup(new SQLRSFilter(leaf, where()), by({0, 1}), specs))->OptimizeRS();
            // A group below the filter also delivers the grouping column it read.
            for (std::string r : Rows(root)) {
                // Keeps the first two columns: "1,1,5" becomes "1,1". A row with a single comma
                // finds no second one and stays whole.
                const std::size_t second = r.find(',', r.find(',') + 1);
                rows[mode == SQLRSMemFetch::AcceptAndEvaluate].push_back(r.substr(0, second));
            }
            if (mode == SQLRSMemFetch::AcceptAndEvaluate) {
                const bool grouped = std::find(leaf->taken.begin(), leaf->taken.end(), "group") != leaf->taken.end();
                EXPECT_EQ(grouped, expectBelow);
                // When the group has moved down to the leaf, the filter is what remains at the
                // top.
                EXPECT_EQ(dynamic_cast<SQLRSFilter *>(root) != nullptr, expectBelow);
            }
            delete root;
        }
        EXPECT_EQ(rows[0], rows[1]);
        return rows[0];
    };
    // b is grouped but not an output: the group gains an output for it.
    EXPECT_EQ(run([] { return Cmp(Col(1), SQL_COMP_GT, Int(4)); }, true),
              (std::vector<std::string>{"1,1", "2,1", "N,1"}));
    // s is neither grouped nor an output: the group stays above the filter.
    EXPECT_EQ(run([] { return Cmp(Col(2, StrColumn()), SQL_COMP_EQ, Str("m")); }, false),
              (std::vector<std::string>{"1,1"}));
}

namespace {
// qty and a title in two data languages (an array of ML_STRINGs); "N" is a NULL element.
std::shared_ptr<SQLMemTable> titles() {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("qty"),
                  SQLColumnDescriptor("title", JSQL_ML_STRING, 12, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 2)};
    const std::vector<std::vector<std::string>> rows = {{"1", "Table", "Tafel"},
                                                        {"2", "Chair", "Stoel"},
                                                        {"3", "Table", "Bureau"},
                                                        {"4", "Lamp", "N"},
                                                        {"5", "Chair", "Stoel"}};
    static const unsigned char kBlank[] = "     ";
    for (const auto &row : rows)
        t->AddRow([&](SQLValueStore *v) {
            v[0].SetInteger(std::stoi(row[0]));
            // The value gets its two elements before they are filled, one for each language.
            v[1].SetDimension(2);
            for (int l = 0; l < 2; ++l) {
                const std::string &text = row[1 + l];
                if (text == "N")
                    v[1].Element(l).SetNull();
                else
                    v[1].Element(l).SetMLString(kBlank, reinterpret_cast<const unsigned char *>(text.data()),
                                                static_cast<unsigned>(text.size()));
            }
        });
    return t;
}
}  // namespace

TEST(SQLRSGroup, OneLanguageOfAMultiLanguageColumnGroupsByItsText) {
    // The same language goes to the grouping column and to the key output, as the output must name
    // the key that is grouped.
    auto build = [](int language) {
        return group(
            [=] {
                auto *l = new List<SQLRSGroupCol>;
                l->Append(SQLRSGroupCol(1, language));
                return l;
            },
            [=] {
                return outputs({SQLRSGroupSpec(1, language), countStar(), fn(SQL_SF_SUM, 0)});
            });
    };
    // In language 0 the quantities are 2 + 5 = 7 for Chair and 1 + 3 = 4 for Table.
    EXPECT_EQ(bothModes(titles(), build(0)), (std::vector<std::string>{"Chair,2,7", "Lamp,1,4", "Table,2,4"}));
    // In language 1 the two rows titled Table part into Tafel and Bureau, and the NULL title of
    // Lamp forms a group of its own at the end.
    EXPECT_EQ(bothModes(titles(), build(1)),
              (std::vector<std::string>{"Bureau,1,3", "Stoel,2,7", "Tafel,1,1", "N,1,4"}));
    {
        // Four keys do not fit in a limit of two.
        Limit one(2);  // the same groups through sorted runs
        EXPECT_EQ(bothModes(titles(), build(1)),
                  (std::vector<std::string>{"Bureau,1,3", "Stoel,2,7", "Tafel,1,1", "N,1,4"}));
    }
    // The key is output as a STRING named after the column.
    std::unique_ptr<SQLRowSource> g(build(1)(new SQLRSMemFetch(titles(), SQLRSMemFetch::RefuseAll)));
    // The descriptor is available before the group is optimised or executed.
    const SQLColumnDescriptor *d = g->GetColumnDescriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, JSQL_STRING);
    // Picking one language takes a single element from the array of two, so the depth falls from 2
    // to 1 while the length of 12 stays.
    EXPECT_EQ(d->depth, 1);
    EXPECT_EQ(d->length, 12u);
    EXPECT_STREQ(d->name, "title");
}
