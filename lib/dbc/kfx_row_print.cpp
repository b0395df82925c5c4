// The row printer: one value after the other, in the forms of the traces.
#include "dbc/kfx_row_print.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/mlvbuf.h"
#include "qpd/qpd.h"
#include "tz/dates.h"

namespace {

// Turns the raw bytes of rows and packed keys into readable text, guided by the column
// descriptions. print_one_col is the common step: it reads at a value cursor, writes at a text
// cursor and leaves both behind what it handled. row_from_column lets the value cursor run on from
// column to column, while kfx_print_n_cols sets it anew from each column's offset. No length is
// checked while printing, so a buffer must first be sized with printed_size_of_columns.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr int kMaxChildren = 1024;

// Reads a signed number stored high byte first; FF FE with size 2 gives -2. A size other than 2 or
// 4 gives 0.
long be(const unsigned char *p, int size) {
    long v = size == 2 ? static_cast<int16_t>(p[0] << 8 | p[1]) : 0;
    if (size == 4) v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    return v;
}

int element_length(const _dd_column *column) { return column->domain ? column->domain->clen : column->size; }

char *append(char *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
char *append(char *text, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // vsprintf knows no limit, so the room must be there beforehand. A negative result leaves the
    // cursor where it was.
    int n = std::vsprintf(text, format, args);
    va_end(args);
    return text + (n > 0 ? n : 0);
}

void print_element(const _dd_column *column, const unsigned char *&value, char *&text) {
    int length = element_length(column);
    switch (column->type) {
        case 1:
        case 11:
            text = append(text, "%d ", *value);
            break;
        case 2:
            text = append(text, "%ld ", be(value, 2));
            break;
        case 3:
        case 8:
        case 9:
        case 10:
        case 12:
            text = append(text, "%ld ", be(value, 4));
            break;
        case 4: {
            float f;
            // The bytes need not be aligned, hence the copy. They are taken in the host's byte
            // order, unlike the integers read by be.
            std::memcpy(&f, value, sizeof f);
            text = append(text, "%f ", static_cast<double>(f));
            break;
        }
        case 5: {
            double d;
            std::memcpy(&d, value, sizeof d);
            text = append(text, "%f ", d);
            break;
        }
        case 6:
        case 14:
            if (column->flags & DDC_MULA) {
                // The status byte lies directly behind the text of the element. The extra step of
                // the cursor below accounts for it, so a length of 30 consumes 31 bytes.
                unsigned char status = value[length];
                const char *language = get_data_lang(status & MLV_LANG_MASK);
                if (status & MLV_STATUS_CHECK)
                    text = append(text, "'%.*s'(     ) ", length, reinterpret_cast<const char *>(value));
                else
                    text = append(text, "'%.*s'(%s) ", length, reinterpret_cast<const char *>(value),
                                  language ? language : "");
                ++value;
            } else {
                text = append(text, "'%.*s' ", length, reinterpret_cast<const char *>(value));
            }
            break;
        case 7: {
            char date[32] = {};
            // The format brings its own trailing blank, since the "%s" below adds no separator.
            format_date(static_cast<int>(be(value, 4)), "MMDDYYYY ", date);
            text = append(text, "%s", date);
            break;
        }
        case 15:
            for (int i = 0; i < length; ++i) {
                *text++ = kHex[value[i] >> 4];
                *text++ = kHex[value[i] & 0xF];
            }
            *text++ = ' ';
            *text = 0;
            break;
        case 18:
            text = append(text, "'%.*s' ", length, reinterpret_cast<const char *>(value));
            break;
        default:
            break;
    }
    // Types that print nothing still move the cursor, otherwise every later value of a packed key
    // would be read from the wrong place.
    value += length;
}

}  // namespace

extern "C" void print_one_col(const _dd_column *column, const unsigned char **value, char **text) {
    // A combined column has no bytes of its own here; its children are read one after the other
    // from the same cursor.
    if (column->type == 13) {
        for (_dd_column **c = column->children; c && *c; ++c) print_one_col(*c, value, text);
        return;
    }
    int elements = (column->flags & (DDC_ARRAY | DDC_MULA)) ? column->dept : 1;
    for (int i = 0; i < elements; ++i) print_element(column, *value, *text);
}

extern "C" int internal_size_of_columns(_dd_column *const *columns) {
    int size = 0;
    // The list ends at a null entry, and a null list counts as 0.
    for (_dd_column *const *c = columns; c && *c; ++c)
        size += (*c)->type == 13 ? internal_size_of_columns((*c)->children) : (*c)->size;
    return size;
}

namespace {

// The widest "%f " of a double: 309 integer digits, sign, point, six decimals, blank.
constexpr unsigned long kRealText = 330;

unsigned long printed_size(_dd_column *const *columns) {
    unsigned long bound = 0;
    for (_dd_column *const *c = columns; c && *c; ++c) {
        if ((*c)->type == 13) {
            bound += printed_size((*c)->children);
            continue;
        }
        unsigned long elements = ((*c)->flags & (DDC_ARRAY | DDC_MULA)) ? (*c)->dept : 1;
        unsigned long length = static_cast<unsigned long>(element_length(*c));
        // Twice the length covers the hex form and kRealText the longest number; 16 is left for
        // quotes and blanks. One element of length 30 gives 60 + 330 + 16 = 406.
        bound += elements * (2 * length + kRealText + 16);
    }
    return bound;
}

}  // namespace

extern "C" unsigned long printed_size_of_columns(_dd_column *const *columns) { return printed_size(columns) + 1; }

extern "C" char *row_from_column(char *text, _dd_column *const *columns, const unsigned char *key) {
    *text = 0;
    char *at = text;
    const unsigned char *value = key;
    for (_dd_column *const *c = columns; c && *c; ++c) print_one_col(*c, &value, &at);
    return text;
}

extern "C" void print_row_from_column(_dd_column *const *columns, const unsigned char *row, const char *prefix) {
    std::vector<char> buffer(printed_size_of_columns(columns), 0);
    std::fprintf(stderr, "%s %s\n", prefix, row_from_column(buffer.data(), columns, row));
}

extern "C" char *kfx_print_n_cols(char *text, const unsigned char *row, _dd_column *const *columns, int n) {
    *text = 0;
    for (int i = 0; i < n && columns && columns[i]; ++i) {
        const _dd_column *c = columns[i];
        if (c->type == 13 && c->children) {
            // The row start is handed down unchanged because child offsets also count from there.
            // The limit n applies anew to the children.
            text = kfx_print_n_cols(text, row, c->children, kMaxChildren);
            continue;
        }
        const unsigned char *value = row + c->offset;
        print_one_col(c, &value, &text);
    }
    return text;
}

extern "C" char *kfx_print_key(char *text, const unsigned char *row, const dd_key *key) {
    return kfx_print_n_cols(text, row, key->parts, kMaxChildren);
}

extern "C" void print_row_from_table(const _dd_table *table, const unsigned char *row, const char *label) {
    // The extra entry holds the closing null at which printed_size_of_columns stops.
    _dd_column *columns[DD_LIST_MAX + 1];
    sort_columns_by_offset(table, columns);
    std::vector<char> buffer(printed_size_of_columns(columns), 0);
    kfx_print_n_cols(buffer.data(), row, columns, DD_LIST_MAX);
    std::fprintf(stderr, "%s %s\n", label, buffer.data());
}
