// Layout of the pattern step code: one opcode byte and its operands per operation. The low
// two bits of an opcode say how often it repeats: 1 zero or more times, 3 a count {n,m}
// whose two bytes follow the operands (m = 255: no maximum).
#pragma once

#include <cstddef>
#include <cstdint>

namespace yy {

enum StepOp : unsigned char {
    STEP_GROUP_START = 2,  // group number
    STEP_CHAR = 4,         // 1 byte, or the 4 bytes of a four-byte character
    STEP_ANY = 8,
    STEP_BYTE_CLASS = 12,  // 32-byte bitmap; bit 0 set: four-byte characters match
    STEP_END_OF_TEXT = 20,
    STEP_SUCCESS = 22,
    STEP_GROUP_END = 24,    // group number
    STEP_BACKREF = 36,      // group number
    STEP_RANGE_CLASS = 40,  // count (4 bytes), byte length (4 bytes), (first, last) pairs
    STEP_NEGATED_RANGE_CLASS = 44,
    STEP_ANCHOR = 64,  // first byte only: match at the start of the text
};

constexpr unsigned char STEP_STAR = 1;
constexpr unsigned char STEP_COUNT = 3;
constexpr unsigned char STEP_REPEAT_MASK = 3;
constexpr int STEP_NO_MAXIMUM = 255;
// A count without maximum takes at most this many characters beyond its minimum.
constexpr int STEP_OPEN_COUNT_LIMIT = 20000;
constexpr int STEP_GROUPS = 9;
constexpr size_t BYTE_CLASS_SIZE = 32;
constexpr unsigned char UXS_LEAD = 0x9B;

inline uint32_t read_be32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void write_be32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// A character of step code or text: 1 byte, or 4 bytes when it starts with 0x9B.
inline uint32_t step_char(const unsigned char *p, int *length) {
    if (p[0] == 0x9B) {
        *length = 4;
        return read_be32(p);
    }
    *length = 1;
    return p[0];
}

// Bytes of an operation's operands (the repeat bytes of a count excluded).
size_t step_operand_length(const unsigned char *op);

}  // namespace yy
