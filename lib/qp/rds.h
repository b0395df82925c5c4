// Result data sets: containers of fixed-layout rows for the classic query processor and the
// database client's buffered updates. 128 KB of a set live in 8 KB pages from a process-wide
// pool, the rest in an overflow file; rows are fixed records in arrival order, fixed records
// behind a sorted index, or delta-compressed ("reduced"), the form drivers send.
// Every entry returns 0 (or a set) on success and -1 (or null) on failure with kfx_errno set
// where the failure has a database error number; messages go through sql_error or the log.
#pragma once

#include <cstdint>

#include "al_1/mal.h"

struct Stream;
struct _dd_table;
struct _dd_column;
struct RdsIndex;
struct QpOperand;
struct DbView;
struct EvalView;
struct QpcQuery;

// Set flags.
enum RdsFlags : int32_t {
    RDS_REDUCED = 0x02,     // delta-compressed rows, sequential only
    RDS_FIXED = 0x04,       // fixed-length rows
    RDS_INDEXED = 0x08,     // fixed rows behind a sorted index (with RDS_FIXED)
    RDS_CONST = 0x10,       // kept by handle resets and by rds_close_all_non_const
    RDS_OWN_ID = 0x20,      // the set reserved its allocation id and frees it on close
    RDS_STATUS = 0x40,      // each stored row is followed by 2 status bits per column
    RDS_GROW_MEMORY = 0x80  // never overflows: the page table grows instead
};
constexpr int32_t RDS_KIND_MASK = 0x0e;

// Column types.
enum RdsType : int32_t {
    RDS_CHR = 1,   // 1-byte unsigned
    RDS_SHT = 2,   // 2-byte big-endian integer
    RDS_LNG = 3,   // 4-byte big-endian integer
    RDS_FLT = 4,   // 4-byte IEEE float (big-endian)
    RDS_DBL = 5,   // 8-byte IEEE double (big-endian)
    RDS_STR = 6,   // fixed string
    RDS_VSTR = 7,  // string, trailing blanks dropped in reduced rows
    RDS_RAW = 8,   // fixed raw bytes
    RDS_VRAW = 9   // raw bytes, trailing zero bytes dropped in reduced rows
};

// Column states (value bits 0x47) and the marks of reduced rows.
enum RdsState : uint8_t {
    RDS_VALUE = 0x01,
    RDS_CLEAR = 0x02,
    RDS_NULL = 0x04,
    RDS_UNREF = 0x40,
    RDS_LAST = 0x10,      // the last entry of a reduced row
    RDS_UNCHANGED = 0x20  // a reduced row equal to the previous one
};
constexpr uint8_t RDS_STATE_BITS = 0x47;

// Group functions.
enum RdsGroupFunc : int16_t {
    RDS_MIN = 1,
    RDS_MAX = 2,
    RDS_COUNT = 3,
    RDS_SUM_LONG = 4,
    RDS_AVG_LONG = 5,
    RDS_SUM_DBL = 6,
    RDS_AVG_DBL = 7,
    RDS_REFCNTD = 8,
    RDS_REFCNTU = 9
};

// Operand kinds of the classic tree that choose a value set's type (rds_open_set).
constexpr int RDS_KIND_QP_STRING = 33;
constexpr int RDS_KIND_QP_LONG = 34;
constexpr int RDS_KIND_QP_DOUBLE = 35;

// Limits of the layout.
constexpr int RDS_PAGE_SIZE = 8192;
constexpr int RDS_PAGE_SLOTS = 16;
constexpr int RDS_MAX_ROW = 30960;
constexpr int RDS_CHUNK = 3096;        // stream transfer chunk
constexpr uint32_t RDS_DELETED = ~0u;  // an index entry marked deleted
constexpr int RDS_ACTION_FIELDS = 12;  // update-action rows: three 4-byte action fields

struct RdsCol {
    int32_t type;        // RdsType
    uint8_t state;       // RdsState of the current row
    uint8_t prev_state;  // the reduction's state of the previous row
    uint16_t len;        // element length
    uint16_t offset;     // offset in the expanded row
    uint16_t count;      // elements (array depth), at least 1
};

struct RdsAggr {
    int16_t col;   // column index from 0
    int16_t func;  // RdsGroupFunc
};

