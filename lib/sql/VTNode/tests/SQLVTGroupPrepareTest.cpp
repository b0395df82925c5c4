// Grouped queries prepared over the sample dictionary: the group's outputs and their
// descriptors, HAVING, ORDER BY, whole-table aggregates and the grouping errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTGroupScopeLevel.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/tests/SQLVTGroupSampleDumps.h"

namespace {

// Prepares SQL texts over a sample dictionary and checks what grouping makes of them, comparing
// the result columns, the group node or the refusal with an expected value. The fixture adds a
// date domain and a measurements table, and groupOf digs the group out of a prepared tree. Tables
// of cases cover descriptors and errors, while single statements are inspected node by node. Two
// tests skip the preparation and build group nodes by hand, to reach the state before the first
// aggregate. The derived fixture repeats the setup with two data languages for a multi-language
// column.
class GroupPrepareTest : public PrepareTreeTest {
protected:
    // The two dumps belong together: pxmea200.day is declared over pxday, a domain that only
    // px_domains_with_day() adds to the sample domains.
    void SetUp() override {
        PrepareTreeTest::SetUp();
        dump("dpx.pd", dd_test::px_domains_with_day());
        dump("dpxmea200", dd_test::pxmea200());
    }
    // The group node under the select list (and under a HAVING filter), or null.
    static const SQLVTGroup *groupOf(const SQLPreparedTree &tree) {
        // A root of another kind, or none at all, gives null here. The group stays the property of
        // the tree, so a caller has to keep the tree in a variable for as long as it uses the
        // result.
        const auto *project = dynamic_cast<const SQLVTProject *>(tree.root.get());
        if (project == nullptr) return nullptr;
        const SQLVTNode *below = project->GetChild();
        // At most one filter is stepped over. In mode 0, SELECT COUNT(*) FROM pxcus010 has the
        // generated HAVING at this place, whereas a statement with GROUP BY and no HAVING has the
        // group directly below the select list.
        if (const auto *having = dynamic_cast<const SQLVTFilter *>(below)) below = having->GetChild();
        return dynamic_cast<const SQLVTGroup *>(below);
    }
};

// The cases fix how types travel through set functions: SUM(cusno) keeps type 1 while AVG(cusno)
// becomes 4, and MIN and MAX keep the type of their argument. SUM(day - day) is accepted with type
// 32, although SUM(day) itself is refused in SetFunctionErrors.
TEST_F(GroupPrepareTest, ResultDescriptors) {
    struct Case {
        const char *text;
        // Columns are separated by a blank, and one without a name has nothing before its colon,
        // so COUNT(*) reads ":1/1" and COUNT(*) AS n reads "n:1/1". For a refused statement the
        // text is the SQLSTATE and message instead, as in the star case without _compnr.
        const char *columns;  // name:type/depth
    } cases[] = {
        {"SELECT cusno, COUNT(*) FROM pxcus010 GROUP BY cusno", "cusno:1/1 :1/1"},
        {"SELECT COUNT(*) AS n FROM pxcus010", "n:1/1"},
        {"SELECT COUNT(name), SUM(cusno), AVG(cusno), SUM(amount), AVG(amount) FROM pxcus010",
         ":1/1 :1/1 :4/1 :4/1 :4/1"},
        {"SELECT MIN(name), MAX(name) AS top, MIN(day) FROM pxcus010, pxmea200", ":2/1 top:2/1 :8/1"},
        {"SELECT name, MAX(amount) FROM pxcus010 GROUP BY name HAVING COUNT(*) > 1", "name:2/1 :4/1"},
        {"SELECT ckey, COUNT(*) FROM pxcus010 GROUP BY ckey", "code:2/1 cusno:1/1 :1/1"},
        {"SELECT * FROM pxord400 GROUP BY ordno, cusno, status, _compnr", "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1"},
        // The star includes the company number.
        {"SELECT * FROM pxord400 GROUP BY ordno, cusno, status",
         "42I19 Column 'pxord400._compnr' is not a grouping column"},
        {"SELECT 1 FROM pxcus010 GROUP BY cusno", ":1/1"},
        {"SELECT SUM(cusno) + 1, COUNT(*) * 2.5 FROM pxcus010 GROUP BY name", ":1/1 :4/1"},
        {"SELECT COUNT(*) FROM pxcus010 WHERE cusno = 1", ":1/1"},
        {"SELECT COUNT(*) FROM pxcus010 HAVING COUNT(*) > 1", ":1/1"},
        {"SELECT cusno FROM pxcus010 WHERE amount > (SELECT AVG(amount) FROM pxcus010)", "cusno:1/1"},
        {"SELECT cusno FROM pxcus010 c GROUP BY cusno HAVING EXISTS (SELECT ordno FROM pxord400 o WHERE o.cusno = "
         "c.cusno)",
         "cusno:1/1"},
        {"SELECT name FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400 GROUP BY cusno HAVING COUNT(*) > 1)",
         "name:2/1"},
        {"SELECT cusno, SUM(amount) FROM pxcus010 GROUP BY cusno ORDER BY 2 DESC, cusno", "cusno:1/1 :4/1"},
        {"SELECT MAX(vals(2)) FROM pxmea200", ":1/1"},
        {"SELECT SUM(day - day) FROM pxmea200", ":32/1"},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno HAVING SUM(amount) > 10 AND cusno < 5", "cusno:1/1"},
        {"SELECT ckey FROM pxcus010 GROUP BY ckey ORDER BY ckey", "code:2/1 cusno:1/1"},
        {"SELECT o.cusno, COUNT(*) FROM pxcus010 c, pxord400 o WHERE c.cusno = o.cusno GROUP BY o.cusno",
         "cusno:1/1 :1/1"},
    };
    for (const Case &c : cases) EXPECT_EQ(described(c.text), c.columns) << c.text;
}

// The group knows its outputs' nullability; the select list reports an expression's as
// unknown.
TEST_F(GroupPrepareTest, NullabilityAndLengthOfSetFunctions) {
    // Without GROUP BY, mode 0 adds HAVING COUNT(*) > 0. The select list starts with COUNT(*) as
    // well, so the five selected functions need five group outputs, not six.
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT COUNT(*), COUNT(name), MIN(name), SUM(cusno), AVG(cusno) FROM pxcus010", 0);
    const SQLVTGroup *group = groupOf(tree);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetNumCols(), 5);  // COUNT(*) of the generated HAVING is shared
    const SQLColumnDescriptor *count = group->GetColumnDescriptor(0);
    const SQLColumnDescriptor *countName = group->GetColumnDescriptor(1);
    const SQLColumnDescriptor *minimum = group->GetColumnDescriptor(2);
    const SQLColumnDescriptor *sum = group->GetColumnDescriptor(3);
    const SQLColumnDescriptor *average = group->GetColumnDescriptor(4);
    // A count has a value even when no row or only nulls are counted, so it cannot be null. MIN
    // and SUM have nothing to return in that case and must be nullable, whatever the column itself
    // allows.
    EXPECT_EQ(count->nullable, TV_FALSE);
    EXPECT_EQ(countName->nullable, TV_FALSE);
    EXPECT_EQ(minimum->nullable, TV_TRUE);
    EXPECT_EQ(minimum->length, 0xFFFFFFFFu);
    EXPECT_EQ(minimum->type, JSQL_STRING);
    EXPECT_EQ(sum->nullable, TV_TRUE);
    // SUM over the integer cusno stays an integer, while AVG over the same column turns into a
    // real, because a mean need not be whole.
    EXPECT_EQ(sum->type, JSQL_INTEGER);
    EXPECT_EQ(average->type, JSQL_REAL);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tree.GetResultColumn(i)->nullable, TV_UNKNOWN) << i;
}

