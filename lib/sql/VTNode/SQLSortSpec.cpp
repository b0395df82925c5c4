// Trace form of a run-time sort key.
#include "sql/VTNode/SQLSortSpec.h"

#include "sql/Logger/SQLLogger.h"

void SQLSortSpec::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SortSpec(" << column << ",";
    if (language >= 0) log << "language=" << language << ",";
    log << (direction == 0 ? "ASCENDING" : "DESCENDING") << ")";
}
