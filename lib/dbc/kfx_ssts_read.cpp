// Set-based reads: the statement slot of a read, its parse, binds and execution through the
// procedural SQL interface, the rows fetched from the open set into the row buffer through
// the interface's variable callbacks, locks and delayed locks of the rows read.
#include <cstdio>
#include <cstring>

#include "al_1/float_forms.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mlvbuf.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_ssts.h"
#include "dbc/kfx_table.h"
#include "hal/hal.h"
#include "qpd/dd_access.h"

namespace {

constexpr int kDefaultRows = 3;
// Counts the repeats of a stored error. run_slot sets it at each execution, ssts_fetch takes one
// off per repeat, and at 0 continues() refuses the open set, so the next read executes again.
constexpr int kErrorRepeat = 10;
// continues() treats this stored error apart: it is not repeated from the open set, the next read
// executes the query again and so tries afresh.
constexpr int kLocked = 107;
constexpr int kRowGone = 111;
constexpr size_t kTablePrefix = 9;  // "ppmmm999."

// The read that runs: the callbacks write into its row of its table.
unsigned char *g_row = nullptr;
// The callbacks get no argument that names the read, so its row and table reach them through these
// two globals. ReadScope sets both and puts the former values back.
const _dd_table *g_table = nullptr;
// Rows per set, fixed at the first read (0: not yet, or the resource again).
int g_rows = 0;
// The handle of select targets other than columns.
char g_other_target;

int rows_per_set() {
    if (g_rows <= 0) g_rows = kfx_info.resources.ssts_set_rows > 0 ? kfx_info.resources.ssts_set_rows : kDefaultRows;
    return g_rows;
}

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// The read's row and table and its callbacks, put back when the read ends, whatever its result.
class ReadScope {
public:
    // Keeps the former globals and callbacks, so a read begun inside another one gives the outer
    // read its own back. kfx_errno is saved around init_func so that the exchange does not change
    // it.
    ReadScope(unsigned char *row, const _dd_table *table) : row_(g_row), table_(g_table) {
        g_row = row;
        g_table = table;
        int error = kfx_errno;
        crt_ = dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, reinterpret_cast<SqlCallback>(ssts_crt_var));
        put_ = dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, reinterpret_cast<SqlCallback>(ssts_put_var));
        kfx_errno = error;
    }
    // Runs after ssts_read has settled its error code, so kfx_errno must come through the exchange
    // unchanged. Where there was no callback before, the read's own stays installed; outside any
    // read it finds the globals null and stores nothing.
    ~ReadScope() {
        int error = kfx_errno;
        if (crt_) dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, crt_);
        if (put_) dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, put_);
        kfx_errno = error;
        g_row = row_;
        g_table = table_;
    }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    unsigned char *row_;
    const _dd_table *table_;
    SqlCallback crt_ = nullptr;
    SqlCallback put_ = nullptr;
};

int fail(int error) {
    kfx_errno = error;
    return 1;
}

// Stops the open result: the next read binds new key values and executes again.
int break_slot(kfx_ssts_slot &slot) {
    int r = 0;
    // Only an executed statement has a result to stop. SSTS_PARSED stays set, so the same query
    // can be bound and executed again without a new parse.
    if ((slot.flags & SSTS_EXECUTED) && slot.statement) r = dbc_sql.brk(slot.statement) == 0 ? 0 : 1;
    slot.flags &= ~(SSTS_EXECUTED | SSTS_FETCHED | SSTS_BOUND);
    slot.flags |= SSTS_BROKEN;
    return r;
}

int close_slot(kfx_ssts_slot &slot) {
    int r = break_slot(slot);
    if (slot.statement && dbc_sql.close(slot.statement) != 0) r = 1;
    // The reset also clears the slot's index and set_rows. A caller that goes on to use the slot
    // must set the index again, as run_slot and get_sql_handle do.
    slot = kfx_ssts_slot{};
    slot.flags = SSTS_CLOSED;
    return r;
}

