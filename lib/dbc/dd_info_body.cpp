// The DD_INFO_TABLE body. Everything is laid out in memory first, so a dictionary that does
// not hold together sends nothing.
#include "dbc/dd_info_body.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "qpd/qpd.h"

namespace {

// Turns a loaded table description into the bytes a driver rebuilds it from. dbc_send_dd_info
// sorts the stored columns by offset, then resolves the children of combined columns, the index
// parts and the relation members to places in that sorted list through srch_col_on_offset. Only
// after that does it fill a Body and hand it to one swrite_blok call. The column records go out in
// the same sorted order, so the sort has to precede the lookups, and the counts near the front
// have to agree with the loops that write the lists.
constexpr int kDeleteShift = DDR_DELETE_SHIFT;
constexpr int kUpdateShift = DDR_UPDATE_SHIFT;

int action_of(uint16_t flag, int shift) { return (flag >> shift) & DDR_ACTION_MASK; }

// Numbers go out high byte first and keep only their low 16 or 8 bits: u16(0x1234) appends 12 34,
// and a larger value loses its upper bits without an error.
struct Body {
    std::string bytes;
    void u8(int v) { bytes.push_back(static_cast<char>(v)); }
    void u16(int v) {
        u8(v >> 8);
        u8(v);
    }
    void text(const char *t) { bytes.append(t, strlen(t) + 1); }
};

std::string upper_first(const char *name, bool mode3) {
    std::string text = name;
    // toupper needs a value in the unsigned char range, so the cast keeps a character above 127
    // from arriving as a negative number.
    if (mode3 && !text.empty()) text[0] = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The column part of a full name ("table.column").
const char *column_part(const _dd_column *c) {
    const char *point = strchr(c->name, '.');
    // Without a point the column name is taken to start behind a table name field of fixed width
    // and one separating byte.
    return point ? point + 1 : c->name + DD_TABLE_NAME_LEN + 1;
}

// Positions in S of the stored columns of a column list; false (215) when one is not in S.
bool positions(_dd_column *const *stored, int count, _dd_column *const *columns, std::vector<int> &out) {
    // The list ends at its first null pointer. A null list adds no positions and counts as
    // success.
    for (int i = 0; columns && columns[i]; ++i) {
        int p = srch_col_on_offset(stored, count, columns[i]->offset);
        if (p < 0) {
            LOG_MESG("Column", LOG_DEST_FILE, "Search of column on offset failed");
            // Replaces the 512 that srch_col_on_offset has just set.
            kfx_errno = KFX_E_ILLEGAL_STATE;
            return false;
        }
        out.push_back(p);
    }
    return true;
}

// With no hook installed, references count as enabled.
bool references_disabled() { return kfx_references_disabled_hook && kfx_references_disabled_hook(); }

// Combines the links to the primary column: bit 0x1 when one has update action 1, bit 0x2 when one
// has delete action 1. Two links with one of these each give 3, and the loop ends there because
// nothing more can be added. A table without a primary column gives 0.
int reference_mode(const _dd_table *t) {
    if (!t->primary_column) return 0;
    int count = 0;
    dd_ref_node **links = ddto_ref_list(t->primary_column->name, &count);
    int mode = 0;
    for (int i = 0; links && i < count && mode != 3; ++i) {
        if (!links[i]) continue;
        if (action_of(links[i]->flag, kUpdateShift) == 1) mode |= 0x1;
        if (action_of(links[i]->flag, kDeleteShift) == 1) mode |= 0x2;
    }
    return mode;
}

// True when either action is 2, 3 or 4. Delete action 1 with update action 3 qualifies; delete
// action 1 with update action 0 does not.
bool cascading(uint16_t flag) {
    int d = action_of(flag, kDeleteShift), u = action_of(flag, kUpdateShift);
    return (d >= 2 && d <= 4) || (u >= 2 && u <= 4);
}

}  // namespace

extern "C" int srch_col_on_offset(_dd_column *const *columns, int count, int offset) {
    // An empty list starts with high at -1, skips the loop and ends in the logged error.
    int low = 0, high = count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (columns[mid]->offset == offset) return mid;
        if (columns[mid]->offset < offset)
            low = mid + 1;
        else
            high = mid - 1;
    }
    LOG_MESG("DD corrupt", LOG_DEST_FILE, "Cannot find column with offset %d", offset);
    kfx_errno = 512;
    return -1;
}

