// What the table-handle files share: allocation, list work and the freeing of cursor chains.
#pragma once

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/kfx_table.h"

// A zero-filled, individually freeable record (501 when memory is short).
template <typename T>
T *kfx_new_record(long count = 1) {
    auto *record =
        static_cast<T *>(mal_allocater(static_cast<long>(sizeof(T)) * count, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!record) kfx_errno = 501;
    return record;
}

// Frees the cursor and every copy after it in its chain (each leaves its entry's list; the
// buffered-update record goes with its last user).
void kfx_free_chain(kfx_internal_cursor *cursor);
// Frees a share that no cursor uses any more.
void kfx_release_share(kfx_cursor_share *share);
// Takes the cursor out of its entry's open or pending list; false when it is in neither.
bool kfx_unlink_from_entry(kfx_internal_cursor *cursor);
// Takes the cursor out of its handle's list.
void kfx_unlink_from_handle(kfx_internal_cursor *cursor);
// True when the buffered-update record holds rows in either set.
bool kfx_dub_has_rows(const kfx_dub_info *dub);
// True for a cursor on an audit driver.
bool kfx_is_audit_cursor(const kfx_internal_cursor *cursor);