uint32_t big_endian(const unsigned char *p, int width) {
    uint32_t v = 0;
    // The first byte weighs most: the bytes 01 02 give 1 * 256 + 2 = 258.
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// Bytes of the big-endian integer of a column type; 0 for other types.
int integer_width(int type) { return type == DD_FLOAT || type == DD_DOUBLE ? 0 : dd_value_width(type); }

// Binds :first onwards from the row's values of the columns; the number after the last, or -1.
int ssts_bind_part(QPCStatement *statement, const unsigned char *row, _dd_column *const *columns, int first) {
    // The column list ends with a null pointer. Two columns from first = 1 bind :1 and :2 and
    // return 3, where the primary key columns of an index with duplicates go on.
    for (; *columns; ++columns, ++first) {
        const _dd_column *c = *columns;
        const unsigned char *at = row + c->offset;
        char name[16];
        std::snprintf(name, sizeof name, "%d", first);
        int r;
        if (int width = integer_width(c->type)) {
            // One-byte values are unsigned, the others signed.
            uint32_t v = big_endian(at, width);
            // The cast to the column's own width carries the sign: FF FE in two bytes is 65534
            // unsigned and becomes -2, while the single byte FE stays 254.
            int integer =
                width == 1 ? static_cast<int>(v) : (width == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v));
            r = dbc_sql.wh_bind(statement, name, SQL_BIND_INTEGER, 4, &integer);
        } else if (c->type == DD_FLOAT || c->type == DD_DOUBLE) {
            double real;
            if (c->type == DD_FLOAT) {
                float f;
                // Copied instead of read through a pointer, since the column's offset need not be
                // aligned for the type. A float is widened because reals are bound as 8-byte
                // doubles.
                std::memcpy(&f, at, sizeof f);
                real = f;
            } else {
                std::memcpy(&real, at, sizeof real);
            }
            r = dbc_sql.wh_bind(statement, name, SQL_BIND_DOUBLE, 8, &real);
        } else if (c->type == DD_STRING || c->type == DD_MBSTRING || c->type == DD_RAW) {
            // Text and raw values are bound at the full column size, padding included, straight
            // from the row.
            r = dbc_sql.wh_bind(statement, name, SQL_BIND_STRING, c->size, at);
        } else {
            LOG_MESG("Illegal type", 0, "Unimplemented type %d in ssts_bind", c->type);
            kfx_errno = 215;
            return -1;
        }
        if (r != 0) return -1;
    }
    return first;
}

// A stored error again, else the next row of the set into the read's row.
int ssts_fetch(kfx_ssts_slot &slot) {
    // A failed set stays failed: its error is given again without asking the driver, until
    // error_repeat runs out or the slot is executed anew.
    if (slot.stored_error) {
        --slot.error_repeat;
        return fail(slot.stored_error);
    }
    // Counted before the fetch, so a failing fetch uses up a row too. With 3 rows per set the
    // third fetch leaves 0, and the next read starts a new set from the saved key.
    --slot.rows_left;
    if (dbc_sql.fetch(slot.statement) != 0) {
        // A fetch that fails without setting an error counts as "row gone", so that stored_error
        // is never 0 after a failure.
        slot.stored_error = kfx_errno ? kfx_errno : kRowGone;
        return fail(slot.stored_error);
    }
    slot.flags |= SSTS_FETCHED;
    return 0;
}

// Null-terminated column lists, hence the one extra element. The primary list is filled only for
// an index with duplicates, so it must not be read otherwise.
struct IndexColumns {
    _dd_column *index[DD_LIST_MAX + 1];
    _dd_column *primary[DD_LIST_MAX + 1];
};

