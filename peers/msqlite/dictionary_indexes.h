// The SQLite indexes that follow a table's dictionary: one per dictionary index over its
// typed columns in key order (the primary key appended where duplicates are allowed, so that
// the index order is the order the client reads in), and one over the referencing columns of
// every reference the table makes (its parents' lookups of children use it).
#pragma once
#include "table_def.h"

#include <string>
#include <vector>

namespace msqlite {

// CREATE INDEX statements on the data table `data_table` (quoted names, IF NOT EXISTS).
std::vector<std::string> dictionary_index_sql(const TableDef &def, const std::string &data_table);
// The one of index `nr`; empty when the dictionary has no such index.
std::string dictionary_index_sql(const TableDef &def, const std::string &data_table, uint8_t nr);
// CREATE INDEX statements over the referencing columns of every reference the table makes, on
// `table`, each followed by the `trailing` columns (a session's pending rows: ", pid, sess").
std::vector<std::string> reference_index_sql(const TableDef &def, const std::string &table,
                                             const std::string &trailing);
// The name of the index of dictionary index `nr`.
// An index of a file from before strings had one collation, over that collation instead.
std::string recollated_index_sql(const std::string &sql);
std::string dictionary_index_name(const std::string &data_table, uint8_t nr);

}  // namespace msqlite
