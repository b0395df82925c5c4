// The reader of a table dump: header stamps, columns with their defaults and references,
// the extra columns, indexes, relations, referenced-by entries, audited and sequence columns.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qpd/dd_access.h"
#include "qpd/dd_internal.h"
#include "qpd/dd_lines.h"

namespace {

// Turns the text dump of one table into a filled _dd_table. TableReader::read first counts records
// to size the arrays, then lays the columns out in file order, which fixes their row offsets, and
// only then sorts them by name. Combined columns, keys, relations and audit ranges come after the
// sort, because they keep pointers to columns or positions of them. The line reader is shared by
// all steps: each stops at the first data line it does not own, so the steps have to follow the
// order of the dump.
constexpr int kCorrupt = 512;
constexpr int kMemoryError = 501;

// What one F record says before the column is completed.
struct ColumnDraft {
    std::string name;
    std::string default_text;
    // Tells an empty default from none at all; a BLOB column is refused even when its default text
    // is empty.
    bool has_default = false;
    // 0 when no depth was given; complete_column stores 0 as 1.
    long dept = 0;
    dd_domain *domain = nullptr;
    uint16_t flags = 0;
    bool combined = false;
    std::vector<std::string> children;
    std::vector<int> refs;  // positions in ref_nodes
};

// Side facts of a column that travel with it through the sort.
struct ColumnSide {
    std::vector<std::string> children;
    int key = -1;  // index column of this key (file order)
};

struct Counts {
    int f = 0, i = 0, refr = 0, refc = 0;
    std::vector<uint8_t> key_numbers;  // nr of each I record, file order
};

// Both names must carry the table name and the dot, since the comparison starts right after them.
// The prefix is the same for all columns of a table.
int column_part_compare(const char *a, const char *b) {
    return strcmp(a + DD_TABLE_NAME_LEN + 1, b + DD_TABLE_NAME_LEN + 1);
}

// A longer text is cut to size - 1 characters, and the result is terminated.
void copy_name(char *to, size_t size, const std::string &from) { snprintf(to, size, "%s", from.c_str()); }

// Serves one dump and one call of read. The table belongs to the caller and may be left partly
// filled when read returns -1.
class TableReader {
public:
    TableReader(Stream *stream, _dd_table *table) : lines_(stream), t_(table) {}
    int read();

private:
    // The format is argument 3 and not 2 for the attribute, because the implicit this counts as
    // the first.
    int fail(const char *keyword, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // For dumps whose structure gives nothing to report: sets the error number but writes no log
    // entry.
    int failed_quietly() {
        kfx_errno = kCorrupt;
        return -1;
    }
    // Leaves the line reader on the next data line, or at the end of the dump.
    void skip_record() {
        while (lines_.next() && !lines_.is_data()) {
        }
    }
    void read_header();
    bool count(Counts &counts);
    int read_columns();
    int apply_column_key(ColumnDraft &draft);
    int complete_column(ColumnDraft &draft);
    int make_extra_columns(const Counts &counts);
    void sort_columns();
    int resolve_combined();
    int read_keys();
    int complete_index_columns();
    int read_relations();
    int read_referenced_by();
    int find_special_columns();
    int read_audit();
    int read_sequence();
    _dd_column *own_column(const std::string &full_name) const;
    _dd_column **saved_list(const std::vector<_dd_column *> &list);
    bool grow_row(size_t needed);

    DdLines lines_;
    _dd_table *t_;
    int capacity_ = 0;  // columns allocated
    // Columns completed so far, and the index of the next one; side_ has the same number of
    // entries.
    int filled_ = 0;
    int ref_capacity_ = 0;
    int refc_capacity_ = 0;
    // Bytes laid out so far, including columns that are not stored; real_len ends at the last
    // stored one.
    long row_len_ = 0;
    // Summed over all combined columns of the table, one extra byte per name.
    int child_bytes_ = 0;
    // The default row under construction. It can move when it grows, so its address is fetched
    // again for each column.
    std::vector<unsigned char> row_;
    // Runs parallel to the columns array; whatever reorders one must reorder the other in the same
    // way.
    std::vector<ColumnSide> side_;
};

int TableReader::fail(const char *keyword, const char *format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The finished text is passed through "%s", so a percent sign in a name from the dump is not
    // taken as a format.
    log_mesg(__FILE__, __LINE__, keyword, 0, "%s", text);
    kfx_errno = kCorrupt;
    return -1;
}

_dd_column *TableReader::own_column(const std::string &full_name) const {
    // The names of a dump are names of its own table; any other counts as unknown.
    if (full_name.size() <= static_cast<size_t>(DD_TABLE_NAME_LEN) + 1 ||
        full_name.compare(0, DD_TABLE_NAME_LEN, t_->name) != 0 || full_name[DD_TABLE_NAME_LEN] != '.')
        return nullptr;
    return ddcolumn_by_ddtable(t_, full_name.c_str() + DD_TABLE_NAME_LEN + 1);
}

// Keeps the order of the list and ends it with a null slot, which comes from dd_alloc's zeroed
// memory. An empty list still yields an array, so null means only that the allocation failed.
_dd_column **TableReader::saved_list(const std::vector<_dd_column *> &list) {
    auto **saved = static_cast<_dd_column **>(dd_alloc(static_cast<long>((list.size() + 1) * sizeof(_dd_column *))));
    if (saved != nullptr) std::copy(list.begin(), list.end(), saved);
    return saved;
}

bool TableReader::grow_row(size_t needed) {
    // The slack spares a reallocation for each small column. Added bytes are zero, and the bytes
    // already written are kept.
    if (needed > row_.size()) row_.resize(needed + dd_dump::kRowSlack, 0);
    return true;
}

void TableReader::read_header() {
    lines_.next();
    for (; !lines_.at_end() && !lines_.is_data(); lines_.next()) {
        if (!lines_.is_attribute() || lines_.key(1) != 'R') continue;
        if (lines_.key(4) == 'U') copy_name(t_->stamp_u, sizeof t_->stamp_u, dd_cut(lines_.value(), DD_STAMP_LEN));
        if (lines_.key(4) == 'D') copy_name(t_->stamp_d, sizeof t_->stamp_d, dd_cut(lines_.value(), DD_STAMP_LEN));
    }
    while (lines_.is_data('D')) skip_record();
}

// Runs from the current F record to the end of the dump and then rewinds, so the real reading
// starts at the same line.
bool TableReader::count(Counts &counts) {
    long mark = lines_.mark();
    enum { kF, kI, kRest } region = kF;
    bool after_r = false;
    do {
        if (lines_.is_data()) {
            char kind = lines_.line()[0];
            if (region == kF && kind != 'F')
                region = kind == 'I' ? kI : kRest;
            else if (region == kI && kind != 'I')
                region = kRest;
            if (region == kF) ++counts.f;
            if (region == kI) {
                ++counts.i;
                // The entry is added with the record, so an attribute can fill in back(); a record
                // without a number keeps 0.
                counts.key_numbers.push_back(0);
            }
            if (kind == 'R' && region == kRest) after_r = true;
        } else if (lines_.is_attribute()) {
            if (region == kF && lines_.key_is("REFR")) ++counts.refr;
            if (region == kI && lines_.key(1) == 'I')
                counts.key_numbers.back() = static_cast<uint8_t>(dd_decimal(lines_.value()));
            // after_r is not reset by later records, so the count can exceed the entries
            // read_referenced_by takes, but does not fall short of them.
            if (after_r && lines_.key_is("REFC")) ++counts.refc;
        }
    } while (lines_.next());
    return lines_.rewind_to(mark);
}

// Applies one attribute to the draft. The order of the tests matters: full keys such as CDF: come
// before tests of a first letter that would match them too. Exclusive settings are tested in both
// branches, because either attribute may come first.
int TableReader::apply_column_key(ColumnDraft &d) {
    std::string_view value = lines_.value();
    const std::string table = t_->name;
    if (lines_.key_is("CDF:")) {
        if (d.flags & DDC_MULA)
            return fail("MLF setup", "column %s.%s has CDF set and MULA set. The combination is not supported.",
                        table.c_str(), d.name.c_str());
        if (d.dept != 0)
            return fail("CDF setup",
                        "column %s.%s is an array column and has CDF set. The combination is not supported.",
                        table.c_str(), d.name.c_str());
        d.flags |= DDC_CDF;
    } else if (lines_.key(1) == 'C') {
        d.combined = true;
        d.children = dd_slot_names(value);
    } else if (lines_.key_is("DEF")) {
        // Blanks are part of a default text.
        d.default_text = std::string(value.substr(0, dd_dump::kDefaultMax));
        // The text is later passed on as a C string, so it is cut at the first zero byte.
        d.default_text.resize(strnlen(d.default_text.c_str(), d.default_text.size()));
        d.has_default = true;
    } else if (lines_.key_is("DEP")) {
        long depth = dd_decimal(value);
        if ((d.flags & DDC_CDF) && depth != 0)
            return fail("MLF setup", "column %s.%s is an ARRAY with CDF set. The combination is not supported.",
                        table.c_str(), d.name.c_str());
        // The depth ends up in a uint8_t, so anything above 255 would be cut down silently.
        if (depth < 0 || depth > 255)
            return fail("DD dump", "column %s.%s has an invalid depth %ld", table.c_str(), d.name.c_str(), depth);
        d.dept = depth;
    } else if (lines_.key_is("DB")) {
        d.flags |= DDC_NOT_STORED;
    } else if (lines_.key_is("DO")) {
        std::string name = dd_cut(value, 2 + DD_DOMAIN_NAME_LEN);
        d.domain = dddomain_with_read(name.c_str());
        if (d.domain == nullptr && get_dd_mode() == 3) {
            // A new table may use the domains of the current dictionary.
            int saved = DD_info.flags;
            DD_info.flags = (DD_info.flags & ~DDI_MODE_BITS) | DDI_MODE1;
            // The remembered list comes from the other mode and would answer the second lookup; it
            // is dropped again after the switch back for the same reason.
            dd_forget_last_list();
            d.domain = dddomain_with_read(name.c_str());
            DD_info.flags = saved;
            dd_forget_last_list();
        }
        if (d.domain == nullptr) {
            log_mesg(__FILE__, __LINE__, "search domain", 0, "search domain '%s' failed\n", name.c_str());
            return -1;
        }
    } else if (lines_.key(1) == 'F') {
        d.flags |= DDC_FKEY;
    } else if (lines_.key(1) == 'M') {
        // Without configured data languages the attribute has no effect and the column stays an
        // ordinary one.
        if (dd_decimal(value) == 1 && get_no_data_langs() > 0) {
            if (d.flags & DDC_CDF)
                return fail("MLF setup", "column %s.%s has MULA set and CDF set. The combination is not supported.",
                            table.c_str(), d.name.c_str());
            d.flags |= DDC_MULA;
        }
    } else if (lines_.key(1) == 'N') {
        d.name = dd_cut(value, DD_FULL_NAME_LEN);
        d.default_text.clear();
    } else if (lines_.key(1) == 'R' && lines_.key(2) == 'E' && lines_.key(4) == 'M') {
        // Belongs to the last REFR of this column; without one it is ignored.
        if (!d.refs.empty()) t_->ref_nodes[d.refs.back()].flag = dd_ref_mode_word(dd_cut(value, 5).c_str());
    } else if (lines_.key_is("REFR")) {
        // ref_nodes was sized by the counting pass and does not grow, so this test keeps writes
        // inside it.
        if (t_->nref_nodes >= ref_capacity_) return fail("DD dump", "table %s: references miscounted", table.c_str());
        dd_ref_node &node = t_->ref_nodes[t_->nref_nodes];
        copy_name(node.to, sizeof node.to, dd_cut(value, DD_FULL_NAME_LEN));
        node.table = t_;
        // Keeps a position in ref_nodes, valid until sort_columns reorders that array;
        // complete_column uses it before then.
        d.refs.push_back(t_->nref_nodes++);
        d.flags |= DDC_HAS_REF;
    } else if (lines_.key(1) == 'R' && lines_.key(2) == 'F') {
        if (!d.refs.empty()) {
            dd_ref_node &node = t_->ref_nodes[d.refs.back()];
            copy_name(node.err, sizeof node.err, dd_cut(value, DD_STAMP_LEN));
        }
    } else if (lines_.key(1) == 'T') {
        d.combined = true;
    }
    return 0;
}

// Runs once all attributes of an F record are known, as their order is not fixed. An ordinary
// column gets the next bytes of the row; a combined one takes no space, and resolve_combined sets
// its offset and size from its children.
int TableReader::complete_column(ColumnDraft &d) {
    if (filled_ >= capacity_) return fail("DD dump", "table %s: columns miscounted", t_->name);
    _dd_column &c = t_->columns[filled_];
    copy_name(c.name, sizeof c.name, d.name);
    c.flags = d.flags;
    // The references may have been read before the column's name, so their source name is filled
    // in only now.
    for (int ref : d.refs) copy_name(t_->ref_nodes[ref].from, sizeof t_->ref_nodes[ref].from, d.name);
    ColumnSide side;
    if (d.combined) {
        c.type = DD_COMBINED;
        c.dept = 1;
        for (const std::string &child : d.children) child_bytes_ += static_cast<int>(child.size()) + 1;
        if (child_bytes_ > dd_dump::kChildNamesMax)
            return fail("DD dump", "table %s: child column names exceed %d bytes", t_->name, dd_dump::kChildNamesMax);
        side.children = std::move(d.children);
    } else {
        long size = 0;
        long dept = d.dept;
        if (d.domain != nullptr) {
            c.domain = d.domain;
            c.type = d.domain->type;
            long clen = std::max<long>(d.domain->clen, 0);
            size = clen;
            if (c.flags & DDC_MULA) {
                t_->flags |= DDT_MULA;
                dept = get_no_data_langs();
                // Each language takes the text and one more byte, and the number of languages
                // replaces any given depth. A length of 30 with 4 languages takes 31 * 4 = 124
                // bytes.
                size = (clen + 1) * dept;
            } else if (dept > 1) {
                // Depth 3 with length 10 gives 30 bytes; depths 0 and 1 are not arrays.
                size = dept * clen;
                c.flags |= DDC_ARRAY;
            }
        }
        if (dept == 0) dept = 1;
        c.dept = static_cast<uint8_t>(dept);
        if ((c.flags & DDC_MULA) && c.type != DD_STRING && c.type != DD_MBSTRING)
            return fail("MLF setup", "column %s has MULA set but is not a STRING type.", c.name);
        if (c.type == DD_BLOB) {
            if (d.has_default) return fail("BLOB column", "column %s is of type BLOB and has a default value.", c.name);
            if (c.dept > 1) return fail("BLOB column", "column %s is of type BLOB and is an array column.", c.name);
            t_->flags |= DDT_BLOB;
        }
        // Tested while the sum is still a long, before offset and size are narrowed to 16 bits.
        if (row_len_ + size + DD_ROW_TRAILER > dd_dump::kMaxRowSize)
            return fail("DD dump", "column %s.%s does not fit in a row", t_->name, c.name);
        c.offset = static_cast<uint16_t>(row_len_);
        c.size = static_cast<uint16_t>(size);
        row_len_ += size;
        // Columns that are not stored count only when a stored one follows. A stored column of 10
        // bytes and an unstored one of 4 leave real_len at 10; another stored one of 6 moves it to
        // 20.
        if (!(c.flags & DDC_NOT_STORED)) t_->real_len = static_cast<uint16_t>(row_len_);
        // Has to come before row_.data(), since growing may move the row; fill_default needs the
        // column's offset and size already set.
        grow_row(static_cast<size_t>(row_len_) + DD_ROW_TRAILER);
        fill_default(&c, row_.data(), d.default_text.c_str());
    }
    side_.push_back(std::move(side));
    ++filled_;
    return 0;
}

int TableReader::read_columns() {
    // Each record starts with a fresh draft, so nothing carries over from one column to the next.
    while (lines_.is_data('F')) {
        ColumnDraft draft;
        while (lines_.next() && !lines_.is_data())
            if (lines_.is_attribute() && apply_column_key(draft) < 0) return -1;
        if (complete_column(draft) < 0) return -1;
    }
    return 0;
}

// Appends the _dlock and _compnr columns and one _index column per key. They use the slots that
// read added to the column count, so capacity is not tested again. All F records must be done, as
// the offsets build on the final real_len.
int TableReader::make_extra_columns(const Counts &counts) {
    auto extra = [&](const char *format, const char *part, int number) -> _dd_column & {
        _dd_column &c = t_->columns[filled_++];
        // The number is passed for every name; a format without %d ignores the surplus argument.
        snprintf(c.name, sizeof c.name, format, t_->name, part, number);
        c.dept = 1;
        side_.emplace_back();
        return c;
    };
    dd_domain *dlock = dd_dlock_domain(), *compnr = dd_compnr_domain();
    if (dlock == nullptr || compnr == nullptr) return -1;
    _dd_column &lock = extra("%s.%s", "_dlock", 0);
    lock.type = DD_INT32;
    lock.size = 4;
    lock.flags = DDC_NOT_STORED;
    lock.offset = t_->real_len;
    lock.domain = dlock;
    _dd_column &company = extra("%s.%s", "_compnr", 0);
    company.type = DD_INT16;
    company.size = 2;
    company.flags = DDC_NOT_STORED;
    company.offset = t_->real_len + 4;
    company.domain = compnr;
    for (int k = 0; k < counts.i; ++k) {
        // The keys themselves are not read yet, so the number in the name comes from the counting
        // pass.
        _dd_column &index = extra("%s.%s%d", "_index", counts.key_numbers[k]);
        index.type = DD_COMBINED;
        index.flags = DDC_INDEX;
        // The key's position in the file, not its number, lets complete_index_columns find the key
        // after the sort has moved this column.
        side_.back().key = k;
    }
    return 0;
}

void TableReader::sort_columns() {
    // Sorts positions rather than the columns, so the same order can be applied to columns and
    // side facts alike. Offsets stay as laid out, so the order in the array no longer tells the
    // order in the row.
    std::vector<int> order(filled_);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return column_part_compare(t_->columns[a].name, t_->columns[b].name) < 0; });
    std::vector<_dd_column> columns(t_->columns, t_->columns + filled_);
    std::vector<ColumnSide> side(filled_);
    for (int i = 0; i < filled_; ++i) {
        t_->columns[i] = columns[order[i]];
        side[i] = std::move(side_[order[i]]);
    }
    side_ = std::move(side);
    // ddfrom_ref searches these nodes by the column part of from and needs them in this order.
    std::sort(t_->ref_nodes, t_->ref_nodes + t_->nref_nodes,
              [](const dd_ref_node &a, const dd_ref_node &b) { return column_part_compare(a.from, b.from) < 0; });
}

