// The query-processor forms of row sources: each wraps or merges the queries that the
// library's own fetches made, or refuses (null) and frees what it was handed.
#include <cstring>
#include <new>

#include "qp/qp_hints.h"
#include "qp/qp_list.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SQLRSClearUnref.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSCompnrTable.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"

// Puts the nodes in front of the query's conditions as members of its AND list; an OR list
// becomes one node. False (the nodes freed) when memory runs out.
bool QPSPrependConditions(_qps_query *query, _qp_expr_node *nodes, MalId id) {
    // An AND list a, b in front of existing conditions c gives a, b, c. An OR list cannot be
    // joined that way, as its members would each become a requirement, so a OR b is first packed
    // under a single AND node. The list must have at least one node, since its first flags are
    // read at once.
    if (nodes->flags & QPN_OR) {
        _qp_expr_node *wrapper = QPSNewNode(QPN_AND, nodes, id);
        if (!wrapper) {
            freeQPexprnode(nodes);
            return false;
        }
        nodes = wrapper;
    }
    _qp_expr_node *last = nodes;
    for (_qp_expr_node *n = nodes; n; n = n->next) {
        n->flags |= QPN_AND;
        last = n;
    }
    // The query takes over the nodes here. As they are freed on failure too, callers release only
    // the query and must not touch the nodes again.
    last->next = query->conditions;
    query->conditions = nodes;
    return true;
}

// Moves the right query's columns, tables and conditions to the left one; false when memory
// runs out (nothing moved).
bool QPSMergeQueries(_qps_query *left, _qps_query *right, MalId id) {
    // The new array is allocated before anything changes, which is what lets a failure leave both
    // queries whole. With 2 left and 3 right columns, the right ones land at positions 2 to 4;
    // SQLRSJoin joins its column ids in the same order, and the two must stay in step.
    const int count = left->column_count + right->column_count;
    auto **columns = static_cast<_qps_column **>(QPSAlloc(static_cast<long>(sizeof(_qps_column *)) * count, id));
    if (!columns) return false;
    std::memcpy(columns, left->columns, sizeof(_qps_column *) * left->column_count);
    std::memcpy(columns + left->column_count, right->columns, sizeof(_qps_column *) * right->column_count);
    mem_free(left->columns);
    left->columns = columns;
    left->column_count = static_cast<int16_t>(count);
    // The column records now belong to the left query. Setting the count to zero, and the table
    // and condition lists to null below, keeps them from being reached through the right query
    // when that one is freed.
    right->column_count = 0;
    _qps_table **table = &left->tables;
    while (*table) table = &(*table)->next;
    *table = right->tables;
    right->tables = nullptr;
    // The right conditions are hung behind the left ones, so both sets hold together.
    _qp_expr_node **node = &left->conditions;
    while (*node) node = &(*node)->next;
    *node = right->conditions;
    right->conditions = nullptr;
    return true;
}

