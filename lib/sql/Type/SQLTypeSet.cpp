// Subtype-aware set operations of SQLTypeSet.
#include "sql/Type/SQLTypeSet.h"

#include <bit>

// Works on types stored as bits of one mask and applies the two subtype pairs, INTEGER under REAL
// and STRING under ML_STRING. Intersection and elimination change the set, while the queries leave
// it as it is.
Bool SQLTypeSet::ContainsSubType(SQLType type) const {
    return Contains(type) || (type == JSQL_REAL && Contains(JSQL_INTEGER)) ||
           (type == JSQL_ML_STRING && Contains(JSQL_STRING));
}

void SQLTypeSet::IntersectComparable(const SQLTypeSet &other) {
    // Kept in a local because crosses still reads the unchanged mask.
    uint32_t result = mask & other.mask;
    auto crosses = [&](SQLType super, SQLType sub) {
        return (Contains(super) && other.Contains(sub)) || (Contains(sub) && other.Contains(super));
    };
    // {REAL} with {INTEGER} shares no bit, yet gives REAL.
    if (crosses(JSQL_REAL, JSQL_INTEGER)) result |= JSQL_REAL;
    if (crosses(JSQL_ML_STRING, JSQL_STRING)) result |= JSQL_ML_STRING;
    mask = result;
}

void SQLTypeSet::EliminateDowncastableTypes() {
    if (Contains(JSQL_INTEGER) || Contains(JSQL_REAL))
        mask &= ~static_cast<uint32_t>(JSQL_DATE | JSQL_TIMESTAMP | JSQL_INTERVAL_DAYS | JSQL_INTERVAL_SECONDS);
}

// Drops a subtype only beside its supertype, on a copy, so {INTEGER, REAL} yields REAL.
Bool SQLTypeSet::GetSuperType(SQLType &type) const {
    SQLTypeSet reduced(mask);
    if (reduced.Contains(JSQL_REAL)) reduced.mask &= ~static_cast<uint32_t>(JSQL_INTEGER);
    if (reduced.Contains(JSQL_ML_STRING)) reduced.mask &= ~static_cast<uint32_t>(JSQL_STRING);
    return reduced.GetTheType(type);
}

Bool SQLTypeSet::GetTheType(SQLType &type) const {
    // An empty or mixed set fails and leaves type untouched.
    if (std::popcount(mask) != 1) return false;
    type = static_cast<SQLType>(mask);
    return true;
}
