// Default values: a default text written into a row at a column's place, and a column's
// value in the table's default row read back as text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/data_langs.h"
#include "al_1/log.h"
#include "al_1/numbers.h"
#include "al_1/text_utils.h"
#include "qpd/dd_access.h"
#include "qpd/dd_row_values.h"

namespace {

// Converts between default texts and the binary form of a column. fill_default picks a writer by
// column type and repeats the same value in each element of an array or part of a multi-language
// text, keeping within the column's size. defa_domain goes the other way and formats the column's
// bytes from the table's default row, choosing the part of the current data language. Both rely on
// the same layout: size covers all parts, and a multi-language part ends in a mark byte.
constexpr unsigned char kMulaMark = 0x7F;

// Writes one numeric value of the text at p (room bytes available); false for other types.
bool put_number(unsigned char *p, int room, int type, const char *text) {
    int width = dd_value_width(type);
    if (width == 0) return false;
    // A value that does not fit is left out, yet the result is true because the type itself is
    // known; false would make fill_default log an unknown type.
    if (width > room) return true;
    // Text without leading digits, including an empty one, gives 0. A one-byte column keeps the
    // low eight bits, so 300 is stored as 44.
    long integer = strtol(text, nullptr, 10);
    switch (type) {
        case DD_BYTE:
        case DD_ENUM:
            *p = static_cast<unsigned char>(integer);
            break;
        case DD_INT16:
            dd_put16(p, integer);
            break;
        case DD_FLOAT: {
            // Goes through a local value and memcpy because the column's place in the row need not
            // be aligned.
            float value = static_cast<float>(kelo_atof(text));
            memcpy(p, &value, 4);
            break;
        }
        case DD_DOUBLE: {
            double value = kelo_atof(text);
            memcpy(p, &value, 8);
            break;
        }
        default:
            dd_put32(p, integer);
            break;
    }
    return true;
}

void fill_strings(const _dd_column *c, unsigned char *to, const char *text) {
    bool mula = (c->flags & DDC_MULA) != 0;
    int dept = std::max<int>(c->dept, 1);
    // The size counts all parts. With size 12, dept 3 and the multi-language flag, a part has 4
    // bytes: 3 for text and 1 for the mark. The text "abcd" then gives "abc" and the mark at
    // offsets 0, 4 and 8.
    int element = c->dept > 1 ? c->size / c->dept : c->size;
    if (mula) --element;
    // A multi-language column of size 0 comes out at -1 here, which would turn into a huge length
    // in memset.
    if (element < 0) return;
    size_t length = strlen(text);
    int at = 0;
    for (int k = 0; k < dept; ++k) {
        int need = element + (mula ? 1 : 0);
        if (at + need > c->size) break;
        size_t copied = std::min<size_t>(length, static_cast<size_t>(element));
        memcpy(to + at, text, copied);
        memset(to + at + copied, ' ', element - copied);
        if (mula) to[at + element] = kMulaMark;
        at += need;
    }
}

void fill_raw(const _dd_column *c, unsigned char *to, const char *text) {
    int element = c->size / std::max<int>(c->dept, 1);
    // Two digits make one byte, so digits beyond twice the element size are ignored. Shorter text
    // leaves the rest of the element at the zeros set below.
    int digits = static_cast<int>(std::min<size_t>(strlen(text), 2 * static_cast<size_t>(element)));
    for (int k = 0; k < std::max<int>(c->dept, 1) && (k + 1) * element <= c->size; ++k) {
        unsigned char *out = to + k * element;
        memset(out, 0, element);
        hex_to_raw(out, text, digits);
    }
}

}  // namespace

extern "C" void fill_default(const _dd_column *c, unsigned char *row, const char *text) {
    if (c == nullptr || row == nullptr) return;
    if (text == nullptr) text = "";
    unsigned char *to = row + c->offset;
    if (c->type == DD_STRING || c->type == DD_MBSTRING) return fill_strings(c, to, text);
    if (c->type == DD_RAW) return fill_raw(c, to, text);
    if (c->type == DD_BLOB) {
        memset(to, ' ', c->size);
        return;
    }
    if (c->flags & DDC_ARRAY) {
        int width = dd_value_width(c->type);
        if (width > 0) {
            int dept = std::max<int>(c->dept, 1);
            // The second condition stops the loop when dept promises more elements than size has
            // room for.
            for (int k = 0; k < dept && (k + 1) * width <= c->size; ++k)
                put_number(to + k * width, width, c->type, text);
            return;
        }
        log_mesg(__FILE__, __LINE__, "fill_default", 0, "(1) unknown type in fill_default 0%o\n", c->type);
    }
    if (!put_number(to, c->size, c->type, text))
        log_mesg(__FILE__, __LINE__, "fill_default", 0, "(2) unknown type in fill_default 0%o\n", c->type);
}

extern "C" void defa_domain(const _dd_table *table, const _dd_column *c, char *buffer) {
    if (buffer == nullptr) return;
    // Done before the other checks, so that each early return and the combined type leave a valid
    // empty text.
    buffer[0] = '\0';
    if (table == nullptr || c == nullptr || table->default_row == nullptr) return;
    const unsigned char *from = table->default_row + c->offset;
    int element = c->dept > 1 ? c->size / c->dept : c->size;
    switch (c->type) {
        case DD_BYTE:
        case DD_ENUM:
            sprintf(buffer, "%d", from[0]);
            break;
        case DD_INT16:
            sprintf(buffer, "%d", dd_get16(from));
            break;
        case DD_INT32:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_SET:
            sprintf(buffer, "%d", dd_get32(from));
            break;
        case DD_FLOAT: {
            float value;
            memcpy(&value, from, 4);
            // The limit of 320 holds even the largest double written out in full with six
            // decimals.
            snprintf(buffer, 320, "%f", value);
            break;
        }
        case DD_DOUBLE: {
            double value;
            memcpy(&value, from, 8);
            snprintf(buffer, 320, "%f", value);
            break;
        }
        case DD_STRING:
        case DD_MBSTRING: {
            if (c->flags & DDC_MULA) {
                int language = get_current_data_lang_ix();
                // An unusable language index falls back to the first part.
                if (language < 0 || language >= c->dept) language = 0;
                element = c->dept > 0 ? c->size / c->dept : 0;
                // With size 12, dept 3 and language 1, the text starts at byte 4 and is 3 bytes
                // long; the fourth byte is the mark and is left out.
                from += language * element;
                element = std::max(element - 1, 0);
            }
            memcpy(buffer, from, element);
            buffer[element] = '\0';
            break;
        }
        case DD_COMBINED:
            break;
        case DD_RAW:
        case DD_BLOB:
            // The bytes are copied as they are, so a zero byte inside them ends the result for a
            // caller that treats it as a string.
            memcpy(buffer, from, element);
            buffer[element] = '\0';
            break;
        default:
            log_mesg(__FILE__, __LINE__, "_defa_domain", 0, "unknown type in defa domain 0%o\n", c->type);
    }
}

// put_number depends on this grouping: 0 tells it the type is not numeric, and a four-byte type
// other than DD_FLOAT is written there as a 32-bit integer.
extern "C" int dd_value_width(int type) {
    switch (type) {
        case DD_BYTE:
        case DD_ENUM:
            return 1;
        case DD_INT16:
            return 2;
        case DD_INT32:
        case DD_FLOAT:
        case DD_DATE:
        case DD_UTC:
        case DD_LONG_U:
        case DD_LONG_V:
        case DD_SET:
            return 4;
        case DD_DOUBLE:
            return 8;
        default:
            return 0;
    }
}
