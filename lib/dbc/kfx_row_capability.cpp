// The capability decisions of the write paths over the cursor's parent and child lists.
#include "dbc/kfx_row_capability.h"

#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/compnr.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/tabledef.h"
#include "qpd/qpd.h"

namespace {

// Decides whether one driver can do the reference work of a write by comparing the read drivers of
// the related tables with the driver of the cursor's own table. Parents are walked through
// share->foreign and children through share->further, which init_ref_from and init_ref_to must
// have filled first. Answers are cached in the table entry, as yes and no bits in capability or as
// the bytes complex_delete and complex_update, where 0 is undecided, 1 yes and 2 no. The cascade
// decision recurses through the child tables, while the two flag functions turn the simpler
// answers into action flags.
const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// Table names inside a reference node have a fixed width without a terminator. out needs
// DD_TABLE_NAME_LEN + 1 bytes.
void name_of(const char *full, char *out) {
    std::memcpy(out, full, DD_TABLE_NAME_LEN);
    out[DD_TABLE_NAME_LEN] = 0;
}

// Two null specifications compare equal through a == b; one null against a real one does not.
bool same_driver(const serv_spec *a, const serv_spec *b) { return a == b || (a && b && compare_serv_spec(a, b) == 0); }

// The driver that reads the table in the company, mapped through the table's company map.
const serv_spec *reader_of(const char *table, int logical) {
    // Drivers are looked up by physical company, so the logical number is mapped through this
    // table's own map, which may differ from that of the cursor's table.
    int physical = compnrLogicToPhysic(compnrGetCompnrData(table), logical);
    return get_dbc_read_driver(table, physical);
}

const serv_spec *own_reader(const kfx_internal_cursor *cursor) {
    return get_dbc_read_driver(table_of(cursor)->name, cursor->share->physical);
}

int action_of(uint16_t mode, int kind) {
    // 1 and 102 are the delete kinds; any other kind reads the update action.
    return kind == 1 || kind == 102 ? kfx_ref_delete_action(mode) : kfx_ref_update_action(mode);
}

bool has_audit(const kfx_internal_cursor *cursor) { return cursor->share->audit != nullptr; }

bool counted(const kfx_internal_cursor *cursor, const dd_ref_node *node, uint32_t flags) {
    // The reference now being worked on is left out. Of the others, those with action 1 for delete
    // or update count, and one that is off by default needs KFX_A_OFF_REFERENCES as well.
    if (node == cursor->share->current_ref) return false;
    if (kfx_ref_delete_action(node->flag) != 1 && kfx_ref_update_action(node->flag) != 1) return false;
    return !(node->flag & KFX_REF_OFF_BY_DEFAULT) || (flags & KFX_A_OFF_REFERENCES);
}

}  // namespace

extern "C" int check_from_nodes(kfx_internal_cursor *cursor, const serv_spec *driver, int kind) {
    const kfx_ref_parent *parents = cursor->share->foreign;
    for (int i = 0; parents && i < table_of(cursor)->nref_nodes; ++i) {
        const dd_ref_node *node = parents[i].node;
        if (!node) continue;
        // Kind 1 looks at parents with delete action 1, kind 2 at those with update action 1. Kind
        // 0, used by server_updates_refcnt, filters nothing, so every parent must lie on the
        // driver.
        if ((kind == 1 && kfx_ref_delete_action(node->flag) != 1) ||
            (kind == 2 && kfx_ref_update_action(node->flag) != 1))
            continue;
        char parent[DD_TABLE_NAME_LEN + 1];
        name_of(node->to, parent);
        if (!same_driver(reader_of(parent, cursor->share->logical), driver)) return -1;
    }
    return 0;
}

extern "C" int server_updates_refcnt(kfx_internal_cursor *cursor) {
    // These two answers depend on the client's or the cursor's present setting, so they are given
    // without being cached in the entry.
    if (kfx_info.references_disabled) return 1;
    if (cursor->share->current_ref == KFX_REFS_OFF) return 0;
    kfx_table_entry *entry = cursor->entry;
    if (entry->capability & KFX_CAP_COUNTS) return 1;
    if (entry->capability & KFX_CAP_NO_COUNTS) return 0;
    // A failure to build the lists answers no but sets neither bit, so the next call tries again.
    if (init_ref_from(cursor) != 0 || init_ref_to(cursor) != 0) return 0;
    bool yes = check_from_nodes(cursor, own_reader(cursor), 0) == 0;
    entry->capability |= yes ? KFX_CAP_COUNTS : KFX_CAP_NO_COUNTS;
    return yes ? 1 : 0;
}

