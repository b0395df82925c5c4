// Trace form of optimiser hints.
#include "sql/Common/SQLHints.h"

#include "sql/Logger/SQLLogger.h"

void SQLHints::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Hints(";
    const char *sep = "";
    if (IsSet(ArrayFetching)) { log << sep << "ArrayFetching=" << (arrayFetching ? "ON" : "OFF"); sep = ", "; }
    if (IsSet(ArraySize)) { log << sep << "ArraySize=" << arraySize; sep = ", "; }
    if (IsSet(BufferSize)) { log << sep << "BufferSize=" << bufferSize; sep = ", "; }
    if (IsSet(Ordered)) { log << sep << "Ordered"; sep = ", "; }
    if (IsSet(RowMode)) { log << sep << (rowModeAllRows ? "AllRows" : "FirstRows"); sep = ", "; }
    if (IsSet(NoHints)) { log << sep << "NoHints"; sep = ", "; }
    if (IsSet(String)) { log << sep << "String='" << string << "'"; }
    log << ")";
}
