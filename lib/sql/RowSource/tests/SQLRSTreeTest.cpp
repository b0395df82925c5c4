// Hand-built trees over the in-memory leaf: what the optimiser leaves of them and the rows
// they deliver, the same whether the leaf refuses everything or takes what it is offered.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "temp_dir.h"

using namespace rstest;

namespace {
using Build = std::function<SQLRowSource *(SQLRSMemFetch *leaf)>;

// Tests that build small trees of filter, projection, sort and hint nodes over an in-memory leaf,
// optimise them, and check both the shape that is left and the rows that come out. Most cases go
// through run, which makes the leaf, lets a Build function stack nodes on it, calls OptimizeRS,
// offers the result for inspection, reads the rows and deletes the tree. bothModes does this
// twice, with a leaf that refuses all work and one that accepts it, and expects equal rows. Tests
// that need a particular sequence of Prepare, Exec, Fetch and Break drive the nodes directly.
struct Outcome {
    std::vector<std::string> rows;
    std::vector<std::string> taken;
};

// Builds the tree over a leaf of the given mode, optimises it and reads its rows.
Outcome run(const std::shared_ptr<SQLMemTable> &table, SQLRSMemFetch::Mode mode, const Build &build,
            const std::function<void(SQLRSMemFetch *)> &configure = nullptr,
            const std::function<void(SQLRowSource *root, SQLRSMemFetch *leaf)> &inspect = nullptr) {
    // The leaf is set up before OptimizeRS, because that is when work is offered to it. OptimizeRS
    // may return another node than the one built, so only its result is used afterwards.
    auto *leaf = new SQLRSMemFetch(table, mode);
    if (configure) configure(leaf);
    SQLRowSource *root = build(leaf)->OptimizeRS();
    if (inspect) inspect(root, leaf);
    // Rows are read and the leaf's record is copied before the delete, as the leaf goes away with
    // its tree.
    Outcome out{Rows(root), leaf->taken};
    delete root;
    return out;
}

// The rows of a tree in both modes; they must agree.
std::vector<std::string> bothModes(const std::shared_ptr<SQLMemTable> &table, const Build &build) {
    const Outcome refused = run(table, SQLRSMemFetch::RefuseAll, build);
    const Outcome accepted = run(table, SQLRSMemFetch::AcceptAndEvaluate, build);
    // An empty record shows that the rows of this run were worked out by the tree's own nodes,
    // which makes them a fair yardstick for the accepting run.
    EXPECT_TRUE(refused.taken.empty());
    EXPECT_EQ(refused.rows, accepted.rows);
    return refused.rows;
}

// Column s differs in each row and so identifies it in a result. Each INTEGER column holds one
// NULL, so a comparison on either has a row for which it is unknown.
std::shared_ptr<SQLMemTable> sample() {
    return Table({{"1", "0", "x"}, {"2", "1", "y"}, {"3", "0", "z"}, {"4", "N", "w"}, {"N", "1", "v"}});
}

// Columns follow the layout made by Table: index 2 is the STRING column and any other index is
// taken as INTEGER.
SQLRSSCValueExprRefPtrList *refs(std::initializer_list<int> columns) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    for (int c : columns) list->Append(RefPtr<SQLRSSCValueExpr>(c == 2 ? Col(2, StrColumn()) : Col(c)));
    return list;
}

// A leaf that computes a projection without its DISTINCT and hands back equal copies of the
// expressions, in their order.
class CopyingLeaf : public SQLRSMemFetch {
public:
    using SQLRSMemFetch::SQLRSMemFetch;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override {
        *distinct = false;
        SQLRSMemFetch::PushProject(list, distinct);
        std::vector<RefPtr<SQLRSSCValueExpr>> copies;
        for (Bool more = list->First(); more; more = list->Next())
            copies.emplace_back(list->GetCurrent()->Clone(nullptr));
        // The list is emptied only after all clones exist, since they are made from its elements.
        // The new entries are other objects than the caller's, so the caller can match them by
        // IsSameValueExpr but not by address.
        list->Empty();
        for (const auto &copy : copies) list->Append(copy);
        return this;
    }
};

// An addition that counts how often it is compared with another expression.
class CountedAdd : public SQLRSSCAdd {
public:
    CountedAdd(SQLRSSCValueExpr *left, SQLRSSCValueExpr *right, long *count) : SQLRSSCAdd(left, right), count(count) {}
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override {
        ++*count;
        return SQLRSSCAdd::IsSameValueExpr(other);
    }

private:
    // Belongs to the test and must outlive the expression. Being a pointer, it can be counted up
    // from the const comparison method.
    long *count;
};