namespace {

// The output index of the program's column number: the parts of a combined column count as
// one; -1 outside or for a combined column.
int outputIndex(const _qps_query *query, int column) {
    // With output columns of 1, 3 and 1 parts, column 0 is index 0, column 1 is refused as
    // combined, and column 2 is index 4, because the three parts in between are stepped over as
    // one.
    int index = 0;
    for (int c = 0; c < column && index < query->column_count; ++c)
        index += query->columns[index]->parts > 1 ? query->columns[index]->parts : 1;
    if (index >= query->column_count || query->columns[index]->parts > 1) return -1;
    return index;
}

// Keeps only output column keep (a new record when keep is null).
void keepOneColumn(_qps_query *query, _qps_column *keep) {
    for (int i = 0; i < query->column_count; ++i)
        if (query->columns[i] != keep) mem_free(query->columns[i]);
    // The array keeps its size and its first slot is overwritten, so the query must have had at
    // least one column. After a call with null the slot is empty while the count says 1; the
    // caller has to fill it at once.
    query->columns[0] = keep;
    query->column_count = 1;
}

// The current scope level becomes the one id of column.
bool replaceLevel(SQLColumnRef2QDBColumnIdMap *map, const _qps_column *column) {
    // The new entry is complete before the old level is popped and its array deleted. After a
    // successful push the array is left to the map; after a failed one it is deleted here, and the
    // old level is not restored, so the caller has to give the query up.
    auto *ids = new SQLQDBColumnId[1];
    ids[0].SetSQLQDBId(column->table, column->column, column->flags, column->extra);
    delete[] map->PopMap();
    if (map->PushMap(1, ids)) return true;
    delete[] ids;
    return false;
}

// In every leaf the left operand begins with a column of missing (else the operands are
// exchanged) and the operator becomes REF (clear).
void referenceConditions(_qp_expr_node *nodes, const _qps_table *missing) {
    for (_qp_expr_node *n = nodes; n; n = n->next) {
        if (!(n->flags & QPN_LEAF)) {
            // Inner nodes only group others, so the walk goes down until it reaches the
            // comparisons.
            referenceConditions(static_cast<_qp_expr_node *>(n->child), missing);
            continue;
        }
        auto *expr = static_cast<_qp_expr *>(n->child);
        const _qp_operand *first = expr->first;
        // A combined operand is judged by its first part, which stands for the whole of it.
        if (first && first->kind == QPS_COMBINED) first = static_cast<_qp_operand **>(first->value.ptr)[0];
        const bool ofMissing =
            first && first->kind == QPS_COLUMN && static_cast<const _qps_column *>(first->value.ptr)->table == missing;
        // For 5 = c, with c a column of the missing table, the sides are exchanged and the leaf
        // reads c REF 5. If c already stands first, only the operator changes.
        if (!ofMissing) std::swap(expr->first, expr->second);
        expr->oper = OP_REF_CLEAR;
    }
}

// Reads tables->next directly, so the query must have at least one table.
bool oneTableWithoutConditions(const _qps_query *query) { return !query->tables->next && !query->conditions; }

}  // namespace

// The default is refusal, as for value expressions: null tells the caller that this row source has
// no query form, and nothing is left to free.
_qps_query *SQLRowSource::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    return nullptr;
}

_qps_query *SQLRSFilter::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    _qps_query *query = child->createQPsubquery(map, params, id);
    if (!query) return nullptr;
    // The condition is translated after the child, whose columns are then the current scope level.
    // A query already cut down to one column takes no filter: nodes stays null and the exit below
    // frees the query.
    _qp_expr_node *nodes = (query->flags & QPSQ_ONE_COLUMN) ? nullptr : condition->createQPexprnode(map, params, id);
    if (!nodes || !QPSPrependConditions(query, nodes, id)) {
        freeQPsubquery(query);
        return nullptr;
    }
    return query;
}

_qps_query *SQLRSHints::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    _qps_query *query = child->createQPsubquery(map, params, id);
    if (!query) return nullptr;
    // Hints set by a row source further in are kept and added to. Lack of memory throws here
    // instead of returning null, so it is not mistaken for a refusal.
    if (!query->hints && !(query->hints = hints_create(id))) {
        freeQPsubquery(query);
        throw std::bad_alloc();
    }
    QpHints *record = query->hints;
    Bool enabled;
    unsigned size;
    const char *text;
    SQLHintsRowMode mode;
    // Each hint is passed on only if its getter reports that it was given, so an unset one leaves
    // the record as it is.
    if (hints.GetArrayFetchingEnabled(&enabled)) hints_add_array_fetch(record, enabled ? 1 : 0);
    if (hints.GetArrayFetchingSize(&size)) hints_add_array_size(record, static_cast<int>(size));
    if (hints.GetOrdered()) hints_add_ordered(record);
    if (hints.GetString(&text) && hints_add_string(record, text) != 0) {
        hints_destroy(record);
        // The record has just been destroyed, so the pointer is cleared before the query is freed;
        // otherwise the query would still lead to it.
        query->hints = nullptr;
        freeQPsubquery(query);
        throw std::bad_alloc();
    }
    if (hints.GetRowMode(&mode)) hints_add_row_mode(record, mode == SQL_HINTS_ALL_ROWS ? 2 : 1);
    if (hints.GetNoHints()) hints_add_no_hints(record);
    return query;
}

