// Child trace shared by the one-child nodes.
#include "sql/VTNode/SQLVTSingleChild.h"

#include "sql/Logger/SQLLogger.h"

void SQLVTSingleChild::logChild(const char *label) const {
    SQLLogger &log = *SQLLogger::Instance();
    log << label << endl << incind;
    child->Log();
    log << decind;
}