int TableReader::resolve_combined() {
    for (int i = 0; i < filled_; ++i) {
        _dd_column &c = t_->columns[i];
        // Index columns are left out: they have no child names, and their children come from the
        // keys later.
        if (c.type != DD_COMBINED || side_[i].key >= 0) continue;
        std::vector<_dd_column *> children;
        long size = 0;
        for (const std::string &name : side_[i].children) {
            _dd_column *child = own_column(name);
            if (child == nullptr)
                return fail(
                    "fill_child_column",
                    "Can't find child column - dictionary may contain conflicting versions or could be corrupted");
            if (child->type == DD_BLOB)
                return fail("column", "BLOB Column (%s) cannot be a child column in a combined column", child->name);
            if (child->flags & DDC_CDF)
                return fail("fill_child_column", "Child column '%s' is an CDF. This is not supported.", child->name);
            child->flags |= DDC_CHILD;
            // segment in the reference search uses this flag to decide whether to look for a
            // combined column around the start column.
            if (c.flags & DDC_HAS_REF) child->flags |= DDC_CHILD_OF_REF;
            size += child->size;
            children.push_back(child);
        }
        if (size > dd_dump::kMaxRowSize) return fail("DD dump", "column %s does not fit in a row", c.name);
        c.children = saved_list(children);
        if (c.children == nullptr) return -1;
        // A combined column starts where its first child does, and its size is the sum of its
        // children: 4 and 10 bytes give 14.
        if (!children.empty()) c.offset = children.front()->offset;
        c.size = static_cast<uint16_t>(size);
    }
    return 0;
}

