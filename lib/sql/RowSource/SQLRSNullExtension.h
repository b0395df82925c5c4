// Making a delivered column NULL the way outer joins and null generators do: an ARRAY keeps
// its dimension with NULL elements, anything else becomes NULL.
#pragma once

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

inline void SQLNullExtend(SQLValueStore &store) {
    if (store.type != JSQL_ARRAY) {
        store.SetNull();
        return;
    }
    for (int i = 0; i < store.ElementCount(); ++i) store.Element(i).SetNull();
}

// A store that stands for a column of the descriptor before its first row.
inline void SQLInitialiseNullStore(SQLValueStore &store, const SQLColumnDescriptor *descriptor) {
    if (descriptor->depth < 2)
        store.SetNull();
    else
        store.SetDimension(descriptor->depth);
}
