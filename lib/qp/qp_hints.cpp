// The hints record of a classic query.
#include "qp_hints.h"

#include <cstring>

#include "qp_list.h"

// Keeps the hints of one query in a single record, where the bit mask kinds tells which hints were
// given and the other fields hold their values. The adders that can fail set their bit last, so a
// failed call does not mark its hint as given. Strings, index entries and the record itself are
// allocated under the id stored in mal_id, and hints_destroy frees them piece by piece.
QpHints *hints_create(MalId id) {
    auto *h = static_cast<QpHints *>(mal_allocater(sizeof(QpHints), MAL_ID | MAL_ZERO | MAL_FREEABLE, id));
    if (h != nullptr) h->mal_id = id;
    return h;
}

void hints_destroy(QpHints *hints) {
    if (hints == nullptr) return;
    if (hints->index_hints != nullptr) {
        for (void *e = firstList(hints->index_hints); e != nullptr; e = nextList(hints->index_hints)) mal_free(e);
        destroyList(hints->index_hints);
    }
    if (hints->string != nullptr) mal_free(hints->string);
    mal_free(hints);
}

// Returns the mask bit and not 1: for HINT_STRING (5) a set bit gives 32, so test for nonzero.
int hints_is_added(const QpHints *hints, int kind) { return hints->kinds & (1 << kind); }
void hints_add(QpHints *hints, int kind) { hints->kinds |= 1 << kind; }

void hints_add_rds_full(QpHints *hints, int rows) {
    hints_add(hints, HINT_RDS_FULL);
    hints->rds_full = rows;
}

void hints_add_array_fetch(QpHints *hints, int on) {
    hints_add(hints, HINT_ARRAY_FETCH);
    hints->array_fetch = on ? 1 : 0;
}

void hints_add_array_size(QpHints *hints, int size) {
    hints_add(hints, HINT_ARRAY_SIZE);
    hints->array_size = size;
}

void hints_add_row_mode(QpHints *hints, int mode) {
    hints_add(hints, HINT_ROW_MODE);
    hints->row_mode = static_cast<uint8_t>(mode);
}

int hints_add_string(QpHints *hints, const char *text) {
    char *copy = mal_strsave(text, MAL_ID | MAL_FREEABLE, hints->mal_id);
    if (copy == nullptr) return -1;
    hints->string = copy;
    hints_add(hints, HINT_STRING);
    return 0;
}

void hints_add_ordered(QpHints *hints) { hints_add(hints, HINT_ORDERED); }
void hints_add_no_hints(QpHints *hints) { hints_add(hints, HINT_NO_HINTS); }

int hints_add_index(QpHints *hints, QpcTable *table, const uint8_t *numbers, int count, int direction) {
    if (hints->index_hints == nullptr && createList(&hints->index_hints, hints->mal_id) != 0) return -1;
    auto *e =
        static_cast<QpIndexHint *>(mal_allocater(sizeof(QpIndexHint), MAL_ID | MAL_ZERO | MAL_FREEABLE, hints->mal_id));
    if (e == nullptr) return -1;
    e->table = table;
    e->count = static_cast<uint8_t>(count);
    e->direction = static_cast<uint8_t>(direction);
    // The count must not exceed QP_MAX_INDEX_HINTS, the size of the index array.
    memcpy(e->index, numbers, static_cast<size_t>(count));
    // Until the list takes the entry nothing else points to it, so a failed insert frees it here.
    if (insertList(hints->index_hints, e) != 0) {
        mal_free(e);
        return -1;
    }
    hints_add(hints, HINT_INDEX);
    return 0;
}
