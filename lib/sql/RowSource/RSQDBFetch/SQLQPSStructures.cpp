// Allocation, negation, bind operands and freeing of the library's query structures.
#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"

#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/include/SQLBasicTypes.h"

extern "C" {
// Blocks taken through this pointer are released with mem_free, so a replacement must answer
// either null or memory that mem_free accepts.
void *(*QPSMemAlloc)(long len, MalId id, int colour) = mem_alloc;
}

void *QPSAlloc(long len, MalId id) { return QPSMemAlloc(len, id, 0); }

_qp_operand *QPSNewOperand(int kind, MalId id) {
    auto *operand = QPSNew<_qp_operand>(id);
    if (!operand) return nullptr;
    operand->kind = kind;
    // Clearing the pointer also clears the number sharing the union, so a new QP_LONG operand
    // starts at 0 and a kind that owns a buffer starts without one.
    operand->value.ptr = nullptr;
    operand->flags = 0;
    return operand;
}

_qp_expr_node *QPSNewNode(uint8_t flags, void *child, MalId id) {
    auto *node = QPSNew<_qp_expr_node>(id);
    if (!node) return nullptr;
    // Zeroing leaves next null, so a fresh node is already a complete list of one.
    std::memset(node, 0, sizeof *node);
    node->flags = flags;
    node->child = child;
    return node;
}

_qp_expr_node *QPSNewLeaf(_qp_operand *first, _qp_operand *second, int oper, MalId id) {
    auto *expr = QPSNew<_qp_expr>(id);
    _qp_expr_node *node = expr ? QPSNewNode(QPN_LEAF, expr, id) : nullptr;
    if (!node) {
        // The operands belong to this call from the start: they are freed here when either
        // allocation fails, so a caller must not free them after a null answer.
        mem_free(expr);
        freeQPoperand(first);
        freeQPoperand(second);
        return nullptr;
    }
    expr->first = first;
    expr->second = second;
    expr->oper = oper;
    return node;
}

_qp_operand *QPSNewSubexpr(int oper, _qp_operand *first, _qp_operand *second, _qp_operand *size, MalId id) {
    auto *sub = QPSNew<_qp_sub_expr>(id);
    _qp_operand *operand = sub ? QPSNewOperand(QP_SUBEXPR, id) : nullptr;
    if (!operand) {
        mem_free(sub);
        freeQPoperand(first);
        freeQPoperand(second);
        freeQPoperand(size);
        return nullptr;
    }
    // second_index has no parameter, so only this clearing gives it a defined value.
    std::memset(sub, 0, sizeof *sub);
    sub->oper = static_cast<uint8_t>(oper);
    sub->first = first;
    sub->second = second;
    sub->size = size;
    operand->value.ptr = sub;
    return operand;
}

_qp_operand *QPSNewBind(_qp_operand *value, int16_t dbs, unsigned length, uint16_t flags, MalId id) {
    // A null value counts as a failure made earlier, which lets createQPbindOperand pass on the
    // result of bindValue unchecked.
    if (!value) return nullptr;
    auto *bind = QPSNew<_qps_bind>(id);
    _qp_operand *operand = bind ? QPSNewOperand(QP_BIND_VAR, id) : nullptr;
    if (!operand) {
        mem_free(bind);
        freeQPoperand(value);
        return nullptr;
    }
    std::memset(bind, 0, sizeof *bind);
    bind->value = value;
    bind->dbs_type = dbs;
    bind->length = static_cast<uint16_t>(length);
    bind->flags = flags;
    operand->value.ptr = bind;
    return operand;
}

namespace {

// The value operand of a bind: kind, and a zeroed buffer of len bytes when len > 0.
_qp_operand *bindValue(int kind, long len, int32_t flags, MalId id) {
    _qp_operand *value = QPSNewOperand(kind, id);
    // Without a buffer the flags argument is not applied and the operand keeps flags 0. That is
    // why the integer case of createQPbindOperand sets QPSO_LONG itself.
    if (!value || len == 0) return value;
    value->value.ptr = QPSAlloc(len, id);
    if (!value->value.ptr) {
        mem_free(value);
        return nullptr;
    }
    std::memset(value->value.ptr, 0, static_cast<std::size_t>(len));
    // The flags record the buffer for the operand's whole life. The kind may later change to
    // QP_NULL_VALUE, and then they alone tell freeQPoperand that there is a buffer to free.
    value->flags = flags;
    return value;
}

}  // namespace

