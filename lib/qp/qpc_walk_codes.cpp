// What the walk modes share about codes: the kinds of conditions and operands, and the
// trace of an operand a mode does not handle.
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_walk_modes.h"

int walk_unhandled_operand(const char *file, int line, int mode, const QpOperand *op) {
    const int kind = op->kind;
    // The range test must come before the table is indexed. Comparing the entry's own code with
    // the kind keeps a slot that holds another code from passing as an operand.
    const bool operand_kind =
        kind > 0 && kind < QP_OPER_CODES && qp_oper[kind].code == kind && (qp_oper[kind].flags & QPF_OPERAND);
    if (operand_kind)
        walk_illegal_combination(file, line, mode, kind);
    else
        qpdump(0, "Unexpected type %d in do_on_operand in %s, fmode %d \n", kind, "Client", mode);
    // The 0 lets the walk go on; in assignable_operand it means the condition cannot run in the
    // view.
    return 0;
}

// BETWEEN and INRANGE count here, but their negated forms belong to walk_scan_predicate, as does
// OP_NE. No operator is accepted by both functions, and callers must expect some that neither
// accepts.
bool walk_key_comparison(int oper) {
    switch (oper) {
        case OP_EQ:
        case OP_GT:
        case OP_GE:
        case OP_LT:
        case OP_LE:
        case OP_REF_GT:
        case OP_REF_GE:
        case OP_REF_LT:
        case OP_REF_LE:
        case OP_BETWEEN:
        case OP_INRANGE:
            return true;
        default:
            return false;
    }
}

bool walk_scan_predicate(int oper) {
    switch (oper) {
        case OP_NE:
        case OP_LIKE:
        case OP_NOT_LIKE:
        case OP_IN:
        case OP_NOT_IN:
        case OP_NOT_BETWEEN:
        case OP_NOT_INRANGE:
        case OP_ALIKE:
        case OP_NOT_ALIKE:
            return true;
        default:
            return false;
    }
}

// Accepts the same kinds as names_no_table, so a new kind of constant has to be added to both to
// keep them alike.
bool walk_value_operand(int kind) {
    switch (kind) {
        case QP_STRING:
        case QP_LONG:
        case QP_DOUBLE:
        case QP_SET:
        case QP_NULL_VALUE:
        case QPC_HOSTVAR:
        case QP_ENUM:
            return true;
        default:
            return false;
    }
}

int walk_element(QpExprNode *n, int mode, WalkContext *ctx, int a) {
    // QPN_LEAF alone decides the cast of child, so it must agree with what child points to. Only
    // this element is walked, not its siblings.
    return (n->flags & QPN_LEAF) ? do_on_expr(static_cast<QpExpr *>(n->child), mode, ctx, a)
                                 : do_on_expr_node(static_cast<QpExprNode *>(n->child), mode, ctx, a);
}
