// Key values taken out of rows, put back into rows and compared, column by column.
#include <cstring>

#include "al_1/log.h"
#include "mb/uxs_compare.h"
#include "qpd/dd_access.h"
#include "qpd/dd_row_values.h"

namespace {

// Combined columns nest; a dictionary that nests deeper than this is taken as looping.
constexpr int kMaxDepth = 16;

bool walks_children(const _dd_column *c) { return c->type == DD_COMBINED && c->children != nullptr; }

// Goes depth first, so the children of a combined column are visited at the place where that
// column stands. extract and fill both run on this walk, which keeps their packed layouts the
// same.
template <typename Visit>
void walk(_dd_column *const *columns, int limit, int depth, Visit &visit) {
    // The top list has depth 0, so lists at depths 0 to 16 are walked and a deeper one is left out
    // without a message.
    if (columns == nullptr || depth > kMaxDepth) return;
    for (int i = 0; columns[i] != nullptr && i < limit && i < DD_LIST_MAX; ++i) {
        const _dd_column *c = columns[i];
        // limit counts entries of the top list alone: with a limit of 2 and a combined column of
        // three children in second place, all three children are visited.
        if (walks_children(c))
            walk(c->children, DD_LIST_MAX, depth + 1, visit);
        else if (c->size > 0)
            visit(c);
    }
}

// Compares instead of subtracting, since the difference of two 32-bit values could overflow and
// turn the sign. A NaN is neither smaller nor larger, so it gives 0.
template <typename T>
int sign(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Compares one value of a column; advance receives the bytes the value takes, -1 for an
// unknown type.
int compare_value(const unsigned char *a, const unsigned char *b, const _dd_column *c, int &advance) {
    switch (c->type) {
        case DD_BYTE:
        case DD_ENUM:
            advance = 1;
            return sign(a[0], b[0]);
        case DD_INT16:
            advance = 2;
            return sign(dd_get16(a), dd_get16(b));
        case DD_FLOAT: {
            advance = 4;
            float x, y;
            // Copied out with memcpy because a value inside a packed key need not be aligned for
            // its type.
            memcpy(&x, a, 4);
            memcpy(&y, b, 4);
            return sign(x, y);
        }
        case DD_DOUBLE: {
            advance = 8;
            double x, y;
            memcpy(&x, a, 8);
            memcpy(&y, b, 8);
            return sign(x, y);
        }
        case DD_STRING:
        case DD_MBSTRING:
            advance = c->size;
            return UxsStringNCmp(a, b, c->size, c->type == DD_MBSTRING ? 1 : 0);
        case DD_RAW:
            advance = c->size;
            return memcmp(a, b, c->size) < 0 ? -1 : memcmp(a, b, c->size) > 0 ? 1 : 0;
        default:
            // The types that get here and compare as four bytes are 3, 7, 8, 9, 10 and 12.
            // DD_COMBINED has no value of its own and DD_BLOB (18) lies outside the range, so both
            // end as unknown.
            if (c->type >= 1 && c->type <= 15 && c->type != DD_COMBINED) {
                advance = 4;
                return sign(dd_get32(a), dd_get32(b));
            }
            advance = -1;
            return 0;
    }
}

// a and b are references, so a nested call moves the caller's position too. After an int16 and a
// 10-byte string, the third part is read at byte 12 of both keys. The first difference decides, so
// earlier parts weigh more.
int compare_packed(const unsigned char *&a, const unsigned char *&b, _dd_column *const *columns, int depth) {
    if (columns == nullptr || depth > kMaxDepth) return 0;
    for (int i = 0; columns[i] != nullptr && i < DD_LIST_MAX; ++i) {
        const _dd_column *c = columns[i];
        if (c->type == DD_COMBINED) {
            if (int r = compare_packed(a, b, c->children, depth + 1)) return r;
            continue;
        }
        int advance = 0;
        int r = compare_value(a, b, c, advance);
        if (advance < 0) {
            log_mesg(__FILE__, __LINE__, "_compare_cols", 0, "unknown type in compare cols 0%o\n", c->type);
            continue;
        }
        if (r != 0) return r;
        a += advance;
        b += advance;
    }
    return 0;
}

// Rows are read at the column's own offset, and a child's offset counts from the start of the row,
// not from its parent. So a and b stay where they are, and advance serves only to show an unknown
// type.
int compare_in_rows(const unsigned char *a, const unsigned char *b, const _dd_column *c, int depth) {
    if (c->type == DD_COMBINED) {
        if (c->children == nullptr || depth > kMaxDepth) return 0;
        for (int i = 0; c->children[i] != nullptr && i < DD_LIST_MAX; ++i)
            if (int r = compare_in_rows(a, b, c->children[i], depth + 1)) return r;
        return 0;
    }
    int advance = 0;
    int r = compare_value(a + c->offset, b + c->offset, c, advance);
    if (advance < 0) {
        log_mesg(__FILE__, __LINE__, "_compare_cols", 0, "Unknown type in compare_column %s : 0%o\n", c->name, c->type);
        return 0;
    }
    return r;
}

// Packs values without gaps or terminators: sizes 2 and 10 at row offsets 40 and 8 land at bytes 0
// and 2, and the result points at byte 12. The room at out is not checked; the caller must provide
// the sum of the sizes.
unsigned char *extract(unsigned char *out, const unsigned char *row, _dd_column *const *columns, int limit) {
    auto visit = [&](const _dd_column *c) {
        memcpy(out, row + c->offset, c->size);
        out += c->size;
    };
    walk(columns, limit, 0, visit);
    return out;
}

// Reverse of extract: columns and limit must be those the packed values were made with, or values
// land in the wrong columns. Row bytes outside the visited columns stay as they were.
const unsigned char *fill(unsigned char *row, const unsigned char *packed, _dd_column *const *columns, int limit) {
    auto visit = [&](const _dd_column *c) {
        memcpy(row + c->offset, packed, c->size);
        packed += c->size;
    };
    walk(columns, limit, 0, visit);
    return packed;
}

// A combined part counts through its children, not its own size field: a 4-byte part and a
// combined one of 2 and 10 bytes give 16.
int size_of(_dd_column *const *parts, int depth) {
    if (parts == nullptr || depth > kMaxDepth) return 0;
    int size = 0;
    for (int i = 0; parts[i] != nullptr && i < DD_LIST_MAX; ++i)
        size += parts[i]->type == DD_COMBINED ? size_of(parts[i]->children, depth + 1) : parts[i]->size;
    return size;
}

// Compares addresses, not names, so column must come from the same loaded table as the parts. A
// combined part matches itself as well as its children.
bool in_parts(_dd_column *const *parts, const _dd_column *column, int depth) {
    if (parts == nullptr || depth > kMaxDepth) return false;
    for (int i = 0; parts[i] != nullptr && i < DD_LIST_MAX; ++i) {
        if (parts[i] == column) return true;
        if (parts[i]->type == DD_COMBINED && in_parts(parts[i]->children, column, depth + 1)) return true;
    }
    return false;
}

}  // namespace

// nr is the number stored in the key, which need not be its position in the array.
extern "C" dd_key *key_desc(const _dd_table *table, int nr) {
    if (table == nullptr || table->keys == nullptr) return nullptr;
    for (int k = 0; k < table->nkeys; ++k)
        if (table->keys[k].nr == nr) return &table->keys[k];
    return nullptr;
}

extern "C" _dd_column **search_key_parts(const _dd_table *table, int nr) {
    dd_key *key = key_desc(table, nr);
    return key != nullptr ? key->parts : nullptr;
}

extern "C" int is_key_part(_dd_column *const *parts, const _dd_column *column) {
    return in_parts(parts, column, 0) ? 1 : 0;
}

extern "C" int _kfx_key_size(_dd_column *const *parts) { return size_of(parts, 0); }

extern "C" int kfx_max_key_size_of_table(const _dd_table *table) {
    int largest = 0;
    for (int k = 0; table != nullptr && table->keys != nullptr && k < table->nkeys; ++k) {
        int size = _kfx_key_size(table->keys[k].parts);
        if (size > largest) largest = size;
    }
    return largest;
}

extern "C" unsigned char *kfx_extract_key(unsigned char *destination, const unsigned char *row, const dd_key *key) {
    return extract(destination, row, key != nullptr ? key->parts : nullptr, DD_LIST_MAX);
}
extern "C" unsigned char *kfx_extract_cols(unsigned char *destination, const unsigned char *row,
                                           _dd_column *const *columns) {
    return extract(destination, row, columns, DD_LIST_MAX);
}
extern "C" unsigned char *kfx_extract_n_cols(unsigned char *destination, const unsigned char *row,
                                             _dd_column *const *columns, int n) {
    return extract(destination, row, columns, n);
}
extern "C" const unsigned char *kfx_fill_key(unsigned char *row, const unsigned char *packed, const dd_key *key) {
    return fill(row, packed, key != nullptr ? key->parts : nullptr, DD_LIST_MAX);
}
extern "C" const unsigned char *kfx_fill_cols(unsigned char *row, const unsigned char *packed,
                                              _dd_column *const *columns) {
    return fill(row, packed, columns, DD_LIST_MAX);
}
// Returns row, unlike the other fill functions, which return the packed position after the last
// value taken.
extern "C" unsigned char *kfx_fill_n_cols(unsigned char *row, const unsigned char *packed, _dd_column **columns,
                                          int n) {
    fill(row, packed, columns, n);
    return row;
}

extern "C" int kfx_compare_cols(const unsigned char *a, const unsigned char *b, _dd_column *const *columns) {
    return compare_packed(a, b, columns, 0);
}
extern "C" int kfx_compare_key(const unsigned char *a, const unsigned char *b, const dd_key *key) {
    return compare_packed(a, b, key != nullptr ? key->parts : nullptr, 0);
}
extern "C" int compare_column(const unsigned char *row_a, const unsigned char *row_b, const _dd_column *column) {
    return column != nullptr ? compare_in_rows(row_a, row_b, column, 0) : 0;
}
// Gives the order kfx_compare_key gives for packed keys, without extracting them first. A null key
// compares as equal.
extern "C" int kfx_compare_key_in_row(const unsigned char *row_a, const unsigned char *row_b, const dd_key *key) {
    if (key == nullptr || key->parts == nullptr) return 0;
    for (int i = 0; key->parts[i] != nullptr && i < DD_LIST_MAX; ++i)
        if (int r = compare_column(row_a, row_b, key->parts[i])) return r;
    return 0;
}