// The library's bind length is 16 bits: a longer value is refused, never cut.
_qp_operand *createQPbindOperand(int sqlType, unsigned length, MalId id) {
    // A length of 65535 passes the second test, while 65536 is refused because the uint16_t cast
    // in QPSNewBind would turn it into 0.
    if ((sqlType == JSQL_STRING || sqlType == JSQL_RAW) &&
        (length > SQLDatabase::Instance().MaxBindString() || length > 0xFFFF))
        return nullptr;
    int16_t dbs = 0;
    unsigned bindLength = 4;
    uint16_t flags = QPSB_VARIABLE;
    _qp_operand *value = nullptr;
    switch (sqlType) {
        case JSQL_UNDEFINED:
            value = bindValue(0, 0, 0, id);
            bindLength = 0;
            break;
        case JSQL_INTEGER:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            dbs = DBS_INTEGER;
            value = bindValue(QP_LONG, 0, 0, id);
            if (value) value->flags = QPSO_LONG;
            break;
        case JSQL_REAL:
            dbs = DBS_REAL;
            bindLength = 8;
            // The buffer holds the whole 16-byte record, not just the double, since the value sits
            // in its last 8 bytes.
            value = bindValue(QP_DOUBLE, sizeof(_qp_double_rec), QPSO_DOUBLE, id);
            break;
        case JSQL_STRING:
        case JSQL_RAW:
            dbs = sqlType == JSQL_STRING ? DBS_STRING : DBS_RAW;
            bindLength = length;
            // The extra byte holds the terminator written at binding time. It also keeps the size
            // above 0, so a string of length 0 still gets a buffer of one byte and its QPSO_BUFFER
            // flag.
            value = bindValue(QP_STRING, length + 1, QPSO_BUFFER, id);
            break;
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
            dbs = sqlType == JSQL_DATE ? DBS_DATE : DBS_TIMESTAMP;
            flags |= QPSB_DATE_LONG;
            value = bindValue(QP_LONG, 0, 0, id);
            break;
        default:
            SQL_ABORT("Unexpected type %d", sqlType);
    }
    _qp_operand *operand = QPSNewBind(value, dbs, bindLength, flags, id);
    // QPSNewBind leaves the parameter id at 0, which would read as a statement parameter, so it is
    // set to -1 here.
    if (operand) static_cast<_qps_bind *>(operand->value.ptr)->param_id = -1;
    return operand;
}

void negateExpr(_qp_expr *expr) {
    // The table is searched in both directions, so each pair needs one row: OP_GT becomes OP_LE
    // and OP_LE becomes OP_GT. Negating twice restores the operator, and one that is in no row
    // aborts.
    static const int pairs[][2] = {{OP_EQ, OP_NE},
                                   {OP_GT, OP_LE},
                                   {OP_GE, OP_LT},
                                   {OP_LIKE, OP_NOT_LIKE},
                                   {OP_IN, OP_NOT_IN},
                                   {OP_EXISTS, OP_NOT_EXISTS},
                                   {OP_BETWEEN, OP_NOT_BETWEEN},
                                   {QPS_IS_NULL, QPS_IS_NOT_NULL},
                                   {OP_ALIKE, OP_NOT_ALIKE}};
    for (const auto &pair : pairs) {
        if (expr->oper == pair[0]) {
            expr->oper = pair[1];
            return;
        }
        if (expr->oper == pair[1]) {
            expr->oper = pair[0];
            return;
        }
    }
    SQL_ABORT("Unexpected operator %d\n", expr->oper);
}

// Applies De Morgan's rule in place: each leaf gets the opposite operator, nested lists are
// negated recursively, and AND and OR change places. So a = 1 AND b > 2 becomes a <> 1 OR b <= 2.
// QPN_LEAF is kept, and a node that had neither list flag comes out marked QPN_AND.
void negateExprnode(_qp_expr_node *nodes) {
    for (_qp_expr_node *node = nodes; node; node = node->next) {
        if (node->flags & QPN_LEAF)
            negateExpr(static_cast<_qp_expr *>(node->child));
        else
            negateExprnode(static_cast<_qp_expr_node *>(node->child));
        if (node->flags & QPN_AND)
            node->flags = static_cast<uint8_t>((node->flags & ~QPN_AND) | QPN_OR);
        else
            node->flags = static_cast<uint8_t>((node->flags & ~QPN_OR) | QPN_AND);
    }
}

void freeQPsubquery(_qps_query *query) {
    if (!query) return;
    // Only the column records and their array are freed; the table and library column each record
    // points to are not released through it.
    for (int i = 0; i < query->column_count; ++i) mem_free(query->columns[i]);
    mem_free(query->columns);
    for (_qps_table *table = query->tables; table;) {
        // The link is read before the table is freed, because it lies inside the freed block.
        _qps_table *next = table->next;
        mem_free(table);
        table = next;
    }
    freeQPexprnode(query->conditions);
    mem_free(query);
}

