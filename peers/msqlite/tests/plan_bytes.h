// Writes plan items for the tests: a type byte, then the big-endian value.
#pragma once
#include "sql/NetWork/SQLNWToken.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace msqlite {

// Builds plan byte streams by chained calls: the writers append to one vector and return the
// object itself, so items stand in the order of the calls. One routine writes the type byte and
// the value, the typed writers choose its type and width, and the expression helpers put a token
// before its operands.
struct PlanBytes {
    std::vector<uint8_t> bytes;

    PlanBytes &raw(uint8_t type, uint64_t v, int n) {
        bytes.push_back(type);
        // Writes the low n bytes of v, highest first: v = 0x0102 with n = 2 appends 01, then 02.
        for (int i = n - 1; i >= 0; --i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    PlanBytes &tok(uint16_t code) { return raw(SQLNWTtoken, code, 2); }
    PlanBytes &bs1(int8_t v) { return raw(SQLNWTbs1, uint8_t(v), 1); }
    PlanBytes &bs2(int16_t v) { return raw(SQLNWTbs2, uint16_t(v), 2); }
    PlanBytes &bs4(int32_t v) { return raw(SQLNWTbs4, uint32_t(v), 4); }
    PlanBytes &bs8(int64_t v) { return raw(SQLNWTbs8, uint64_t(v), 8); }
    PlanBytes &real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return raw(SQLNWTdouble, bits, 8);
    }
    PlanBytes &mem(const std::string &s) {
        raw(SQLNWTmemory, s.size(), 2);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Value expressions.
    PlanBytes &i(int32_t v) { return tok(SQLNWTVEIntegerConst).bs4(v); }
    PlanBytes &r(double v) { return tok(SQLNWTVERealConst).real(v); }
    PlanBytes &s(const std::string &v) { return tok(SQLNWTVEStringConst).mem(v); }
    // The level goes out before the column, the reverse of the parameter order.
    PlanBytes &col(int16_t c, int16_t level = 0) { return tok(SQLNWTVEColRef).bs2(level).bs2(c); }
    PlanBytes &null() { return tok(SQLNWTNull); }
    PlanBytes &append(const PlanBytes &o) {
        bytes.insert(bytes.end(), o.bytes.begin(), o.bytes.end());
        return *this;
    }
};

}  // namespace msqlite
