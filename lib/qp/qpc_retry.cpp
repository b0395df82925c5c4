// The retry condition: for ORDER BY items C1..Cn with saved values S1..Sn the OR of
// (C1 after S1), ({C1} = {S1} and C2 after S2), ..., ANDed with the query's WHERE list.
#include "qpc_retry.h"

#include <vector>

#include "qp_actions.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_conditions.h"
#include "qpc_dump.h"
#include "qpc_operands.h"
#include "qpc_tables.h"

namespace {

// An empty value operand of the item's kind, filled when a retry point is saved.
QpOperand *saved_value(const QpcSelPart *item) {
    auto *value = qpc_new<QpOperand>();
    if (value == nullptr) return nullptr;
    value->kind = static_cast<int16_t>(kfxtype_to_qpctype(item->type));
    if (value->kind == QP_DOUBLE && (value->val.dbl = qpc_new<QpDoubleRec>()) == nullptr) return nullptr;
    // Empty until a point is saved, but always a text that traces and comparisons can read.
    if (value->kind == QP_STRING && (value->val.str = static_cast<char *>(qpc_alloc(1))) == nullptr) return nullptr;
    return value;
}

QpOperand *column_of(const QpcSelPart *item) { return make_pointer_operand(QPC_COL, item->column); }

// The operator that puts a row after the saved value.
int after(const QpcOrderBy *o, bool last, int repeat) {
    if (last && repeat) return o->desc ? OP_LE : OP_GE;
    return o->desc ? OP_LT : OP_GT;
}

// {C1..Ck} = {S1..Sk}: a plain equality for one column, braced lists for more.
QpExprNode *equal_prefix(const std::vector<QpcRetryValue *> &values, size_t k) {
    if (k == 1) return make_condition(column_of(values[0]->item), OP_EQ, values[0]->value);
    QpOperandList *columns = nullptr, *saved = nullptr;
    for (size_t i = k; i-- > 0;) {
        columns = prepend_operand(column_of(values[i]->item), columns);
        saved = prepend_operand(values[i]->value, saved);
    }
    return make_condition(make_combined(columns), OP_EQ, make_combined(saved));
}

// Links the elements into one list whose first element carries the connector.
QpExprNode *chain(const std::vector<QpExprNode *> &elements, int connector) {
    for (size_t i = 0; i + 1 < elements.size(); ++i) elements[i]->next = elements[i + 1];
    QpExprNode *first = elements[0];
    first->flags = static_cast<uint8_t>((first->flags & ~(QPN_AND | QPN_OR)) | connector);
    return first;
}

}  // namespace

void generate_retry_expr(QpcQuery *query, int repeat) {
    if (query->group_by != nullptr || (query->flags & QQ_GROUPED)) {
        sql_error("Generating RetryPoint Condition not yet implemented for GROUP BY");
        return;
    }
    query->flags |= QQ_WITH_RETRY | (repeat ? QQ_REPEAT_LAST_ROW : 0);
    std::vector<const QpcOrderBy *> order;
    std::vector<QpcRetryValue *> values;
    QpcRetryValue **tail = &query->retry.saved;
    for (const QpcOrderBy *o = query->order_by; o != nullptr; o = o->next) {
        auto *v = qpc_new<QpcRetryValue>();
        if (v == nullptr || (v->value = saved_value(o->item)) == nullptr) return;
        v->item = o->item;
        *tail = v;
        tail = &v->next;
        order.push_back(o);
        values.push_back(v);
    }
    if (order.empty()) return;
    std::vector<QpExprNode *> alternatives;
    for (size_t i = 0; i < order.size(); ++i) {
        QpExprNode *step = make_condition(column_of(values[i]->item), after(order[i], i + 1 == order.size(), repeat),
                                          values[i]->value);
        if (step == nullptr) return;
        if (i == 0) {
            alternatives.push_back(step);
            continue;
        }
        QpExprNode *equal = equal_prefix(values, i);
        if (equal == nullptr) return;
        QpExprNode *both = chain({equal, step}, QPN_AND);
        alternatives.push_back(merge_level(both, QPN_OR));
    }
    QpExprNode *retry = make_AND_level(chain(alternatives, QPN_OR));
    if (retry == nullptr) return;
    if (query->where != nullptr) {
        QpExprNode *last = retry;
        while (last->next != nullptr) last = last->next;
        last->next = make_AND_level(query->where);
    }
    query->retry.conds = retry;
    if (Qpc_debug & QP_TRACE_ERRORS) {
        qpdump(0, "After Generate...\n");
        qpdump(0, "1. Original part\n");
        dump_list(query->where, nullptr, 0, 1);
        qpdump(0, "2. Generated part\n");
        dump_list(query->retry.conds, nullptr, 0, 1);
    }
}

void fill_rp_values(QpcQuery *query) {
    for (QpcRetryValue *v = query->retry.saved; v != nullptr; v = v->next) {
        if (!(Qpc_debug & QP_TRACE_ERRORS)) continue;
        qpdump(0, "Set retry value for vcol %s: ", v->item->name != nullptr ? v->item->name : "");
        dump_operand(v->value, 0);
    }
}
