// The dictionary source over the installation's data dictionary (lib/qpd) and company map
// (lib/dbc): the source every schema reads unless another one is installed.
#pragma once

#include "sql/Schema/SQLDictionarySource.h"

// The process's source over ddtable, the tables' keys, dddomain_from_enum_keyw and the
// company map; a table's records are mirrored once and kept for the rest of the process.
SQLDictionarySource *SQLQpdDictionary();
