// The permission questions of table handles: a super user may do everything; everyone else
// gets what the roles give for the cursor's logical and physical companies.
#include <cstdio>

#include "dbc/kfx_client.h"
#include "dbc/kfx_perm.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_table_internal.h"
#include "qpd/qpd.h"

namespace {

// Answers permission questions by testing the user type first and asking the role functions only
// for users other than type S. kfx_permission starts from a handle and may have to open a cursor
// to learn the physical company; kfx_action_allowed already has the cursor and reads both
// companies from its share.
bool super_user() { return kfx_user_info_get_user_type() == 'S'; }

}  // namespace

extern "C" int kfx_permission(kfx_cursor *handle, int company, const char *field, int *bits) {
    if (super_user()) {
        *bits = PERM_ALL;
        return 0;
    }
    // Company -1 stands for the handle's default, as set by kfx_open or kfx_set_default_compnr.
    if (company == -1) company = handle->default_company;
    kfx_internal_cursor *cursor = nullptr;
    // This can open the table for that company, so a permission question may fail with an open
    // error, in which case bits is not written.
    if (kfx_get_internal_cursor(&cursor, handle, company) != 0 || kfx_attach_cursor(cursor) != 0) return -1;
    const kfx_cursor_share *share = cursor->share;
    const char *table = handle->table->name;
    *bits = field ? kfx_field_permission(table, field, share->logical, share->row)
                  : kfx_table_permission(table, share->logical, share->physical, share->row);
    if (field && (KFX_DEBUG & 0x40) && share->row) print_row_from_table(handle->table, share->row, "Row:");
    return 0;
}

extern "C" void dump_kfx_permission(const _dd_table *table) {
    std::fprintf(stderr, "Permissions for table: %s\n", table->name);
}

extern "C" int kfx_action_allowed(kfx_internal_cursor *cursor, int action, const void *row) {
    if (super_user()) return 0;
    const kfx_cursor_share *share = cursor->share;
    return check_action_allowed(cursor->entry->info->table->name, row, action, share->logical, share->physical);
}

extern "C" int srch_permission(void) { return PERM_ALL; }
