// The statement parameters a driver's plan names, each id once, in the order first met: what
// a network fetch or a driver-executed DELETE/UPDATE binds at every execution.
#pragma once

#include <unordered_set>

#include "sql/Templates/Instances/SQLListInstances.h"

class SQLParameter;

class SQLDistinctParameters {
public:
    // Appends p unless a parameter with the same id (SQLParameter::GetId) is there; the
    // parameter stays the caller's. Constant time, so a plan of n parameters costs O(n).
    void Add(const SQLParameter *p);
    void AddAll(const pconstSQLParameterList &parameters);
    // The parameters in order, as the agent client binds them.
    pconstSQLParameterList &Parameters() { return list; }
    const pconstSQLParameterList &Parameters() const { return list; }

    // Id comparisons made by every Add so far: tests bound the cost of collecting with it.
    static unsigned long long sComparisons;

private:
    struct SameId {
        bool operator()(unsigned a, unsigned b) const {
            ++sComparisons;
            return a == b;
        }
    };
    pconstSQLParameterList list;
    std::unordered_set<unsigned, std::hash<unsigned>, SameId> ids;
};
