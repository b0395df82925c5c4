// The prepared form of one statement text: its tree data, validated root and result-column
// descriptors, kept in the statement cache between preparations of the same text; and the
// execution trees built from it that no statement holds.
#pragma once

#include <memory>
#include <vector>

#include "sql/ExecTree/SQLExecTree.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/Recycler.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

class SQLStatementData {
public:
    // The key of an execution tree: what the tree was built for.
    class ExecTreeId {
    public:
        ExecTreeId(int retry, int compnr, int dataLanguage, int languageDependency)
            : retry(retry), compnr(compnr), dataLanguage(dataLanguage), languageDependency(languageDependency) {}
        unsigned Hash() const;
        // With this key as the one looked for; a tree built with the data language (flag
        // TRUE on either side) also needs the same data language.
        Bool Equals(const ExecTreeId *other) const;

        int retry;
        int compnr;
        DynamicArray<int> compnrs{10};
        int dataLanguage;
        // 2 when the prepared form's language use is set, else 1.
        int languageDependency;
        SQLTruthValue languageFlag = TV_UNKNOWN;
    };
    static constexpr int kTreeCacheCapacity = 5;

    // originalId: the statement that created the form; prepareMode: the mode it was parsed with.
    SQLStatementData(unsigned originalId, int prepareMode) : originalId(originalId), prepareMode(prepareMode) {}
    SQLStatementData(const SQLStatementData &) = delete;
    SQLStatementData &operator=(const SQLStatementData &) = delete;

    // The cached tree for key, handed to the caller with the cached key deleted; null when
    // there is none.
    SQLExecTree *GetExecTree(const ExecTreeId *key);
    // The cache owns both from now on; with five trees cached the oldest is destroyed.
    void RecycleExecTree(ExecTreeId *key, SQLExecTree *tree) { treeCache.Insert(key, tree); }
    int CachedTrees() const { return treeCache.Size(); }

    // Replaced by the tree data of each parse.
    std::unique_ptr<SQLVTreeData> treeData = std::make_unique<SQLVTreeData>();

private:
    static unsigned hashKey(const ExecTreeId &key) { return key.Hash(); }
    static Bool lookedForEquals(const ExecTreeId &cached, const ExecTreeId &lookedFor) {
        return lookedFor.Equals(&cached);
    }
    // Destroyed after the root and before the tree data its trees read.
    Recycler<ExecTreeId, SQLExecTree> treeCache{kTreeCacheCapacity, hashKey, lookedForEquals};

public:
    std::unique_ptr<SQLVTNode> root;
    // Filled once for a SELECT whose tree can describe its columns.
    std::vector<SQLColumnDescriptor> resultColumns;
    unsigned originalId;
    int prepareMode;
    Bool languageUsed = false;
};
