// Writing, reading, tracing and converting the items of a token string.
#include "sql/NetWork/SQLTokenString.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "al_1/float_forms.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLNWTokenName.h"

namespace {

// Builds and walks one flat byte buffer of items, each a type byte followed by its value, high
// byte first. Appends go through makeRoom, which may replace the buffer, and then writeItem at the
// current length; the length is raised last. Reads start at the read offset and move it past the
// item, so they must follow the order of the appends. Log and ConvertDataFormat walk the whole
// buffer by type byte, and unlike the readers they check for an item that the end cuts off.
const char *const sourceName = "lib/sql/NetWork/SQLTokenString";

// Value sizes of the fixed-size item types, by type byte; 0 for the others.
int valueSize(int type) {
    // SQLNWTmemory also gets 0 here, so both walkers substitute the 2 bytes of its length field
    // themselves. A 0 that remains after that means an unknown type byte.
    switch (type) {
        case SQLNWTbs1:
            return 1;
        case SQLNWTbs2:
        case SQLNWTtoken:
            return 2;
        case SQLNWTbs4:
            return 4;
        case SQLNWTbs8:
        case SQLNWTdouble:
            return 8;
        default:
            return 0;
    }
}

struct TypeToken {
    SQLType type;
    SQLNWToken token;
};
// Searched by type in AppendType and by token in GetType, first match winning, so a type or token
// listed twice would not survive the round trip.
constexpr TypeToken typeTokens[] = {
    {JSQL_INTEGER, SQLNWTTypeInteger},
    {JSQL_STRING, SQLNWTTypeString},
    {JSQL_REAL, SQLNWTTypeReal},
    {JSQL_DATE, SQLNWTTypeDate},
    {JSQL_TIMESTAMP, SQLNWTTypeTimeStamp},
    {JSQL_INTERVAL_DAYS, SQLNWTTypeIntervalDays},
    {JSQL_INTERVAL_SECONDS, SQLNWTTypeIntervalSeconds},
    {JSQL_RAW, SQLNWTTypeRaw},
};

// Swaps from both ends towards the middle: 00 00 01 02 becomes 02 01 00 00. Sizes 0 and 1 change
// nothing.
void reverseBytes(unsigned char *bytes, int size) {
    for (int i = 0, j = size - 1; i < j; ++i, --j) std::swap(bytes[i], bytes[j]);
}

// A memory item's bytes as the trace shows them.
std::string printableBytes(const unsigned char *bytes, int len) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < len; ++i) {
        unsigned char c = bytes[i];
        // A backslash is doubled so that a literal \x41 in the data cannot be mistaken for an
        // escaped byte.
        if (c == '\\') {
            text += "\\\\";
        } else if (c < 0x80 && (std::isalnum(c) || std::ispunct(c) || c == ' ')) {
            // The test against 0x80 comes first, so the locale has no say in how high bytes are
            // shown.
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            // High half first: a line feed, 0x0A, gives 0 and then a, shown as \x0a.
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
    }
    return text;
}

}  // namespace

// At least one byte is allocated even for capacity 0, while the capacity field keeps the 0, so the
// first append grows the buffer.
SQLTokenString::SQLTokenString(int capacity) : buffer(new char[capacity > 0 ? capacity : 1]), capacity(capacity) {}

SQLTokenString::SQLTokenString(const char *bytes, int len)
    : buffer(new char[len > 0 ? len : 1]), capacity(len), length(len) {
    if (len > 0) std::memcpy(buffer, bytes, len);
}

SQLTokenString::~SQLTokenString() { delete[] buffer; }

void SQLTokenString::grow(int room) {
    // An empty copy of received data has no capacity to multiply.
    double k = capacity > 0 ? capacity : 1;
    // The new capacity must exceed the old one plus room. With capacity 20 and room 3 the target
    // is 23; one step multiplies 20 by 1.3 to the power 4.33, about 3.12, and gives 62. The
    // exponent falls towards 1 as k rises, so small buffers grow by large factors and big ones by
    // about 1.3.
    long long target = static_cast<long long>(capacity) + room;
    while (k <= target) k = std::floor(k * std::pow(1.3, 1 + 1 / ((k + 10) * 0.01)));
    int newCapacity = static_cast<int>(k);
    // The new block is allocated before the old one is released, so a failed allocation leaves the
    // string as it was.
    char *bigger = new char[newCapacity];
    if (length > 0) std::memcpy(bigger, buffer, length);
    delete[] buffer;
    buffer = bigger;
    capacity = newCapacity;
}

