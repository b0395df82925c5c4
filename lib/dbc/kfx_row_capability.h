// What a driver can do of the reference work of a write itself, because its own tables hold
// every table involved: count the parents, check restricted-by-lookup children, or run a
// whole cascade. The answers are cached in the table entry for its lifetime.
#pragma once

#include <cstdint>

struct kfx_internal_cursor;
struct kfx_table_entry;
struct serv_spec;

// Most table entries one cascade walk visits.
constexpr int KFX_PASSED_TABLES_MAX = 2000;

extern "C" {

int server_updates_refcnt(kfx_internal_cursor *cursor);
// kind 102 delete or 103 update.
int server_checks_runtime(kfx_internal_cursor *cursor, int kind);
void check_server_updates_refcnt(kfx_internal_cursor *cursor, uint32_t *flags);
void check_server_checks_runtime(kfx_internal_cursor *cursor, int kind, uint32_t *flags);
// kind 1 delete or 2 update: 1 the driver runs the cascade, 0 not, -1 error.
int cascade_childs_in_server(kfx_internal_cursor *cursor, int kind);
int check_complex_operation(kfx_internal_cursor *cursor, const serv_spec *driver, int kind, kfx_table_entry **passed,
                            int *passed_count, int limit);
// 0 when every parent that matters for the kind lies on the driver, -1 not.
int check_from_nodes(kfx_internal_cursor *cursor, const serv_spec *driver, int kind);
// 1 when a counted reference (other than the current one) is in force for the flags.
int restricted_references_exists(kfx_internal_cursor *cursor, uint32_t flags);
// The same, and its columns differ between the two rows.
int restricted_references_changed(kfx_internal_cursor *cursor, const unsigned char *old_row,
                                  const unsigned char *new_row, uint32_t flags);

}  // extern "C"
