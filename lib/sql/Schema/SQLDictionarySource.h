// What the schema layer reads of the data dictionary: a table's record with its columns.
// The installation's dictionary answers unless another source is installed (tests do).
#pragma once

#include "sql/include/SQLBasicTypes.h"

struct SQLDDColumn {
    const char *name;                      // the column part of the name, without the table
    int type;                              // dictionary type code
    int length;                            // total length in the row (all elements)
    int depth;                             // number of array elements, 1 for a single value
    int flags;                             // 0x40 index column, 0x200 multi-language column
    int offset;                            // position in the row
    const SQLDDColumn *const *components;  // null-terminated; null when there are none
};

struct SQLDDTable {
    const char *name;
    const SQLDDColumn *const *columns;  // in the record's own order
    int columnCount;
    const SQLDDColumn *refCounters[2];  // the two reference-counter columns, null when absent
    const SQLDDColumn *rcdUtc;          // the stored row time stamp, null when absent
};

class SQLDictionarySource {
public:
    virtual ~SQLDictionarySource() = default;
    // The record of a table, or null when the dictionary does not know it; the record stays
    // valid for the rest of the process.
    virtual const SQLDDTable *FindTable(const char *name) = 0;
    // True when table has an index of that number.
    virtual Bool HasIndex(const char *table, int number) = 0;
    // Value of an enumeration constant (domain.constant); false when unknown.
    virtual Bool EnumValue(const char *text, int *value) = 0;
    // Physical company number of a table's logical one; a table without a mapping keeps it.
    virtual int MapCompnr(const char *table, int compnr) = 0;

    // The installed source, else the installation's data dictionary (SQLQpdDictionary); not owned.
    static SQLDictionarySource *Instance();
    static void SetInstance(SQLDictionarySource *source);
};
