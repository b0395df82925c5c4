// The clear/unref node's collection of output columns, and the sort's RETRY handling, over a
// query stand-in whose output columns carry chosen null specifications; then whole
// statements prepared with the clear/unref flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace {

using Key = RefPtr<SQLVTClearUnrefKey>;

// A query whose output columns have the given null specifications and keys.
class QueryStandIn : public SQLVTNode {
public:
    struct Column {
        SQLVTNullSpec nulls;
        Key key;
    };
    // Takes the columns by value and moves them into the member. The grouped argument defaults to
    // false, so a test names it just when the RETRY refusal is wanted.
    explicit QueryStandIn(std::vector<Column> columns, Bool grouped = false)
        : columns(std::move(columns)), grouped(grouped) {}
    int GetNumCols() const override { return static_cast<int>(columns.size()); }
    // Returns the same descriptor whatever the index, so the null specifications cannot be learned
    // here. They reach the node under test through the scope level that MapColumnNamesToIds
    // pushes.
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return &descriptor; }
    Bool IsForUpdate() const override { return false; }
    void Log() const override {}
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *) override {}
    Bool IsGroupByQuery() const override { return grouped; }
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *, int flags, SQLVTWhereUsedMgr *) override {
        // Kept so that a test can see which flags the parent node passed down, which may differ
        // from those the parent was called with.
        seenFlags = flags;
        auto *level = new SQLVTColumnScopeLevel(nullptr, {});
        // The position in the vector becomes the column id, so the ids expected in the tests are
        // indexes into the list given to the constructor.
        for (size_t i = 0; i < columns.size(); ++i)
            level->AddExposedColumn(SQLVTExposedColumn("", &descriptor, static_cast<int>(i), nullptr, nullptr,
                                                       columns[i].nulls, columns[i].key, nullptr));
        scope->Push(level);
        return this;
    }
    // Records the list it was handed; failBuild makes it refuse instead.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *specs) override {
        // The refusal comes before the list is recorded, so handed stays null after a failed
        // build.
        if (failBuild) throw SQLExSyntaxError("42I75", SQLString("refused"), 0);
        handed = specs;
        return nullptr;
    }

    int seenFlags = 0;
    Bool failBuild = false;
    // Points at the list of the last accepted BuildRetryFilter call and is compared by address, to
    // show that the list was passed on and not copied.
    SQLRetrySpecList *handed = nullptr;

private:
    std::vector<Column> columns;
    Bool grouped;
    SQLColumnDescriptor descriptor{"c", JSQL_INTEGER, TV_FALSE, 1};
};

std::string State(const SQLException &e) { return e.GetSQLState(); }

