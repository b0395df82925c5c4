// The reference work msqlite does itself: the restricted-reference read modes, and the
// cascades, nullifications and refusals of complex deletes and updates.
#include "driver.h"

#include "protocol.h"

#include <algorithm>

namespace msqlite {

namespace {

// Keeps parent and child rows in step when a session deletes a row, changes its key or clears a
// table. A change first passes still_referenced, then parent_counters adjusts the counters in the
// rows it refers to, and reference_work goes down into the rows that refer to it, calling itself
// for their children. Each reference's mode word decides which of these steps applies. Rows are
// locked before they are changed, and changes are filed in the session through stage, so later
// steps see earlier ones. An error can return after part of the work is staged, and nothing here
// takes that part back.
constexpr uint16_t REF_OFF_BY_DEFAULT = 0x100;
constexpr uint16_t REF_PHYSICAL = 0x1000;
constexpr int MAX_CASCADE_DEPTH = 64;

// The mode word packs three fields: the check kind in bits 0-1, the update action in bits 2-4 and
// the delete action in bits 5-7. For example 0x2A gives kind 2 (optional), update action 2
// (cascade) and delete action 1 (counter).
int check_kind(uint16_t flag) { return flag & 3; }
enum { CHECK_OPTIONAL = 2, CHECK_NEVER = 3 };
int delete_action(uint16_t flag) { return (flag >> 5) & 7; }
int update_action(uint16_t flag) { return (flag >> 2) & 7; }
enum { ACT_COUNTER = 1, ACT_CASCADE = 2, ACT_NULLIFY = 3, ACT_LOOKUP = 4 };

// The empty value of a column: blanks for text, zero bytes otherwise.
void nullify(const TableDef &def, const std::vector<uint16_t> &cols, std::vector<uint8_t> &row) {
    for (uint16_t p : cols) {
        const Column &c = def.columns[p];
        std::fill_n(row.begin() + c.offset, c.size, (c.type == 6 || c.type == 14) ? uint8_t(' ') : uint8_t(0));
    }
}

// The reverse of packing columns: `key` holds the values back to back in the order of `cols`,
// while the row holds each at its own offset. With columns of 4 and 2 bytes, key bytes 0-3 go to
// the first and 4-5 to the second. The key must be at least as long as the columns together.
void put_columns(const TableDef &def, const std::vector<uint16_t> &cols, const std::vector<uint8_t> &key,
                 std::vector<uint8_t> &row) {
    size_t at = 0;
    for (uint16_t p : cols) {
        const Column &c = def.columns[p];
        std::copy_n(key.begin() + long(at), c.size, row.begin() + c.offset);
        at += c.size;
    }
}

}  // namespace

// Splits each reference's `from` at its first dot into the child table and its columns. A
// reference without a dot, or whose columns the child's dictionary does not resolve, is dropped
// silently; only an absent dictionary is reported. A link points at the child's dictionary rather
// than copying it, so it must not outlive that dictionary.
std::vector<Driver::ChildLink> Driver::children(const TableDef &def, uint16_t logical,
                                                std::vector<MissingDD> &missing) const {
    std::vector<ChildLink> out;
    for (const auto &r : def.to_refs) {
        size_t dot = r.from.find('.');
        std::string table = storage_name(r.from.substr(0, dot));
        if (dot == std::string::npos || table.empty()) continue;
        const TableDef *child = dictionary(table, logical);
        if (!child) {
            // Several references can come from the same table, which is still listed only once per
            // company.
            bool listed = false;
            for (const auto &m : missing) listed |= m.name == table && m.company == logical;
            if (!listed) missing.push_back({table, logical});
            continue;
        }
        std::vector<uint16_t> cols = child->columns_of(r.from.substr(dot + 1));
        if (cols.empty()) continue;
        out.push_back({child, logical, compnr_.physical(table, logical), std::move(cols), r.flag});
    }
    return out;
}

namespace {

// Looks at both actions: a reference that cascades only on a key change counts here for a delete
// too.
bool changes_children(uint16_t flag) {
    int d = delete_action(flag), u = update_action(flag);
    return d == ACT_CASCADE || u == ACT_CASCADE || d == ACT_NULLIFY || u == ACT_NULLIFY;
}

bool looks_up_children(uint16_t flag) { return delete_action(flag) == ACT_LOOKUP || update_action(flag) == ACT_LOOKUP; }

}  // namespace

void Driver::missing_for_cascade(const TableDef &def, uint16_t logical, bool cascades, bool checks,
                                 std::set<std::string> &seen, std::vector<MissingDD> &missing) const {
    // A table already visited ends the descent, so tables that refer to each other in a circle, or
    // to themselves, do not recurse forever.
    if (!seen.insert(def.name).second) return;
    std::vector<MissingDD> unknown;
    for (const auto &link : children(def, logical, unknown))
        if (cascades && changes_children(link.flag))
            missing_for_cascade(*link.child, link.logical, cascades, checks, seen, missing);
    // A child the client changes or checks itself may live on another driver, which alone has
    // its dictionary: a table without cascades hands the driver none of its children. Running
    // the cascades and the checks both, the driver does all the reference work.
    bool cascading = false;
    // Taken from the references themselves and not from the links above, because a child without a
    // dictionary has no link but its mode word still counts.
    for (const auto &r : def.to_refs) cascading |= cascades && changes_children(r.flag);
    for (const auto &m : unknown) {
        // With both switches on, every unknown child is needed. With cascades alone, a child
        // restricted by lookup is needed only if some reference of this table cascades or
        // nullifies, since the refusal then falls to the driver. With checks alone, only the
        // lookup children are.
        bool needed = cascades && checks;
        for (const auto &r : def.to_refs)
            if (storage_name(r.from.substr(0, r.from.find('.'))) == m.name)
                needed |= (cascading && (changes_children(r.flag) || looks_up_children(r.flag))) ||
                          (checks && looks_up_children(r.flag));
        bool listed = false;
        for (const auto &l : missing) listed |= l.name == m.name && l.company == m.company;
        if (needed && !listed) missing.push_back(m);
    }
}

std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> Driver::referencing(
    Session &s, const ChildLink &link, const std::vector<uint8_t> &key) {
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> out;
    // The test also protects put_columns below, which copies as many bytes as the columns are wide
    // and would read past the end of a shorter key.
    if (link.child->key_length(Index{0, 0, 0, link.columns}) != key.size()) return out;  // cannot refer to this key
    // The session's owner goes to the scan only when the session has changes filed for this child
    // table.
    const Owner *own = s.changes.count({link.child->name, link.phys}) ? &s.owner : nullptr;
    std::vector<uint8_t> probe(link.child->real_len, 0);
    put_columns(*link.child, link.columns, key, probe);
    // Each row found is compared again on its packed bytes, so only an exact match is returned.
    // The matches are gathered in a list first, which lets the caller change the child table while
    // it walks them.
    for (auto &[pk, img] : store().scan_equal(own, *link.child, link.phys, link.columns, probe))
        if (link.child->pack_columns(link.columns, img) == key) out.emplace_back(pk, std::move(img));
    return out;
}

uint32_t Driver::reference_work(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &old_row,
                                const std::vector<uint8_t> *new_row, int depth, std::string &text, int32_t *uncounted) {
    // Callers start at depth 0, so levels 0 to 64 run and level 65 is refused.
    if (depth > MAX_CASCADE_DEPTH) {
        text = "cascade deeper than " + std::to_string(MAX_CASCADE_DEPTH) + " tables";
        return E_ILLEGAL_STATE;
    }
    const Index *pkx = def.primary();
    if (!pkx) return 0;
    std::vector<uint8_t> key = def.pack(*pkx, old_row);
    std::vector<uint8_t> new_key = new_row ? def.pack(*pkx, *new_row) : std::vector<uint8_t>();
    if (new_row && new_key == key) return 0;  // the key stays: nothing refers differently
    std::vector<MissingDD> missing;
    // Children without a dictionary are passed over here; missing_for_cascade is the method that
    // reports them.
    for (const auto &link : children(def, logical, missing)) {
        if (link.flag & REF_OFF_BY_DEFAULT) continue;
        int action = new_row ? update_action(link.flag) : delete_action(link.flag);
        // A reference restricted by counter needs no work here: still_referenced judges it by the
        // counter in the parent row itself.
        if (action != ACT_CASCADE && action != ACT_NULLIFY && action != ACT_LOOKUP) continue;
        auto rows = referencing(s, link, key);
        if (rows.empty()) continue;
        // References are handled in dictionary order, so an earlier one may already have cascaded
        // when this one refuses.
        if (action == ACT_LOOKUP) {
            text = def.name + " is referenced by " + link.child->name;
            return E_REFERENCE_EXISTS;
        }
        auto locked = [&](const std::vector<uint8_t> &k) {
            uint32_t e = lock_rows(s, link.child->name, link.phys, {k});
            if (e) text = "referencing row is locked";
            return e;
        };
        for (auto &[pk, img] : rows) {
            if (uint32_t e = locked(pk)) return e;
            if (action == ACT_CASCADE && !new_row) {
                // Staged as deleted before its own children are visited, so a circle of references
                // leading back to this row no longer finds it.
                stage(s, *link.child, link.phys, pk, nullptr);
                if (uint32_t e = reference_work(s, *link.child, link.logical, img, nullptr, depth + 1, text)) return e;
                continue;
            }
            // Works on a copy, because the old image is still needed as the old row when the
            // child's own key moves.
            std::vector<uint8_t> changed = img;
            if (action == ACT_CASCADE) {
                put_columns(*link.child, link.columns, new_key, changed);
            } else {
                nullify(*link.child, link.columns, changed);
                // On a key change, a child that is nullified but restricts deletes by counter was
                // counted in the parent's Refcntd. The number goes back to update_row, which takes
                // it off the row it is about to file.
                if (uncounted && new_row && delete_action(link.flag) == ACT_COUNTER) ++*uncounted;
            }
            const Index *cpk = link.child->primary();
            // The key moves when the referencing columns are part of it. If parent 7 becomes 9,
            // child (7, 1) becomes (9, 1): the old key is deleted, the child's own children follow
            // the move, and the row is filed under the new key. A child table without a primary
            // index keeps the key it was found under.
            std::vector<uint8_t> moved = cpk ? link.child->pack(*cpk, changed) : pk;
            if (moved != pk) {  // the child's own key changes with it
                if (uint32_t e = locked(moved)) return e;
                stage(s, *link.child, link.phys, pk, nullptr);
                if (uint32_t e = reference_work(s, *link.child, link.logical, img, &changed, depth + 1, text)) return e;
            }
            stage(s, *link.child, link.phys, moved, &changed);
        }
    }
    return 0;
}

namespace {

// The parent table, parent column and child columns of a reference this table makes.
struct ParentRef {
    std::string table, column;
};

ParentRef parent_of(const Reference &r) {
    size_t dot = r.to.find('.');
    // An empty table name tells the callers that the reference has no usable target.
    if (dot == std::string::npos) return {};
    return {storage_name(r.to.substr(0, dot)), r.to.substr(dot + 1)};
}

// A key is filled when each of its columns holds a value: not all zero bytes, and for a text
// not all blanks.
bool key_filled(const TableDef &def, const std::vector<uint16_t> &cols, const std::vector<uint8_t> &row) {
    for (uint16_t p : cols) {
        const Column &c = def.columns[p];
        bool text = c.type == 6 || c.type == 14;
        auto first = row.begin() + c.offset, last = first + c.size;
        // One empty column is enough to make the whole key unfilled: a text "A" together with a
        // number 0 does not count as a reference.
        if (std::all_of(first, last, [&](uint8_t b) { return b == 0 || (text && b == ' '); })) return false;
    }
    return true;
}

}  // namespace

uint16_t Driver::parent_company(const TableDef &def, uint16_t logical, const Reference &r) const {
    // If company 210 maps to 100 for the child table, a physical reference looks for its parent in
    // 100 and any other in 210. The result is still a logical company to the parent, whose own
    // mapping is applied afterwards.
    return (r.flag & REF_PHYSICAL) ? compnr_.physical(def.name, logical) : logical;
}

void Driver::missing_parents(const TableDef &def, uint16_t logical, std::vector<MissingDD> &missing) const {
    for (const auto &r : def.from_refs) {
        ParentRef p = parent_of(r);
        uint16_t company = parent_company(def, logical, r);
        if (p.table.empty() || dictionary(p.table, company)) continue;
        bool listed = false;
        for (const auto &m : missing) listed |= m.name == p.table && m.company == company;
        if (!listed) missing.push_back({p.table, company});
    }
}

uint32_t Driver::parent_counters(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> *old_row,
                                 const std::vector<uint8_t> *new_row, uint32_t flags, std::string &text) {
    for (const auto &r : def.from_refs) {
        if ((r.flag & REF_OFF_BY_DEFAULT) && !(flags & AF_ALL_REFERENCES)) continue;
        // The delete action decides whether Refcntd is kept and the update action whether Refcntu
        // is; a reference can keep both.
        bool down = delete_action(r.flag) == ACT_COUNTER, up = update_action(r.flag) == ACT_COUNTER;
        if (!down && !up) continue;
        ParentRef p = parent_of(r);
        uint16_t company = parent_company(def, logical, r);
        const TableDef *parent = p.table.empty() ? nullptr : dictionary(p.table, company);
        size_t dot = r.from.find('.');
        if (!parent || dot == std::string::npos) continue;
        std::vector<uint16_t> cols = def.columns_of(r.from.substr(dot + 1));
        const Index *ppk = parent->primary();
        if (cols.empty() || !ppk) continue;
        int kind = check_kind(r.flag);
        if (kind == CHECK_NEVER) continue;
        // An optional reference counts only filled keys, a mandatory one every key.
        auto value = [&](const std::vector<uint8_t> *row) {
            if (!row || (kind == CHECK_OPTIONAL && !key_filled(def, cols, *row))) return std::vector<uint8_t>();
            return def.pack_columns(cols, *row);
        };
        // A child that keeps the same parent changes no counter, so the parent is neither locked
        // nor filed again.
        if (old_row && new_row && def.pack_columns(cols, *old_row) == def.pack_columns(cols, *new_row)) continue;
        std::vector<uint8_t> before = value(old_row), after = value(new_row);
        uint16_t phys = compnr_.physical(parent->name, company);
        // The old parent is counted down first, then the new one up: a child moving from parent 10
        // to 20 gives 10 one less and 20 one more. An empty key stands for no row on that side, or
        // for an optional reference left unfilled, and is skipped.
        for (auto [key, step] : {std::pair{before, -1}, std::pair{after, 1}}) {
            if (key.empty() || key.size() != parent->key_length(*ppk)) continue;
            if (uint32_t e = lock_rows(s, parent->name, phys, {key})) {
                text = "parent row is locked";
                return e;
            }
            // Read anew for each step and through the session's own changes, so two references to
            // the same parent row add up: 4 becomes 5, then 6.
            auto row = visible(s, parent->name, phys, key);
            if (!row) {
                if (step < 0) continue;  // a parent that is gone has nothing left to count
                text = def.name + " refers to a missing row of " + parent->name;
                return E_NO_REFERENCE;
            }
            for (const char *name : {down ? "Refcntd" : nullptr, up ? "Refcntu" : nullptr}) {
                int c = name ? parent->column_by_name(name) : -1;
                // A parent without the counter column, or with one that is not 4 bytes wide, is
                // accepted and simply not counted.
                if (c < 0 || parent->columns[c].size != 4) continue;
                uint8_t *at = row->data() + parent->columns[c].offset;
                // Widened to 64 bits before the step, so that 0 counted down shows as -1 and is
                // refused instead of being stored.
                int64_t next = int64_t(int32_t(be32(at))) + step;
                if (next < 0) {
                    text = "reference counter of " + parent->name + " below zero";
                    return E_REFCNT;
                }
                put_be32(at, uint32_t(next));
            }
            stage(s, *parent, phys, key, &*row);
        }
    }
    return 0;
}

uint32_t Driver::check_restricted(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &row,
                                  uint32_t mode, std::vector<MissingDD> &missing) {
    if (mode == 5 || mode == 6) {
        int c = def.column_by_name(mode == 5 ? "Refcntd" : "Refcntu");
        if (c >= 0 && def.columns[c].size == 4 && be32(row.data() + def.columns[c].offset) != 0)
            return E_REFERENCE_EXISTS;
        return 0;
    }
    // Modes 3 and 7 ask about a delete, 4 and 8 about a key change. Modes 7 and 8 refuse for any
    // referencing row, whatever its action or default; 3 and 4 only for references that restrict
    // and are on by default.
    bool deleting = mode == 3 || mode == 7, every = mode >= 7;
    // References restricted by counter reach the driver only as the row's counters.
    if (uint32_t e = check_restricted(s, def, logical, row, deleting ? 5 : 6, missing)) return e;
    auto links = children(def, logical, missing);
    // Answers before any child is searched, so a missing dictionary wins over a refusal that a
    // known child would give. The caller must pass `missing` empty, as entries already in it count
    // too.
    if (!missing.empty()) return E_NO_DD;
    const Index *pkx = def.primary();
    if (!pkx) return 0;
    std::vector<uint8_t> key = def.pack(*pkx, row);
    for (const auto &link : links) {
        int action = deleting ? delete_action(link.flag) : update_action(link.flag);
        bool restricts = action == ACT_COUNTER || action == ACT_LOOKUP;
        if (!every && (!restricts || (link.flag & REF_OFF_BY_DEFAULT))) continue;
        if (!referencing(s, link, key).empty()) return E_REFERENCE_EXISTS;
    }
    return 0;
}

uint32_t Driver::delete_row(Session &s, const TableDef &def, uint16_t logical, uint16_t phys,
                            const std::vector<uint8_t> &pk, const std::vector<uint8_t> &row, uint32_t flags,
                            bool complex, std::string &text) {
    if (uint32_t e = still_referenced(s, def, logical, row, nullptr, flags, text)) return e;
    // Comes after the refusal check and before the cascades, so a cascade that returns to this
    // table does not meet the row again. The later steps work from the image passed in.
    stage(s, def, phys, pk, nullptr);
    if (flags & AF_DRIVER_COUNTS)
        if (uint32_t e = parent_counters(s, def, logical, &row, nullptr, flags, text)) return e;
    return complex ? reference_work(s, def, logical, row, nullptr, 0, text) : 0;
}

uint32_t Driver::update_row(Session &s, const TableDef &def, uint16_t logical, uint16_t phys,
                            const std::vector<uint8_t> &old_row, const std::vector<uint8_t> &new_row, uint32_t flags,
                            bool complex, std::string &text) {
    // The table must have a primary index; callers have to make sure of that.
    const Index &pkx = *def.primary();
    std::vector<uint8_t> old_pk = def.pack(pkx, old_row), pk = def.pack(pkx, new_row);
    if (uint32_t e = still_referenced(s, def, logical, old_row, &new_row, flags, text)) return e;
    if (flags & AF_DRIVER_COUNTS)
        if (uint32_t e = parent_counters(s, def, logical, &old_row, &new_row, flags, text)) return e;
    std::vector<uint8_t> row = new_row;
    if (complex) {
        int32_t uncounted = 0;
        if (uint32_t e = reference_work(s, def, logical, old_row, &new_row, 0, text, &uncounted)) return e;
        // The nullified children no longer refer to the row.
        int c = def.column_by_name("Refcntd");
        if (uncounted && c >= 0 && def.columns[c].size == 4) {
            uint8_t *at = row.data() + def.columns[c].offset;
            // If Refcntd was 5 and the key change nullified 3 counted children, the row is filed
            // with 2.
            put_be32(at, uint32_t(int32_t(be32(at)) - uncounted));
        }
    }
    if (old_pk != pk) {
        // The new key is locked before it is looked up, so the answer on duplicates rests on a row
        // this session holds.
        if (uint32_t e = lock_rows(s, def.name, phys, {pk})) {
            text = "row is locked";
            return e;
        }
        if (visible(s, def.name, phys, pk)) {
            if (flags & AF_IGNORE_DUPLICATE) return 0;
            text = "duplicate primary key";
            return E_DUPLICATE;
        }
        stage(s, def, phys, old_pk, nullptr);
    }
    // With an unchanged key this is the only filing of the row and replaces it in place; otherwise
    // the old key was deleted just above.
    stage(s, def, phys, pk, &row);
    return 0;
}

UpdateRecord without_references(const UpdateRecord &record) {
    UpdateRecord plain = record;
    // Only the two reference flags are cleared; other flags stay, and actions other than the
    // complex ones pass through as they are.
    plain.flags &= ~(AF_DRIVER_CHECKS | AF_DRIVER_COUNTS);
    if (plain.action == RA_COMPLEX_DELETE) plain.action = RA_DELETE;
    if (plain.action == RA_COMPLEX_UPDATE) plain.action = RA_UPDATE_NEW;
    return plain;
}

uint32_t Driver::still_referenced(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &row,
                                  const std::vector<uint8_t> *new_row, uint32_t flags, std::string &text) {
    const Index *pkx = def.primary();
    // Nothing is refused when the client switched references off, when the table has no primary
    // index, or when an update leaves the key alone.
    if (no_refs_ || !pkx || (new_row && def.pack(*pkx, row) == def.pack(*pkx, *new_row))) return 0;
    // A key change is held back by Refcntu and a delete by Refcntd. This test needs no flag and no
    // search; the search of child tables below runs only with AF_DRIVER_CHECKS.
    int c = def.column_by_name(new_row ? "Refcntu" : "Refcntd");
    if (c >= 0 && def.columns[c].size == 4 && be32(row.data() + def.columns[c].offset) != 0) {
        text = def.name + " row is still counted by referencing rows";
        return E_REFERENCE_EXISTS;
    }
    if (!(flags & AF_DRIVER_CHECKS)) return 0;
    std::vector<MissingDD> missing;
    std::vector<uint8_t> key = def.pack(*pkx, row);
    for (const auto &link : children(def, logical, missing)) {
        if ((link.flag & REF_OFF_BY_DEFAULT) && !(flags & AF_ALL_REFERENCES)) continue;
        // Only lookup references are searched, since those restricted by counter were settled by
        // the counter above.
        if ((new_row ? update_action(link.flag) : delete_action(link.flag)) != ACT_LOOKUP) continue;
        if (!referencing(s, link, key).empty()) {
            text = def.name + " is referenced by " + link.child->name;
            return E_REFERENCE_EXISTS;
        }
    }
    return 0;
}

uint32_t Driver::clear_with_references(Session &s, const TableDef &def, uint16_t logical, uint16_t phys, uint32_t flags,
                                       std::string &text) {
    if (!(flags & AF_DRIVER_COUNTS)) return 0;
    const Owner *own = s.changes.count({def.name, phys}) ? &s.owner : nullptr;
    // Does the work around each row but does not file the row itself as deleted. The first error
    // ends the walk, with the work for earlier rows already staged.
    for (auto &[pk, img] : store().scan(own, def, phys)) {
        if (flags & AF_DRIVER_CHECKS)
            if (uint32_t e = still_referenced(s, def, logical, img, nullptr, flags, text)) return e;
        if (uint32_t e = parent_counters(s, def, logical, &img, nullptr, flags, text)) return e;
        if (uint32_t e = reference_work(s, def, logical, img, nullptr, 0, text)) return e;
    }
    return 0;
}

}  // namespace msqlite
