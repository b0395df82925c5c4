// Helpers of the run-time conditions: comparison, costs, cost order and list copies.
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sql/Exception/SQLException.h"
#include "sql/ValueStore/SQLValueStore.h"

// Checks the operator before two values are compared, and weighs, orders, copies and frees the
// lists of run-time expressions and conditions. Costs come as a pair, subquery cost and operation
// cost, and the first outranks the second wherever conditions are ordered. The list helpers step
// through a list with its own cursor (First, Next, GetCurrent), so nothing called inside such a
// loop may walk the same list.
SQLTruthValue VSCompare(const SQLValueStore *a, const SQLValueStore *b, SQLCompOperator op) {
    if (op < SQL_COMP_EQ || op > SQL_COMP_GE)
        throw SQLException("QP999", 215, SQLString(("Unexpected compOper " + std::to_string(op)).c_str()));
    return SQLValueStore::Compare(a, b, op);
}

void calcCostVEList(pSQLRSSCValueExprList *list, double weight, double &subqueryCost, double &operationCost) {
    // With weight 0.5, four elements count 1, 0.5, 0.25 and 0.0625 times their cost.
    WeightedCost(list, weight, subqueryCost, operationCost);
}

int cost_cond_compare(const SQLRSSCSearchCond *a, const SQLRSSCSearchCond *b) {
    double as = 0, ao = 0, bs = 0, bo = 0;
    a->Cost(as, ao);
    b->Cost(bs, bo);
    // Operation cost only breaks ties: (0, 9000) sorts before (1, 5).
    if (as != bs) return as < bs ? -1 : 1;
    if (ao != bo) return ao < bo ? -1 : 1;
    return 0;
}

void sortSearchCondListByCost(pSQLRSSCSearchCondList *list) {
    struct Entry {
        double subquery, operation;
        SQLRSSCSearchCond *condition;
    };
    // Each condition is costed once here, not in the comparator, because Cost may walk a whole
    // expression tree.
    std::vector<Entry> entries;
    for (Bool more = list->First(); more; more = list->Next()) {
        Entry e{0, 0, list->GetCurrent()};
        e.condition->Cost(e.subquery, e.operation);
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.subquery != b.subquery ? a.subquery < b.subquery : a.operation < b.operation;
    });
    // From here until the refill only the entries hold the condition pointers.
    list->Empty();
    for (const Entry &e : entries) list->Append(e.condition);
}

pSQLRSSCValueExprList *CloneValueExprList(pSQLRSSCValueExprList *list, const List<SQLParameter *> *parameters) {
    auto *copy = new pSQLRSSCValueExprList;
    for (Bool more = list->First(); more; more = list->Next()) copy->Append(list->GetCurrent()->Clone(parameters));
    return copy;
}

void DestroyValueExprList(pSQLRSSCValueExprList *list) {
    if (!list) return;
    for (Bool more = list->First(); more; more = list->Next()) delete list->GetCurrent();
    delete list;
}

void CRefs2ParameterRefsList(pSQLRSSCValueExprList *list, int level, intList *columns, pSQLParameterList *parameters) {
    for (Bool more = list->First(); more; more = list->Next())
        list->SetCurrent(list->GetCurrent()->CRefs2ParameterRefs(level, columns, parameters));
}

const char *SQLCompOperatorName(SQLCompOperator op) {
    static const char *const names[] = {"EQUAL",        "NOT_EQUAL",          "LESS_THAN",
                                        "GREATER_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN_OR_EQUAL"};
    // The operator's value is the index, so the array must keep the order of the enum, from 0 to
    // 5.
    return op >= SQL_COMP_EQ && op <= SQL_COMP_GE ? names[op] : "UNKNOWN_OPERATOR";
}
