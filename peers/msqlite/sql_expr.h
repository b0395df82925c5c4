// Translation of a plan's search conditions and value expressions into SQLite SQL that gives
// the rows the SQL engine gives, and the output type of each expression as the engine derives
// it.
//
// Values in SQL, by engine type: INTEGER, DATE (day number) and INTERVAL_DAYS are SQLite
// integers in the 32-bit range; TIMESTAMP (UTC seconds) and INTERVAL_SECONDS SQLite integers;
// REAL a SQLite real (an integer-valued one may arrive as an integer); STRING the UXS bytes as
// TEXT; RAW a BLOB. NULL is SQL NULL. A condition is an SQL expression of 1 (TRUE), 0 (FALSE)
// or NULL (UNKNOWN); a WHERE keeps its TRUE rows as a filter does. An array value (depth above
// 1) and a multi-language value have no single SQL expression: they travel element by element.
//
// Errors:
// - a plan that breaks its grammar throws BadRequest (plan_reader.h);
// - what the driver cannot run as the engine would throws NotRunnable at translation;
// - a run-time error of the engine (division by zero, a failing cast, ...) is raised by the
//   functions of register_engine_functions with the message "[SSSSS/N] text": SQLSTATE,
//   native error and the engine's text; engine_error() takes it apart for the diagnostic
//   record.
#pragma once
#include "plan_reader.h"
#include "sql/include/SQLBasicTypes.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace msqlite {

// An engine type as a column descriptor carries it.
struct OutType {
    SQLType type = JSQL_UNDEFINED;
    uint32_t length = 0;
    int depth = 1;           // elements of an array value; 1 for a scalar
    bool multibyte = false;  // a string that may hold 4-byte UXS characters
    int variance = 1;        // string variance: 1 fixed, 2 fixed at execution, 3 variable
    SQLTruthValue nullable = TV_TRUE;
};

struct SqlExpr {
    std::string sql;  // the value (depth 1)
    OutType type;
    // An array value (type.depth > 1, or an ML_STRING by data language): the SQL of each
    // element in element order; `sql` is then empty.
    std::vector<std::string> elements;
    // ML_STRING only, per element: the SQL of its 5-byte language code (five blanks: the text
    // is in the language asked for). Empty: every element is in the language asked for.
    std::vector<std::string> languages;
    // The SQL may raise an engine error when it runs (an operator then evaluates it only when
    // the engine would).
    bool may_raise = false;
};

// A subquery's row source as a SELECT whose result columns are named o0, o1, ... in output
// order (element j of an array column: o<k>_<j>, from 1), with their types.
struct SqlQuery {
    std::string sql;
    std::vector<OutType> columns;
    // A query of one block without DISTINCT, set operation or grouping keys: its FROM and
    // WHERE clauses and the SQL of its columns, so that "SELECT item tail" gives the query's
    // rows of one column without a derived table. Empty `tail`: not such a query.
    std::string tail;
    std::vector<std::string> items;
    // The items are aggregates: the query gives one row, whatever the FROM holds.
    bool aggregate = false;
};

// What the caller gives the translation.
struct ExprScope {
    // A column of the row at relative level `level` (0 the fragment's current row, -1 the
    // enclosing query's row inside the fragment, ...), by its position in that row.
    std::function<SqlExpr(int level, int column)> column_ref;
    // A statement or outer-reference parameter: its id, type (length, depth) from the plan.
    std::function<SqlExpr(int32_t id, const OutType &type)> parameter_ref;
    // Reads a row-source plan (the subquery of EXISTS, IN or a scalar subquery) one level
    // further in.
    std::function<SqlQuery(PlanReader &)> subquery;
    // The data-language code (5 bytes) of a data-language number, for MLLangOf; empty when
    // the number has none.
    std::function<std::string(int language)> language_code;
    // text_content: the text of a text number in a language (a STRING whose first byte is the
    // language's code) for a company, read from the session's text table; unset: not run.
    std::function<SqlExpr(const SqlExpr &number, const SqlExpr &language, int32_t company)> text_content;
};

// What the driver cannot run as the engine would: answered as a diagnostic record.
struct NotRunnable : std::runtime_error {
    NotRunnable(std::string state, int native, const std::string &text)
        : std::runtime_error(text), sqlstate(std::move(state)), native(native) {}
    std::string sqlstate;
    int native;
};

SqlExpr translate_value(PlanReader &, ExprScope &);
// One search condition: SQL of 1, 0 or NULL that may stand as an operand of AND. SQLite stops
// AND and OR at a deciding operand only where it tests a condition (WHERE, ON, HAVING, CASE
// WHEN), which is where it belongs.
std::string translate_condition(PlanReader &, ExprScope &);

// A scalar value as a key of GROUP BY, DISTINCT and set operations: strings equal when
// blank-padded equal; NULLs form one group, as the engine's.
std::string equality_key(const SqlExpr &);
// A scalar value as a sort key: strings in the engine's collation, NULLs after the values
// ascending and before them descending. `key` is the value in its collation, `direction` the
// rest of the ORDER BY term.
struct SortKey {
    std::string key, direction;
    std::string text() const { return key + direction; }
};
SortKey order_key(const SqlExpr &, bool descending);

// The collation of string equality, order, grouping and the string key indexes: blank-padded,
// in the engine's order, strings of the same padded bytes alone equal.
inline constexpr const char *kStringCollation = "msq_str";

// `sql` as the operand of an operator: as it is when it is one name, literal, call or
// parenthesized whole, else in parentheses.
std::string sql_operand(const std::string &sql);
// Items joined by " AND " or " OR " (each item already binds at least as tightly), grouped in
// parentheses beyond a few so that SQLite's tree of the list stays shallow.
std::string sql_list(const std::vector<std::string> &items, const char *op);

// A type token of the plan (101 STRING ... 108 RAW) as its SQLType; throws on any other.
SQLType read_type(PlanReader &);

// The SQL literal of a text or of bytes.
std::string sql_text(std::string_view bytes);
std::string sql_blob(std::string_view bytes);

// The collation, functions and aggregates the translated SQL calls (once per connection).
void register_engine_functions(sqlite3 *db);

// An engine error raised inside SQLite: its SQLSTATE, native error and text.
struct EngineError {
    std::string sqlstate;
    int native = 0;
    std::string text;
};
// Takes apart an SQLite error message of the form the engine functions raise; none for any
// other message.
std::optional<EngineError> engine_error(const char *sqlite_message);

}  // namespace msqlite
