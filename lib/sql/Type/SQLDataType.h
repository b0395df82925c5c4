// A declared data type: value type, declared length and CHAR versus VARCHAR.
#pragma once

#include "sql/Common/SQLString.h"
#include "sql/include/SQLBasicTypes.h"

class SQLDataType {
public:
    SQLType type = JSQL_UNDEFINED;
    int length = 0;
    Bool fixed = false;

    // CHAR(n) or VARCHAR(n) for strings, else the type's name.
    SQLString ToString() const;
    // As ToString, but RAW reads "BIT VARYING(1024)".
    SQLString ToAnsiString() const;
    void Log() const;
};