// Bytes a part adds to a key: a multi-language part counts one language without its mark.
long key_bytes(const _dd_column *part) {
    // Undoes the layout of complete_column: 124 bytes in 4 languages give 124 / 4 - 1 = 30. The
    // depth test prevents a division by zero.
    if (part->flags & DDC_MULA) return part->dept > 0 ? part->size / part->dept - 1 : 0;
    return part->size;
}

// Needs the combined columns resolved, because a combined part is measured through its children.
int TableReader::read_keys() {
    int k = 0;
    std::string primary;
    while (lines_.is_data('I') && k < t_->nkeys) {
        dd_key &key = t_->keys[k++];
        std::vector<std::string> names;
        std::string primary_here;
        while (lines_.next() && !lines_.is_data()) {
            if (!lines_.is_attribute()) continue;
            std::string_view value = lines_.value();
            // An empty value is read as the digit 0.
            char first = value.empty() ? '0' : value[0];
            if (lines_.key(1) == 'A')
                key.active = static_cast<uint8_t>(first - '0');
            else if (lines_.key_is("DU"))
                key.dupl = static_cast<uint8_t>(first - '0');
            else if (lines_.key(1) == 'I')
                key.nr = static_cast<uint8_t>(dd_decimal(value));
            else if (lines_.key(1) == 'K' && lines_.key(4) == 'F') {
                for (std::string &name : dd_slot_names(value)) names.push_back(std::move(name));
            } else if (lines_.key(1) == 'K' && lines_.key(4) == 'L') {
                primary_here = dd_cut(value, DD_FULL_NAME_LEN);
            }
        }
        std::vector<_dd_column *> parts;
        long length = 0;
        for (const std::string &name : names) {
            _dd_column *part = own_column(name);
            if (part == nullptr) return fail("column", "column %s not found in DD", name.c_str());
            if (part->flags & DDC_CDF)
                return fail("CDF column", "keypart '%s' is an CDF column. The combination is not allowed.", part->name);
            bool blob = part->type == DD_BLOB;
            if (part->type == DD_COMBINED && part->children != nullptr) {
                // The children are measured one by one instead of using the combined size, which
                // would count all languages of a multi-language child.
                for (_dd_column **child = part->children; *child != nullptr; ++child) {
                    blob = blob || (*child)->type == DD_BLOB;
                    length += key_bytes(*child);
                }
            } else {
                length += key_bytes(part);
            }
            if (blob) return fail("column", "BLOB Column (%s) cannot be a part of an index", part->name);
            parts.push_back(part);
        }
        if (length > dd_dump::kMaxKeyLength)
            return fail("key length", "table %s exceeds max indexlength (=%d) for index %d (length %ld)", t_->name,
                        dd_dump::kMaxKeyLength, key.nr, length);
        key.parts = saved_list(parts);
        if (key.parts == nullptr) return -1;
        // Key number 1 decides the primary column: the one its record names, if this table has it,
        // else the first part. With no parts it becomes null, for which ref_route returns -1.
        if (key.nr == 1) {
            _dd_column *named = primary_here.empty() ? nullptr : own_column(primary_here);
            t_->primary_column = named != nullptr ? named : key.parts[0];
        }
    }
    return 0;
}