extern "C" int server_checks_runtime(kfx_internal_cursor *cursor, int kind) {
    if (kfx_info.references_disabled) return 1;
    kfx_table_entry *entry = cursor->entry;
    // Delete and update have separate pairs of bits. With neither bit of a pair set, the question
    // is still open.
    uint8_t yes_bit = kind == 102 ? KFX_CAP_CHECKS_DELETE : KFX_CAP_CHECKS_UPDATE;
    uint8_t no_bit = kind == 102 ? KFX_CAP_NO_CHECKS_DELETE : KFX_CAP_NO_CHECKS_UPDATE;
    if (entry->capability & yes_bit) return 1;
    if (entry->capability & no_bit) return 0;
    const serv_spec *driver = own_reader(cursor);
    if (init_ref_to(cursor) != 0) return 0;
    const kfx_ref_child *children = cursor->share->further;
    for (int i = 0; children && i < cursor->share->child_count; ++i) {
        const dd_ref_node *node = children[i].node;
        // Action 4 is the one checked by lookup in the child. Children with other actions do not
        // affect the answer.
        if (action_of(node->flag, kind) != 4) continue;
        char child[DD_TABLE_NAME_LEN + 1];
        name_of(node->from, child);
        // One such child on another driver settles it, and the no is cached at once.
        if (!same_driver(reader_of(child, children[i].company), driver)) {
            entry->capability |= no_bit;
            return 0;
        }
    }
    entry->capability |= yes_bit;
    return 1;
}

extern "C" void check_server_updates_refcnt(kfx_internal_cursor *cursor, uint32_t *flags) {
    // The bit is written either way, so a value left in flags by the caller does not survive. An
    // audit overrules the cached answer without changing it.
    if (has_audit(cursor) || !server_updates_refcnt(cursor))
        *flags &= ~KFX_A_DRIVER_COUNTS;
    else
        *flags |= KFX_A_DRIVER_COUNTS;
}

extern "C" void check_server_checks_runtime(kfx_internal_cursor *cursor, int kind, uint32_t *flags) {
    if (has_audit(cursor) || !server_checks_runtime(cursor, kind))
        *flags &= ~KFX_A_DRIVER_CHECKS;
    else
        *flags |= KFX_A_DRIVER_CHECKS;
}

extern "C" int check_complex_operation(kfx_internal_cursor *cursor, const serv_spec *driver, int kind,
                                       kfx_table_entry **passed, int *passed_count, int limit) {
    kfx_table_entry *entry = cursor->entry;
    // own refers to the cached byte itself, so tables reached further down the walk can see what
    // is stored here.
    uint8_t &own = kind == 1 ? entry->complex_delete : entry->complex_update;
    if (*passed_count >= limit) {
        LOG_MESG("Table list", 0, "Used table list exceeded");
        kfx_errno = 215;
        return -1;
    }
    // The entry is listed before its children are visited, which ends cycles: a table that refers
    // to itself or is reached again is found in passed and not walked twice.
    passed[(*passed_count)++] = entry;
    bool yes = true, audited = false;
    const kfx_ref_child *children = cursor->share->further;
    for (int i = 0; children && i < cursor->share->child_count; ++i) {
        const dd_ref_node *node = children[i].node;
        int action = action_of(node->flag, kind);
        // Actions 2 and 3 cascade and are followed further; for action 4 the child's driver is
        // enough. Other actions need nothing from the child here.
        if (action < 2 || action > 4) continue;
        char name[DD_TABLE_NAME_LEN + 1];
        name_of(node->from, name);
        _dd_table *child_table = ddtable(name);
        kfx_internal_cursor *child = nullptr;
        if (!child_table ||
            kfx_open_internal(&child, child_table, children[i].company, nullptr, 0, entry->session->transaction) != 0)
            return -1;
        if (init_ref_to(child) != 0 || init_ref_from(child) != 0) {
            kfx_close_internal(child);
            return -1;
        }
        // Read while the child is open, because its share must not be used after the close below.
        bool child_audited = has_audit(child);
        const serv_spec *child_driver = get_dbc_read_driver(name, child->share->physical);
        bool same = same_driver(child_driver, driver);
        bool seen = false;
        for (int p = 0; p < *passed_count; ++p) seen = seen || passed[p] == child->entry;
        if (seen) {
            uint8_t byte = kind == 1 ? child->entry->complex_delete : child->entry->complex_update;
            // 0 means the child is still being walked further up, so it is taken as yes for now; 1
            // is a settled yes. Example: A cascades to B and B back to A, all on one driver. B
            // meets A with byte 0, ends as 1, and A then ends as 1 too.
            if (same && byte <= 1) {
                own = 1;
            } else {
                // Stored before the loop ends so that a later child leading back to this table
                // already sees the no.
                own = 2;
                yes = false;
            }
        } else if (action == 4) {
            yes = yes && same;
        } else {
            // The child is judged against its own driver, and same ties that driver to this level.
            // One table elsewhere therefore turns the answer to no for the levels above it.
            int r = check_complex_operation(child, child_driver, kind, passed, passed_count, limit);
            if (r < 0) {
                kfx_close_internal(child);
                return -1;
            }
            yes = yes && same && r == 1;
        }
        if (kfx_close_internal(child) != 0) return -1;
        audited = audited || child_audited;
    }
    // The children alone do not decide: an audited child, a driver other than the cursor's own, or
    // a relevant parent elsewhere also gives no.
    if (!yes || audited || !same_driver(driver, own_reader(cursor)) || check_from_nodes(cursor, driver, kind) != 0) {
        own = 2;
        return 0;
    }
    own = 1;
    return 1;
}

