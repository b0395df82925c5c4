// Freeing cursors, chains, shares and buffered-update records.
#include "al_1/mal.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_request_send.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table_internal.h"

namespace {

// Takes cursors out of the lists they are in and frees them with what they share. kfx_free_chain
// handles the cursors and counts down the users of the buffered-update record; kfx_release_share
// then frees the share itself, and must come last because the chain still reads it.
bool unlink_from(kfx_internal_cursor *&head, kfx_internal_cursor *cursor) {
    // Walking over the links instead of the cursors lets the head be removed like any other
    // element.
    for (kfx_internal_cursor **p = &head; *p; p = &(*p)->next)
        if (*p == cursor) {
            *p = cursor->next;
            cursor->next = nullptr;
            return true;
        }
    return false;
}

void close_set(RDS *&set) {
    if (set && dbc_rds.close) dbc_rds.close(set);
    set = nullptr;
}

void drop_user(kfx_dub_info *dub) {
    // Only the last user goes on to close the row sets and free the record; with two cursors the
    // first call just lowers the count to 1.
    if (!dub || --dub->use_count > 0) return;
    close_set(dub->update_actions);
    close_set(dub->refcount_actions);
    if (dub->column_map && dbc_rds.free_map) dbc_rds.free_map(dub->column_map);
    mal_free(dub);
}

}  // namespace

bool kfx_unlink_from_entry(kfx_internal_cursor *cursor) {
    kfx_table_entry *entry = cursor->entry;
    return unlink_from(entry->open, cursor) || unlink_from(entry->pending, cursor);
}

void kfx_unlink_from_handle(kfx_internal_cursor *cursor) {
    kfx_cursor *handle = cursor->handle;
    if (!handle) return;
    for (kfx_internal_cursor **p = &handle->internals; *p; p = &(*p)->next_in_handle)
        if (*p == cursor) {
            *p = cursor->next_in_handle;
            break;
        }
    // Cleared so that a second call finds no handle and returns at once.
    cursor->next_in_handle = nullptr;
    cursor->handle = nullptr;
}

bool kfx_dub_has_rows(const kfx_dub_info *dub) {
    return dub && (dbc_rds_rows(dub->update_actions) > 0 || dbc_rds_rows(dub->refcount_actions) > 0);
}

bool kfx_is_audit_cursor(const kfx_internal_cursor *cursor) { return kfx_is_audit_session(cursor->entry->session); }

void kfx_free_chain(kfx_internal_cursor *cursor) {
    while (cursor) {
        // Read before the cursor is freed, since the link is inside it.
        kfx_internal_cursor *next = cursor->next_copy;
        kfx_unlink_from_entry(cursor);
        kfx_unlink_from_handle(cursor);
        drop_user(cursor->share->dub);
        // kfx_cursor_check accepts only KFX_CURSOR_VALID, so the marker is withdrawn before the
        // memory goes.
        cursor->marker = 0;
        mal_free(cursor);
        cursor = next;
    }
}

void kfx_release_share(kfx_cursor_share *share) {
    kfx_release_ref_cursors(share);
    if (share->foreign) mal_free(share->foreign);
    if (share->further) mal_free(share->further);
    if (share->ref_error) mal_free(share->ref_error);
    if (share->row) mal_free(share->row);
    if (kfx_set_read *s = share->set_read) {
        // The SQL handles are reached through the read set, so they are closed while it still
        // exists.
        dbc_layers.close_all_sql_handle(s);
        mal_free(s);
    }
    mal_free(share);
}
