// A set of three-valued results, held as the bit-or of its members: the values a condition
// can take on rows whose nullified columns are NULL.
#pragma once

#include "sql/include/SQLBasicTypes.h"

class SQLTruthValueSet {
public:
    SQLTruthValueSet() = default;

    void Insert(SQLTruthValue a) { bits |= a; }
    void Insert(SQLTruthValue a, SQLTruthValue b) { bits |= a | b; }
    void Insert(SQLTruthValue a, SQLTruthValue b, SQLTruthValue c) { bits |= a | b | c; }
    Bool Contains(SQLTruthValue v) const { return (bits & v) != 0; }
    int Bits() const { return bits; }
    bool operator==(const SQLTruthValueSet &other) const { return bits == other.bits; }

    SQLTruthValueSet And(SQLTruthValueSet other) const;
    SQLTruthValueSet Or(SQLTruthValueSet other) const;
    SQLTruthValueSet Not() const;

    static SQLTruthValueSet All() {
        SQLTruthValueSet s;
        s.Insert(TV_FALSE, TV_TRUE, TV_UNKNOWN);
        return s;
    }

private:
    int bits = 0;
};
