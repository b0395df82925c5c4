// The reference work of a row write: before the request the parents must exist and no
// restricted child may hold the row; after it the counters follow and the cascades run.
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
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

bool row_action(int action) {
    return action == KFX_ROW_INSERT_BFRD || action == KFX_ROW_DELETE_BFRD || action == KFX_ROW_UPDATE_BFRD;
}

// Either the client-wide switch or the mark on this one cursor is enough. correct_delete_counter
// uses the mark to write a row without reference work.
bool references_off(const kfx_internal_cursor *cursor) {
    return kfx_info.references_disabled || cursor->share->current_ref == KFX_REFS_OFF;
}

}  // namespace

// Takes the column already held in the node when there is one and looks it up by name otherwise. A
// null result makes cascade_operation report 602.
_dd_column *kfx_ref_from_column(const dd_ref_node *node) { return node->column ? node->column : ddcolumn(node->from); }

_dd_column *kfx_ref_to_column(const dd_ref_node *node) { return ddcolumn(node->to); }

// The table name is the leading part of a full column name. strnlen keeps the copy inside a name
// shorter than DD_TABLE_NAME_LEN.
std::string kfx_ref_table_name(const char *full_name) {
    return std::string(full_name, strnlen(full_name, DD_TABLE_NAME_LEN));
}

// Holds only for cursors opened by kfx_ref_open, which passes the plain row buffer where a bind
// map is expected.
unsigned char *kfx_ref_row_area(kfx_internal_cursor *cursor) {
    return reinterpret_cast<unsigned char *>(cursor->share->map);
}

// The caller owns both results and gives them back through kfx_ref_close. After a failure row is
// null and nothing is left to release. When the allocation fails opened is not written, so callers
// start it at null.
int kfx_ref_open(kfx_internal_cursor *cursor, _dd_table *table, int company, kfx_internal_cursor **opened,
                 unsigned char **row) {
    *row = static_cast<unsigned char *>(
        mal_allocater(table->row_size ? table->row_size : 1, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!*row) {
        kfx_errno = 501;
        return -1;
    }
    // The child is opened in the transaction of the parent's session, so cascaded writes belong to
    // the same transaction as the parent's write.
    if (kfx_open_internal(opened, table, company, reinterpret_cast<kfx_bind_map *>(*row), 0,
                          cursor->entry->session->transaction) != 0) {
        mal_free(*row);
        *row = nullptr;
        *opened = nullptr;
        return -1;
    }
    if (kfx_info.references_disabled) disable_all_references(*opened);
    return 0;
}

// Callers often come here with an error to report, so the old kfx_errno is put back when the close
// succeeds; a failed close leaves its own. With a null cursor only the row is freed.
void kfx_ref_close(kfx_internal_cursor *opened, unsigned char *row) {
    int error = kfx_errno;
    if (opened) {
        opened->share->map = nullptr;  // a cursor kept pending for its rows keeps no row area
        if (kfx_close_internal(opened) == 0) kfx_errno = error;
    }
    mal_free(row);
}

extern "C" int kfx_reference_before(kfx_internal_cursor *cursor, const unsigned char *old_row,
                                    const unsigned char *new_row, int action, uint32_t flags) {
    if (references_off(cursor) || !row_action(action)) return 0;
    if (init_ref_from(cursor) != 0 || init_ref_to(cursor) != 0) return -1;
    // Parents are checked first, so a row refused for a missing parent never reaches the lock that
    // kfx_ref_check_children places.
    if (kfx_ref_check_parents(cursor, old_row, new_row, action, flags) != 0) return -1;
    return kfx_ref_check_children(cursor, old_row, new_row, action, flags);
}

extern "C" int kfx_reference_after(kfx_internal_cursor *cursor, const unsigned char *old_row, unsigned char *new_row,
                                   int action, uint32_t flags) {
    if (references_off(cursor) || !row_action(action)) return 0;
    kfx_cursor_share *share = cursor->share;
    // The lists are not built here: a list that was never built for this cursor counts as no
    // reference work on that side.
    if ((share->flags & KFX_REF_PARENTS_BUILT) && kfx_ref_count_parents(cursor, old_row, new_row, action, flags) != 0)
        return -1;
    if (action != KFX_ROW_INSERT_BFRD && !(flags & KFX_A_DRIVER_CASCADES) && (share->flags & KFX_REF_CHILDREN_BUILT))
        return kfx_ref_cascade_children(cursor, old_row, new_row, action, flags);
    return 0;
}