struct RdsGroupSpec {
    int16_t *group_cols;  // column numbers from 1 ended by 0; null: one group for the set
    int16_t nr_aggr;
    RdsAggr *aggr;
};

struct RDS {
    RDS *next;              // next set of the list the set was entered in
    int32_t page_slots;     // slots of the page table (16 at opening)
    unsigned char **pages;  // RDS_PAGE_SIZE-byte pages; null slot: no page yet
    RdsCol *cols;
    int16_t nr_cols;
    uint16_t max_row;         // bytes one stored row takes (reduced sets: the largest reduced row)
    uint16_t row_len;         // bytes of one expanded row
    int32_t tot_entry;        // rows (index entries of an indexed set)
    int32_t position;         // next row to read sequentially; the number given to a reduced row
    uint32_t size;            // bytes used in the byte space
    char *ovfl_name;          // overflow file path, null when none
    Stream *ovfl;             // the overflow file; its bytes are reached through ovfl_map
    unsigned char *ovfl_map;  // the file mapped, ovfl_cap bytes allocated in the file
    uint64_t ovfl_cap;
    int32_t flags;  // RdsFlags
    MalId mal_id;
    RdsGroupSpec *group;
    uint32_t offset;          // reduced sets: byte offset of the next row to write or read
    unsigned char *work_row;  // reduced: last expanded row; status sets: status bytes of the current row
    int16_t *order;           // sort key: column numbers from 1, negative descending, ended by 0
    RdsIndex *index;          // indexed sets: physical row numbers in sorted order
    int32_t nr_rows;          // indexed sets: physical rows written (rows stay when entries go)
    int32_t nr_deleted;       // index entries marked deleted, not yet cleaned up
    unsigned char *scratch;   // one stored row, for reads that cross pages
};

// One stored column of an update-action set: its DD column and its set column (from 3).
struct RdsColMap {
    _dd_column *dd_col;
    int rds_col;
};

// The reader an in-process driver calls to take a set's bytes directly.
typedef int (*RdsReadFn)(RDS *set, uint32_t offset, void *buffer, uint32_t length);
// Hands a set to an in-process driver channel instead of copying its bytes: 1 when the set
// was registered on the channel (the hook flushes the stream first), 0 when the stream is not
// an in-process channel or a transfer is pending, -1 on failure.
typedef int (*RdsDirectTransferFn)(Stream *stream, RDS *set, uint32_t size, RdsReadFn reader);