_qps_query *SQLRSProject::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    _qps_query *query = child->createQPsubquery(map, params, id);
    if (!query) return nullptr;
    list->First();
    // Only the first expression of the list decides the result; an empty list gives null and ends
    // in refusal.
    const SQLRSSCValueExpr *first = list->NrElements() ? list->GetCurrent().Get() : nullptr;
    _qps_column *kept = nullptr;
    bool done = false;
    // The empty branch is the refusal: done stays false and the common exit frees the query. It
    // also guarantees the one column that keepOneColumn needs.
    if (!first || query->column_count == 0 || (query->flags & QPSQ_ONE_COLUMN)) {
    } else if (first->IsIntegerConst()) {
        // The new record is obtained before the old columns are dropped, so running out of memory
        // leaves a whole query for the exit to free. The constant's value travels in extra, with
        // no table or column set.
        kept = QPSNew<_qps_column>(id);
        if (kept) {
            std::memset(kept, 0, sizeof *kept);
            kept->flags = QPSC_CONSTANT;
            kept->extra = static_cast<const SQLRSSCIntegerConst *>(first)->GetValue();
            keepOneColumn(query, nullptr);
            query->columns[0] = kept;
            done = true;
        }
    } else {
        const SQLRSSCColumnRef *ref = nullptr;
        int element = -1;
        if (first->IsColumnRef()) {
            ref = static_cast<const SQLRSSCColumnRef *>(first);
        } else if (first->IsIndexing()) {
            const auto *indexing = static_cast<const SQLRSSCIndexing *>(first);
            // Indexing is accepted only as a column with a constant element, counted from 1; an
            // index of 0 or below leaves ref null and is refused.
            if (indexing->Left()->IsColumnRef() && indexing->Right()->IsIntegerConst() &&
                static_cast<const SQLRSSCIntegerConst *>(indexing->Right())->GetValue() >= 1) {
                ref = static_cast<const SQLRSSCColumnRef *>(indexing->Left());
                element = static_cast<const SQLRSSCIntegerConst *>(indexing->Right())->GetValue();
            }
        }
        // Level 0 means a column of the child itself. References to outer scopes and parts of
        // combined columns give -1 and so a refusal.
        const int index = ref && ref->GetLevel() == 0 ? outputIndex(query, ref->GetColumnId()) : -1;
        _qps_column *column = index >= 0 ? query->columns[index] : nullptr;
        // With an array size of 10, element 10 is accepted and 11 refused. The column description
        // must exist, since both the size and the selectable flag are read from it.
        if (column && element > 0 &&
            (!column->column || element > column->column->array_size || (column->column->flags & DBSC_NOT_SELECTABLE)))
            column = nullptr;
        if (column) {
            // The element must be stored before replaceLevel runs, because that copies extra into
            // the new scope entry.
            if (element > 0) column->extra = element;
            keepOneColumn(query, column);
            done = replaceLevel(map, column);
        }
    }
    if (!done) {
        freeQPsubquery(query);
        return nullptr;
    }
    // Marks the query as reduced to one output column, which makes a filter or another projection
    // on top of it refuse.
    query->flags |= QPSQ_ONE_COLUMN;
    return query;
}