TEST_F(GroupPrepareTest, EqualOutputsAreSharedAndSelectedColumnsReadTheGroup) {
    struct Case {
        const char *text;
        // An output is listed once however often it is read: cusno, cusno, SUM(amount),
        // SUM(amount) * 2 are four select items over two outputs. A grouping column that nothing
        // reads gets no output, hence the empty list for SELECT 1.
        std::vector<int> kinds;  // of the group specifications, in output order
        // 0 is the native dialect. The same SUM and MAX query has three outputs under 0 and two
        // under 0x10, where no COUNT(*) is generated.
        int mode = 0;
    } cases[] = {
        {"SELECT COUNT(*), COUNT(*) FROM pxcus010", {SQL_GS_COUNT_STAR}},
        {"SELECT cusno, cusno, SUM(amount), SUM(amount) * 2 FROM pxcus010 GROUP BY cusno",
         {SQL_GS_COLUMN, SQL_GS_SET_FUNCTION}},
        {"SELECT SUM(amount), MAX(amount), SUM(cusno) FROM pxcus010 GROUP BY name",
         {SQL_GS_SET_FUNCTION, SQL_GS_SET_FUNCTION, SQL_GS_SET_FUNCTION}},
        // Without GROUP BY the native dialect groups the whole table under HAVING COUNT(*) > 0.
        {"SELECT SUM(amount), MAX(amount) FROM pxcus010",
         {SQL_GS_COUNT_STAR, SQL_GS_SET_FUNCTION, SQL_GS_SET_FUNCTION}},
        {"SELECT SUM(amount), MAX(amount) FROM pxcus010", {SQL_GS_SET_FUNCTION, SQL_GS_SET_FUNCTION}, 0x10},
        {"SELECT 1 FROM pxcus010 GROUP BY cusno", {}},
    };
    for (const Case &c : cases) {
        SQLPreparedTree tree = SQLPrepareTree(c.text, c.mode);
        const SQLVTGroup *group = groupOf(tree);
        ASSERT_NE(group, nullptr) << c.text;
        std::vector<int> kinds;
        // The order counts too: the generated COUNT(*) is expected before SUM and MAX, so the
        // outputs of HAVING are numbered ahead of those of the select list.
        for (const SQLVTGroupSpec &spec : group->GetGroupSpecs()) kinds.push_back(spec.kind);
        EXPECT_EQ(kinds, c.kinds) << c.text;
    }
    // The select list reads the group's outputs: ckey stands for code and cusno, in order.
    SQLPreparedTree tree = SQLPrepareTree("SELECT COUNT(*), ckey FROM pxcus010 GROUP BY ckey", 0);
    const SQLVTGroup *group = groupOf(tree);
    ASSERT_NE(group, nullptr);
    // Grouping by the combined column ckey counts as grouping by its two parts.
    ASSERT_EQ(group->GetGroupCols().size(), 2u);
    ASSERT_EQ(group->GetGroupSpecs().size(), 3u);
    // COUNT(*) takes output 0, which shifts the parts of ckey by one: output 1 is grouping column
    // 0 (code) and output 2 is grouping column 1 (cusno).
    EXPECT_EQ(group->GetGroupSpecs()[1].column, group->GetGroupCols()[0].column);
    EXPECT_EQ(group->GetGroupSpecs()[2].column, group->GetGroupCols()[1].column);
    EXPECT_STREQ(group->GetColumnDescriptor(1)->name, "code");
    // The cast cannot give null here, since groupOf found a group and does so only below a
    // SQLVTProject root.
    const SQLVTProjectItems &items = dynamic_cast<const SQLVTProject *>(tree.root.get())->GetProjectItems();
    ASSERT_EQ(items.NrItems(), 3);
    EXPECT_EQ(columns(tree), ":1/1 code:2/1 cusno:1/1");
}