extern "C" int cascade_childs_in_server(kfx_internal_cursor *cursor, int kind) {
    if (kfx_info.references_disabled) return 1;
    if (init_ref_to(cursor) != 0) return -1;
    const kfx_ref_child *children = cursor->share->further;
    for (int i = 0; children && i < cursor->share->child_count; ++i) {
        int action = action_of(children[i].node->flag, kind);
        // The loop just looks for a first cascading child. The answer found then covers the whole
        // table, so it returns at once; without such a child nothing has to cascade and the result
        // is 1.
        if (action != 2 && action != 3) continue;
        kfx_table_entry *entry = cursor->entry;
        uint8_t &byte = kind == 1 ? entry->complex_delete : entry->complex_update;
        // 0 means not decided yet. The walk writes its answer through the same entry, so byte
        // holds 1 or 2 when it is read below.
        if (byte == 0) {
            kfx_table_entry *passed[KFX_PASSED_TABLES_MAX];
            int count = 0;
            if (init_ref_from(cursor) != 0 ||
                check_complex_operation(cursor, own_reader(cursor), kind, passed, &count, KFX_PASSED_TABLES_MAX) < 0)
                return -1;
        }
        return byte == 1 ? 1 : 0;
    }
    return 1;
}

extern "C" int restricted_references_exists(kfx_internal_cursor *cursor, uint32_t flags) {
    const _dd_table *table = table_of(cursor);
    if (cursor->share->current_ref == KFX_REFS_OFF || table->nref_nodes == 0) return 0;
    if (init_ref_from(cursor) != 0) return 0;
    const kfx_ref_parent *parents = cursor->share->foreign;
    // parents is used without a null test here: nref_nodes is not 0 and init_ref_from has
    // succeeded.
    for (int i = 0; i < table->nref_nodes; ++i)
        if (parents[i].node && counted(cursor, parents[i].node, flags)) return 1;
    return 0;
}

extern "C" int restricted_references_changed(kfx_internal_cursor *cursor, const unsigned char *old_row,
                                             const unsigned char *new_row, uint32_t flags) {
    const _dd_table *table = table_of(cursor);
    if (cursor->share->current_ref == KFX_REFS_OFF || table->nref_nodes == 0) return 0;
    if (init_ref_from(cursor) != 0) return 0;
    const kfx_ref_parent *parents = cursor->share->foreign;
    for (int i = 0; i < table->nref_nodes; ++i) {
        const dd_ref_node *node = parents[i].node;
        if (!node || !counted(cursor, node, flags)) continue;
        // node->from holds the table name, one separator character and the column name, so the
        // column starts at DD_TABLE_NAME_LEN + 1. A column not found in the table is passed over.
        _dd_column *column = ddcolumn_by_ddtable(table, node->from + DD_TABLE_NAME_LEN + 1);
        if (column && compare_column(old_row, new_row, column) != 0) return 1;
    }
    return 0;
}
