// Identifiers inside an aggregate's argument are grouped-table columns of the aggregate's own
// query; a column of an enclosing query raises 42I90.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTScopeLevel.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {
// A grouped level whose grouped table has the one INTEGER column "g".
class GroupedLevel : public SQLVTScopeLevel {
public:
    // Just the name is compared; the table qualifier is ignored. A match fills in column 0 and a
    // pointer to this level's own descriptor, so the info is valid only as long as the level
    // lives.
    Bool GetGroupedTableColumnInfo(const char *, const char *name, SQLVTColumnInfo *info) override {
        if (std::strcmp(name, "g") != 0) return false;
        info->column = 0;
        info->descriptor = &column;
        return true;
    }
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return &column; }
    // The ordinary lookups refuse whatever name they get, so that "g" can be found here only as a
    // grouped column.
    Bool GetColumnInfo(const char *, const char *, SQLVTColumnInfo *) override { return false; }
    void GetColumnInfoByPos(int, SQLVTColumnInfo *) const override {}
    void GetColumnNullSpec(int, SQLVTNullSpec *, RefPtr<SQLVTClearUnrefKey> *) override {}
    int GetNumCols() const override { return 1; }
    int GetNumTables() const override { return 0; }
    Bool GetPseudoColumnInfo(const char *, const char *, SQLVTColumnInfo *) override { return false; }
    Bool GetTableInfo(const char *, SQLVTTableInfo *) override { return false; }
    void GetTableInfoByPos(int, SQLVTTableInfo *) override {}

private:
    SQLColumnDescriptor column{"g", JSQL_INTEGER, TV_TRUE, 1};
};

// Table u has the one column "a". A lookup of "g" therefore finds nothing in u and has to go on to
// the enclosing level.
const SQLDDColumn cA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn *const colsU[] = {&cA};
const SQLDDTable kU{"u", colsU, 1, {nullptr, nullptr}, nullptr};

class SetFunctionArgumentTest : public testing::Test {
protected:
    SetFunctionArgumentTest() {
        dictionary.Table(kU);
        scope.Push(new GroupedLevel);
    }
    // The query inside, over table u.
    void nestedQuery() {
        // The level is given a bare pointer below; the table itself stays with the fixture.
        table = std::make_unique<SQLVTTable>(SQLTestText("u"), nullptr, false);
        auto *level = new SQLVTTableScopeLevel(true);
        level->AddExposedTable(table.get(), 0, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
        scope.Push(level);
    }
    // What text resolves to inside an aggregate's argument, or its error.
    std::string resolve(const char *text) {
        auto *identifier = new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(text));
        identifier->SetLineNumber(4);
        std::unique_ptr<SQLVTSCValueExpr> result;
        std::string error = SyntaxErrorOf([&] {
            result.reset(identifier->MapColumnNamesToIds(&scope, &treeData, SQL_MAP_IN_SET_FUNCTION, nullptr, false));
        });
        // After an error result is still empty, so the identifier is deleted here. After success
        // the returned expression is held by result, and the identifier must not be deleted
        // separately.
        if (!error.empty()) {
            delete identifier;
            return error;
        }
        auto *ref = result->AsColumnRef();
        // Level distance first, then column number: level 0 and column 0 give "column 0.0". An
        // expression that is no column reference gives "other".
        return ref ? "column " + std::to_string(ref->GetLevel()) + "." + std::to_string(ref->GetColumn()) : "other";
    }
    SQLDictionaryDouble dictionary;
    // Declared before scope and so destroyed after it, because the level pushed by nestedQuery
    // points to this table.
    std::unique_ptr<SQLVTTable> table;
    SQLVTScope scope;
    SQLVTreeData treeData;
};

TEST_F(SetFunctionArgumentTest, GroupedColumnOfTheOwnQuery) { EXPECT_EQ(resolve("g"), "column 0.0"); }

TEST_F(SetFunctionArgumentTest, ColumnOfAnEnclosingQueryIsRefused) {
    // The level over u is now the innermost one, which puts "g" one query further out; the flag
    // passed by resolve is the same as in the test above.
    nestedQuery();
    EXPECT_EQ(resolve("g"), "42I90 Outer column reference 'g' used in set function specification");
}
}  // namespace
