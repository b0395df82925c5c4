// References between loaded tables: the node behind a referenced-by entry, a table's
// referenced-by links, and the route of reference steps from one table to another.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qpd/dd_access.h"
#include "qpd/dd_internal.h"
#include "qpd/dd_load.h"

namespace {

// Finds how loaded tables refer to each other by following the links kept with each table. A
// search runs backwards: step starts at the goal's table, looks through the links that point at it
// and moves on to the tables those links come from, until one leaves the start column. Search
// carries the best route through the attempts of one segment, so a later attempt wins only with a
// shorter route. ref_route cuts the way at the caller's path columns and joins the segments, goal
// end first.
constexpr int kNoRoute = 99;
constexpr int kMaxSteps = 16;

// Takes a table name or a full column name, as only the first DD_TABLE_NAME_LEN characters count;
// a null or shorter name gives null.
dd_table_node *node_of_name(const char *name) {
    if (name == nullptr || strnlen(name, DD_TABLE_NAME_LEN) < DD_TABLE_NAME_LEN) return nullptr;
    char table[DD_TABLE_NAME_LEN + 1] = {};
    memcpy(table, name, DD_TABLE_NAME_LEN);
    return local_ddtable(table);
}

struct Search {
    // Depth of the last link of the best route, so the route holds best + 1 links. Depths stay
    // below kMaxSteps, so kNoRoute is worse than any of them.
    int best = kNoRoute;
    dd_ref_node *route[kMaxSteps] = {};
    std::vector<const dd_ref_node *> path;
};

// Searches a route from column to goal's table with depth steps taken and remaining left;
// work[d] holds the link placed at depth d.
bool step(Search &s, const _dd_column *column, const _dd_column *goal, int depth, int remaining, dd_ref_node **work) {
    if (remaining <= 0 || goal == nullptr || depth >= kMaxSteps) return false;
    dd_table_node *node = node_of_name(goal->name);
    if (node == nullptr || node->links == nullptr) return false;
    int n = node->table->nrefc_entries;
    for (int k = 0; k < n; ++k) {
        dd_ref_node *link = node->links[k];
        if (link == nullptr || link->column != column) continue;
        // Only a strictly shorter route replaces the one held; among routes of equal length the
        // first found stays.
        if (depth >= s.best) return false;
        s.best = depth;
        work[depth] = link;
        std::copy(work, work + depth + 1, s.route);
        return true;
    }
    if (remaining < 2) return false;
    bool found = false;
    for (int k = 0; k < n; ++k) {
        dd_ref_node *link = node->links[k];
        if (link == nullptr) continue;
        // path holds the links of the current descent. Meeting one of them again ends the scan of
        // this table, so a cycle of references is not followed round.
        if (std::find(s.path.begin(), s.path.end(), link) != s.path.end()) return found;
        s.path.push_back(link);
        work[depth] = link;
        if (link->table != nullptr && step(s, column, link->table->primary_column, depth + 1, remaining - 1, work))
            found = true;
        s.path.pop_back();
    }
    return found;
}

bool search_from(Search &s, const _dd_column *start, const _dd_column *goal, int steps) {
    dd_ref_node *work[kMaxSteps] = {};
    s.path.clear();
    return step(s, start, goal, 0, std::min(steps, kMaxSteps), work);
}

// One segment: the steps from start's table to goal's table into s.route; false without a route.
bool segment(Search &s, const _dd_column *start, const _dd_column *goal, int unique, int steps) {
    bool found = search_from(s, start, goal, steps);
    // With unique zero any route will do; otherwise only a single link from a column with its own
    // reference ends the search here.
    if (found && (((start->flags & DDC_HAS_REF) && s.best == 0) || unique == 0)) return true;
    dd_table_node *node = node_of_name(start->name);
    if (node == nullptr) return found;
    const _dd_table *table = node->table;
    // A combined column with a reference may contain start, so the route may leave from it
    // instead. Both loops end once best is 0, as no route is shorter.
    if (start->flags & DDC_CHILD_OF_REF) {
        for (int i = 0; i < table->ncolumns && s.best > 0; ++i) {
            const _dd_column &c = table->columns[i];
            if (c.type != DD_COMBINED || !(c.flags & DDC_HAS_REF) || c.children == nullptr) continue;
            for (_dd_column **child = c.children; *child != nullptr; ++child)
                if (*child == start) {
                    found |= search_from(s, &c, goal, steps);
                    break;
                }
        }
    }
    for (int i = 0; i < table->nref_nodes && s.best > 0; ++i) {
        const _dd_column *c = table->ref_nodes[i].column;
        if (c == nullptr || c == start) continue;
        found |= search_from(s, c, goal, steps);
    }
    return found;
}

}  // namespace

extern "C" dd_ref_node *ddfrom_ref(const dd_refc_entry *entry) {
    if (entry == nullptr || entry->f_name[DD_TABLE_NAME_LEN] != '.') return nullptr;
    dd_table_node *node = node_of_name(entry->f_name);
    if (node == nullptr) return nullptr;
    const _dd_table *table = node->table;
    if (table->ref_nodes == nullptr) return nullptr;
    // Relies on ref_nodes being sorted by the column part of from, as sort_columns leaves them.
    return dd_search_by_part(table->ref_nodes, table->nref_nodes, entry->f_name + DD_TABLE_NAME_LEN + 1,
                             [](const dd_ref_node &r) { return r.from; });
}

extern "C" dd_ref_node **ddto_ref_list(const char *full_name, int *count) {
    // The length is tested first, so that reading the character after the table name stays inside
    // the string. On a null result count is left untouched.
    if (full_name == nullptr || strnlen(full_name, DD_TABLE_NAME_LEN + 1) <= DD_TABLE_NAME_LEN ||
        full_name[DD_TABLE_NAME_LEN] != '.')
        return nullptr;
    dd_table_node *node = node_of_name(full_name);
    if (node == nullptr) return nullptr;
    if (count != nullptr) *count = node->table->nrefc_entries;
    return node->links;
}

extern "C" int ref_route(const _dd_table *from_table, const _dd_column *target, _dd_column **path, dd_ref_node **route,
                         int unique, int max_steps) {
    if (from_table == nullptr || target == nullptr || route == nullptr) return -1;
    dd_table_node *target_node = node_of_name(target->name);
    if (target_node == nullptr) return -1;
    const _dd_column *goal = target_node->table->primary_column;
    std::vector<const _dd_column *> starts;
    if (path != nullptr && path[0] != nullptr) {
        if (strncmp(path[0]->name, from_table->name, DD_TABLE_NAME_LEN) != 0)
            starts.push_back(from_table->primary_column);
        for (int i = 0; path[i] != nullptr && i < DD_LIST_MAX; ++i) starts.push_back(path[i]);
    } else if (from_table->ncolumns > 0) {
        starts.push_back(&from_table->columns[0]);
    }
    int total = 0;
    // Works from the last path column back to the first, each start becoming the next goal.
    // Segments with best 1 and 0 fill route[0] to route[1] and route[2], and 3 is returned;
    // max_steps limits each segment, not the sum.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        if (*start == nullptr || goal == nullptr) return -1;
        Search s;
        if (!segment(s, *start, goal, unique, max_steps)) return -1;
        for (int d = 0; d <= s.best; ++d) route[total + d] = s.route[d];
        total += s.best + 1;
        goal = *start;
    }
    return total;
}
