// The prepared form of one statement text: its tree data, validated root and result-column
// descriptors, kept in the statement cache between preparations of the same text.
#pragma once

#include <memory>
#include <vector>

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

class SQLStatementData {
public:
    // originalId: the statement that created the form; prepareMode: the mode it was parsed with.
    SQLStatementData(unsigned originalId, int prepareMode) : originalId(originalId), prepareMode(prepareMode) {}
    SQLStatementData(const SQLStatementData &) = delete;
    SQLStatementData &operator=(const SQLStatementData &) = delete;

    // Replaced by the tree data of each parse.
    std::unique_ptr<SQLVTreeData> treeData = std::make_unique<SQLVTreeData>();
    std::unique_ptr<SQLVTNode> root;
    // Filled once for a SELECT whose tree can describe its columns.
    std::vector<SQLColumnDescriptor> resultColumns;
    unsigned originalId;
    int prepareMode;
    Bool languageUsed = false;
};
