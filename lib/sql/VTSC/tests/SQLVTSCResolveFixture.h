// Fixture for resolving identifiers through the scope of a FROM list over test tables: t
// (a, s, the multi-language text, the BLOB pic, the array arr and the combined as_pair) and w
// (a and a stored rcd_utc).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace resolve_test {
const SQLDDColumn cA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn cS{"s", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn cText{"text", 6, 20, 1, 0x200, 14, nullptr};
const SQLDDColumn cBlob{"pic", 18, 8, 1, 0, 34, nullptr};
const SQLDDColumn cArr{"arr", 1, 12, 3, 0, 42, nullptr};
const SQLDDColumn *const partsAS[] = {&cA, &cS, nullptr};
const SQLDDColumn cCombined{"as_pair", 13, 14, 1, 0, 0, partsAS};
const SQLDDColumn *const colsT[] = {&cA, &cS, &cText, &cBlob, &cArr, &cCombined};
const SQLDDTable kT{"t", colsT, 6, {nullptr, nullptr}, nullptr};
const SQLDDColumn cUtc{"rcd_utc", 8, 4, 1, 0, 4, nullptr};
const SQLDDColumn *const colsW[] = {&cA, &cUtc};
const SQLDDTable kW{"w", colsW, 2, {nullptr, nullptr}, &cUtc};

inline std::vector<std::string> reported;
inline void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

class IdentifierResolveTest : public testing::Test {
protected:
    IdentifierResolveTest() {
        dictionary.Table(kT).Table(kW).Enum("colour.red", 3);
        reported.clear();
    }
    // The scope of one FROM list over the named tables.
    void from(std::initializer_list<const char *> names) {
        auto *level = new SQLVTTableScopeLevel(true);
        int offset = 0;
        for (const char *name : names) {
            tables.emplace_back(new SQLVTTable(SQLTestText(name), nullptr, false));
            level->AddExposedTable(tables.back().get(), offset, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
            offset += tables.back()->GetNumCols();
        }
        scope.Push(level);
    }
    static SQLVTSCIdentifier *id(const char *text) {
        auto *token = new SQLVTSCIdentifier::String(text);
        token->SetLineNumber(9);
        auto *identifier = new SQLVTSCIdentifier(token);
        identifier->SetLineNumber(9);
        return identifier;
    }
    // Resolves text; the result is owned by the test.
    std::unique_ptr<SQLVTSCValueExpr> resolve(const char *text, int flags, Bool inExpression = false,
                                              SQLVTWhereUsedMgr *whereUsed = nullptr) {
        return std::unique_ptr<SQLVTSCValueExpr>(
            id(text)->MapColumnNamesToIds(&scope, &treeData, flags, whereUsed, inExpression));
    }
    std::string error(const char *text, int flags, Bool inExpression = false) {
        SQLVTSCIdentifier *identifier = id(text);
        std::string e = SyntaxErrorOf(
            [&] { delete identifier->MapColumnNamesToIds(&scope, &treeData, flags, nullptr, inExpression); });
        if (!e.empty()) delete identifier;  // a failed resolution leaves the identifier to its owner
        return e;
    }

    SQLDictionaryDouble dictionary;
    std::vector<std::unique_ptr<SQLVTTable>> tables;
    SQLVTScope scope;
    SQLVTreeData treeData;
    static constexpr int kWhole = SQL_MAP_ML_WHOLE | SQL_MAP_BLOB;
};

}  // namespace resolve_test