// Gives each _index column the children, size and offset of its key, so the keys must have been
// read.
int TableReader::complete_index_columns() {
    for (int i = 0; i < filled_; ++i) {
        int k = side_[i].key;
        if (k < 0) continue;
        _dd_column &index = t_->columns[i];
        _dd_column **parts = t_->keys[k].parts;
        if (parts == nullptr) continue;  // a key that was not read
        bool any_combined = false;
        for (_dd_column **part = parts; *part != nullptr; ++part) any_combined |= (*part)->type == DD_COMBINED;
        // Without a combined part the index column shares the key's own array, so a change to one
        // list would show in the other.
        _dd_column **children = parts;
        if (any_combined) {
            _dd_column *all[DD_LIST_MAX + 1];
            list_all_columns(all, parts);
            std::vector<_dd_column *> list;
            for (_dd_column **child = all; *child != nullptr; ++child) list.push_back(*child);
            children = saved_list(list);
            if (children == nullptr) return -1;
        }
        long size = 0;
        std::vector<const _dd_column *> counted;
        for (_dd_column **child = children; *child != nullptr; ++child) {
            // A column can come in twice, directly and through a combined part. It stays in the
            // children but adds its size once: a, a and b with 4, 4 and 10 bytes give 14.
            if (std::find(counted.begin(), counted.end(), *child) != counted.end()) continue;
            counted.push_back(*child);
            size += (*child)->size;
        }
        if (size > dd_dump::kMaxRowSize) return fail("DD dump", "column %s does not fit in a row", index.name);
        index.children = children;
        index.size = static_cast<uint16_t>(size);
        if (children[0] != nullptr) index.offset = children[0]->offset;
    }
    return 0;
}

