// The reference state of an internal cursor: the parent list (the references its table
// makes), the child list (the tables that refer to it, per child company), the reference it
// is driven through, and its last reference error. Procedural: 0 / -1 with kfx_errno.
#pragma once

#include <cstdint>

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

struct kfx_ref_parent {
    void *link;  // the shared parent cursor, none until first needed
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

}  // extern "C"
