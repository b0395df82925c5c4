// Condition lists: elements numbered as they are made, AND/OR levels and clause checks.
#include "qpc_conditions.h"

#include "qp_oper.h"
#include "qp_trace.h"

namespace {

int16_t node_counter;

QpExprNode *nest(QpExprNode *list, int connector) {
    QpExprNode *n = get_new_expr_node(Qpc_top->mal_id);
    if (n == nullptr) return nullptr;
    n->flags = static_cast<uint8_t>(connector);
    n->child = list;
    return n;
}

// Allowed in the handle's clause by the flag of the clause; a clause of neither kind refuses.
int clause_allows(int code, const char *what) {
    int clause = Qpc_top->clause;
    if (clause != 1 && clause != 2) {
        QP_ILLEGAL_CONDITION();
        return 0;
    }
    if (clause == 1 ? qp_where_oper(code) : qp_having_oper(code)) return 1;
    sql_error("%s %s not allowed in %s", what, oper_name(code) ? oper_name(code) : "-",
              clause == 1 ? "WHERE" : "HAVING");
    return 0;
}

}  // namespace

QpExprNode *get_new_expr_node(MalId id) {
    auto *n = static_cast<QpExprNode *>(mal_allocater(sizeof(QpExprNode), MAL_ID | MAL_ZERO, id));
    if (n != nullptr) n->number = ++node_counter;
    return n;
}

QpExprNode *make_leaf(QpExpr *expr) {
    QpExprNode *n = get_new_expr_node(Qpc_top->mal_id);
    if (n == nullptr) return nullptr;
    n->flags = QPN_LEAF | QPN_AND;
    n->child = expr;
    return n;
}

QpExprNode *merge_level(QpExprNode *list, int connector) {
    if (list == nullptr) return nullptr;
    if (list->next != nullptr) return (list->flags & connector) ? list : nest(list, connector);
    if (connector == QPN_OR) list->flags &= static_cast<uint8_t>(~QPN_AND);
    list->flags |= static_cast<uint8_t>(connector);
    return list;
}

QpExprNode *merge_list(QpExprNode *a, QpExprNode *b, int connector) {
    a = merge_level(a, connector);
    b = merge_level(b, connector);
    if (a == nullptr || b == nullptr) return nullptr;
    QpExprNode *last = b;
    while (last->next != nullptr) last = last->next;
    last->next = a;
    return b;
}

QpExprNode *make_AND_level(QpExprNode *list) {
    if (list == nullptr || !(list->flags & QPN_OR)) return list;
    return make_AND_level(list, 0);
}

QpExprNode *make_AND_level(QpExprNode *element, int in_place) {
    if (!in_place) return nest(element, QPN_AND);
    QpExprNode *moved = get_new_expr_node(Qpc_top->mal_id);
    if (moved == nullptr) return nullptr;
    const int16_t fresh = moved->number;
    *moved = *element;
    element->number = fresh;
    // The whole list moves into the level: left behind, the rest would be walked twice.
    element->next = nullptr;
    element->next_eval = nullptr;
    element->flags = QPN_AND;
    element->child = moved;
    return element;
}

QpExprNode *make_ENDQ_expr(void) {
    auto *e = static_cast<QpExpr *>(mal_allocater(sizeof(QpExpr), MAL_ID | MAL_ZERO, Qpc_top->eval_mal_id));
    QpExprNode *n = e != nullptr ? get_new_expr_node(Qpc_top->eval_mal_id) : nullptr;
    if (n == nullptr) return nullptr;
    e->oper = QP_END_Q;
    n->flags = QPN_LEAF | QPN_AND;
    n->child = e;
    return n;
}

void complete_tree(QpExprNode *list, QpExprNode *continuation) {
    if (list == nullptr) return;
    const bool is_and = (list->flags & QPN_AND) != 0;
    for (QpExprNode *n = list; n != nullptr && n != continuation; n = n->next) {
        QpExprNode *after = is_and && n->next != nullptr ? n->next : continuation;
        if (n->flags & QPN_LEAF)
            n->next_eval = after;
        else
            complete_tree(static_cast<QpExprNode *>(n->child), after);
    }
}

int operand_allowed(const QpOperand *operand) {
    if (operand == nullptr || operand->kind == 0) return 1;
    return clause_allows(operand->kind, "Operand");
}

int operator_allowed(int oper) {
    if (oper == 0) return 1;
    return clause_allows(oper, "Operator");
}

QpExprNode *make_condition(QpOperand *first, int oper, QpOperand *second) {
    auto *e = qpc_new<QpExpr>();
    if (e == nullptr) return nullptr;
    e->first = first;
    e->second = second;
    e->oper = static_cast<int16_t>(oper);
    return make_leaf(e);
}
