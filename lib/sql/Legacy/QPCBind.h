// Binding one value to an input parameter of a handle's engine statement, shared by the
// explicit binds and the values sql_exec fetches from the caller's variables.
#pragma once

#include "sql/Legacy/QPCStatement.h"

namespace qpc {

// Parameter n (from 0) by buffer type: 3 the int at value, 5 the double, 6 a string (raw
// bytes of length for a RAW parameter, else up to a NUL but at most length), 15 raw bytes of
// length (only where allowRaw). Another type raises HYL01 with unsupported as its message.
// 0, or -1 with the statement's diagnostic.
int bindValue(QPCStatement *handle, int n, int type, int length, const void *value, Bool allowRaw,
              const char *unsupported);

}  // namespace qpc
