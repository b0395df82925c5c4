// The read driver of a table and the comparison of database identifiers.
#include "sql/NetWork/SQLDatabaseInstance.h"

#include "dbc/tabledef.h"
#include "sql/Exception/SQLExKFXError.h"

// Derives a table's database identity from its read driver and compares two such identities
// through their server specifications.
SQLDatabaseInstance::SQLDatabaseInstance(const char *table, int compnr)
    : serverSpec(read_driver_for_table(table, compnr)) {
    if (serverSpec == nullptr) throw SQLExKFXError(505);
}

Bool SQLDatabaseInstance::IsCompatibleDatabaseIdentifier(const server_spec *a, const server_spec *b) const {
    return a != nullptr && b != nullptr && compare_single_spec(a, b) == 0;
}

Bool SQLDatabaseInstance::IsSameDatabase(const SQLDatabaseInstance *other) const {
    const server_spec *theirs = other ? other->GetServerSpec() : nullptr;
    // With no identifier here, only a real instance that also has none matches; a null pointer
    // does not count as one.
    if (serverSpec == nullptr) return other != nullptr && theirs == nullptr;
    return theirs != nullptr && IsCompatibleDatabaseIdentifier(serverSpec, theirs);
}
