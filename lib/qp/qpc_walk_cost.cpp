// Walk mode 1: the cost class of a table under a condition list, and the cost of searching
// a table by one of its columns.
#include <initializer_list>

#include "dbc/kfx_key_choice.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_walk_modes.h"
#include "qpd/qpd.h"

namespace {

// Grades how one table can be reached under a condition tree, where a lower class is cheaper and 0
// means that an element adds nothing. calc_table_cost starts the walk, lists and comparisons fold
// the answers from below, and the table's own columns are graded by qpc_cost_of_column, which
// keeps its key lookup in the QpcCol. The context pairs the table with the query being walked. A
// subquery is walked under a new context with the same table, so a column of an outer table counts
// there as a scan, not as a key.
struct CostContext {
    QpcTable *table;
    QpcQuery *walked;
};

CostContext of(const WalkContext *ctx) {
    return {static_cast<QpcTable *>(ctx->first), static_cast<QpcQuery *>(ctx->second)};
}

// An AND list costs its cheapest restriction; an OR list needs every branch, so a key
// helps none of them: any restriction makes it a scan at best.
int cost_list(QpExprNode *list, WalkContext *ctx, int a) {
    // The first element's flag decides for the whole list. AND starts at COST_UNRESTRICTED and
    // works down, OR starts at COST_FREE and works up.
    const bool is_and = (list->flags & QPN_AND) != 0;
    int value = is_and ? COST_UNRESTRICTED : COST_FREE;
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        int r = walk_element(n, WALK_COST, ctx, a);
        // Without this skip an element that says nothing about the table would become the minimum
        // of an AND list and hide a real restriction. A list of zeros alone keeps its starting
        // class.
        if (r == 0) continue;
        if (is_and) {
            if (r < value) value = r;
        } else if (value < COST_SCAN) {
            value = COST_SCAN;
        } else if (r > value) {
            value = r;
        }
    }
    list->cost = static_cast<uint8_t>(value);
    return value;
}

// Turns a key class into a scan; 0 and classes above COST_SCAN pass unchanged, so combine still
// sees them.
int no_key(int cost) { return cost >= 1 && cost <= COST_SCAN ? COST_SCAN : cost; }

// Joins the classes of both sides. An unplaced table on either side wins, and a side with 0 leaves
// the other's class: COST_KEY against 0 stays COST_KEY, but COST_KEY against COST_KEY becomes
// COST_SCAN.
int combine(int b, int v) {
    if (b >= COST_UNRESTRICTED || v >= COST_UNRESTRICTED) return COST_UNRESTRICTED;
    if (b == 0 && v == 0) return COST_FREE;
    if (b <= 0) return v;
    if (v <= 0) return b;
    return COST_SCAN;
}

int cost_expr(QpExpr *expr, WalkContext *ctx, int a) {
    const bool compnr = expr->oper == OP_COMPNR || expr->oper == OP_COMPNR_CHK;
    const int strength = compnr ? 0 : a;
    int b = expr->first ? do_on_operand(expr->first, WALK_COST, ctx, strength) : 0;
    int v = expr->second ? do_on_operand(expr->second, WALK_COST, ctx, strength) : 0;
    // Each side is weakened before combining, so a uniquely keyed column under LIKE with a
    // constant gives COST_SCAN.
    if (walk_scan_predicate(expr->oper)) return combine(no_key(b), no_key(v));
    if (walk_key_comparison(expr->oper)) return combine(b, v);
    switch (expr->oper) {
        case OP_REF_SKIP:
        case OP_REF_CLEAR:
        case OP_REF_SETUNREF:
        case OP_REF_CLRUNREF:
            // A key class on the first operand is regraded as a reference; a scan or an unplaced
            // table keeps its class.
            if (b >= 1 && b <= COST_KEY_PREFIX) b = COST_REF_TABLE;
            break;
        case OP_EXISTS:
        case OP_NOT_EXISTS:
            b = 0;
            // Only the second operand counts for EXISTS, and a key found inside it is worth no
            // more than a scan.
            v = no_key(v);
            break;
        case OP_COMPNR:
        case OP_COMPNR_CHK:
            // This class marks the company number of the table being costed. The value given for
            // it must then not depend on that table, while an unplaced table in the value still
            // passes on COST_UNRESTRICTED.
            if (b != COST_OWN_COMPNR) break;
            if (v >= 1 && v < COST_UNRESTRICTED) {
                sql_error("Illegal usage of companynr specification");
                return -1;
            }
            return v >= COST_UNRESTRICTED ? COST_UNRESTRICTED : COST_FREE;
        default:
            walk_illegal_combination(__FILE__, __LINE__, WALK_COST, expr->oper);
            return 0;
    }
    return combine(b, v);
}

// No key is used through an arithmetic expression.
int cost_sub_expr(QpcSubexprRec *sub, WalkContext *ctx, int a) {
    int worst = 0;
    for (QpOperand *op : {sub->first, sub->second, sub->second_index, sub->size}) {
        if (op == nullptr) continue;
        int r = do_on_operand(op, WALK_COST, ctx, a);
        // Nothing outweighs an unplaced table, so the remaining operands need no look.
        if (r >= COST_UNRESTRICTED) return COST_UNRESTRICTED;
        if (r >= 1) worst = COST_SCAN;
    }
    return worst;
}

