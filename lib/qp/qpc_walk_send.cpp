// Walk mode 7: a view's conditions in the byte form of view messages. The context holds the
// view and the stream; every step answers 0, or -1 once a byte could not be written or an
// operand has no form in the message (the body then fails as a whole).
#include "qp_oper.h"
#include "qpc_eval.h"
#include "qpc_view_messages.h"
#include "qpc_view_stream.h"
#include "qpc_walk_modes.h"

namespace {

// Writes condition trees in prefix order: an operator's code first, then its operands.
// put_where_expression sends an array of conditions and put_operand a single operand; both put the
// view and the stream in a context that the recursive steps share. Host variables and subquery
// views are sent as positions in the view's arrays, so those arrays must be filled before sending
// and keep their order. A failing step does not take back bytes already written.
DbView *view_of(const WalkContext *ctx) { return static_cast<DbView *>(ctx->first); }
Stream *stream_of(const WalkContext *ctx) { return static_cast<Stream *>(ctx->second); }

// QPN_LEAF tells what child points to, a QpExpr when set and a nested list when not, so the casts
// depend on it.
int send_element(QpExprNode *n, WalkContext *ctx) {
    return (n->flags & QPN_LEAF) ? do_on_expr(static_cast<QpExpr *>(n->child), WALK_SEND, ctx, 0)
                                 : do_on_expr_node(static_cast<QpExprNode *>(n->child), WALK_SEND, ctx, 0);
}

int send_list(QpExprNode *list, WalkContext *ctx, int) {
    Stream *s = stream_of(ctx);
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        // The operator precedes every element but the last: a AND b AND c goes out as AND a AND b
        // c, then OP_END_LIST. A single element is followed by the end code alone.
        if (n->next != nullptr && dbv_put_code(s, (n->flags & QPN_AND) ? OP_AND : OP_OR) != 0) return -1;
        if (send_element(n, ctx) != 0) return -1;
    }
    return dbv_put_code(s, OP_END_LIST);
}

int send_optional(QpOperand *op, WalkContext *ctx) {
    // An absent operand still takes its place, because no operand count is sent with an
    // expression.
    if (op == nullptr) return dbv_put_code(stream_of(ctx), OP_NOP);
    return do_on_operand(op, WALK_SEND, ctx, 0);
}

int send_expr(QpExpr *expr, WalkContext *ctx, int) {
    if (dbv_put_code(stream_of(ctx), expr->oper) != 0) return -1;
    if (send_optional(expr->first, ctx) != 0) return -1;
    return send_optional(expr->second, ctx);
}

int send_sub_expr(QpcSubexprRec *sub, WalkContext *ctx, int) {
    if (dbv_put_code(stream_of(ctx), sub->oper) != 0) return -1;
    if (send_optional(sub->first, ctx) != 0 || send_optional(sub->second, ctx) != 0) return -1;
    // Only OP_INDEX has a third and fourth operand in the message; for other operators the form
    // ends after two.
    if (sub->oper != OP_INDEX) return 0;
    if (send_optional(sub->second_index, ctx) != 0) return -1;
    return send_optional(sub->size, ctx);
}

