// SQLValueStore: type changes, buffer reuse, setters and in-place editing.
#include "sql/ValueStore/SQLValueStore.h"

#include <cstring>
#include <string>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"

namespace {
constexpr unsigned char kBlank = ' ';
constexpr unsigned char kWideLead = 0x9B;

bool holdsBytes(SQLType t) { return t == JSQL_STRING || t == JSQL_ML_STRING || t == JSQL_RAW || t == JSQL_BLOB; }
bool isText(SQLType t) { return t == JSQL_STRING || t == JSQL_ML_STRING; }
// STRING and ML_STRING share their buffer, and so do RAW and BLOB.
bool sameBufferKind(SQLType a, SQLType b) {
    return (isText(a) && isText(b)) || ((a == JSQL_RAW || a == JSQL_BLOB) && (b == JSQL_RAW || b == JSQL_BLOB));
}

// Every code other than the two tested here is reported as a replacement character; the SQL state
// is the same for all.
[[noreturn]] void raiseConversionFailure(int result) {
    std::string message = "Conversion to UXS failed";
    if (result == UXS_CONVERSION_ERROR)
        message += "; Illegal sequence";
    else if (result == UXS_OUTPUT_TOO_SMALL)
        message += "; Buffer overflow";
    else
        message += "; Replacement character used";
    throw SQLException("22001", 205, SQLString(message.c_str()));
}
}  // namespace

SQLValueStore::~SQLValueStore() { freeBuffers(); }

// Writes the terminator into the buffer, so the setter must have reserved it before. The null flag
// stays as it was before the setter ran.
void SQLValueStore::failConversion(int result) {
    // The buffer holds a part of the failed text: leave an empty text, never the old length.
    setTextLength(0);
    raiseConversionFailure(result);
}

// The elements' own destructors release nested arrays. The pointers become null so that the next
// reservation allocates again, but value is left for the caller to reset.
void SQLValueStore::freeBuffers() {
    delete[] data;
    data = nullptr;
    delete[] elements;
    elements = nullptr;
}

// Every setter goes through here before it writes its value. A change within one buffer kind keeps
// the buffer and its length; any other change drops both.
void SQLValueStore::becomeType(SQLType target) {
    if (type == target) return;
    if (!sameBufferKind(type, target)) {
        freeBuffers();
        // Without this the old number would be read as a length: INTEGER 7 turned into a STRING
        // would claim seven bytes and have no buffer.
        value = {};
    }
    const SQLType previous = type;
    type = target;
    // An ML_STRING keeps its text behind the prefix: move it when the kind of text changes.
    if (previous == JSQL_STRING && target == JSQL_ML_STRING && data) {
        const unsigned length = value.bytes.length;
        // The text and its terminator move up by six bytes, and the ranges can overlap, hence
        // memmove. For 'abc' the total is 3 + 6 + 1 = 10, and bytes 0 to 3 go to 6 to 9. The
        // language code starts out as five blanks.
        unsigned char *grown = reserveBytes(length + kLanguagePrefix + 1, true);
        std::memmove(grown + kLanguagePrefix, grown, length + 1);
        std::memset(grown, kBlank, kLanguageCodeLength);
        grown[kLanguageCodeLength] = '\0';
    } else if (previous == JSQL_ML_STRING && target == JSQL_STRING && data) {
        std::memmove(data, data + kLanguagePrefix, value.bytes.length + 1);
    }
}

// Grows to exactly total and never shrinks. Growing frees the old buffer, so pointers taken
// earlier are no longer valid and callers go on with the result. With keep the whole old capacity
// is copied, which brings the language prefix and terminator along; without it the old content may
// be lost. The length is not touched.
unsigned char *SQLValueStore::reserveBytes(unsigned total, bool keep) {
    if (total > value.bytes.capacity || data == nullptr) {
        // A total of 0 still allocates one byte, so an empty value has a non-null data pointer.
        unsigned char *grown = new unsigned char[total == 0 ? 1 : total];
        if (keep && data) std::memcpy(grown, data, value.bytes.capacity < total ? value.bytes.capacity : total);
        delete[] data;
        data = grown;
        value.bytes.capacity = total;
    }
    return data;
}

// The overhead is 1 byte for a STRING and 7 for an ML_STRING. The result is the start of the text,
// behind any prefix, fetched after the buffer may have moved.
unsigned char *SQLValueStore::reserveText(unsigned total) {
    reserveBytes(total + textOverhead(), true);
    return text();
}

// The terminator is not part of the length, so the buffer must already hold length plus
// textOverhead() bytes.
void SQLValueStore::setTextLength(unsigned length) {
    value.bytes.length = length;
    text()[length] = '\0';
}

