// The children of a row: restricted lookups before a delete or key change, and the delete,
// key-update and nullify cascades after it, each run as a lookup on the child table.
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/debug_level.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_ref_work.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"

namespace {

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// Both rules come out of the reference's flag; anything that is not a delete gets the update rule.
// The value 4 makes kfx_ref_check_children look for child rows before the write, while
// kfx_ref_cascade_children works on 2 and 3 after it.
int action_for(const dd_ref_node *node, int action) {
    return action == KFX_ROW_DELETE_BFRD ? kfx_ref_delete_action(node->flag) : kfx_ref_update_action(node->flag);
}

// 1 when the primary key is the same in both rows, 0 when not, -1 without index 1.
int same_primary_key(const kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row) {
    dd_key *primary = key_desc(table_of(cursor), 1);
    if (!primary) {
        LOG_MESG("Keydesc", 0, "Key description failed");
        kfx_errno = 215;
        return -1;
    }
    return kfx_compare_key_in_row(old_row, new_row, primary) == 0 ? 1 : 0;
}

// Rows changed by the last lookup of kind 3 (nullify cascades count them for the correction).
long g_rowsChanged = 0;

// The lowest byte goes in last and the value shifts down by eight bits each step, so 258 is stored
// as 0, 0, 1, 2 whatever the byte order of the host.
void put_be32(unsigned char *at, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) at[i] = static_cast<unsigned char>(value);
}

uint32_t get_be32(const unsigned char *at) {
    // Each high byte is widened to unsigned before the shift; a first byte of 128 or more would
    // otherwise overflow a signed int.
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
           at[3];
}

// The nullify correction: the parent's delete counter no longer counts the nullified rows,
// which were driven through this reference and did not count themselves down.
int correct_delete_counter(kfx_internal_cursor *cursor, unsigned char *new_row, long nullified) {
    const _dd_table *table = table_of(cursor);
    const _dd_column *column = table->refcnt_down_column;
    if (kfx_trace_on(0x8) || (DEBUG_LEVEL & 0x100))
        std::fprintf(stderr, "Update refcnt '%s' because of %ld nullify's\n", column->name, nullified);
    // The driver now holds the row just written: that is the old image of the correction.
    dlock_row *entry = nullptr;
    // This has to come before the counter is changed below: the entry takes new_row as it was just
    // written, with the uncorrected count.
    if (retrieve_dlock_row(cursor, new_row, &entry) != 0 || dlock_update_row(cursor, entry, new_row) != 0)
        return set_ref_error(cursor, 609, "%s (error %d)", column->name, kfx_errno);
    unsigned char *at = new_row + column->offset;
    // The subtraction is signed and goes straight into the caller's new_row, so the caller sees
    // the corrected count too. A counter of 10 with 3 nullified rows becomes 7.
    put_be32(at, static_cast<uint32_t>(static_cast<int32_t>(get_be32(at)) - static_cast<int32_t>(nullified)));
    // With this value references_off is true, so the reference hooks return 0 at once for this
    // cursor and the second write of the row starts no checks, counts or cascades.
    cursor->share->current_ref = KFX_REFS_OFF;
    int r = kfx_exec_row_1(cursor, new_row, KFX_DB_UPDATE_51, 0);
    cursor->share->current_ref = nullptr;
    if (r != 0) return set_ref_error(cursor, 609, "%s (error %d)", column->name, kfx_errno);
    return 0;
}

}  // namespace

// The check before the write and the cascade after it both ask here, so the two passes leave out
// children by one and the same rule.
bool kfx_ref_child_skipped(const kfx_internal_cursor *cursor, const kfx_ref_child &node, uint32_t flags) {
    return (node.flags & KFX_REF_CHILD_IGNORED) || kfx_ref_skipped(cursor, node.node, flags);
}

