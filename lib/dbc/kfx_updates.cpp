// Buffering row changes per table and company, merging pending counter changes into the
// update stream, and the flush of a transaction's buffers over its driver sessions.
#include "dbc/kfx_updates.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table_internal.h"
#include "qpd/qpd.h"

namespace {

// Row changes are appended to a result data set per table and wait there until a flush sends them,
// session by session. kfx_do_exec_row takes a change and first moves a pending counter change for
// the same primary key in front of it. flush_updates moves the remaining counter changes over,
// hands the sessions with rows to send_upd_buffer, then empties the sets and closes pending
// cursors. Sequence numbers come from the transaction, so they run on across its tables and
// sessions.
constexpr int kKeyRoomPerLanguage = 500;

int g_alwaysFlush = -1;  // -1 until the first buffered row reads KFX_ALWAYS_FLUSH

// The environment is read once and the answer kept until kfx_forget_always_flush. strtol runs with
// base 0, so "1" and "0x10" turn flushing on, while an unset, empty, zero or non-numeric value
// leaves it off.
bool always_flush() {
    if (g_alwaysFlush < 0) {
        const char *value = std::getenv("KFX_ALWAYS_FLUSH");
        g_alwaysFlush = value && *value && std::strtol(value, nullptr, 0) != 0 ? 1 : 0;
    }
    return g_alwaysFlush == 1;
}

void put_be32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

int no_sets() {
    kfx_errno = 215;
    return -1;
}

// Creates the update set on first use, along with the column map kept beside it; later calls
// return 0 at once.
int open_updates(kfx_dub_info *dub, const _dd_table *table) {
    if (dub->update_actions) return 0;
    if (!dbc_rds.open_update_actions) return no_sets();
    dub->update_actions = dbc_rds.open_update_actions(table, &dub->column_map, &dub->column_map_count);
    return dub->update_actions ? 0 : -1;
}

int session_count(const kfx_transaction *t) {
    int n = 0;
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans) ++n;
    return n;
}

// Scales with the number of languages, hidden ones included: 3 languages give 1500 bytes, and a
// count of 0 or 1 gives 500.
long key_room() {
    int languages = get_no_data_langs_with_hidden();
    return static_cast<long>(kKeyRoomPerLanguage) * (languages > 1 ? languages : 1);
}

const _dd_table *table_of(const kfx_internal_cursor *c) { return c->entry->info->table; }

kfx_internal_cursor *first_cursor(const kfx_table_entry *e) { return e->open ? e->open : e->pending; }

bool has_updates(const kfx_table_entry *e) {
    kfx_internal_cursor *c = first_cursor(e);
    return c && dbc_rds_rows(c->share->dub->update_actions) > 0;
}

}  // namespace

extern "C" void kfx_forget_always_flush(void) { g_alwaysFlush = -1; }

extern "C" void prepare_rds_col_state(RDS *set) {
    if (dbc_rds.set_all_columns) dbc_rds.set_all_columns(set);
}

