// Conditions and expressions built while the grammar reduces.
#include "qp_actions.h"

#include "qp_oper.h"
#include "qp_types.h"
#include "qpc_conditions.h"
#include "qpc_operands.h"

// Builds condition and expression nodes from pieces the grammar has already reduced. Negation is
// folded into the operator: while ignore_oper is set, comparison_code swaps each listed code for
// its complement, so OP_GT becomes OP_LE. Indexing takes two steps, make_index collecting the
// index operands and make_indexing later attaching the operand they apply to.
int comparison_code(int code) {
    if (!ignore_oper) return code;
    switch (code) {
        case OP_EQ:
            return OP_NE;
        case OP_NE:
            return OP_EQ;
        case OP_GT:
            return OP_LE;
        case OP_GE:
            return OP_LT;
        case OP_LT:
            return OP_GE;
        case OP_LE:
            return OP_GT;
        case OP_REF_GT:
            return OP_REF_LE;
        case OP_REF_LE:
            return OP_REF_GT;
        case OP_REF_GE:
            return OP_REF_LT;
        case OP_REF_LT:
            return OP_REF_GE;
        default:
            return code;
    }
}

QpExprNode *make_comparison(QpOperand *first, int oper, QpOperand *second) {
    operand_allowed(first);
    operator_allowed(oper);
    operand_allowed(second);
    return make_condition(first, oper, second);
}

QpExprNode *negated_condition(QpExprNode *list) {
    // Null, a list of several nodes and a node that is not a leaf pass through unchanged.
    if (list != nullptr && list->next == nullptr && (list->flags & QPN_LEAF))
        list->flags = static_cast<uint8_t>((list->flags & ~QPN_OR) | QPN_AND);
    return list;
}

QpcSubexprRec *make_index(QpOperand *first_index, QpOperand *second_index, QpOperand *size) {
    auto *s = qpc_new<QpcSubexprRec>();
    if (s == nullptr) return nullptr;
    s->oper = OP_INDEX;
    s->second = first_index;
    s->second_index = second_index;
    s->size = size;
    return s;
}

QpOperand *make_indexing(QpOperand *operand, QpcSubexprRec *index) {
    if (index == nullptr) return operand;
    // make_index does not set first, so it is filled in here before chk_indexing examines the
    // record.
    index->first = operand;
    int type = chk_indexing(index);
    // A zero from chk_indexing is stored as QPT_ERROR, and the operand is still built.
    index->type = static_cast<int16_t>(type != 0 ? type : int{QPT_ERROR});
    return make_pointer_operand(QP_SUBEXPR, index);
}

QpOperandList *prepend_operand(QpOperand *operand, QpOperandList *list) {
    auto *e = qpc_new<QpOperandList>();
    if (e == nullptr) return list;
    e->operand = operand;
    e->next = list;
    return e;
}
