// The buffered updates' sets are the classic processor's result data sets.
#include "al_1/mal.h"
#include "dbc/dbc_rds.h"
#include "qp/rds.h"

extern "C" void dbc_use_result_sets(void) {
    dbc_rds.open_update_actions = [](const _dd_table *table, void **map, int *count) {
        return rds_open_update_actions(table, reinterpret_cast<RdsColMap **>(map), count);
    };
    dbc_rds.open_refcount_actions = rds_open_refcount_actions;
    dbc_rds.put_seq = rds_put_seq;
    dbc_rds.start_get_seq = rds_start_get_seq;
    dbc_rds.get_seq = rds_get_seq;
    // The counter rows begin with the packed key: a row with the key in front finds its group.
    dbc_rds.srch = [](RDS *set, const unsigned char *key, int *index, unsigned char *row) {
        return rds_srch(set, key, index, row, nullptr);
    };
    dbc_rds.del_idx = rds_del_idx;
    dbc_rds.get_expand_row = rds_get_expand_row;
    dbc_rds.set_all_columns = [](RDS *set) {
        for (int i = 0; i < set->nr_cols; ++i) set_rdscol_state(&set->cols[i], RDS_VALUE);
    };
    dbc_rds.put_group = rds_put_group;
    dbc_rds.write_to_sp = rds_write_to_sp;
    dbc_rds.reset = rds_reset;
    dbc_rds.close = rds_close;
    dbc_rds.dump_rows = dump_rds_rows;
    dbc_rds.row_count = [](const RDS *set) { return static_cast<int>(set->tot_entry); };
    dbc_rds.row_length = [](const RDS *set) { return static_cast<int>(set->row_len); };
    dbc_rds.free_map = [](void *map) { mal_free(map); };
}
