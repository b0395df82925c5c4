// The SQLite functions behind the translated SQL (sql_expr.h): the engine's comparison of
// strings, its arithmetic where SQLite's differs, its string functions on UXS bytes, its casts,
// LIKE by the pattern engine, and the errors it raises.
#pragma once
#include <string>

struct sqlite3_context;

namespace msqlite {

// Raises an engine error inside a function: "[SSSSS/N] text" (engine_error() reads it back).
void raise_engine_error(sqlite3_context *c, const char *sqlstate, int native, const std::string &text);

}  // namespace msqlite