// Runs one reference for one parent row: takes the key from the parent, opens the child table
// unless the caller hands in a cursor, and lets refer_func look up, delete or rewrite the matching
// rows. Returns 0 when done, 1 when a lookup or update ended in 605, otherwise -1. Callers take
// any value but 0 as a refusal.
int cascade_operation(kfx_internal_cursor *cursor, const dd_ref_node *reference, int kind,
                      const unsigned char *old_parent, const unsigned char *new_parent, const kfx_ref_child *node,
                      kfx_internal_cursor *child, uint32_t flags) {
    std::string child_name = kfx_ref_table_name(reference->from);
    _dd_table *child_table = ddtable(child_name.c_str());
    if (!child_table) {
        LOG_MESG("DD_TABLE", 0, "DD of %s not found\n", child_name.c_str());
        kfx_errno = 215;
        return -1;
    }
    _dd_column *from = kfx_ref_from_column(reference), *to = kfx_ref_to_column(reference);
    if (!from || !to) return set_ref_error(cursor, 602, "%s", from ? reference->to : reference->from);
    // The extra slot is for the null that ends a list; the loops of lookup_text and refer_func
    // stop only there.
    _dd_column *child_columns[DD_LIST_MAX + 1], *parent_columns[DD_LIST_MAX + 1];
    list_column_columns(from, child_columns);
    list_column_columns(to, parent_columns);
    // The key is packed with the parent's columns but read back with the sizes of the child's, so
    // the buffer has room for both plus 8 bytes. A parent key of 6 bytes and a child key of 4 give
    // 18.
    size_t key_size = static_cast<size_t>(internal_size_of_columns(parent_columns)) +
                      static_cast<size_t>(internal_size_of_columns(child_columns)) + 8;
    std::vector<unsigned char> old_key(key_size, 0), new_key(key_size, 0);
    kfx_extract_cols(old_key.data(), old_parent, parent_columns);
    // A new parent row supplies the new key. An update without one is a nullify and gets the empty
    // values instead. For a lookup or a delete the new key stays zero and is not used.
    if (new_parent)
        kfx_extract_cols(new_key.data(), new_parent, parent_columns);
    else if (kind == KFX_REF_UPDATE && !nullify_key(parent_columns, new_key.data()))
        return -1;
    kfx_internal_cursor *opened = nullptr;
    unsigned char *row = nullptr;
    if (!child) {
        if (kfx_ref_open(cursor, child_table, node->company, &opened, &row) != 0) {
            // Error 506 counts as a child with nothing to do: the error is cleared and the
            // parent's write goes on.
            if (kfx_errno == 506) {
                kfx_errno = 0;
                return 0;
            }
            // kfx_ref_open leaves row null after either of its failures, so it is the 501 that
            // selects the message with the row size.
            if (!row && kfx_errno == 501)
                return set_ref_error(cursor, 501, "%s (%d bytes)", child_table->name,
                                     static_cast<int>(child_table->row_size));
            return set_ref_error(cursor, kfx_errno, "%s->%s", reference->from, child_table->name);
        }
        child = opened;
    }
    // Set before refer_func runs, because the rows it deletes or updates are written through this
    // cursor and their reference work looks at current_ref.
    child->share->current_ref = reference;
    int result = refer_func(child, old_key.data(), new_key.data(), child_columns, kind, flags);
    // Unlike a 506 at the open, this one falls through to the close below, since the cursor and
    // its row area now exist.
    if (result != 0 && kfx_errno == 506) {
        kfx_errno = 0;
        result = 0;
    } else if (result != 0) {
        // The code is kept because the calls that build the message may change kfx_errno. It is
        // read again after set_ref_error, and put back after the close, which would otherwise
        // leave its own error when it fails.
        int error = kfx_errno;
        std::vector<char> key_text(printed_size_of_columns(child_columns));
        set_ref_error(cursor, error, "%s->%s ; %s", reference->from, reference->to,
                      row_from_column(key_text.data(), child_columns, old_key.data()));
        error = kfx_errno;
        if (opened) kfx_ref_close(opened, row);
        kfx_errno = error;
        return (kind == KFX_REF_LOOKUP || kind == KFX_REF_UPDATE) && error == 605 ? 1 : -1;
    }
    // Only a cursor opened here is closed here; one handed in stays open for its caller. The map
    // is cleared first because the row area it points to is freed right after, whether or not the
    // close succeeds.
    if (opened) {
        opened->share->map = nullptr;
        int closed = kfx_close_internal(opened);
        mal_free(row);
        if (closed != 0) return -1;
    }
    return result;
}

// Opens the child itself and passes the cursor on, so cascade_operation neither opens nor closes
// one. Gives 0 when no row refers to the parent, 1 when one does, and -1 on other errors. The
// label and missing_error are used only when the child table is not in the dictionary.
int kfx_ref_lookup_child(kfx_internal_cursor *cursor, const kfx_ref_child &node, const unsigned char *row,
                         uint32_t flags, const char *label, int missing_error) {
    std::string child_name = kfx_ref_table_name(node.node->from);
    _dd_table *child_table = ddtable(child_name.c_str());
    if (!child_table) {
        LOG_MESG(label, 0, "DD of %s not found\n", child_name.c_str());
        kfx_errno = missing_error;
        return -1;
    }
    kfx_internal_cursor *child = nullptr;
    unsigned char *child_row = nullptr;
    if (kfx_ref_open(cursor, child_table, node.company, &child, &child_row) != 0) {
        if (kfx_errno != 506) return set_ref_error(cursor, kfx_errno, "%s->%s", node.node->from, child_table->name);
        kfx_errno = 0;
        return 0;
    }
    int r = cascade_operation(cursor, node.node, KFX_REF_LOOKUP, row, nullptr, &node, child, flags);
    kfx_ref_close(child, child_row);
    return r;
}

