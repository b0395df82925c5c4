// The parents of a row: shared parent cursors per driver session, the check that a parent
// exists, and the counters kept in the parents' rows.
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_ref_work.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// The check and the count both walk the cursor's foreign list up to the entry without a node. For
// a reference that needs work, the key comes out of the child row, a parent cursor is found or
// opened, the key is laid into that cursor's row area, and KFX_DB_REFCNT_51 runs on it. These
// cursors hang on a driver session's ref_cursors list with a use count. kfx_release_ref_cursors
// closes one when its last user lets go, while kfx_forget_ref_cursors empties the list without
// closing.
const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// Puts the highest byte first whatever the host's byte order: 258 becomes 00 00 01 02.
void put_be32(unsigned char *at, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) at[i] = static_cast<unsigned char>(value);
}

// Action 1 in either mode field makes a reference counted: flag 0x20 gives delete action 1, flag
// 0x4 gives update action 1.
bool counted(const dd_ref_node *node) {
    return kfx_ref_delete_action(node->flag) == 1 || kfx_ref_update_action(node->flag) == 1;
}

// The referencing column's value out of the row, and whether it is to be checked or counted:
// 1 yes, 0 no (an optional key not filled), -1 error.
int foreign_key(kfx_internal_cursor *cursor, const dd_ref_node *node, const unsigned char *row,
                std::vector<unsigned char> *key) {
    _dd_column *column = kfx_ref_from_column(node);
    if (!column) return set_ref_error(cursor, 602, "%s", node->from);
    _dd_column *columns[2] = {column, nullptr};
    key->assign(static_cast<size_t>(internal_size_of_columns(columns)) + 256, 0);
    extract_frgn_key(column, key->data(), row);
    // Only kind 2 may leave the key empty; under the other kinds an empty value is still wanted
    // and goes on to the parent.
    if (kfx_ref_check_kind(node->flag) != 2) return 1;
    return dbc_chk_key_filled(columns, key->data());
}

// An unresolved column counts as changed, so the check goes on to foreign_key, which reports it as
// 602.
bool column_changed(const dd_ref_node *node, const unsigned char *old_row, const unsigned char *new_row) {
    _dd_column *column = kfx_ref_from_column(node);
    return !column || compare_column(old_row, new_row, column) != 0;
}

// The parent's row area holding the key, both counters 1. -1 without index 1.
int fill_parent(kfx_ref_link *link, const std::vector<unsigned char> &key) {
    const _dd_table *parent = table_of(link->cursor);
    dd_key *primary = key_desc(parent, 1);
    if (!primary) {
        LOG_MESG("Keydesc", 0, "Key description failed");
        kfx_errno = 215;
        return -1;
    }
    // Zeros for the parent's largest key follow the child's value, so filling a longer primary key
    // does not run past the vector.
    std::vector<unsigned char> padded(key);
    padded.resize(padded.size() + static_cast<size_t>(kfx_max_key_size_of_table(parent)), 0);
    kfx_fill_key(link->row, padded.data(), primary);
    // The 1 is the same for both directions: update_reference_count tells up from down by its
    // flags. A parent without counters passes, since plain checks come through here too.
    if (parent->refcnt_down_column) put_be32(link->row + parent->refcnt_down_column->offset, 1);
    if (parent->refcnt_up_column) put_be32(link->row + parent->refcnt_up_column->offset, 1);
    return 0;
}

// Prints the key now in the link's row area, so it fits the error only after fill_parent. Empty
// without index 1.
std::string parent_key_text(kfx_ref_link *link) {
    const _dd_table *parent = table_of(link->cursor);
    dd_key *primary = key_desc(parent, 1);
    if (!primary) return {};
    int languages = get_no_data_langs();
    // Room grows with the data languages: three give 1500 bytes, none or one gives 500.
    size_t room = static_cast<size_t>(500 * (languages > 1 ? languages : 1));
    std::vector<char> text(room + 4 * static_cast<size_t>(internal_size_of_columns(primary->parts)) + 64, 0);
    kfx_print_key(text.data(), link->row, primary);
    return text.data();
}

// 608 for a counted reference whose parent table has no counter columns.
int counters_present(kfx_internal_cursor *cursor, const dd_ref_node *node) {
    _dd_table *parent = ddtable_from_columnname(node->to);
    if (!parent) return set_ref_error(cursor, 607, "%s->%.8s", node->from, node->to);
    // Both columns must exist, even when the reference counts only deletes or only updates.
    if (parent->refcnt_down_column && parent->refcnt_up_column) return 0;
    return set_ref_error(cursor, 608, "%s", parent->name);
}

void free_link(kfx_ref_link *link) {
    // The row area is also the cursor's bind map, so the share must let go of it before it is
    // freed.
    if (link->cursor && link->cursor->share->map == reinterpret_cast<kfx_bind_map *>(link->row))
        link->cursor->share->map = nullptr;
    mal_free(link->row);
    mal_free(link);
}

}  // namespace

