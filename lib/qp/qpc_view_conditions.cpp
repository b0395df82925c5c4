// Where each top-level condition of a query level runs: in the database view that reads its
// last table, or in the client when it spans views or uses a subquery with views of its own.
#include <vector>

#include "al_1/kfx_errno.h"
#include "qp_oper.h"
#include "qp_types.h"
#include "qpc_view_build.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

// Decides for a query level which conditions go into the view being built and which the evaluation
// view checks, and turns subqueries into views of their own. Both passes over the condition list
// claim an element by setting QPN_IN_VIEW, so a condition is placed once, whichever pass reaches
// it first. make_subquery builds the views of the inner query and only then derives the operand
// for its value, because that operand's type comes from the finished evaluation view.
constexpr int kNoMemory = 501;

int count_views(const QpcQuery *query) {
    int n = 0;
    for (const DbView *v = query->views->db_views; v != nullptr; v = v->next) ++n;
    return n;
}

// The operand that carries a subquery's value to the conditions using it.
QpOperand *result_operand(QpcQuery *sub, int oper) {
    EvalView *eval = sub->views->eval;
    auto *op = static_cast<QpOperand *>(view_alloc(sizeof(QpOperand)));
    if (op == nullptr) return nullptr;
    if (oper == OP_EXISTS || oper == OP_NOT_EXISTS) {
        op->kind = QP_LONG;
        return op;
    }
    if (oper == OP_IN || oper == OP_NOT_IN) {
        op->kind = QP_SET;
        op->val.set = eval->result;
        return op;
    }
    int kind = 0, length = 0;
    if (eval->result != nullptr) {
        // The first column alone gives the type. The length covers all its elements: 3 elements of
        // 10 bytes make 30, and a string then gets 31 with its terminator.
        const RdsCol &c = eval->result->cols[0];
        kind = rdstype_to_qptype(c.type);
        length = c.len * c.count;
    } else if (sub->sel != nullptr && (sub->sel->flags & QSEL_AGGR_MASK) == QSEL_COUNT) {
        kind = QP_LONG;
    } else if (QpcCol *col = sub->sel != nullptr ? select_item_col(sub->sel) : nullptr; col && col->column) {
        kind = kfxtype_to_qpctype(col->column->type);
        length = col->column->size;
    }
    op->kind = static_cast<int16_t>(kind);
    if (kind == QP_STRING) op->val.str = static_cast<char *>(view_alloc(length + 1));
    if (kind == QP_DOUBLE) op->val.dbl = static_cast<QpDoubleRec *>(view_alloc(sizeof(QpDoubleRec)));
    if ((kind == QP_STRING || kind == QP_DOUBLE) && op->val.ptr == nullptr) return nullptr;
    return op;
}

}  // namespace

int expr_without_tables(QpcQuery *query, EvalView *eval) {
    for (QpExprNode *n = view_conditions_of(query); n != nullptr; n = n->next) {
        if (n->flags & QPN_IN_VIEW) continue;
        bool current = false;
        if (!assignable(n, &current)) continue;
        n->flags |= QPN_IN_VIEW;
        if (append_eval_condition(eval, n) != 0) return -1;
    }
    return 0;
}

int expr_per_view(QpcQuery *query, QpExprNode **out) {
    int count = 0;
    for (QpExprNode *n = view_conditions_of(query); n != nullptr; n = n->next) {
        if (n->flags & QPN_IN_VIEW) continue;
        bool current = false;
        // A condition on earlier views alone is assignable but not current; it stays unmarked
        // here, so expr_without_tables can still take it.
        if (!assignable(n, &current) || !current) continue;
        n->flags |= QPN_IN_VIEW;
        out[count++] = n;
    }
    // The caller's array needs one slot more than the conditions for this end mark.
    out[count] = nullptr;
    return count;
}

int make_subquery(QpOperand *operand, int oper, EvalView *destination) {
    QpcQuery *sub = operand->val.query;
    sub->views = static_cast<QueryViews *>(qpc_alloc(sizeof(QueryViews)));
    if (sub->views == nullptr) {
        kfx_errno = kNoMemory;
        return -1;
    }
    int kind = oper == OP_IN || oper == OP_NOT_IN ? QPC_VIEW_IN_SUBQUERY : QPC_VIEW_SUBQUERY;
    if (tables_for_view(sub, kind) != 0) return -1;
    EvalView *eval = sub->views->eval;
    if ((eval->result_operand = result_operand(sub, oper)) == nullptr) return -1;
    // A single database view fed by input groups is marked, which keeps re_init_subquery_views
    // from resetting it.
    if (count_views(sub) == 1 && sub->views->db_views->input_groups != nullptr) eval->flags |= EV_CORRELATED_SINGLE;
    sub->flags |= QQ_OPTIMISED;
    // Given a destination, the caller's operand stays unchanged and a condition of its own asks
    // for the value; without one, the operand itself becomes the subquery view, still pointing at
    // the inner query.
    if (destination != nullptr) return append_eval_operand_condition(destination, QPC_SUBQ_VIEW, sub, OP_SUBQUERY_EXPR);
    operand->kind = QPC_SUBQ_VIEW;
    return 0;
}