// Builds one block of 16-bit words: the number of relations, then for each its column count and
// the positions. Relations {0, 2} and {1} become 2, 2, 0, 2, 1, 1. Positions refer to the sorted
// columns. Without an L record the pointer is left unset.
int TableReader::read_relations() {
    if (!lines_.is_data('L')) return 0;
    std::vector<std::vector<uint16_t>> relations;
    std::vector<bool> member(filled_, false);
    auto add = [&](std::vector<uint16_t> &relation, const _dd_column *c) {
        // A position exists only for a column inside this table's array; any other pointer is
        // ignored.
        if (c < t_->columns || c >= t_->columns + filled_) return;
        uint16_t position = static_cast<uint16_t>(c - t_->columns);
        relation.push_back(position);
        member[position] = true;
    };
    while (lines_.is_data('L')) {
        relations.emplace_back();
        while (lines_.next() && !lines_.is_data()) {
            if (!lines_.is_attribute()) continue;
            for (const std::string &name : dd_slot_names(lines_.value())) {
                _dd_column *c = own_column(name);
                if (c == nullptr) continue;
                // Relations hold plain columns, so a combined one is replaced by its children.
                if (c->type == DD_COMBINED) {
                    _dd_column *children[DD_LIST_MAX + 1];
                    list_column_columns(c, children);
                    for (_dd_column **child = children; *child != nullptr; ++child) add(relations.back(), *child);
                } else {
                    add(relations.back(), c);
                }
            }
        }
    }
    // Each stored plain column that no record named gets a relation of its own, so none is missing
    // from the block.
    for (int i = 0; i < filled_; ++i) {
        const _dd_column &c = t_->columns[i];
        if (!member[i] && c.type != DD_COMBINED && !(c.flags & DDC_NOT_STORED))
            relations.push_back({static_cast<uint16_t>(i)});
    }
    // Starts at 1 for the leading number of relations; each relation adds one word for its count.
    size_t words = 1;
    for (const auto &relation : relations) {
        if (relation.size() > 0xFFFF) return fail("DD dump", "table %s: relation too large", t_->name);
        words += 1 + relation.size();
    }
    if (relations.size() > 0xFFFF) return fail("DD dump", "table %s: too many relations", t_->name);
    t_->relations = static_cast<uint16_t *>(dd_alloc(static_cast<long>(words * sizeof(uint16_t))));
    if (t_->relations == nullptr) return -1;
    uint16_t *out = t_->relations;
    *out++ = static_cast<uint16_t>(relations.size());
    for (const auto &relation : relations) {
        *out++ = static_cast<uint16_t>(relation.size());
        out = std::copy(relation.begin(), relation.end(), out);
    }
    return 0;
}

