// What the joins share: an optimisation that first tries to merge the join into one driver
// fetch, and the trace of the join condition.
#pragma once

#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SQLRowSource.h"

// Merges join (CombineJoin) and optimises what came of it, else optimises the join itself
// (OptimizeJoin).
template <class Join>
SQLRowSource *SQLRSCombineOrOptimizeJoin(Join *join, SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    SQLDatabaseInstance *instance = nullptr;
    int tables = 0;
    Bool combinable = false;
    SQLRowSource *source = join->CombineJoin(&instance, &tables, conditions, &combinable);
    if (combinable) {
        delete instance;
        return source->OptimizeTree(hints, nullptr);
    }
    return join->OptimizeJoin(hints);
}

// "Join condition: " and the condition's trace, or "-- none --" on a line of its own.
void SQLRSLogJoinCondition(const SQLRSSCSearchCond *condition);