SQLSortSpecList *specs(std::initializer_list<SQLSortSpec> items) {
    auto *l = new SQLSortSpecList;
    for (const auto &s : items) l->Append(s);
    return l;
}
}  // namespace

TEST(SQLRSTree, OneLeafIsItsOwnOptimisedTree) {
    SQLRSMemFetch *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::AcceptAndEvaluate);
    EXPECT_EQ(leaf->OptimizeRS(), leaf);
    delete leaf;
}

TEST(SQLRSTree, FullyAcceptedFilterDisappears) {
    // Each call makes a new filter and condition, because run deletes the tree it used and
    // bothModes needs two of them.
    const Build build = [](SQLRSMemFetch *leaf) { return new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_GT, Int(1))); };
    run(sample(), SQLRSMemFetch::AcceptAndEvaluate, build, nullptr, [](SQLRowSource *root, SQLRSMemFetch *leaf) {
        // With its whole condition taken over, the filter has nothing left to do and the leaf
        // itself becomes the root.
        EXPECT_EQ(root, leaf);
        EXPECT_EQ(leaf->taken, std::vector<std::string>{"filter"});
    });
    // Of the values 1, 2, 3, 4 and NULL, the last four are not all kept: 1 > 1 is false and NULL >
    // 1 is unknown, so both of those rows are dropped.
    EXPECT_EQ(bothModes(sample(), build), (std::vector<std::string>{"2,1,y", "3,0,z", "4,N,w"}));
}

TEST(SQLRSTree, PartlyAcceptedFilterKeepsExactlyTheRest) {
    const Build build = [](SQLRSMemFetch *leaf) {
        return new SQLRSFilter(leaf,
                               new SQLRSSCAnd(Cmp(Col(0), SQL_COMP_GT, Int(1)), Cmp(Col(1), SQL_COMP_EQ, Int(0))));
    };
    // The leaf is willing to take a > 1 but not b = 0, so the AND has to be split between leaf and
    // filter.
    auto onlyGreater = [](SQLRSMemFetch *leaf) {
        leaf->acceptCondition = [](const SQLRSSCSearchCond *c) {
            auto *cmp = dynamic_cast<const SQLRSSCComparison *>(c);
            return cmp && cmp->GetOperator() == SQL_COMP_GT;
        };
    };
    const Outcome partly = run(sample(), SQLRSMemFetch::AcceptAndEvaluate, build, onlyGreater,
                               [](SQLRowSource *root, SQLRSMemFetch *leaf) {
                                   auto *filter = dynamic_cast<SQLRSFilter *>(root);
                                   // A failed ASSERT leaves only this lambda; run still reads the
                                   // rows and deletes the tree.
                                   ASSERT_NE(filter, nullptr);
                                   EXPECT_EQ(filter->Child(), leaf);
                                   // The condition is now the single comparison the leaf turned
                                   // down, no longer the AND. Testing a > 1 again here would give
                                   // the same rows, so only this check reveals it.
                                   auto *kept = dynamic_cast<const SQLRSSCComparison *>(filter->GetCondition());
                                   ASSERT_NE(kept, nullptr);
                                   EXPECT_EQ(kept->GetOperator(), SQL_COMP_EQ);
                               });
    // The leaf lets a = 2, 3 and 4 through with b = 1, 0 and NULL; the remaining b = 0 keeps just
    // the row with 3.
    EXPECT_EQ(partly.rows, (std::vector<std::string>{"3,0,z"}));
    EXPECT_EQ(bothModes(sample(), build), partly.rows);
}