// Parses, binds and executes the slot as far as it is not yet.
int run_slot(kfx_ssts_slot &slot, kfx_internal_cursor *cursor, unsigned char *row, int action,
             const kfx_ssts_shape *shape, const IndexColumns &columns) {
    const kfx_cursor_share *share = cursor->share;
    uint32_t direction = share->set_read->direction;
    bool duplicates = share->index_dupl != 0;
    // A query parsed before the rows per set changed asks for the old number: parse it again.
    if ((slot.flags & SSTS_PARSED) && slot.set_rows != rows_per_set()) {
        // close_slot wipes the index, which must be set again or the next read would take the slot
        // for one of another index.
        close_slot(slot);
        slot.index = static_cast<uint8_t>(share->index);
    }
    if (!(slot.flags & SSTS_PARSED)) {
        char text[SSTS_QUERY_SIZE];
        if (mk_ssts_query(text, sizeof text, table_of(cursor), share->index, duplicates, shape, direction,
                          rows_per_set()) != 0)
            return 1;
        slot.statement = dbc_sql.parse(text, cursor->handle->transaction->id, SQL_PARSE_QUIET);
        if (!slot.statement) return 1;
        // The whole set travels from the driver in one answer.
        if (dbc_sql.set_rds_full(slot.statement, rows_per_set()) != 0) {
            // Without the full answer size the statement is of no use here. Closing it leaves the
            // slot unparsed, so the next read tries from the start.
            dbc_sql.close(slot.statement);
            slot.statement = nullptr;
            return 1;
        }
        // Assigned, not added: this drops the closed and broken marks and makes the steps below
        // bind and execute.
        slot.flags = SSTS_PARSED;
        slot.set_rows = rows_per_set();
    }
    if (!(slot.flags & SSTS_BOUND)) {
        int next = ssts_bind_part(slot.statement, row, columns.index, 1);
        // Rows with equal index values are told apart by the primary key, so a read that goes on
        // after the current row binds that too. The test on next keeps a failed first part from
        // going on with -1.
        if (next > 0 && duplicates && (direction & SSTS_AFTER_CURRENT))
            next = ssts_bind_part(slot.statement, row, columns.primary, next);
        if (next < 0) return 1;
        slot.flags |= SSTS_BOUND;
    }
    if (!(slot.flags & SSTS_EXECUTED)) {
        if (dbc_sql.exec(slot.statement, share->logical) != 0) {
            // SSTS_EXECUTED stays clear here, so continues() refuses this slot and the next read
            // executes again instead of fetching from a set that never opened.
            slot.stored_error = kfx_errno;
            slot.rows_left = 0;
            return 1;
        }
        slot.flags |= SSTS_EXECUTED;
        slot.action = action;
        slot.error_repeat = kErrorRepeat;
        // Counters and stored error start anew with each execution; break_slot leaves the old ones
        // standing.
        slot.rows_left = slot.set_rows;
        slot.stored_error = 0;
    }
    return 0;
}

// Next and previous that keep the direction go on in the open set of the slot in use.
bool continues(const kfx_set_read *state, int index, const kfx_ssts_shape *shape) {
    // Reads that start from given or limit keys, and reads of the current row, need a query of
    // their own.
    if (shape->keys != SSTS_KEYS_SAVED || shape->current) return false;
    const kfx_ssts_slot &slot = state->slots[state->slot];
    uint32_t way = shape->direction & (SSTS_ASCENDING | SSTS_DESCENDING);
    // The open set serves only the same index and the same way, while rows are left. After one row
    // of a set of 3, a further next in that way has 2 left and goes on; a previous, or a changed
    // index, does not.
    return slot.index == index && (state->direction & way) && (slot.flags & SSTS_EXECUTED) && slot.error_repeat != 0 &&
           slot.rows_left > 0 && slot.stored_error != kLocked;
}

// Gives a read from either end of the index its starting point: each key column gets its lowest or
// highest value, and the query then runs from there.
int fill_limits(unsigned char *row, _dd_column *const *columns, bool highest) {
    for (; *columns; ++columns)
        if (ssts_fill_row_column(row, *columns, highest) != 0) return 1;
    return 0;
}