int TableReader::read_referenced_by() {
    while (lines_.is_data('R')) {
        while (lines_.next() && !lines_.is_data()) {
            if (!lines_.is_attribute() || !lines_.key_is("REFC")) continue;
            if (t_->nrefc_entries >= refc_capacity_)
                return fail("DD dump", "table %s: references miscounted", t_->name);
            std::string_view value = lines_.value();
            dd_refc_entry &entry = t_->refc_entries[t_->nrefc_entries++];
            copy_name(entry.f_name, sizeof entry.f_name, dd_cut(value, DD_FULL_NAME_LEN));
            // The name fills a fixed width and the mode follows it. A value without a mode passes
            // an empty string, which dd_ref_mode_word turns into check kind 3 and action 5 for
            // both update and delete.
            std::string mode = value.size() > static_cast<size_t>(DD_FULL_NAME_LEN)
                                   ? dd_cut(value.substr(DD_FULL_NAME_LEN), 5)
                                   : std::string();
            entry.flag = dd_ref_mode_word(mode.c_str());
        }
    }
    return 0;
}

// Missing columns are allowed and leave null pointers. Has to run before read_audit, which leaves
// out the two Refcnt columns found here.
int TableReader::find_special_columns() {
    t_->refcnt_up_column = ddcolumn_by_ddtable(t_, "Refcntu");
    t_->refcnt_down_column = ddcolumn_by_ddtable(t_, "Refcntd");
    _dd_column *utc = ddcolumn_by_ddtable(t_, "rcd_utc");
    if (utc != nullptr) {
        if (utc->type != DD_UTC) return fail("rcd_utc", "rcd_utc column must be of type KFX_TIME");
        if (utc->dept > 1) return fail("rcd_utc", "rcd_utc column cannot be an array column");
        if (utc->flags & DDC_NOT_STORED) return fail("rcd_utc", "rcd_utc column must be active in the database");
    }
    t_->rcd_utc_column = utc;
    return 0;
}

