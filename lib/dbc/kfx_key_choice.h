// The choice of the index that best serves a list of columns (reference lookups and the
// classic processor ask it).
#pragma once

struct _dd_table;
struct _dd_column;
struct dd_key;

// Match kinds, best first.
enum KfxKeyMatch {
    KFX_KEY_UNIQUE = 1,      // a unique index whose columns all lead the list
    KFX_KEY_DUPLICATES = 2,  // an index with duplicates whose columns all lead the list
    KFX_KEY_PREFIX = 3,      // the whole list leads a longer index
    KFX_KEY_PARTIAL = 4,     // some leading columns of the list lead an index
    KFX_KEY_NONE = 5,
};

extern "C" {

// For the null-terminated columns: the match kind, the number of the columns the index
// serves and the index (index 1 when none serves). A single combined column "_index<n>"
// names index n. Returns 0.
int key_for_cols(const _dd_table *table, _dd_column *const *columns, int *kind, int *count, dd_key **index);

}  // extern "C"
