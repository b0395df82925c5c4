// AND, OR (flattened operand lists) and NOT.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

class SQLVTSCLogical : public SQLVTSCSearchCond {
public:
    ~SQLVTSCLogical() override;
    int NrOperands() const { return operands.NrElements(); }
    void Log() const override;

protected:
    // The copy that make builds over copies of the first two operands, with copies of the rest.
    SQLVTSCSearchCond *copyWith(SQLVTSCLogical *(*make)(SQLVTSCSearchCond *, SQLVTSCSearchCond *));
    // Appends each input, or the operands of an input of the same kind (which is then deleted).
    void collapse(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right);
    virtual Bool sameKind(const SQLVTSCSearchCond *operand) const = 0;
    virtual const char *name() const = 0;
    // Prunes every operand; returns this, its only operand or null. Sets grew when any
    // operand handed over a REFERS TO predicate.
    SQLVTSCSearchCond *pruneOperands(pSQLVTSCRefersArray *refers, Bool *grew);
    pSQLVTSCSearchCondList operands;

    // This, its only operand or null (the AND or OR deleted then) after operands were removed.
    SQLVTSCSearchCond *settle();

public:
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
};

class SQLVTSCAnd : public SQLVTSCLogical {
public:
    // Takes both; an operand that is an AND gives up its operands and is deleted.
    SQLVTSCAnd(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right);
    SQLVTSCSearchCond *Copy() override;
    SQLVTSCSearchCond *PruneRefers(pSQLVTSCRefersArray *refers) override;
    // Each operand in order, each with its own restrictions, intersected into the caller's.
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    SQLVTSCSearchCond *DropCompnrRestrictions() override;

private:
    Bool sameKind(const SQLVTSCSearchCond *operand) const override;
    const char *name() const override { return "And("; }
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCOr : public SQLVTSCLogical {
public:
    SQLVTSCOr(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right);
    SQLVTSCSearchCond *Copy() override;
    SQLVTSCSearchCond *PruneRefers(pSQLVTSCRefersArray *refers) override;
    // Each operand in order. A restriction in an operand raises 42I30 outside ANSI mode; in
    // ANSI mode a column restricted in every operand is restricted to the union.
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;

private:
    Bool sameKind(const SQLVTSCSearchCond *operand) const override;
    const char *name() const override { return "Or("; }
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCNot : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCNot(SQLVTSCSearchCond *operand);
    ~SQLVTSCNot() override { delete operand; }
    SQLVTSCSearchCond *Copy() override;
    SQLVTSCSearchCond *PruneRefers(pSQLVTSCRefersArray *refers) override;
    void Log() const override;

private:
    SQLVTSCSearchCond *operand;

public:
    // A restriction in the operand raises 42I29.
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override { operand->ValidateArrayUsage(); }
    void ValidateTypes() override { operand->ValidateTypes(); }
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};
