// The SQL engine's own string: owned UXS bytes with a length, a terminating NUL
// and ten bytes of slack so that short appends need no new allocation.
#pragma once

#include <cstdint>

#include "sql/include/SQLBasicTypes.h"

class SQLString {
public:
    // The engine's own character set, or EBCDIC (a no-op on this platform).
    enum CharSet : int { Native = 0, Ebcdic = 1 };

    SQLString();
    SQLString(const char *text, CharSet charSet = Native);
    SQLString(const char *text, unsigned length, CharSet charSet = Native);
    explicit SQLString(unsigned reserve);
    SQLString(const SQLString &other);
    SQLString(SQLString &&other) noexcept;
    ~SQLString();

    SQLString operator+(const SQLString &other) const;
    SQLString &operator+=(const SQLString &other);
    SQLString &operator=(const SQLString &other);
    Bool operator==(const SQLString &other) const;

    // Copies at most size - 1 bytes and always NUL-terminates the buffer; a text cut to fit
    // ends before a four-byte character that does not fit whole.
    void Print(char *buffer, unsigned size, CharSet charSet = Native) const;
    const char *GetString(CharSet charSet = Native) const;
    unsigned Length() const { return length; }
    unsigned Capacity() const { return capacity; }
    unsigned Hash() const;

private:
    static constexpr unsigned kSlack = 10;
    void Assign(const char *text, unsigned count);
    void release();

    char *data;
    uint32_t capacity;
    uint32_t length;
};
