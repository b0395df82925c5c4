// Depth-first topological sort; the explicit stack keeps long chains off the machine stack.
#include "sql/PTNode/Graph.h"

#include <memory>
#include <utility>

// Sorts the nodes by depth-first search. TopSort clears marks and calls visit for each node still
// at 0; visit inserts a node once all nodes its edges lead to are finished. Mark 1 means on the
// current path and 2 finished, so an edge to a 1, self-loops included, is a cycle.
void Graph::visit(int start, intList *result) {
    std::vector<std::pair<int, int>> stack{{start, 0}};
    marks[start] = 1;
    while (!stack.empty()) {
        auto &[i, j] = stack.back();
        if (j == n) {
            result->Insert(i);
            marks[i] = 2;
            stack.pop_back();
            continue;
        }
        const int next = j++;
        if (!edges[static_cast<size_t>(i) * n + next]) continue;
        if (marks[next] == 1) throw GraphExCycle();
        if (marks[next] == 0) {
            marks[next] = 1;
            // i and j refer into the stack and may dangle after this push, so it must stay their
            // last use in the pass.
            stack.push_back({next, 0});
        }
    }
}

intList *Graph::TopSort() {
    std::unique_ptr<intList> result(new intList);
    for (int &mark : marks) mark = 0;
    for (int i = n - 1; i >= 0; --i)
        if (marks[i] == 0) visit(i, result.get());
    return result.release();
}
