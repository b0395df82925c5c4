// The order in which a classic query's tables are read: level by level, the tables that
// wait for nothing first, cheapest first.
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qp_trace.h"
#include "qpc_dependency_conflict.h"
#include "qpc_optimise.h"
#include "qpd/qpd.h"

namespace {

constexpr uint8_t kPlaced = 99;
constexpr int kAllPlaced = 98;
constexpr int kNoCost = 9999;
constexpr int kCostFailed = -2;

uint8_t &cell(TableMatrix *m, int row, int column) { return m->cells[row * m->n + column]; }

void dump_matrix(const TableMatrix *m) {
    qpdump(0, "Table      Nr Id Cst Dep |");
    for (int j = 0; j < m->n; ++j) qpdump(0, " %2d |", j);
    qpdump(0, "\n---------- -- -- --- --- +");
    for (int j = 0; j < m->n; ++j) qpdump(0, "----+");
    qpdump(0, "\n");
    for (int i = 0; i < m->n; ++i) {
        const QpcTable *t = m->entries[i].table;
        if (std::strcmp(t->name, t->dd->name) == 0)
            qpdump(0, "(%-8s)", t->dd->name);
        else
            qpdump(0, "%-10.10s", t->name);
        qpdump(0, " %2d %2d %3d %3d |", i, t->order, t->cost, m->entries[i].state);
        for (int j = 0; j < m->n; ++j) qpdump(0, " %2d |", m->cells[i * m->n + j]);
        qpdump(0, "\n");
    }
}

void trace_matrix(const char *title, const TableMatrix *m) {
    if (!(Qpc_debug & QP_TRACE_DEPENDENCIES)) return;
    qpdump(0, "%s", title);
    dump_matrix(m);
}

// Each unplaced table's state becomes its strongest remaining dependency; the weakest of
// those states, or kAllPlaced.
int calc_dependency(TableMatrix *m) {
    int least = kAllPlaced;
    for (int i = 0; i < m->n; ++i) {
        if (m->entries[i].state == kPlaced) continue;
        uint8_t strongest = 0;
        for (int j = 0; j < m->n; ++j)
            if (cell(m, i, j) > strongest) strongest = cell(m, i, j);
        m->entries[i].state = strongest;
        if (strongest < least) least = strongest;
    }
    return least;
}

// The query's ORDER BY is a list of plain columns of the table alone.
bool orderby_on_table(const QpcTable *t) {
    const QpcOrderBy *o = t->query->order_by;
    if (o == nullptr) return false;
    for (; o != nullptr; o = o->next) {
        const QpcSelPart *item = o->item;
        if ((item->flags & QSEL_AGGR_MASK) != 0 || (item->flags & QSEL_KIND_MASK) != QSEL_COLUMN) return false;
        if (item->column == nullptr || static_cast<const QpcCol *>(item->column)->table != t) return false;
    }
    return true;
}

// The matrix index of the cheapest unplaced table in that state, -1 when there is none, or
// kCostFailed after a reported misuse; of equal costs the first wins unless a later one
// carries the whole ORDER BY.
int get_cheapest_table(QpcQuery *top, TableMatrix *m, int state) {
    int best = -1, lowest = kNoCost;
    for (int i = 0; i < m->n; ++i) {
        if (m->entries[i].state == kPlaced || m->entries[i].state != state) continue;
        QpcTable *t = m->entries[i].table;
        int cost = calc_table_cost(top, t);
        if (cost < 0) return kCostFailed;
        if (cost < lowest) {
            lowest = cost;
            best = i;
        } else if (cost == lowest && orderby_on_table(t)) {
            if (Qpc_debug & QP_TRACE_DEPENDENCIES)
                qpdump(0, "Order by defined on table %s; handle this table first\n", t->name);
            best = i;
        }
    }
    return best;
}

// Places the table at the level: nothing waits for it any more.
void handle_table(TableMatrix *m, int index, int round) {
    QpcTable *t = m->entries[index].table;
    t->order = static_cast<int16_t>(round);
    t->flags |= QTBL_PLACED;
    m->entries[index].state = kPlaced;
    for (int i = 0; i < m->n; ++i) cell(m, i, index) = 0;
    if (Qpc_debug & QP_TRACE_DEPENDENCIES) {
        qpdump(0, "New Matrix after handling Table: %s\n", t->name);
        dump_matrix(m);
    }
}

int sort_tables(QpcQuery *top, TableMatrix *m) {
    for (int round = 0;;) {
        const int state = calc_dependency(m);
        if (state == kAllPlaced) return 0;
        if (state == 0) {
            ++round;
            int i;
            while ((i = get_cheapest_table(top, m, 0)) >= 0) handle_table(m, i, round);
            if (i == kCostFailed) break;
        } else if (state == DEP_JOIN || state == DEP_FIXED_ORDER) {
            int i = get_cheapest_table(top, m, state);
            if (i == kCostFailed) break;
            if (i < 0) {
                kfx_errno = 215;
                LOG_MESG("Illegal", 0, "No cheapest table");
                return -1;
            }
            handle_table(m, i, ++round);
        } else {
            if (output_dependency_conflict(m, state) == 0) kfx_errno = 301;
            return -1;
        }
    }
    kfx_errno = 301;
    return -1;
}

// After an ordering that failed with some tables placed, their order numbers are levels, no
// longer matrix numbers: every table gets its number back and the dependencies recorded at
// parse time are replayed, so that the ordering starts afresh.
void restart_ordering(TableMatrix *m) {
    std::memset(m->cells, 0, static_cast<size_t>(m->n) * static_cast<size_t>(m->n));
    for (int i = 0; i < m->n; ++i) {
        m->entries[i].table->order = static_cast<int16_t>(i);
        m->entries[i].table->flags &= ~QTBL_PLACED;
        m->entries[i].state = 0;
    }
    for (int i = 0; i < Qpc_top->npending; ++i)
        set_dependency(m, Qpc_top->pending[i].table, Qpc_top->pending[i].other, Qpc_top->pending[i].strength);
}

}  // namespace

int reorder_tables(QpcQuery *query, TableMatrix *matrix) {
    if (matrix == nullptr) return 0;
    int placed = 0;
    for (int i = 0; i < matrix->n; ++i) placed += matrix->entries[i].state == kPlaced;
    if (placed == matrix->n) return 0;
    if (placed > 0) restart_ordering(matrix);
    trace_matrix("Initial Matrix\n", matrix);
    for (int i = 0; i < matrix->n; ++i)
        if (calc_table_dependency(query, matrix->entries[i].table) < 0) {
            kfx_errno = 301;
            return -1;
        }
    trace_matrix("After Calculating Dependencies\n", matrix);
    if (sort_tables(query, matrix) < 0) return -1;
    trace_matrix("After Ordering Tables\n", matrix);
    return 0;
}