// Siblings are walked in a loop and only children recurse, so the stack depth follows the nesting
// of the conditions and not the length of a list.
void freeQPexprnode(_qp_expr_node *node) {
    while (node) {
        _qp_expr_node *next = node->next;
        if (node->flags & QPN_LEAF)
            freeQPexpr(static_cast<_qp_expr *>(node->child));
        else
            freeQPexprnode(static_cast<_qp_expr_node *>(node->child));
        mem_free(node);
        node = next;
    }
}

void freeQPexpr(_qp_expr *expr) {
    if (!expr) return;
    const int op = expr->oper;
    // The operator decides which operands are released. The codes here use both, an EXISTS leaf
    // has only the second (its sub-query), and an IS NULL leaf only the first. A new operator must
    // be added to one of these branches, or freeing its leaf aborts.
    if ((op >= 1 && op <= 14) || op == 17 || (op >= 20 && op <= 22) || op == 24 || op == OP_ALIKE ||
        op == OP_NOT_ALIKE) {
        freeQPoperand(expr->first);
        freeQPoperand(expr->second);
    } else if (op == OP_EXISTS || op == OP_NOT_EXISTS) {
        freeQPoperand(expr->second);
    } else if (op == QPS_IS_NULL || op == QPS_IS_NOT_NULL) {
        freeQPoperand(expr->first);
    } else {
        SQL_ABORT("Unexpected operator %d", op);
    }
    mem_free(expr);
}

void freeQPsubexpr(_qp_sub_expr *sub) {
    const int op = sub->oper;
    if (op == OP_ALIKE || (op >= OP_ADD && op <= OP_RANGE)) {
        freeQPoperand(sub->first);
        // For these operators size is not looked at; only OP_INDEX releases it, so a size given
        // with another operator would not be freed.
        freeQPoperand(sub->second);
    } else if (op == OP_INDEX) {
        freeQPoperand(sub->first);
        freeQPoperand(sub->second);
        freeQPoperand(sub->size);
    } else {
        SQL_ABORT("Unexpected operator %d", op);
    }
    mem_free(sub);
}

void freeQPcombined(_qp_operand **operands) {
    // The array has no count and ends at the first null, so whoever fills it must keep it
    // terminated even while it is incomplete.
    for (_qp_operand **o = operands; *o; ++o) freeQPoperand(*o);
    mem_free(operands);
}

void freeQPfixset(_qps_bind_set *set) {
    for (int i = 0; i < set->count; ++i) {
        // The set holds bare binds without the QP_BIND_VAR operand around them, so the value and
        // the bind are released directly here.
        freeQPoperand(set->binds[i]->value);
        mem_free(set->binds[i]);
    }
    mem_free(set->binds);
    mem_free(set);
}

void freeQPoperand(_qp_operand *operand) {
    if (!operand) return;
    switch (operand->kind) {
        case QP_STRING:
        case QP_DOUBLE:
        case QPS_COLUMN:
        case QPS_AGGR_COLUMN:
            mem_free(operand->value.ptr);
            break;
        case QP_SUBEXPR:
            freeQPsubexpr(static_cast<_qp_sub_expr *>(operand->value.ptr));
            break;
        case QP_NULL_VALUE:
            // A bind that last received NULL still owns its double or string buffer, and only the
            // flags show it. Without them the pointer is not a buffer and must be left alone.
            if (operand->flags & (QPSO_DOUBLE | QPSO_BUFFER)) mem_free(operand->value.ptr);
            break;
        case 0:
        // The number is stored in the union itself, so treating it as a pointer here would free an
        // arbitrary address.
        case QP_LONG:
            break;
        case QPS_SUBQUERY:
            freeQPsubquery(static_cast<_qps_query *>(operand->value.ptr));
            break;
        case QPS_COMBINED:
            freeQPcombined(static_cast<_qp_operand **>(operand->value.ptr));
            break;
        case QP_BIND_VAR: {
            auto *bind = static_cast<_qps_bind *>(operand->value.ptr);
            freeQPoperand(bind->value);
            mem_free(bind);
            break;
        }
        case QPS_FIX_SET:
            freeQPfixset(static_cast<_qps_bind_set *>(operand->value.ptr));
            break;
        default:
            SQL_ABORT("Unexpected operand type %d", operand->kind);
    }
    mem_free(operand);
}
