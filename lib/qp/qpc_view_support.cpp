// Small pieces the view builder shares: blocks under the evaluation id, the conditions of a
// query level, the evaluation view's condition list and the columns every table has.
#include <cstring>

#include "al_1/kfx_errno.h"
#include "qp_oper.h"
#include "qpc_conditions.h"
#include "qpc_optimise.h"
#include "qpc_select.h"
#include "qpc_tables.h"
#include "qpc_view_build.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"

namespace {

constexpr int kNoMemory = 501;

}  // namespace

// The block comes zeroed and belongs to the evaluation id of Qpc_top, so Qpc_top must be set. A
// null result has already put the error in kfx_errno, and callers only pass the failure on.
void *view_alloc(long size) {
    void *block = mal_allocater(size, MAL_ID | MAL_ZERO, Qpc_top->eval_mal_id);
    if (block == nullptr) kfx_errno = kNoMemory;
    return block;
}

QpExprNode *view_conditions_of(const QpcQuery *query) { return optimiser_conditions(query); }

// Links a copy, because the source node's next pointer still holds its own list together. The
// child is shared with the source, not copied, so it must live as long as the evaluation view.
int append_eval_condition(EvalView *eval, const QpExprNode *condition) {
    QpExprNode *copy = get_new_expr_node(Qpc_top->eval_mal_id);
    if (copy == nullptr) {
        kfx_errno = kNoMemory;
        return -1;
    }
    // The copy joins an AND list whatever list it came from. QPN_LEAF survives the mask, since it
    // tells whether child is a QpExpr or a nested list.
    copy->flags = static_cast<uint8_t>((condition->flags & ~(QPN_AND | QPN_OR | QPN_IN_VIEW)) | QPN_AND);
    copy->cost = condition->cost;
    copy->child = condition->child;
    QpExprNode **tail = &eval->conditions;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    return 0;
}

int append_eval_operand_condition(EvalView *eval, int kind, void *target, int oper) {
    auto *op = static_cast<QpOperand *>(view_alloc(sizeof(QpOperand)));
    auto *expr = static_cast<QpExpr *>(view_alloc(sizeof(QpExpr)));
    if (op == nullptr || expr == nullptr) return -1;
    op->kind = static_cast<int16_t>(kind);
    op->val.ptr = target;
    expr->first = op;
    expr->oper = static_cast<int16_t>(oper);
    // A stack node is enough here because append_eval_condition copies it; only the operand and
    // the expression it points to must last.
    QpExprNode leaf{};
    leaf.flags = QPN_LEAF | QPN_AND;
    leaf.child = expr;
    return append_eval_condition(eval, &leaf);
}

QpcCol *compnr_col_of(QpcTable *table) {
    _dd_column *c = ddcolumn_by_ddtable(table->dd, "_compnr");
    return c != nullptr ? qpc_column(table, c) : nullptr;
}

QpcCol *dummy_col_of(QpcTable *table) {
    _dd_column *c = get_dummy_col_for_table(table);
    return c != nullptr ? qpc_column(table, c) : nullptr;
}

// Climbs the parents of the second argument, so that one is the inner query. A query counts as its
// own subquery.
int is_subquery(const QpcQuery *query, const QpcQuery *other) {
    for (const QpcQuery *q = other; q != nullptr; q = q->parent)
        if (q == query) return 1;
    return 0;
}

// Looks at the query itself first and then at its ancestors; views is tested because a query has
// none before its first optimisation.
int depending_db_view(const QpcQuery *query) {
    for (const QpcQuery *q = query; q != nullptr; q = q->parent)
        if (q->views != nullptr && q->views->db_views != nullptr) return 1;
    return 0;
}
