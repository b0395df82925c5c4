// Sets of value types for type inference; INTEGER counts as a subtype of REAL and
// STRING as a subtype of ML_STRING.
#pragma once

#include <cstdint>

#include "sql/include/SQLBasicTypes.h"

class SQLTypeSet {
public:
    SQLTypeSet() = default;
    explicit SQLTypeSet(uint32_t bits) : mask(bits) {}

    void Insert(SQLType type) { mask |= static_cast<uint32_t>(type); }
    void InsertAllTypes() { mask = kAllTypes; }
    Bool IsEmpty() const { return mask == 0; }
    Bool Contains(SQLType type) const { return (mask & static_cast<uint32_t>(type)) != 0; }
    Bool ContainsSubType(SQLType type) const;
    Bool ContainsStrictSubType(SQLType type) const { return ContainsSubType(type) && !Contains(type); }
    void IntersectComparable(const SQLTypeSet &other);
    void IntersectComparable(SQLType type) { IntersectComparable(SQLTypeSet(static_cast<uint32_t>(type))); }
    void EliminateDowncastableTypes();
    Bool GetSuperType(SQLType &type) const;
    Bool GetTheType(SQLType &type) const;
    uint32_t Mask() const { return mask; }

private:
    // Every type except ARRAY.
    static constexpr uint32_t kAllTypes = 0x77F;
    uint32_t mask = 0;
};
