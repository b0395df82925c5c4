// The restricted-reference check with its cache of table characteristics: asked of the driver
// when it reads every referencing table, else a counter check and lookups of the children.
#include "dbc/kfx_chkres.h"

#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/compnr.h"
#include "dbc/kfx_convert.h"
#include "dbc/kfx_ref_work.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/tabledef.h"
#include "qpd/qpd.h"

namespace {

constexpr int kCacheSize = 10;
// kAllOffset is no mode itself: it is added to a single mode when all references count, giving 7
// for a delete and 8 for an update.
enum ReadMode { kDeleteSingle = 3, kUpdateSingle = 4, kDeleteCounter = 5, kUpdateCounter = 6, kAllOffset = 4 };

// Kept per kind as well: deletes and key changes may be restricted by different references.
struct Characteristics {
    // An empty name marks an unused entry.
    char table[DD_TABLE_NAME_LEN + 1];
    int16_t physical;
    int32_t kind;
    const serv_spec *read_driver;
    int32_t single_server, has_lookup, has_counter;
};

struct Cache {
    Characteristics entries[kCacheSize] = {};
    // Entry numbers, most recently used first. The entries stay in place and only these numbers
    // move.
    int order[kCacheSize] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};

Cache g_cache;

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// Two null drivers count as the same, a null and a non-null one as different.
bool same_driver(const serv_spec *a, const serv_spec *b) { return a == b || (a && b && compare_serv_spec(a, b) == 0); }

// Shifts the numbers before the position back by one: order 0, 1, 2, 3 with position 2 becomes 2,
// 0, 1, 3.
void move_to_front(int position) {
    int entry = g_cache.order[position];
    for (int i = position; i > 0; --i) g_cache.order[i] = g_cache.order[i - 1];
    g_cache.order[0] = entry;
}

void copy_from(kfxchkres *check, const Characteristics &c) {
    check->read_driver = c.read_driver;
    check->single_server = c.single_server;
    check->has_lookup = c.has_lookup;
    check->has_counter = c.has_counter;
}

// Of the results, 1 means restricted by counter and 4 restricted by lookup, as the callers test
// them.
int action_for(const dd_ref_node *node, int kind) {
    return kind == 1 ? kfx_ref_delete_action(node->flag) : kfx_ref_update_action(node->flag);
}

bool relevant(const kfx_ref_child &node) {
    return !(node.node->flag & KFX_REF_OFF_BY_DEFAULT) && !(node.flags & KFX_REF_CHILD_IGNORED);
}

// Fills the check from the cache, or derives the values from the child references and caches them.
// Table name, physical company and kind together form the key.
int learn_characteristics(kfxchkres *check) {
    kfx_internal_cursor *cursor = check->cursor;
    // Needed on a cache hit too, since lookup_children later walks the child list of the cursor's
    // share.
    if (init_ref_to(cursor) != 0) return -1;
    const char *name = table_of(cursor)->name;
    for (int i = 0; i < kCacheSize; ++i) {
        const Characteristics &c = g_cache.entries[g_cache.order[i]];
        // Used entries stand before unused ones, because a new entry moves to the front, so the
        // first empty name ends the search.
        if (!c.table[0]) break;
        if (std::strcmp(c.table, name) != 0 || c.physical != check->physical || c.kind != check->kind) continue;
        copy_from(check, c);
        move_to_front(i);
        return 0;
    }
    Characteristics found{};
    std::snprintf(found.table, sizeof found.table, "%s", name);
    found.physical = check->physical;
    found.kind = check->kind;
    // Holds until a relevant child with another driver is found. A table without relevant children
    // keeps 1 and is checked by a single read.
    found.single_server = 1;
    found.read_driver = get_dbc_read_driver(name, check->physical);
    const kfx_cursor_share *share = cursor->share;
    for (int i = 0; i < share->child_count; ++i) {
        const kfx_ref_child &node = share->further[i];
        if (!relevant(node)) continue;
        int action = action_for(node.node, check->kind);
        if (action == 1) found.has_counter = 1;
        if (action == 4) found.has_lookup = 1;
        // The child's driver is looked up for the child's own company, and children count here
        // whatever their action is.
        std::string child = kfx_ref_table_name(node.node->from);
        if (!same_driver(get_dbc_read_driver(child.c_str(), node.company), found.read_driver)) found.single_server = 0;
    }
    // The last position is the least recently used entry or an unused one. In a fresh cache the
    // first table lands in entry 9, and the order becomes 9, 0, 1 and so on to 8.
    int slot = kCacheSize - 1;
    g_cache.entries[g_cache.order[slot]] = found;
    move_to_front(slot);
    copy_from(check, found);
    return 0;
}

const char *stamp_of(const kfxchkres *check) {
    const _dd_table *table = table_of(check->cursor);
    return check->kind == 1 ? table->stamp_d : table->stamp_u;
}

// The current row read by key in the mode: 0 passes, 1 refused with 605, -1 error.
int read_in_mode(kfxchkres *check, int mode) {
    kfx_cursor_share *share = check->cursor->share;
    std::vector<unsigned char> scratch(table_of(check->cursor)->row_size, 0);
    // Without binds this returns the caller's own row instead of scratch, and that pointer is null
    // when no row was bound.
    unsigned char *row = bind_to_buf(share->map, share->bind_count, scratch.data());
    if (!row) {
        kfx_errno = 503;
        return -1;
    }
    // The read gets a copy because row may be the caller's own memory, which the check must not
    // overwrite.
    std::vector<unsigned char> copy(row, row + scratch.size());
    if (kfx_exec_read_eq(check->cursor, mode, copy.data()) == 0) return 0;
    if (kfx_errno != 605) return -1;
    // Here 605 is an answer and not a failure, so it must not stay behind for the caller.
    kfx_errno = 0;
    return 1;
}

// Lookups of the children for the current row: 1 a referencing row exists, 0 none, -1 error.
int lookup_children(kfxchkres *check) {
    kfx_internal_cursor *cursor = check->cursor;
    kfx_cursor_share *share = cursor->share;
    std::vector<unsigned char> scratch(table_of(cursor)->row_size, 0);
    unsigned char *row = bind_to_buf(share->map, share->bind_count, scratch.data());
    if (!row) {
        kfx_errno = 503;
        return -1;
    }
    for (int i = 0; i < share->child_count; ++i) {
        const kfx_ref_child &node = share->further[i];
        // With check_all each relevant child is looked up; otherwise only those restricted by
        // lookup.
        if (!relevant(node) || (!check->check_all && action_for(node.node, check->kind) != 4)) continue;
        int r = kfx_ref_lookup_child(cursor, node, row, 0, "DD_TABLE", 215);
        // A lookup that fails with 605 also counts as a referencing row found.
        if (r == 1 || (r < 0 && kfx_errno == 605)) {
            kfx_errno = 0;
            return 1;
        }
        if (r < 0) return -1;
    }
    return 0;
}

}  // namespace