// Chooses the slot of the read and puts the key values it starts from into the row.
kfx_ssts_slot *get_sql_handle(unsigned char *row, int action, kfx_internal_cursor *cursor, const kfx_ssts_shape *shape,
                              const IndexColumns &columns) {
    kfx_set_read *state = cursor->share->set_read;
    const _dd_table *table = table_of(cursor);
    int index = cursor->share->index;
    bool duplicates = cursor->share->index_dupl != 0;
    // Derives the lock mode from the action number: 32 gives 2 (delayed lock), 12 gives 4
    // (locked), 11 and 21 give 1 (no lock). read_with branches on this value.
    state->read_mode = (action >= 31 && action <= 40) ? 2 : (action <= 20 && action % 2 == 0) ? 4 : 1;
    switch (shape->keys) {
        case SSTS_KEYS_LOWEST:
        case SSTS_KEYS_HIGHEST:
            if (fill_limits(row, columns.index, shape->keys == SSTS_KEYS_HIGHEST) != 0) return nullptr;
            break;
        case SSTS_KEYS_SAVED:
            if (continues(state, index, shape)) {
                // Tells read_with to skip run_slot and fetch at once. The row's key values are
                // left alone, as nothing is bound.
                state->direction |= SSTS_FROM_SET;
                return &state->slots[state->slot];
            }
            // A new set must start after the last row read, whose keys are kept in the state; the
            // row buffer may hold other values by now.
            kfx_fill_key(row, state->key, key_desc(table, index));
            if (duplicates) kfx_fill_key(row, state->primary_key, key_desc(table, 1));
            put_dlock_in_row(table, row, state->dlock_id);
            break;
        case SSTS_KEYS_GIVEN:
            break;
    }
    // Queries for an index with duplicates have slots of their own, since their text and binds
    // differ.
    int number = duplicates ? shape->slot_duplicates : shape->slot;
    state->slot = static_cast<uint8_t>(number);
    state->direction = shape->direction;
    kfx_ssts_slot &slot = state->slots[number];
    // The same index can reuse the parsed query, so only its result is stopped. Another index
    // needs another text, so the statement is closed.
    if (slot.index == index) {
        break_slot(slot);
    } else {
        close_slot(slot);
        slot.index = static_cast<uint8_t>(index);
    }
    return &slot;
}

bool table_locked(const kfx_internal_cursor *cursor) {
    // The lock may be noted on the table entry or on this cursor's state; either one makes locks
    // on single rows unnecessary.
    return (cursor->entry->flags & KFX_ENTRY_LOCKED) ||
           (cursor->share->set_read->cursor_flags & KFX_CURSOR_TABLE_LOCKED);
}

bool locklog_on(const kfx_internal_cursor *cursor) {
    const kfx_transaction *t = cursor->entry->session->transaction;
    return t && t->locklog;
}

// Locked reads fetch until a row locks; a row gone meanwhile is passed over.
int fetch_locked(kfx_ssts_slot &slot, kfx_internal_cursor *cursor, unsigned char *row) {
    for (;;) {
        if (ssts_fetch(slot) != 0) return 1;
        if (table_locked(cursor) || place_physic_lock(cursor, row) == 0) return 0;
        if (kfx_errno != kRowGone) {
            // Saved because stopping the result may change kfx_errno. The slot is broken so that
            // the next read executes again and does not go on past the row that failed to lock.
            int error = kfx_errno;
            break_slot(slot);
            return fail(error);
        }
    }
}

// Registers the row read as the cursor's delayed-lock row (mode 1 delayed, 2 locked).
int register_row(kfx_internal_cursor *cursor, unsigned char *row, int mode) {
    kfx_set_read *state = cursor->share->set_read;
    const _dd_table *table = table_of(cursor);
    int id = put_dlock_row_fixed(cursor, row, static_cast<int>(state->dlock_id), mode);
    if (id < 0) {
        std::fprintf(stderr, "put dlock failed (id %ld)\n", static_cast<long>(state->dlock_id));
        return 1;
    }
    // The id returned replaces the old one in the state and goes into the row, and into its blob
    // values if the table has them, so that all name the same delayed-lock row.
    state->dlock_id = static_cast<uint32_t>(id);
    put_dlock_in_row(table, row, state->dlock_id);
    if (table->flags & DDT_BLOB) put_dlock_in_blob_values(table, row, state->dlock_id);
    return 0;
}

