// The query-processor forms of the run-time search conditions: lists of expression nodes,
// each leaf asked for at the library first; a refusal frees what was built.
#include "sql/Abort/SQLAbort.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

namespace {

// A leaf when the library evaluates oper on the operands; else both are freed.
_qp_expr_node *askedLeaf(int oper, _qp_operand *first, _qp_operand *second, MalId id) {
    // An answer of 0 means the library accepts the operator. The operands are used up on every
    // path, by the leaf or by freeing, so callers never release them afterwards.
    if (dbs_supports_operator(oper, first, second) != 0) {
        freeQPoperand(first);
        freeQPoperand(second);
        return nullptr;
    }
    return QPSNewLeaf(first, second, oper, id);
}

// The operands' lists chained into one list of kind (AND or OR): a list of the other kind
// is wrapped into one node, a node of no kind takes this one.
_qp_expr_node *connectedList(pSQLRSSCSearchCondList *operands, uint8_t kind, SQLColumnRef2QDBColumnIdMap *map,
                             SQLRSFetchParameters *params, MalId id) {
    const uint8_t other = kind == QPN_AND ? QPN_OR : QPN_AND;
    _qp_expr_node *head = nullptr;
    // Points at the link to fill next, first head and later the next field of the last node, so
    // the first part needs no special case.
    _qp_expr_node **tail = &head;
    for (Bool more = operands->First(); more; more = operands->Next()) {
        _qp_expr_node *part = operands->GetCurrent()->createQPexprnode(map, params, id);
        if (!part) {
            // One refused operand refuses the whole condition. An empty operand list also ends in
            // null, which callers cannot tell from a refusal.
            freeQPexprnode(head);
            return nullptr;
        }
        // The first node speaks for its whole list, since all nodes of a list carry the same kind.
        const int listKind = part->flags & (QPN_AND | QPN_OR);
        if (listKind == other) {
            // In a = 1 AND (b = 2 OR c = 3) the OR list becomes the child of a single AND node, so
            // its members are not mixed with the AND members. A list of the same kind needs no
            // wrapper, and its nodes are appended directly.
            _qp_expr_node *wrapper = QPSNewNode(kind, part, id);
            if (!wrapper) {
                freeQPexprnode(part);
                freeQPexprnode(head);
                return nullptr;
            }
            part = wrapper;
        } else if (listKind == 0) {
            // A plain leaf arrives with QPN_LEAF only. The kind is added with an OR so that the
            // leaf flag, which tells the freeing and negating functions what the child is, stays
            // set.
            for (_qp_expr_node *n = part; n; n = n->next) n->flags |= kind;
        } else if (listKind != kind) {
            // Reached only when a node carries both QPN_AND and QPN_OR.
            SQL_ABORT("Unexpected list type %d", listKind);
        }
        *tail = part;
        while (*tail) tail = &(*tail)->next;
    }
    return head;
}

}  // namespace

_qp_operand *createQPcombined(List<SQLRSSCValueExpr *> *list, SQLColumnRef2QDBColumnIdMap *map,
                              SQLRSFetchParameters *params, MalId id) {
    const int n = list->NrElements();
    // One slot more than there are elements, for the null that ends the array; an empty list
    // yields just that null.
    auto **array = static_cast<_qp_operand **>(QPSAlloc(static_cast<long>(sizeof(_qp_operand *)) * (n + 1), id));
    if (!array) return nullptr;
    int made = 0;
    // The array is terminated before the first element and again after each one, so freeQPcombined
    // can release it at whatever point the translation stops.
    array[0] = nullptr;
    for (Bool more = list->First(); more; more = list->Next()) {
        _qp_operand *element = list->GetCurrent()->createQPoperand(map, params, id);
        if (!element) {
            freeQPcombined(array);
            return nullptr;
        }
        array[made++] = element;
        array[made] = nullptr;
    }
    _qp_operand *combined = QPSNewOperand(QPS_COMBINED, id);
    if (!combined) {
        // Until the pointer is stored in the operand nothing else owns the array, so it is freed
        // separately here.
        freeQPcombined(array);
        return nullptr;
    }
    combined->value.ptr = array;
    return combined;
}

// A condition class that does not override this cannot be translated, and its null makes any
// enclosing AND, OR or NOT fail as well.
_qp_expr_node *SQLRSSCSearchCond::createQPexprnode(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) const {
    return nullptr;
}