// A message names the column the way the query wrote it, 'name' or 'c.cusno', and a column that
// came from a star is prefixed with its table, as in 'pxcus010.name'.
TEST_F(GroupPrepareTest, GroupingErrors) {
    struct Case {
        const char *text;
        const char *error;
        // Cases without a mode use the native dialect. The single 0x10 case shows that a plain
        // column beside COUNT(*) is refused there too, though no HAVING is generated.
        int mode = 0;
    } cases[] = {
        {"SELECT name FROM pxcus010 GROUP BY cusno", "42I19 Column 'name' is not a grouping column"},
        {"SELECT cusno, COUNT(*) FROM pxcus010", "42I19 Column 'cusno' is not a grouping column"},
        {"SELECT c.cusno, COUNT(*) FROM pxcus010 c", "42I19 Column 'c.cusno' is not a grouping column", 0x10},
        {"SELECT * FROM pxcus010 GROUP BY cusno", "42I19 Column 'pxcus010.name' is not a grouping column"},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno HAVING amount > 1",
         "42I19 Column 'amount' is not a grouping column"},
        {"SELECT 1 FROM pxcus010 HAVING cusno > 1", "42I19 Column 'cusno' is not a grouping column"},
        {"SELECT cusno FROM pxcus010 c GROUP BY cusno HAVING EXISTS (SELECT ordno FROM pxord400 WHERE ordno = "
         "c.amount)",
         "42I19 Column 'c.amount' is not a grouping column"},
        // In a subquery the group waits for its first aggregate, which then refuses ordno.
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno, COUNT(*) FROM pxord400)",
         "42I19 Column 'ordno' is not a grouping column"},
        // An outer query's column in an aggregate: that query is not grouped.
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT MAX(c.amount) FROM pxord400)",
         "42I21 Aggregate function applied to column 'c.amount', which is not a column of a grouped table."},
        // When it is, the column is refused as an outer reference.
        {"SELECT cusno FROM pxcus010 c GROUP BY cusno HAVING EXISTS (SELECT MAX(c.amount) FROM pxord400)",
         "42I90 Outer column reference 'c.amount' used in set function specification"},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno ORDER BY name",
         "42I23 ORDER BY column 'name' is not in SELECT clause"},
        {"SELECT COUNT(ckey) FROM pxcus010 GROUP BY cusno", "42I20 Aggregate function on combined column 'ckey'"},
        {"SELECT cusno FROM pxcus010 WHERE COUNT(*) > 1", "42I21 COUNT(*) cannot be applied to a non grouped query'"},
        {"SELECT cusno FROM pxcus010 WHERE COUNT(1) > 1",
         "42I21 Aggregate function cannot be applied to a non grouped query'"},
        {"SELECT cusno FROM pxcus010 WHERE COUNT(name) > 1",
         "42I21 Aggregate function applied to column 'name', which is not a column of a grouped table."},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY nosuch", "42I03 Unknown column 'nosuch'"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY rcd_utc", "42I03 Unknown column 'rcd_utc'"},
        {"SELECT COUNT(*) FROM pxmea200 GROUP BY pic", "42I94 Unsupported use of BLOB column 'pic'"},
    };
    // failure() gives an empty string for a statement that prepares, so a query that is no longer
    // refused shows up as a mismatch here.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

