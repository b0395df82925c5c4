// The cycle report: a depth-first search from a table that waits at the given strength
// finds one cycle; its edges are listed by correlation name, however long.
#include "qpc_dependency_conflict.h"

#include <new>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qp_trace.h"

namespace {

constexpr uint8_t kPlaced = 99;
constexpr const char kFirstLine[] = "Unsupported cross dependency detected in query:";

struct Edge {
    int from, to;
    uint8_t strength;
};

enum Mark : uint8_t { kNew, kOnPath, kFinished };

struct CycleSearch {
    const TableMatrix *m;
    int strength;
    std::vector<Mark> marks;
    std::vector<int> path;
    std::vector<Edge> cycle;

    uint8_t cell(int i, int j) const { return m->cells[i * m->n + j]; }

    // True once a cycle is recorded.
    bool calc_cycle(int row) {
        marks[row] = kOnPath;
        path.push_back(row);
        for (int j = 0; j < m->n; ++j) {
            if (cell(row, j) < strength || m->entries[j].state == kPlaced) continue;
            if (marks[j] == kOnPath) {
                size_t start = 0;
                while (path[start] != j) ++start;
                for (size_t k = start; k + 1 < path.size(); ++k)
                    cycle.push_back({path[k], path[k + 1], cell(path[k], path[k + 1])});
                cycle.push_back({row, j, cell(row, j)});
                return true;
            }
            if (marks[j] == kNew && calc_cycle(j)) return true;
        }
        path.pop_back();
        marks[row] = kFinished;
        return false;
    }
};

const char *kind_of(int strength) {
    switch (strength) {
        case DEP_REFERENCE:
            return "Refers to";
        case DEP_SUBQUERY:
            return "Subquery";
        case DEP_COMPNR:
            return "Compnr";
        default:
            return "Fixed order";
    }
}

std::vector<Edge> find_cycle(const TableMatrix *m, int strength) {
    CycleSearch search{m, strength, std::vector<Mark>(static_cast<size_t>(m->n), kNew), {}, {}};
    for (int i = 0; i < m->n; ++i)
        if (m->entries[i].state == strength) {
            search.calc_cycle(i);
            break;
        }
    return search.cycle;
}

}  // namespace

int output_dependency_conflict(const TableMatrix *matrix, int strength) {
    try {
        std::string text = kFirstLine;
        sql_error("%s", kFirstLine);
        if (Qpc_top != nullptr && Qpc_top->text != nullptr) text += std::string("\n") + Qpc_top->text;
        for (const Edge &e : find_cycle(matrix, strength)) {
            std::string line = std::string("Table ") + matrix->entries[e.from].table->name + " depends on table " +
                               matrix->entries[e.to].table->name + " (" + kind_of(e.strength) + ")";
            sql_error("%s", line.c_str());
            text += "\n" + line;
        }
        LOG_MESG("SQL cross dependency", 0, "%s", text.c_str());
        return 0;
    } catch (const std::bad_alloc &) {
        kfx_errno = 501;
        LOG_MESG("SQL cross dependency", 0, "%s", kFirstLine);
        return -1;
    }
}
