// A handle on a subquery node that copies of one subquery expression share: each holder owns
// its own handle, and the query node lives until the last handle is deleted.
#pragma once

#include "sql/VTNode/SQLVTNode.h"

class SQLVTSCSharedQuery : public SQLVTNode {
public:
    // Turns the owned node pointer *holder into a shared handle (when it is not one yet) and
    // returns a second handle on the same query for a copy; *holder is unchanged on failure.
    static SQLVTNode *Share(SQLVTNode **holder);
    ~SQLVTSCSharedQuery() override;
    // The query node behind node: the shared one when node is a handle, else node itself.
    static const SQLVTNode *Unwrap(const SQLVTNode *node);
    // The query node the handles share.
    const SQLVTNode *GetQuery() const { return shared->query; }
    int UseCount() const { return shared->count; }

    Bool IsVTTable() const override { return shared->query->IsVTTable(); }
    SQLVTTable *AsVTTable() override { return shared->query->AsVTTable(); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    int GetNumCols() const override { return shared->query->GetNumCols(); }
    Bool IsForUpdate() const override { return shared->query->IsForUpdate(); }
    void Log() const override { shared->query->Log(); }
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    // The shared query is resolved once, through whichever handle asks first; a second
    // resolution raises SQLExUnsupported (the copy of an unresolved subquery is resolved
    // with its original).
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override { shared->query->ValidateArrayUsage(); }
    void ValidateTypes() override { shared->query->ValidateTypes(); }
    void DoValidate() override { shared->query->DoValidate(); }
    // The shared query's row source, with its hints.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override { return shared->query->CreateRS(context); }

private:
    struct Shared {
        int count;
        SQLVTNode *query;
        Bool resolved;
    };
    explicit SQLVTSCSharedQuery(Shared *shared);
    Shared *shared;
};
