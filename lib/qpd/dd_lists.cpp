// Column lists: combined columns expanded into their stored children, an index's columns,
// and a table's stored columns in row order.
#include <algorithm>
#include <cstring>

#include "al_1/mal.h"
#include "qpd/dd_access.h"

namespace {

constexpr int kMaxDepth = 16;
constexpr int kFreeableZeroed = 0x32;

// Collects on the stack, so an allocation can wait until the final count is known. Columns beyond
// DD_LIST_MAX are not taken in.
struct WorkList {
    _dd_column *entries[DD_LIST_MAX];
    int count = 0;
    void add(_dd_column *c) {
        if (count < DD_LIST_MAX) entries[count++] = c;
    }
};

// A combined column is replaced by its children in place, and its own DDC_NOT_STORED flag is not
// looked at; the children's flags decide. A column reached twice is listed twice.
void expand(WorkList &work, _dd_column *const *columns, int depth) {
    if (columns == nullptr || depth > kMaxDepth) return;
    for (int i = 0; columns[i] != nullptr && i < DD_LIST_MAX; ++i) {
        _dd_column *c = columns[i];
        if (c->type == DD_COMBINED)
            expand(work, c->children, depth + 1);
        else if (!(c->flags & DDC_NOT_STORED))
            work.add(c);
    }
}

// The work list into buffer, or into a new block when buffer is null.
_dd_column **deliver(const WorkList &work, _dd_column **buffer) {
    // The extra entry is for the closing null. A caller's own buffer needs that room too, up to
    // DD_LIST_MAX + 1 pointers.
    if (buffer == nullptr) {
        buffer = static_cast<_dd_column **>(
            mal_allocater(static_cast<long>((work.count + 1) * sizeof(_dd_column *)), kFreeableZeroed));
        if (buffer == nullptr) return nullptr;
    }
    std::copy(work.entries, work.entries + work.count, buffer);
    buffer[work.count] = nullptr;
    return buffer;
}

}  // namespace

extern "C" _dd_column **list_all_columns(_dd_column **buffer, _dd_column *const *columns) {
    WorkList work;
    expand(work, columns, 0);
    return deliver(work, buffer);
}

extern "C" _dd_column **list_column_columns(_dd_column *column, _dd_column **buffer) {
    // A list on the stack is enough, since its entries are copied out and the list itself is not
    // kept.
    _dd_column *one[2] = {column, nullptr};
    return list_all_columns(buffer, column != nullptr ? one : nullptr);
}

extern "C" _dd_column **list_index_columns(const _dd_table *table, int nr, _dd_column **buffer) {
    dd_key *key = key_desc(table, nr);
    // An unknown key number returns null and leaves buffer untouched, whereas a key without stored
    // columns gives an empty list.
    if (key == nullptr) return nullptr;
    return list_all_columns(buffer, key->parts);
}

extern "C" _dd_column **sort_columns_by_offset(const _dd_table *table, _dd_column **buffer) {
    WorkList work;
    for (int i = 0; table != nullptr && i < table->ncolumns; ++i) {
        _dd_column *c = &table->columns[i];
        if (c->type != DD_COMBINED && !(c->flags & DDC_NOT_STORED)) work.add(c);
    }
    // table->columns is in name order, so row order has to be made here. Columns with equal
    // offsets come in no fixed order.
    std::sort(work.entries, work.entries + work.count,
              [](const _dd_column *a, const _dd_column *b) { return a->offset < b->offset; });
    return deliver(work, buffer);
}

extern "C" int get_nr_columns(_dd_column *const *columns) {
    int n = 0;
    while (columns != nullptr && columns[n] != nullptr) ++n;
    return n;
}
