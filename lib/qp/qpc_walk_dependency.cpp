// Walk mode 2: what a table must wait for under its query's conditions, recorded in the
// current handle's matrix.
#include <initializer_list>

#include "qp_hints.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_walk_modes.h"

namespace {

// Turns conditions into waiting entries in Qpc_top->matrix. calc_table_dependency starts the walk;
// the kind of condition picks a strength, which travels down as the argument a until a column or
// subquery passes it to set_dependency. A column met with strength 0 records nothing. The walk
// asks mode 3 which side of a condition mentions the examined table, and a negative answer ends it
// as a failure.
QpcTable *examined(const WalkContext *ctx) { return static_cast<QpcTable *>(ctx->first); }
const QpcQuery *walked(const WalkContext *ctx) { return static_cast<const QpcQuery *>(ctx->second); }

int walk(QpOperand *op, WalkContext *ctx, int strength) {
    return op != nullptr ? do_on_operand(op, WALK_DEPENDENCY, ctx, strength) : 0;
}

// Looks inside sub-expressions and subqueries too, unlike oper_used_for_dep, which answers 0 for
// both.
int uses_table(QpOperand *op, WalkContext *ctx) {
    return op != nullptr && do_on_operand(op, WALK_USES_TABLE, ctx, 0) != 0;
}

int dependency_list(QpExprNode *list, WalkContext *ctx, int a) {
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        int r = walk_element(n, WALK_DEPENDENCY, ctx, a);
        if (r < 0) return -1;
    }
    return 0;
}

// A comparison ties the table to what stands on the other side of its own column.
int comparison(QpExpr *expr, WalkContext *ctx, int a) {
    // Each side is walked with the strength the other side earned. With t examined, t.x = s.y
    // walks s.y with DEP_JOIN, so t waits for s; t.x itself is walked with a, which is 0 at the
    // outer level and records nothing.
    const bool own_query = walked(ctx) == examined(ctx)->query;
    int strength = own_query && oper_used_for_dep(expr->first, ctx) ? DEP_JOIN : a;
    if (walk(expr->second, ctx, strength) < 0) return -1;
    strength = own_query && oper_used_for_dep(expr->second, ctx) ? DEP_JOIN : a;
    return walk(expr->first, ctx, strength) < 0 ? -1 : 0;
}

int dependency_expr(QpExpr *expr, WalkContext *ctx, int a) {
    if (walk_key_comparison(expr->oper) || walk_scan_predicate(expr->oper)) return comparison(expr, ctx, a);
    switch (expr->oper) {
        case OP_REF_SKIP:
        case OP_REF_CLEAR:
        case OP_REF_SETUNREF:
        case OP_REF_CLRUNREF:
            // The second operand is walked only when the first mentions the examined table;
            // otherwise the condition leaves no entry.
            return uses_table(expr->first, ctx) ? walk(expr->second, ctx, DEP_REFERENCE) : 0;
        case OP_COMPNR:
        case OP_COMPNR_CHK: {
            const bool first = oper_used_for_dep(expr->first, ctx) != 0;
            // A table cannot take its company number from itself. When just the first side names
            // it, the tables in the second are recorded with DEP_COMPNR, so the table waits for
            // whatever supplies the number.
            if (first && oper_used_for_dep(expr->second, ctx)) {
                sql_error("Illegal usage of companynr specification");
                return -1;
            }
            return walk(expr->second, ctx, first ? DEP_COMPNR : a);
        }
        case OP_EXISTS:
        case OP_NOT_EXISTS:
            return walk(expr->second, ctx, a);
        default:
            walk_illegal_combination(__FILE__, __LINE__, WALK_DEPENDENCY, expr->oper);
            return 0;
    }
}

int dependency_sub_expr(QpcSubexprRec *sub, WalkContext *ctx, int a) {
    for (QpOperand *op : {sub->first, sub->second, sub->second_index, sub->size})
        if (walk(op, ctx, a) < 0) return -1;
    return 0;
}

// A correlated subquery waits for the table it refers to; a table compared with a subquery
// waits for the subquery's tables.
int subquery(QpcQuery *sub, WalkContext *ctx, int a) {
    QpcTable *t = examined(ctx);
    TableMatrix *matrix = Qpc_top->matrix;
    QpExprNode *where = optimiser_conditions(sub);
    // The waiting table comes before the awaited one in set_dependency. Here the subquery's tables
    // wait for t; in the loop below, entered only with a nonzero strength, t waits for them.
    if (where != nullptr && do_on_expr_node(where, WALK_USES_TABLE, ctx, 0))
        for (QpcTable *s = sub->tables; s != nullptr; s = s->next)
            if (set_dependency(matrix, s, t, DEP_SUBQUERY) < 0) return -1;
    if (a != 0)
        for (QpcTable *s = sub->tables; s != nullptr; s = s->next)
            if (set_dependency(matrix, t, s, a) < 0) return -1;
    if (where == nullptr) return 0;
    // With sub as the walked query, comparison() no longer sees t as being in its own query and
    // hands down a instead of DEP_JOIN. Otherwise t.x = s.y inside a correlated subquery would
    // make t wait for s while s already waits for t.
    WalkContext inner{t, sub};
    return do_on_expr_node(where, WALK_DEPENDENCY, &inner, a);
}

int dependency_operand(QpOperand *op, WalkContext *ctx, int a) {
    switch (op->kind) {
        case QPC_COL:
            return a != 0 ? set_dependency(Qpc_top->matrix, examined(ctx), op->val.col->table, a) : 0;
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW:
            return subquery(op->val.query, ctx, a);
        case QPC_COMBINED:
            for (const QpOperandList *e = op->val.list; e != nullptr; e = e->next)
                if (walk(e->operand, ctx, a) < 0) return -1;
            return 0;
        case QP_COMPNR_OPER:
            return walk(op->val.compnr->operand, ctx, a);
        case QPC_COMB_COL:
            return walk(op->val.comb_col->column, ctx, a);
        case QP_SUBEXPR:
            return do_on_sub_expr(op->val.subexpr, WALK_DEPENDENCY, ctx, a);
        default:
            return 0;
    }
}

}  // namespace

const WalkSteps walk_dependency_steps = {dependency_list, dependency_expr, dependency_sub_expr, dependency_operand};

// With HINT_ORDERED, tables named a, b, c are stored as c, b, a, so c waits for b and b for a.
// This chain covers all of top's tables and is recorded before the conditions are looked at, so it
// holds even for a table without any.
int calc_table_dependency(QpcQuery *top, QpcTable *table) {
    if (Qpc_debug & QP_TRACE_DEPENDENCIES) qpdump(0, "Dependencies for table '%s'.\n", table->name);
    TableMatrix *matrix = Qpc_top->matrix;
    // The parser prepends tables: each waits for the one named before it.
    if (top->hints != nullptr && hints_is_added(static_cast<QpHints *>(top->hints), HINT_ORDERED))
        for (QpcTable *t = top->tables; t != nullptr && t->next != nullptr; t = t->next)
            if (set_dependency(matrix, t, t->next, DEP_FIXED_ORDER) < 0) return -1;
    QpExprNode *conditions = optimiser_conditions(table->query);
    if (conditions == nullptr) return 0;
    WalkContext ctx{table, table->query};
    return do_on_expr_node(conditions, WALK_DEPENDENCY, &ctx, 0) < 0 ? -1 : 0;
}
