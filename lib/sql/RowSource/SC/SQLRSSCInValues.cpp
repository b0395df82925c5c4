// The kept values of an uncorrelated IN subquery.
#include "sql/RowSource/SC/SQLRSSCInValues.h"

#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRSKeyLimit.h"

namespace {
// The types whose value-store equality the DISTINCT hash follows: numbers (INTEGER and REAL
// alike), dates, times and intervals, strings under blank padding, raw bytes.
bool hashFollowsEquality(SQLType t) {
    switch (t) {
        case JSQL_INTEGER:
        case JSQL_REAL:
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
        case JSQL_STRING:
        case JSQL_RAW:
            return true;
        // Values of other types are still kept, but are found by walking the buffer.
        default:
            return false;
    }
}
}  // namespace

SQLRSSCInValues::SQLRSSCInValues(const SQLColumnDescriptor *column)
    : limit(SQLRSKeyLimit::Keys(SQLRSDistinctIndex::KeyWidth({column}, 1))),
      hashable(column->depth <= 1 && hashFollowsEquality(column->type)),
      buffer(std::vector<const SQLColumnDescriptor *>{column}) {}

void SQLRSSCInValues::Empty() {
    buffer.Empty();
    values.clear();
    set.clear();
    // The member starts out true whatever the column is, so Empty has to run before the first Add
    // for hashable to take effect.
    useSet = hashable;
    empty = true;
    sawNull = false;
}

void SQLRSSCInValues::Add(const SQLValueStore *value) {
    empty = false;
    if (value->IsNull()) {
        sawNull = true;
        return;
    }
    const SQLValueStore *row[1] = {value};
    // Each non-NULL value goes to the buffer even while the set is in use, so the set can be
    // dropped later without losing anything.
    buffer.Write(row);
    if (!useSet) return;
    // With a limit of 2, the third non-NULL value drops the set for the rest of this execution.
    // Duplicates count too, as each one is stored.
    if (values.size() >= limit || !hashFollowsEquality(value->type)) {
        useSet = false;
        values.clear();
        set.clear();
        return;
    }
    // The set points into this deque, whose emplace_back leaves existing elements where they are;
    // a vector could move them and break the pointers.
    values.emplace_back().Copy(value);
    set.emplace(SQLRSDistinctIndex::HashValue(values.back()), &values.back());
}

bool SQLRSSCInValues::findInSet(const SQLValueStore *tested) const {
    const auto [first, last] = set.equal_range(SQLRSDistinctIndex::HashValue(*tested));
    // Different values can share a hash, so each candidate is compared as well.
    for (auto it = first; it != last; ++it)
        if (SQLValueStore::Compare(tested, it->second, SQL_COMP_EQ) == TV_TRUE) return true;
    return false;
}

bool SQLRSSCInValues::walkBuffer(const SQLValueStore *tested) {
    buffer.Iterate();
    while (const SQLValueStore *value = buffer.NextRowForRead())
        if (SQLValueStore::Compare(tested, value, SQL_COMP_EQ) == TV_TRUE) return true;
    return false;
}

SQLTruthValue SQLRSSCInValues::Find(const SQLValueStore *tested) {
    // Emptiness is tested before NULL, since NULL IN an empty column is FALSE, not UNKNOWN.
    if (empty) return TV_FALSE;
    if (tested->IsNull()) return TV_UNKNOWN;
    // A tested value whose type the hash does not follow walks the buffer even when the set is
    // complete.
    const bool found = useSet && hashFollowsEquality(tested->type) ? findInSet(tested) : walkBuffer(tested);
    if (found) return TV_TRUE;
    return sawNull ? TV_UNKNOWN : TV_FALSE;
}
