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

public:
    // Gives the clause the target column's id in table (42I03, 42I63 for a combined column of
    // several members, QP060 for rcd_utc), deletes the identifier and resolves the value.
    void MapColumnNamesToIds(SQLVTTable *table, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                             SQLVTWhereUsedMgr *whereUsed);
    int GetColumnId() const { return columnId; }
    SQLVTSCValueExpr *&Value() { return value; }

private:
    int columnId = -1;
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

public:
    // The clauses in statement order; the cursor of the list moves.
    template <class F>
    void ForEach(F &&f) {
        for (Bool more = clauses.First(); more; more = clauses.Next()) f(*clauses.GetCurrent());
    }
};

class SQLParameter;

// The company an UPDATE or DELETE runs in, and the physical company the driver is given.
struct SQLVTExecutionCompany {
    int compnr;
    int physicalCompnr;
};

class SQLVTDelete : public SQLVTNode {
public:
    // Takes both; condition may be null.
    SQLVTDelete(SQLVTTable *table, SQLVTSCSearchCond *condition);
    ~SQLVTDelete() override;
    // A statement without result columns: the statement layer never asks these, nor for a
    // row source or a RETRY filter.
    int GetNumCols() const override;
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    Bool IsForUpdate() const override;
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *) override {}
    void Log() const override;

protected:
    void logBody(const char *name, const SQLVTSetClauseList *clauses) const;

private:
    SQLVTTable *table;
    SQLVTSCSearchCond *condition;

public:
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // The checks against the data dictionary (42I65..42I68, 42I93).
    void DoValidate() override;
    // At execution, once the tables' minimal company sets are computed: the one company the
    // table's set holds (its parameter's value when bound to one, the execution's company
    // when nothing restricts it) and its physical company. SQLExSyntaxError 42I89 for an
    // empty set or several companies; SQLException QP060 when the user's roles let him read
    // rows he may not change.
    SQLVTExecutionCompany GetExecutionCompany() const;
    // A new SQLETNetDelete (SQLETNetUpdate in SQLVTUpdate) in the execution company, at every
    // execution; the caller owns it.
    SQLExecTree *CreateET(SQLStatementExecContext *context) override;
    const SQLVTTable *GetTable() const { return table; }
    SQLVTreeData *GetTreeData() const { return treeData; }

protected:
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;
    // The class named when an operation it never receives stops the engine.
    virtual const char *className() const { return "SQLVTDelete"; }
    SQLVTTable *getTable() const { return table; }
    // Resolves the condition and hands its company-number restrictions to the table.
    void mapCondition(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed);
    SQLVTSCSearchCond *getCondition() const { return condition; }
    void setTreeData(SQLVTreeData *data) { treeData = data; }
    // Whether the roles let every readable row be deleted (updated, in SQLVTUpdate).
    virtual Bool mayChangeEveryReadableRow(int compnr, int physicalCompnr) const;
    // The run-time WHERE condition AND the user's role restriction, optimised; null for none.
    SQLRSSCSearchCond *createCondition(SQLStatementExecContext *context, const SQLVTExecutionCompany &company) const;

private:
    SQLVTreeData *treeData = nullptr;
};

class SQLVTUpdate : public SQLVTDelete {
public:
    // Takes all three.
    SQLVTUpdate(SQLVTTable *table, SQLVTSCSearchCond *condition, SQLVTSetClauseList *clauses);
    ~SQLVTUpdate() override;
    void Log() const override;

private:
    SQLVTSetClauseList *clauses;

public:
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // The checks against the data dictionary (42I65..42I68, 42I93).
    void DoValidate() override;
    // Every updated row receives it in its own row time stamp; null when the table has none.
    SQLParameter *GetTransStartParameter() const { return transStart; }
    SQLExecTree *CreateET(SQLStatementExecContext *context) override;

protected:
    const char *className() const override { return "SQLVTUpdate"; }
    Bool mayChangeEveryReadableRow(int compnr, int physicalCompnr) const override;

private:
    SQLParameter *transStart = nullptr;
};