TEST(SQLRSTree, ProjectionThroughAFilterAddsTheColumnTheConditionReads) {
    for (const Bool distinct : {false, true}) {
        const Build build = [distinct](SQLRSMemFetch *leaf) {
            // The projection wants only s, while the filter below it reads a. A leaf that computed
            // s alone would leave the condition without its input.
            return new SQLRSProject(new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_GT, Int(1))), refs({2}), distinct);
        };
        auto refuseFilters = [](SQLRSMemFetch *leaf) {
            leaf->acceptCondition = [](const SQLRSSCSearchCond *) { return false; };
        };
        const Outcome out =
            run(sample(), SQLRSMemFetch::AcceptAndEvaluate, build, refuseFilters,
                [&](SQLRowSource *root, SQLRSMemFetch *leaf) {
                    // The projection has to stay on top to cut the extra column off again, leaving
                    // one column for the reader.
                    auto *project = dynamic_cast<SQLRSProject *>(root);
                    ASSERT_NE(project, nullptr);
                    EXPECT_EQ(project->IsDistinct(), distinct);
                    EXPECT_EQ(project->GetNumCols(), 1);
                    auto *filter = dynamic_cast<SQLRSFilter *>(project->Child());
                    ASSERT_NE(filter, nullptr);
                    // The leaf now delivers s and, added behind it, a. The condition read column 0
                    // of the table and must be renumbered to read column 1 of this shorter row.
                    EXPECT_EQ(filter->GetNumCols(), 2);
                    pSQLRSSCColumnRefList read;
                    const_cast<SQLRSSCSearchCond *>(filter->GetCondition())->GetColumnRefs(0, CURRENT_LEVEL, &read);
                    ASSERT_TRUE(read.First());
                    EXPECT_EQ(read.GetCurrent()->GetColumnId(), 1);
                    // Even with DISTINCT the leaf gets a plain projection. Duplicates over (s, a)
                    // are not duplicates over s: (x,1) and (x,2) differ as pairs but give one x,
                    // so DISTINCT must wait until a is gone.
                    EXPECT_EQ(leaf->taken, std::vector<std::string>{"project"});
                });
        EXPECT_EQ(out.rows, (std::vector<std::string>{"y", "z", "w"}));
        EXPECT_EQ(bothModes(sample(), build), out.rows);
    }
}

TEST(SQLRSTree, DistinctOverRowsWithNulls) {
    const auto table = Table({{"1", "N", "a"},
                              {"1", "N", "b"},
                              {"1", "2", "c"},
                              {"1", "N", "d"},
                              {"N", "N", "e"},
                              {"N", "N", "f"},
                              {"1", "2", "g"}});
    const Build build = [](SQLRSMemFetch *leaf) { return new SQLRSProject(leaf, refs({0, 1}), true); };
    // For DISTINCT two NULLs count as equal. The seven rows are three times (1,N), twice (1,2) and
    // twice (N,N), and each group appears at the place of its first row.
    EXPECT_EQ(bothModes(table, build), (std::vector<std::string>{"1,N", "1,2", "N,N"}));
    run(table, SQLRSMemFetch::AcceptAndEvaluate, build, nullptr, [](SQLRowSource *root, SQLRSMemFetch *leaf) {
        EXPECT_EQ(root, leaf);
        // No filter needs an extra column here, so the leaf can take the projection together with
        // its DISTINCT.
        EXPECT_EQ(leaf->taken, std::vector<std::string>{"distinct project"});
    });
}

TEST(SQLRSTree, DistinctStringsEqualUnderBlankPaddingAndMaxRowsCountDistinctRows) {
    const auto table = Table({{"1", "1", "a"}, {"1", "1", "a  "}, {"1", "1", "b"}, {"1", "1", "a"}, {"1", "1", "c"}});
    const Build build = [](SQLRSMemFetch *leaf) { return new SQLRSProject(leaf, refs({2}), true); };
    EXPECT_EQ(bothModes(table, build), (std::vector<std::string>{"a", "b", "c"}));
    SQLRowSource *root = new SQLRSProject(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), refs({2}), true);
    root = root->OptimizeRS();
    // The limit applies after duplicates are removed. The second input row repeats "a" and does
    // not count, so reading goes on to "b"; counting input rows would end with "a" alone.
    root->SetMaxRows(2);
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"a", "b"}));
    delete root;
}

TEST(SQLRSTree, ProjectionWithoutDistinctSkipsInItsChild) {
    SQLRSMemFetch *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
    SQLRSProject project(leaf, refs({1}), false);
    SQLRSPrepareContext context;
    project.Prepare(&context);
    project.Exec();
    // The skip is handed to the child instead of being done by fetching and discarding, which the
    // untouched fetch counter shows. The next Fetch then yields the fourth row, whose b is NULL.
    EXPECT_EQ(project.SkipRows(3), 3);
    EXPECT_EQ(leaf->fetchCalls, 0);
    ASSERT_EQ(project.Fetch(), 1);
    EXPECT_EQ(Text(project.GetValueStoreAddr(0)), "N");
}

