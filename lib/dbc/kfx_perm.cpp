// Permission lookups over the loaded roles: the 14 key levels, per-role values, the action
// check, and the PERMISSION body sent to every new driver.
#include <cstdio>
#include <cstring>

#include "al_1/hashtbl.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_perm.h"

namespace {

// Row actions, as opposed to the table actions 4 to 7 and 10 that isTableAction accepts;
// check_action_allowed refuses other codes.
constexpr int kRowInsert = 101, kRowDelete = 102, kRowUpdate = 103;

bool isTableAction(int action) { return (action >= 4 && action <= 7) || action == 10; }

// Null means that the role has no entry under the key; callers then go on to the next level.
kfx_perm_entry *entryAt(roleT *role, const char *key) {
    return static_cast<kfx_perm_entry *>(rpl_get_perm_from_role(role, key));
}

const char *actionName(int action) {
    switch (action) {
        case 4:
            return "create_table";
        case 5:
            return "clear_table";
        case 6:
            return "drop_table";
        case 7:
            return "lock_table";
        case 10:
            return "alter_table";
        case kRowInsert:
            return "insert";
        case kRowDelete:
            return "delete";
        case kRowUpdate:
            return "update";
        default:
            return "unknown";
    }
}

// The role's value for the company: from the row's conditions or the table value.
int roleValue(roleT *role, const char *table, int compnr, const void *row, int action) {
    // The action matters only without a row. With a row, the conditions are tested against it
    // whatever the action is.
    return row != nullptr ? get_row_perm_from_role(role, table, compnr, row)
                          : get_table_perm_from_role(role, table, compnr, action);
}

// The terminating null is written too, and a partial write counts as failure.
bool writeText(Stream *stream, const char *text) {
    long length = static_cast<long>(std::strlen(text)) + 1;
    return swrite_blok(text, length, stream) == length;
}

}  // namespace

// The key is in a static buffer, so it must be used before the next call. Levels run from narrow
// to wide. For "ttabc010" and company 100, level 5 gives "ttabc010:100c", 6 "ttabc010:*c", 7
// "ttabc010:100", 8 "ttabc010:*", 9 "ttabc:100", 11 "tt:100" and 13 "*:100". Levels 1 to 4 have
// the same shapes as 5 to 8 but are used with field names. Company 7 is written as 007.
extern "C" const char *convert_name_for_level(const char *name, int compnr, int level) {
    static char key[256];
    switch (level) {
        case 1:
        case 5:
            std::snprintf(key, sizeof key, "%s:%03dc", name, compnr);
            break;
        case 2:
        case 6:
            std::snprintf(key, sizeof key, "%s:*c", name);
            break;
        case 3:
        case 7:
            std::snprintf(key, sizeof key, "%s:%03d", name, compnr);
            break;
        case 4:
        case 8:
            std::snprintf(key, sizeof key, "%s:*", name);
            break;
        case 9:
            std::snprintf(key, sizeof key, "%.*s:%03d", 5, name, compnr);
            break;
        case 10:
            std::snprintf(key, sizeof key, "%.*s:*", 5, name);
            break;
        case 11:
            std::snprintf(key, sizeof key, "%.*s:%03d", 2, name, compnr);
            break;
        case 12:
            std::snprintf(key, sizeof key, "%.*s:*", 2, name);
            break;
        case 13:
            std::snprintf(key, sizeof key, "*:%03d", compnr);
            break;
        case 14:
            std::snprintf(key, sizeof key, "*:*");
            break;
        default:
            // A wrong level is logged and still yields a key, the bare name, so the result is
            // never null.
            log_mesg(__FILE__, __LINE__, "convert_name_for_level", 0, "Wrong level ('%d') specified", level);
            std::snprintf(key, sizeof key, "%s", name);
    }
    return key;
}

extern "C" kfx_perm_entry *dbc_get_perm_from_role(roleT *role, const char *name, int compnr, int level) {
    return entryAt(role, convert_name_for_level(name, compnr, level));
}

