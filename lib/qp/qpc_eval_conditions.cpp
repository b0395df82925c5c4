// Conditions of the classic tree on the current rows: comparisons, LIKE, IN, EXISTS,
// ranges, subqueries, database views and company numbers, and HAVING lists.
#include <cstdio>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_dump.h"
#include "qpc_eval.h"
#include "qpc_view_eval.h"
#include "qpc_views.h"
#include "yy_1/yy_expr.h"

namespace {

// Decides whether the current rows satisfy one node of a query's condition tree, giving 0 when it
// holds, 1 when it does not and -1 on an error. evaluate_expr picks a helper by operator, and the
// helpers fetch operand values into local buffers before testing them; HAVING lists are walked
// recursively down to the same function. View and company-number nodes act as sources instead:
// evaluating them steps to a next row or number, so they change state, and the result of that step
// is passed on.
constexpr int kPatternBuffer = 1024;

int should_not_come_here(int oper) {
    fprintf(stderr, "Should not come here %s:%d operator %d\n", __FILE__, __LINE__, oper);
    return -1;
}

// Evaluates operand into *value (its own copy); 0, or the failing result of eval_operand.
int value_of(QpOperand *value, const QpOperand *operand, QpcValueBuffer *buffer) {
    QpOperand *r = value;
    int result = eval_operand(&r, operand, buffer);
    // eval_operand may point r at an operand owned elsewhere, such as a host variable or a
    // subquery result. The copy is shallow: text and real records still lie in buffer or with
    // their owner, so buffer has to outlive value.
    if (result == 0 && r != value) *value = *r;
    return result;
}

bool is_null(const QpOperand &op) { return op.kind == QP_NULL_VALUE; }

int like(const QpExpr *e) {
    const QpOperand *pattern = e->second;
    const QpOperand *escape = nullptr;
    // An ANSI escape arrives packed with the pattern in a sub-expression. It is taken apart here
    // because compute has no case for these operators and would reject it.
    if (pattern != nullptr && pattern->kind == QP_SUBEXPR &&
        (pattern->val.subexpr->oper == OP_ALIKE || pattern->val.subexpr->oper == OP_NOT_ALIKE)) {
        escape = pattern->val.subexpr->second;
        pattern = pattern->val.subexpr->first;
    }
    QpcValueBuffer left_buffer, pattern_buffer, escape_buffer;
    QpOperand l{}, p{}, x{};
    if (value_of(&l, e->first, &left_buffer) < 0 || value_of(&p, pattern, &pattern_buffer) < 0) return -1;
    // A null gives 1 before the operator's sign is looked at, so neither LIKE nor NOT LIKE holds
    // for it.
    if (is_null(l) || is_null(p)) return 1;
    if (l.kind != QP_STRING || p.kind != QP_STRING) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    int escape_char = '\\';
    if (escape != nullptr) {
        if (value_of(&x, escape, &escape_buffer) < 0) return -1;
        if (is_null(x)) return 1;
        if (x.kind != QP_STRING) {
            QP_ILLEGAL_CONDITION();
            return -1;
        }
        escape_char = static_cast<unsigned char>(x.val.str[0]);
    }
    bool ansi = e->oper == OP_ALIKE || e->oper == OP_NOT_ALIKE;
    // The compiled pattern lives on the stack for this call, so it is built again at each
    // evaluation.
    yy_step_code code[kPatternBuffer];
    yy_step_code *end =
        ansi ? yy_expr_compile_low_level_ansi_like_pattern(p.val.str, code, code + kPatternBuffer, escape_char)
             : yy_expr_compile_low_level(p.val.str, code, code + kPatternBuffer, 0);
    if (end == nullptr) {
        if (expr_err == 61)
            sql_error("Invalid escape sequence");
        else
            sql_error("yy_expr_compile_low_level%s failed (expr_err = %d)", ansi ? "_ansi_like_pattern" : "", expr_err);
        return -1;
    }
    int matched = yy_expr_step(l.val.str, code);
    if (matched < 0) {
        sql_error("Regular expression too complex");
        return -1;
    }
    bool positive = e->oper == OP_LIKE || e->oper == OP_ALIKE;
    // A match (1) under LIKE gives 0 and under NOT LIKE gives 1; no match (0) gives the reverse.
    return matched == positive ? 0 : 1;
}

int in_set(const QpExpr *e) {
    QpcValueBuffer left_buffer, right_buffer;
    QpOperand l{}, s{};
    if (value_of(&s, e->second, &right_buffer) < 0) return -1;
    if (s.kind != QP_SET) {
        sql_error("Incorrect operand2 for IN operator (%d)", s.kind);
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    if (value_of(&l, e->first, &left_buffer) < 0) return -1;
    // As with LIKE, a null left side satisfies neither IN nor NOT IN.
    if (is_null(l)) return 1;
    int found = oper_in_set(s.val.set, &l);
    return (found == 1) == (e->oper == OP_IN) ? 0 : 1;
}

int exists(const QpExpr *e) {
    QpcValueBuffer buffer;
    QpOperand v{};
    int r = value_of(&v, e->second, &buffer);
    if (r < 0) return -1;
    // A positive result from the operand is no error here: it counts as nothing found, so EXISTS
    // gives 1 and NOT EXISTS gives 0. A successful result counts only when it is a non-zero
    // integer.
    bool some = r == 0 && v.kind == QP_LONG && v.val.lng != 0;
    return some == (e->oper == OP_EXISTS) ? 0 : 1;
}

int range(const QpExpr *e) {
    if (e->second == nullptr || e->second->kind != QP_SUBEXPR) {
        qpdump(0, "Expected Subexpr entry\n");
        return -1;
    }
    const QpcSubexprRec *bounds = e->second->val.subexpr;
    bool negated = e->oper == OP_NOT_BETWEEN || e->oper == OP_NOT_INRANGE;
    int lower = do_compare(e->first, bounds->first, e->oper, 0);
    if (lower < 0) return -1;
    // One bound can settle the range. For x = 5 and the bounds 10 and 20, BETWEEN ends here with 1
    // and NOT BETWEEN ends below with 0; the upper bound is not evaluated in either case.
    if (!negated && lower == 0) return 1;
    if (negated && lower == 1) return 0;
    int upper = do_compare(e->first, bounds->second, e->oper, 1);
    if (upper < 0) return -1;
    return upper == 1 ? 0 : 1;
}

int subquery_expr(const QpExpr *e) {
    QpcValueBuffer buffer;
    QpOperand v{};
    int r = value_of(&v, e->first, &buffer);
    // A positive result is passed on as it is, so a subquery without a value does not turn into an
    // error.
    if (r != 0) return r;
    return is_null(v) ? 1 : 0;
}

// Steps the company number of a company table to the next number its operation gives.
int step_compnr(const QpExpr *e) {
    if (e->first == nullptr || e->first->kind != QPC_COMPNR_TBL || e->second == nullptr ||
        e->second->kind != QP_COMPNR_OPER) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    QpcTable *table = e->first->val.table;
    QpcCompnrEntry *entry = e->second->val.compnr;
    // A non-zero result of rds_get_seq goes straight to the caller and leaves table->compnr as it
    // was. The set must be positioned at its start before a pass, as make_compnr_set does when it
    // returns.
    if (entry->set != nullptr) {
        unsigned char row[RDS_MAX_ROW];
        int r = rds_get_seq(entry->set, row);
        if (r != 0) return r;
        table->compnr = static_cast<int16_t>(long_from_rds(entry->set, row));
        return 0;
    }
    // A lone operand has no sequence behind it: this branch evaluates it anew at each call and
    // gives no end result of its own.
    QpcValueBuffer buffer;
    QpOperand v{};
    if (value_of(&v, entry->operand, &buffer) < 0) return -1;
    if (v.kind != QP_LONG) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    table->compnr = static_cast<int16_t>(v.val.lng);
    return 0;
}

int check_compnr(const QpExpr *e) {
    if (e->second == nullptr || e->second->kind != QP_COMPNR_OPER) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    QpcValueBuffer left_buffer, right_buffer;
    QpOperand l{}, c{};
    if (value_of(&l, e->first, &left_buffer) < 0 || value_of(&c, e->second->val.compnr->operand, &right_buffer) < 0)
        return -1;
    if (is_null(l)) return 1;
    // The kind of the operand picks the test. For company 20 and the list "010,020,100",
    // compare_compnr passes 10, meets 20 and returns 0 without reading the last group.
    switch (c.kind) {
        case QP_LONG:
            return do_compare_part(&l, &c) == 0 ? 0 : 1;
        case QP_SET:
            return oper_in_set(c.val.set, &l) == 1 ? 0 : 1;
        case QP_STRING:
            return compare_compnr(static_cast<int>(get_long_from_operand(&l)), c.val.str);
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
}

}  // namespace

int evaluate_expr(QpExprNode *node) {
    // The child is taken as a QpExpr without a check, so node must be a leaf; eval_having_expr
    // tests QPN_LEAF before calling.
    const auto *e = static_cast<const QpExpr *>(node->child);
    if (Qpc_debug & QP_TRACE_CONDITIONS) {
        final_dump(e, 0);
        qpdump(0, "\n");
    }
    switch (e->oper) {
        case OP_EQ:
        case OP_NE:
        case OP_GT:
        case OP_GE:
        case OP_LT:
        case OP_LE:
        case OP_REF_GT:
        case OP_REF_GE:
        case OP_REF_LT:
        case OP_REF_LE:
        case OP_REF_SKIP:
        case OP_REF_CLEAR:
        case OP_REF_SETUNREF:
        case OP_REF_CLRUNREF: {
            int r = do_compare(e->first, e->second, e->oper, 0);
            // do_compare answers 1 for true, while 0 means true here; other non-negative answers
            // count as not holding.
            return r < 0 ? -1 : r == 1 ? 0 : 1;
        }
        case OP_LIKE:
        case OP_NOT_LIKE:
        case OP_ALIKE:
        case OP_NOT_ALIKE:
            return like(e);
        case OP_IN:
        case OP_NOT_IN:
            return in_set(e);
        case OP_EXISTS:
        case OP_NOT_EXISTS:
            return exists(e);
        case OP_BETWEEN:
        case OP_NOT_BETWEEN:
        case OP_INRANGE:
        case OP_NOT_INRANGE:
            return range(e);
        case OP_SUBQUERY_EXPR:
            return subquery_expr(e);
        case OP_DBVIEW:
            if (e->first != nullptr && e->first->kind == QPC_DB_VIEW)
                return get_next_from_driver(static_cast<DbView *>(e->first->val.ptr));
            QP_ILLEGAL_CONDITION();
            return should_not_come_here(e->oper);
        case OP_COMPNR:
            return step_compnr(e);
        case OP_COMPNR_CHK:
            return check_compnr(e);
        default:
            qpdump(0, "Unimplemented operator %d in eval_expression\n", e->oper);
            return should_not_come_here(e->oper);
    }
}

int eval_having_expr(QpExprNode *node) {
    // The first node's flag decides how the whole list is joined, and a nested list is judged by
    // its own first node. A null list is treated as an OR without members and gives 1.
    bool and_list = node != nullptr && (node->flags & QPN_AND);
    for (QpExprNode *n = node; n != nullptr; n = n->next) {
        int r = (n->flags & QPN_LEAF) ? evaluate_expr(n) : eval_having_expr(static_cast<QpExprNode *>(n->child));
        // An AND list stops at the first result other than 0, an OR list at the first other than
        // 1. Errors therefore end both: the results 0, 1 under AND return 1, and 1, -1 under OR
        // return -1.
        if (and_list ? r != 0 : r != 1) return r;
    }
    return and_list ? 0 : 1;
}