TEST(SQLRSTree, SortPlacesNullsAndKeepsTiesInInputOrder) {
    const auto table = Table({{"3", "0", "a"}, {"N", "0", "b"}, {"1", "0", "c"}, {"3", "1", "d"}, {"N", "1", "e"}});
    struct Case {
        bool descending;
        bool nullsAfterData;
        std::vector<std::string> order;
    };
    // The NULL flag ranks NULL above or below all data, and descending order reverses that rank
    // too: with NULL ranked after data, a descending sort puts b and e first. Ties are not
    // reversed, so a stays before d in all four cases.
    const Case cases[] = {{false, true, {"c", "a", "d", "b", "e"}},
                          {true, true, {"b", "e", "a", "d", "c"}},
                          {false, false, {"b", "e", "c", "a", "d"}},
                          {true, false, {"a", "d", "c", "b", "e"}}};
    // Keeps what follows the last comma, the value of s, which is enough to tell the rows apart.
    auto texts = [](const std::vector<std::string> &rows) {
        std::vector<std::string> out;
        for (const auto &r : rows) out.push_back(r.substr(r.rfind(',') + 1));
        return out;
    };
    for (const Case &c : cases) {
        const Build build = [&](SQLRSMemFetch *leaf) {
            return new SQLRSSort(leaf, specs({SQLSortSpec(0, -1, c.descending)}), c.nullsAfterData);
        };
        const Outcome refused = run(table, SQLRSMemFetch::RefuseAll, build);
        EXPECT_EQ(texts(refused.rows), c.order) << c.descending << c.nullsAfterData;
        // The leaf is created with the same NULL placement as the sort asks for, and then takes
        // the sort over completely.
        auto *leaf = new SQLRSMemFetch(table, SQLRSMemFetch::AcceptAndEvaluate, c.nullsAfterData);
        SQLRowSource *root = build(leaf)->OptimizeRS();
        EXPECT_EQ(root, leaf);
        EXPECT_EQ(leaf->taken, (std::vector<std::string>{"sort"}));
        EXPECT_EQ(texts(Rows(root)), c.order);
        delete root;
    }
}

TEST(SQLRSTree, SortDropsRepeatedColumnsAndSortsOnTheRest) {
    const auto table = Table({{"1", "0", "b"}, {"2", "0", "a"}, {"3", "0", "b"}, {"4", "0", "a"}});
    // The third key names column 2 again. Rows that reach it are already equal in that column, so
    // it can't decide anything and is dropped, whatever its direction.
    auto *sort = new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll),
                               specs({SQLSortSpec(2, -1, 0), SQLSortSpec(0, -1, 1), SQLSortSpec(2, -1, 1)}), true);
    EXPECT_EQ(sort->GetSpecs()->NrElements(), 2);
    // s ascending comes first, then a descending within equal s: 4 and 2 for "a", 3 and 1 for "b".
    EXPECT_EQ(Rows(sort), (std::vector<std::string>{"4,0,a", "2,0,a", "3,0,b", "1,0,b"}));
    // Column b is no key, so it is kept aside as a rest column and still appears in its own
    // position in each row.
    EXPECT_EQ(sort->RestColumns(), std::vector<int>{1});
    delete sort;
}

TEST(SQLRSTree, SortOverAllColumnsHasNoRestRowsAndAnEmptyChildGivesNoRow) {
    auto *sort = new SQLRSSort(new SQLRSMemFetch(Table({}), SQLRSMemFetch::RefuseAll),
                               specs({SQLSortSpec(0, -1, 0), SQLSortSpec(1, -1, 0), SQLSortSpec(2, -1, 0)}), true);
    SQLRSPrepareContext context;
    sort->Prepare(&context);
    // With all three columns used as keys nothing is left to store beside them, and this is known
    // once Prepare has run.
    EXPECT_TRUE(sort->RestColumns().empty());
    sort->Exec();
    EXPECT_EQ(sort->Fetch(), 0);
    // Fetching past the end must keep answering 0.
    EXPECT_EQ(sort->Fetch(), 0);
    sort->Break();
    delete sort;
}

