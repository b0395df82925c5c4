// The typed SQLite columns of a table as the SQL engine addresses it: one column per stored
// column, per array element and, for a multi-language column, per data language. The row image
// stays the stored truth; these columns are derived from it whenever a row is written.
#pragma once
#include "table_def.h"

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace msqlite {

struct SqlColumn {
    std::string name;  // c<i>, c<i>_<element> (1-based) or, language n > 0, c<i>_l<n>
    const char *type;  // INTEGER, REAL, TEXT or BLOB
    uint16_t column = 0;
    uint16_t offset = 0, size = 0;  // the element's bytes in the row
    uint8_t language = 0;           // 0: the table's own column; n: a column of the language view
};

// Every typed column of a table, in column order.
std::vector<SqlColumn> sql_columns(const TableDef &def);

// The SQLite type (INTEGER, REAL, TEXT or BLOB) of an element of `size` bytes of a column.
const char *element_type(const Column &c, uint16_t size);

// The number of data languages of a table's multi-language columns; 0 when it has none.
int data_languages(const TableDef &def);

// Binds a column's value out of a row image as its typed SQLite value (NULL beyond the row).
void bind_sql_value(sqlite3_stmt *s, int i, const SqlColumn &c, const std::vector<uint8_t> &row);

// A SELECT of the language form over `source` (a table or subquery with pk and the columns
// above): one row per row and data language 1..n-1, pk, lang and the language's columns under
// their language-0 names. Empty for a table without multi-language columns.
std::string language_select(const TableDef &def, const std::string &source);

// The indicator column of multi-language column i beside its text, in a native statement's
// language form: the language code the text carries, blank for a stored text (it is in the
// language asked for).
std::string language_indicator(size_t column);
// SELECT *, `extra`, then the indicator of each multi-language column, FROM `source` (the
// table's rows or their language form).
std::string indicated_select(const TableDef &def, const std::string &source, const std::string &extra);

}  // namespace msqlite