int list_length(const QpOperandList *list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

int send_operand_list(const QpOperandList *list, WalkContext *ctx) {
    // The count includes null elements, which the loop below sends as OP_NOP, so the count and
    // what follows it agree.
    if (dbv_put_code(stream_of(ctx), QPC_COMBINED) != 0 || dbv_put_bu1(stream_of(ctx), list_length(list)) != 0)
        return -1;
    for (; list != nullptr; list = list->next)
        if (send_optional(list->operand, ctx) != 0) return -1;
    return 0;
}

// The position of a subquery among the view's subquery views, -1 when it has none there.
int subquery_view_position(const DbView *view, const QpcQuery *query) {
    // Views are matched by their eval pointer in a null-terminated array, and positions count from
    // 0. A query without views answers -1 before its eval is read.
    if (view->subquery_views == nullptr || query->views == nullptr) return -1;
    for (int j = 0; view->subquery_views[j] != nullptr; ++j)
        if (view->subquery_views[j] == query->views->eval) return j;
    return -1;
}

int send_subquery(QpOperand *op, WalkContext *ctx) {
    DbView *view = view_of(ctx);
    Stream *s = stream_of(ctx);
    int position = subquery_view_position(view, op->val.query);
    // A plain subquery whose view is already in the list is sent as a position as well; one that
    // is not listed goes out in full through put_subquery. A QPC_SUBQ_VIEW has no such second
    // form, so a missing position fails the message.
    if (op->kind == QPC_SUBQ_VIEW || position >= 0) {
        if (position < 0) {
            walk_illegal_combination(__FILE__, __LINE__, WALK_SEND, op->kind);
            return -1;
        }
        return dbv_put_code(s, QPC_SUBQ_VIEW) != 0 ? -1 : dbv_put_bu1(s, position);
    }
    return put_subquery(view, op->val.query, s);
}

int send_operand(QpOperand *op, WalkContext *ctx, int) {
    DbView *view = view_of(ctx);
    Stream *s = stream_of(ctx);
    switch (op->kind) {
        case QP_STRING:
        case QP_LONG:
        case QP_DOUBLE:
        case QP_SET:
            return dbv_send_value(op, s);
        case QPC_COL:
            return put_column_from_query(view, s, op->val.col, -1);
        case QPC_HAVING:
            // The driver knows the functions of output columns, not the select items' codes.
            return put_column_from_query(view, s, op->val.having->col,
                                         map_qpc_to_dbv_func(op->val.having->func, op->val.having->col));
        case QPC_COMPNR_TBL:
            return put_compnr_table(view, s, op->val.table);
        case QPC_HOSTVAR: {
            int position = -1;
            for (int i = 0; view->hostvars != nullptr && view->hostvars[i] != nullptr; ++i)
                if (view->hostvars[i] == op->val.hostvar) position = i;
            // A variable the view does not list leaves the switch for the trace and the -1 below.
            if (position < 0) break;
            return dbv_put_code(s, QPC_HOSTVAR) != 0 ? -1 : dbv_put_bu1(s, position);
        }
        case QP_COMPNR_OPER:
            if (dbv_put_code(s, QP_COMPNR_OPER) != 0) return -1;
            return send_optional(op->val.compnr->operand, ctx);
        case QPC_COMB_COL:
            // A combined column is sent as the list of its children, in the same form as
            // QPC_COMBINED; its own column is not sent.
            return send_operand_list(op->val.comb_col->children, ctx);
        case QPC_COMBINED:
            return send_operand_list(op->val.list, ctx);
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW:
            return send_subquery(op, ctx);
        case QP_SUBEXPR:
            return do_on_sub_expr(op->val.subexpr, WALK_SEND, ctx, 0);
        default:
            break;
    }
    walk_illegal_combination(__FILE__, __LINE__, WALK_SEND, op->kind);
    return -1;
}

}  // namespace

const WalkSteps walk_send_steps = {send_list, send_expr, send_sub_expr, send_operand};

// Three conditions go out as AND c1 AND c2 c3 OP_END_LIST OP_END_EXPR, one as c1 OP_END_EXPR, and
// a null or empty array as OP_END_EXPR alone.
int put_where_expression(DbView *view, QpExprNode **conditions, Stream *stream) {
    WalkContext ctx{view, stream};
    int count = 0;
    for (QpExprNode **c = conditions; c != nullptr && *c != nullptr; ++c) {
        ++count;
        if (c[1] != nullptr && dbv_put_code(stream, OP_AND) != 0) return -1;
        if (send_element(*c, &ctx) != 0) return -1;
    }
    // The list end belongs to the OP_AND codes written above, and a single condition has none.
    if (count > 1 && dbv_put_code(stream, OP_END_LIST) != 0) return -1;
    return dbv_put_code(stream, OP_END_EXPR);
}

// A null operand is sent as OP_NOP, and no OP_END_EXPR follows.
int put_operand(DbView *view, QpOperand *operand, Stream *stream) {
    WalkContext ctx{view, stream};
    return send_optional(operand, &ctx);
}
