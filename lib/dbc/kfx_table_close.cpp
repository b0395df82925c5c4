// Closing cursors and handles: a cursor whose buffered updates still wait becomes pending
// (the flush closes it), any other is freed with its copies and, at its last user, its share;
// and the closing of every table of a transaction or driver session.
#include <cstdio>
#include <initializer_list>

#include "dbc/dbc_trace.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table_internal.h"
#include "qpd/qpd.h"

namespace {

// Moves each copy to the pending list of its own entry, as copies may belong to different
// sessions. The next pointer serves both lists, so the cursor must leave the open list before it
// is linked again.
void make_pending(kfx_internal_cursor *cursor) {
    for (kfx_internal_cursor *c = cursor; c; c = c->next_copy) {
        kfx_unlink_from_entry(c);
        kfx_unlink_from_handle(c);
        c->next = c->entry->pending;
        c->entry->pending = c;
    }
}

// The cursor that heads the chain c is in (c itself when it is not a copy).
kfx_internal_cursor *chain_head(kfx_internal_cursor *c) {
    if (!c->copy) return c;
    // A copy has no link back to its head, and the head may be on another session, so the open and
    // pending lists of all sessions in the transaction are searched. If none matches, the copy
    // itself is returned.
    kfx_transaction *t = c->entry->session->transaction;
    for (_kfx_session *s = t ? t->sessions : nullptr; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            for (kfx_internal_cursor *list : {e->open, e->pending})
                for (kfx_internal_cursor *h = list; h; h = h->next) {
                    if (h->copy) continue;
                    for (kfx_internal_cursor *x = h; x; x = x->next_copy)
                        if (x == c) return h;
                    if (h->share->audit == c) return h;
                }
    return c;
}

// Frees a cursor, its chain and the share, whether or not rows wait.
void drop_cursor(kfx_internal_cursor *cursor) {
    kfx_internal_cursor *head = chain_head(cursor);
    kfx_cursor_share *share = head->share;
    // An audit chain is freed alone: its share still serves the main cursor, so only the pointer
    // to the audit is cleared.
    if (head == share->audit) {
        share->audit = nullptr;
        kfx_free_chain(head);
        return;
    }
    kfx_free_chain(share->audit);
    share->audit = nullptr;
    // share was read beforehand because head is gone after this call. The share is released last,
    // when none of the freed cursors needs it.
    kfx_free_chain(head);
    kfx_release_share(share);
}

void unlink_updated(kfx_table_entry *entry) {
    kfx_transaction *t = entry->session->transaction;
    if (!t) return;
    // p points at the link itself, so the first entry is removed in the same way as a later one.
    for (auto **p = reinterpret_cast<kfx_table_entry **>(&t->updated_tables); *p; p = &(*p)->next_updated)
        if (*p == entry) {
            *p = entry->next_updated;
            return;
        }
}

}  // namespace

extern "C" int kfx_close_internal(kfx_internal_cursor *cursor) {
    if (kfx_start() != 0 || kfx_cursor_check(cursor) != 0) return -1;
    kfx_cursor_share *share = cursor->share;
    if (kfx_trace_on(KFX_DEBUG_TABLES))
        std::fprintf(stderr, "kfx_close(int) on %8s company %03d (cursor %p)\n", cursor->entry->info->table->name,
                     share->logical, static_cast<void *>(cursor));
    // The waiting updates still need the cursor and its share, so nothing is freed, and the caller
    // gets success.
    if (kfx_dub_has_rows(share->dub)) {
        make_pending(cursor);
        return 0;
    }
    if (cursor == share->audit) {
        share->audit = nullptr;
        kfx_free_chain(cursor);
        return 0;
    }
    kfx_free_chain(share->audit);
    share->audit = nullptr;
    kfx_free_chain(cursor);
    // Other openings may still use the share, which is why its audit pointer was cleared above
    // before this user is taken off.
    kfx_release_share(share);
    return 0;
}

extern "C" int kfx_close(kfx_cursor *handle) {
    if (!handle) {
        kfx_errno = 509;
        return -1;
    }
    if (kfx_trace_on(KFX_DEBUG_TABLES))
        std::fprintf(stderr, "kfx_close      on %8s             (cursor %p)\n", handle->table->name,
                     static_cast<void *>(handle));
    while (kfx_internal_cursor *c = handle->internals) {
        // Taking the cursor off the handle first makes the loop advance, whether the cursor is
        // then freed or becomes pending.
        kfx_unlink_from_handle(c);
        if (kfx_close_internal(c) != 0) return -1;
    }
    kfx_transaction *t = handle->transaction;
    for (auto **p = reinterpret_cast<kfx_cursor **>(&t->open_tables); *p; p = &(*p)->next)
        if (*p == handle) {
            *p = handle->next;
            break;
        }
    // With a bind count of 0 the map is the caller's own array and must not be freed here.
    if (handle->bind_count > 0) mal_free(handle->map);
    mal_free(handle);
    return 0;
}

extern "C" int close_transaction_tables(kfx_transaction *transaction) {
    // kfx_close takes the handle off the list, so the head is a new one each time. A failed close
    // ends the loop and leaves the rest open.
    while (auto *handle = static_cast<kfx_cursor *>(transaction->open_tables))
        if (kfx_close(handle) != 0) return -1;
    return 0;
}

extern "C" int close_session_tables(_kfx_session *session) {
    // The session's cursors are dropped with their chains, also those whose rows wait: the
    // session ends, and its driver forgets them.
    if (kfx_transaction *t = session->transaction)
        for (auto *h = static_cast<kfx_cursor *>(t->open_tables); h; h = h->next)
            for (kfx_internal_cursor *c = h->internals; c;) {
                // Read before drop_cursor, which frees c.
                kfx_internal_cursor *next = c->next_in_handle;
                bool here = false;
                // One copy or audit copy on this session is enough to drop the whole chain, as the
                // rest could not work without it.
                for (kfx_internal_cursor *x = c; x; x = x->next_copy) here = here || x->entry->session == session;
                for (kfx_internal_cursor *x = c->share->audit; x; x = x->next_copy)
                    here = here || x->entry->session == session;
                if (here) drop_cursor(c);
                c = next;
            }
    // Takes what the handles did not lead to, such as pending cursors whose handle is closed. The
    // inner loop ends only because dropping a cursor takes it off its entry's list.
    while (auto *entry = static_cast<kfx_table_entry *>(session->tables)) {
        while (kfx_internal_cursor *c = entry->open ? entry->open : entry->pending) drop_cursor(c);
        session->tables = entry->next;
        // The entry must leave the updated-tables list and give up its delayed locks and lock-log
        // record before it is freed, or the transaction would keep a pointer to freed memory.
        unlink_updated(entry);
        rm_dlock(entry);
        locklog_release_table(entry);
        mal_free(entry);
    }
    return 0;
}

extern "C" int session_has_open_table(_kfx_session *session) {
    // Pending cursors count as open, since their buffered updates still need the session.
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next)
        if (e->open || e->pending) return 1;
    return 0;
}