_qp_expr_node *SQLRSSCAnd::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                            MalId id) const {
    return connectedList(operands, QPN_AND, map, params, id);
}

_qp_expr_node *SQLRSSCOr::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                           MalId id) const {
    return connectedList(operands, QPN_OR, map, params, id);
}

_qp_expr_node *SQLRSSCNot::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                            MalId id) const {
    _qp_expr_node *nodes = operand->createQPexprnode(map, params, id);
    // The list is changed in place and keeps its nodes. A single leaf comes back marked QPN_AND,
    // so an enclosing OR wraps it in a node of its own.
    if (nodes) negateExprnode(nodes);
    return nodes;
}

_qp_expr_node *SQLRSSCComparison::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                   MalId id) const {
    int oper;
    switch (op) {
        case SQL_COMP_EQ:
            oper = OP_EQ;
            break;
        case SQL_COMP_NE:
            oper = OP_NE;
            break;
        case SQL_COMP_LT:
            oper = OP_LT;
            break;
        case SQL_COMP_GT:
            oper = OP_GT;
            break;
        case SQL_COMP_LE:
            oper = OP_LE;
            break;
        case SQL_COMP_GE:
            oper = OP_GE;
            break;
        default:
            SQL_ABORT("Unexpected operater %d", static_cast<int>(op));
    }
    // Both sides are lists of values, so even a comparison of two single values is built from
    // combined operands with one element each.
    _qp_operand *l = createQPcombined(left, map, params, id);
    if (!l) return nullptr;
    _qp_operand *r = createQPcombined(right, map, params, id);
    if (!r) {
        freeQPoperand(l);
        return nullptr;
    }
    return askedLeaf(oper, l, r, id);
}

_qp_expr_node *SQLRSSCBetween::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                MalId id) const {
    _qp_operand *value = createQPcombined(tested, map, params, id);
    if (!value) return nullptr;
    _qp_operand *low = createQPcombined(lower, map, params, id);
    _qp_operand *high = low ? createQPcombined(upper, map, params, id) : nullptr;
    _qp_operand *range = high ? QPSNewSubexpr(OP_RANGE, low, high, nullptr, id) : nullptr;
    if (!range) {
        // Who frees the bounds depends on how far the chain got. If high is missing, QPSNewSubexpr
        // never ran and low is still ours; if high was made, the failed QPSNewSubexpr has already
        // freed both.
        if (!high) freeQPoperand(low);
        freeQPoperand(value);
        return nullptr;
    }
    return askedLeaf(OP_BETWEEN, value, range, id);
}

_qp_expr_node *SQLRSSCInSet::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                              MalId id) const {
    _qp_operand *value = tested->createQPoperand(map, params, id);
    if (!value) return nullptr;
    const int n = set->NrElements();
    auto *fixed = QPSNew<_qps_bind_set>(id);
    auto **binds =
        fixed ? static_cast<_qps_bind **>(QPSAlloc(static_cast<long>(sizeof(_qps_bind *)) * (n ? n : 1), id)) : nullptr;
    _qp_operand *setOperand = binds ? QPSNewOperand(QPS_FIX_SET, id) : nullptr;
    if (!setOperand) {
        // The pieces are not linked to each other yet, so each is freed on its own; from the
        // linking below on, freeing setOperand releases them all.
        mem_free(binds);
        mem_free(fixed);
        freeQPoperand(value);
        return nullptr;
    }
    // The count must be 0 before elements are added, because freeQPfixset trusts it when a later
    // element is refused.
    fixed->count = 0;
    fixed->binds = binds;
    setOperand->value.ptr = fixed;
    for (Bool more = set->First(); more; more = set->Next()) {
        _qp_operand *element = set->GetCurrent()->createQPoperand(map, params, id);
        // The set can store binds only, so an element that translates to a column or a
        // sub-expression refuses the whole condition.
        if (!element || element->kind != QP_BIND_VAR) {
            freeQPoperand(element);
            freeQPoperand(setOperand);
            freeQPoperand(value);
            return nullptr;
        }
        binds[fixed->count++] = static_cast<_qps_bind *>(element->value.ptr);
        // Only the wrapper is released. freeQPoperand would also free the bind that has just moved
        // into the set.
        mem_free(element);
    }
    return askedLeaf(OP_IN, value, setOperand, id);
}