void SQLTokenString::makeRoom(int room) {
    // An exact fit does not grow: with capacity 20 and length 17, room 3 compares 17 with 17.
    if (capacity - room < length) grow(room);
}

// Fills the value from its last byte backwards, so 0x0102 in two bytes is stored as 01 02 on a
// host of either byte order. It neither checks the room nor changes the length; appendItem and
// AppendMemory do both around it, and the Put methods rely on an item already being there.
void SQLTokenString::writeItem(SQLNWTokenType type, unsigned long long value, int size, int offset) {
    unsigned char *p = at(offset);
    p[0] = type;
    for (int i = size; i >= 1; --i, value >>= 8) p[i] = static_cast<unsigned char>(value);
}

void SQLTokenString::appendItem(SQLNWTokenType type, unsigned long long value, int size) {
    makeRoom(size + 1);
    writeItem(type, value, size, length);
    length += size + 1;
}

void SQLTokenString::SetString(const char *bytes, int len) {
    if (capacity < len) grow(len);
    // The source may be a slice of this same buffer, hence memmove. Such a slice is no longer than
    // the capacity, so grow has not released it beforehand.
    if (len > 0) std::memmove(buffer, bytes, len);
    length = len;
}

void SQLTokenString::AppendToken(SQLNWToken token) { appendItem(SQLNWTtoken, token, 2); }
void SQLTokenString::AppendBs1(signed char value) { appendItem(SQLNWTbs1, static_cast<unsigned char>(value), 1); }
// Negative values travel as two's complement: -2 is stored as FF FE, and the cast in GetBs2
// restores the sign.
void SQLTokenString::AppendBs2(short value) { appendItem(SQLNWTbs2, static_cast<unsigned short>(value), 2); }
void SQLTokenString::AppendBs4(int value) { appendItem(SQLNWTbs4, static_cast<unsigned int>(value), 4); }
void SQLTokenString::AppendBs8(long long value) { appendItem(SQLNWTbs8, static_cast<unsigned long long>(value), 8); }
void SQLTokenString::AppendBool(Bool value) { AppendBs1(value ? 1 : 0); }

void SQLTokenString::AppendDouble(double value) {
    unsigned long long bits;
    // Copies the bit pattern without converting the number, so GetDouble gets back the identical
    // bits, NaN and signed zero included.
    std::memcpy(&bits, &value, sizeof bits);
    appendItem(SQLNWTdouble, bits, 8);
}

// The bytes must lie outside this buffer, because makeRoom may release it before they are copied.
// They may be null when len is 0.
void SQLTokenString::AppendMemory(const char *bytes, unsigned short len) {
    // The room asked is one byte more than the item takes.
    makeRoom(len + 4);
    writeItem(SQLNWTmemory, len, 2, length);
    if (len > 0) std::memcpy(buffer + length + 3, bytes, len);
    length += 3 + len;
}

void SQLTokenString::AppendType(SQLType type) {
    for (const TypeToken &entry : typeTokens) {
        if (entry.type == type) return AppendToken(entry.token);
    }
    SQLAbort(sourceName, __LINE__, "Unexpected type %d", static_cast<int>(type));
}

void SQLTokenString::AppendJoinType(SQLJoinType joinType) {
    if (joinType < SQL_INNER_JOIN || joinType > SQL_FULL_OUTER_JOIN)
        SQLAbort(sourceName, __LINE__, "Unexpected join type %d", static_cast<int>(joinType));
    // Adds the join type's number to the first join token, and GetJoinType subtracts it again. The
    // tokens must therefore stay consecutive and in the enum's order, with the inner join at 0;
    // the date and time fields below follow the same scheme.
    AppendToken(static_cast<SQLNWToken>(SQLNWTJoinTypeInner + static_cast<int>(joinType)));
}

void SQLTokenString::AppendDateTimeField(SQLDateTimeField field) {
    if (field < SQL_DTF_YEAR || field > SQL_DTF_SECOND)
        SQLAbort(sourceName, __LINE__, "Unexpected date time field %d", static_cast<int>(field));
    AppendToken(static_cast<SQLNWToken>(SQLNWTDateTimeYear + static_cast<int>(field)));
}

