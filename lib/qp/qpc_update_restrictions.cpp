// The update restrictions checked at parse, on the first table of the top query.
#include "qpc_update_restrictions.h"

#include <cstring>
#include <vector>

#include "dbc/kfx_client.h"
#include "qp_trace.h"
#include "qpd/qpd.h"

namespace {

constexpr uint16_t kCheckKindMask = 0x03;
constexpr uint16_t kOffByDefault = 0x100;
constexpr int kActionCounter = 1;
constexpr int kActionNone = 5;

// The action codes are three-bit fields above the two check-kind bits: update in bits 2 to 4,
// delete in bits 5 to 7. Mode 0xA4 therefore has update action 1 (counter), delete action 5 (none)
// and check kind 0.
int update_action(uint16_t mode) { return (mode >> 2) & 7; }
int delete_action(uint16_t mode) { return (mode >> 5) & 7; }

// References without a check, or off by default, ask nothing of a write.
bool inactive(uint16_t mode) { return (mode & kCheckKindMask) == kCheckKindMask || (mode & kOffByDefault); }

// The columns a column stands for: its children when combined, else itself.
std::vector<_dd_column *> parts_of(_dd_column *column) {
    if (column == nullptr) return {};
    if (column->type != DD_COMBINED) return {column};
    // The list ends with a null pointer and belongs to this function, which frees the array after
    // copying; the columns themselves are not freed.
    _dd_column **all = list_all_columns(nullptr, column->children);
    std::vector<_dd_column *> out;
    for (_dd_column **c = all; c != nullptr && *c != nullptr; ++c) out.push_back(*c);
    mal_free(all);
    return out;
}

// Compares by address, so both sides must come from the same loaded dictionary records.
bool contains(const std::vector<_dd_column *> &columns, const _dd_column *column) {
    for (const _dd_column *c : columns)
        if (c == column) return true;
    return false;
}

// The referencing column of a reference the table makes.
_dd_column *referencing_column(const dd_ref_node &node) { return node.column ? node.column : ddcolumn(node.from); }

// The two loops differ in strictness: a reference listed in refc_entries is tolerated when its
// delete action is none, while an active entry in ref_nodes refuses the delete whatever its
// action.
int check_delete(const _dd_table *table) {
    for (int i = 0; i < table->nrefc_entries; ++i) {
        uint16_t mode = table->refc_entries[i].flag;
        if (!inactive(mode) && delete_action(mode) != kActionNone) {
            sql_error("Deletes on referenced tables are not supported yet.");
            return -1;
        }
    }
    for (int i = 0; i < table->nref_nodes; ++i)
        if (!inactive(table->ref_nodes[i].flag)) {
            sql_error("Deletes of foreign keys are not supported yet.");
            return -1;
        }
    return 0;
}

// Bit 0x08 is enough alone, but 0x10 and 0x04 count only together: flags 0x04 give false, 0x14
// true.
bool is_reference_column(const _dd_column *column) { return (column->flags & 0x08) || (column->flags & 0x14) == 0x14; }

// Whether the column is part of the key of a reference the table makes whose parent counts.
bool counted_key_part(const _dd_table *table, const _dd_column *column) {
    for (int i = 0; i < table->nref_nodes; ++i) {
        const dd_ref_node &node = table->ref_nodes[i];
        // A counter on either action is enough, even though only updates are being checked.
        // Combined referencing columns are expanded below, so setting a single part of one is
        // recognised too.
        bool counted = update_action(node.flag) == kActionCounter || delete_action(node.flag) == kActionCounter;
        if (counted && !inactive(node.flag) && contains(parts_of(referencing_column(node)), column)) return true;
    }
    return false;
}

int check_update(const _dd_table *table, const QpcSetSpec *set) {
    // The primary key is flattened into single columns once, before the SET list is walked.
    // Without a primary key the list stays empty and only the reference test can refuse.
    const dd_key *primary = key_desc(table, 1);
    std::vector<_dd_column *> key;
    if (primary != nullptr)
        for (_dd_column *const *p = primary->parts; *p != nullptr; ++p)
            for (_dd_column *c : parts_of(*p)) key.push_back(c);
    for (const QpcSetSpec *s = set; s != nullptr; s = s->next) {
        const _dd_column *column = s->col != nullptr ? s->col->column : nullptr;
        // A use record with a null column stands for the table itself and has nothing to compare.
        if (column == nullptr) continue;
        if (contains(key, column)) {
            sql_error("Updates on primary key are not allowed.");
            return -1;
        }
        // The flag test comes first and spares most columns the walk over the references.
        // Disabling references lifts only this refusal; the primary key refusal above still
        // applies.
        if (is_reference_column(column) && counted_key_part(table, column) && !kfx_info.references_disabled) {
            sql_error("Updates on foreign keys are not supported yet.");
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Returns -1 after a reported refusal, and 0 when the write may go on or there is nothing to
// check: no table, no dictionary record, or a statement that is neither DELETE nor UPDATE.
int check_restrictions_on_update(const SqlId *id) {
    const QpcQuery *top = id->top;
    if (top == nullptr || top->tables == nullptr || top->tables->dd == nullptr) return 0;
    if (top->flags & QQ_DELETE) return check_delete(top->tables->dd);
    if (top->flags & QQ_UPDATE) return check_update(top->tables->dd, top->set);
    return 0;
}
