// SQLString: allocation with slack, copying by length, byte equality.
#include "sql/Common/SQLString.h"

#include <cstring>

#include "mb/uxs.h"
#include "sql/Common/SQLCrc.h"

namespace {
// The EBCDIC conversions of the host platform; text is never EBCDIC here.
void toAsciiInPlace(char *) {}
void toEbcdicInPlace(char *) {}

// The longest prefix of at most limit bytes that ends between two UXS characters: a cut
// text that ended inside a four-byte character would no longer convert.
unsigned wholeCharacters(const char *text, unsigned limit) {
    unsigned end = 0;
    while (end < limit) {
        const unsigned next = end + (static_cast<unsigned char>(text[end]) == UXS_LEAD_BYTE ? 4 : 1);
        if (next > limit) break;
        end = next;
    }
    return end;
}
}  // namespace

SQLString::SQLString() : data(new char[kSlack]), capacity(kSlack), length(0) { data[0] = '\0'; }

SQLString::SQLString(const char *text, CharSet charSet)
    : SQLString(text, static_cast<unsigned>(std::strlen(text)), charSet) {}

SQLString::SQLString(const char *text, unsigned count, CharSet charSet)
    : data(new char[count + kSlack]), capacity(count + kSlack), length(count) {
    if (count > 0) std::memcpy(data, text, count);
    data[count] = '\0';
    if (charSet != 0) toAsciiInPlace(data);
}

SQLString::SQLString(unsigned reserve) : data(new char[reserve + kSlack]), capacity(reserve + kSlack), length(0) {
    data[0] = '\0';
}

// Copies by length, so a text with an embedded NUL keeps all its bytes.
SQLString::SQLString(const SQLString &other) : SQLString(other.data, other.length) {}

namespace {
// What a moved-from string holds: an empty text it does not own (capacity 0).
char emptyText[1] = {'\0'};
}  // namespace

// Takes the buffer over without allocating, so it cannot fail when memory has run out.
SQLString::SQLString(SQLString &&other) noexcept : data(other.data), capacity(other.capacity), length(other.length) {
    other.data = emptyText;
    other.capacity = 0;
    other.length = 0;
}

SQLString::~SQLString() { release(); }

// Only an allocated buffer (capacity above 0) is freed.
void SQLString::release() {
    if (capacity != 0) delete[] data;
}

void SQLString::Assign(const char *text, unsigned count) {
    if (count >= capacity) {
        char *grown = new char[count + kSlack];
        release();
        data = grown;
        capacity = count + kSlack;
    }
    std::memmove(data, text, count);
    data[count] = '\0';
    length = count;
}

SQLString SQLString::operator+(const SQLString &other) const {
    SQLString sum(length + other.length);
    std::memcpy(sum.data, data, length);
    std::memcpy(sum.data + length, other.data, other.length);
    sum.length = length + other.length;
    sum.data[sum.length] = '\0';
    return sum;
}

SQLString &SQLString::operator+=(const SQLString &other) {
    const unsigned total = length + other.length;
    if (total >= capacity) {
        char *grown = new char[total + kSlack];
        std::memcpy(grown, data, length);
        std::memcpy(grown + length, other.data, other.length);
        release();
        data = grown;
        capacity = total + kSlack;
    } else {
        std::memmove(data + length, other.data, other.length);
    }
    length = total;
    data[length] = '\0';
    return *this;
}

SQLString &SQLString::operator=(const SQLString &other) {
    if (this != &other) Assign(other.data, other.length);
    return *this;
}

Bool SQLString::operator==(const SQLString &other) const {
    return length == other.length && std::memcmp(data, other.data, length) == 0;
}

void SQLString::Print(char *buffer, unsigned size, CharSet charSet) const {
    if (size == 0) return;
    const unsigned count = length < size - 1 ? length : wholeCharacters(data, size - 1);
    std::memcpy(buffer, data, count);
    buffer[count] = '\0';
    if (charSet != 0) toEbcdicInPlace(buffer);
}

const char *SQLString::GetString(CharSet) const { return data; }

unsigned SQLString::Hash() const { return calc_crc(0, reinterpret_cast<const unsigned char *>(data), length); }
