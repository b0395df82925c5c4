// Name lookup through the scope levels: ambiguity, qualifiers, dotted tokens, level distance,
// pseudo columns, join pairs and the depth limit.
#include "sql/VTNode/SQLVTScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

namespace {
// Drives name lookup directly, without preparing a statement. Two hand-made tables, t and u, are
// registered in a dictionary double; from() lays tables out in a FROM level, and the tests push
// such levels on a SQLVTScope and look up identifiers made by id(). A lookup fills a
// SQLVTColumnInfo, returns false for an unknown name or throws a syntax error, which error() turns
// into a string. Expected positions follow from the layout: both tables have four columns, so a
// table placed second starts at 4.
const SQLDDColumn cA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn cB{"b", 1, 4, 1, 0, 4, nullptr};
// The dot belongs to the name, so the text "x.y" can be read as column y of a table x or as this
// one column.
const SQLDDColumn cXY{"x.y", 1, 4, 1, 0, 8, nullptr};
const SQLDDColumn *const keyA[] = {&cA, nullptr};
// A pseudo column over the key list above. It takes no position of its own: t lists three entries
// here, yet its _compnr is found at position 3, after a, b and rcd_utc.
const SQLDDColumn cIndex{"_index1", 1, 4, 1, 0x40, 0, keyA};
const SQLDDColumn *const colsT[] = {&cA, &cB, &cIndex};
const SQLDDColumn *const colsU[] = {&cA, &cXY};
const SQLDDTable kT{"t", colsT, 3, {nullptr, nullptr}, nullptr};  // a b rcd_utc _compnr
const SQLDDTable kU{"u", colsU, 2, {nullptr, nullptr}, nullptr};  // a x.y rcd_utc _compnr

class ScopeTest : public testing::Test {
protected:
    ScopeTest() { dictionary.Table(kT).Table(kU); }
    SQLVTTable *table(const char *name, const char *alias = nullptr) {
        // The fixture keeps ownership and the levels get plain pointers. Growth of the vector
        // moves the unique_ptrs but not the tables, so pointers handed out earlier stay valid.
        tables.emplace_back(new SQLVTTable(SQLTestText(name), SQLTestText(alias), false));
        return tables.back().get();
    }
    // A FROM level over the given tables, laid out one after the other.
    SQLVTTableScopeLevel *from(std::initializer_list<SQLVTTable *> list, Bool pseudo = true) {
        auto *level = new SQLVTTableScopeLevel(pseudo);
        // Running start position: for t and u it is 0 and then 4. An empty list gives a level
        // without tables, which the depth test uses.
        int offset = 0;
        for (SQLVTTable *t : list) {
            level->AddExposedTable(t, offset, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
            offset += t->GetNumCols();
        }
        return level;
    }
    static std::unique_ptr<SQLVTSCIdentifier> id(const char *dotted, int line = 7) {
        // The whole dotted text goes into one token. Its line number, 7 by default, is what shows
        // up as "@7" in the expected errors.
        auto *token = new SQLVTSCIdentifier::String(dotted);
        token->SetLineNumber(line);
        return std::make_unique<SQLVTSCIdentifier>(token);
    }
    // Gives "state@line message" when the lookup throws. The return value of the lookup is
    // dropped, so a name that is merely not found gives the empty string too.
    static std::string error(SQLVTScope &scope, const char *dotted) {
        SQLVTColumnInfo info;
        try {
            scope.GetColumnInfo(id(dotted).get(), &info, false);
        } catch (const SQLExSyntaxError &e) {
            return std::string(e.GetSQLState()) + "@" + std::to_string(e.GetLineNumber()) + " " +
                   e.GetMessageText()->GetString();
        }
        return "";
    }
    SQLDictionaryDouble dictionary;  // declared first: the tables go before their schemas
    std::vector<std::unique_ptr<SQLVTTable>> tables;
};
}  // namespace

TEST_F(ScopeTest, AmbiguousUnlessQualified) {
    SQLVTScope scope;
    scope.Push(from({table("t"), table("u")}));
    EXPECT_EQ(error(scope, "a"), "42I02@7 Ambiguous column reference 'a'");
    SQLVTColumnInfo info;
    ASSERT_TRUE(scope.GetColumnInfo(id("u.a").get(), &info, false));
    EXPECT_EQ(info.column, 4);  // u starts after t's four columns
    EXPECT_TRUE(info.fromTable);
    EXPECT_STREQ(info.GetBaseTableName(), "u");
    ASSERT_TRUE(scope.GetColumnInfo(id("t._compnr").get(), &info, false));
    EXPECT_EQ(info.column, 3);
    ASSERT_EQ(info.generators.NrElements(), 1);  // a condition on it restricts t's companies
    // Both tables end in a _compnr column of their own, so the bare name fits two columns.
    EXPECT_EQ(error(scope, "_compnr"), "42I02@7 Ambiguous column reference '_compnr'");
}

TEST_F(ScopeTest, DottedTokenIsTriedAgainAsOneColumnName) {
    SQLVTScope scope;
    scope.Push(from({table("u")}));
    SQLVTColumnInfo info;
    // No table x is in scope, so the token is matched as a whole and finds the second column of u.
    ASSERT_TRUE(scope.GetColumnInfo(id("x.y").get(), &info, false));
    EXPECT_EQ(info.column, 1);
    // Two separate tokens name a qualifier and a column; they are not joined into "x.y", and the
    // lookup finds nothing.
    auto separate =
        std::make_unique<SQLVTSCIdentifier>(new SQLVTSCIdentifier::String("x"), new SQLVTSCIdentifier::String("y"));
    EXPECT_FALSE(scope.GetColumnInfo(separate.get(), &info, false));
}

TEST_F(ScopeTest, OuterQueryColumnsHaveANegativeDistance) {
    SQLVTScope scope;
    scope.Push(from({table("t")}));
    scope.Push(from({table("u")}));
    SQLVTColumnInfo info;
    // Only t, one level further out, has b, hence -1.
    ASSERT_TRUE(scope.GetColumnInfo(id("b").get(), &info, false));
    EXPECT_EQ(info.levelDistance, -1);
    // Both levels have an a. The inner one wins with distance 0, and there is no ambiguity between
    // levels.
    ASSERT_TRUE(scope.GetColumnInfo(id("a").get(), &info, false));
    EXPECT_EQ(info.levelDistance, 0);
    SQLVTTableInfo tableInfo;
    ASSERT_TRUE(scope.GetTableInfo("t", &tableInfo));
    EXPECT_EQ(tableInfo.levelDistance, -1);
}

TEST_F(ScopeTest, PseudoColumnsOnlyWhereAllowed) {
    SQLVTScope scope;
    scope.Push(from({table("t")}, false));
    SQLVTColumnInfo info;
    EXPECT_FALSE(scope.GetColumnInfo(id("_index1").get(), &info, false));
    // This level goes on top of the one that refuses pseudo columns, and its alias z makes the
    // qualified name point at it.
    scope.Push(from({table("t", "z")}, true));
    ASSERT_TRUE(scope.GetColumnInfo(id("z._index1").get(), &info, false));
    EXPECT_EQ(info.kind, 1);
    ASSERT_EQ(info.nrPseudoCols, 1);
    // The pseudo column is answered with the positions of its key columns; its only key column a
    // is at 0.
    EXPECT_EQ(info.pseudoCols[0], 0);
}

TEST_F(ScopeTest, ColumnLevelAcceptsTheSameBaseColumnTwice) {
    SQLVTTable *t = table("t");
    auto *level = new SQLVTColumnScopeLevel(nullptr, {});
    const SQLColumnDescriptor *a = t->GetColumnDescriptor(0);
    level->AddExposedColumn(
        SQLVTExposedColumn("t", a, 0, t, "a", SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>(), nullptr));
    level->AddExposedColumn(
        SQLVTExposedColumn("t", a, 1, t, "a", SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>(), nullptr));
    level->AddExposedColumn(SQLVTExposedColumn("", t->GetColumnDescriptor(1), 2, nullptr, nullptr, SQL_NULLSPEC_NONE,
                                               RefPtr<SQLVTClearUnrefKey>(), nullptr));
    // Unlike the two entries for a, this pair carries neither a base table nor a base column name,
    // and the lookup of b below is ambiguous.
    level->AddExposedColumn(SQLVTExposedColumn("", t->GetColumnDescriptor(1), 3, nullptr, nullptr, SQL_NULLSPEC_NONE,
                                               RefPtr<SQLVTClearUnrefKey>(), nullptr));
    SQLVTScope scope;
    scope.Push(level);
    SQLVTColumnInfo info;
    ASSERT_TRUE(scope.GetColumnInfo(id("a").get(), &info, false));
    // Of the two entries for a, at positions 0 and 1, the later one is returned.
    EXPECT_EQ(info.column, 1);
    EXPECT_FALSE(info.fromTable);
    EXPECT_EQ(error(scope, "b"), "42I02@7 Ambiguous column reference 'b'");
    EXPECT_TRUE(scope.TopLevelIsColumnScopeLevel());
}

TEST_F(ScopeTest, PairShiftsTheRightSide) {
    SQLVTScope scope;
    scope.Push(new SQLVTPairScopeLevel(from({table("t")}), from({table("u")})));
    SQLVTColumnInfo info;
    ASSERT_TRUE(scope.GetColumnInfo(id("x.y").get(), &info, false));
    // x.y is column 1 of u, and the four columns of t on the left side shift it to 5.
    EXPECT_EQ(info.column, 5);
    EXPECT_EQ(error(scope, "a"), "42I02@7 Ambiguous column reference 'a'");
    EXPECT_EQ(scope.GetNumTables(), 2);
    SQLVTTableInfo tableInfo;
    ASSERT_TRUE(scope.GetTableInfo("u", &tableInfo));
    EXPECT_EQ(tableInfo.offset, 4);
}

TEST_F(ScopeTest, DerivedTableAnswersUnderItsAlias) {
    SQLVTScope scope;
    scope.Push(new SQLVTDerivedTableScopeLevel(from({table("t")}), "d"));
    SQLVTColumnInfo info;
    ASSERT_TRUE(scope.GetColumnInfo(id("d.b").get(), &info, false));
    EXPECT_STREQ(info.correlationName, "d");
    // Outside the derived table only its alias d counts; the inner name t is hidden.
    EXPECT_FALSE(scope.GetColumnInfo(id("t.b").get(), &info, false));
    EXPECT_EQ(scope.GetNumTables(), 1);
}

TEST_F(ScopeTest, AggregatesOutsideAGroupedQuery) {
    SQLVTScope scope;
    scope.Push(from({table("t")}));
    SQLVTColumnInfo info;
    try {
        // The null expression with the count function is reported as COUNT(*). There is no token
        // to take a line from, so the line number is 0.
        scope.GetAggregateInfo(RefPtr<SQLVTSCValueExpr>(), SQL_SF_COUNT, &info);
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_EQ(e.GetLineNumber(), 0);
        EXPECT_STREQ(e.GetMessageText()->GetString(), "COUNT(*) cannot be applied to a non grouped query'");
    }
    try {
        scope.GetColumnInfo(id("a", 3).get(), &info, true);
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I21");
        EXPECT_EQ(e.GetLineNumber(), 3);
    }
}

TEST_F(ScopeTest, TheEleventhLevelIsRefused) {
    SQLVTScope scope;
    for (int i = 0; i < SQLVTScope::kMaxLevels; ++i) scope.Push(from({}));
    try {
        scope.Push(from({}));
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I00");
    }
    // The refused push leaves the number of levels unchanged.
    EXPECT_EQ(scope.NrLevels(), SQLVTScope::kMaxLevels);
    // Pop hands the level back to the caller, who must delete it; the unique_ptr does so.
    std::unique_ptr<SQLVTScopeLevel> top(scope.Pop());
    EXPECT_NE(top, nullptr);
}