// Builds pairs of offset and size for the audited bytes of a row. With an A record the columns it
// names are taken and flagged; without one the stored plain columns are taken, and no flag is set.
int TableReader::read_audit() {
    std::vector<_dd_column *> audited;
    if (lines_.is_data('A')) {
        while (lines_.next() && !lines_.is_data()) {
            if (!lines_.is_attribute()) continue;
            for (const std::string &name : dd_slot_names(lines_.value())) {
                _dd_column *c = own_column(name);
                if (c == nullptr) continue;
                c->flags |= DDC_AUDITED;
                audited.push_back(c);
            }
        }
    } else {
        for (int i = 0; i < filled_; ++i) {
            _dd_column *c = &t_->columns[i];
            if (c->type == DD_COMBINED || (c->flags & DDC_NOT_STORED)) continue;
            if (c == t_->refcnt_up_column || c == t_->refcnt_down_column) continue;
            audited.push_back(c);
        }
    }
    if (audited.empty()) return 0;
    // Merging looks only at the last range, so the columns must come in order of offset.
    std::stable_sort(audited.begin(), audited.end(),
                     [](const _dd_column *a, const _dd_column *b) { return a->offset < b->offset; });
    std::vector<uint16_t> ranges;
    for (const _dd_column *c : audited) {
        // A column that starts where the last range ends extends it, as long as the length fits in
        // 16 bits. Columns at 0, 4 and 20 with 4, 10 and 2 bytes give 0, 14, 20, 2 and the closing
        // 0, 0.
        if (!ranges.empty() && ranges[ranges.size() - 2] + ranges.back() == c->offset &&
            ranges.back() + c->size <= 0xFFFF) {
            ranges.back() = static_cast<uint16_t>(ranges.back() + c->size);
        } else {
            ranges.push_back(c->offset);
            ranges.push_back(c->size);
        }
    }
    ranges.push_back(0);
    ranges.push_back(0);
    t_->audit_ranges = static_cast<uint16_t *>(dd_alloc(static_cast<long>(ranges.size() * sizeof(uint16_t))));
    if (t_->audit_ranges == nullptr) return -1;
    std::copy(ranges.begin(), ranges.end(), t_->audit_ranges);
    return 0;
}