// The first entry of the chain decides how it is read: without a condition its bits are the answer
// at once. With one, a row is needed, and the highest bits among the matching entries win; 0 means
// that none matched. The search ends early at PERM_DELETE.
extern "C" int get_row_perm_from_entry(kfx_perm_entry *entry, const char *table, const void *row) {
    if (entry->condition == nullptr) return entry->bits;
    if (row == nullptr) return PERM_NEEDS_ROW;
    int best = 0;
    for (kfx_perm_entry *e = entry; e != nullptr && best < PERM_DELETE; e = e->next)
        if (row_matches_condition(table, e, row) && e->bits > best) best = e->bits;
    return best;
}

// The narrowest level that has an entry decides, even if its bits are 0; wider levels are then not
// consulted. A conditional entry cannot be judged without a row, so a table action is refused and
// a row action is told that it needs the row.
extern "C" int get_table_perm_from_role(roleT *role, const char *table, int compnr, int action) {
    for (int level = 5; level <= 14; ++level) {
        kfx_perm_entry *entry = dbc_get_perm_from_role(role, table, compnr, level);
        if (entry == nullptr) continue;
        if (entry->condition != nullptr) return isTableAction(action) ? PERM_NONE : PERM_NEEDS_ROW;
        return entry->bits;
    }
    return PERM_NONE;
}

extern "C" int get_row_perm_from_role(roleT *role, const char *table, int compnr, const void *row) {
    for (int level = 5; level <= 14; ++level) {
        kfx_perm_entry *entry = dbc_get_perm_from_role(role, table, compnr, level);
        if (entry == nullptr) continue;
        // Here a value of 0 does not settle the matter, unlike in get_table_perm_from_role: if no
        // condition matches the row, the search goes on at the next wider level.
        if (int value = get_row_perm_from_entry(entry, table, row)) return value;
    }
    return PERM_NONE;
}

// The key is built from the field name, while the conditions are tested on the table's row.
// PERM_NO_FIELD comes back when no level gives a nonzero value, so callers can tell it from a real
// permission.
extern "C" int get_field_perm_from_role(roleT *role, const char *table, const char *field, int compnr,
                                        const void *row) {
    for (int level = 1; level <= 4; ++level) {
        kfx_perm_entry *entry = dbc_get_perm_from_role(role, field, compnr, level);
        if (entry == nullptr) continue;
        if (int value = get_row_perm_from_entry(entry, table, row)) return value;
    }
    return PERM_NO_FIELD;
}

extern "C" int kfx_table_permission(const char *table, int logical, int physical, const void *row) {
    // A logical company stored under another physical one must be permitted under both numbers. A
    // negative physical number also forces both lookups.
    bool mapped = physical != logical || physical < 0;
    int best = 0, bestLogical = 0;
    bool any = false;
    for (roleT *role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); role != nullptr;
         role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT)) {
        any = true;
        // A row action is passed on purpose of the lookup without a row: a conditional entry then
        // answers PERM_NEEDS_ROW, where a table action would get PERM_NONE.
        int value = roleValue(role, table, physical, row, kRowDelete);
        if (value > best) best = value;
        if (mapped) {
            int other = roleValue(role, table, logical, row, kRowDelete);
            if (other > bestLogical) bestLogical = other;
        }
        if (best >= PERM_DELETE && (!mapped || bestLogical >= PERM_DELETE)) break;
    }
    if (!any) return PERM_NONE;
    // The best value over the roles is taken for each company, and the lower of the two is the
    // result: 15 for the physical and 7 for the logical company give 7.
    int result = mapped && bestLogical < best ? bestLogical : best;
    if (KFX_DEBUG & 0x40) std::fprintf(stderr, "Permission for table '%s' : %d\n", table, result);
    return result;
}

extern "C" int kfx_field_permission(const char *table, const char *field, int logical, const void *row) {
    int result = PERM_NO_FIELD;
    for (roleT *role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); role != nullptr;
         role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT)) {
        int value = get_field_perm_from_role(role, table, field, logical, row);
        // The first role's value is taken as it is and replaces the initial PERM_NO_FIELD. After
        // that a role that does not know the field cannot lower the result, and the highest value
        // wins; PERM_WRITE ends the search.
        if (result == PERM_NO_FIELD || (value != PERM_NO_FIELD && value > result)) result = value;
        if (value == PERM_WRITE) {
            result = PERM_WRITE;
            break;
        }
    }
    if (KFX_DEBUG & 0x40) std::fprintf(stderr, "Permission for field '%s': %d\n", field, result);
    return result;
}

