// What the database behind an in-process driver library can do, read from the library's
// server property block, and the name of its single-row table, both through the library's
// hooks (sql/NetWork/SQLDriverLibraryHooks.h).
#pragma once

#include "sql/include/SQLBasicTypes.h"

class SQLDatabase {
public:
    // The process's instance, created on first use and never deleted.
    static SQLDatabase &Instance();

    // Every call asks the library again and overwrites the 256-byte buffer it returns.
    const char *GetSingleRowTableName();
    unsigned MaxBindString() const;
    Bool SupportsAnsiParameterMarkers() const;
    Bool NeedsCastsOnParameters() const;
    Bool SupportsZeroPaddingRawsForUnion() const;
    Bool SupportsSubqueriesInAggregates() const;
    Bool SupportsDerivedTables() const;
    Bool SupportsColumnRefsOnlyInIsNull() const;
    Bool SupportsColumnRefsOnlyInCount() const;
    Bool SupportsCrossJoin() const;
    Bool SupportsFullOuterJoin() const;
    Bool SupportsZeroLengthParameters() const;
    Bool UsesVarchar() const;
    SQLTruthValue SortsNullsAfterData() const;

private:
    SQLDatabase() = default;
    // The 32-bit word at that byte offset of the property block; the engine stops without a library.
    unsigned word(int offset) const;
    char singleRowTable[256] = {};
};
