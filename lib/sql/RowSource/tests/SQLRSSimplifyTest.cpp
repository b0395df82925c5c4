// The simplification pass over the row sources that have it now: projections drop what no
// consumer reads, extensions go when their columns are unused, and what a filter's condition
// or a sort's keys read is never dropped. An extension passes a filter on its kept columns on.
#include <gtest/gtest.h>

#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

using namespace rstest;

namespace {
// Wraps each new expression in a RefPtr held by the list, so the tests don't delete expressions
// themselves.
SQLRSSCValueExprRefPtrList *list(std::initializer_list<SQLRSSCValueExpr *> items) {
    auto *l = new SQLRSSCValueExprRefPtrList;
    for (auto *e : items) l->Append(RefPtr<SQLRSSCValueExpr>(e));
    return l;
}

std::shared_ptr<SQLMemTable> table() { return Table({{"1", "10", "a"}, {"2", "20", "b"}, {"3", "30", "c"}}); }

SQLRSMemFetch *leaf() { return new SQLRSMemFetch(table(), SQLRSMemFetch::RefuseAll); }

// Copies the column mapping a simplification left behind: the index is the old column number, the
// value the new one, and -1 marks a dropped column. An empty mapping means that the numbers did
// not change.
std::vector<int> mapping(const SQLRSSimplifyInfo &info) {
    std::vector<int> out;
    for (int i = 0; i < info.columnIdMapping.NrElements(); ++i) out.push_back(info.columnIdMapping[i]);
    return out;
}
}  // namespace

// The upper projection reads columns 2 and 0 of the lower one, so column 1 goes and old column 2
// becomes 1. The upper references must be renumbered along with it, or the text would no longer be
// found where they point.
TEST(SQLRSSimplify, UnusedColumnsOfALowerProjectionGoAndTheUpperOneFollows) {
    auto *lower = new SQLRSProject(leaf(), list({Col(0), Col(1), Col(2, StrColumn())}), false);
    SQLRowSource *upper = new SQLRSProject(lower, list({Col(2, StrColumn()), Col(0)}), false);
    EXPECT_EQ(upper->SimplifyTree(nullptr), upper);
    EXPECT_EQ(lower->GetNumCols(), 2);
    EXPECT_EQ(Rows(upper), (std::vector<std::string>{"a,1", "b,2", "c,3"}));
    delete upper;
}

// The usage info is empty, so both columns map to -1. One integer column with the value 0 remains,
// because a row still has to be delivered for each of the three input rows.
TEST(SQLRSSimplify, AProjectionNobodyReadsKeepsTheConstantZero) {
    auto *project = new SQLRSProject(leaf(), list({Col(0), Col(1)}), false);
    SQLRSSimplifyInfo info;
    EXPECT_EQ(project->SimplifyTree(&info), project);
    EXPECT_EQ(mapping(info), (std::vector<int>{-1, -1}));
    ASSERT_EQ(project->GetNumCols(), 1);
    EXPECT_EQ(project->GetColumnDescriptor(0)->type, JSQL_INTEGER);
    EXPECT_EQ(Rows(project), (std::vector<std::string>{"0", "0", "0"}));
    delete project;
}

