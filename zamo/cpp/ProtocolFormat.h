// The bytes of the command protocol: element tags, markers and limits.
// All numbers are big-endian; text is UTF-16BE on the wire and UXS inside.
#pragma once

#include <cstdint>

namespace protocol {

// Element tags; the tag is the first byte of an element.
constexpr char kInteger = 'i';  // 'i' + 4 bytes signed
constexpr char kLong = 'l';     // 'l' + 8 bytes signed
constexpr char kBoolean = 'b';  // 'b' + 't' or 'f'
constexpr char kTrue = 't';
constexpr char kFalse = 'f';
constexpr char kString = 's';     // 's' + integer element N + 2*N bytes UTF-16BE, no terminator
constexpr char kReal = 'r';       // 'r' + 8 bytes IEEE 754 double
constexpr char kDate = 'd';       // 'd' + integer elements year, month (1-12), day
constexpr char kTimestamp = 'u';  // 'u' + long element, seconds since 1970
constexpr char kInterval = 't';   // 't' 'd' + integer element (days), 't' 's' + long element (seconds)
constexpr char kIntervalDays = 'd';
constexpr char kIntervalSeconds = 's';
constexpr char kRaw = 'w';    // 'w' + integer element L + L bytes
constexpr char kArray = 'a';  // 'a' + per element ':' value, then '.'

// Single-byte markers.
constexpr char kSuccess = '!';
constexpr char kError = '?';  // '?' + string message + string SQLSTATE + integer code
constexpr char kEnd = ';';    // end of a reply and of a request
constexpr char kComma = ',';
constexpr char kNextInList = ':';
constexpr char kEndOfList = '.';
constexpr char kAbsent = '-';   // absent optional value, SQL NULL
constexpr char kPresent = '+';  // present optional value (written in column descriptions)

// The only protocol version GetVersion and Init accept.
constexpr std::int32_t kProtocolVersion = 3;

// Largest string count the reader accepts: its UXS form needs 4*N+1 bytes and the
// converter's settings are 32-bit, so a larger count cannot be a real string.
constexpr std::int64_t kMaxStringUnits = (INT32_MAX - 1) / 4;

// Type letters of column and parameter descriptions, by SQLType code.
struct TypeLetters {
    int sqlType;
    const char *letters;
};
constexpr TypeLetters kTypeLetters[] = {
    {1, "i"},    // INTEGER
    {2, "s"},    // STRING
    {4, "r"},    // REAL
    {8, "d"},    // DATE
    {16, "u"},   // TIMESTAMP
    {32, "td"},  // INTERVAL_DAYS
    {64, "ts"},  // INTERVAL_SECONDS
    {256, "w"},  // RAW
};

}  // namespace protocol
