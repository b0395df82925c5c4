// The lock log's recording points: the transaction's flag, the clock, and the records of
// delayed-lock entries and table entries. Nothing here may change what the action does, so
// kfx_errno is kept across every step and a record that cannot be allocated is left out.
#include <cstring>
#include <new>
#include <vector>

#include "al_1/al_time.h"
#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_locklog_records.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// Stamps lock events with time, place and key, and hangs the records on delayed-lock entries and
// table entries, newest first. Lock records are allocated under the transaction's dlock_memory id,
// table and flush records outside it. A physical lock or a table action raises KFX_ENTRY_LOCKLOG
// on the table entry and table_flush lowers it, so several actions before one flush yield a single
// flush record.
constexpr long kLockLogBit = 0x100;
constexpr int kKeyTextPerLanguage = 500;
// Tested on the unsigned id, so that any negative result of reading the row's trailer is caught
// before the lookup.
constexpr uint32_t kBadDlockId = 0x80000000u;
// The longest text of one element of a real column ("%f" of the largest double).

LocklogClock g_clock = HAL_getclock;

// Keeps kfx_errno across a recording step.
struct KeepErrno {
    // The destructor puts the value back on every way out, including the early returns after a
    // failed allocation.
    int saved = kfx_errno;
    ~KeepErrno() { kfx_errno = saved; }
};

kfx_transaction *transaction_of(const kfx_table_entry *entry) { return entry->session->transaction; }