// The argument is checked before the function: SUM(name + 1) reports the operands of '+', not the
// argument type of SUM. MAX(vals) is refused for the whole array, while MAX(vals(2)) in
// ResultDescriptors reads one element and is accepted.
TEST_F(GroupPrepareTest, SetFunctionErrors) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT SUM(MAX(cusno)) FROM pxcus010", "42I90 Set function specification used in set function specification"},
        {"SELECT SUM(name) FROM pxcus010", "42T20 Invalid argument type for SUM function"},
        {"SELECT AVG(name) FROM pxcus010", "42T20 Invalid argument type for AVG function"},
        {"SELECT SUM(day) FROM pxmea200", "42T20 Invalid argument type for SUM function"},
        {"SELECT AVG(day) FROM pxmea200", "42T20 Invalid argument type for AVG function"},
        {"SELECT SUM(?) FROM pxcus010", "42T31 No appropriate type could be derived for aggregate function"},
        {"SELECT MAX(vals) FROM pxmea200", "42I51 Aggregate function applied to array column"},
        {"SELECT SUM(name + 1) FROM pxcus010", "42T08 Incorrect operand types for operator '+'"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

// A set function has no DISTINCT quantifier: only the select list takes one.
TEST_F(GroupPrepareTest, DistinctBelongsToTheSelectListOnly) {
    // The empty string means the statement was prepared.
    EXPECT_EQ(failure("SELECT DISTINCT cusno, COUNT(*) FROM pxcus010 GROUP BY cusno"), "");
    for (const char *text :
         {"SELECT COUNT(DISTINCT cusno) FROM pxcus010", "SELECT SUM(DISTINCT amount) FROM pxcus010"}) {
        EXPECT_EQ(failure(text), "42I00 Unexpected token 'DISTINCT'") << text;
    }
}

TEST_F(GroupPrepareTest, GroupingColumnsAreReported) {
    // Being static, the list can be filled by a lambda that captures nothing. It also survives the
    // test, so it has to be emptied first or a repeated run would find the earlier names in it.
    static std::vector<std::string> reported;
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(
        [](const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); });
    // The tree is dropped at once, as only the calls made during preparation matter. They are
    // compared in order: the table, then both parts of ckey, then ckey itself.
    SQLPrepareTree("SELECT COUNT(*) FROM pxcus010 GROUP BY ckey", 0, &whereUsed);
    EXPECT_EQ(reported,
              (std::vector<std::string>{"2 pxcus010", "3 pxcus010.code", "3 pxcus010.cusno", "3 pxcus010.ckey"}));
}

