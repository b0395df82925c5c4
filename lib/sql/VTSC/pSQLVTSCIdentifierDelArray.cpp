// Owning identifier array: trace.
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Writes the texts to the shared logger in index order; an empty array writes nothing at all.
void pSQLVTSCIdentifierDelArray::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    for (int i = 0; i < identifiers.NrElements(); ++i) {
        if (i) log << ", ";
        log << identifiers[i]->GetText();
    }
}
