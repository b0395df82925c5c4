// The queries of set-based reads: the shape of each read action, the SELECT text on an index
// and the lowest and highest key values that first and last start from.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/kfx_ssts.h"
#include "mb/uxs_locale_utils.h"
#include "qpd/dd_access.h"

namespace {

// Slot, duplicates' slot, direction, comparison, order, key values, current.
constexpr kfx_ssts_shape kFirst{5, 5, SSTS_ASCENDING, ">=", SSTS_ASC, SSTS_KEYS_LOWEST, false};
// Shares slot 5 with kFirst because the query text is the same; the two differ in the key values
// bound to it.
constexpr kfx_ssts_shape kGreaterEqual{5, 5, SSTS_ASCENDING, ">=", SSTS_ASC, SSTS_KEYS_GIVEN, false};
constexpr kfx_ssts_shape kLast{3, 3, SSTS_DESCENDING, "<=", SSTS_DESC, SSTS_KEYS_HIGHEST, false};
// Shares slot 3 with kLast for the same reason: same text, other key values.
constexpr kfx_ssts_shape kLessEqual{3, 3, SSTS_DESCENDING, "<=", SSTS_DESC, SSTS_KEYS_GIVEN, false};
// On a unique index the text equals that of kGreater, so both use slot 2. With duplicates,
// mk_ssts_query adds an OR part for SSTS_AFTER_CURRENT, and that longer text needs slot 6 for
// itself.
constexpr kfx_ssts_shape kNext{2, 6, SSTS_ASCENDING | SSTS_AFTER_CURRENT, ">", SSTS_ASC, SSTS_KEYS_SAVED, false};
constexpr kfx_ssts_shape kGreater{2, 2, SSTS_ASCENDING, ">", SSTS_ASC, SSTS_KEYS_GIVEN, false};
// The mirror of kNext: slot 4 is shared with kLess, and slot 7 holds the longer text for
// duplicates.
constexpr kfx_ssts_shape kPrevious{4, 7, SSTS_DESCENDING | SSTS_AFTER_CURRENT, "<", SSTS_DESC, SSTS_KEYS_SAVED, false};
constexpr kfx_ssts_shape kLess{4, 4, SSTS_DESCENDING, "<", SSTS_DESC, SSTS_KEYS_GIVEN, false};
constexpr kfx_ssts_shape kEqual{1, 1, SSTS_EQUAL, "=", SSTS_ASC_IF_DUPLICATES, SSTS_KEYS_GIVEN, false};
constexpr kfx_ssts_shape kCurrent{0,   0, SSTS_EQUAL | SSTS_AFTER_CURRENT, "=", SSTS_ASC_IF_DUPLICATES, SSTS_KEYS_SAVED,
                                  true};

// In the order of the plain actions 1-20 by pair (plain odd, locked even), which the delayed
// (31-40) and internal (51-60) actions follow one by one.
constexpr const kfx_ssts_shape *kShapes[10] = {&kFirst,        &kLast,  &kNext,    &kPrevious, &kGreater,
                                               &kGreaterEqual, &kEqual, &kCurrent, &kLess,     &kLessEqual};

// A text built in a bounded buffer; a part that does not fit marks the whole as failed.
class QueryText {
public:
    // A buffer of size 0 has no room even for the terminator; it is left untouched and ok()
    // reports failure.
    QueryText(char *text, size_t size) : text_(text), size_(size) {
        if (size_ > 0) text_[0] = '\0';
    }
    // The format attribute counts the implicit this as argument 1, hence 2 and 3.
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        if (!ok_) return;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(text_ + length_, size_ - length_, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted without the terminator, so a result equal to the
        // room left is already cut off: with 10 bytes left, 9 characters fit and 10 do not.
        if (n < 0 || static_cast<size_t>(n) >= size_ - length_) {
            // The failure sticks, so a later, shorter part cannot be appended after a gap, and the
            // caller needs one check at the end.
            ok_ = false;
            return;
        }
        length_ += static_cast<size_t>(n);
    }
    // Drops a trailing ", " left by a list.
    void dropSeparator() {
        // Moves length_ back as well, so the next part overwrites the separator.
        if (ok_ && length_ >= 2 && std::strcmp(text_ + length_ - 2, ", ") == 0) text_[length_ -= 2] = '\0';
    }
    bool ok() const { return ok_ && size_ > 0; }

private:
    char *text_;
    size_t size_;
    size_t length_ = 0;
    bool ok_ = true;
};

// ":n, " per stored column from `first`; the number after the last.
int addBinds(QueryText &q, _dd_column *const *columns, int first) {
    // The list ends with a null pointer. Three columns from 1 give ":1, :2, :3" and the result 4,
    // where the binds of a following list start.
    for (; *columns; ++columns) q.add(":%d, ", first++);
    q.dropSeparator();
    return first;
}

// The direction is repeated per column, since in SQL a DESC applies to the one column it follows.
void addOrder(QueryText &q, _dd_column *const *columns, const char *direction) {
    for (; *columns; ++columns) q.add(" %s %s, ", (*columns)->name, direction);
    q.dropSeparator();
}

int keyMissing() {
    LOG_MESG("Key desc", 0, "Get key desription failed");
    kfx_errno = 215;
    return 1;
}

// Reals are written in the processor's byte order, as rows hold them.
template <typename T>
void putReal(unsigned char *at, T value) {
    // memcpy works at an unaligned address too, which a column's offset in the row may give.
    std::memcpy(at, &value, sizeof value);
}

// Fills from the last byte with the lowest bits: width 2 and 0x7FFF give 7F FF. Bits above the
// width are dropped.
void putBigEndian(unsigned char *at, int width, uint32_t value) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<unsigned char>(value);
}

}  // namespace

