// A named table or a derived table (a subquery with its alias) of a FROM clause.
#pragma once

#include "sql/PTNode/SQLPTTableReference.h"
#include "sql/Templates/Instances/RefPtr.h"
#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTSC/SQLVTSCRefers.h"

class SQLPTReference;

class SQLVTNode;
class SQLVTTable;

class SQLPTTable : public SQLPTTableReference {
public:
    // Takes table; hidden marks a table added to resolve a REFERS TO reference.
    SQLPTTable(SQLVTTable *table, Bool hidden);
    // Takes the subtree and alias (new[]-allocated).
    SQLPTTable(SQLVTNode *query, char *alias);
    ~SQLPTTable() override;

    const char *GetCorrelationName() const;
    const char *GetBaseName() const;
    Bool IsHidden() const { return hidden; }
    SQLVTNode *GetVTTable() { return node; }
    // Hands the node over; the element no longer deletes it.
    SQLVTNode *ExtractVTTable();
    void SetForUpdate(Bool flag);
    Bool IsForUpdate() const;
    void SetLineNumber(int line);

    // REFERS TO state: the one reference that points at this table (not owned), what a
    // missing row does, and the clear/unref key of a ClearUnref reference.
    SQLPTReference *GetReference() const { return reference; }
    void SetReference(SQLPTReference *r) { reference = r; }
    SQLUnrefMode GetUnrefMode() const { return unrefMode; }
    void SetUnrefMode(SQLUnrefMode mode) { unrefMode = mode; }
    const RefPtr<SQLVTClearUnrefKey> &GetClearUnrefKey() const { return clearUnrefKey; }
    void SetClearUnrefKey(const RefPtr<SQLVTClearUnrefKey> &key) { clearUnrefKey = key; }

    Bool IsTable() const override { return true; }
    SQLPTTable *AsTable() override { return this; }
    Bool IsTableName() const override { return namesTable; }
    void IterStart(Bool skipHidden) override { atEnd = skipHidden && hidden; }
    Bool IterAtEnd() const override { return atEnd; }
    void IterToNext() override { atEnd = true; }
    SQLPTTable *IterGetTable() override { return this; }
    SQLPTTable *GetFirstDuplicateTable() const override { return nullptr; }
    int SetColumnIdOffset(int offset) override;
    int GetColumnIdOffset() const override { return columnIdOffset; }
    void Log() const override;
    // A named table becomes its per-company union; a derived table resolves its query and is
    // seen under its alias.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;

private:
    Bool hidden;
    SQLPTReference *reference = nullptr;
    SQLUnrefMode unrefMode = SQL_UNREF_NONE;
    RefPtr<SQLVTClearUnrefKey> clearUnrefKey;
    Bool namesTable;
    SQLVTNode *node;
    char *alias;
    Bool ownsNode = true;
    int columnIdOffset = 0;
    Bool atEnd = false;
};