TEST_F(GroupPrepareTest, TraceShowsResolvedColumnsAndOutputs) {
    // Grouping by ckey makes its part cusno selectable on its own. The other part, code, is not
    // selected and so is missing from the outputs, though it is still grouped by.
    SQLPreparedTree tree = SQLPrepareTree("SELECT SUM(amount), COUNT(*), cusno FROM pxcus010 GROUP BY ckey", 0);
    const SQLVTGroup *group = groupOf(tree);
    ASSERT_NE(group, nullptr);
    // Only the text ahead of the child is compared, which keeps the test independent of how the
    // nodes below the group are traced.
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { group->Log(); });
    // ckey groups by code (2) and cusno (0); cusno is then an output of its own.
    EXPECT_EQ(trace.substr(0, trace.find("   Child:")),
              "VTGroup(\n"
              "   GroupColumns: 2, 0\n"
              "   GroupSpec:\n"
              "      GroupSpec(SUM(ColumnRef(0,3)))\n"
              "      GroupSpec(COUNT(*))\n"
              "      GroupSpec(0)\n");
}

TEST_F(GroupPrepareTest, GroupThatNoAggregateMadeDefinitiveGivesWayToItsChild) {
    auto *child = new SQLVTMultiJoin;
    auto *group = new SQLVTGroup(child, nullptr, false);
    // What comes back is the caller's to delete. Here that is the child alone, and group is not
    // touched again after the call. In the second half the group returns itself, and deleting it
    // is all the test does, its child having no other holder.
    EXPECT_EQ(group->RemoveNotDefinitiveGroupNode(), child);
    delete child;

    auto *kept = new SQLVTGroup(new SQLVTMultiJoin, nullptr, true);
    EXPECT_EQ(kept->RemoveNotDefinitiveGroupNode(), kept);
    delete kept;
}

