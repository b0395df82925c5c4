// The conversions between bound variables and the row image, case by case of the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dbc/kfx_convert.h"
#include "qpd/qpd.h"

namespace {

// Checks how values move between native variables and the big-endian row image, using bind entries
// built by hand. Each entry puts its column at offset 2, so the expected bytes start at row + 2.
// system_to_independent writes the variable into the row and independent_to_system reads it back,
// both led by the entry's column and variable types. The tests share no state: each owns its row
// and variables.
kfx_bind_map entry(void *variable, int column_type, int variable_type, int count = 1, int size = 4) {
    kfx_bind_map e{};
    e.variable = variable;
    e.size = static_cast<uint16_t>(size);
    e.offset = 2;
    e.column_type = static_cast<uint8_t>(column_type);
    e.variable_type = static_cast<uint8_t>(variable_type);
    e.count = static_cast<uint8_t>(count);
    return e;
}

TEST(Conversion, IntegersCrossWidthsAsTheTableSays) {
    struct Case {
        const char *name;
        int column, variable;
        std::vector<unsigned char> row;  // the column's bytes at offset 2
        int64_t value;                   // the variable read back from those bytes
    } cases[] = {
        {"2-byte column into a 4-byte variable: sign-extended", DD_INT16, DD_INT32, {0xFF, 0xFE}, -2},
        {"1-byte column into a 2-byte variable: zero-extended", DD_BYTE, DD_INT16, {0xF0}, 0xF0},
        {"4-byte column into a 2-byte variable: the low 16 bits",
         DD_INT32,
         DD_INT16,
         {0x00, 0x01, 0x80, 0x01},
         static_cast<int16_t>(0x8001)},
        {"2-byte column into a 1-byte variable: the low byte", DD_INT16, DD_BYTE, {0x12, 0x34}, 0x34},
        {"4-byte column as is", DD_INT32, DD_INT32, {0x80, 0, 0, 1}, static_cast<int32_t>(0x80000001u)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char row[16] = {};
        std::memcpy(row + 2, c.row.data(), c.row.size());
        unsigned char variable[4] = {};
        kfx_bind_map e = entry(variable, c.column, c.variable);
        independent_to_system(&e, row);
        // The read must use the variable's own width and sign before widening to int64_t: 80 01
        // read as int16_t gives -32767, which is what the case expects, while a byte stays
        // unsigned.
        int64_t got = c.variable == DD_BYTE    ? variable[0]
                      : c.variable == DD_INT16 ? *reinterpret_cast<int16_t *>(variable)
                                               : *reinterpret_cast<int32_t *>(variable);
        EXPECT_EQ(got, c.value);
        // And back: the row takes the variable's value in the column's width.
        unsigned char again[16] = {};
        system_to_independent(&e, again);
        // Bytes are compared only for equal types, because narrowing loses data: 00 01 80 01 read
        // into two bytes keeps 0x8001, and the upper half cannot come back.
        if (c.column == c.variable) {
            EXPECT_EQ(std::memcmp(again + 2, c.row.data(), c.row.size()), 0);
        }
    }
}

TEST(Conversion, WideningIntoARowKeepsTheSign) {
    int16_t small = -3;
    unsigned char row[8] = {};
    // -3 is FFFD in two bytes and FFFFFFFD in four, so the added high bytes must be FF. A byte has
    // no sign: 0xF0 is 240 and gets a 00 in front.
    kfx_bind_map e = entry(&small, DD_INT32, DD_INT16);
    system_to_independent(&e, row);
    EXPECT_EQ(std::vector<unsigned char>(row + 2, row + 6), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFD}));
    unsigned char byte = 0xF0;
    kfx_bind_map b = entry(&byte, DD_INT16, DD_BYTE);
    system_to_independent(&b, row);
    EXPECT_EQ(row[2], 0x00);
    EXPECT_EQ(row[3], 0xF0);
}

TEST(Conversion, RealsCrossingWidthsAreRoundedToTheDomainsDecimals) {
    double value = 1.23456;
    unsigned char row[16] = {};
    kfx_bind_map e = entry(&value, DD_FLOAT, DD_DOUBLE);
    e.diga = 2;
    e.rn = 1;
    system_to_independent(&e, row);
    float stored;
    std::memcpy(&stored, row + 2, 4);
    EXPECT_FLOAT_EQ(stored, 1.23f);
    // The stored float is about 1.2300000191 when widened, so exact equality with 1.23 holds only
    // if reading rounds to two decimals again.
    double back = 0;
    e.variable = &back;
    independent_to_system(&e, row);
    EXPECT_DOUBLE_EQ(back, 1.23);
}

TEST(Conversion, ArraysAndStringsMoveElementByElement) {
    int32_t values[3] = {1, -1, 256};
    unsigned char row[32];
    // The 0xEE filling shows which bytes a conversion left alone. Three 2-byte elements take
    // row[2] to row[7], so row[8] must keep it.
    std::memset(row, 0xEE, sizeof row);
    kfx_bind_map e = entry(values, DD_INT16, DD_INT32, 3);
    system_to_independent(&e, row);
    EXPECT_EQ(std::vector<unsigned char>(row + 2, row + 8), (std::vector<unsigned char>{0, 1, 0xFF, 0xFF, 1, 0}));
    char text[6] = "abcde";
    kfx_bind_map s = entry(text, DD_STRING, DD_STRING, 1, 3);
    system_to_independent(&s, row);
    EXPECT_EQ(std::memcmp(row + 2, "abc", 3), 0);
    EXPECT_EQ(row[5], 0xFF);  // the entry's size only: the array's next byte stays
    EXPECT_EQ(row[8], 0xEE);
}

TEST(Conversion, WithoutBindsTheRowIsTheCallersOwn) {
    unsigned char row[8] = {};
    // With zero binds and no buffer the first argument comes back as the same pointer, so a caller
    // can hand over a finished row in place of a bind list.
    EXPECT_EQ(bind_to_buf(reinterpret_cast<kfx_bind_map *>(row), 0, nullptr), row);
}

}  // namespace
