// Conversion of values into the stored form of columns.
#include "sql/ValueStore/SQLRowBufferConversion.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "al_1/float_forms.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLException.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// Turns a value store into the bytes a table column holds, one element after the other.
// copyValueStoreToRowBuffer makes room, picks the store for each element and passes it to
// writeElement, which branches on the column's type code, checks range or length, and writes at
// the given offset. The size it returns moves the offset on to the next element. A value that does
// not fit leaves through fail as an exception, and the buffer may by then have grown and hold
// earlier elements.
constexpr int kMLText = 17;

[[noreturn]] void fail(const char *state, const std::string &text = std::string()) {
    throw SQLException(state, 205, SQLString(text.c_str()));
}

// A real loses its fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
long long integerOf(const SQLValueStore &v) {
    switch (v.type) {
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return v.value.l;
        case JSQL_REAL:
            return static_cast<long long>(v.value.r);
        default:
            return v.value.i;
    }
}

// The unsigned cast makes the shift well defined for negative numbers. With width 2, 258 is stored
// as 01 02 and -2 as FF FE.
void putBigEndian(unsigned char *at, long long v, int width) {
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<unsigned char>(static_cast<unsigned long long>(v) >> (8 * (width - 1 - i)));
}

bool isInteger(int type) {
    return type == 1 || type == 11 || type == 2 || type == 3 || (type >= 7 && type <= 10) || type == 12;
}

// Used when the column gives no element width from 1 to 8.
int integerWidth(int type) {
    if (type == 1 || type == 11) return 1;
    if (type == 2) return 2;
    return 4;
}

// The byte that follows a multi-language text. A blank code stores the element's own position, so
// index 3 gives 0xC3; "und" gives 0x7F; other codes are looked up, and index 2 gives 0x42. Both
// kinds of index must fit in the low six bits, hence the limit of 63.
unsigned char languageByte(const SQLValueStore &v, int index) {
    const char *code = reinterpret_cast<const char *>(v.LanguageCode());
    const std::string lang(code, 6);
    if (lang.compare(0, 5, "     ") == 0) {
        if (index > 63) fail("23000", "MLV constraint: lang " + lang + " not available");
        return static_cast<unsigned char>(0xC0 | index);
    }
    if (lang.compare(0, 5, "und  ") == 0) return 0x7F;
    std::string trimmed = lang;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0')) trimmed.pop_back();
    const int ix = get_data_lang_ix(trimmed.c_str());
    if (ix < 0 || ix > 63) fail("23000", "MLV constraint: lang " + trimmed + " not available");
    return static_cast<unsigned char>(0x40 | ix);
}

// One element at out; returns its size.
unsigned writeElement(int type, int width, const SQLValueStore &v, int index, unsigned char pad,
                      std::vector<unsigned char> &buffer, unsigned at) {
    const bool null = v.null != 0 && v.type != JSQL_ARRAY;
    // Growing may move the buffer, so a pointer obtained here holds only until the next call.
    auto room = [&](unsigned n) {
        if (buffer.size() < at + n) buffer.resize(at + n);
        return buffer.data() + at;
    };
    if (isInteger(type)) {
        // The element's width decides the range: one byte unsigned, two bytes signed.
        const int w = width > 0 && width <= 8 ? width : integerWidth(type);
        long long n = null ? 0 : integerOf(v);
        // Keeps just the low 32 bits, read as a signed number, before the range check: 0x100000005
        // becomes 5.
        if (type == 8 && !null && v.type == JSQL_TIMESTAMP) n = static_cast<int32_t>(v.value.l & 0xFFFFFFFF);
        if (w == 1 && (n < 0 || n > 255)) fail("22003");
        if (w == 2 && (n < -32768 || n > 32767)) fail("22003");
        if (w == 4 && (n < INT32_MIN || n > INT32_MAX)) fail("22003");
        putBigEndian(room(static_cast<unsigned>(w)), n, w);
        return static_cast<unsigned>(w);
    }
    if (type == 4 || type == 5) {
        double d = 0;
        if (!null) d = v.type == JSQL_REAL ? v.value.r : static_cast<double>(integerOf(v));
        if (type == 4) {
            if (d < -9.999999999999e31 || d > 9.999999999999e31) fail("22003");
            float_in(d, room(4));
            return 4;
        }
        double_in(d, room(8));
        return 8;
    }
    if (type == 6 || type == 14 || type == kMLText) {
        const unsigned m = width < 0 ? 0 : static_cast<unsigned>(width);
        const unsigned extra = type == kMLText ? 1 : 0;
        if (null) {
            unsigned char *p = room(m + extra);
            std::memset(p, pad, m + extra);
            if (type == kMLText) p[m] = 0x7F;
            return m + extra;
        }
        const unsigned len = v.Length();
        const unsigned char *text = v.Bytes();
        // Cutting is allowed where only blanks are lost. With width 3, "ab  " is stored as "ab ",
        // while "abcd" raises 22001.
        if (m != 0 && len > m)
            for (unsigned i = m; i < len; ++i)
                if (text[i] != ' ') fail("22001");
        // Width 0 means no fixed field: the text takes as many bytes as it has.
        const unsigned field = m == 0 ? len : m;
        const unsigned copied = len < field ? len : field;
        const unsigned char language = type == kMLText ? languageByte(v, index) : 0;
        unsigned char *p = room(field + extra);
        std::memcpy(p, text, copied);
        std::memset(p + copied, ' ', field - copied);
        if (type == kMLText) p[field] = language;
        return field + extra;
    }
    // Raw and BLOB.
    const unsigned w = width < 0 ? 0 : static_cast<unsigned>(width);
    // A null here is filled with zero bytes and not with pad, unlike a null text.
    if (null) {
        std::memset(room(w), 0, w);
        return w;
    }
    const unsigned len = v.Length();
    // With a width given, the length has to match exactly, since bytes are neither cut nor padded.
    if (w != 0 && len > w) fail("22001");
    if (w != 0 && len < w) fail("22026");
    std::memcpy(room(len), v.Bytes(), len);
    return len;
}
}  // namespace

unsigned copyValueStoreToRowBuffer(int type, int width, int depth, const SQLValueStore *value, unsigned offset,
                                   unsigned char pad, std::vector<unsigned char> &buffer) {
    if (width != -1) {
        // The language byte counts as part of each element: width 10 and depth 3 need 33 bytes for
        // multi-language text.
        const unsigned element = static_cast<unsigned>(width) + (type == kMLText ? 1 : 0);
        if (buffer.size() < offset + depth * element) buffer.resize(offset + depth * element);
    }
    static SQLValueStore missing;  // an element the value does not have is stored as null
    missing.SetNull();
    unsigned at = offset;
    for (int i = 0; i < depth; ++i) {
        // For a depth above 1, a value that is no array has no elements at all, so the whole
        // column is stored as nulls. An array of 2 in a column of depth 3 gets a null as its
        // third.
        const bool element = depth > 1 && value->type == JSQL_ARRAY && i < value->ElementCount();
        const SQLValueStore &v = depth == 1 ? *value : element ? value->Element(i) : missing;
        at += writeElement(type, width, v, i, pad, buffer, at);
    }
    return at - offset;
}