// Setters ask this before they change type or grow, because either can free the bytes they are
// about to read. An array searches all allocated elements, not just the counted ones, since all of
// them are freed together.
bool SQLValueStore::pointsIntoBuffer(const unsigned char *p) const {
    if (type == JSQL_ARRAY) {
        // The elements go when the store takes another type.
        for (int i = 0; elements != nullptr && i < value.array.allocated; ++i)
            if (elements[i].pointsIntoBuffer(p)) return true;
        return false;
    }
    return data != nullptr && p >= data && p < data + value.bytes.capacity;
}

void SQLValueStore::requireText(const char *operation) const {
    if (!isText(type)) SQL_ABORT("SQLValueStore::%s: unexpected type %d", operation, static_cast<int>(type));
}

// The type has to change first: becomeType may clear value, which would wipe a number stored
// before it.
void SQLValueStore::setWord(SQLType target, int32_t v) {
    becomeType(target);
    value.i = v;
    null = 0;
}

void SQLValueStore::setLong(SQLType target, int64_t v) {
    becomeType(target);
    value.l = v;
    null = 0;
}

void SQLValueStore::SetInteger(int v) { setWord(JSQL_INTEGER, v); }
void SQLValueStore::SetDate(int dayNumber) { setWord(JSQL_DATE, dayNumber); }
void SQLValueStore::SetIntervalDays(int days) { setWord(JSQL_INTERVAL_DAYS, days); }
void SQLValueStore::SetTimestamp(long long utcSeconds) { setLong(JSQL_TIMESTAMP, utcSeconds); }
void SQLValueStore::SetIntervalSeconds(long long seconds) { setLong(JSQL_INTERVAL_SECONDS, seconds); }

void SQLValueStore::SetReal(double v) {
    becomeType(JSQL_REAL);
    value.r = v;
    null = 0;
}

// The source may be a part of this store's own text. The copy lies outside the buffer, so the
// inner call does not take this branch again.
void SQLValueStore::SetString(const unsigned char *source, unsigned length) {
    if (pointsIntoBuffer(source)) {
        // The new value is this store's own: keep a copy before the buffer is rewritten.
        const std::string copy(reinterpret_cast<const char *>(source), length);
        SetString(reinterpret_cast<const unsigned char *>(copy.data()), length);
        return;
    }
    becomeType(JSQL_STRING);
    // Equality also grows, to leave room for the terminator: a text of 8 bytes needs a capacity of
    // 9.
    if (length >= value.bytes.capacity || data == nullptr) {
        unsigned char *grown = new unsigned char[length + 1];
        if (length > 0) std::memcpy(grown, source, length);
        delete[] data;
        data = grown;
        value.bytes.capacity = length + 1;
    } else if (length > 0) {
        std::memmove(data, source, length);
    }
    setTextLength(length);
    null = 0;
}

// The native text must not lie in this store's buffer, as no copy is made of it. Each native byte
// gets room for four converted ones, so 10 bytes reserve 41 with the terminator. A negative result
// is a failure, any other the converted length.
void SQLValueStore::SetStringConvertFromNative(const unsigned char *native, unsigned nativeLength, unsigned maxLength) {
    becomeType(JSQL_STRING);
    reserveBytes(4 * nativeLength + 1, false);
    UxsConversionSettings settings{};
    settings.inputLength = static_cast<int32_t>(nativeLength);
    settings.maxCharacters = -1;
    settings.outputCapacity = static_cast<int32_t>(4 * nativeLength);
    const int result = SQLRuntime::ConvertNativeToUxs(native, data, &settings);
    if (result < 0) failConversion(result);
    // Blanks beyond maxLength may be dropped, other characters may not. With a limit of 3, 'ab'
    // and three blanks shrinks to 'ab' and one blank, while 'abcd' fails as a buffer overflow.
    unsigned length = static_cast<unsigned>(result);
    while (length > maxLength && data[length - 1] == kBlank) --length;
    if (length > maxLength) failConversion(UXS_OUTPUT_TOO_SMALL);
    setTextLength(length);
    null = 0;
}

unsigned SQLValueStore::SetStringConvertFromUnicode(const unsigned char *utf16, UxsConversionSettings &settings) {
    becomeType(JSQL_STRING);
    // A negative capacity counts as zero. The terminator's byte is added on top and not offered to
    // the converter.
    const unsigned capacity = settings.outputCapacity < 0 ? 0u : static_cast<unsigned>(settings.outputCapacity);
    reserveBytes(capacity + 1, false);
    const int result = SQLRuntime::ConvertUtf16BytesToUxs(utf16, data, &settings);
    if (result < 0) failConversion(result);
    setTextLength(static_cast<unsigned>(result));
    null = 0;
    return static_cast<unsigned>(result);
}

