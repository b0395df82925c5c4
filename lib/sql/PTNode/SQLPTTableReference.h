// The FROM elements of the parse tree: a table or derived table (SQLPTTable) and an explicit
// JOIN (SQLPTJoin), with iteration over their tables and the column-id offsets.
#pragma once

#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLPTTable;
class SQLVTMultiJoin;
class SQLVTNode;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;

class SQLPTTableReference : public SQLVTObject {
public:
    virtual void Log() const = 0;
    virtual Bool IsTable() const { return false; }
    virtual SQLPTTable *AsTable() { return nullptr; }
    virtual Bool IsTableName() const { return false; }
    // Iteration over the element's tables, depth first; skipHidden leaves out tables added
    // for REFERS TO references.
    virtual void IterStart(Bool skipHidden) = 0;
    virtual Bool IterAtEnd() const = 0;
    virtual void IterToNext() = 0;
    virtual SQLPTTable *IterGetTable() = 0;
    const char *IterGetTableName();
    virtual SQLPTTable *GetFirstDuplicateTable() const = 0;
    // Stores offset; returns the next free offset.
    virtual int SetColumnIdOffset(int offset) = 0;
    virtual int GetColumnIdOffset() const = 0;
    // Hands the element's nodes over to the semantic node it returns, leaving one scope level
    // pushed for it. Raises SQLExSyntaxError; on failure the element keeps what it still owns.
    virtual SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTWhereUsedMgr *whereUsed) = 0;

    // The first exposed table of this element whose correlation name is exposed in other.
    SQLPTTable *FindFirstExposedTableAlsoIn(SQLPTTableReference *other);
    SQLPTTable *FindFirstExposedTableAlsoIn(SQLVTMultiJoin *other);
    Bool ExposedTableExists(const char *name);
    // Marks every table, hidden ones included.
    void SetForUpdate(Bool flag);
};