// Appending a string to itself works: the length is saved first, other.buffer is read only after
// makeRoom may have replaced it, and this length is raised last.
void SQLTokenString::AppendTokenString(const SQLTokenString &other) {
    int otherLength = other.length;
    makeRoom(otherLength);
    if (otherLength > 0) std::memmove(buffer + length, other.buffer, otherLength);
    length += otherLength;
}

void SQLTokenString::PrependTokenString(const SQLTokenString &other) {
    int otherLength = other.length;
    makeRoom(otherLength);
    if (otherLength <= 0) return;
    // The ranges overlap whenever the string is longer than the inserted part, so this needs
    // memmove. The read offset is not shifted along with the bytes and afterwards counts from the
    // new front.
    std::memmove(buffer + otherLength, buffer, length);
    // A string prepended to itself has just moved its bytes up.
    std::memcpy(buffer, &other == this ? buffer + otherLength : other.buffer, otherLength);
    length += otherLength;
}

// The offset is that of the type byte, for example Length() taken just before a placeholder was
// appended. The item there must have the same size, 3 bytes here and 5 for PutBs4, or the next
// item is overwritten.
void SQLTokenString::PutBs2(short value, int offset) {
    writeItem(SQLNWTbs2, static_cast<unsigned short>(value), 2, offset);
}
void SQLTokenString::PutBs4(int value, int offset) {
    writeItem(SQLNWTbs4, static_cast<unsigned int>(value), 4, offset);
}

// Skips the type byte without looking at it. Reading a 4-byte item with GetBs2 would advance 3
// bytes instead of 5 and leave the offset inside the item.
unsigned long long SQLTokenString::readValue(int size) const {
    const unsigned char *p = at(readOffset + 1);
    unsigned long long value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | p[i];
    readOffset += size + 1;
    return value;
}

SQLNWToken SQLTokenString::GetToken() const { return static_cast<SQLNWToken>(readValue(2)); }

SQLNWToken SQLTokenString::PeekToken() const {
    SQLNWToken token = GetToken();
    // Steps back over the type byte and the two value bytes that GetToken consumed.
    readOffset -= 3;
    return token;
}

signed char SQLTokenString::GetBs1() const { return static_cast<signed char>(readValue(1)); }
short SQLTokenString::GetBs2() const { return static_cast<short>(readValue(2)); }
int SQLTokenString::GetBs4() const { return static_cast<int>(readValue(4)); }
long long SQLTokenString::GetBs8() const { return static_cast<long long>(readValue(8)); }