extern "C" {

// --- Opening --------------------------------------------------------------------------
// A new empty set of nr_cols columns (copied, each state 1). max_row is the largest stored
// row (reduced sets), row_len the expanded row; both at most RDS_MAX_ROW. With id 0 the set
// reserves an id of its own ("rds_open"); otherwise it lives under id and, when list is
// given, is entered first in *list. Null on failure (log for oversized rows).
RDS *rds_open(int max_row, int row_len, int nr_cols, const RdsCol *cols, MalId id, int flags, RDS **list);
// rds_open with RDS_REDUCED added.
RDS *rds_open_io_rds(int row_len, int max_row, const RdsCol *cols, int nr_cols, MalId id, int flags, RDS **list);
// A one-column value set of len-byte values under id, entered in *list. With flag 1 type is
// the column type and the set is indexed only with flag 4; otherwise type is an operand kind
// (RDS_KIND_QP_*) and the set is indexed (ascending). Flag 2: a plain set; without it the set
// is constant. Null for an unknown kind (after a trace) or a failed open.
RDS *rds_open_set(int len, int type, int unused, int flags, MalId id, RDS **list);
// Fills col from a DD column at offset (forced_type > 0 replaces the DD type): the bytes the
// column takes (len x count), or -1 for a DD type without a set type (after a trace).
int make_rds_from_dd(RdsCol *col, const _dd_column *dd_col, int offset, int forced_type);
// A database-view group function as a set group function (-1 for an unknown one).
int map_dbv_func_to_rds(int func);
// The database client's buffer of row updates of a table: three 4-byte action fields, then
// the stored columns (not combined, not DDC_NOT_STORED) at 12 + their DD offset. *map gets
// {DD column, set column} per stored column and a zero entry (mal_free it), *map_count the
// stored columns + 1. Reduced, grows in memory, never overflows, owns its id. Null on failure.
RDS *rds_open_update_actions(const _dd_table *table, RdsColMap **map, int *map_count);
// The database client's buffer of reference-count changes of a table: the columns of key 1
// packed from offset 0 (as kfx_extract_key packs them), then REFCNTD and REFCNTU as 4-byte
// integers; sorted and grouped by the key. Null without key 1 or on failure.
RDS *rds_open_refcount_actions(const _dd_table *table);

// The result and input sets of a database view from its output columns and input groups,
// under the current handle's evaluation id; each output column and input entry records its
// set column. 0 or -1.
int rds_open_for_db_view(DbView *view);
// The result set of an evaluation view from its result columns: grouped and sorted as the
// client groups and sorts, kept unique for an IN subquery. 0 or -1.
int rds_open_view(QpcQuery *query, EvalView *eval);

// --- Writing -----------------------------------------------------------------------------
// row is an expanded row (row_len bytes); column states come from set->cols[i].state.
// Writes the row at the reading position (the end, unless the set was rewound) and moves it
// on: reduced, fixed and status sets; refused for indexed sets.
int rds_put_seq(RDS *set, const unsigned char *row);
// Indexed sets: inserts the row at index position idx (0..tot_entry), or with replace
// overwrites the row the entry at idx names (idx < tot_entry).
int rds_put_idx(RDS *set, const unsigned char *row, int idx, int replace);
int rds_put_first(RDS *set, const unsigned char *row);
// Inserts at the position the sorted search gives (before an equal row the search met).
int rds_put_order(RDS *set, const unsigned char *row);
// As rds_put_order, but a row equal in the sort order is not added (still 0).
int rds_put_unique(RDS *set, const unsigned char *row);
// As rds_put_unique, but for sets without status only when column 1 holds a value.
int rds_put_unique_value(RDS *set, const unsigned char *row);
// Merges the row into its group (aggregates updated in place) or inserts it as a new group.
// action bits 0-2 (1 add, 2 subtract, 3 set) act on REFCNTD, bits 3-5 (8, 16, 24) on REFCNTU.
// -1 with kfx_errno 205 when a 4-byte SUM or AVG would overflow (the group stays as it was).
int rds_put_group(RDS *set, const unsigned char *row, int action);
// 1 when the group row changed, 0 when not, -1 (kfx_errno 205) on a 4-byte overflow.
int rds_upd_group(RDS *set, const unsigned char *row, unsigned char *group_row, int action);
// Rewrites the current row (the one rds_get_seq read last) of an indexed set.
int rds_put_back(RDS *set, const unsigned char *row);
// Marks the current row's index entry deleted (rds_cleanup removes it).
int rds_del_curr(RDS *set);
// Removes the index entry at idx at once.
int rds_del_idx(RDS *set, int idx);
// Removes the marked entries.
int rds_cleanup(RDS *set);
// Sets the state bits unless one of them is already set, keeping the old bits 0xb8.
void set_rdscol_state(RdsCol *col, int state);

// --- Reading -----------------------------------------------------------------------------
// Rewinds; -1 for a null set.
int rds_start_get_seq(RDS *set);
// The next row into row (row_len bytes) and its column states: 0, 1 at the end, -1 on failure.
int rds_get_seq(RDS *set, unsigned char *row);
// 1 when sequential reading is at the end.
int rds_get_eos(RDS *set);
// Physical row nr into row (row_len bytes); a status set also restores the column states.
int rds_get_idx(RDS *set, unsigned char *row, int nr);
// The current expanded row of a reduced set (zeros when it is empty) into row.
int rds_get_expand_row(RDS *set, unsigned char *row);
// Binary search of row over the index with order (the set's own when null): 1 found (*pos the
// entry met), 0 not found (*pos where the row belongs), -1 on failure. work (row_len bytes)
// receives the last row compared. rds_stat_srch compares with status: row_status are the
// row's status bytes (null: taken from the column states).
int rds_srch(RDS *set, const unsigned char *row, int *pos, unsigned char *work, const int16_t *order);
int rds_stat_srch(RDS *set, const unsigned char *row, int *pos, unsigned char *work, const unsigned char *row_status,
                  const int16_t *order);
// Negative, 0 or positive as a orders before, with or after b (status bytes may be null).
int rds_compare(const RDS *set, const unsigned char *a, const unsigned char *b, const int16_t *order,
                const unsigned char *status_a, const unsigned char *status_b);
// The index entry at position idx (RDS_DELETED for a marked one), or -1 when out of range.
int64_t rds_index_entry(const RDS *set, int idx);

// --- Bytes and streams -------------------------------------------------------------------
// length bytes at offset (0 <= offset <= size) into the byte space; -1 when the offset lies
// beyond the size, the length is 0, the space would pass 2^32 - 1 or the file fails.
int rds_write(RDS *set, uint32_t offset, const void *bytes, uint32_t length);
// Up to length bytes from offset (cut to the size); -1 beyond the size, for 0 bytes or a read failure.
int rds_read(RDS *set, uint32_t offset, void *buffer, uint32_t length);
// The stream image: 4-byte size, 4-byte row count, the byte space (nothing after a size of 0).
int rds_write_to_sp(RDS *set, Stream *stream);
// Replaces the set's rows by an image read from stream. The image is checked as it arrives
// (reduced rows: row count, rising column numbers, value lengths, the last mark inside the
// row; fixed rows: size = count x stored row); a broken image fails and leaves the set empty.
int rds_read_from_sp(RDS *set, Stream *stream);
// Installs the in-process direct transfer; null restores "not an in-process channel".
void rds_set_direct_transfer_hook(RdsDirectTransferFn hook);

// --- Values ------------------------------------------------------------------------------
// Column col (from 0) of row: integers as they are, reals truncated (NaN 0x7fffffff).
int32_t long_from_rdscol(const RDS *set, int col, const unsigned char *row);
double double_from_rdscol(const RDS *set, int col, const unsigned char *row);
// The first column.
int32_t long_from_rds(const RDS *set, const unsigned char *row);
double double_from_rds(const RDS *set, const unsigned char *row);
// Stores into types 1-5; -1 for another type (after a trace).
int long_to_rdscol(const RDS *set, int col, unsigned char *row, int32_t value);
int double_to_rdscol(const RDS *set, int col, unsigned char *row, double value);
// Copies a column into a column of another set (same type, or 1/2 -> 3 and 4 -> 5).
int rdscol_to_rdscol(const RDS *from, const unsigned char *from_row, int from_col, const RDS *to, unsigned char *to_row,
                     int to_col);
// qp type of a column type: 1-3 34, 4-5 35, 6-9 33, else 0.
int rdstype_to_qptype(int type);
// Column col of row as an operand: integers QpLong, reals QpDouble (the operand's real record,
// made once under the current handle's evaluation id), strings and raw bytes QpString of the
// column's bytes and a NUL. rdscol_to_qpccol copies the bytes into buffer (length x count + 1
// bytes); rdscol_to_operand into the operand's own buffer, made once. 0 or -1.
int rdscol_to_operand(QpOperand *op, const RDS *set, int col, const unsigned char *row);
int rdscol_to_qpccol(QpOperand *op, const RDS *set, int col, const unsigned char *row, char *buffer);
int rds_size_of_row(const RDS *set);

// --- Life --------------------------------------------------------------------------------
// Empties the set (pages back, overflow file deleted); an empty or constant set unless force.
int rds_reset(RDS *set, int force);
// Returns the pages, deletes the overflow file and frees the set: one with an id of its own
// goes whole; one under a caller's id keeps its record, columns and specs until that id is
// freed, so that a list naming it stays walkable (rds_drop_mal_id unlinks and closes).
int rds_close(RDS *set);
void rds_reset_all(RDS *list);
void rds_close_all(RDS **list);
void rds_close_all_non_const(RDS **list);
// Unlinks and closes every set of *list under id.
void rds_drop_mal_id(RDS **list, MalId id);
// Free pages in the process-wide pool (at most 256 are kept).
int rds_pool_free_pages(void);

// --- Traces (standard error through qpdump) ----------------------------------------------
void dump_rds_info(RDS *set);
void dump_rds_info_short(RDS *set);
void dump_rds_rows(RDS *set, int reduced);
void dump_rds_row(const RDS *set, const unsigned char *row);
// Prints one reduced row; the bytes it takes, or -1 for a broken row.
int dump_rds_row_reduced(const RDS *set, const unsigned char *bytes, uint32_t length);
void dump_rds_statistics(const RDS *set);
void dump_rds_cols(const RDS *set);
void dump_rds_index(const RDS *set);
void dump_rds_group(const RDS *set);
const char *rds_group_func(int func);

}  // extern "C"
