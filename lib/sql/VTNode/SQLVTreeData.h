// What all trees of one statement text share: statement kind, tables, implicit and named
// parameters, the maximum-rows setting, and the tables' company-number fixpoint.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/Common/SQLRetrySpec.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Templates/Instances/RefPtr.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/List.h"

class SQLVTTable;

enum SQLStmtType : int { SQL_STMT_SELECT = 0, SQL_STMT_UPDATE = 1, SQL_STMT_DELETE = 2 };

class SQLNamedParameter {
public:
    char *name;  // new[]-allocated; null for an anonymous "?"
    SQLParameter *parameter;
};

// The output names of a select list; a null name is allowed.
struct SQLSelectTarget {
    std::string name;
    Bool hasName = false;
    Bool derived = false;
};
using SQLSelectTargetArray = std::vector<SQLSelectTarget>;

// A table that a "*" or table.* select item expanded.
struct SQLSelectStarTable {
    int tableId;
    std::string name;
    Bool flag;
};
using SQLSelectStarTableList = std::vector<SQLSelectStarTable>;

class SQLVTNode;

class SQLVTreeData {
public:
    SQLVTreeData();
    SQLVTreeData(const SQLVTreeData &) = delete;
    SQLVTreeData &operator=(const SQLVTreeData &) = delete;
    ~SQLVTreeData();

    void SetStatementType(SQLStmtType type) { statementType = type; }
    SQLStmtType GetStatementType() const { return statementType; }

    // Creates the INTEGER parameter on first call; every call counts one use.
    SQLParameter *GetOrCreateDefaultCompnrParameter();
    void ReleaseDefaultCompnrParameter() { --defaultCompnrUses; }
    // The parameter while it is in use, else null.
    SQLParameter *GetDefaultCompnrParameter() const { return defaultCompnrUses > 0 ? defaultCompnr : nullptr; }
    SQLLanguageParameter *GetDefaultDataLanguageParameter() { return &dataLanguage; }
    SQLParameter *GetOrCreateCurrentDateParameter();
    SQLParameter *GetOrCreateCurrentTimestampParameter();
    SQLParameter *GetOrCreateTransStartTimestampParameter();
    // The implicit parameters the text refers to; null for one it does not.
    SQLParameter *GetCurrentDateParameter() const { return currentDate; }
    SQLParameter *GetCurrentTimestampParameter() const { return currentTimestamp; }
    SQLParameter *GetTransStartTimestampParameter() const { return transStartTimestamp; }

    // The parameter of that name; takes name (new[]-allocated, freed when one of an equal
    // name exists). A null name (an anonymous "?") always gets a parameter of its own.
    SQLParameter *GetImplementationParameter(char *name);
    // How many parameter names have been compared in lookups so far, for tests.
    static std::size_t NameComparisons();
    int NrNamedParameters() const { return named.NrElements(); }
    // The named parameters in order of first appearance; the list stays owned here.
    List<SQLNamedParameter> &GetNamedParameters() { return named; }
    DynamicArray<SQLParameter *> &GetCompnrParameters() { return compnrParameters; }

    void AddCompnrParameter(SQLParameter *parameter);
    // Takes parameter.
    void AddCompnrJoinParameter(SQLParameter *parameter);
    void UnbindCompnrJoinParameters();

    void SetMaxRows(int rows);
    void SetMaxRows(SQLParameter *parameter);
    Bool HasMaxRows() const { return maxRowsSet; }
    Bool MaxRowsFromParameter() const { return maxRowsParameter != nullptr; }
    int GetMaxRowsConstant() const { return maxRowsConstant; }
    SQLParameter *GetMaxRowsParameter() const { return maxRowsParameter; }

    void AddTable(SQLVTTable *table) { tables.Append(table); }
    void RemoveLastTable();
    void RemoveAllTables() { tables.Empty(); }
    List<SQLVTTable *> &GetTables() { return tables; }

    // The retry filter (a node of the tree, not owned), its specifications (taken) and the
    // RETRY clause type (0 none, 1 WITH RETRY, 2 WITH RETRY REPEAT LAST ROW).
    void SetRetry(SQLVTNode *filter, SQLRetrySpecList *specs, int clauseType);
    SQLVTNode *GetRetryFilter() const { return retryFilter; }
    SQLRetrySpecList *GetRetrySpecs() const { return retrySpecs; }
    int GetRetryClauseType() const { return retryClauseType; }

    // Replaces the select targets by a new empty array.
    void CreateSelectTargetList();
    // Takes name (new[]-allocated, null allowed).
    void AddSelectTarget(char *name, Bool derived);
    // name is null for a target without one.
    void GetSelectTarget(int i, const char **name, Bool *derived) const;
    RefPtr<SQLSelectTargetArray> GetSelectTargetArray() const { return selectTargets; }
    void SetSelectTargetArray(RefPtr<SQLSelectTargetArray> &targets) { selectTargets = targets; }
    // The select targets and the select-star tables, each list under its heading.
    void LogSelectTargets() const;
    void CreateSelectStarTableList();
    void AddSelectStarTable(int tableId, const char *name, Bool flag);
    Bool TableInSelectStarTableList(int tableId) const;
    RefPtr<SQLSelectStarTableList> GetSelectStarTableList() const { return selectStarTables; }
    void SetSelectStarTableList(RefPtr<SQLSelectStarTableList> &tables) { selectStarTables = tables; }

    // Gives every table of the list its smallest set (a fixpoint over the set expressions).
    void CalculateMinimalTableCompnrSets();
    // ANSI mode: refuses a restricted table beside an unrestricted one (42I89).
    void ValidateTableCompnrSets();

private:
    SQLStmtType statementType = SQL_STMT_SELECT;
    SQLParameter *defaultCompnr = nullptr;
    SQLLanguageParameter dataLanguage;
    int defaultCompnrUses = 0;
    DynamicArray<SQLParameter *> compnrParameters;
    DynamicArray<SQLParameter *> compnrJoinParameters;
    SQLParameter *currentDate = nullptr;
    SQLParameter *currentTimestamp = nullptr;
    SQLParameter *transStartTimestamp = nullptr;
    List<SQLNamedParameter> named;
    // The named entries of named by name, so that a lookup does not walk the list.
    struct CountedEqual {
        bool operator()(std::string_view a, std::string_view b) const {
            ++nameComparisons;
            return a == b;
        }
    };
    static std::size_t nameComparisons;
    std::unordered_map<std::string_view, SQLParameter *, std::hash<std::string_view>, CountedEqual> namedByName;
    Bool maxRowsSet = false;
    SQLParameter *maxRowsParameter = nullptr;
    int maxRowsConstant = 0;
    List<SQLVTTable *> tables;
    SQLVTNode *retryFilter = nullptr;
    SQLRetrySpecList *retrySpecs = nullptr;
    int retryClauseType = 0;
    RefPtr<SQLSelectTargetArray> selectTargets;
    RefPtr<SQLSelectStarTableList> selectStarTables;

public:
    // The statement's parameters in the order of their first "?" or name; null past the end.
    SQLParameter *GetNamedParameter(int i);
};
