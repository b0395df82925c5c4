// Finishing a result the client groups: a count over no rows is 0, averages are divided by
// the group's count, HAVING drops groups, and a view that also sorts orders its groups.
#include <algorithm>
#include <vector>

#include "qpc_eval.h"
#include "qpc_view_eval_internal.h"
#include "qpc_views.h"
#include "rds.h"
#include "rds_index.h"

namespace {

bool only_counts(const RdsGroupSpec *group) {
    for (int i = 0; i < group->nr_aggr; ++i)
        if (group->aggr[i].func != RDS_COUNT) return false;
    return true;
}

int zero_count_row(RDS *set) {
    std::vector<unsigned char> row(set->row_len, 0);
    for (int i = 0; i < set->nr_cols; ++i) set->cols[i].state = RDS_VALUE;
    if (rds_put_first(set, row.data()) != 0) return -1;
    return rds_start_get_seq(set);
}

// The divisor of the averages: the first COUNT column (from 1), 0 when the set has none.
int count_column(const RdsGroupSpec *group) {
    for (int i = 0; i < group->nr_aggr; ++i)
        if (group->aggr[i].func == RDS_COUNT) return group->aggr[i].col + 1;
    return 0;
}

// Groups that are finished row by row: averages divided, HAVING applied.
int finish_rows(EvalView *view, const std::vector<int16_t> &avg, int count_col) {
    RDS *set = view->result;
    auto *row = reinterpret_cast<unsigned char *>(view->row);
    rds_start_get_seq(set);
    for (int r; (r = rds_get_seq(set, row)) != 1;) {
        if (r < 0) return -1;
        if (avg.size() > 1 && count_avg(set, avg.data(), count_col, row) != 0) return -1;
        if (view->having != nullptr) {
            int holds = eval_having_expr(view->having);
            if (holds == 1) {
                if (rds_del_curr(set) != 0) return -1;
                continue;
            }
            if (holds != 0) return holds;
        }
        if (rds_put_back(set, row) != 0) return -1;
    }
    if (view->having != nullptr && rds_cleanup(set) != 0) return -1;
    return 0;
}

// Orders the group rows by the set's sort key: the index is rewritten in that order.
int sort_groups(RDS *set) {
    int n = set->tot_entry;
    std::vector<uint32_t> entries(static_cast<size_t>(n));
    std::vector<std::vector<unsigned char>> rows(static_cast<size_t>(n), std::vector<unsigned char>(set->row_len));
    std::vector<std::vector<unsigned char>> states(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int64_t entry = rds_index_entry(set, i);
        if (entry < 0) return -1;
        entries[i] = static_cast<uint32_t>(entry);
        if (rds_get_idx(set, rows[i].data(), static_cast<int>(entry)) != 0) return -1;
        for (int c = 0; c < set->nr_cols; ++c) states[i].push_back(set->cols[c].state);
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[i] = i;
    bool status = (set->flags & RDS_STATUS) != 0;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rds_compare(set, rows[a].data(), rows[b].data(), set->order, status ? states[a].data() : nullptr,
                           status ? states[b].data() : nullptr) < 0;
    });
    // The groups are only read from now on: the abbreviated keys of the group order go.
    for (int i = 0; i < n; ++i) {
        rds_index_set(set->index, i, entries[order[i]]);
        rds_index_set_abbrev(set->index, i, 0);
    }
    return rds_start_get_seq(set);
}

}  // namespace

int final_view_result(EvalView *view) {
    RDS *set = view->result;
    const RdsGroupSpec *group = set != nullptr ? set->group : nullptr;
    if (group == nullptr) {
        view_illegal_condition(1378);
        return -1;
    }
    if (only_counts(group) && group->nr_aggr == set->nr_cols && set->tot_entry == 0 && zero_count_row(set) != 0)
        return -1;
    if (set->tot_entry > 0) {
        std::vector<int16_t> avg;
        int count_col = count_column(group);
        if (count_col != 0)
            for (int i = 0; i < view->ncols; ++i)
                if (view->cols[i].func == DBV_AVG_L || view->cols[i].func == DBV_AVG_D)
                    avg.push_back(static_cast<int16_t>(view->cols[i].rds_index + 1));
        avg.push_back(0);
        if (avg.size() > 1 || view->having != nullptr) {
            int r = finish_rows(view, avg, count_col);
            if (r != 0) return r;
        }
        rds_start_get_seq(set);
    }
    if ((view->flags & (EV_CLIENT_SORTS | EV_CLIENT_GROUPS)) == (EV_CLIENT_SORTS | EV_CLIENT_GROUPS) &&
        set->order != nullptr && set->tot_entry > 1)
        return sort_groups(set);
    return 0;
}
