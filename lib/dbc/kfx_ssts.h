// Set-based reads: every positioned read but one by primary key runs as a query on the
// cursor's index through the procedural SQL interface (dbc_sql.h), served from sets of a few
// rows; next and previous that keep the direction take the next row of the open set.
// Procedural: 0, or 1 with kfx_errno.
#pragma once

#include <cstddef>
#include <cstdint>

struct _dd_table;
struct _dd_column;
struct kfx_internal_cursor;
struct kfx_set_read;

// Flags of a statement slot.
enum KfxSstsSlotFlags : uint32_t {
    SSTS_PARSED = 0x1,
    SSTS_BOUND = 0x2,
    SSTS_EXECUTED = 0x4,
    SSTS_FETCHED = 0x8,
    SSTS_BROKEN = 0x10,
    SSTS_CLOSED = 0x20,
};

// Bits of the direction word.
enum KfxSstsDirection : uint32_t {
    SSTS_EQUAL = 0x1,
    SSTS_ASCENDING = 0x2,
    SSTS_DESCENDING = 0x4,
    SSTS_AFTER_CURRENT = 0x8,  // next, previous, current: the query continues after the saved key
    SSTS_CLOSE_AFTER = 0x10,   // the slot is broken and closed after the read
    SSTS_FROM_SET = 0x20,      // the row comes from the open set
};

// How an action reads: its slot, direction, comparison and order.
enum KfxSstsOrder { SSTS_NO_ORDER, SSTS_ASC, SSTS_DESC, SSTS_ASC_IF_DUPLICATES };
enum KfxSstsKeys { SSTS_KEYS_GIVEN, SSTS_KEYS_LOWEST, SSTS_KEYS_HIGHEST, SSTS_KEYS_SAVED };
struct kfx_ssts_shape {
    int slot;
    int slot_duplicates;  // the slot on an index that allows duplicates
    uint32_t direction;
    const char *comparison;
    KfxSstsOrder order;
    KfxSstsKeys keys;
    bool current;  // 111 becomes 112 instead of 110
};

// Texts of a query are at most this long.
constexpr size_t SSTS_QUERY_SIZE = 4096;

extern "C" {

// The shape of a read action (1-20, 31-40, 51-60), or null: "Illegal q_type" logged, 215.
const kfx_ssts_shape *ssts_shape(int action);

// The query of a read on index `index` of table with direction word `direction` into text
// (size bytes with its terminator). 0, or 1 with 215: an index missing from the dictionary
// ("Key desc" logged) or a text that does not fit.
int mk_ssts_query(char *text, size_t size, const _dd_table *table, int index, int duplicates,
                  const kfx_ssts_shape *shape, uint32_t direction, int rows);

// Writes the lowest (highest 0) or highest (1) value of the column into the row. 0, or 1 with
// 215 for a type without limits ("Illegal type" logged).
int ssts_fill_row_column(unsigned char *row, const _dd_column *column, int highest);

// Rows per set: n for the process from the next read on (0: the resource again); the previous
// number.
int ssts_set_rows(int n);

// Kind 1 of ssts_call: reads the row of the action into row. 0, or 1 with kfx_errno (110, 111,
// 112 at the end of data).
int ssts_read(unsigned char *row, int action, kfx_internal_cursor *cursor);

// Stop the open results of a cursor's eight statements, or close them. 0, or 1 when one failed
// (every one is tried).
int break_all_sql_handle(kfx_set_read *state);
int close_all_sql_handle(kfx_set_read *state);

// The create- and put-variable callbacks of the SQL interface while a read runs: a result
// column of the read's table by name (a fixed handle for other kinds), and a fetched value into
// the read's row at the column's offset.
void *ssts_crt_var(const char *name, unsigned char *kind, void **out, int, int);
void ssts_put_var(void *variable, const void *data, unsigned char type, unsigned size, int *depth);

}  // extern "C"
