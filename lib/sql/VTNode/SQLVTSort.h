// ORDER BY: the sort specifications as written, their list with the retry mode, and the
// sort node above the query.
#pragma once

#include <vector>

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSCIdentifier;

class SQLVTSortSpec : public SQLVTObject {
public:
    // Takes column (null for an item written as a number).
    SQLVTSortSpec(SQLVTSCIdentifier *column, int columnNumber, Bool descending);
    ~SQLVTSortSpec() override;
    const SQLVTSCIdentifier *GetColumnName() const { return column; }
    int GetColumnNumber() const { return columnNumber; }
    Bool IsDescending() const { return descending; }
    void Log() const;

private:
    SQLVTSCIdentifier *column;
    int columnNumber;
    Bool descending;
};

enum SQLRetryClauseType : int { SQL_RETRY_NONE = 0, SQL_RETRY = 1, SQL_RETRY_REPEAT_LAST_ROW = 2 };

class SQLVTSortSpecList : public SQLVTObject {
public:
    SQLVTSortSpecList() : specs(10) {}
    ~SQLVTSortSpecList() override;
    // Takes sortKey; on failure the caller still owns it.
    void Append(SQLVTSortSpec *sortKey) { specs.Insert(sortKey); }
    int NrElements() const { return specs.NrElements(); }
    SQLVTSortSpec *Get(int i) const { return specs[i]; }
    void SetRetryMode(SQLRetryClauseType mode) { retryMode = mode; }
    SQLRetryClauseType GetRetryMode() const { return retryMode; }

private:
    DynamicArray<SQLVTSortSpec *> specs;
    SQLRetryClauseType retryMode = SQL_RETRY_NONE;
};

class SQLVTSort : public SQLVTSingleChild {
public:
    // Takes both.
    SQLVTSort(SQLVTNode *child, SQLVTSortSpecList *specs);
    ~SQLVTSort() override;
    const SQLVTSortSpecList *GetSortSpecs() const { return specs; }
    void Log() const override;

private:
    SQLVTSortSpecList *specs;

public:
    // A resolved ORDER BY key: a column of the sort's input, by the data language or not.
    struct ResolvedSpec {
        int column;
        Bool byLanguage;
        Bool descending;
    };
    // Resolves every item against the select list's columns (42I22, 42I23, 42I94).
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // The child's checks, then no array column as key (42I47).
    void ValidateArrayUsage() override;
    void ValidateTypes() override { GetChild()->ValidateTypes(); }
    void DoValidate() override { GetChild()->DoValidate(); }
    const std::vector<ResolvedSpec> &GetResolvedSpecs() const { return resolved; }

private:
    std::vector<ResolvedSpec> resolved;
};
