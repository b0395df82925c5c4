// Permissions and roles: the user's database roles loaded at log-on with their permission
// entries, the lookup levels, the action check and the PERMISSION request body.
#pragma once

#include <cstdint>

#include "al_1/roles.h"
#include "al_1/stream.h"

// Permission bits.
enum KfxPermBits : int {
    PERM_NONE = 1,
    PERM_READ = 2,
    PERM_MODIFY = 4,
    PERM_WRITE = 8,
    PERM_DELETE = 16,
    PERM_ALL = 30,
    PERM_NEEDS_ROW = 32,
    PERM_NO_FIELD = 64,
};

struct kfx_perm_entry {
    kfx_perm_entry *next;  // conditional entries of one key, newest first
    char *key;
    uint8_t bits;
    bool field;            // a field permission (the column was checked in the dictionary)
    void *condition;       // compiled row condition, or null
    char *condition_text;  // or null
};

extern "C" {

// Loads the user's database roles and those they include. 0, or -1 (a corrupt role: 217,
// logged; no roles listed: logged). A super user loads none.
int kfx_load_roles(void);
// Writes the PERMISSION body. 0 or -1 (stream failure).
int dbc_send_roles(Stream *stream);
// The key of a lookup level 1-14, in a static buffer each call overwrites.
const char *convert_name_for_level(const char *name, int compnr, int level);
kfx_perm_entry *dbc_get_perm_from_role(roleT *role, const char *name, int compnr, int level);
int convert_permission(char letter);
// Per role: the table value for an action, the row value, the field value.
int get_table_perm_from_role(roleT *role, const char *table, int compnr, int action);
int get_row_perm_from_role(roleT *role, const char *table, int compnr, const void *row);
int get_field_perm_from_role(roleT *role, const char *table, const char *field, int compnr, const void *row);
int get_row_perm_from_entry(kfx_perm_entry *entry, const char *table, const void *row);
// The table permission of a table handle's companies (what get_table_permission answers for
// its cursor): the largest over the roles, and for a mapped company (physical differs from
// logical, or is negative) the smaller of that for both companies; 1 without roles.
int kfx_table_permission(const char *table, int logical, int physical, const void *row);
// The field permission of a full column name for the logical company: 64 when no role
// defines one; a role that gives 8 ends the walk.
int kfx_field_permission(const char *table, const char *field, int logical, const void *row);
// 0 when the user may do the action (table actions 4-7, 10; row actions 101-103), else -1
// with kfx_errno 208.
int check_action_allowed(const char *table, const void *row, int action, int logical, int physical);
int row_matches_condition(const char *table, kfx_perm_entry *entry, const void *row);
// Writes "Permissions for table: <name>" on standard error.
void dump_kfx_permission(const struct _dd_table *table);

}  // extern "C"