// Keeps the columns in the order of the dump and skips unknown names; when none is left the list
// stays unset.
int TableReader::read_sequence() {
    if (!lines_.is_data('S')) return 0;
    std::vector<_dd_column *> sequence;
    while (lines_.next() && !lines_.is_data()) {
        if (!lines_.is_attribute()) continue;
        for (const std::string &name : dd_slot_names(lines_.value()))
            if (_dd_column *c = own_column(name)) sequence.push_back(c);
    }
    if (sequence.empty()) return 0;
    t_->sequence_columns = saved_list(sequence);
    return t_->sequence_columns != nullptr ? 0 : -1;
}

int TableReader::read() {
    if (lines_.too_large())
        return fail("DD dump", "table %s: the dump exceeds %ld bytes", t_->name, dd_dump::kMaxDumpBytes);
    read_header();
    if (!lines_.is_data('F')) return failed_quietly();
    Counts counts;
    if (!count(counts)) return failed_quietly();
    // The 2 stands for _dlock and _compnr: 3 columns and 2 keys make 7. The limits are tested
    // before the numbers go into narrower fields.
    int ncolumns = counts.f + counts.i + 2;
    if (ncolumns > dd_dump::kMaxColumns || counts.i > dd_dump::kMaxKeys)
        return fail("DD dump", "table %s has %d columns and %d indexes; at most %d columns", t_->name, ncolumns,
                    counts.i, dd_dump::kMaxColumns);
    // Allocated once at full size, so pointers into the array hold once the sort is done.
    t_->columns = static_cast<_dd_column *>(dd_alloc(static_cast<long>(ncolumns * sizeof(_dd_column))));
    if (t_->columns == nullptr) return -1;
    capacity_ = ncolumns;
    ref_capacity_ = counts.refr;
    if (counts.refr > 0) {
        t_->ref_nodes = static_cast<dd_ref_node *>(dd_alloc(static_cast<long>(counts.refr * sizeof(dd_ref_node))));
        if (t_->ref_nodes == nullptr) return -1;
    }
    row_.assign(dd_dump::kRowStart, 0);
    if (read_columns() < 0) return -1;
    // Taken before make_extra_columns raises filled_, since the number of keys is derived from it.
    int f_records = filled_;
    t_->int_len = static_cast<uint16_t>(t_->real_len + DD_ROW_TRAILER);
    t_->row_size = static_cast<uint16_t>(row_len_ + DD_ROW_TRAILER);
    t_->nkeys = static_cast<uint8_t>(ncolumns - 2 - f_records);
    if (make_extra_columns(counts) < 0) return -1;
    grow_row(t_->row_size);
    // The company column's default is -1; it is written after every column's default.
    row_[t_->real_len + 4] = 0xFF;
    row_[t_->real_len + 5] = 0xFF;
    // row_ ends with the reader, so the finished image is copied to memory that stays with the
    // table.
    t_->default_row = static_cast<unsigned char *>(dd_alloc(t_->row_size));
    if (t_->default_row == nullptr) return -1;
    memcpy(t_->default_row, row_.data(), t_->row_size);
    sort_columns();
    t_->ncolumns = static_cast<uint16_t>(filled_);
    if (resolve_combined() < 0) return -1;
    if (t_->nkeys > 0) {
        t_->keys = static_cast<dd_key *>(dd_alloc(static_cast<long>(t_->nkeys * sizeof(dd_key))));
        if (t_->keys == nullptr) return -1;
        if (read_keys() < 0 || complete_index_columns() < 0) return -1;
    }
    if (read_relations() < 0) return -1;
    if (lines_.is_data('R')) {
        refc_capacity_ = counts.refc;
        if (counts.refc > 0) {
            t_->refc_entries =
                static_cast<dd_refc_entry *>(dd_alloc(static_cast<long>(counts.refc * sizeof(dd_refc_entry))));
            if (t_->refc_entries == nullptr) return -1;
        }
        if (read_referenced_by() < 0) return -1;
    }
    if (find_special_columns() < 0 || read_audit() < 0 || read_sequence() < 0) return -1;
    // Done last because resolving combined columns and reading the audit record still set flags;
    // an earlier copy would miss them.
    for (int i = 0; i < filled_; ++i) t_->columns[i].flags8 = static_cast<uint8_t>(t_->columns[i].flags & 0xFF);
    return 0;
}

}  // namespace

// Returns 0 or -1. The stream stays open in either case, and closing it is left to the caller.
int dd_read_table(Stream *stream, _dd_table *table) {
    if (stream == nullptr || table == nullptr) return -1;
    // The caller is procedural: a shortage of working memory is an error number, not an exception.
    try {
        TableReader reader(stream, table);
        return reader.read();
    } catch (const std::bad_alloc &) {
        kfx_errno = kMemoryError;
        return -1;
    }
}