// Runs one read from start to end: list the key columns, choose the slot, execute if needed, fetch
// by lock mode, register the row, save its keys.
int read_with(unsigned char *row, int action, kfx_internal_cursor *cursor, const kfx_ssts_shape *shape) {
    const _dd_table *table = table_of(cursor);
    int index = cursor->share->index;
    IndexColumns columns;
    if (!list_index_columns(table, index, columns.index) ||
        (cursor->share->index_dupl && !list_index_columns(table, 1, columns.primary))) {
        LOG_MESG("Key desc", 0, "Get key desription failed");
        return fail(215);
    }
    kfx_set_read *state = cursor->share->set_read;
    kfx_ssts_slot *slot = get_sql_handle(row, action, cursor, shape, columns);
    if (!slot) return 1;
    bool logged = locklog_on(cursor) && state->read_mode == 4;
    // Taken before the query runs, so the logged time covers execution as well as locking.
    HAL_clock query_start = logged ? locklog_get_timespec() : HAL_clock{};
    if (!(state->direction & SSTS_FROM_SET) && run_slot(*slot, cursor, row, action, shape, columns) != 0) return 1;
    int mode = state->read_mode;
    if ((mode == 4 ? fetch_locked(*slot, cursor, row) : ssts_fetch(*slot)) != 0) {
        if (logged) dbc_layers.locklog_store_read_lock(cursor, row, &query_start, kfx_errno);
        return 1;
    }
    if (mode == 2 || mode == 4) {
        if (register_row(cursor, row, mode == 2 ? DLOCK_DELAYED : DLOCK_LOCKED) != 0) return 1;
    } else {
        // An unlocked read has no delayed-lock row; the 0 replaces any id an earlier read left in
        // the row.
        put_dlock_in_row(table, row, 0);
    }
    if (logged) dbc_layers.locklog_store_read_lock(cursor, row, &query_start, 0);
    // Comes after the steps that can fail, so a failed read keeps the earlier keys and the next
    // one starts from the last row that was read in full.
    ssts_save_keys(cursor, row);
    if (state->direction & SSTS_CLOSE_AFTER) close_slot(*slot);
    return 0;
}

// Puts integer elements of `from` bytes into elements of `to` bytes: their last bytes.
void put_integers(unsigned char *at, int to, const unsigned char *data, int from, int count) {
    // Values are big-endian, so the low-order bytes are last: 00 00 01 02 put into a two-byte
    // element becomes 01 02. A source narrower than the column stores nothing.
    if (to > from) return;
    for (int i = 0; i < count; ++i) std::memcpy(at + i * to, data + i * from + (from - to), static_cast<size_t>(to));
}

void put_reals(unsigned char *at, int to_type, const unsigned char *data, int from_type, int count) {
    int from = from_type == DD_FLOAT ? 4 : 8;
    for (int i = 0; i < count; ++i) {
        const unsigned char *p = data + i * from;
        // Each element passes through a double, so both real types convert to each other. The
        // result has the machine's own form, which ssts_bind_part later copies back out.
        double value = from_type == DD_FLOAT ? float_out(p) : double_out(p);
        if (to_type == DD_FLOAT) {
            float f = static_cast<float>(value);
            std::memcpy(at + i * 4, &f, 4);
        } else {
            std::memcpy(at + i * 8, &value, 8);
        }
    }
}

void put_text(unsigned char *at, const _dd_column *c, const void *data, unsigned size, int type, int elements) {
    // Only an array or multi-language column that received several elements needs expanding. If
    // the expansion returns 0, the plain copy below is used.
    bool many = (c->flags & (DDC_ARRAY | DDC_MULA)) && elements > 1;
    if (many && ml_expand_array_or_MLV(reinterpret_cast<char *>(at), c->size, static_cast<const char *>(data),
                                       static_cast<int>(size), elements, (c->flags & DDC_MULA) != 0))
        return;
    // Longer data is cut and shorter data padded: in a column of 8, 12 bytes keep the first 8, and
    // 5 bytes get 3 fill bytes.
    size_t n = size < c->size ? size : c->size;
    std::memcpy(at, data, n);
    // One binary side is enough to pad with zeros, as spaces would become part of the value.
    bool raw = type == DD_RAW || type == DD_BLOB || c->type == DD_RAW || c->type == DD_BLOB;
    std::memset(at + n, raw ? 0 : ' ', c->size - n);
}

}  // namespace