TEST(SQLRSSimplify, DistinctKeepsEveryColumn) {
    auto *project = new SQLRSProject(leaf(), list({Col(0), Col(1)}), true);
    SQLRSSimplifyInfo info;
    // Only column 1 is reported as used, yet both must stay: DISTINCT compares whole rows, and
    // without column 0 rows differing just there would collapse into one. The mapping is therefore
    // the identity.
    info.columnUsageInfo->Add(1, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
    project->SimplifyTree(&info);
    EXPECT_EQ(mapping(info), (std::vector<int>{0, 1}));
    EXPECT_EQ(project->GetNumCols(), 2);
    delete project;
}

TEST(SQLRSSimplify, ExtensionGoesWhenItsColumnsAreUnusedAndStaysOtherwise) {
    for (const bool useAdded : {false, true}) {
        // The leaf's three columns keep the numbers 0 to 2 and the constant 42 becomes column 3,
        // the one whose use decides whether the extension stays.
        auto *extension = new SQLRSProjectExtension(leaf(), 3, list({Int(42)}));
        ASSERT_EQ(extension->GetNumCols(), 4);
        SQLRSSimplifyInfo info;
        info.columnUsageInfo->Add(0, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
        if (useAdded)
            info.columnUsageInfo->Add(3, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
        // Fetched before the call, since an extension that is not needed is replaced by its child
        // and must not be touched afterwards. The result is then the one pointer left to delete.
        SQLRowSource *child = extension->Child();
        SQLRowSource *result = extension->SimplifyTree(&info);
        if (useAdded) {
            EXPECT_EQ(result, extension);
            EXPECT_TRUE(mapping(info).empty());
            EXPECT_EQ(Rows(result), (std::vector<std::string>{"1,10,a,42", "2,20,b,42", "3,30,c,42"}));
        } else {
            EXPECT_EQ(result, child);
            EXPECT_EQ(mapping(info), (std::vector<int>{0, 1, 2, -1}));
        }
        delete result;
    }
}

// A table's company number added after its columns: a condition on the columns alone goes
// down to the table, one on the company number stays above.
TEST(SQLRSSimplify, AnExtensionPassesAFilterOnItsKeptColumnsOn) {
    for (const bool onAdded : {false, true}) {
        auto *fetch = new SQLRSMemFetch(table(), SQLRSMemFetch::AcceptAndEvaluate);
        SQLRSProjectExtension extension(fetch, 3, list({Int(42)}));
        SQLRSSCSearchCond *condition = onAdded ? Cmp(Col(3), SQL_COMP_EQ, Int(42)) : Cmp(Col(1), SQL_COMP_GT, Int(10));
        SQLRSSCSearchCond *rest = nullptr;
        // The extension returns itself in both cases; what tells them apart is rest. It is null
        // when the leaf took the condition, and otherwise the very condition passed in, which the
        // caller then has to delete.
        EXPECT_EQ(extension.PushFilter(condition, &rest), &extension);
        EXPECT_EQ(rest, onAdded ? condition : nullptr) << onAdded;
        EXPECT_EQ(fetch->taken, onAdded ? std::vector<std::string>{} : std::vector<std::string>{"filter"}) << onAdded;
        if (onAdded) {
            delete rest;
        } else {
            EXPECT_EQ(Rows(&extension), (std::vector<std::string>{"2,20,b,42", "3,30,c,42"}));
        }
    }
}

TEST(SQLRSSimplify, AFilterKeepsTheColumnsItsConditionReads) {
    auto *lower = new SQLRSProject(leaf(), list({Col(0), Col(1), Col(2, StrColumn())}), false);
    // The root reads column 2 alone, but the condition needs column 1, so the lower projection
    // drops just column 0. The condition's reference must move from 1 to 0 with it; the rows with
    // 20 and 30 then pass, giving b and c.
    auto *filter = new SQLRSFilter(lower, Cmp(Col(1), SQL_COMP_GT, Int(10)));
    SQLRowSource *root = new SQLRSProject(filter, list({Col(2, StrColumn())}), false);
    root->SimplifyTree(nullptr);
    EXPECT_EQ(lower->GetNumCols(), 2);
    EXPECT_EQ(Rows(root), (std::vector<std::string>{"b", "c"}));
    delete root;
}

TEST(SQLRSSimplify, ASortKeepsItsKeyColumns) {
    auto *lower = new SQLRSProject(leaf(), list({Col(0), Col(1), Col(2, StrColumn())}), false);
    auto *sortSpecs = new SQLSortSpecList;
    // Sorts on column 1, descending, as the expected rows 30, 20, 10 show.
    sortSpecs->Append(SQLSortSpec(1, -1, 1));
    auto *sort = new SQLRSSort(lower, sortSpecs, true);
    SQLRSSimplifyInfo info;
    // The consumer asks for column 2 alone. Column 1 survives as the sort key, so the mapping is
    // -1, 0, 1 and the sort still delivers two columns, key first.
    info.columnUsageInfo->Add(2, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
    sort->SimplifyTree(&info);
    EXPECT_EQ(mapping(info), (std::vector<int>{-1, 0, 1}));
    // The list is walked through its own cursor, which First moves, so the const has to be cast
    // away. The key itself must have been renumbered from 1 to 0.
    auto *kept = const_cast<SQLSortSpecList *>(sort->GetSpecs());
    ASSERT_TRUE(kept->First());
    EXPECT_EQ(kept->GetCurrent().GetColumn(), 0);
    EXPECT_EQ(Rows(sort), (std::vector<std::string>{"30,c", "20,b", "10,a"}));
    delete sort;
}

TEST(SQLRSSimplify, SplitJoinAndTrace) {
    SQLRuntime::SetDataLanguageCount(2);
    SQLRSSimplifyInfo info;
    info.columnUsageInfo->Add(1, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
    info.columnUsageInfo->Add(4, SQLRSSimplifyInfo::ColumnUsage{1, true});
    // A second Add for the same column merges with the first instead of replacing it: language
    // usage 1 is still there after adding 0, and so is the langInd mark in the trace.
    info.columnUsageInfo->Add(4, SQLRSSimplifyInfo::ColumnUsage{0, false});
    // Split at 3 moves the usage of columns from 3 on to a new info that counts from zero, so
    // column 4 becomes 1 there and is unknown here, where asking for it throws. Join with the same
    // 3 adds the offset again and brings it back as column 4.
    SQLRSSimplifyInfo *right = info.Split(3);
    EXPECT_EQ(right->GetColumnLanguageUsage(1), 1u);
    EXPECT_THROW(info.GetColumnLanguageUsage(4), SkipListExNotExists);
    info.Join(3, right);
    EXPECT_EQ(info.GetColumnLanguageUsage(4), 1u);
    info.columnIdMapping.Insert(0);
    info.columnIdMapping.Insert(-1);
    TraceCapture trace(SQLLogger::Optim::SimplifyTree);
    info.Log();
    const std::string text = trace.Text();
    EXPECT_NE(text.find("ColumnUsageInfo: 1:[*],4:["), std::string::npos) << text;
    EXPECT_NE(text.find(":langInd]"), std::string::npos) << text;
    EXPECT_NE(text.find("column id mapping: [0,-1]"), std::string::npos) << text;
    // The language count is static state of SQLRuntime, so it is set back for the tests that run
    // after this one.
    SQLRuntime::SetDataLanguageCount(0);
}

TEST(SQLRSSimplify, TraceLinesOfAProjection) {
    auto *project = new SQLRSProject(leaf(), list({Col(0)}), false);
    TraceCapture trace(SQLLogger::Optim::SimplifyTree);
    project->SimplifyTree(nullptr);
    // The id is known only at run time, so the prefix is built from it. Both lines say NULL
    // because no info was passed in, and the exact comparison also requires that the leaf adds no
    // line of its own.
    const std::string p = "[" + std::to_string(project->GetId()) + "]SQLRSProject: SQLRSSimplifyInfo (NULL) (";
    EXPECT_EQ(trace.Text(), p + "in)\n" + p + "out)\n");
    delete project;
}
