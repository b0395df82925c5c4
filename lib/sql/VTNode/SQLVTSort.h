// ORDER BY: the sort specifications as written, their list with the retry mode, and the
// sort node above the query.
#pragma once

#include <vector>

#include "sql/Common/SQLRetrySpec.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/VTNode/SQLVTSingleChild.h"

class SQLLanguageParameter;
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
    // The ORDER BY items as parsed; null once names are resolved.
    const SQLVTSortSpecList *GetSortSpecs() const { return specs; }
    void Log() const override;

private:
    SQLVTSortSpecList *specs;

public:
    // A resolved ORDER BY key: a column of the sort's input, read in the data language of
    // language (not owned) when that is set.
    struct ResolvedSpec {
        int column;
        SQLLanguageParameter *language;
        Bool descending;
        // The run-time key; the data language is the parameter's value now.
        SQLSortSpec CreateSortSpec() const;
        // "SortSpec(column[, language: parameter], ASCENDING|DESCENDING)".
        void Log() const;
    };
    // Resolves every item against the select list's columns (42I22, 42I23, 42I94) and, with
    // a RETRY clause, builds the retry specifications and the filter below the select list
    // (42I83, 42I74, 42I75); the parsed list is deleted.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // The child's checks, then no array column as key (42I47).
    void ValidateArrayUsage() override;
    void ValidateTypes() override { GetChild()->ValidateTypes(); }
    void DoValidate() override { GetChild()->DoValidate(); }
    const std::vector<ResolvedSpec> &GetResolvedSpecs() const { return resolved; }

protected:
    // The child's rows in key order, NULLs after the data.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    void resolveItems(SQLVTScope *scope, SQLVTreeData *treeData, SQLVTWhereUsedMgr *whereUsed,
                      SQLRetrySpecList *retrySpecs);
    void buildRetry(SQLVTScope *scope, SQLVTreeData *treeData, SQLVTWhereUsedMgr *whereUsed);
    std::vector<ResolvedSpec> resolved;
};
