// Compatibility of database identifiers.
#include "sql/NetWork/SQLDatabaseInstance.h"

#include <cstring>

Bool SQLDatabaseInstance::IsCompatibleDatabaseIdentifier(const char *a, const char *b) const {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