unsigned SQLValueStore::SetStringConvertFromUnicode(const unsigned char *utf16, unsigned byteCount) {
    UxsConversionSettings settings{};
    settings.inputLength = static_cast<int32_t>(byteCount);
    settings.maxCharacters = -1;
    // One UTF-16 unit of two bytes gets room for four output bytes, so 20 bytes of input allow 40.
    settings.outputCapacity = static_cast<int32_t>(2 * byteCount);
    // The protocol's UTF-16 is big-endian whatever the machine's own order.
    settings.flags = UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_BIG_ENDIAN;
    return SetStringConvertFromUnicode(utf16, settings);
}

// Reads exactly five bytes of language code, which need no terminator. If either source lies in
// this store both are copied, since rewriting the buffer would destroy them.
void SQLValueStore::SetMLString(const unsigned char *language, const unsigned char *source, unsigned length) {
    if (pointsIntoBuffer(source) || pointsIntoBuffer(language)) {
        // The new value is this store's own: keep a copy before the buffer is rewritten.
        const std::string code(reinterpret_cast<const char *>(language), kLanguageCodeLength);
        const std::string copy(reinterpret_cast<const char *>(source), length);
        SetMLString(reinterpret_cast<const unsigned char *>(code.data()),
                    reinterpret_cast<const unsigned char *>(copy.data()), length);
        return;
    }
    becomeType(JSQL_ML_STRING);
    reserveBytes(length + kLanguagePrefix + 1, false);
    std::memmove(data, language, kLanguageCodeLength);
    data[kLanguageCodeLength] = '\0';
    if (length > 0) std::memmove(data + kLanguagePrefix, source, length);
    setTextLength(length);
    null = 0;
}

// Raw bytes have no terminator, so a value that fills the capacity exactly still fits, unlike in
// SetString.
void SQLValueStore::setBytes(SQLType target, const unsigned char *bytes, unsigned length) {
    if (pointsIntoBuffer(bytes)) {
        // The new value is this store's own: keep a copy before the buffer is rewritten.
        const std::string copy(reinterpret_cast<const char *>(bytes), length);
        setBytes(target, reinterpret_cast<const unsigned char *>(copy.data()), length);
        return;
    }
    becomeType(target);
    if (length > value.bytes.capacity || data == nullptr) reserveBytes(length, false);
    if (length > 0) std::memmove(data, bytes, length);
    value.bytes.length = length;
    null = 0;
}

void SQLValueStore::SetRaw(const unsigned char *bytes, unsigned length) { setBytes(JSQL_RAW, bytes, length); }
void SQLValueStore::SetBlob(const unsigned char *bytes, unsigned length) { setBytes(JSQL_BLOB, bytes, length); }

// Elements are kept when enough are allocated: going from 5 to 3 and back to 5 shows the old
// values again. Growing replaces all elements with new, undefined ones, so callers have to set
// them afterwards.
void SQLValueStore::SetDimension(int count) {
    becomeType(JSQL_ARRAY);
    if (count > value.array.allocated || elements == nullptr) {
        delete[] elements;
        elements = new SQLValueStore[count > 0 ? count : 1];
        value.array.allocated = count > 0 ? count : 1;
    }
    value.array.count = count;
}

void SQLValueStore::FillString(char c, unsigned n) {
    becomeType(JSQL_STRING);
    reserveBytes(n + 1, false);
    std::memset(data, static_cast<unsigned char>(c), n);
    setTextLength(n);
    null = 0;
}

// Here n counts the text alone; the language prefix and terminator come on top.
void SQLValueStore::FillMLString(const unsigned char *language, char c, unsigned n) {
    becomeType(JSQL_ML_STRING);
    reserveBytes(n + kLanguagePrefix + 1, false);
    std::memmove(data, language, kLanguageCodeLength);
    data[kLanguageCodeLength] = '\0';
    std::memset(data + kLanguagePrefix, static_cast<unsigned char>(c), n);
    setTextLength(n);
    null = 0;
}

void SQLValueStore::FillRaw(unsigned char c, unsigned n) {
    becomeType(JSQL_RAW);
    reserveBytes(n, false);
    std::memset(data, c, n);
    value.bytes.length = n;
    null = 0;
}

// Leaves the null flag alone, unlike the setters. Appending a store's own text works through a
// copy, because reserveText may free the buffer the source points into: 'ab' appended to itself
// gives 'abab'.
void SQLValueStore::AppendString(const unsigned char *source, unsigned length) {
    requireText("AppendString");
    const unsigned old = value.bytes.length;
    if (pointsIntoBuffer(source)) {
        const std::string copy(reinterpret_cast<const char *>(source), length);
        AppendString(reinterpret_cast<const unsigned char *>(copy.data()), length);
        return;
    }
    unsigned char *target = reserveText(old + length);
    if (length > 0) std::memcpy(target + old, source, length);
    setTextLength(old + length);
}

