// Printable names of the engine's enumerations, for trace output and messages.
#pragma once

#include <string>

#include "sql/include/SQLBasicTypes.h"

// Names of the value types; ARRAY and unknown values stop the engine.
const char *SQLGetTypeName(SQLType type);
// As SQLGetTypeName for a value's type, any other number as itself: a driver's value may
// carry a type the engine stops on, and the error that says so must not stop it.
std::string SQLGetValueTypeName(SQLType type);
const char *SQLGetJoinTypeName(SQLJoinType joinType);
const char *SQLGetTrimSpecName(SQLTrimSpec trimSpec);
// "<?>" for values outside the enumeration.
const char *SQLGetDateTimeFieldName(SQLDateTimeField field);
const char *SQLGetTruthValueName(SQLTruthValue value);