int cost_column(const QpcCol *col, const CostContext &c) {
    if (col->table == c.table)
        return c.table->query == c.walked ? qpc_cost_of_column(const_cast<QpcCol *>(col)) : COST_SCAN;
    // A column of another table is a known value once that table is placed; until then the
    // condition cannot restrict anything.
    return (col->table->flags & QTBL_PLACED) ? COST_FREE : COST_UNRESTRICTED;
}

int cost_operand(QpOperand *op, WalkContext *ctx, int a) {
    const CostContext c = of(ctx);
    switch (op->kind) {
        case QPC_COL:
            return cost_column(op->val.col, c);
        case QPC_REF_TABLE:
            return COST_REF_TABLE;
        case QPC_COMPNR_TBL:
            return op->val.table == c.table ? COST_OWN_COMPNR : 0;
        case QP_COMPNR_OPER:
            return op->val.compnr->operand ? do_on_operand(op->val.compnr->operand, WALK_COST, ctx, a) : 0;
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            QpcQuery *sub = op->val.query;
            QpExprNode *where = optimiser_conditions(sub);
            if (where == nullptr) return 0;
            WalkContext inner{c.table, sub};
            return do_on_expr_node(where, WALK_COST, &inner, a);
        }
        case QPC_COMB_COL:
            return do_on_operand(op->val.comb_col->column, WALK_COST, ctx, a);
        case QPC_COMBINED:
            for (const QpOperandList *e = op->val.list; e != nullptr; e = e->next)
                if (e->operand != nullptr && do_on_operand(e->operand, WALK_COST, ctx, a) >= 1) return COST_SCAN;
            return 0;
        case QP_SUBEXPR:
            return do_on_sub_expr(op->val.subexpr, WALK_COST, ctx, a);
        default:
            return walk_value_operand(op->kind) ? 0 : walk_unhandled_operand(__FILE__, __LINE__, WALK_COST, op);
    }
}

// Finds the best key for the column's DD columns once and keeps it in the record.
void column_srch_cost(QpcCol *col) {
    // One slot more than DD_LIST_MAX, zero-filled, leaves a null after a full list. A col without
    // a column record passes on an empty list.
    _dd_column *columns[DD_LIST_MAX + 1] = {};
    if (col->column != nullptr) list_column_columns(col->column, columns);
    int mode = KFX_KEY_NONE, count = 0;
    dd_key *key = nullptr;
    key_for_cols(col->table->dd, columns, &mode, &count, &key);
    col->access_mode = static_cast<uint8_t>(mode);
    col->eq_parts = static_cast<uint8_t>(count);
    col->index_nr = key != nullptr ? key->nr : 0;
    if (Qpc_debug & QP_TRACE_ERRORS)
        qpdump(0, "Srch mode for %s: index %d mode %d eq %d\n",
               col->column != nullptr ? col->column->name : col->table->name, col->index_nr, col->access_mode,
               col->eq_parts);
}

}  // namespace

const WalkSteps walk_cost_steps = {cost_list, cost_expr, cost_sub_expr, cost_operand};

int qpc_cost_of_column(QpcCol *col) {
    // The lookup runs while access_mode is 0 and stores its result in the column, so later calls
    // with a nonzero mode reuse it.
    if (col->access_mode == 0) column_srch_cost(col);
    switch (col->access_mode) {
        case KFX_KEY_UNIQUE:
            return COST_UNIQUE_KEY;
        case KFX_KEY_DUPLICATES:
            return COST_KEY;
        case KFX_KEY_PREFIX:
        case KFX_KEY_PARTIAL:
            return COST_KEY_PREFIX;
        case KFX_KEY_NONE:
            return COST_SCAN;
        default:
            QP_ILLEGAL_CONDITION();
            return COST_UNRESTRICTED;
    }
}

// On a retry the top query is judged by retry.conds, while its subqueries keep their where. The
// cost, dependency and table-use walks all fetch conditions here, so they judge the same tree.
QpExprNode *optimiser_conditions(const QpcQuery *query) {
    const bool retrying = Qpc_top != nullptr && Qpc_top->top == query && (Qpc_top->flags & SQLID_FROM_RETRY);
    return retrying ? query->retry.conds : query->where;
}

// The table's keys count at the outer level only when top is the table's own query, since
// cost_column compares the two. A query without conditions gives COST_FREE, not COST_UNRESTRICTED.
int calc_table_cost(QpcQuery *top, QpcTable *table) {
    QpExprNode *conditions = optimiser_conditions(table->query);
    WalkContext ctx{table, top};
    int cost = conditions != nullptr ? do_on_expr_node(conditions, WALK_COST, &ctx, 0) : COST_FREE;
    table->cost = static_cast<int16_t>(cost);
    return cost;
}