int kfx_ref_check_children(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                           int action, uint32_t flags) {
    // A new row has no children yet, and with KFX_A_DRIVER_CHECKS the lookups are not made here;
    // in both cases no lock is placed either.
    if (action == KFX_ROW_INSERT_BFRD || (flags & KFX_A_DRIVER_CHECKS)) return 0;
    if (action == KFX_ROW_UPDATE_BFRD) {
        int same = same_primary_key(cursor, old_row, new_row);
        // An unchanged primary key (1) ends the check with 0 and a missing index 1 with -1; only a
        // changed key (0) goes on to the lock and the lookups.
        if (same != 0) return same < 0 ? -1 : 0;
    }
    const _dd_table *table = table_of(cursor);
    // The row as it stands in the table is old_row for an update but new_row for a delete. It is
    // copied because the lock is given a writable buffer and both arguments are const.
    std::vector<unsigned char> row(action == KFX_ROW_UPDATE_BFRD ? old_row : new_row,
                                   (action == KFX_ROW_UPDATE_BFRD ? old_row : new_row) + table->row_size);
    // Locked before any child is looked at: no other client can add a child meanwhile, and
    // the drivers see the row taken whether or not a lookup follows.
    if (place_physic_lock(cursor, row.data()) != 0) return -1;
    kfx_cursor_share *share = cursor->share;
    for (int i = 0; i < share->child_count; ++i) {
        const kfx_ref_child &node = share->further[i];
        // Rules 2 and 3 are passed over here, as those children are deleted or rewritten after the
        // parent's write. The first restricted child that has a row, or fails, ends the loop.
        if (kfx_ref_child_skipped(cursor, node, flags) || action_for(node.node, action) != 4) continue;
        if (kfx_ref_lookup_child(cursor, node, row.data(), flags, "ref_to_before",
                                 action == KFX_ROW_DELETE_BFRD ? 215 : 513) != 0)
            return -1;
    }
    return 0;
}

int kfx_ref_cascade_children(kfx_internal_cursor *cursor, const unsigned char *old_row, unsigned char *new_row,
                             int action, uint32_t flags) {
    kfx_cursor_share *share = cursor->share;
    // The flags for flushing and for work done by the driver belong to the parent's write. If
    // KFX_A_DRIVER_CHECKS stayed in, kfx_ref_check_children would skip its lookups for a child row
    // written with these flags.
    uint32_t handed = flags & ~(KFX_FLUSH_FLAGS | KFX_A_DRIVER_CHECKS | KFX_A_DRIVER_COUNTS);
    if (action == KFX_ROW_DELETE_BFRD) {
        for (int i = 0; i < share->child_count; ++i) {
            const kfx_ref_child &node = share->further[i];
            if (kfx_ref_child_skipped(cursor, node, flags)) continue;
            int deletes = kfx_ref_delete_action(node.node->flag);
            // Rule 2 deletes the child rows. Rule 3 becomes an update with a null new parent,
            // which cascade_operation turns into empty key values. Other rules give 0 and leave
            // the child alone.
            int kind = deletes == 2 ? KFX_REF_DELETE : deletes == 3 ? KFX_REF_UPDATE : 0;
            if (kind && cascade_operation(cursor, node.node, kind, old_row, nullptr, &node, nullptr, handed) != 0)
                return -1;
        }
        return 0;
    }
    int same = same_primary_key(cursor, old_row, new_row);
    if (same != 0) return same < 0 ? -1 : 0;
    long nullified = 0;
    for (int i = 0; i < share->child_count; ++i) {
        const kfx_ref_child &node = share->further[i];
        if (kfx_ref_child_skipped(cursor, node, flags)) continue;
        int updates = kfx_ref_update_action(node.node->flag);
        if (updates != 2 && updates != 3) continue;
        // Cleared for each child because cascade_operation can return 0 on a 506 without reaching
        // refer_func, and the count of the previous child would then be added again.
        g_rowsChanged = 0;
        // A 605 of a nullify is refused like any other failure: the key change cannot be made.
        if (cascade_operation(cursor, node.node, KFX_REF_UPDATE, old_row, updates == 2 ? new_row : nullptr, &node,
                              nullptr, handed) != 0)
            return -1;
        // Only references with update rule 3 and delete rule 1 add to the correction. Two such
        // children with 3 and 2 rows give 5, while rows that took the new key under rule 2 add
        // nothing.
        if (updates == 3 && kfx_ref_delete_action(node.node->flag) == 1) nullified += g_rowsChanged;
    }
    if (nullified > 0 && table_of(cursor)->refcnt_down_column)
        return correct_delete_counter(cursor, new_row, nullified);
    return 0;
}

// refer_func calls this at its very end, after the lookups nested in its row writes have set their
// own counts, so the outer lookup's number is the one that remains.
void kfx_ref_rows_changed(long rows) { g_rowsChanged = rows; }