// Below the outermost query a group waits for an aggregate: a column used before it is
// refused once the aggregate arrives.
TEST_F(GroupPrepareTest, ColumnUsedBeforeTheFirstAggregateIsRefusedByIt) {
    // The table receives its name as a heap array of its own, one byte longer than strlen for the
    // terminator, and the lambda keeps no pointer to it.
    auto newTable = [] {
        const char *name = "pxcus010";
        char *text = new char[std::strlen(name) + 1];
        std::strcpy(text, name);
        return new SQLVTTable(text, nullptr, false);
    };
    // Each round needs a new table, group and scope level, because the aggregate of the first
    // round makes its group definitive and the second must start with one that is not.
    for (Bool earlierColumn : {false, true}) {
        SQLVTTable *table = newTable();
        SQLVTGroup group(table, nullptr, false);
        auto *from = new SQLVTTableScopeLevel(true);
        from->AddExposedTable(table, 0, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
        SQLVTGroupScopeLevel level(&group, from);
        SQLVTColumnInfo info;
        if (earlierColumn) {
            // The group is not definitive yet, so the column is found, but the level has to
            // remember its use: the aggregate below is refused on account of it.
            ASSERT_TRUE(level.GetColumnInfo(nullptr, "cusno", &info));
            EXPECT_EQ(info.column, table->GetColumnId("cusno"));  // still the table's numbering
        }
        SQLVTColumnInfo aggregate;
        try {
            level.GetAggregateInfo(RefPtr<SQLVTSCValueExpr>(), SQL_SF_COUNT, &aggregate);
            // Both ways out are checked. Reaching this line with an earlier column fails the test,
            // and so does landing in the handler without one.
            EXPECT_FALSE(earlierColumn);
            EXPECT_TRUE(group.IsDefinitive());
            // Columns are now numbered by the group instead of the table: the aggregate is its
            // first and only output.
            EXPECT_EQ(aggregate.column, 0);
            EXPECT_EQ(level.GetNumCols(), 1);
        } catch (const SQLException &e) {
            EXPECT_TRUE(earlierColumn);
            EXPECT_STREQ(e.GetSQLState(), "42I19");
            // The expected text is wrapped in a std::string so that characters are compared and
            // not two pointers.
            EXPECT_EQ(e.GetMessageText()->GetString(), std::string("Column 'cusno' is not a grouping column"));
        }
    }
}

// A multi-language column groups and aggregates in the data language of the execution.
class GroupMultiLanguageTest : public GroupPrepareTest {
protected:
    // The languages have to be known before pxtxt300 is loaded, because its title is a
    // multi-language column. If reading them fails, the ASSERT keeps the test body from running.
    void SetUp() override {
        GroupPrepareTest::SetUp();
        ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
        SQLRuntime::SetDataLanguageCount(2);
        dump("dpxtxt300", dd_test::pxtxt300());
    }
    void TearDown() override {
        // The language count is set through a static call and is not part of the fixture, so it
        // goes back to 1 before the next test. TearDown also runs after a failed SetUp.
        SQLRuntime::SetDataLanguageCount(1);
        GroupPrepareTest::TearDown();
    }
};

TEST_F(GroupMultiLanguageTest, GroupingColumnIsOneLanguageString) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT title, COUNT(*) FROM pxtxt300 GROUP BY title", 0);
    EXPECT_EQ(columns(tree), "title:2/1 :1/1");
    // Nothing in the query mentions a language, yet reading title makes the statement depend on
    // the execution's data language, which the parameter's usage mark shows.
    EXPECT_TRUE(tree.treeData->GetDefaultDataLanguageParameter()->GetUsageIndicator());
    const SQLVTGroup *group = groupOf(tree);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetGroupCols().size(), 1u);
    // The grouping column and the output built from it must point to the same language parameter.
    // With different ones, rows would be grouped by one translation and show another.
    EXPECT_EQ(group->GetGroupCols()[0].language, tree.treeData->GetDefaultDataLanguageParameter());
    EXPECT_EQ(group->GetGroupSpecs()[0].language, tree.treeData->GetDefaultDataLanguageParameter());
}

TEST_F(GroupMultiLanguageTest, AggregateArgumentIsReadInTheDataLanguage) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT MAX(title), COUNT(title) FROM pxtxt300 GROUP BY tno", 0);
    EXPECT_EQ(columns(tree), ":2/1 :1/1");
    EXPECT_TRUE(tree.treeData->GetDefaultDataLanguageParameter()->GetUsageIndicator());
    const SQLVTGroup *group = groupOf(tree);
    ASSERT_NE(group, nullptr);
    // tno is grouped by but not selected, so it has no output. Both outputs are therefore set
    // functions, which is why the loop can follow argument on each.
    ASSERT_EQ(group->GetGroupSpecs().size(), 2u);
    // The mask must equal the string type exactly, with no other type left possible. This holds
    // for COUNT(title) as well, whose result is a number but whose argument is still the
    // one-language string.
    for (const SQLVTGroupSpec &spec : group->GetGroupSpecs())
        EXPECT_EQ(spec.argument->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_STRING));
}

}  // namespace