_qps_query *SQLRSGroup::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    // Only a single aggregate over the whole input can be expressed: one spec and no grouping
    // columns. This and the checks on the argument come before the child is translated, so there
    // is nothing to free.
    if (specs->NrElements() != 1 || groupColumns->NrElements() != 0) return nullptr;
    specs->First();
    const SQLRSGroupSpec &item = specs->GetCurrent();
    const SQLRSSCValueExpr *argument = item.expression.Get();
    if (item.kind == SQLRSGroupSpec::SetFunction &&
        (!argument || !argument->IsColumnRef() || static_cast<const SQLRSSCColumnRef *>(argument)->GetLevel() != 0))
        return nullptr;
    if (item.kind == SQLRSGroupSpec::GroupColumn) return nullptr;
    _qps_query *query = child->createQPsubquery(map, params, id);
    if (!query) return nullptr;
    if (query->column_count == 0) {
        freeQPsubquery(query);
        return nullptr;
    }
    if (item.kind == SQLRSGroupSpec::CountStar) {
        // The first column's record is reused for the row count. Its column pointer is cleared
        // because the count concerns no particular column, so it does not matter which one came
        // first.
        _qps_column *column = query->columns[0];
        column->column = nullptr;
        column->flags = QPSC_COUNT_ALL;
        keepOneColumn(query, column);
        return query;
    }
    const int index = outputIndex(query, static_cast<const SQLRSSCColumnRef *>(argument)->GetColumnId());
    if (index < 0) {
        freeQPsubquery(query);
        return nullptr;
    }
    // The function code is used directly as the index, so the codes from SQL_SF_MIN to
    // SQL_SF_COUNT must run from 0 to 4 in the order of this table. A new function needs an entry
    // here and a wider range check below.
    static const int32_t aggregates[] = {0x43, 0x83, 0xC3, 0x103, 0x143};
    if (item.function < SQL_SF_MIN || item.function > SQL_SF_COUNT)
        SQL_ABORT("Unexpected type %d", static_cast<int>(item.function));
    _qps_column *column = query->columns[index];
    // The aggregate code replaces the column's former flags; it is not added to them.
    column->flags = aggregates[item.function];
    keepOneColumn(query, column);
    return query;
}

namespace {

// The input's query and its scope level, popped again; null (nothing kept) when refused.
_qps_query *inputQuery(SQLRowSource *input, SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id,
                       SQLQDBColumnId **ids, int *count) {
    const int entry = map->ScopeLevel();
    _qps_query *query = input->createQPsubquery(map, params, id);
    // The input must leave exactly one new scope level. It is popped again so that the right input
    // is translated at the same depth as the left and its outer references come out alike. The
    // caller receives the id array and has to delete it.
    if (query && map->ScopeLevel() == entry + 1) {
        *count = map->Count(map->ScopeLevel());
        *ids = map->PopMap();
        return query;
    }
    map->PopTo(entry);
    freeQPsubquery(query);
    return nullptr;
}

void mergeIndexHints(_qps_query *left, const _qps_query *right, MalId id) {
    // Only index hints are taken from the right query; its other hints are not carried into the
    // joined one.
    if (!right->hints || !right->hints->index_hints) return;
    if (!left->hints && !(left->hints = hints_create(id))) throw std::bad_alloc();
    for (void *e = firstList(right->hints->index_hints); e; e = nextList(right->hints->index_hints)) {
        const auto *hint = static_cast<const QpIndexHint *>(e);
        if (hints_add_index(left->hints, hint->table, hint->index, hint->count, hint->direction) != 0)
            throw std::bad_alloc();
    }
}

}  // namespace

