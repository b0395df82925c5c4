// Building a cursor's parent and child lists, the reference errors and references off.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/debug_level.h"
#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/compnr.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// Turns the dictionary's references into two arrays on the cursor's share: init_ref_from lists the
// parents from the table's own columns, init_ref_to lists the children from the tables that refer
// to it. A bit in the share's flags guards each list, and a list is attached only once it is
// complete. Failures to build them for lack of memory or an undefined reference go through
// set_ref_error, whose -1 callers can return directly. The remaining functions switch references
// off or decide which ones a walk passes over.
constexpr int kDetailMax = 1023;

// Asks for at least one byte, so a table without children still gets an array and null can only
// mean failure.
void *zeroed(long bytes) {
    void *p = mal_allocater(bytes > 0 ? bytes : 1, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO);
    if (!p) kfx_errno = 501;
    return p;
}

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }

// The company is mapped by the child's table, whose mapping may differ from the parent's.
// walk_children passes over a negative result.
int company_of(const dd_ref_node *node, int physical) {
    char child[DD_TABLE_NAME_LEN + 1] = {};
    std::memcpy(child, node->from, DD_TABLE_NAME_LEN);
    return compnrLogicToPhysic(compnrGetCompnrData(child), physical);
}

// Walks the children of the cursor's table: the node of each referencing table and company.
template <typename Visit>
int walk_children(kfx_internal_cursor *cursor, Visit visit) {
    const _dd_table *table = table_of(cursor);
    const CompnrMap *own = compnrGetCompnrData(table->name);
    int physical = compnrLogicToPhysic(own, cursor->share->logical);
    // Fails before any node is visited, so init_ref_to keeps no count.
    if (physical == -2) return -1;
    const short *logicals = nullptr;
    int nlogicals = compnrGetLogicCompnrs(own, physical, &logicals);
    // The referenced-by links belong to the table: any full name of it finds them.
    std::string full = std::string(table->name) + ".";
    int count = 0;
    dd_ref_node **links = ddto_ref_list(full.c_str(), &count);
    for (int r = 0; links && r < count; ++r) {
        dd_ref_node *node = links[r];
        if (!node) continue;
        // Companies already visited for this node. If physical 100 maps to child company 100, and
        // logical 101 and 102 map to 100 and 105, the visits are 100 and 105, once each.
        std::vector<int> added;
        int c = company_of(node, physical);
        if (c >= 0) {
            visit(node, c);
            added.push_back(c);
        }
        for (int l = nlogicals - 1; l >= 0; --l) {
            int f = company_of(node, logicals[l]);
            // A negative company starts as seen and so is never visited.
            bool seen = f < 0;
            for (int a : added) seen = seen || a == f;
            if (seen) continue;
            visit(node, f);
            added.push_back(f);
        }
    }
    return 0;
}

}  // namespace

extern "C" int init_ref_from(kfx_internal_cursor *cursor) {
    kfx_cursor_share *share = cursor->share;
    if (share->flags & KFX_REF_PARENTS_BUILT) return 0;
    const _dd_table *table = table_of(cursor);
    // One entry more, with no node, ends the list.
    auto *parents =
        static_cast<kfx_ref_parent *>(zeroed(static_cast<long>(sizeof(kfx_ref_parent)) * (table->nref_nodes + 1)));
    if (!parents) return set_ref_error(cursor, 501, "Not enough memory for references");
    int n = 0;
    // Stopping at nref_nodes keeps the last zeroed entry free as the end mark, even if more
    // columns carry DDC_HAS_REF.
    for (int i = 0; i < table->ncolumns && n < table->nref_nodes; ++i) {
        const _dd_column *column = &table->columns[i];
        if (!(column->flags & DDC_HAS_REF)) continue;
        dd_refc_entry probe{};
        std::snprintf(probe.f_name, sizeof probe.f_name, "%s", column->name);
        dd_ref_node *node = ddfrom_ref(&probe);
        if (!node) {
            // Nothing is on the share yet, so a later call builds the list anew.
            mal_free(parents);
            return set_ref_error(cursor, 602, "%s", column->name);
        }
        parents[n].node = node;
        // kfx_get_ref_cursor later opens the parent in this company. The link stays null until
        // then.
        parents[n].company = is_physic_reference(node) ? share->physical : share->logical;
        ++n;
    }
    share->foreign = parents;
    share->flags |= KFX_REF_PARENTS_BUILT;
    return 0;
}

