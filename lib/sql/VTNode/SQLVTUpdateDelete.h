// UPDATE and DELETE roots, and the SET clauses of UPDATE.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/VTNode/SQLVTNode.h"

class SQLVTTable;
class SQLVTSCSearchCond;
class SQLVTSCIdentifier;
class SQLVTSCValueExpr;

class SQLVTSetClause : public SQLVTObject {
public:
    // Takes both; the line is the column's.
    SQLVTSetClause(SQLVTSCIdentifier *column, SQLVTSCValueExpr *value);
    ~SQLVTSetClause() override;
    void Log() const;

private:
    SQLVTSCIdentifier *column;
    SQLVTSCValueExpr *value;
};

class SQLVTSetClauseList : public SQLVTObject {
public:
    ~SQLVTSetClauseList() override;
    // Takes clause; on failure the caller still owns it.
    void Append(SQLVTSetClause *clause) { clauses.Append(clause); }
    int NrElements() const { return clauses.NrElements(); }
    void Log() const;

private:
    List<SQLVTSetClause *> clauses;
};

class SQLVTDelete : public SQLVTNode {
public:
    // Takes both; condition may be null.
    SQLVTDelete(SQLVTTable *table, SQLVTSCSearchCond *condition);
    ~SQLVTDelete() override;
    int GetNumCols() const override { return 0; }
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return nullptr; }
    Bool IsForUpdate() const override { return false; }
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *) override {}
    void Log() const override;

protected:
    void logBody(const char *name, const SQLVTSetClauseList *clauses) const;

private:
    SQLVTTable *table;
    SQLVTSCSearchCond *condition;
};

class SQLVTUpdate : public SQLVTDelete {
public:
    // Takes all three.
    SQLVTUpdate(SQLVTTable *table, SQLVTSCSearchCond *condition, SQLVTSetClauseList *clauses);
    ~SQLVTUpdate() override;
    void Log() const override;

private:
    SQLVTSetClauseList *clauses;
};