// Gives the entry a link once and keeps it. Other references may share the link's row area, so a
// caller has to fill it before each use.
int kfx_get_ref_cursor(kfx_internal_cursor *cursor, kfx_ref_parent *entry) {
    if (entry->link) return 0;
    const dd_ref_node *node = entry->node;
    _dd_table *parent = ddtable_from_columnname(node->to);
    if (!parent) return set_ref_error(cursor, 607, "%s->%.8s", node->from, node->to);
    for (_kfx_session *s = cursor->entry->session->transaction->sessions; s; s = s->next_in_trans)
        for (kfx_ref_link *l = s->ref_cursors; l; l = l->next) {
            // Table and company must both match: a parent cursor opened for company 100 does not
            // serve an entry for 200.
            if (std::strcmp(table_of(l->cursor)->name, parent->name) != 0 ||
                l->cursor->share->logical != entry->company)
                continue;
            if (kfx_trace_on(0x8))
                std::fprintf(stderr, "RefCursor found for %s (total %d)\n", parent->name, l->use_count);
            ++l->use_count;
            entry->link = l;
            return 0;
        }
    if (kfx_trace_on(0x8)) std::fprintf(stderr, "No RefCursor found for %s\n", parent->name);
    kfx_internal_cursor *opened = nullptr;
    unsigned char *row = nullptr;
    if (kfx_ref_open(cursor, parent, entry->company, &opened, &row) != 0) {
        // A null row means that the buffer could not be had; otherwise the open's own error is
        // recorded.
        if (!row) return set_ref_error(cursor, 501, "%s (%d bytes)", parent->name, static_cast<int>(parent->row_size));
        return set_ref_error(cursor, kfx_errno, "%s->%s", node->from, node->to);
    }
    // Without this, the counter action on the parent could start reference processing for the
    // parent's own table.
    disable_all_references(opened);
    auto *link =
        static_cast<kfx_ref_link *>(mal_allocater(sizeof(kfx_ref_link), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!link) {
        kfx_ref_close(opened, row);
        return set_ref_error(cursor, 501, "%s (%d bytes)", parent->name, static_cast<int>(sizeof(kfx_ref_link)));
    }
    link->cursor = opened;
    link->row = row;
    link->use_count = 1;
    // The opened cursor's session need not be the caller's, which is why the search above covers
    // the whole transaction.
    _kfx_session *session = opened->entry->session;
    link->next = session->ref_cursors;
    session->ref_cursors = link;
    entry->link = link;
    return 0;
}

// Only unlinks: closing the cursor and freeing the link stay with the caller.
int rm_frgn_cursor(kfx_ref_link *link) {
    _kfx_session *session = link->cursor->entry->session;
    // p addresses the pointer that leads to the link, so the head of the list needs no case of its
    // own.
    for (kfx_ref_link **p = &session->ref_cursors; *p; p = &(*p)->next)
        if (*p == link) {
            *p = link->next;
            return 0;
        }
    LOG_MESG("Undefined cursor", 0, "ref_cursor %p not found\n", static_cast<void *>(link));
    kfx_errno = 215;
    return -1;
}

// With use_count 2, the first release leaves the parent cursor open and the second closes it.
// Entries lose their link either way, so a repeated call finds nothing to count down.
extern "C" void kfx_release_ref_cursors(kfx_cursor_share *share) {
    if (!share->foreign) return;
    for (kfx_ref_parent *entry = share->foreign; entry->node; ++entry) {
        kfx_ref_link *link = entry->link;
        entry->link = nullptr;
        if (!link || --link->use_count > 0) continue;
        // A link its session no longer lists is still closed: its cursor holds a driver table.
        int missing = rm_frgn_cursor(link) == 0 ? 0 : kfx_errno;
        // The unlinking had to come before the close, because rm_frgn_cursor reaches the session
        // through the cursor.
        kfx_internal_cursor *opened = link->cursor;
        opened->share->map = nullptr;  // a cursor kept pending for its rows keeps no row area
        kfx_close_internal(opened);
        // The failed unlinking is the error to keep, whatever the close left in kfx_errno.
        if (missing) kfx_errno = missing;
        // Keeps free_link from touching the share of a cursor already closed.
        link->cursor = nullptr;
        free_link(link);
    }
}

// Entries on open and pending cursors throughout the transaction may share a link, so their
// pointers are cleared before it is freed. The parent cursors must still exist here, as free_link
// reads their share.
extern "C" void kfx_forget_ref_cursors(_kfx_session *session) {
    while (kfx_ref_link *link = session->ref_cursors) {
        session->ref_cursors = link->next;
        // A session without a transaction is searched alone: the step then yields null.
        for (_kfx_session *s = session->transaction ? session->transaction->sessions : session; s;
             s = session->transaction ? s->next_in_trans : nullptr)
            for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
                for (kfx_internal_cursor *list : {e->open, e->pending})
                    for (kfx_internal_cursor *c = list; c; c = c->next)
                        for (kfx_ref_parent *p = c->share->foreign; p && p->node; ++p)
                            if (p->link == link) p->link = nullptr;
        free_link(link);
    }
}

int update_reference_count(kfx_internal_cursor *cursor, kfx_ref_parent *entry, const unsigned char *row, int up) {
    const dd_ref_node *node = entry->node;
    int deletes = kfx_ref_delete_action(node->flag), updates = kfx_ref_update_action(node->flag);
    if ((deletes != 1 && updates != 1) || kfx_ref_check_kind(node->flag) == 3) return 0;
    std::vector<unsigned char> key;
    int wanted = foreign_key(cursor, node, row, &key);
    if (wanted <= 0) return wanted;
    if (counters_present(cursor, node) != 0 || kfx_get_ref_cursor(cursor, entry) != 0) return -1;
    if (fill_parent(entry->link, key) != 0) return -1;
    // Delete action 1 gives 0x800 and update action 1 gives 0x400, with 0x100 for up or 0x200 for
    // down. An insert with both actions counted sends 0xD00.
    uint32_t flags = deletes == 1 ? 0x800u | (updates == 1 ? 0x400u : 0u) : 0x400u;
    flags |= up ? 0x100u : 0x200u;
    if (kfx_exec_row_internal(entry->link->cursor, KFX_DB_REFCNT_51, flags) == 0) return 0;
    // Counting down accepts 111 and 506, so a child row can go although its parent is not found.
    // Counting up turns 111 into 606.
    if (!up && (kfx_errno == 111 || kfx_errno == 506)) {
        kfx_errno = 0;
        return 0;
    }
    int error = kfx_errno == 111 ? 606 : kfx_errno;
    return set_ref_error(cursor, error, "%s->%s [%s]", node->from, node->to, parent_key_text(entry->link).c_str());
}

int kfx_ref_check_parents(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                          int action, uint32_t flags) {
    if (flags & KFX_A_DRIVER_COUNTS) return 0;
    kfx_cursor_share *share = cursor->share;
    for (kfx_ref_parent *entry = share->foreign; entry && entry->node; ++entry) {
        const dd_ref_node *node = entry->node;
        if (kfx_ref_skipped(cursor, node, flags) || kfx_ref_check_kind(node->flag) == 3) continue;
        if (action == KFX_ROW_UPDATE_BFRD && !column_changed(node, old_row, new_row)) continue;
        std::vector<unsigned char> key;
        int wanted = foreign_key(cursor, node, new_row, &key);
        if (wanted < 0) return -1;
        if (wanted == 0) continue;
        // Missing counter columns fail a delete too, although it reads no parent row.
        if (counted(node) && counters_present(cursor, node) != 0) return -1;
        if (action == KFX_ROW_DELETE_BFRD) continue;  // a delete only counts down
        if (kfx_get_ref_cursor(cursor, entry) != 0 || fill_parent(entry->link, key) != 0) return -1;
        // Success means the parent was found. The caller's flags pass unchanged, without the bits
        // that update_reference_count builds.
        if (kfx_exec_row_internal(entry->link->cursor, KFX_DB_REFCNT_51, flags) == 0) continue;
        int error = kfx_errno;
        // 520 only points to the real code in detail_error, so it is resolved first: a 111 found
        // there still becomes 606.
        if (error == 520) error = cursor->entry->session->transaction->detail_error;
        if (error == 111) error = 606;
        return set_ref_error(cursor, error, "%s->%s [%s]", node->from, node->to, parent_key_text(entry->link).c_str());
    }
    return 0;
}

int kfx_ref_count_parents(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                          int action, uint32_t flags) {
    if (flags & KFX_A_DRIVER_COUNTS) return 0;
    for (kfx_ref_parent *entry = cursor->share->foreign; entry && entry->node; ++entry) {
        const dd_ref_node *node = entry->node;
        if (kfx_ref_skipped(cursor, node, flags) || !counted(node)) continue;
        int r = 0;
        if (action == KFX_ROW_INSERT_BFRD) {
            r = update_reference_count(cursor, entry, new_row, 1);
        } else if (action == KFX_ROW_DELETE_BFRD) {
            r = update_reference_count(cursor, entry, old_row, 0);
        } else if (column_changed(node, old_row, new_row)) {
            // Moving a row from parent 7 to parent 9 counts 7 down, then 9 up. If the first step
            // fails, the second is left out.
            r = update_reference_count(cursor, entry, old_row, 0);
            if (r == 0) r = update_reference_count(cursor, entry, new_row, 1);
        }
        if (r != 0) return -1;
    }
    return 0;
}
