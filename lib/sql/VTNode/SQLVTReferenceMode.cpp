// Reading a reference's clear/unref mode from the data dictionary.
#include "sql/VTNode/SQLVTReferenceMode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qpd/dd_access.h"
#include "qpd/dd_load.h"
#include "qpd/dd_records.h"
#include "sql/Exception/SQLException.h"

namespace {

// "table   .column": the dictionary's full column name.
std::string FullName(const char *table, const char *column) {
    // The table part is cut or padded to eight characters, so "abc" and "x" give "abc", five
    // blanks and ".x". The comparison with the dictionary's entry names below relies on this
    // layout.
    char name[DD_FULL_NAME_LEN + 1];
    std::snprintf(name, sizeof name, "%-8.8s.%s", table, column);
    return name;
}

// True when the index column's parts are the columns of the primary key, in key order.
Bool IndexIsPrimaryKey(const _dd_table *table, const char *indexName) {
    _dd_column *index = ddcolumn(FullName(table->name, indexName).c_str());
    dd_key *key = key_desc(table, 1);
    // A missing index column or a table without a primary key counts as no match, so the caller
    // answers None.
    if (index == nullptr || key == nullptr) return false;
    // Both lists end with a null pointer, which is what the extra slot is for and what stops the
    // loop below.
    _dd_column *indexParts[DD_LIST_MAX + 1];
    _dd_column *keyParts[DD_LIST_MAX + 1];
    if (!list_column_columns(index, indexParts) || !list_all_columns(keyParts, key->parts)) return false;
    int i = 0;
    for (; indexParts[i] && keyParts[i]; ++i)
        if (std::strcmp(indexParts[i]->name, keyParts[i]->name) != 0) return false;
    // Both lists must end together: an index over (a, b) does not match a key over (a, b, c),
    // although the compared parts agree.
    return indexParts[i] == nullptr && keyParts[i] == nullptr;
}

}  // namespace

SQLUnrefMode SQLVTUnrefModeFromDD(const char *fromTable, const char *fromColumn, const char *referencedTable,
                                  const char *indexName) {
    const _dd_table *table = ddtable(referencedTable);
    if (table == nullptr) return SQL_UNREF_NONE;
    // Without an index name there is nothing to compare; createReferences passes null when the
    // reference names just a table.
    if (indexName && !IndexIsPrimaryKey(table, indexName)) return SQL_UNREF_NONE;
    const std::string from = FullName(fromTable, fromColumn);
    // The first entry whose name equals the padded full name decides the mode.
    for (int i = 0; i < table->nrefc_entries; ++i) {
        const dd_refc_entry &entry = table->refc_entries[i];
        if (from != entry.f_name) continue;
        switch (entry.flag & DDR_CHECK_MASK) {
            case 1:
                return SQL_UNREF_SETUNREF;
            case 2:
                return SQL_UNREF_CLEARUNREF;
            case 3:
                return SQL_UNREF_CLEAR;
            default:
                throw SQLException("QP999", 0,
                                   SQLString("Unexpected reference mode 0 of '") + SQLString(entry.f_name) +
                                       SQLString("' in the data dictionary of table '") + SQLString(table->name) +
                                       SQLString("'"));
        }
    }
    // For a reference of mode Auto, createReferences turns this None into SetUnref.
    return SQL_UNREF_NONE;
}
