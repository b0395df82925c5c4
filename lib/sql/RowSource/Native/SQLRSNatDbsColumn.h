// The driver dictionary's records that native column references and named tables read.
// The in-process driver library fills them; the engine only reads them.
#pragma once

// One native column. The records of a logical column stored in several native columns
// lie consecutively; each but the last carries the continuation flag.
struct _dbs_column {
    char name[64];  // the native name; it begins the record
    unsigned short flags;
    const _dbs_column *indicator;  // of a multi-language column: its indicator record
};

constexpr unsigned short kDbsColumnContinues = 8;

// 1 plus the records of the chain from first on that carry the continuation flag.
int SQLRSNatChainCount(const _dbs_column *first);

// A table with multi-language columns: its language table holds, per row and language
// other than the first, the row's key and the language code.
struct _dbs_table {
    const char *languageTable;
    const char *keyColumn;
    const char *languageColumn;
};
