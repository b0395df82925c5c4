// Which value types an explicit CAST converts, per target type.
#pragma once

#include "sql/include/SQLBasicTypes.h"

enum SQLVTSCCastCheck : int { SQL_CAST_OK = 0, SQL_CAST_UNSUPPORTED = 1, SQL_CAST_NOT_ALLOWED = 2 };

// The verdict on a CAST of a value of source to target.
SQLVTSCCastCheck SQLVTSCCheckCast(SQLType source, SQLType target);
