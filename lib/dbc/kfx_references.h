// The reference state of an internal cursor: the parent list (the references its table
// makes), the child list (the tables that refer to it, per child company), the reference it
// is driven through, and its last reference error. Procedural: 0 / -1 with kfx_errno.
#pragma once

#include <cstdint>

struct _dd_column;
struct _kfx_session;
struct dd_ref_node;
struct kfx_internal_cursor;

// Bits of the cursor share's reference flags.
enum KfxRefStateFlags : uint16_t {
    KFX_REF_PARENTS_BUILT = 0x1,
    KFX_REF_CHILDREN_BUILT = 0x2,
};

// The current reference that switches all reference processing off for a cursor.
inline const dd_ref_node *const KFX_REFS_OFF = reinterpret_cast<const dd_ref_node *>(-1);

// Reference mode fields.
constexpr int kfx_ref_check_kind(uint16_t mode) { return mode & 0x3; }
constexpr int kfx_ref_update_action(uint16_t mode) { return (mode >> 2) & 0x7; }
constexpr int kfx_ref_delete_action(uint16_t mode) { return (mode >> 5) & 0x7; }
constexpr uint16_t KFX_REF_OFF_BY_DEFAULT = 0x100;
constexpr uint16_t KFX_REF_PHYSICAL = 0x1000;

// A parent cursor shared by the references of one transaction's driver session.
struct kfx_ref_link {
    kfx_ref_link *next;
    kfx_internal_cursor *cursor;  // references off
    unsigned char *row;           // the parent's row_size bytes, the cursor's row area
    int32_t use_count;
};

// The parent list ends with an entry without a node.
struct kfx_ref_parent {
    kfx_ref_link *link;  // the shared parent cursor, none until first needed
    dd_ref_node *node;
    int16_t company;
    uint32_t flags;
};

// Bit of a child node's flags.
constexpr uint32_t KFX_REF_CHILD_IGNORED = 0x1;

struct kfx_ref_child {
    dd_ref_node *node;
    int16_t company;  // physical company of the child table
    uint32_t flags;
};

extern "C" {

int init_ref_from(kfx_internal_cursor *cursor);
int init_ref_to(kfx_internal_cursor *cursor);
// Records the error with its detail as the cursor's text and the client message; -1 always.
int set_ref_error(kfx_internal_cursor *cursor, int error, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
const char *kfx_get_ref_error(kfx_internal_cursor *cursor);
void disable_all_references(kfx_internal_cursor *cursor);
// Sets the process-wide no-references flag; returns value.
int kfx_disable_references(int value);
int is_physic_reference(const dd_ref_node *reference);
int ref_ignored_by_phys_ref_mode(kfx_internal_cursor *cursor, const dd_ref_node *reference, int company);
// 1 when a walk passes over the reference: off by default without 0x10000 in the flags, or
// the cursor's current reference.
int kfx_ref_skipped(const kfx_internal_cursor *cursor, const dd_ref_node *reference, uint32_t flags);

// The work before and after a row write (dbc_layers.reference_before / reference_after).
int kfx_reference_before(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row,
                         int action, uint32_t flags);
// The new row of an update may get its delete counter corrected after nullify cascades.
int kfx_reference_after(kfx_internal_cursor *cursor, const unsigned char *old_row, unsigned char *new_row, int action,
                        uint32_t flags);
// Clearing (5) and dropping (6) a table with references: -1 error, 0 send the table action,
// 1 done. The argument may gain the driver's reference bits.
int reference_for_table_oper(kfx_internal_cursor *cursor, int action, uint32_t *argument);
// Releases the cursor's shared parent cursors (at its close).
void kfx_release_ref_cursors(struct kfx_cursor_share *share);
// Forgets the shared parent cursors of a session whose tables are being dropped.
void kfx_forget_ref_cursors(_kfx_session *session);

// Packed keys: a column's stored bytes (a combined column as its children); the empty value
// of each column (null on failure); 1 filled, 0 not, -1 error.
unsigned char *extract_frgn_key(const _dd_column *column, unsigned char *destination, const unsigned char *row);
unsigned char *nullify_key(_dd_column *const *columns, unsigned char *destination);
int dbc_chk_key_filled(_dd_column *const *columns, const unsigned char *key);

}  // extern "C"
