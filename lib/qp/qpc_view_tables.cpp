// Which tables go into the view being built: from the next table to read, every table of
// its level on its driver, level after level while a whole level goes to that driver. A
// subquery's table joins only when its whole condition can run on the driver.
#include <vector>

#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_drivers.h"
#include "qpc_matrix.h"
#include "qpc_view_build.h"

namespace {

constexpr int32_t kInView = QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW;

// The tables of the query and of the queries nested in it, in matrix order.
std::vector<QpcTable *> candidates(QpcQuery *query) {
    std::vector<QpcTable *> tables;
    TableMatrix *matrix = Qpc_top->matrix;
    if (matrix == nullptr) {
        if (Qpc_top->top->tables != nullptr && is_subquery(query, Qpc_top->top)) tables.push_back(Qpc_top->top->tables);
        return tables;
    }
    for (int i = 0; i < matrix->n; ++i)
        if (is_subquery(query, matrix->entries[i].table->query)) tables.push_back(matrix->entries[i].table);
    return tables;
}

void take(QpcTable *table, QpcTable **tables, int &n) {
    table->flags |= QTBL_IN_CURRENT_VIEW;
    tables[n++] = table;
    tables[n] = nullptr;
}

}  // namespace

QpcTable *get_next_driver(int level, QpcQuery *query) {
    QpcTable *next = nullptr;
    for (QpcTable *t : candidates(query))
        if (!(t->flags & kInView) && t->order >= level && (next == nullptr || t->order < next->order)) next = t;
    return next;
}

QpExprNode *condition_with_subquery(QpcQuery *query, QpcQuery *subquery) {
    for (QpExprNode *n = view_conditions_of(query); n != nullptr; n = n->next)
        if (!(n->flags & QPN_IN_VIEW) && subq_in_expr_node(n, subquery)) return n;
    return nullptr;
}

int tables_for_driver(DriverEntry *driver, int level, QpcTable **tables, QpcQuery *query, QpExprNode **condition) {
    int n = 0;
    tables[0] = nullptr;
    *condition = nullptr;
    std::vector<QpcTable *> all = candidates(query);
    for (;;) {
        bool whole_level = true, others = false;
        for (QpcTable *t : all) {
            if (t->flags & kInView) continue;
            if (t->order != level) {
                others = others || t->order > level;
                continue;
            }
            if (is_unknown_driver(driver)) {
                take(t, tables, n);
                return n;
            }
            if (t->driver != driver) {
                whole_level = false;
                continue;
            }
            if (t->query != query) {
                QpExprNode *c = condition_with_subquery(query, t->query);
                if (c == nullptr || !chk_subquery_tables(c, driver)) {
                    if (c == nullptr) QP_ILLEGAL_CONDITION();
                    if (n == 0) {
                        *condition = c;
                        return 0;
                    }
                    whole_level = false;
                    continue;
                }
            }
            take(t, tables, n);
        }
        if (!whole_level || !others) return n;
        ++level;
    }
}

int subquery_special(QpcQuery *query, QpcTable *const *tables) {
    for (int i = 0; tables[i] != nullptr; ++i)
        if (tables[i]->query == query) return 0;
    return 1;
}
