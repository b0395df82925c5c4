// What all trees of one statement text share: statement kind, tables, implicit and named
// parameters, the maximum-rows setting, and the tables' company-number fixpoint.
#pragma once

#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/List.h"

class SQLVTTable;

enum SQLStmtType : int { SQL_STMT_SELECT = 0, SQL_STMT_UPDATE = 1, SQL_STMT_DELETE = 2 };

struct SQLNamedParameter {
    char *name;  // new[]-allocated; null for an anonymous "?"
    SQLParameter *parameter;
};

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

    // The parameter of that name; takes name (new[]-allocated, freed when one of an equal
    // name exists). A null name (an anonymous "?") always gets a parameter of its own.
    SQLParameter *GetImplementationParameter(char *name);
    int NrNamedParameters() const { return named.NrElements(); }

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
    Bool maxRowsSet = false;
    SQLParameter *maxRowsParameter = nullptr;
    int maxRowsConstant = 0;
    List<SQLVTTable *> tables;
};