extern "C" int dbc_send_dd_info(kfx_commu *record, Stream *output) {
    const auto *t = static_cast<const _dd_table *>(record->dd_table);
    if (!t) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    bool mode3 = (t->flags & DDT_MODE3) != 0;
    // The slots start as null pointers, and the extra one leaves room for the ending null after
    // DD_LIST_MAX columns.
    std::vector<_dd_column *> stored(static_cast<size_t>(DD_LIST_MAX) + 1);
    sort_columns_by_offset(t, stored.data());
    int count = get_nr_columns(stored.data());

    std::vector<const _dd_column *> combined;
    std::vector<std::vector<int>> combined_positions;
    for (int i = 0; i < t->ncolumns; ++i) {
        _dd_column *c = &t->columns[i];
        // A combined column without children is left out here, and so also out of the count sent.
        if (c->type != DD_COMBINED || !c->children || !c->children[0]) continue;
        std::vector<_dd_column *> children(static_cast<size_t>(DD_LIST_MAX) + 1);
        list_column_columns(c, children.data());
        std::vector<int> p;
        if (!positions(stored.data(), count, children.data(), p)) return -1;
        combined.push_back(c);
        combined_positions.push_back(std::move(p));
    }

    std::vector<std::vector<int>> key_positions;
    for (int k = 0; k < t->nkeys; ++k) {
        std::vector<_dd_column *> parts(static_cast<size_t>(DD_LIST_MAX) + 1);
        list_all_columns(parts.data(), t->keys[k].parts);
        std::vector<int> p;
        if (!positions(stored.data(), count, parts.data(), p)) return -1;
        key_positions.push_back(std::move(p));
    }

    std::vector<int> relations;
    // The source is a count of groups, then for each group its member count and its column
    // indexes. The words 1, 2, 4, 0 mean one group holding columns 4 and 0; the copy keeps this
    // shape but replaces 4 and 0 by their positions in stored.
    if (t->relations && t->relations[0]) {
        const uint16_t *r = t->relations;
        int n = *r++;
        relations.push_back(n);
        for (int i = 0; i < n; ++i) {
            int members = *r++;
            relations.push_back(members);
            for (int j = 0; j < members; ++j) {
                int column = *r++;
                // An index beyond the table's columns becomes null and is refused below, before
                // the column is touched.
                _dd_column *one[2] = {column < t->ncolumns ? &t->columns[column] : nullptr, nullptr};
                std::vector<int> p;
                if (!one[0] || !positions(stored.data(), count, one, p)) {
                    kfx_errno = KFX_E_ILLEGAL_STATE;
                    return -1;
                }
                relations.push_back(p[0]);
            }
        }
    }

    // With references disabled, both reference counts and the mode go out as 0 and their lists
    // stay empty.
    bool refs = !references_disabled();
    std::vector<const dd_refc_entry *> to;
    for (int i = 0; refs && t->refc_entries && i < t->nrefc_entries; ++i)
        if (cascading(t->refc_entries[i].flag)) to.push_back(&t->refc_entries[i]);
    int from = refs && t->ref_nodes ? t->nref_nodes : 0;

    Body b;
    char name[DD_TABLE_NAME_LEN + 1] = {};
    std::string shown = upper_first(t->name, mode3);
    // A longer name is cut. The field has a fixed width, is padded with zeros and keeps its last
    // byte as NUL.
    memcpy(name, shown.data(), shown.size() < DD_TABLE_NAME_LEN ? shown.size() : DD_TABLE_NAME_LEN);
    b.bytes.append(name, sizeof name);
    b.u16(count);
    b.u16(static_cast<int>(combined.size()));
    b.u16(t->nkeys);
    // Counts 16-bit words, not groups: one group of two members takes 4.
    b.u16(static_cast<int>(relations.size()));
    b.u16(record->company);
    b.u16(static_cast<int>(to.size()));
    b.u16(from);
    b.u16(refs ? reference_mode(t) : 0);
    for (int i = 0; i < count; ++i) {
        const _dd_column *c = stored[static_cast<size_t>(i)];
        b.text(column_part(c));
        b.u16(c->size);
        b.u16(c->offset);
        b.u8(c->type);
        b.u16(c->flags);
        b.u8(c->dept);
        b.u8(c->domain ? c->domain->digv : 0);
        b.u8(c->domain ? c->domain->diga : 0);
    }
    for (size_t i = 0; i < combined.size(); ++i) {
        b.text(column_part(combined[i]));
        b.u16(static_cast<int>(combined_positions[i].size()));
        for (int p : combined_positions[i]) b.u16(p);
    }
    for (int k = 0; k < t->nkeys; ++k) {
        const dd_key &key = t->keys[k];
        b.u8(key.nr);
        b.u8(key.dupl);
        b.u8(key.active);
        b.u16(static_cast<int>(key_positions[static_cast<size_t>(k)].size()));
        for (int p : key_positions[static_cast<size_t>(k)]) b.u16(p);
    }
    for (int v : relations) b.u16(v);
    for (const dd_refc_entry *e : to) {
        b.text(upper_first(e->f_name, mode3).c_str());
        b.u16(e->flag);
    }
    for (int i = 0; i < from; ++i) {
        b.text(upper_first(t->ref_nodes[i].from, mode3).c_str());
        b.text(upper_first(t->ref_nodes[i].to, mode3).c_str());
        b.u16(t->ref_nodes[i].flag);
    }
    long length = static_cast<long>(b.bytes.size());
    // A short write gives -1, with kfx_errno left as swrite_blok leaves it.
    return swrite_blok(b.bytes.data(), length, output) == length ? 0 : -1;
}
