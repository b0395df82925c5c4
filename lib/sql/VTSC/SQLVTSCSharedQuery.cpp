// Shared subquery handles: reference counting and forwarding to the shared query node.
#include "sql/VTSC/SQLVTSCSharedQuery.h"

#include <memory>

#include "sql/Exception/SQLExEngineCondition.h"

SQLVTSCSharedQuery::SQLVTSCSharedQuery(Shared *s) : shared(s) {
    SetLineNumber(s->query->GetLineNumber());
    SetDepth(s->query->GetDepth());
    // Hints are read from the node that holders see.
    if (s->query->GetHints()) SetHints(new SQLHints(*s->query->GetHints()));
    ++shared->count;  // last: a failed construction leaves the count as it was
}

SQLVTSCSharedQuery::~SQLVTSCSharedQuery() {
    if (--shared->count > 0) return;
    delete shared->query;
    delete shared;
}

SQLVTNode *SQLVTSCSharedQuery::Share(SQLVTNode **holder) {
    if (auto *handle = dynamic_cast<SQLVTSCSharedQuery *>(*holder)) return new SQLVTSCSharedQuery(handle->shared);
    auto *block = new Shared{0, *holder, false};
    SQLVTSCSharedQuery *first = nullptr;
    try {
        first = new SQLVTSCSharedQuery(block);
        SQLVTSCSharedQuery *second = new SQLVTSCSharedQuery(block);
        *holder = first;
        return second;
    } catch (...) {
        block->query = nullptr;  // the holder still owns it
        if (first)
            delete first;  // the last handle deletes the block
        else
            delete block;
        throw;
    }
}

const SQLVTNode *SQLVTSCSharedQuery::Unwrap(const SQLVTNode *node) {
    const auto *handle = dynamic_cast<const SQLVTSCSharedQuery *>(node);
    return handle ? handle->shared->query : node;
}

const SQLColumnDescriptor *SQLVTSCSharedQuery::GetColumnDescriptor(int column) const {
    return shared->query->GetColumnDescriptor(column);
}

void SQLVTSCSharedQuery::SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) {
    shared->query->SetIndexHintsOnTables(hints);
}

SQLVTNode *SQLVTSCSharedQuery::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTWhereUsedMgr *whereUsed) {
    if (shared->resolved) throw SQLExUnsupported(SQLString("A copied subquery is resolved only once"));
    shared->query = shared->query->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    shared->resolved = true;
    return this;
}
