// The values of an uncorrelated IN subquery's column for one execution, with whether the
// column was empty or held a NULL. They go to a row buffer, and while they stay within the
// key limit also into a set under the DISTINCT index's hash, where a value is found with
// one probe; beyond the limit, and for types whose equality the hash does not follow, the
// buffer is walked. The answers are those of walking the subquery.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSSCInValues {
public:
    // column: the subquery's column, whose descriptor stays the caller's.
    explicit SQLRSSCInValues(const SQLColumnDescriptor *column);

    void Empty();
    // Remembers one value of the column.
    void Add(const SQLValueStore *value);
    // The IN answer for tested (counted NULL by the caller's rules).
    SQLTruthValue Find(const SQLValueStore *tested);
    // True while the set holds every value (a test's view of the limit).
    bool UsesSet() const { return useSet; }

private:
    bool findInSet(const SQLValueStore *tested) const;
    bool walkBuffer(const SQLValueStore *tested);

    std::size_t limit;
    bool hashable;
    SQLVSBuffer buffer;
    std::deque<SQLValueStore> values;
    std::unordered_multimap<uint64_t, const SQLValueStore *> set;
    bool useSet = true;
    bool empty = true;
    bool sawNull = false;
};
