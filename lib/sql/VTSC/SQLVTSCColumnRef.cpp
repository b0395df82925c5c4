// Column references: trace, array depth and the type check of a cast.
#include "sql/VTSC/SQLVTSCColumnRef.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

SQLVTSCColumnRef::SQLVTSCColumnRef(int level, int column, const SQLColumnDescriptor *descriptor)
    : level(level), column(column), descriptor(*descriptor) {}

void SQLVTSCColumnRef::Log() const {
    *SQLLogger::Instance() << "ColumnRef(" << level << "," << column << ")";
}

int SQLVTSCColumnRef::GetArrayDepth() const { return descriptor.type == JSQL_ML_STRING ? 1 : descriptor.depth; }

SQLVTSCValueExpr *SQLVTSCColumnRef::Cast(SQLType type, Bool) {
    SQLType own = descriptor.type;
    if (type == own || (own == JSQL_INTEGER && type == JSQL_REAL) || (own == JSQL_STRING && type == JSQL_ML_STRING))
        return this;
    SQLString prefix = SQLString("Type conflict on column '") + SQLString(descriptor.name ? descriptor.name : "") +
                       SQLString("'. Type ");
    SQLVTSCThrowTypeExpected("42T12", prefix.GetString(), type, GetLineNumber());
}

SQLVTSCCompnrColumnRef::SQLVTSCCompnrColumnRef(int level, int column, const SQLColumnDescriptor *descriptor,
                                               const List<SQLVTTable *> *tables)
    : SQLVTSCColumnRef(level, column, descriptor) {
    SQLVTCopyTableList(tables, &generators);
}

void SQLVTSCCompnrColumnRef::Log() const {
    *SQLLogger::Instance() << "CompnrColumnRef(" << GetLevel() << "," << GetColumn() << ")";
}