TEST(SQLRSTree, SortOfAMillionRowsSpillsAndRemovesItsFilesAtBreak) {
    // Has to come before the setting of kelo_sql_cacherows below, since its constructor resets the
    // client resources and would wipe that value out.
    TraceCapture quiet(0);
    zamo_test::TempDir dir;
    // Sends the temporary files into a directory of the test's own, so counting its entries counts
    // the files of this sort.
    set_qve_tmp(dir.path().c_str());
    SQLRuntime::ClientResources().kelo_sql_cacherows = 50;
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {IntColumn("k"), IntColumn("i"), StrColumn("s")};
    constexpr std::size_t n = 1000000;
    table->generatedCount = n;
    table->generate = [](std::size_t i, SQLValueStore *v) {
        // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the keys run 0, 919,
        // 838 and so on through all 1000 values before repeating. Each key thus occurs 1000 times,
        // spread over the whole input.
        v[0].SetInteger(static_cast<int>((i * 7919) % 1000));
        v[1].SetInteger(static_cast<int>(i));
        const std::string s = "row" + std::to_string(i);
        v[2].SetString(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
    };
    auto *sort =
        new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), specs({SQLSortSpec(0, -1, 0)}), true);
    SQLRSPrepareContext context;
    sort->Prepare(&context);
    sort->Exec();
    std::size_t rows = 0;
    // Both start below any real key or index, so the first row passes the checks.
    int lastKey = -1, lastIndex = -1;
    // Results are gathered in flags and checked once after the loop, so a broken sort gives one
    // failure and not a million.
    bool ordered = true, stable = true, textMatches = true;
    while (sort->Fetch()) {
        const int k = sort->GetValueStoreAddr(0)->value.i, i = sort->GetValueStoreAddr(1)->value.i;
        ordered = ordered && k >= lastKey;
        // The leaf delivers rows by rising i, so within one key i must still rise if ties keep
        // their input order.
        stable = stable && (k != lastKey || i > lastIndex);
        // Comparing text for one row in 9973 covers 101 rows at little cost, and shows that s
        // still belongs to the i beside it.
        if (rows % 9973 == 0)
            textMatches = textMatches && Text(sort->GetValueStoreAddr(2)) == "row" + std::to_string(i);
        lastKey = k;
        lastIndex = i;
        ++rows;
    }
    EXPECT_EQ(rows, n);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(stable);
    EXPECT_TRUE(textMatches);
    // The files are still there after the last Fetch; it is Break that must remove them.
    EXPECT_GT(dir.count(), 0);
    sort->Break();
    EXPECT_EQ(dir.count(), 0);
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    delete sort;
}

TEST(SQLRSTree, SortPassesThroughAProjectionOfColumnsAndStopsAtComputedOnes) {
    const auto table = Table({{"2", "0", "b"}, {"1", "1", "a"}, {"3", "0", "c"}});
    const Build onColumn = [](SQLRSMemFetch *leaf) {
        // The sort's column 1 is counted in the projection's output (s, a), so it means a, which
        // is column 0 of the table.
        return new SQLRSSort(new SQLRSProject(leaf, refs({2, 0}), false), specs({SQLSortSpec(1, -1, 1)}), true);
    };
    run(table, SQLRSMemFetch::AcceptAndEvaluate, onColumn, nullptr, [](SQLRowSource *root, SQLRSMemFetch *leaf) {
        EXPECT_EQ(root, leaf);
        // The projection was taken first and the sort after it, so both nodes vanish and the leaf
        // is the root.
        EXPECT_EQ(leaf->taken, (std::vector<std::string>{"project", "sort"}));
    });
    EXPECT_EQ(bothModes(table, onColumn), (std::vector<std::string>{"c,3", "b,2", "a,1"}));
    // Sorting on a constant column asks nothing of the child.
    auto *constant = new SQLRSSCValueExprRefPtrList;
    constant->Append(RefPtr<SQLRSSCValueExpr>(Int(7)));
    constant->Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
    SQLRowSource *root =
        new SQLRSSort(new SQLRSProject(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), constant, false),
                      specs({SQLSortSpec(0, -1, 0)}), true);
    root = root->OptimizeRS();
    EXPECT_EQ(dynamic_cast<SQLRSSort *>(root), nullptr);
    // Each row has the key 7 and ties keep input order, so without the sort the rows come out just
    // as they would with it: b, a, c.
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"7,b", "7,a", "7,c"}));
    delete root;
}