extern "C" int put_refc_in_update(kfx_internal_cursor *cursor, RDS *counters, RDS *updates, int index,
                                  const unsigned char *counter_row, const unsigned char *key, int remove) {
    const _dd_table *table = table_of(cursor);
    dd_key *primary = key_desc(table, 1);
    if (!primary) {
        LOG_MESG("NO KEY-DESC", 0, "No keydescription available");
        kfx_errno = 215;
        return -1;
    }
    if (!dbc_rds.get_expand_row || !dbc_rds.put_seq || !dbc_rds.row_length) return no_sets();
    // Starting from the row that get_expand_row supplies, the code overwrites the header, the key
    // and the counter columns; the other columns keep what that row holds.
    std::vector<unsigned char> row(static_cast<size_t>(dbc_rds.row_length(updates)));
    dbc_rds.get_expand_row(updates, row.data());
    kfx_transaction *t = cursor->entry->session->transaction;
    put_be32(row.data(), static_cast<uint32_t>(t->update_sequence++));
    put_be32(row.data() + 4, KFX_REFCNT_UPDATE);
    put_be32(row.data() + 8, 0);
    unsigned char *image = row.data() + KFX_UPDATE_HEADER;
    kfx_fill_key(image, key, primary);
    int counter_length = dbc_rds.row_length(counters);
    // The counter row ends with two 4-byte counters, down then up: with a row length of 40, down
    // is taken from offset 32 and up from offset 36.
    if (table->refcnt_up_column)
        std::memcpy(image + table->refcnt_up_column->offset, counter_row + counter_length - 4, 4);
    if (table->refcnt_down_column)
        std::memcpy(image + table->refcnt_down_column->offset, counter_row + counter_length - 8, 4);
    prepare_rds_col_state(updates);
    if (dbc_rds.put_seq(updates, row.data()) != 0) return -1;
    // Deleting after the put means a failed put leaves the counter row where it was.
    if (remove && (!dbc_rds.del_idx || dbc_rds.del_idx(counters, index) != 0)) return -1;
    return 0;
}

extern "C" int empty_refc_buffer(kfx_internal_cursor *cursor) {
    kfx_dub_info *dub = cursor->share->dub;
    RDS *counters = dub->refcount_actions;
    if (!counters) return 0;
    if (open_updates(dub, table_of(cursor)) != 0) return -1;
    if (!dbc_rds.start_get_seq || !dbc_rds.get_seq || !dbc_rds.reset) return no_sets();
    std::vector<unsigned char> counter_row(static_cast<size_t>(dbc_rds.row_length(counters)));
    std::vector<unsigned char> key(static_cast<size_t>(key_room()));
    dd_key *primary = key_desc(table_of(cursor), 1);
    dbc_rds.start_get_seq(counters);
    for (int index = 0;; ++index) {
        int got = dbc_rds.get_seq(counters, counter_row.data());
        if (got == 1) break;
        if (got != 0) return -1;
        // The counter row begins with the packed primary key.
        if (primary) std::memcpy(key.data(), counter_row.data(), static_cast<size_t>(_kfx_key_size(primary->parts)));
        // The rows stay in place during the scan (remove is 0), so index keeps step with the row
        // just read; the reset at the end empties the set in one go.
        if (put_refc_in_update(cursor, counters, dub->update_actions, index, counter_row.data(), key.data(), 0) != 0)
            return -1;
    }
    return dbc_rds.reset(counters, 0) == 0 ? 0 : -1;
}

extern "C" int make_refc_buffers_empty(kfx_transaction *transaction) {
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            if (kfx_internal_cursor *c = first_cursor(e))
                if (empty_refc_buffer(c) != 0) return -1;
    return 0;
}

