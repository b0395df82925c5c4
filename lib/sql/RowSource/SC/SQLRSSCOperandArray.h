// The operands of a list-valued condition resolved once by Prepare: each expression with
// the store it fills, so that evaluation walks arrays and allocates nothing.
#pragma once

#include <vector>

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"

class SQLRSSCOperandArray {
public:
    // Prepares every element of list in order; the array is reused by a later Prepare.
    void Prepare(pSQLRSSCValueExprList *list, SQLRSPrepareContext *context) {
        exprs.clear();
        stores.clear();
        for (Bool more = list->First(); more; more = list->Next()) {
            exprs.push_back(list->GetCurrent()->EvaluatesNothing() ? nullptr : list->GetCurrent());
            stores.push_back(list->GetCurrent()->Prepare(context));
        }
    }
    // Evaluates element i and returns its value.
    const SQLValueStore *Evaluate(std::size_t i) const {
        if (exprs[i]) exprs[i]->Evaluate();
        return stores[i];
    }
    std::size_t Size() const { return exprs.size(); }

private:
    std::vector<SQLRSSCValueExpr *> exprs;  // null where Evaluate has nothing to do
    std::vector<const SQLValueStore *> stores;
};

// Runs f on every element of a list of expressions.
template <class F>
void ForEachExpr(pSQLRSSCValueExprList *list, F f) {
    for (Bool more = list->First(); more; more = list->Next()) f(list->GetCurrent());
}