TEST(SQLRSTree, HintsNodeIsGoneAfterOptimisationAndPassesRowsBefore) {
    const auto table = sample();
    SQLHints hints;
    hints.SetOrdered();
    auto *leaf = new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll);
    SQLRowSource *tree = new SQLRSHints(leaf, &hints);
    // Run before optimisation, the hints node has to forward all five rows unchanged.
    EXPECT_EQ(Rows(tree).size(), 5u);
    // From here on only the returned root is used and deleted, not the old tree pointer.
    SQLRowSource *root = tree->OptimizeRS();
    EXPECT_EQ(root, leaf);
    EXPECT_EQ(leaf->hintsPushed, 1);
    delete root;
}

TEST(SQLRSTree, TreeTraceAfterSimplification) {
    TraceCapture trace(SQLLogger::Tree::Rs);
    SQLRowSource *root =
        new SQLRSFilter(new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll), Cmp(Col(0), SQL_COMP_GT, Int(1)));
    // Taken before optimisation, because the trace is expected to open with this number. The leaf
    // refuses the filter, so the filter remains the root that gets printed.
    const int id = root->GetId();
    root = root->OptimizeRS();
    const std::string text = trace.Text();
    // rfind with position 0 can match only at the start, so this tests that the trace begins with
    // the text.
    EXPECT_EQ(
        text.rfind("SQL execution tree after simplification:\n[" + std::to_string(id) + "]Column descriptors:\n", 0),
        0u)
        << text;
    EXPECT_NE(text.find("\nSQLRSFilter(\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Filter: Comparison"), std::string::npos) << text;
    delete root;
}

TEST(SQLRSTree, OwnHintsReachTheLeafAndEnclosingOnesOnlyItsOptimisation) {
    SQLHints enclosing;
    enclosing.SetBufferSize(10);
    SQLHints own;
    own.SetOrdered();
    auto *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
    SQLRowSource *root = (new SQLRSHints(leaf, &own))->OptimizeTree(&enclosing, nullptr);
    EXPECT_EQ(root, leaf);
    // While optimising, the leaf sees the hints of the enclosing tree and those of the node
    // combined, but only the node's own are pushed into it.
    EXPECT_EQ(leaf->optimisedHintFlags, SQLHints::BufferSize | SQLHints::Ordered);
    EXPECT_EQ(leaf->pushedHintFlags, SQLHints::Ordered);
    delete root;
    auto *alone = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
    // A null pointer stands for no enclosing hints. As own is used a second time, this also fails
    // if the first run had merged the buffer size into it.
    root = (new SQLRSHints(alone, &own))->OptimizeTree(nullptr, nullptr);
    EXPECT_EQ(alone->optimisedHintFlags, SQLHints::Ordered);
    delete root;
}

TEST(SQLRSTree, ASortOnAComputedColumnStaysAboveTheProjection) {
    auto *computed = new SQLRSSCValueExprRefPtrList;
    // A cast is neither a plain column nor a constant, the two cases in which the sort could get
    // past or drop out above a projection.
    computed->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCReinterpretCast(Col(0), JSQL_DATE)));
    auto *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll);
    SQLRowSource *root =
        (new SQLRSSort(new SQLRSProject(leaf, computed, false), specs({SQLSortSpec(0, -1, 1)}), true))->OptimizeRS();
    auto *sort = dynamic_cast<SQLRSSort *>(root);
    ASSERT_NE(sort, nullptr);
    // The sort still reads the cast's result as column 0 of its child, so the projection must
    // remain below it.
    EXPECT_NE(dynamic_cast<SQLRSProject *>(sort->Child()), nullptr);
    delete root;
}

TEST(SQLRSTree, FilterRejectsAllRowsWhoseTestedColumnIsNullified) {
    SQLRSFilter filter(new SQLRSMemFetch(sample(), SQLRSMemFetch::RefuseAll),
                       new SQLRSSCNot(new SQLRSSCIsNull(Col(1))));
    IntervalList nullified;
    // Columns 0 to 1 include b. Once b is NULL in each row, b IS NULL is true and its NOT is
    // false, so no row can pass. The second interval covers only column 2, which the condition
    // never reads.
    nullified.Append(Interval<int>(0, 1));
    EXPECT_TRUE(filter.RejectsAllOnNullifiedCols(0, &nullified));
    IntervalList other;
    other.Append(Interval<int>(2, 2));
    EXPECT_FALSE(filter.RejectsAllOnNullifiedCols(0, &other));
}

