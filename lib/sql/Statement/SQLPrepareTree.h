// Preparing a statement text: parse, resolve every name, check arrays and types, and say
// what the client is told about the result columns and the parameters.
#pragma once

#include <memory>

#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

class SQLVTWhereUsedMgr;

// A prepared semantic tree with the tree data it shares; no execution tree is built.
struct SQLPreparedTree {
    std::unique_ptr<SQLVTreeData> treeData;
    std::unique_ptr<SQLVTNode> root;

    // Result columns of a query (0 for UPDATE and DELETE) and their descriptors.
    int NrResultColumns() const;
    const SQLColumnDescriptor *GetResultColumn(int i) const;
    // The statement's parameters in order, typed by their use.
    int NrParameters() const { return treeData->NrNamedParameters(); }
    SQLParameter *GetParameter(int i) const { return treeData->GetNamedParameter(i); }
};

// The resolution flags a prepare mode gives the outermost query.
int SQLMappingFlagsOfPrepareMode(int prepareMode);

// Parses and prepares text under prepareMode (the parser's mode bits); whereUsed may be
// null. Failures: SQLExSyntaxError with SQLSTATE, text and line; SQLExUnsupported (QP999)
// for a statement form that is not prepared yet; nothing is left behind.
SQLPreparedTree SQLPrepareTree(const char *text, int prepareMode, SQLVTWhereUsedMgr *whereUsed = nullptr);