_qp_expr_node *SQLRSSCLike::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                             MalId id) const {
    _qp_operand *s = subject->createQPoperand(map, params, id);
    if (!s) return nullptr;
    _qp_operand *right = pattern->createQPoperand(map, params, id);
    if (right && ansi && escape) {
        _qp_operand *e = escape->createQPoperand(map, params, id);
        // Without an escape operand the pattern is still ours to free. Once QPSNewSubexpr is
        // called it owns both, and on failure it has freed them, so right can simply become null.
        if (!e) freeQPoperand(right);
        right = e ? QPSNewSubexpr(OP_ALIKE, right, e, nullptr, id) : nullptr;
    }
    if (!right) {
        freeQPoperand(s);
        return nullptr;
    }
    // With an escape the right operand is the pair of pattern and escape; without one it is the
    // pattern alone, under the same operator.
    return askedLeaf(ansi ? OP_ALIKE : OP_LIKE, s, right, id);
}

// The operand is null exactly when one of its null generators is: an OR list of IS NULL
// leaves; without any, the leaf 0 = 1.
_qp_expr_node *SQLRSSCIsNull::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                               MalId id) const {
    SQLGetNullGeneratorsVisitor visitor;
    operand->AcceptVisit(visitor);
    if (!visitor.First()) {
        const SQLRSSCIntegerConst zero(0), one(1);
        _qp_operand *l = zero.createQPoperand(map, params, id);
        _qp_operand *r = l ? one.createQPoperand(map, params, id) : nullptr;
        if (!r) {
            freeQPoperand(l);
            return nullptr;
        }
        dbs_supports_operator(OP_EQ, l, r);
        // The leaf compares two constants instead of using a fixed truth value, so negation works
        // on it as on other leaves: 0 = 1 turns into 0 <> 1, which is true.
        return QPSNewLeaf(l, r, OP_EQ, id);
    }
    _qp_expr_node *list = nullptr;
    // The call of First above already stands on the first generator, so the loop starts without
    // moving.
    for (Bool more = true; more; more = visitor.Next()) {
        _qp_operand *generator = visitor.GetCurrent()->createQPoperand(map, params, id);
        _qp_expr_node *leaf = generator ? askedLeaf(QPS_IS_NULL, generator, nullptr, id) : nullptr;
        if (!leaf) {
            freeQPexprnode(list);
            return nullptr;
        }
        // The flags are set even for a single leaf, so an enclosing AND wraps the list as one
        // member. Under NOT it becomes an AND list of IS NOT NULL leaves, which holds when no
        // generator is null.
        leaf->flags = QPN_LEAF | QPN_OR;
        // Each leaf is put in front, so the generators end up in reverse order; for an OR list the
        // result is the same.
        leaf->next = list;
        list = leaf;
    }
    return list;
}

// The sub-query as an operand; the scope levels its translation pushed are popped.
_qp_operand *QPSSubqueryOperand(SQLRowSource *subquery, SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                MalId id) {
    const int entry = map->ScopeLevel();
    _qps_query *query = subquery->createQPsubquery(map, params, id);
    // This comes before the test for null because column ids are looked up relative to the current
    // level. A level left behind by a refused sub-query would shift every later lookup.
    map->PopTo(entry);
    if (!query) return nullptr;
    _qp_operand *operand = QPSNewOperand(QPS_SUBQUERY, id);
    if (!operand) {
        freeQPsubquery(query);
        return nullptr;
    }
    operand->value.ptr = query;
    return operand;
}

_qp_expr_node *SQLRSSCExists::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                               MalId id) const {
    _qp_operand *query = QPSSubqueryOperand(subquery, map, params, id);
    // The sub-query goes into the second operand and the first stays null, which is the layout
    // freeQPexpr expects for OP_EXISTS. If the leaf cannot be made, QPSNewLeaf has freed the
    // sub-query.
    return query ? QPSNewLeaf(nullptr, query, OP_EXISTS, id) : nullptr;
}

_qp_expr_node *SQLRSSCInSubquery::createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                   MalId id) const {
    _qp_operand *value = tested->createQPoperand(map, params, id);
    if (!value) return nullptr;
    _qp_operand *query = QPSSubqueryOperand(subquery, map, params, id);
    if (!query) {
        // The tested value is not part of any leaf yet, so a refused sub-query leaves it to be
        // freed here.
        freeQPoperand(value);
        return nullptr;
    }
    return askedLeaf(OP_IN, value, query, id);
}
