// The dependency matrix and the dependencies recorded before it exists.
#include "qpc_matrix.h"

#include <cstring>

#include "qp_trace.h"

namespace {

constexpr int kPendingStep = 10;

// Keeps a dependency on the handle's list, grown 10 entries at a time.
int keep_pending(SqlId *id, QpcTable *table, QpcTable *other, int strength) {
    // The list is full, or not yet made when both counts are 0. A refused allocation returns
    // before anything is changed, so the entries gathered so far remain usable.
    if (id->npending == id->pending_cap) {
        int cap = id->pending_cap + kPendingStep;
        auto *grown = static_cast<PendingDependency *>(mal_allocater(static_cast<long>(sizeof(PendingDependency)) * cap,
                                                                     MAL_ID | MAL_ZERO | MAL_FREEABLE, id->mal_id));
        if (grown == nullptr) return -1;
        if (id->pending != nullptr) {
            std::memcpy(grown, id->pending, sizeof(PendingDependency) * static_cast<size_t>(id->npending));
            mal_free(id->pending);
        }
        id->pending = grown;
        id->pending_cap = static_cast<int16_t>(cap);
    }
    id->pending[id->npending++] = {table, other, static_cast<uint8_t>(strength)};
    return 0;
}

// Only raises, so the order of recording does not matter: strengths 2, 5 and 3 leave 5 in the
// cell.
void raise_cell(TableMatrix *matrix, const QpcTable *table, const QpcTable *other, int strength) {
    // Cells lie row by row. With n = 3, table order 1 and other order 2 meet in cell 1 * 3 + 2 =
    // 5; both orders must therefore still be the zero-based numbers that make_table_matrix gives.
    uint8_t &cell = matrix->cells[table->order * matrix->n + other->order];
    if (strength > cell) cell = static_cast<uint8_t>(strength);
}

}  // namespace

int set_dependency(TableMatrix *matrix, QpcTable *table, QpcTable *other, int strength) {
    if (Qpc_debug & QP_TRACE_DEPENDENCIES)
        qpdump(0, "Table '%s' depends on '%s' val %d\n", table->name, other->name, strength);
    // The same call serves before and after the matrix exists; make_table_matrix later replays
    // what is kept here.
    if (matrix == nullptr) return keep_pending(Qpc_top, table, other, strength);
    raise_cell(matrix, table, other, strength);
    return 0;
}

int make_table_matrix(SqlId *id) {
    int16_t n = 0;
    // The numbers run from 0 across all queries of the chain, because they serve as row and column
    // indexes.
    for (QpcQuery *q = id->top; q != nullptr; q = q->next)
        for (QpcTable *t = q->tables; t != nullptr; t = t->next) t->order = n++;
    // A single table has nothing to be ordered against: it gets its final order number 1 at once
    // and no matrix is made.
    if (n == 1) {
        id->top->tables->order = 1;
        return 0;
    }
    if (n == 0) return 0;
    auto *matrix = static_cast<TableMatrix *>(mal_allocater(sizeof(TableMatrix), MAL_ID | MAL_ZERO, id->mal_id));
    auto *cells = static_cast<uint8_t *>(mal_allocater(static_cast<long>(n) * n, MAL_ID | MAL_ZERO, id->mal_id));
    auto *entries = static_cast<TableMatrixEntry *>(
        mal_allocater(static_cast<long>(sizeof(TableMatrixEntry)) * n, MAL_ID | MAL_ZERO, id->mal_id));
    if (matrix == nullptr || cells == nullptr || entries == nullptr) return -1;
    matrix->n = n;
    matrix->cells = cells;
    matrix->entries = entries;
    for (QpcQuery *q = id->top; q != nullptr; q = q->next)
        for (QpcTable *t = q->tables; t != nullptr; t = t->next) entries[t->order].table = t;
    // The replay has to follow the numbering, since raise_cell finds its cell through the tables'
    // order.
    for (int i = 0; i < id->npending; ++i)
        raise_cell(matrix, id->pending[i].table, id->pending[i].other, id->pending[i].strength);
    // The handle sees the matrix only once it is filled; after a failed allocation its pointer is
    // unchanged.
    id->matrix = matrix;
    return 0;
}
