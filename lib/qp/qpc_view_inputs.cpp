// The input row of a view that takes values from earlier views, and the company iteration
// of a view whose driver depends on the company number: one driver per round, with the
// company numbers of the view's first table that this driver serves.
#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu_format.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_view_messages.h"
#include "qpc_view_stream.h"
#include "rds.h"

// Prepares what a view sends before it runs. fill_in_view turns the current rows of the supplying
// views into the single row of the view's input set, and breaks a fetch that still runs on the old
// values. next_compnr_for_driver cuts the company numbers of the first table into rounds, one
// driver each: numbers not yet served wait in the set's pending rows, those of the current round
// go into its numbers array. State 3 marks the pending rows as built, and state 2 follows when
// they have run out.
DriverEntry *(*get_driver_one_table_hook)(QpcTable *, int) = nullptr;

namespace {

constexpr int kTraceCompnrSets = 0x10;

}  // namespace

// Copies from the supplier's row buffer, so the supplier must already stand on the row wanted.
// Both column indexes come from the view's setup and are checked against their sets before use.
int fill_in_view_cols(RDS *input, unsigned char *row, const QpcInputGroup *group, int supplier_rownr) {
    if (group->rownr_index < 0 || group->rownr_index >= input->nr_cols) {
        dbv_illegal_condition(1539);
        return -1;
    }
    if (long_to_rdscol(input, group->rownr_index, row, supplier_rownr) != 0) return -1;
    input->cols[group->rownr_index].state = RDS_VALUE;
    const DbView *supplier = group->supplier;
    for (int i = 0; i < group->count; ++i) {
        const QpcInputEntry &e = group->entries[i];
        const RdsCol *from = supplier != nullptr && supplier->result != nullptr && e.supplier != nullptr &&
                                     e.supplier->rds_index >= 0 && e.supplier->rds_index < supplier->result->nr_cols
                                 ? &supplier->result->cols[e.supplier->rds_index]
                                 : nullptr;
        RdsCol *to = e.rds_index >= 0 && e.rds_index < input->nr_cols ? &input->cols[e.rds_index] : nullptr;
        // The copy below moves raw bytes without conversion, so the total size must agree on both
        // sides: length 4 with count 2 fits length 8 with count 1, but not length 4 with count 1.
        if (from == nullptr || to == nullptr || supplier->row == nullptr ||
            from->len * from->count != to->len * to->count) {
            dbv_illegal_condition(1539);
            return -1;
        }
        std::memcpy(row + to->offset, supplier->row + from->offset, static_cast<size_t>(to->len) * to->count);
        to->state = RDS_VALUE;
    }
    return 0;
}

int fill_in_view(DbView *view) {
    if (view->input == nullptr) {
        dbv_illegal_condition(1539);
        return -1;
    }
    rds_reset(view->input, 1);
    // One expanded row of the input set (at most RDS_MAX_ROW bytes), made once per outer row.
    std::vector<unsigned char> row(view->input->row_len);
    // All groups write into the same expanded row, each at its own column offsets, and the row is
    // stored only after the last one has succeeded.
    for (const QpcInputGroup *g = view->input_groups; g != nullptr; g = g->next) {
        // The supplying row's number: its position in the supplying view's result set.
        int rownr = g->supplier != nullptr && g->supplier->result != nullptr ? g->supplier->result->position : 0;
        if (fill_in_view_cols(view->input, row.data(), g, rownr) != 0) return -1;
    }
    if (rds_put_seq(view->input, row.data()) != 0) return -1;
    if (Qpc_debug & QP_TRACE_STREAM_FIELDS) {
        qpdump(0, "RdsIn:\n");
        dump_rds_rows(view->input, 0);
    }
    // Only a view in the middle of fetching has an answer that the new input row makes stale. Its
    // break is queued without a flush, and the state falls back so that fetching does not simply
    // go on.
    if (view->send_state != DBV_FETCHING) return 0;
    if (qpc_break_db_view(view, 0) != 0) return -1;
    view->send_state = DBV_SENT_PARAMETERS;
    return 0;
}

