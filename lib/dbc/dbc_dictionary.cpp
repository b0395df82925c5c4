// The data dictionary as the roles ask it: a column's flags, and a column's value in a row
// in the form the expression language takes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "dbc/dbc_layers.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

namespace {

// The evaluator's string area for one column value; a longer text is cut.
constexpr size_t kTextMax = 256;

// An unknown table and an unknown column both come back as null, so a caller that must tell them
// apart does the two lookups itself, as dictionaryColumnFlags does.
_dd_column *columnOf(const char *table, const char *column) {
    _dd_table *t = ddtable(table);
    return t != nullptr ? ddcolumn_by_ddtable(t, column) : nullptr;
}

// Two-byte values are sign-extended through int16_t: FF FE gives -2, not 65534. Any size other
// than 2 reads four bytes, so callers pass only 2 or 4.
int32_t bigEndian(const unsigned char *p, int size) {
    if (size == 2) return static_cast<int16_t>((p[0] << 8) | p[1]);
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

// The part of a text column for the current data language (the whole column without).
std::string textOf(const _dd_column &column, const unsigned char *field) {
    int size = column.size, start = 0;
    int languages = get_no_data_langs();
    if ((column.flags & DDC_MULA) && languages > 0) {
        // Each language's part has one terminator byte behind it. With size 44 and 4 languages,
        // part is 43 / 4 = 10 and the parts start at 0, 11, 22 and 33.
        int part = (size - 1) / languages;
        int index = get_current_data_lang_ix();
        // A language index outside the range falls back to the first part rather than pointing
        // outside the column.
        start = (part + 1) * (index >= 0 && index < languages ? index : 0);
        size = part;
    }
    // strnlen stops at the part's end, so a field filled to its last byte needs no NUL and the
    // next language's text is not picked up.
    std::string text(reinterpret_cast<const char *>(field) + start, strnlen(reinterpret_cast<const char *>(field) + start, size));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int dictionaryColumnFlags(const char *table, const char *column) {
    _dd_table *t = ddtable(table);
    if (t == nullptr) return -1;
    _dd_column *c = ddcolumn_by_ddtable(t, column);
    return c != nullptr ? c->flags : -2;
}

int dictionaryColumnValue(const char *table, const char *column, const void *row, yy_value *value) {
    // value->text points into this one buffer, so the text holds only until the next text column
    // is read; a caller that keeps it must copy it.
    static char text[kTextMax];
    _dd_column *c = columnOf(table, column);
    if (c == nullptr || row == nullptr) return -1;
    const auto *field = static_cast<const unsigned char *>(row) + c->offset;
    switch (c->type) {
        case DD_RAW:
        case DD_BLOB: return -2;
        case DD_STRING:
        case DD_MBSTRING: {
            std::string part = textOf(*c, field);
            // Keeps at most 255 characters and always terminates them.
            std::snprintf(text, sizeof text, "%s", part.c_str());
            value->kind = YY_TEXT;
            value->text = text;
            return 0;
        }
        case DD_FLOAT: {
            float f;
            // Copied bytewise because a column's offset in the row need not be aligned for a
            // float.
            std::memcpy(&f, field, sizeof f);
            value->kind = YY_REAL;
            value->dval = f;
            return 0;
        }
        case DD_DOUBLE: {
            std::memcpy(&value->dval, field, sizeof value->dval);
            value->kind = YY_REAL;
            return 0;
        }
        // A combined column succeeds with no value of its own, unlike the raw types above, which
        // are refused with -2.
        case DD_COMBINED: value->kind = YY_NONE; return 0;
        default:
            value->kind = YY_INTEGER;
            // One byte is taken unsigned, so FF gives 255, while FF FF in a two-byte column gives
            // -1. An integer column of any other size gives 0.
            value->ival = c->size == 1 ? field[0] : c->size == 2 || c->size == 4 ? bigEndian(field, c->size) : 0;
            return 0;
    }
}

}  // namespace

extern "C" void dbc_use_data_dictionary(void) {
    dbc_dictionary.column_flags = dictionaryColumnFlags;
    dbc_dictionary.column_value = dictionaryColumnValue;
}
