// Choosing an index for a column list: the first unique index that the list covers wins at
// once; otherwise the lowest match kind, and among prefixes the longest.
#include "dbc/kfx_key_choice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qpd/qpd.h"

namespace {

// Compares the expanded columns of each index with the given list, position by position from the
// first. An index named by a single combined column ends the search before it starts; otherwise
// key_for_cols keeps the best candidate so far in the caller's kind, count and index.
constexpr const char kIndexPrefix[] = "_index";

std::vector<_dd_column *> expanded(const dd_key *key) {
    std::vector<_dd_column *> columns(static_cast<size_t>(DD_LIST_MAX) + 1);
    list_all_columns(columns.data(), key->parts);
    columns.resize(static_cast<size_t>(get_nr_columns(columns.data())));
    return columns;
}

const char *column_part(const _dd_column *c) {
    const char *point = std::strchr(c->name, '.');
    return point ? point + 1 : c->name;
}

// The index a single combined "_index<n>" column names, or null.
dd_key *named_index(const _dd_table *table, _dd_column *const *columns) {
    if (!columns[0] || columns[1] || columns[0]->type != DD_COMBINED) return nullptr;
    const char *part = column_part(columns[0]);
    if (std::strncmp(part, kIndexPrefix, sizeof kIndexPrefix - 1) != 0) return nullptr;
    // "_index2" gives 2. When key_desc finds no such index, key_for_cols goes on with the ordinary
    // search.
    return key_desc(table, std::atoi(part + sizeof kIndexPrefix - 1));
}

}  // namespace

extern "C" int key_for_cols(const _dd_table *table, _dd_column *const *columns, int *kind, int *count, dd_key **index) {
    if (dd_key *key = named_index(table, columns)) {
        *count = static_cast<int>(expanded(key).size());
        *kind = key->dupl ? KFX_KEY_DUPLICATES : KFX_KEY_UNIQUE;
        *index = key;
        return 0;
    }
    int n = get_nr_columns(columns);
    *kind = KFX_KEY_NONE;
    *count = 0;
    *index = key_desc(table, 1);
    for (int i = 0; i < table->nkeys && n > 0; ++i) {
        dd_key *key = &table->keys[i];
        std::vector<_dd_column *> parts = expanded(key);
        // An index with another first column is of no use; skipping it also means that k below is
        // at least 1.
        if (parts.empty() || parts[0] != columns[0]) continue;
        // For the list a, b, c an index on a, b, c, d gives k = 3, a prefix; one on a, c gives k =
        // 1, a partial match.
        int k = 0;
        while (k < static_cast<int>(parts.size()) && k < n && parts[static_cast<size_t>(k)] == columns[k]) ++k;
        int found, served;
        if (k == static_cast<int>(parts.size())) {
            if (!key->dupl) {
                *kind = KFX_KEY_UNIQUE;
                *count = n;
                *index = key;
                return 0;
            }
            found = KFX_KEY_DUPLICATES;
            served = n;
        } else {
            found = k == n ? KFX_KEY_PREFIX : KFX_KEY_PARTIAL;
            served = k;
        }
        // Length breaks ties only among prefix or partial matches; otherwise the earlier index of
        // equal kind stays.
        bool longer = found == *kind && (found == KFX_KEY_PREFIX || found == KFX_KEY_PARTIAL) && served > *count;
        if (found < *kind || longer) {
            *kind = found;
            *count = served;
            *index = key;
        }
    }
    return 0;
}
