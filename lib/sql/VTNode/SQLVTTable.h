// A table leaf of the semantic tree: its schema, names, FOR UPDATE flag, index hints and
// company-number set with the set expression that restricts it.
#pragma once

#include <memory>

#include "sql/Common/SQLIndexHints.h"
#include "sql/Schema/SQLSchemaPtr.h"
#include "sql/VTNode/SQLVTCompnrSet.h"
#include "sql/VTNode/SQLVTNode.h"

class SQLVTreeData;
class SQLParameter;

class SQLVTTable : public SQLVTNode {
public:
    // Takes both texts (new[]-allocated; correlation may be null), also when it throws.
    // Throws SQLSchemaExNotExists when the dictionary does not know the table.
    SQLVTTable(char *name, char *correlationName, Bool forUpdate);
    ~SQLVTTable() override;

    const char *GetName() const { return name.get(); }
    const char *GetCorrelationName() const { return correlationName.get(); }
    // The correlation name, or the table name without one.
    const char *GetExposedName() const { return correlationName ? correlationName.get() : name.get(); }
    int GetId() const { return id; }
    Bool IsForUpdate() const override { return forUpdate; }
    void SetForUpdate(Bool flag) { forUpdate = flag; }
    Bool IsVTTable() const override { return true; }
    SQLVTTable *AsVTTable() override { return this; }
    Bool IsTable() const { return true; }
    SQLVTTable *AsTable() { return this; }

    int GetNumCols() const override { return schema->GetNumCols() + 1; }
    Bool IsGroupByQuery() const override { return false; }
    const SQLColumnDescriptor *GetColumnDescriptor(int id) const override;
    Bool IsCompnrColumn(int columnId) const { return columnId == schema->GetNumCols(); }
    // The column's id; the company-number column answers to "company_nr" in ANSI mode and
    // "_compnr" otherwise; -1 for an unknown name.
    int GetColumnId(const char *columnName) const;
    const SQLSchema *GetSchema() const { return schema.Get(); }
    void SetMappingFlags(int flags) { mappingFlags = flags; }
    void SetTreeData(SQLVTreeData *data) { treeData = data; }

    void InitializeCompnr(SQLVTreeData *data);
    SQLVTCompnrSet *GetCompnrSet() { return &compnrSet; }
    // The one company the table is read in now: the execution's while the set is
    // unrestricted, else the set's only member; -1 for several or a per-row company.
    int GetSingleCompany() const;
    const RefPtr<SQLVTCompnrSetExpr> &GetCompnrSetExpr() const { return compnrSetExpr; }
    void IntersectCompnrSetExpr(RefPtr<SQLVTCompnrSetExpr> expr);

    // Takes hints; raises 42I45 when the table already has some and 42I44 for a number that
    // is no index of the table (the hints are deleted then).
    void SetIndexHints(SQLIndexHints *hints);
    const SQLIndexHints *GetIndexHints() const { return indexHints; }
    // Tables receive their hints through SetIndexHints only.
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    void Log() const override;
    // Stores tree data and flags and pushes a level with this table alone (pseudo columns
    // outside ANSI mode); returns this table.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;

    static int _idCounter;

protected:
    // The fetch of the table in the company of this execution under the user's role
    // condition, extended by the company-number column (and a zero row time stamp).
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTreeData *treeData = nullptr;
    int mappingFlags = 0;
    std::unique_ptr<char[]> name;
    std::unique_ptr<char[]> correlationName;
    Bool forUpdate;
    SQLSchemaPtr schema;
    SQLVTCompnrSet compnrSet;
    RefPtr<SQLVTCompnrSetExpr> compnrSetExpr;
    SQLParameter *defaultCompnr = nullptr;
    SQLIndexHints *indexHints = nullptr;
    int id;
};
