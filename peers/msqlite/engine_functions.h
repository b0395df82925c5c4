// The SQLite functions behind the translated SQL (sql_expr.h): the engine's comparison of
// strings, its arithmetic where SQLite's differs, its string functions on UXS bytes, its casts
// and date-time functions, LIKE by the pattern engine, and the errors it raises.
#pragma once
#include "sql_expr.h"

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;

namespace msqlite {

// Raises an engine error inside a function: "[SSSSS/N] text" (engine_error() reads it back).
void raise_engine_error(sqlite3_context *c, const char *sqlstate, int native, const std::string &text);
// The database error text of a native error number.
std::string native_text(int native);

// What compiling a LIKE pattern (with its escape text, ANSI form) raises in the engine; none
// when it compiles.
std::optional<EngineError> like_pattern_fault(bool ansi, std::string_view pattern,
                                              const std::optional<std::string> &escape);
void register_like_functions(sqlite3 *db);

}  // namespace msqlite