// The argument is the number of blanks to add, not the width to reach; zero or less changes
// nothing. It serves both text types.
void SQLValueStore::RightPadString(int n) {
    requireText("RightPadString");
    if (n <= 0) return;
    const unsigned old = value.bytes.length;
    unsigned char *target = reserveText(old + static_cast<unsigned>(n));
    std::memset(target + old, kBlank, static_cast<unsigned>(n));
    setTextLength(old + static_cast<unsigned>(n));
}

void SQLValueStore::RightPadMLString(int n) {
    if (type != JSQL_ML_STRING)
        SQL_ABORT("SQLValueStore::RightPadMLString: unexpected type %d", static_cast<int>(type));
    RightPadString(n);
}

// Pads with zero bytes, which IsEmpty also takes as the filler of raw values.
void SQLValueStore::RightPadRaw(int n) {
    if (type != JSQL_RAW) SQL_ABORT("SQLValueStore::RightPadRaw: unexpected type %d", static_cast<int>(type));
    if (n <= 0) return;
    const unsigned old = value.bytes.length;
    reserveBytes(old + static_cast<unsigned>(n), true);
    std::memset(data + old, 0, static_cast<unsigned>(n));
    value.bytes.length = old + static_cast<unsigned>(n);
}

// Here width is in positions, not bytes, and a longer text is left uncut.
void SQLValueStore::PadToCharLength(unsigned width) {
    requireText("PadToCharLength");
    const unsigned char *t = text();
    const unsigned length = value.bytes.length;
    unsigned positions = 0;
    for (unsigned i = 0; i < length;) {
        // A lead byte with three more behind it is one four-byte sequence, two positions wide when
        // its second byte is 0xC0 or above. A sequence cut off at the end counts byte by byte. 'A'
        // followed by 9B C1 and two more bytes makes 3 positions, so a width of 5 adds two blanks.
        if (t[i] == kWideLead && i + 3 < length) {
            positions += t[i + 1] >= 0xC0 ? 2 : 1;
            i += 4;
        } else {
            ++positions;
            ++i;
        }
    }
    if (positions < width) RightPadString(static_cast<int>(width - positions));
}

// Counts bytes and only shortens; the buffer keeps its capacity for later values.
void SQLValueStore::TruncateString(unsigned n) {
    requireText("TruncateString");
    if (n < value.bytes.length) setTextLength(n);
}

void SQLValueStore::StripTrailingSpaces() {
    requireText("StripTrailingSpaces");
    unsigned length = value.bytes.length;
    const unsigned char *t = text();
    while (length > 0 && t[length - 1] == kBlank) --length;
    setTextLength(length);
}

// Works in place and leaves the recorded length as it is; the caller gets ConvertCase's own
// result.
int SQLValueStore::ToUpper() {
    requireText("ToUpper");
    return SQLRuntime::ConvertCase(text(), value.bytes.length, true);
}

int SQLValueStore::ToLower() {
    requireText("ToLower");
    return SQLRuntime::ConvertCase(text(), value.bytes.length, false);
}

// Control characters count as not ASCII, so a tab gives false, while 0x7F passes. Types without
// bytes give true, and a language code is not looked at.
Bool SQLValueStore::IsAscii() const {
    if (!holdsBytes(type)) return true;
    const unsigned char *t = Bytes();
    for (unsigned i = 0; i < value.bytes.length; ++i)
        if (t[i] < 0x20 || t[i] > 0x7F) return false;
    return true;
}

// Null, zero and text of nothing but blanks all count as empty. A store that never got a type
// aborts unless its null flag is set.
Bool SQLValueStore::IsEmpty() const {
    if (type != JSQL_ARRAY && null) return true;
    switch (type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            return value.i == 0;
        case JSQL_REAL:
            return value.r == 0.0;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return value.l == 0;
        case JSQL_STRING:
        case JSQL_ML_STRING:
        case JSQL_RAW:
        case JSQL_BLOB: {
            // These are the bytes the RightPad methods add, so padding does not change the answer.
            const unsigned char filler = type == JSQL_RAW || type == JSQL_BLOB ? 0 : kBlank;
            const unsigned char *t = Bytes();
            for (unsigned i = 0; i < value.bytes.length; ++i)
                if (t[i] != filler) return false;
            return true;
        }
        // One empty element is enough: {1, 0, 3} is empty, while an array with no elements is not.
        case JSQL_ARRAY:
            for (int i = 0; i < value.array.count; ++i)
                if (elements[i].IsEmpty()) return true;
            return false;
        default:
            SQL_ABORT("Unexpected type %d", static_cast<int>(type));
    }
}
