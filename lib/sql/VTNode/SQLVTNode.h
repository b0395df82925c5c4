// The abstract relational node of the semantic tree; owns the node's optimiser hints.
#pragma once

#include "sql/Common/SQLHints.h"
#include "sql/Common/SQLRetrySpec.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Templates/Instances/List.h"
#include "sql/VTNode/SQLVTObject.h"

class SQLVTTable;
class SQLColumnDescriptor;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;
class SQLVTRetryFilter;
struct SQLVTIndexHint;
class SQLRowSource;
class SQLExecTree;
struct SQLStatementExecContext;

class SQLVTNode : public SQLVTObject {
public:
    ~SQLVTNode() override { delete hints; }

    virtual Bool IsVTTable() const { return false; }
    virtual SQLVTTable *AsVTTable() { return nullptr; }
    virtual const SQLColumnDescriptor *GetColumnDescriptor(int column) const = 0;
    // Output columns as far as they are known before names are resolved.
    virtual int GetNumCols() const = 0;
    virtual Bool IsForUpdate() const = 0;
    // Writes the subtree to the SQL trace when the semantic-tree trace is on.
    virtual void Log() const = 0;
    // Hands each index hint to the table it names; raises SQLExSyntaxError for a bad hint.
    virtual void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) = 0;

    // Takes ownership of hints (null allowed); replaces and deletes earlier hints.
    void SetHints(SQLHints *newHints) {
        delete hints;
        hints = newHints;
    }
    const SQLHints *GetHints() const { return hints; }

protected:
    // Writes the node's hints, if any, as part of its trace.
    void logHints() const;
    // True when the semantic-tree trace flag is on.
    static Bool treeTraceOn();

private:
    SQLHints *hints = nullptr;

public:
    // Resolves the names of the subtree through scope, leaving this node's scope level
    // innermost, and returns the node that takes its place (flags: SQLVTMappingFlag bits;
    // whereUsed may be null). Raises SQLExSyntaxError; SQLExUnsupported for a node that
    // cannot be prepared yet.
    virtual SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTWhereUsedMgr *whereUsed);
    // Array and type checks of the subtree's expressions and conditions; SQLExSyntaxError.
    virtual void ValidateArrayUsage() {}
    virtual void ValidateTypes() {}
    // Checks of the resolved and typed subtree against the data dictionary; SQLExSyntaxError.
    virtual void DoValidate() {}
    // What takes this node's place once the select list above is resolved: this, or the
    // child of a group that no aggregate made definitive (the group is deleted).
    virtual SQLVTNode *RemoveNotDefinitiveGroupNode() { return this; }
    // Puts the RETRY filter over specs below the select list and returns it (a node of the
    // tree). Raises SQLExSyntaxError (42I74, 42I75); other nodes stop the engine.
    virtual SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                               SQLRetrySpecList *specs);
    // True for a grouped query; asked only of query nodes, the others stop the engine.
    virtual Bool IsGroupByQuery() const;

    // The node's row source (owned by the caller) over its children's, under a hints row
    // source when the node has hints. The node is left unchanged, so every new execution
    // tree asks again.
    SQLRowSource *CreateRS(SQLStatementExecContext *context);
    // The execution tree of a statement's root.
    virtual SQLExecTree *CreateET(SQLStatementExecContext *context);

protected:
    // Raises SQLException for a node whose row source does not exist yet.
    virtual SQLRowSource *DoCreateRS(SQLStatementExecContext *context);
};