// A role's value must be greater than the threshold. A value of 7 permits an update (7 > 3) but
// not an insert (7 > 7 fails); deletes and table actions need more than 15. Refusal and an unknown
// action both give -1 with error 208, and the unknown action is logged as well.
extern "C" int check_action_allowed(const char *table, const void *row, int action, int logical, int physical) {
    int threshold;
    if (isTableAction(action) || action == kRowDelete)
        threshold = 15;
    else if (action == kRowInsert)
        threshold = 7;
    else if (action == kRowUpdate)
        threshold = 3;
    else {
        log_mesg(__FILE__, __LINE__, "kfx_action_allowed", 0, "Wrong com_code (%d)", action);
        kfx_errno = 208;
        return -1;
    }
    // With equal company numbers one check is enough. Otherwise both must pass, though different
    // roles may supply the two passes, and the loop stops once both are there.
    bool physicalPasses = false, logicalPasses = logical == physical;
    for (roleT *role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); role != nullptr && !(physicalPasses && logicalPasses);
         role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT)) {
        if (!physicalPasses && roleValue(role, table, physical, row, action) > threshold) physicalPasses = true;
        if (!logicalPasses && roleValue(role, table, logical, row, action) > threshold) logicalPasses = true;
    }
    if (physicalPasses && logicalPasses) return 0;
    kfx_errno = 208;
    if (KFX_DEBUG & 0x2)
        std::fprintf(stderr, "<-> PERM_READ no permission for (%s%03d) action %s\n", table, logical,
                     actionName(action));
    return -1;
}

// For each role the stream gets the name's length with its null, the name, and then its entries as
// key, bits, condition length and condition. A failed write ends the sending with -1, and what was
// already written stays in the stream.
extern "C" int dbc_send_roles(Stream *stream) {
    for (roleT *role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); role != nullptr;
         role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT)) {
        if (KFX_DEBUG & 0x40) std::fprintf(stderr, "Sending permissions of role '%s'\n", role->name);
        if (w_short(stream, static_cast<int>(std::strlen(role->name)) + 1) < 0 || !writeText(stream, role->name))
            return -1;
        int slot = 0;
        // hash_seq continues from the element and slot of the previous step, so both are handed
        // back to it on each turn.
        for (void *e = hash_seq(role->perms, nullptr, &slot); e != nullptr; e = hash_seq(role->perms, e, &slot)) {
            // The role's table holds named slots; the data of each is the newest entry of the key.
            struct Named {
                void *link;
                char *name;
                kfx_perm_entry *data;
            };
            kfx_perm_entry *first = static_cast<Named *>(e)->data;
            // Field entries are not sent. The newest entry of the key decides this for its whole
            // chain.
            if (first == nullptr || first->field) continue;
            for (kfx_perm_entry *entry = first; entry != nullptr; entry = entry->next) {
                const char *text = entry->condition_text != nullptr ? entry->condition_text : "";
                if (KFX_DEBUG & 0x40)
                    std::fprintf(stderr, "Sending entry '%s : %d : %s'\n", entry->key, entry->bits, text);
                // Unlike the role name's length, this one leaves out the null: a condition of 12
                // characters sends 12 and then 13 bytes. An empty condition sends 0 and no text.
                int length = static_cast<int>(std::strlen(text));
                if (!writeText(stream, entry->key) || w_short(stream, entry->bits) < 0 || w_short(stream, length) < 0)
                    return -1;
                if (length != 0 && !writeText(stream, text)) return -1;
            }
            // This null byte stands where the next key would begin and closes the chain of one
            // key; the one after the loop closes the role in the same way.
            if (sputc(0, stream) < 0) return -1;
        }
        if (sputc(0, stream) < 0) return -1;
    }
    // The list ends with what an empty role name would look like: length 1, then just its null.
    if (w_short(stream, 1) < 0 || sputc(0, stream) < 0) return -1;
    return 0;
}
