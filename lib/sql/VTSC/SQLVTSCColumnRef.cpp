// Column references: generator lists and traces.
#include "sql/VTSC/SQLVTSCColumnRef.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTScopeInfo.h"

// Writes both kinds of column reference in one form; name brings its own opening parenthesis and
// logAs adds the closing one, giving "ColumnRef(0,3)".
void SQLVTSCColumnRef::logAs(const char *name) const {
    *SQLLogger::Instance() << name << level << "," << column << ")";
}

void SQLVTSCColumnRef::Log() const { logAs("ColumnRef("); }

SQLVTSCCompnrColumnRef::SQLVTSCCompnrColumnRef(int level, int column, const SQLColumnDescriptor *descriptor,
                                               const List<SQLVTTable *> *tables)
    : SQLVTSCColumnRef(level, column, descriptor) {
    // Without a table list the generators stay empty.
    if (tables) SQLVTCopyTableList(tables, &generators);
}

void SQLVTSCCompnrColumnRef::Log() const { logAs("CompnrColumnRef("); }
