// What native column references and named tables read of the driver dictionary's records.
// The in-process driver library fills them; the engine only reads them.
#pragma once

#include "sql/RowSource/SQLRSDbsColumn.h"

// 1 plus the records of the chain from first on that carry the continuation flag.
int SQLRSNatChainCount(const _dbs_column *first);

// A table with multi-language columns: its language table holds, per row and language
// other than the first, the row's key and the language code.
struct _dbs_table {
    const char *languageTable;
    const char *keyColumn;
    const char *languageColumn;
};
