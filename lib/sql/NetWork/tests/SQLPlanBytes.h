// Expected plan bytes written item by item, independently of SQLTokenString, and the hex
// form of a token string to compare them with.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sql/NetWork/SQLTokenString.h"

namespace planbytes {

// Two upper-case digits per byte, with a space before each byte but the first. When n is 0 the
// result is the empty string.
inline std::string Hex(const unsigned char *p, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", p[i]);
        out += b;
    }
    return out;
}

inline std::string Hex(const SQLTokenString &t) {
    const char *bytes = nullptr;
    int n = 0;
    t.GetString(bytes, n);
    return Hex(reinterpret_cast<const unsigned char *>(bytes), n);
}

// Writes the type byte, then the low size bytes of v with the most significant first: Item(3, 1,
// 4) gives "03 00 00 00 01". The buffer holds nine bytes, so size must not exceed 8.
inline std::string Item(int type, unsigned long long v, int size) {
    unsigned char b[9];
    b[0] = static_cast<unsigned char>(type);
    for (int i = 0; i < size; ++i) b[1 + i] = static_cast<unsigned char>(v >> (8 * (size - 1 - i)));
    return Hex(b, size + 1);
}
inline std::string T(int code) { return Item(7, static_cast<unsigned>(code), 2); }
inline std::string B1(int v) { return Item(1, static_cast<unsigned long long>(v), 1); }
// A negative value is sign-extended and then cut to its low two bytes, so B2(-1) gives "02 FF FF".
inline std::string B2(int v) { return Item(2, static_cast<unsigned long long>(v), 2); }
inline std::string B4(int v) { return Item(3, static_cast<unsigned long long>(static_cast<unsigned>(v)), 4); }
inline std::string B8(long long v) { return Item(4, static_cast<unsigned long long>(v), 8); }
// Copying the bits into an integer lets Item shift them out high byte first: 1.0 starts "05 3F
// F0".
inline std::string D(double v) {
    unsigned long long bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return Item(5, bits, 8);
}
inline std::string M(const std::string &bytes) {
    std::string head = Item(6, bytes.size(), 2);
    // Without this test an empty item would end in a stray space.
    if (!bytes.empty())
        head += " " + Hex(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    return head;
}
inline std::string Seq(std::initializer_list<std::string> items) {
    std::string out;
    for (const std::string &i : items) out += (out.empty() ? "" : " ") + i;
    return out;
}

}  // namespace planbytes
