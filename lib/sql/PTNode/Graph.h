// A small directed graph with a topological sort, ordering the tables of REFERS TO references.
#pragma once

#include <cstddef>
#include <vector>

#include "sql/Templates/Instances/SQLListInstances.h"

class GraphExCycle {};

class Graph {
public:
    // n nodes numbered 0 .. n-1, no edges.
    explicit Graph(int n) : n(n), marks(n, 0), edges(static_cast<size_t>(n) * n, 0) {}
    // i and j must lie in 0 .. n-1.
    void AddEdge(int i, int j) { edges[static_cast<size_t>(i) * n + j] = 1; }
    // A new list (owned by the caller) of every node before the nodes its edges lead to;
    // throws GraphExCycle for a cycle.
    intList *TopSort();

private:
    void visit(int i, intList *result);
    int n;
    std::vector<int> marks;
    std::vector<int> edges;
};