TEST(SQLRSTree, SortOfAMultiLanguageColumnUsesTheKeysLanguage) {
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {IntColumn("n"),
                      SQLColumnDescriptor("ml", JSQL_ML_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 2)};
    const char *texts[][2] = {{"b", "z"}, {"c", "x"}, {"a", "y"}};
    for (int i = 0; i < 3; ++i)
        table->AddRow([&](SQLValueStore *v) {
            v[0].SetInteger(i);
            // Gives the value two elements, which must exist before Element fills them.
            v[1].SetDimension(2);
            for (int l = 0; l < 2; ++l)
                v[1].Element(l).SetMLString(reinterpret_cast<const unsigned char *>("en   "),
                                            reinterpret_cast<const unsigned char *>(texts[i][l]), 1);
        });
    for (int language : {0, 1}) {
        auto *sort = new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll),
                                   specs({SQLSortSpec(1, language, 0)}), true);
        SQLRSPrepareContext context;
        sort->Prepare(&context);
        // One Prepare serves two rounds of Exec and Break, so the second must start again from the
        // first row.
        for (int run = 0; run < 2; ++run) {
            sort->Exec();
            std::vector<int> order;
            while (sort->Fetch()) {
                order.push_back(sort->GetValueStoreAddr(0)->value.i);
                // Only one language is compared, yet the row must come out with both texts.
                EXPECT_EQ(sort->GetValueStoreAddr(1)->ElementCount(), 2);
            }
            EXPECT_EQ(sort->Fetch(), 0);
            // By the first texts b, c, a the rows order as 2, 0, 1; by the second texts z, x, y as
            // 1, 2, 0.
            EXPECT_EQ(order, language == 0 ? (std::vector<int>{2, 0, 1}) : (std::vector<int>{1, 2, 0})) << language;
            sort->Break();
        }
        delete sort;
    }
}

TEST(SQLRSTree, SortKeyComparison) {
    SQLValueStore null, one, two, a, aPadded;
    null.SetNull();
    one.SetInteger(1);
    two.SetInteger(2);
    a.SetString(reinterpret_cast<const unsigned char *>("a"), 1);
    aPadded.SetString(reinterpret_cast<const unsigned char *>("a  "), 3);
    // Two NULLs are equal whatever the flag; against data the flag alone decides, 1 before NULL
    // when true and after it when false.
    EXPECT_EQ(SQLRSSort::CompareKeyValues(null, null, true), 0);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(one, null, true), -1);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(one, null, false), 1);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(null, one, true), 1);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(one, two, true), -1);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(two, one, true), 1);
    EXPECT_EQ(SQLRSSort::CompareKeyValues(a, aPadded, true), 0);
    // Texts that collate alike but are not equal under blank padding (a terminator inside)
    // still order strictly and weakly: equal ones agree against every other, and the order is
    // transitive.
    const std::string texts[] = {"ab", "ab  ", std::string("ab\0z", 4), std::string("ab \0", 4), "ab\t"};
    // Two of the texts were built with an explicit length of 4, because a string made from the
    // bare literal would end at the zero byte.
    std::vector<SQLValueStore> values(std::size(texts));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i].SetString(reinterpret_cast<const unsigned char *>(texts[i].data()),
                            static_cast<unsigned>(texts[i].size()));
    for (const SQLValueStore &x : values)
        for (const SQLValueStore &y : values) {
            const int xy = SQLRSSort::CompareKeyValues(x, y, true);
            // Swapping the operands must flip the sign. For x compared with itself this leaves 0
            // as the only possible answer.
            EXPECT_EQ(SQLRSSort::CompareKeyValues(y, x, true), -xy);
            for (const SQLValueStore &z : values) {
                const int xz = SQLRSSort::CompareKeyValues(x, z, true), yz = SQLRSSort::CompareKeyValues(y, z, true);
                // Equal values must be interchangeable: if "ab" equals "ab  ", both have to stand
                // on the same side of "ab" with a tab. Otherwise the sorted order would depend on
                // the input order.
                if (xy == 0) {
                    EXPECT_EQ(xz, yz);
                }
                if (xy < 0 && yz < 0) {
                    EXPECT_LT(xz, 0);
                }
            }
        }
}