double SQLTokenString::GetDouble() const {
    unsigned long long bits = readValue(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void SQLTokenString::GetMemory(const char *&bytes, unsigned short &len) const {
    len = static_cast<unsigned short>(readValue(2));
    // Taken after readValue has passed the 3-byte head, so it points at the first content byte.
    // Nothing terminates the content; the caller must go by len.
    bytes = buffer + readOffset;
    readOffset += len;
}

SQLType SQLTokenString::GetType() {
    SQLNWToken token = GetToken();
    for (const TypeToken &entry : typeTokens) {
        if (entry.token == token) return entry.type;
    }
    SQLAbort(sourceName, __LINE__, "Unexpected token %d", static_cast<int>(token));
}

SQLJoinType SQLTokenString::GetJoinType() {
    SQLNWToken token = GetToken();
    if (token < SQLNWTJoinTypeInner || token > SQLNWTJoinTypeFull)
        SQLAbort(sourceName, __LINE__, "Unexpected token %d", static_cast<int>(token));
    return static_cast<SQLJoinType>(token - SQLNWTJoinTypeInner);
}

SQLDateTimeField SQLTokenString::GetDateTimeField() {
    SQLNWToken token = GetToken();
    if (token < SQLNWTDateTimeYear || token > SQLNWTDateTimeSecond)
        SQLAbort(sourceName, __LINE__, "Unexpected token %d", static_cast<int>(token));
    return static_cast<SQLDateTimeField>(token - SQLNWTDateTimeYear);
}

void SQLTokenString::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    if (!logger.LogFlagIsSet(SQLLogger::Always)) return;
    // The trace also shows received bytes: an item cut by the end stops the walk.
    int savedOffset = readOffset;
    // The getters used below move the shared read offset, so the walk starts it at 0 and the saved
    // value is put back at the end.
    readOffset = 0;
    while (readOffset < length) {
        int type = *at(readOffset);
        int size = valueSize(type);
        if (type == SQLNWTmemory) size = 2;
        if (size == 0) {
            logger << "Unimplemented Log(SQLNWTTokenType) " << type << endl;
            // The length of an unknown item cannot be told, so the walk moves on one byte and
            // tries that as a type.
            ++readOffset;
            continue;
        }
        if (readOffset + 1 + size > length) break;
        switch (type) {
            case SQLNWTbs1:
                logger << "SQLNWTbs1 " << static_cast<int>(GetBs1()) << " ";
                break;
            case SQLNWTbs2:
                logger << "SQLNWTbs2 " << static_cast<int>(GetBs2()) << " ";
                break;
            case SQLNWTbs4:
                logger << "SQLNWTbs4 " << GetBs4() << " ";
                break;
            case SQLNWTbs8:
                logger << "SQLNWTbs8 " << GetBs8() << " ";
                break;
            case SQLNWTdouble:
                logger << "SQLNWTdouble " << GetDouble() << " ";
                break;
            case SQLNWTmemory: {
                // The length is peeked so that the whole item is checked before GetMemory hands
                // out a pointer to it.
                int len = (*at(readOffset + 1) << 8) | *at(readOffset + 2);
                if (readOffset + 3 + len > length) {
                    // The break below leaves only the switch; moving the offset to the end is what
                    // stops the loop.
                    readOffset = length;
                    break;
                }
                const char *bytes;
                unsigned short memoryLength;
                GetMemory(bytes, memoryLength);
                std::string text = printableBytes(reinterpret_cast<const unsigned char *>(bytes), memoryLength);
                logger << "SQLNWTmemory " << len << " '" << SQLString(text.c_str(), static_cast<unsigned>(text.size()))
                       << "' ";
                break;
            }
            case SQLNWTtoken: {
                SQLNWToken token = GetToken();
                logger << "SQLNWTtoken ";
                if (const char *name = SQLNWTokenName(token))
                    logger << name << " ";
                else
                    logger << "Unimplemented Log(SQLNWTToken) " << static_cast<int>(token) << endl;
                break;
            }
        }
    }
    logger << endl;
    readOffset = savedOffset;
}

void SQLTokenString::ConvertDataFormat(Bool swap, int fromFormat, int toFormat, Direction direction) {
    int offset = 0;
    while (offset < length) {
        int type = *at(offset);
        unsigned char *value = at(offset + 1);
        // An item cut by the end is left as it is.
        int size = type == SQLNWTmemory ? 2 : valueSize(type);
        // The test for size above 0 lets an unknown type pass on to the default case, which stops
        // the process because the start of the next item cannot be known.
        if (size > 0 && offset + 1 + size > length) break;
        switch (type) {
            case SQLNWTbs1:
                break;
            case SQLNWTbs2:
            case SQLNWTbs4:
            case SQLNWTbs8:
            case SQLNWTtoken:
                if (swap) reverseBytes(value, valueSize(type));
                break;
            case SQLNWTdouble:
                // Doubles depend on the two formats alone; swap has no effect on them.
                if (fromFormat != toFormat) al_convert_double(value, fromFormat, toFormat);
                break;
            case SQLNWTmemory: {
                auto bigEndianLength = [value] { return (value[0] << 8) | value[1]; };
                // The length must be read while its bytes are big-endian. Incoming 00 05 is read
                // as 5 and then swapped to 05 00; outgoing 05 00 is swapped to 00 05 first and
                // then read as 5. The other order would give 1280 and skip far too many bytes.
                int len = direction == Incoming ? bigEndianLength() : 0;
                if (swap) reverseBytes(value, 2);
                if (direction != Incoming) len = bigEndianLength();
                // Skips the content, which is never converted; the type byte and length field are
                // added after the switch.
                offset += len;
                break;
            }
            default:
                SQLAbort(sourceName, __LINE__, "Unexpected SQLNWTokenType %d", type);
        }
        offset += 1 + size;
    }
}