// In 1-20 two neighbouring actions share a shape: 5 and 6 both give index 2, kNext. The other
// ranges map one to one, so 33 and 53 give kNext as well. The gaps 21-30 and 41-50 are rejected.
extern "C" const kfx_ssts_shape *ssts_shape(int action) {
    if (action >= 1 && action <= 20) return kShapes[(action - 1) / 2];
    if (action >= 31 && action <= 40) return kShapes[action - 31];
    if (action >= 51 && action <= 60) return kShapes[action - 51];
    LOG_MESG("Illegal q_type", 0, "Qtype (d) %ld (o) %lo\n", static_cast<long>(action), static_cast<long>(action));
    kfx_errno = 215;
    return nullptr;
}

// For table t, next on index 2 (column a) with duplicates, primary key p and 10 rows, the text is,
// apart from spacing: SELECT t.* FROM t WHERE t._index2 > { :1 } OR ( t._index2 = { :1 } AND
// t._index1 > { :2 } ) ORDER BY a ASC, p ASC AS SET WITH 10 ROWS.
extern "C" int mk_ssts_query(char *text, size_t size, const _dd_table *table, int index, int duplicates,
                             const kfx_ssts_shape *shape, uint32_t direction, int rows) {
    _dd_column *columns[DD_LIST_MAX + 1];
    _dd_column *primary[DD_LIST_MAX + 1];
    if (!list_index_columns(table, index, columns)) return keyMissing();
    // primary is filled for an index with duplicates alone; the uses below are under the same
    // condition.
    if (duplicates && !list_index_columns(table, 1, primary)) return keyMissing();
    const char *t = table->name;
    QueryText q(text, size);
    q.add("SELECT %s.* FROM %s ", t, t);
    q.add("WHERE %s._index%d %s { ", t, index, shape->comparison);
    int next = addBinds(q, columns, 1);
    q.add(" } ");
    // Among rows with equal keys the index value does not tell where the cursor stands, so the
    // primary key decides. With a bare ">" the remaining rows of the same key would be skipped.
    if (duplicates && (direction & SSTS_AFTER_CURRENT)) {
        if (shape->current) {
            q.add("AND %s._index1 %c { ", t, '=');
            addBinds(q, primary, next);
            q.add(" } ");
        } else {
            q.add("OR ( %s._index%d = { ", t, index);
            // Numbering restarts at 1 so that the equality uses the same bound values as the first
            // comparison; the primary key goes on at next. With two index columns these are :1 and
            // :2 again, then :3.
            addBinds(q, columns, 1);
            q.add(" } AND %s._index1 %s {", t, shape->comparison);
            addBinds(q, primary, next);
            q.add(" } ) ");
        }
    }
    // An equal read on a unique index finds at most one row, so it gets no ORDER BY.
    bool ordered =
        shape->order == SSTS_ASC || shape->order == SSTS_DESC || (shape->order == SSTS_ASC_IF_DUPLICATES && duplicates);
    if (ordered) {
        const char *way = shape->order == SSTS_DESC ? "DESC" : "ASC";
        q.add("ORDER BY ");
        addOrder(q, columns, way);
        if (duplicates) {
            q.add(", ");
            // The primary key runs the same way as the index columns, matching the comparison in
            // the OR part; otherwise continuing after the saved row would miss or repeat
            // duplicates.
            addOrder(q, primary, way);
        }
    }
    q.add(" AS SET WITH %d ROWS", rows);
    if (q.ok()) return 0;
    LOG_MESG("Query size", 0, "Query on %s index %d does not fit in %u characters", t, index,
             static_cast<unsigned>(size));
    kfx_errno = 215;
    return 1;
}