extern "C" int kfx_do_exec_row(kfx_internal_cursor *cursor, const kfx_update_record *record, uint32_t action_flags,
                               int flush) {
    _kfx_session *session = cursor->entry->session;
    kfx_transaction *t = session->transaction;
    bool flushing = (action_flags & KFX_FLUSH_FLAGS) != 0 || flush;
    // With several sessions, the rows buffered so far go out before this one is added, so the
    // flush at the end carries this row by itself. With a single session the earlier rows and this
    // one travel together in that last flush.
    if (flushing && session_count(t) > 1 && flush_updates(session) != 0) return -1;
    kfx_dub_info *dub = cursor->share->dub;
    const _dd_table *table = table_of(cursor);
    if (open_updates(dub, table) != 0) return -1;
    if (dbc_rds_rows(dub->refcount_actions) > 0) {
        dd_key *primary = key_desc(table, 1);
        std::vector<unsigned char> key(static_cast<size_t>(key_room()));
        std::vector<unsigned char> counter_row(static_cast<size_t>(dbc_rds.row_length(dub->refcount_actions)));
        if (primary && dbc_rds.srch) {
            kfx_extract_key(key.data(), record->row, primary);
            int index = 0;
            // A pending counter change for the same key goes in ahead of the row and leaves the
            // counter set, or a later flush would send it again. With the sequence at 7, the
            // counter update gets 7 and the row gets 8.
            if (dbc_rds.srch(dub->refcount_actions, key.data(), &index, counter_row.data()) == 1 &&
                put_refc_in_update(cursor, dub->refcount_actions, dub->update_actions, index, counter_row.data(),
                                   key.data(), 1) != 0)
                return -1;
        }
    }
    if (!dbc_rds.put_seq || !dbc_rds.row_length) return no_sets();
    std::vector<unsigned char> row(static_cast<size_t>(dbc_rds.row_length(dub->update_actions)));
    put_be32(row.data(), static_cast<uint32_t>(t->update_sequence++));
    put_be32(row.data() + 4, record->action);
    put_be32(row.data() + 8, record->flags);
    // Copies the shorter of two lengths: a 112-byte update row has 100 bytes for the image, so a
    // real_len of 120 is cut to 100, and a real_len of 80 leaves the last 20 bytes zero.
    size_t image = row.size() - KFX_UPDATE_HEADER;
    std::memcpy(row.data() + KFX_UPDATE_HEADER, record->row, image < table->real_len ? image : table->real_len);
    prepare_rds_col_state(dub->update_actions);
    if (dbc_rds.put_seq(dub->update_actions, row.data()) != 0) return -1;
    if (flushing || always_flush()) return flush_updates(session);
    return 0;
}

extern "C" int flush_updates(_kfx_session *session) {
    if (!session) return 0;
    kfx_transaction *t = session->transaction;
    // Must come before the scan below: a table with nothing but counter changes gains its update
    // rows here, and has_updates would otherwise miss it.
    if (make_refc_buffers_empty(t) != 0) return -1;
    KfxProfileCallback profile = kfx_profile_callback();
    bool profiled = false;
    int error = 0;
    std::vector<_kfx_session *> audits;
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans) {
        bool marked = false;
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            if (has_updates(e)) {
                e->flags |= KFX_ENTRY_FLUSH;
                marked = true;
            }
        // After an error the loop still marks tables, because the cleanup below goes by the mark;
        // just the sending stops.
        if (!marked || error) continue;
        // Held back until the other sessions have been sent, and skipped altogether when one of
        // those fails.
        if (kfx_is_audit_session(s)) {
            audits.push_back(s);
            continue;
        }
        if (profile && !profiled) {
            profile(1);
            profiled = true;
        }
        if (send_upd_buffer(s) != 0) error = kfx_errno ? kfx_errno : 520;
    }
    for (size_t i = 0; !error && i < audits.size(); ++i) {
        if (profile && !profiled) {
            profile(1);
            profiled = true;
        }
        if (send_upd_buffer(audits[i]) != 0) error = kfx_errno ? kfx_errno : 520;
    }
    for (_kfx_session *s = t->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next) {
            if (!(e->flags & KFX_ENTRY_FLUSH)) continue;
            // The sets are emptied after a failed send too, so their changes are dropped rather
            // than sent by the next flush.
            if (kfx_internal_cursor *c = first_cursor(e))
                if (dbc_rds.reset) dbc_rds.reset(c->share->dub->update_actions, 0);
            for (kfx_internal_cursor *p = e->pending, *next; p; p = next) {
                next = p->next;
                if (p->copy) continue;
                if (kfx_close_internal(p) != 0) {
                    if (profiled) profile(0);
                    return -1;
                }
                // Closing freed copies further down this list: start again from its head.
                next = e->pending;
            }
            e->flags &= static_cast<uint8_t>(~KFX_ENTRY_FLUSH);
        }
    // Set last, since the resets and closes above may have changed kfx_errno; success leaves it 0.
    kfx_errno = error;
    if (profiled) profile(0);
    return error ? -1 : 0;
}
