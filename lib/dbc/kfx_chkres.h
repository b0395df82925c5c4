// The restricted-reference check: before a delete or a key change of a handle's current row,
// whether referencing rows forbid it. Procedural: results as below, kfx_errno on failure.
#pragma once

#include <cstdint>

struct CompnrMap;
struct kfx_cursor;
struct kfx_internal_cursor;
struct serv_spec;

struct kfxchkres {
    int32_t single_server;  // every referencing table that matters is read by the table's driver
    int32_t has_lookup;     // a relevant reference is restricted by lookup
    int32_t has_counter;    // a relevant reference is restricted by counter
    int32_t check_all;
    int32_t kind;  // 1 delete, 2 update
    const CompnrMap *map;
    int16_t physical;
    int16_t logical;
    kfx_cursor *handle;
    kfx_internal_cursor *cursor;
    const serv_spec *read_driver;
};

extern "C" {

// A new check (all fields zero), or null when memory is short.
kfxchkres *kfxchkres_Construct(void);
// 0, -1, or 102 for an illegal argument; origin 1 checks every reference, 2 the restricting ones.
int kfxchkres_Initialize(kfxchkres *check, kfx_cursor *handle, int kind, int company, int origin);
// 1 referencing rows forbid the action (text: the table's stamp_d or stamp_u), 0 they do not,
// -1 error; text is "" unless the result is 1.
int kfxchkres_Execute(kfxchkres *check, const char **text);
void kfxchkres_Destruct(kfxchkres *check);
// The application's check of the handle's current row for kind 1 (delete) or 2 (update).
int kfx_get_refcount(kfx_cursor *handle, int kind, const char **text, int company);
// 1 when deleting (21) or updating (23) rows of the table would scan a referencing table
// without a suitable index, 0 when not, -1 for another action or an unknown reference.
int kfx_reference_duration(const char *table, int action);
// 1 when no index of the table begins with the first of the columns.
int fts_on_columns(const struct _dd_table *table, struct _dd_column *const *columns);

}  // extern "C"
