// The parameters of a plan, found by id.
#include "sql/Parameter/SQLDistinctParameters.h"

#include "sql/Parameter/SQLParameter.h"

unsigned long long SQLDistinctParameters::sComparisons = 0;

void SQLDistinctParameters::Add(const SQLParameter *p) {
    if (ids.insert(p->GetId()).second) list.Append(p);
}

void SQLDistinctParameters::AddAll(const pconstSQLParameterList &parameters) {
    auto &walk = const_cast<pconstSQLParameterList &>(parameters);  // the list's cursor moves
    for (Bool more = walk.First(); more; more = walk.Next()) Add(walk.GetCurrent());
}
