// The steps of reference processing that its modules share: shared parent cursors, counting,
// the parent and child checks, cascades and the lookups that run them as SQL.
#pragma once

#include <cstdint>
#include <string>

struct _dd_column;
struct _dd_table;
struct dd_ref_node;
struct kfx_internal_cursor;
struct kfx_ref_parent;
struct kfx_ref_child;
struct kfx_ref_link;

// Kinds of a cascade operation and of a lookup.
enum KfxRefKind { KFX_REF_LOOKUP = 1, KFX_REF_DELETE = 2, KFX_REF_UPDATE = 3 };

// What a key column's bytes hold.
enum class KfxKeyValue { Integer, Single, Double, Text, Raw, Other };
KfxKeyValue kfx_key_value(int type);

// The referencing column of a reference (its from), the referenced one (its to).
_dd_column *kfx_ref_from_column(const dd_ref_node *node);
_dd_column *kfx_ref_to_column(const dd_ref_node *node);
// The 8-character table name at the front of a full column name.
std::string kfx_ref_table_name(const char *full_name);
// The row buffer of a cursor opened with a row area as its binds.
unsigned char *kfx_ref_row_area(kfx_internal_cursor *cursor);
// Opens a table internally in the company with a new row buffer of row_size bytes, which
// *row receives (the caller frees it after closing). 0 or -1.
int kfx_ref_open(kfx_internal_cursor *cursor, _dd_table *table, int company, kfx_internal_cursor **opened,
                 unsigned char **row);
void kfx_ref_close(kfx_internal_cursor *opened, unsigned char *row);

// Parents (the references the cursor's table makes).
int kfx_get_ref_cursor(kfx_internal_cursor *cursor, kfx_ref_parent *entry);
// Takes a shared parent cursor out of its driver session's list: 0, or -1 when the list
// does not hold it (logged, kfx_errno 215).
int rm_frgn_cursor(struct kfx_ref_link *link);
int update_reference_count(kfx_internal_cursor *cursor, kfx_ref_parent *entry, const unsigned char *row, int up);
int kfx_ref_check_parents(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                          int action, uint32_t flags);
int kfx_ref_count_parents(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                          int action, uint32_t flags);

// Children (the tables that refer to the cursor's table).
int cascade_operation(kfx_internal_cursor *cursor, const dd_ref_node *reference, int kind,
                      const unsigned char *old_parent, const unsigned char *new_parent, const kfx_ref_child *node,
                      kfx_internal_cursor *child, uint32_t flags);
// The restricted lookup of one child node for the row: 0 no referencing row (or the child
// table missing in its company), 1 one exists (605 recorded), -1 error. A child without a
// dictionary logs under label and fails with missing_error.
int kfx_ref_lookup_child(kfx_internal_cursor *cursor, const kfx_ref_child &node, const unsigned char *row,
                         uint32_t flags, const char *label, int missing_error);
int kfx_ref_check_children(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                           int action, uint32_t flags);
int kfx_ref_cascade_children(kfx_internal_cursor *cursor, const unsigned char *old_row, unsigned char *new_row,
                             int action, uint32_t flags);
// 1 when a walk over the child list passes over the node.
bool kfx_ref_child_skipped(const kfx_internal_cursor *cursor, const kfx_ref_child &node, uint32_t flags);

// The lookup of kind 3 tells the cascades how many rows it changed.
void kfx_ref_rows_changed(long rows);

extern "C" {

// The lookup of the child rows whose columns hold the old key: 1 test, 2 delete them, 3 set
// them to the new key. 0, or -1 (605 when a test found a row).
int refer_func(kfx_internal_cursor *child, const unsigned char *old_key, const unsigned char *new_key,
               _dd_column *const *columns, int kind, uint32_t flags);

}  // extern "C"