// Returns the former number, 0 if none was fixed yet. Parsed slots notice the change in run_slot;
// a set already open goes on with its old number.
extern "C" int ssts_set_rows(int n) {
    int previous = g_rows;
    g_rows = n > 0 ? n : 0;
    return previous;
}

extern "C" int ssts_read(unsigned char *row, int action, kfx_internal_cursor *cursor) {
    rows_per_set();
    const kfx_ssts_shape *shape = ssts_shape(action);
    if (!shape) return 1;
    // Must be in place before read_with, because the fetch delivers its columns through the
    // callbacks.
    ReadScope scope(row, table_of(cursor));
    if (read_with(row, action, cursor, shape) == 0) return 0;
    // A read with given keys keeps 111. Others turn it into 112 for a read of the current row, or
    // 110 for one that ran out of rows.
    if (kfx_errno == kRowGone && shape->keys != SSTS_KEYS_GIVEN) kfx_errno = shape->current ? 112 : 110;
    return 1;
}

extern "C" int break_all_sql_handle(kfx_set_read *state) {
    int r = 0;
    // A failure does not end the loop: every slot is broken, and the result is 1 if any failed.
    for (kfx_ssts_slot &slot : state->slots) r |= break_slot(slot);
    return r;
}

extern "C" int close_all_sql_handle(kfx_set_read *state) {
    int r = 0;
    // Like break_all_sql_handle, but the statements go too, so later reads must parse again.
    for (kfx_ssts_slot &slot : state->slots) r |= close_slot(slot);
    return r;
}

extern "C" void *ssts_crt_var(const char *name, unsigned char *kind, void **, int, int) {
    // Targets of another kind get the address of g_other_target, a non-null handle that
    // ssts_put_var recognises and ignores.
    if (!kind || *kind != 1) return &g_other_target;
    // The name must go on after its prefix of 9 characters, as "ppmmm999.code" does; the rest,
    // "code", is looked up in the table of the running read.
    if (!g_table || !name || std::strlen(name) <= kTablePrefix) return nullptr;
    return ddcolumn_by_ddtable(g_table, name + kTablePrefix);
}

extern "C" void ssts_put_var(void *variable, const void *data, unsigned char type, unsigned size, int *depth) {
    // In these cases nothing is written, so the column keeps the bytes the row already held.
    if (type == 0 || !variable || variable == &g_other_target || !g_row || !data) return;
    const auto *c = static_cast<const _dd_column *>(variable);
    unsigned char *at = g_row + c->offset;
    int capacity = (c->flags & DDC_ARRAY) && c->dept > 0 ? c->dept : 1;
    int elements = depth && depth[0] > 0 ? depth[0] : 1;
    const auto *bytes = static_cast<const unsigned char *>(data);
    switch (type) {
        case DD_STRING:
        case DD_MBSTRING:
        case DD_RAW:
        case 17:
        case DD_BLOB:
            put_text(at, c, data, size, type, elements);
            return;
        case DD_FLOAT:
        case DD_DOUBLE: {
            int from = type == DD_FLOAT ? 4 : 8;
            int count = static_cast<int>(size) / from;
            // Limits the copy to the elements the column has: 40 bytes of doubles are 5 elements,
            // and an array of 3 takes the first 3.
            if (count > capacity) count = capacity;
            if (c->type == DD_FLOAT || c->type == DD_DOUBLE) put_reals(at, c->type, bytes, type, count);
            return;
        }
        default: {
            int from = integer_width(type);
            int to = integer_width(c->type);
            // Also guards the division below, as from is 0 for a type that is no integer.
            if (from == 0 || to == 0) return;
            int count = static_cast<int>(size) / from;
            if (count > capacity) count = capacity;
            put_integers(at, to, bytes, from, count);
        }
    }
}
