// The FROM list of a query body: its items, the REFERS TO predicates of its WHERE
// clause, the duplicate check and the FOR UPDATE marking. Names are resolved later.
#pragma once

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

class SQLPTTableReference;
class SQLPTTable;

class SQLVTMultiJoin : public SQLVTNode {
public:
    SQLVTMultiJoin() : items(10) {}
    ~SQLVTMultiJoin() override;

    // Takes ref (also when it throws); returns its index, or -1 when mergeIdentical merged it
    // into an equal table already listed (ref is deleted then).
    int AddTableReference(SQLPTTableReference *ref, Bool mergeIdentical);
    // Takes the array and its predicates.
    void SetReferences(pSQLVTSCRefersArray *refers);
    Bool HasRefersTo() const { return references && references->NrElements() > 0; }
    pSQLVTSCRefersArray *GetReferences() { return references; }
    void MarkTablesForUpdate();
    Bool ExposedTableExists(const char *name);
    SQLPTTable *GetFirstDuplicateTable() const { return firstDuplicate; }
    int NrItems() const { return items.NrElements(); }
    SQLPTTableReference *GetItem(int i) { return items[i]; }
    // The table of FROM item i; null for an explicit join.
    SQLPTTable *getPTTable(int i);

    void IterStartAll() { iterStart(false); }
    void IterStartExposed() { iterStart(true); }
    Bool IterAtEnd() const { return index >= items.NrElements(); }
    void IterToNext();
    SQLPTTable *IterGetTable();

    Bool IsForUpdate() const override;
    int GetNumCols() const override { return nextOffset; }
    // The FROM list stands for its join tree, which is never grouped.
    Bool IsGroupByQuery() const override { return false; }
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return nullptr; }
    // Each hint goes to the first exposed base table of its name; 42I04 when there is none.
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    void Log() const override;

private:
    void iterStart(Bool exposedOnly);
    void skipEmptyItems();
    DynamicArray<SQLPTTableReference *> items;
    pSQLVTSCRefersArray *references = nullptr;
    SQLPTTable *firstDuplicate = nullptr;
    Bool forUpdate = false;
    int nextOffset = 0;
    int index = 0;
    Bool exposedOnly = false;

public:
    // Returns the join tree (null for an empty FROM list) with one scope level pushed for
    // it, and deletes this multi-join; on failure the tree built so far is deleted and the
    // multi-join stays whole. Raises SQLExSyntaxError.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // Inner joins of the FROM items in FROM order, without conditions.
    SQLVTNode *createANSIJoinTree(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed);
    void generateWhereUsedInfo(SQLVTWhereUsedMgr *whereUsed);
};
