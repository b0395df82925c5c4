// A REFERS TO predicate: taken out of the WHERE condition while parsing and resolved by the
// multi-join later.
#pragma once

#include "sql/VTSC/SQLVTSCSearchCond.h"

class SQLVTSCRowValueConstr;
class SQLVTSCIdentifier;
class pSQLVTSCIdentifierDelArray;

enum SQLUnrefMode : int {
    SQL_UNREF_NONE = 0,
    SQL_UNREF_SKIP = 1,
    SQL_UNREF_CLEAR = 2,
    SQL_UNREF_CLEARUNREF = 3,
    SQL_UNREF_SETUNREF = 4,
    SQL_UNREF_AUTO = 5,
};

class SQLVTSCRefers : public SQLVTSCSearchCond {
public:
    // Takes every part; from and path may be null.
    SQLVTSCRefers(SQLVTSCRowValueConstr *referencing, SQLVTSCIdentifier *from, SQLVTSCIdentifier *referenced,
                  pSQLVTSCIdentifierDelArray *path, SQLUnrefMode mode);
    ~SQLVTSCRefers() override;
    const SQLVTSCIdentifier *GetReferencedColumn() const { return referenced; }
    // The table.column of the FROM part (null without one), and the PATH (null without one).
    const SQLVTSCIdentifier *GetForeignKey() const { return from; }
    const pSQLVTSCIdentifierDelArray *GetPath() const { return path; }
    // Hands the referencing row over (null once taken).
    SQLVTSCRowValueConstr *ExtractReferencing() {
        SQLVTSCRowValueConstr *row = referencing;
        referencing = nullptr;
        return row;
    }
    SQLUnrefMode GetUnrefMode() const { return mode; }
    // Appends itself to refers and returns null: the caller owns it from now on.
    SQLVTSCSearchCond *PruneRefers(pSQLVTSCRefersArray *refers) override;
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;

private:
    SQLVTSCRowValueConstr *referencing;
    SQLVTSCIdentifier *from;
    SQLVTSCIdentifier *referenced;
    pSQLVTSCIdentifierDelArray *path;
    SQLUnrefMode mode;

public:
    // Pruned into the FROM list before names are resolved; resolves nothing itself.
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTCompnrRestrictionMap *,
                                           SQLVTWhereUsedMgr *) override {
        return this;
    }
    // Pruned before any execution tree is built.
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *) override { return nullptr; }
};
