// Text forms of a declared data type.
#include "sql/Type/SQLDataType.h"

#include <cstdio>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"

// Turns a declared type into text, with the length shown only for strings; the ANSI form changes
// RAW alone and the log reuses the plain form.
SQLString SQLDataType::ToString() const {
    if (type != JSQL_STRING) return SQLString(SQLGetTypeName(type));
    // The longest text, VARCHAR with an eleven-character int, needs 21 bytes including the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, fixed ? "CHAR(%d)" : "VARCHAR(%d)", length);
    return SQLString(text);
}

SQLString SQLDataType::ToAnsiString() const {
    if (type == JSQL_RAW) return SQLString("BIT VARYING(1024)");
    return ToString();
}

void SQLDataType::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    if (logger.LogFlagIsSet(SQLLogger::Always)) logger << ToString();
}
