// Base of the nodes over one owned child that forward the child's columns and FOR UPDATE.
#pragma once

#include "sql/VTNode/SQLVTNode.h"

class SQLVTSingleChild : public SQLVTNode {
public:
    ~SQLVTSingleChild() override { delete child; }
    const SQLVTNode *GetChild() const { return child; }
    SQLVTNode *GetChild() { return child; }
    // Hands the child to the caller; the node is left without one.
    SQLVTNode *ReleaseChild() {
        SQLVTNode *released = child;
        child = nullptr;
        return released;
    }
    int GetNumCols() const override { return child->GetNumCols(); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override {
        return child->GetColumnDescriptor(column);
    }
    Bool IsForUpdate() const override { return child->IsForUpdate(); }
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override { child->SetIndexHintsOnTables(hints); }

protected:
    // Takes child; the node stands on the child's line.
    explicit SQLVTSingleChild(SQLVTNode *c) : child(c) {
        SetLineNumber(c->GetLineNumber());
        SetDepth(c->GetDepth() + 1);
    }
    // "Child:" and the child's trace one level deeper.
    void logChild(const char *label = "Child:") const;
    // Takes the group out from under the select list when no aggregate made it definitive.
    void removeNotDefinitiveGroupChild() { child = child->RemoveNotDefinitiveGroupNode(); }
    // Puts c in the child's place; the node owns c, and c owns the former child.
    void replaceChild(SQLVTNode *c) { child = c; }
    // Resolves the child in place.
    void mapChild(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed) {
        child = child->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    }

private:
    SQLVTNode *child;
};