TEST(SQLRSTree, SortOfSingleLanguageTextsComparesTheirTexts) {
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {IntColumn("n"),
                      SQLColumnDescriptor("t", JSQL_ML_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1)};
    const char *texts[] = {"b", "c", "a"};
    for (int i = 0; i < 3; ++i)
        table->AddRow([&](SQLValueStore *v) {
            v[0].SetInteger(i);
            // The value is set directly, without SetDimension and Element, as the column has a
            // single language; the sort key accordingly names no language and passes -1.
            v[1].SetMLString(reinterpret_cast<const unsigned char *>("en   "),
                             reinterpret_cast<const unsigned char *>(texts[i]), 1);
        });
    auto *sort =
        new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), specs({SQLSortSpec(1, -1, 1)}), true);
    SQLRSPrepareContext context;
    sort->Prepare(&context);
    sort->Exec();
    std::vector<int> order;
    while (sort->Fetch()) {
        order.push_back(sort->GetValueStoreAddr(0)->value.i);
        EXPECT_EQ(sort->GetValueStoreAddr(1)->type, JSQL_ML_STRING);
    }
    // Descending over b, c, a gives c, b, a, which are rows 1, 0 and 2.
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
    sort->Break();
    delete sort;
}

TEST(SQLRSTree, JoinCombinationThroughFiltersAndProjections) {
    struct Case {
        bool derivedTables;
        bool combinable;
    };
    // The server's support for derived tables is the only thing that differs between the two
    // cases, so it alone decides whether the tree may join.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SQLDatabaseInstance instance(TestServerSpec("srv"));
        instance.SetSupportsDerivedTables(c.derivedTables);
        auto *leaf = new SQLRSMemFetch(sample(), SQLRSMemFetch::AcceptAndEvaluate, true, instance);
        SQLRSProject project(new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_GT, Int(1))), refs({0}), false);
        SQLDatabaseInstance *found = nullptr;
        int tables = 0;
        Bool combinable = false;
        // The projection returns itself in both cases; the verdict comes back through the last
        // argument.
        EXPECT_EQ(project.CombineJoin(&found, &tables, nullptr, &combinable), &project);
        EXPECT_EQ(combinable, c.combinable);
        if (c.combinable) {
            EXPECT_EQ(tables, 1);
            ASSERT_NE(found, nullptr);
            // Compared by server specification, since found is an object of its own that this test
            // has to delete.
            EXPECT_EQ(found->GetServerSpec(), TestServerSpec("srv"));
            // The filter's one condition has travelled down to the leaf.
            EXPECT_EQ(leaf->combineConditions, 1);
        }
        // Deleting a null pointer does nothing, so this serves the case that finds no instance
        // too.
        delete found;
    }
}

// The optimiser finds what its child computes for each expression once: the comparisons
// double with the select list.
TEST(SQLRSTree, ProjectionOptimisationComparesInProportionToItsList) {
    auto comparisons = [](int n, std::vector<std::string> *rows) {
        // The expressions point to this local counter, so the tree must be deleted before the
        // function returns.
        long count = 0;
        auto *list = new SQLRSSCValueExprRefPtrList;
        // The sums a + 0, a + 1 and so on all differ, so no expression can be matched with the
        // wrong copy unnoticed.
        for (int i = 0; i < n; ++i) list->Append(RefPtr<SQLRSSCValueExpr>(new CountedAdd(Col(0), Int(i), &count)));
        auto *leaf = new CopyingLeaf(Table({{"1", "0", "x"}}), SQLRSMemFetch::AcceptAndEvaluate);
        // The leaf takes the projection but not its DISTINCT, so the optimiser has to find each
        // expression again among the copies that came back.
        SQLRowSource *root = (new SQLRSProject(leaf, list, true))->OptimizeRS();
        if (rows) *rows = Rows(root);
        delete root;
        return count;
    };
    std::vector<std::string> rows;
    comparisons(3, &rows);
    // With a = 1 the sums 1 + 0, 1 + 1 and 1 + 2 must come out in list order, which shows that the
    // matching is right before its cost is measured.
    EXPECT_EQ(rows, std::vector<std::string>{"1,2,3"});
    const long small = comparisons(2000, nullptr);
    // Without this the next check would also hold if nothing were ever compared, as twice zero is
    // zero.
    EXPECT_GT(small, 0);
    // Searching the whole list for each expression would make about four times as many comparisons
    // for twice the length, so the exact factor 2 rules that out.
    EXPECT_EQ(comparisons(4000, nullptr), 2 * small);
}
