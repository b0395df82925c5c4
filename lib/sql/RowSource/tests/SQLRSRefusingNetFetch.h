// A network fetch that refuses every push but the plain columns a projection reads: the
// engine evaluates the rest of a tree over the same table of the same driver, which the pushed
// plans are compared with (tests and benchmarks).
#pragma once

#include <vector>

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSNetFetch.h"

class SQLRSRefusingNetFetch : public SQLRSNetFetch {
public:
    using SQLRSNetFetch::SQLRSNetFetch;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override {
        *rest = condition;
        return this;
    }
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override { return false; }
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    // Only the plain columns the expressions read are fetched; the engine computes the rest.
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override {
        std::vector<bool> read(static_cast<size_t>(GetNumCols()), false);
        for (Bool more = list->First(); more; more = list->Next()) {
            pSQLRSSCColumnRefList refs;
            list->GetCurrent()->GetColumnRefs(0, CURRENT_LEVEL, &refs);
            for (Bool r = refs.First(); r; r = refs.Next()) read[refs.GetCurrent()->GetColumnId()] = true;
        }
        list->Empty();
        for (int i = 0; i < GetNumCols(); ++i)
            if (read[i]) list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, i, GetColumnDescriptor(i))));
        Bool none = false;
        *distinct = false;
        return SQLRSNetFetch::PushProject(list, &none);
    }
    Bool RowSetIsPrepared() override { return false; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *,
                              Bool *combinable) override {
        *instance = nullptr;
        *tables = 0;
        *combinable = false;
        return this;
    }
};
