// What the database behind an in-process driver library can do, read from the library's
// server property block, and the name of its single-row table.
#pragma once

#include "sql/include/SQLBasicTypes.h"

// The two entry points of an attached in-process driver library.
struct SQLDriverLibraryHooks {
    const void *(*getServerProperty)() = nullptr;           // dbs_get_server_property
    void (*getSingleRowTableName)(char *buffer) = nullptr;  // dbs_get_single_row_table_name
};

class SQLDatabase {
public:
    // The process's instance, created on first use and never deleted.
    static SQLDatabase &Instance();
    // Installed when an in-process driver library is attached (both hooks null otherwise).
    static void SetDriverLibrary(const SQLDriverLibraryHooks &hooks);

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
    // The 32-bit word at that byte offset of the property block; stops the engine without a library.
    unsigned word(int offset) const;
    char singleRowTable[256] = {};
};