// The row's primary key in the column format of the traces, cut to 500 bytes per data
// language; allocated under the id (null without a key or memory).
char *key_text(const kfx_table_entry *entry, const void *row, int memory) {
    const dd_key *key = key_desc(entry->info->table, 1);
    if (!key || !row) return nullptr;
    try {
        std::vector<char> text(printed_size_of_columns(key->parts), 0);
        kfx_print_key(text.data(), static_cast<const unsigned char *>(row), key);
        int languages = get_no_data_langs();
        size_t limit = static_cast<size_t>(kKeyTextPerLanguage) * static_cast<size_t>(languages > 1 ? languages : 1);
        // The limit includes the terminator: with one data language a text of 500 or more
        // characters is cut to 499. The length test also keeps the write inside the buffer, which
        // may be shorter than the limit.
        if (std::strlen(text.data()) >= limit) text[limit - 1] = 0;
        return mal_strsave(text.data(), MAL_ID | MAL_FREEABLE, memory);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

char *location_copy(int flags, int memory) { return mal_strsave(kfx_location(), flags, memory); }

// The new record becomes the head of the lock's list, so a physical lock that follows is stamped
// on the record of the latest logical lock.
locklog_lock_record *new_lock_record(kfx_table_entry *entry, dlock_row *lock) {
    int memory = transaction_of(entry)->dlock_memory;
    auto *record = static_cast<locklog_lock_record *>(
        mal_allocater(sizeof(locklog_lock_record), MAL_ID | MAL_FREEABLE | MAL_ZERO, memory));
    if (!record) return nullptr;
    record->pid = kfx_pid();
    record->next = static_cast<locklog_lock_record *>(lock->locklog);
    lock->locklog = record;
    return record;
}

// The table entry's record, made when missing.
locklog_table_record *table_record(kfx_table_entry *entry) {
    // The record starts zeroed and is kept for later calls. Null comes back when it cannot be
    // allocated, so callers must test for it.
    if (!entry->locklog)
        entry->locklog = mal_allocater(sizeof(locklog_table_record), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO);
    return locklog_table_of(entry);
}

void physical_lock(kfx_internal_cursor *cursor, const void *row, const HAL_clock &time) {
    if (!row) return;
    kfx_table_entry *entry = cursor->entry;
    uint32_t id = get_dlock_from_row(entry->info->table, static_cast<const unsigned char *>(row));
    if (id & kBadDlockId) {
        LOG_MESG("locklog", 0, "get dlock_id failed (id = %d, cursor = %p)", static_cast<int>(id),
                 static_cast<void *>(cursor));
        return;
    }
    // An id of 0 means that the row carries no delayed lock, and there is then nothing to stamp.
    dlock_row *lock = id == 0 ? nullptr : peek_dlock_row(entry, static_cast<int>(id));
    if (!lock) return;
    auto *record = static_cast<locklog_lock_record *>(lock->locklog);
    // A lock whose logical time was not recorded gets its record here, with the logical part left
    // at zero.
    if (!record && !(record = new_lock_record(entry, lock))) return;
    // Only the first physical lock is stamped on a record; locking the same row again keeps the
    // earlier time, location and key.
    if (!locklog_stamped(record->physical)) {
        int memory = transaction_of(entry)->dlock_memory;
        record->physical = time;
        record->physical_location = location_copy(MAL_ID | MAL_FREEABLE, memory);
        record->physical_key = key_text(entry, row, memory);
    }
    // Raised even when the stamp was already there, because this action too makes a flush record
    // due.
    entry->flags |= KFX_ENTRY_LOCKLOG;
}

void table_flush(kfx_table_entry *entry, int error, const HAL_clock &time) {
    if (!(entry->flags & KFX_ENTRY_LOCKLOG)) return;
    // Lowered before the allocations, so a flush that cannot be recorded is dropped and not
    // attributed to a later one.
    entry->flags &= static_cast<uint8_t>(~KFX_ENTRY_LOCKLOG);
    locklog_table_record *table = table_record(entry);
    if (!table) return;
    auto *flush = static_cast<locklog_flush_record *>(
        mal_allocater(sizeof(locklog_flush_record), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!flush) return;
    flush->time = time;
    flush->error = error == 520 ? transaction_of(entry)->detail_error : error;
    flush->location = location_copy(MAL_DEFAULT | MAL_FREEABLE, 0);
    flush->next = table->flushes;
    table->flushes = flush;
}

}  // namespace

extern "C" int locklog_check_start_end_time(void) {
    // The debug bit wins over the time window. Without it a start of 0 means no window, and both
    // ends of the window are included.
    if (KFX_DEBUG & kLockLogBit) return 1;
    const kfx_resources &r = kfx_info.resources;
    if (r.log_locking_start == 0) return 0;
    time_t now = al_time(nullptr);
    return r.log_locking_start <= now && now <= r.log_locking_end ? 1 : 0;
}

extern "C" LocklogClock locklog_set_clock(LocklogClock clock) {
    LocklogClock old = g_clock;
    g_clock = clock ? clock : HAL_getclock;
    return old;
}

extern "C" HAL_clock locklog_get_timespec(void) {
    HAL_clock now{};
    if (g_clock(&now) != 0) {
        LOG_MESG("locklog", 0, "Failed to determine time");
        // The clock may have written part of the time before it failed, so both fields are cleared
        // again.
        now = HAL_clock{};
    }
    return now;
}

extern "C" void locklog_store_logical_lock_time(kfx_table_entry *entry, void *lock, const void *row) {
    KeepErrno keep;
    auto *dlock = static_cast<dlock_row *>(lock);
    // The clock is read before the allocation and the key printing, so their cost does not shift
    // the lock time.
    HAL_clock now = locklog_get_timespec();
    locklog_lock_record *record = new_lock_record(entry, dlock);
    if (!record) return;
    int memory = transaction_of(entry)->dlock_memory;
    record->logical = now;
    record->logical_location = location_copy(MAL_ID | MAL_FREEABLE, memory);
    record->logical_key = key_text(entry, row, memory);
}

extern "C" void locklog_store_physical_lock_time(kfx_internal_cursor *cursor, const void *row) {
    KeepErrno keep;
    physical_lock(cursor, row, locklog_get_timespec());
}

extern "C" void locklog_store_ph_and_fl_time(kfx_internal_cursor *cursor, const void *row, const HAL_clock *start,
                                             const HAL_clock *end, int error) {
    KeepErrno keep;
    // The lock must come first: it raises the flag that table_flush needs, and in the other order
    // the flush could be left out.
    physical_lock(cursor, row, *start);
    table_flush(cursor->entry, error, *end);
}

extern "C" void locklog_store_read_lock(kfx_internal_cursor *cursor, const void *row, const HAL_clock *query_start,
                                        int error) {
    HAL_clock now = locklog_get_timespec();
    locklog_store_ph_and_fl_time(cursor, row, query_start, &now, error);
}

extern "C" void locklog_store_table_action(kfx_table_entry *entry, uint32_t action) {
    KeepErrno keep;
    HAL_clock now = locklog_get_timespec();
    locklog_table_record *table = table_record(entry);
    if (!table) return;
    // One table record serves all actions of its entry, so the location of the previous action is
    // released before it is replaced.
    mal_free(table->action_location);
    table->action_time = now;
    table->action = action;
    table->action_location = location_copy(MAL_DEFAULT | MAL_FREEABLE, 0);
    entry->flags |= KFX_ENTRY_LOCKLOG;
}

extern "C" void locklog_store_table_flush(kfx_table_entry *entry, int error, const HAL_clock *time) {
    KeepErrno keep;
    table_flush(entry, error, *time);
}

extern "C" void locklog_store_session_flush(_kfx_session *session, int error) {
    KeepErrno keep;
    // One reading serves all tables of the session, so their flush records carry the same time.
    HAL_clock now = locklog_get_timespec();
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next) table_flush(e, error, now);
}

extern "C" void locklog_store_trans_end(kfx_transaction *transaction) {
    KeepErrno keep;
    HAL_clock now = locklog_get_timespec();
    // table_record creates a missing record, so a table entry without any logged action also gets
    // the end time.
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            if (locklog_table_record *table = table_record(e)) table->end = now;
}
