// The trace of an operand that a walk mode meets but does not handle.
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_walk_modes.h"

int walk_unhandled_operand(const char *file, int line, int mode, const QpOperand *op) {
    const int kind = op->kind;
    const bool operand_kind =
        kind > 0 && kind < QP_OPER_CODES && qp_oper[kind].code == kind && (qp_oper[kind].flags & QPF_OPERAND);
    if (operand_kind)
        walk_illegal_combination(file, line, mode, kind);
    else
        qpdump(0, "Unexpected type %d in do_on_operand in %s, fmode %d \n", kind, "Client", mode);
    return 0;
}