extern "C" int init_ref_to(kfx_internal_cursor *cursor) {
    kfx_cursor_share *share = cursor->share;
    if (share->flags & KFX_REF_CHILDREN_BUILT) return 0;
    // The first walk only counts, and its result stays on the share; the second fills an array of
    // that size.
    if (!share->child_count_known) {
        int count = 0;
        if (walk_children(cursor, [&](dd_ref_node *, int) { ++count; }) != 0) return -1;
        share->child_count = count;
        share->child_count_known = 1;
    }
    auto *children =
        static_cast<kfx_ref_child *>(zeroed(static_cast<long>(sizeof(kfx_ref_child)) * share->child_count));
    if (!children) return set_ref_error(cursor, 501, "Not enough memory for references");
    int n = 0;
    walk_children(cursor, [&](dd_ref_node *node, int company) {
        // The count may date from an earlier call, so the fill never goes past the allocated
        // entries.
        if (n >= share->child_count) return;
        children[n].node = node;
        children[n].company = static_cast<int16_t>(company);
        // Ignored children stay in the list with a mark, so the entries still agree with
        // child_count.
        if (ref_ignored_by_phys_ref_mode(cursor, node, company)) children[n].flags |= KFX_REF_CHILD_IGNORED;
        ++n;
    });
    share->further = children;
    share->flags |= KFX_REF_CHILDREN_BUILT;
    return 0;
}

extern "C" int set_ref_error(kfx_internal_cursor *cursor, int error, const char *format, ...) {
    char detail[kDetailMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    char message[kDetailMax + 1];
    switch (error) {
        case 600:
        case 602:
        case 605 ... 609: {
            // Indexed by error - 600: 606 takes the seventh text. The codes whose slot is null
            // have no case label and so get the bare detail.
            const char *texts[] = {"Unmappable error for reference %s",
                                   nullptr,
                                   "Undefined reference for column %s",
                                   nullptr,
                                   nullptr,
                                   "There are still references for this table (%s)",
                                   "Reference does not exist: %s",
                                   "Parent table not found for reference %s",
                                   "No reference counter(s) in table %s",
                                   "Error in update reference counter %s"};
            std::snprintf(message, sizeof message, texts[error - 600], detail);
            break;
        }
        default:
            std::snprintf(message, sizeof message, "%s", detail);
    }
    kfx_cursor_share *share = cursor->share;
    // The new message is complete before the old text is freed, so an argument may point into the
    // old one.
    if (share->ref_error) mal_free(share->ref_error);
    share->ref_error = static_cast<char *>(zeroed(static_cast<long>(std::strlen(message)) + 1));
    // kfx_errno then stays at the 501 set by zeroed, and the original error is not recorded.
    if (!share->ref_error) return -1;
    std::strcpy(share->ref_error, message);
    if (*message) set_kfx_msg(0, "%s", message);
    // 107 is passed on as 601; other codes stay as they are.
    kfx_errno = error == 107 ? 601 : error;
    if (kfx_trace_on(0x8) || (DEBUG_LEVEL & 0x100))
        std::fprintf(stderr, "Cursor %s (error %d): >>%s<<\n", table_of(cursor)->name, kfx_errno, message);
    return -1;
}

// Null until an error is recorded; the pointer is good only until the next set_ref_error on this
// share.
extern "C" const char *kfx_get_ref_error(kfx_internal_cursor *cursor) { return cursor->share->ref_error; }

// The mark matches no node, so kfx_ref_skipped does not notice it: it has to be tested before a
// walk, as reference_for_table_oper does.
extern "C" void disable_all_references(kfx_internal_cursor *cursor) { cursor->share->current_ref = KFX_REFS_OFF; }

extern "C" int kfx_disable_references(int value) {
    kfx_info.references_disabled = value;
    // The hook reads the flag at each call, so it also follows later changes.
    kfx_references_disabled_hook = [] { return kfx_info.references_disabled; };
    return value;
}

extern "C" int is_physic_reference(const dd_ref_node *reference) {
    return (reference->flag & KFX_REF_PHYSICAL) ? 1 : 0;
}

extern "C" int ref_ignored_by_phys_ref_mode(kfx_internal_cursor *cursor, const dd_ref_node *reference, int company) {
    if (!is_physic_reference(reference)) return 0;
    // The child's company is mapped through the cursor's own table and must lead back to its
    // physical company. With the cursor in 100, a company mapping to 105 gives 1, one mapping to
    // 100 gives 0.
    int mapped = compnrLogicToPhysic(compnrGetCompnrData(table_of(cursor)->name), company);
    return mapped != cursor->share->physical ? 1 : 0;
}

extern "C" int kfx_ref_skipped(const kfx_internal_cursor *cursor, const dd_ref_node *reference, uint32_t flags) {
    if ((reference->flag & KFX_REF_OFF_BY_DEFAULT) && !(flags & 0x10000)) return 1;
    // The reference through which this cursor is being driven is already in hand, so its walk
    // leaves it out.
    return reference == cursor->share->current_ref ? 1 : 0;
}
