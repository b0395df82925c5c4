// Optimising a tree that its caller owns.
#pragma once

#include <memory>

#include "sql/RowSource/SQLRowSource.h"

// The tree stays owned until the optimiser hands back its new root, so that a failure
// deletes it.
inline void SQLRSOptimizeOwned(std::unique_ptr<SQLRowSource> &tree) {
    SQLRowSource *optimised = tree->OptimizeRS();
    if (optimised == tree.get()) return;
    tree.release();
    tree.reset(optimised);
}