// A FULL OUTER join is refused: merging it like an inner join would lose rows.
_qps_query *SQLRSJoin::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) {
    if (type == SQL_FULL_OUTER_JOIN) return nullptr;
    // The left column count tells the condition where the right input's columns begin. The check
    // needs no translated query, so it is made before either input is built.
    if (condition && !condition->IsEqSearchCondition(static_cast<int>(left->GetNumCols()))) return nullptr;
    const int entry = map->ScopeLevel();
    SQLQDBColumnId *leftIds = nullptr, *rightIds = nullptr;
    int leftCount = 0, rightCount = 0;
    _qps_query *lq = inputQuery(left, map, params, id, &leftIds, &leftCount);
    _qps_query *rq = lq ? inputQuery(right, map, params, id, &rightIds, &rightCount) : nullptr;
    bool refused = !rq;
    // The side whose rows may be missing must be a single table with no conditions of its own,
    // since referenceConditions recognises its columns by comparing with one table.
    if (!refused && type == SQL_RIGHT_OUTER_JOIN) refused = !oneTableWithoutConditions(lq);
    if (!refused && type == SQL_LEFT_OUTER_JOIN) refused = !oneTableWithoutConditions(rq);
    SQLQDBColumnId *ids = nullptr;
    if (!refused) {
        // The joined level lists the left ids first: with 2 left and 3 right columns, right column
        // 0 becomes column 2. It has to be pushed before the condition is translated, and it
        // remains as the join's own level on success.
        ids = new SQLQDBColumnId[leftCount + rightCount];
        std::copy(leftIds, leftIds + leftCount, ids);
        std::copy(rightIds, rightIds + rightCount, ids + leftCount);
        refused = !map->PushMap(leftCount + rightCount, ids);
        if (refused) delete[] ids;
    }
    // Both pointers start as null, so this is also right when an input was refused and handed over
    // no array.
    delete[] leftIds;
    delete[] rightIds;
    const _qps_table *missing = nullptr;
    if (!refused) {
        // Must be read before the merge, which empties the right query's table list. The value is
        // used for outer joins only.
        missing = type == SQL_LEFT_OUTER_JOIN ? rq->tables : lq->tables;
        refused = !QPSMergeQueries(lq, rq, id);
    }
    if (!refused && condition) {
        _qp_expr_node *nodes = condition->createQPexprnode(map, params, id);
        // An inner join keeps its comparisons as they are; an outer join has them turned into REF
        // leaves with the missing side's column first.
        if (nodes && type != SQL_INNER_JOIN) referenceConditions(nodes, missing);
        refused = !nodes || !QPSPrependConditions(lq, nodes, id);
    }
    if (refused) {
        // Returns the scope stack to where it stood on entry, dropping the joined level if it was
        // already pushed. Conditions that could not be prepended are freed by then, so only the
        // two queries remain.
        map->PopTo(entry);
        freeQPsubquery(lq);
        freeQPsubquery(rq);
        return nullptr;
    }
    try {
        mergeIndexHints(lq, rq, id);
    } catch (...) {
        freeQPsubquery(rq);
        throw;
    }
    // The right query is by now an emptied shell, but its hints were still needed by
    // mergeIndexHints, so it cannot be freed right after the merge.
    freeQPsubquery(rq);
    return lq;
}

_qps_query *SQLRSConstLeftOuterJoin::createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                                      MalId id) {
    _qps_query *query = child->createQPsubquery(map, params, id);
    if (!query) return nullptr;
    _qp_expr_node *nodes = condition->createQPexprnode(map, params, id);
    // The constant side adds no table, so the child is the side that may have no row; its first
    // table is the one looked for. The nodes must be rewritten before they are prepended, or the
    // child's own conditions would be changed along with them.
    if (nodes) referenceConditions(nodes, query->tables);
    if (!nodes || !QPSPrependConditions(query, nodes, id)) {
        freeQPsubquery(query);
        return nullptr;
    }
    return query;
}

_qps_query *SQLRSSort::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    // Unlike the default, which politely refuses, this treats the call as a mistake in the caller:
    // a sort must not reach the subquery translation at all. Nothing is returned after SQL_ABORT
    // here or in the functions below, so they count on it not coming back.
    SQL_ABORT("Unexpected; subqueries can't contain an order by clause");
}

_qps_query *SQLRSPrepare::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    SQL_ABORT("Unexpected; subqueries can't contain an \"as prepared set\"");
}

_qps_query *SQLRSNetFetch::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    // A fetch that already stands for a query of its own is not to be translated again, so the
    // call aborts instead of letting the caller fall back on null.
    SQL_ABORT("Unexpected message SQLRSNetFetch::createQPsubquery");
}

_qps_query *SQLRSCompnrTable::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    SQL_ABORT("Unexpected message SQLRSCompnrTable::createQPsubquery");
}

_qps_query *SQLRSClearUnref::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    SQL_ABORT("Unexpected message SQLRSClearUnref::createQPsubquery");
}

_qps_query *SQLRSCloner::createQPsubquery(SQLColumnRef2QDBColumnIdMap *, SQLRSFetchParameters *, MalId) {
    SQL_ABORT("Unexpected message SQLRSCloner::createQPsubquery");
}