// Seven columns with ids 0 to 6 cover the four treatments. SQL_NULLSPEC_1 at 1 and 6 goes to the
// clear operation, SQL_NULLSPEC_2 at 3 to the unref operation, and SQL_NULLSPEC_3 at 2, 4 and 5 is
// split by key. Column 0 has no treatment and appears in no operation.
TEST(SQLVTClearUnref, ColumnsAreGroupedByTheirTreatment) {
    Key first(new SQLVTClearUnrefKey(1, nullptr));
    Key second(new SQLVTClearUnrefKey(2, nullptr));
    auto *query = new QueryStandIn({{SQL_NULLSPEC_NONE, Key()},
                                    {SQL_NULLSPEC_1, Key()},
                                    {SQL_NULLSPEC_3, first},
                                    {SQL_NULLSPEC_2, Key()},
                                    {SQL_NULLSPEC_3, second},
                                    {SQL_NULLSPEC_3, first},
                                    {SQL_NULLSPEC_1, Key()}});
    SQLVTClearUnref node(query);
    SQLVTScope scope;
    SQLVTreeData treeData;
    // The node must return itself, not the child's result, or a caller that stores the returned
    // pointer would lose the node from the tree.
    ASSERT_EQ(node.MapColumnNamesToIds(&scope, &treeData, 0x1, nullptr), &node);
    // The node adds the bit 0x2 to the flags of its caller before it maps the child.
    EXPECT_EQ(query->seenFlags, 0x1 | 0x2);
    EXPECT_EQ(node.GetNumCols(), 7);
    ASSERT_NE(node.GetClearSpec(), nullptr);
    EXPECT_EQ(node.GetClearSpec()->columns, (std::vector<int>{1, 6}));
    ASSERT_NE(node.GetUnrefSpec(), nullptr);
    EXPECT_EQ(node.GetUnrefSpec()->columns, (std::vector<int>{3}));
    // Columns under one key share one operation; keys keep the order they were met in.
    ASSERT_EQ(node.GetClearUnrefSpecs().size(), 2u);
    // The first key is met at column 2 and again at column 5, with the second key between them at
    // column 4. Equal keys therefore need not be neighbours to be gathered.
    EXPECT_EQ(node.GetClearUnrefSpecs()[0].key->GetId(), 1);
    EXPECT_EQ(node.GetClearUnrefSpecs()[0].columns, (std::vector<int>{2, 5}));
    EXPECT_EQ(node.GetClearUnrefSpecs()[1].key->GetId(), 2);
    EXPECT_EQ(node.GetClearUnrefSpecs()[1].columns, (std::vector<int>{4}));
    // The log writes the same grouping as text: ids joined by commas without blanks, and for a
    // keyed operation the id of its key.
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { node.Log(); });
    EXPECT_NE(trace.find("ClearSpec(ColumnIds: 1,6)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("UnrefSpec(ColumnIds: 3)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ClearUnrefSpec(ColumnIds: 2,5 Key: 1)"), std::string::npos) << trace;
}

// With nothing to do the clear and unref specifications are null pointers, not empty objects, so
// users of the node must test them before reading columns. The keyed operations are an empty
// vector instead.
TEST(SQLVTClearUnref, NoTreatmentGivesNoOperations) {
    SQLVTClearUnref node(new QueryStandIn({{SQL_NULLSPEC_NONE, Key()}, {SQL_NULLSPEC_NONE, Key()}}));
    SQLVTScope scope;
    SQLVTreeData treeData;
    node.MapColumnNamesToIds(&scope, &treeData, 0x1, nullptr);
    EXPECT_EQ(node.GetNumCols(), 2);
    EXPECT_EQ(node.GetClearSpec(), nullptr);
    EXPECT_EQ(node.GetUnrefSpec(), nullptr);
    EXPECT_TRUE(node.GetClearUnrefSpecs().empty());
}

// An ORDER BY 1 [WITH RETRY] list.
SQLVTSortSpecList *OrderByFirst(SQLRetryClauseType retry) {
    auto *list = new SQLVTSortSpecList;
    list->Append(new SQLVTSortSpec(nullptr, 1, false));
    // The retry mode is set on the list as a whole and not on the single sort key.
    list->SetRetryMode(retry);
    return list;
}

TEST(SQLVTSortRetry, GroupedQueryRefusesRetry) {
    SQLVTSort sort(new QueryStandIn({{SQL_NULLSPEC_NONE, Key()}}, true), OrderByFirst(SQL_RETRY));
    SQLVTScope scope;
    SQLVTreeData treeData;
    // Written with try and catch, not EXPECT_THROW, because both the SQL state and the message
    // text are checked.
    try {
        sort.MapColumnNamesToIds(&scope, &treeData, 0x1, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const SQLException &e) {
        EXPECT_EQ(State(e), "42I83");
        EXPECT_STREQ(e.GetMessageText()->GetString(), "RETRY clause not allowed in grouped query");
    }
    // The refusal must leave no retry list behind in the tree data.
    EXPECT_EQ(treeData.GetRetrySpecs(), nullptr);
}

// The tree data starts with a list of one element and the mode SQL_RETRY. After mapping, the same
// list with its one element is still held and was handed to the query, while the mode has become
// the one of the ORDER BY list.
TEST(SQLVTSortRetry, AListTheTreeDataHoldsIsUsedAsItIs) {
    auto *query = new QueryStandIn({{SQL_NULLSPEC_NONE, Key()}});
    SQLVTSort sort(query, OrderByFirst(SQL_RETRY_REPEAT_LAST_ROW));
    SQLVTScope scope;
    SQLVTreeData treeData;
    auto *held = new SQLRetrySpecList;
    held->Append(SQLRetrySpec{});
    treeData.SetRetry(nullptr, held, SQL_RETRY);
    sort.MapColumnNamesToIds(&scope, &treeData, 0x1, nullptr);
    EXPECT_EQ(query->handed, held);
    EXPECT_EQ(held->NrElements(), 1);
    EXPECT_EQ(treeData.GetRetrySpecs(), held);
    EXPECT_EQ(treeData.GetRetryClauseType(), SQL_RETRY_REPEAT_LAST_ROW);
}

// The query throws while the filter is built. The exception must pass through the sort, with no
// retry list in the tree data and no resolved sort specifications.
TEST(SQLVTSortRetry, AFailedFilterLeavesNoList) {
    auto *query = new QueryStandIn({{SQL_NULLSPEC_NONE, Key()}});
    query->failBuild = true;
    SQLVTSort sort(query, OrderByFirst(SQL_RETRY));
    SQLVTScope scope;
    SQLVTreeData treeData;
    EXPECT_THROW(sort.MapColumnNamesToIds(&scope, &treeData, 0x1, nullptr), SQLExSyntaxError);
    EXPECT_EQ(treeData.GetRetrySpecs(), nullptr);
    EXPECT_TRUE(sort.GetResolvedSpecs().empty());
}

TEST_F(PrepareTreeTest, ClearUnrefStatementsKeepTheirColumns) {
    const char *texts[] = {
        "SELECT cusno, name FROM pxcus010",
        "SELECT cusno, name FROM pxcus010 ORDER BY 2 AS PREPARED SET",
        "SELECT cusno, name FROM pxcus010 UNION SELECT cusno, name FROM pxcus010",
    };
    for (const char *text : texts) {
        // The same text prepared without the flag serves as the reference, so the expected columns
        // need not be spelled out.
        SQLPreparedTree plain = SQLPrepareTree(text, 0);
        SQLPreparedTree tree = SQLPrepareTree(text, 0x4);
        // The cast looks at the root itself, so the clear/unref node must be the outermost one,
        // also above a sort or a union.
        auto *node = dynamic_cast<SQLVTClearUnref *>(tree.root.get());
        ASSERT_NE(node, nullptr) << text;
        EXPECT_EQ(columns(tree), columns(plain)) << text;
        EXPECT_EQ(node->GetNumCols(), 2) << text;
        // Without REFERS TO nothing is cleared.
        EXPECT_EQ(node->GetClearSpec(), nullptr) << text;
        EXPECT_EQ(node->GetUnrefSpec(), nullptr) << text;
        EXPECT_TRUE(node->GetClearUnrefSpecs().empty()) << text;
    }
    // The flag must not change how an ORDER BY number is checked: one selected column allows the
    // number 1 alone.
    EXPECT_EQ(failure("SELECT cusno FROM pxcus010 ORDER BY 2", 0x4),
              "42I22 The ORDER BY number 2 is an invalid number. It must be between 1 and 1");
}

}  // namespace