extern "C" kfxchkres *kfxchkres_Construct(void) {
    return static_cast<kfxchkres *>(mal_allocater(sizeof(kfxchkres), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
}

// Must succeed before kfxchkres_Execute. Company -1 takes the handle's default. The logical
// company opens the internal cursor, while the physical one selects the driver and the cache
// entry.
extern "C" int kfxchkres_Initialize(kfxchkres *check, kfx_cursor *handle, int kind, int company, int origin) {
    if (!check || !handle || (kind != 1 && kind != 2) || (origin != 1 && origin != 2)) return 102;
    if (company == -1) company = handle->default_company;
    if (company < 0 || company > 999) {
        LOG_MESG("No Compnr", 0, "Unknown compnr %d for %s on '%s'.", company, "db_check_restricted",
                 handle->table ? handle->table->name : "");
        kfx_errno = 519;
        return -1;
    }
    check->handle = handle;
    check->kind = kind;
    check->logical = static_cast<int16_t>(company);
    check->map = compnrGetCompnrData(handle->table->name);
    int physical = compnrLogicToPhysic(check->map, company);
    if (physical < 0) return -1;
    check->physical = static_cast<int16_t>(physical);
    check->check_all = origin == 1;
    if (kfx_get_internal_cursor(&check->cursor, handle, company) != 0) return -1;
    return learn_characteristics(check);
}

// One read by key settles the check when a single driver reads all relevant tables. Otherwise the
// counter read goes first, and the children are looked up only if it passes.
extern "C" int kfxchkres_Execute(kfxchkres *check, const char **text) {
    *text = "";
    int all = check->check_all ? kAllOffset : 0;
    int r;
    if (check->single_server) {
        r = read_in_mode(check, (check->kind == 1 ? kDeleteSingle : kUpdateSingle) + all);
    } else {
        r = 0;
        // The counter modes 5 and 6 get no offset; check_all widens the lookups instead.
        if (check->has_counter) r = read_in_mode(check, check->kind == 1 ? kDeleteCounter : kUpdateCounter);
        if (r == 0 && (check->has_lookup || check->check_all)) r = lookup_children(check);
    }
    if (r == 1) *text = stamp_of(check);
    return r;
}

extern "C" void kfxchkres_Destruct(kfxchkres *check) { mal_free(check); }

// Runs a whole check for the restricting references only (origin 2). Any non-zero result of the
// initialization becomes -1, and the check is freed on each path.
extern "C" int kfx_get_refcount(kfx_cursor *handle, int kind, const char **text, int company) {
    *text = "";
    kfxchkres *check = kfxchkres_Construct();
    if (!check) {
        kfx_errno = 501;
        return -1;
    }
    if (kfxchkres_Initialize(check, handle, kind, company, 2) != 0) {
        kfxchkres_Destruct(check);
        return -1;
    }
    int r = kfxchkres_Execute(check, text);
    kfxchkres_Destruct(check);
    return r;
}

// Only the leading column decides: an index on b, a does not serve a search on a. Columns are
// compared by pointer, so they must belong to this table's own record. An empty list gives 0.
extern "C" int fts_on_columns(const _dd_table *table, _dd_column *const *columns) {
    if (!columns || !columns[0]) return 0;
    for (int k = 1; k <= table->nkeys; ++k) {
        _dd_column *parts[DD_LIST_MAX + 1];
        if (!key_desc(table, k) || !list_index_columns(table, k, parts)) continue;
        if (parts[0] == columns[0]) return 0;
    }
    return 1;
}

extern "C" int kfx_reference_duration(const char *table, int action) {
    if (action != 21 && action != 23) return -1;
    std::string full = std::string(table) + ".";
    int count = 0;
    dd_ref_node **links = ddto_ref_list(full.c_str(), &count);
    for (int i = 0; links && i < count; ++i) {
        const dd_ref_node *node = links[i];
        if (!node) continue;
        int act = action == 23 ? kfx_ref_update_action(node->flag) : kfx_ref_delete_action(node->flag);
        // Other actions, such as 1 for a counter, are passed over and cannot make the result 1.
        if (act != 2 && act != 3 && act != 4) continue;
        _dd_table *child = ddtable(kfx_ref_table_name(node->from).c_str());
        // The referencing column's name starts at a fixed position, after the full table name
        // width and one separator.
        _dd_column *column = child ? ddcolumn_by_ddtable(child, node->from + DD_TABLE_NAME_LEN + 1) : nullptr;
        // Ends the loop at once, so references after an unknown one are not examined.
        if (!column) return -1;
        _dd_column *columns[DD_LIST_MAX + 1];
        list_column_columns(column, columns);
        if (fts_on_columns(child, columns)) return 1;
    }
    return 0;
}