namespace {

// Fills the pending set from the table's company number entries, reusing the set of an earlier
// iteration when there is one. State 3 is set last, so after a failure the next call builds again.
int build_pending(QpcTable *table, QpcCompnrSet *set) {
    if (set->pending != nullptr) {
        rds_reset(set->pending, 1);
    } else {
        // Type given (1), indexed for unique puts (4), a plain set (2).
        set->pending = rds_open_set(4, RDS_LNG, 0, 1 | 4 | 2, Qpc_top->eval_mal_id, &Qpc_top->rds_list);
        if (set->pending == nullptr) return -1;
    }
    if (find_all_compnrs_for_table(set->pending, set->entries) != 0) return -1;
    if (Qpc_debug & kTraceCompnrSets) {
        qpdump(0, "Evaluated CompnrSet for %s\n", table->name);
        dump_rds_rows(set->pending, 0);
    }
    set->state = 3;
    return 0;
}

// Appends the numbers in set order; a read result of 1 is the normal end, any other non-zero
// result a failure.
int read_pending(RDS *set, std::vector<int32_t> &numbers) {
    unsigned char row[4];
    if (rds_start_get_seq(set) != 0) return -1;
    for (;;) {
        int r = rds_get_seq(set, row);
        if (r == 1) return 0;
        if (r != 0) return -1;
        numbers.push_back(long_from_rds(set, row));
    }
}

// Empties the set before refilling it, so the numbers must come from a separate list, as the
// caller's vector does.
int keep_pending(RDS *set, const std::vector<int32_t> &numbers) {
    rds_reset(set, 1);
    unsigned char row[4];
    for (int32_t n : numbers) {
        if (long_to_rdscol(set, 0, row, n) != 0 || rds_put_unique(set, row) != 0) return -1;
    }
    return 0;
}

// The array is kept while the round size stays the same: after a round of 3, another 3 overwrite
// it, while 2 get a new array from the handle's memory. The count fits 16 bits because a round
// holds at most DBV_MAX_ROUND_COMPNRS numbers.
int take_round(QpcCompnrSet *set, const std::vector<int32_t> &round) {
    if (set->numbers == nullptr || set->count != static_cast<int>(round.size())) {
        auto *numbers = static_cast<int16_t *>(
            mal_allocater(static_cast<long>(round.size() * sizeof(int16_t)), MAL_ID | MAL_ZERO, Qpc_top->mal_id));
        if (numbers == nullptr) {
            kfx_errno = KFX_E_MEMORY;
            return -1;
        }
        set->numbers = numbers;
    }
    set->count = static_cast<int16_t>(round.size());
    for (size_t i = 0; i < round.size(); ++i) set->numbers[i] = static_cast<int16_t>(round[i]);
    return 0;
}

// Moves the view to the driver: the driver forgets the view on its old attachment (a view it
// never numbered just leaves), and the next message carries the whole view again.
int move_view(DbView *view, DriverEntry *driver) {
    if (view->attachment != nullptr) {
        if (view->view_id != 0) {
            // Detaching leaves a view without id alone, which is why the other branch clears the
            // attachment itself.
            if (dbv_detach_server(view) != 0) return -1;
        } else {
            view->attachment = nullptr;
            view->send_state = DBV_SENT_NOTHING;
        }
        if (view->rows != 0) view->flags |= DBV_SEND_ROWS;
    }
    return dbv_attch_srv_by_drvdef(view, driver);
}

}  // namespace

// The first pending number chooses the driver and the others served by it join the round. With
// 100, 200 and 300 on drivers A, B and A, the first call takes 100 and 300, the second takes 200
// and moves the view to B, and the third returns 1.
int next_compnr_for_driver(DbView *view) {
    QpcTable *table = view->tables != nullptr ? view->tables[0] : nullptr;
    QpcCompnrSet *set = table != nullptr ? table->compnr_set : nullptr;
    if (set == nullptr) {
        dbv_illegal_condition(1583);
        return -1;
    }
    if (set->state != 3 && build_pending(table, set) != 0) return -1;
    std::vector<int32_t> numbers;
    if (read_pending(set->pending, numbers) != 0) return -1;
    if (numbers.empty()) {
        // Leaving state 3 makes a later call evaluate the company numbers afresh, for a new run of
        // the iteration.
        rds_reset(set->pending, 1);
        set->state = 2;
        return 1;
    }
    if (get_driver_one_table_hook == nullptr) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    DriverEntry *driver = get_driver_one_table_hook(table, numbers[0]);
    if (driver == nullptr) return -1;
    std::vector<int32_t> round{numbers[0]}, rest;
    for (size_t i = 1; i < numbers.size(); ++i) {
        // A full round sends the remaining numbers to the rest without asking for their driver:
        // 1500 numbers of one driver give rounds of 1000 and 500.
        if (static_cast<int>(round.size()) == DBV_MAX_ROUND_COMPNRS) {
            rest.push_back(numbers[i]);
            continue;
        }
        DriverEntry *other = get_driver_one_table_hook(table, numbers[i]);
        if (other == nullptr) return -1;
        (other == driver ? round : rest).push_back(numbers[i]);
    }
    if (keep_pending(set->pending, rest) != 0 || take_round(set, round) != 0) return -1;
    // On the same driver the view keeps its session and only the company numbers change.
    if (view->attachment != nullptr && view->attachment->driver == driver) return 0;
    return move_view(view, driver);
}
