// Row value constructors: the operands of predicates, a braced list (generic) or one value
// (implicit). Each owns its elements.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

enum SQLVTSCRowValueConstrType : int { SQL_RVC_GENERIC = 0, SQL_RVC_IMPLICIT = 1, SQL_RVC_PSEUDO_COLUMN = 2 };

class SQLVTSCRowValueConstr : public SQLVTObject {
public:
    ~SQLVTSCRowValueConstr() override;
    virtual SQLVTSCRowValueConstrType GetType() const = 0;
    // A new constructor of the same kind over copies of the elements (the caller owns it).
    virtual SQLVTSCRowValueConstr *Copy() = 0;
    // Takes value; on failure the caller still owns it.
    virtual void Append(SQLVTSCValueExpr *value);

    int NrElements() const { return elements.NrElements(); }
    Bool First() { return elements.First(); }
    Bool Next() { return elements.Next(); }
    SQLVTSCValueExpr *GetCurrent() { return elements.GetCurrent(); }
    void SetCurrent(SQLVTSCValueExpr *value) { elements.SetCurrent(value); }
    // Unlinks the element under the cursor without deleting it.
    void DeleteCurrent() { elements.DeleteCurrent(); }
    // Deletes every element from position n on.
    void Truncate(int n);
    Bool IsIdentifier();
    SQLVTSCIdentifier *AsIdentifier();
    void Log() const;
    // Renumbers every element's column references (SQLVTSCValueExpr::MapColumnIds).
    SQLVTSCRowValueConstr *MapColumnIds(int level, SQLColumnIdMappingList *mappings);

protected:
    // Appends copies of every element to copy; returns copy.
    SQLVTSCRowValueConstr *copyElementsInto(SQLVTSCRowValueConstr *copy);

private:
    pSQLVTSCValueExprList elements;

protected:
    // Resolves the element under the cursor and stores what takes its place.
    SQLVTSCValueExpr *resolveCurrent(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                     SQLVTWhereUsedMgr *whereUsed);

public:
    // Resolves every element in place; a combined column written as an element of a braced
    // list raises 42I11. The row keeps its place (an implicit row of a combined column turns
    // into the row of its members).
    virtual void MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                     SQLVTWhereUsedMgr *whereUsed);
    // A new run-time list of each element's run-time form, in order (the caller owns it).
    pSQLRSSCValueExprList *CreateRSValueExprList(SQLStatementExecContext *context);
};

class SQLVTSCGenericRowValueConstr : public SQLVTSCRowValueConstr {
public:
    SQLVTSCRowValueConstrType GetType() const override { return SQL_RVC_GENERIC; }
    SQLVTSCRowValueConstr *Copy() override;
};

// One value; when it names a combined column, resolution makes it the row of the member
// columns, which answers SQL_RVC_PSEUDO_COLUMN and keeps the combined column's name.
class SQLVTSCImplicitRowValueConstr : public SQLVTSCRowValueConstr {
public:
    // Takes value as the only element; on failure the caller still owns it.
    explicit SQLVTSCImplicitRowValueConstr(SQLVTSCValueExpr *value);
    ~SQLVTSCImplicitRowValueConstr() override { delete[] pseudoColumnName; }
    SQLVTSCRowValueConstrType GetType() const override {
        return pseudoColumnName ? SQL_RVC_PSEUDO_COLUMN : SQL_RVC_IMPLICIT;
    }
    // A copy of a combined column's row keeps its name.
    SQLVTSCRowValueConstr *Copy() override;
    // The combined column the row stands for; null for a single value.
    const char *GetPseudoColumnName() const { return pseudoColumnName; }
    void MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                             SQLVTWhereUsedMgr *whereUsed) override;

private:
    char *pseudoColumnName = nullptr;
};

// The values of an index list, in written order; owns them until they are taken out.
class SQLVTSCValueExprList : public SQLVTObject {
public:
    ~SQLVTSCValueExprList() override;
    // Takes value at the front or the end; on failure the caller still owns it.
    void Insert(SQLVTSCValueExpr *value) { values.Insert(value); }
    void Append(SQLVTSCValueExpr *value) { values.Append(value); }
    int NrElements() const { return values.NrElements(); }
    // Unlinks and returns the first value (null when empty).
    SQLVTSCValueExpr *TakeFirst();

private:
    pSQLVTSCValueExprList values;
};