extern "C" int ssts_fill_row_column(unsigned char *row, const _dd_column *column, int highest) {
    unsigned char *at = row + column->offset;
    // size covers the whole array: 20 bytes with dept 5 make five elements of 4 bytes, and each
    // gets the limit.
    int count = (column->flags & DDC_ARRAY) && column->dept > 0 ? column->dept : 1;
    int width = column->size / count;
    for (int i = 0; i < count; ++i, at += width) {
        switch (column->type) {
            case DD_BYTE:
            case DD_ENUM:
                *at = highest ? 255 : 0;  // one-byte values are unsigned
                break;
            case DD_INT16:
                // 0x8000 is stored as 80 00, which is -32768 as a signed 16-bit value.
                putBigEndian(at, 2, highest ? 0x7FFF : 0x8000);
                break;
            case DD_INT32:
            case DD_LONG_U:
            case DD_LONG_V:
            case DD_SET:
                putBigEndian(at, 4, highest ? 0x7FFFFFFF : 0x80000000u);
                break;
            case DD_FLOAT:
                putReal(at, highest ? 1.0e32f : -1.0e32f);
                break;
            case DD_DOUBLE:
                putReal(at, highest ? 9.999999999999e75 : -9.999999999999e75);
                break;
            case DD_DATE:
                putBigEndian(at, 4, highest ? 3652059 : 0);  // 31 December 9999
                break;
            case DD_UTC:
                // The lowest time is 0, not the negative limit that the 32-bit integers above use.
                putBigEndian(at, 4, highest ? 0x7FFFFFFF : 0);
                break;
            case DD_STRING:
            case DD_MBSTRING: {
                // The highest value is asked for with 2 for DD_STRING and 0 for DD_MBSTRING, the
                // lowest with 4 more: 6 and 4.
                int kind = column->type == DD_STRING ? 2 : 0;
                UxsStringSetUltim(at, width, highest ? kind : kind + 4);
                break;
            }
            default:
                // The type is the same for the whole column, so this is reached at the first
                // element, before anything is written.
                LOG_MESG("Illegal type", 0, "Illegal column type %d specified for %s", column->type, column->name);
                kfx_errno = 215;
                return 1;
        }
    }
    return 0;
}
