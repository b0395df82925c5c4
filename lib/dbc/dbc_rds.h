// The result data sets the buffered updates are kept in (the classic processor's sets). The
// client reaches them through this table, which log-on fills with the set library's
// functions (tests may put others in); unset entries fail (null or -1 with kfx_errno 215) or,
// for the questions, answer as for a set that does not exist.
#pragma once

#include <cstdint>

struct RDS;
struct Stream;
struct _dd_table;

struct DbcRds {
    // The update-actions set of a table (three 4-byte action fields, then the stored columns
    // at 12 + their offset); map and count are kept for the set's owner.
    RDS *(*open_update_actions)(const _dd_table *table, void **map, int *map_count);
    // The grouped reference-counter set of a table (key 1 packed, then two 4-byte counters).
    RDS *(*open_refcount_actions)(const _dd_table *table);
    int (*put_seq)(RDS *set, const unsigned char *row);
    int (*start_get_seq)(RDS *set);
    // 0 a row, 1 at the end, -1 on failure.
    int (*get_seq)(RDS *set, unsigned char *row);
    // 1 found at *index, 0 not found, -1 failure.
    int (*srch)(RDS *set, const unsigned char *key, int *index, unsigned char *row);
    int (*del_idx)(RDS *set, int index);
    int (*get_expand_row)(RDS *set, unsigned char *row);
    // Marks every column of the set as holding a value.
    void (*set_all_columns)(RDS *set);
    int (*put_group)(RDS *set, const unsigned char *row, int action);
    int (*write_to_sp)(RDS *set, Stream *stream);
    int (*reset)(RDS *set, int force);
    int (*close)(RDS *set);
    void (*dump_rows)(RDS *set, int reduced);
    int (*row_count)(const RDS *set);
    // Bytes of one expanded row.
    int (*row_length)(const RDS *set);
    void (*free_map)(void *map);
};

extern "C" DbcRds dbc_rds;

// Rows in the set (0 for none).
int dbc_rds_rows(const RDS *set);
// Fills the table with the classic processor's result data sets (log-on does).
extern "C" void dbc_use_result_sets(void);
