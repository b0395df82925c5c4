// Fetch answers decoded into cells and printed as sqlite3 -box prints a table.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "box_table.h"
#include "fetch_answer.h"
#include "request_encoder.h"

using namespace zamo_client;

namespace {

// Builds the element of a real: 'r', then the eight bytes of the double's bit pattern with the
// most significant first. 2.5 has the pattern 0x4004000000000000, so the element is 'r', 40, 04
// and six zero bytes.
std::string real(double value) {
    std::string out = "r";
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
    return out;
}

std::string integerElement(std::int32_t value) { return RequestEncoder().integer(value).data(); }

// Takes the kind character off the source first, because readCell expects it as an argument and
// reads only the rest of the element from the decoder.
Cell decodeOne(const std::string &element) {
    StringSource source(element);
    ReplyDecoder decoder(source);
    return readCell(decoder, decoder.readChar());
}

// The numeric flag is true for integers, longs, reals and the two 't' kinds, and false for NULL,
// text, dates, raw bytes and lists. 1LL << 40 does not fit in 32 bits, so it must keep its full
// width. A whole real keeps its ".0", and 'u' counts seconds from 1970 in UTC.
TEST(FetchCells, EveryKindOfValue) {
    struct Case {
        std::string element;
        std::string text;
        bool numeric;
    } cases[] = {
        {"-", "NULL", false},
        {integerElement(-42), "-42", true},
        {RequestEncoder().longValue(1LL << 40).data(), "1099511627776", true},
        {real(2.5), "2.5", true},
        {real(10.0), "10.0", true},
        {real(-0.1), "-0.1", true},
        {RequestEncoder().string("Zoë €").data(), "Zoë €", false},
        {"d" + integerElement(2006) + integerElement(1) + integerElement(2), "2006-01-02", false},
        {"u" + RequestEncoder().longValue(1151755200).data(), "2006-07-01 12:00:00", false},
        {"u" + RequestEncoder().longValue(0).data(), "1970-01-01 00:00:00", false},
        {"td" + integerElement(3), "3", true},
        {"ts" + RequestEncoder().longValue(90).data(), "90", true},
        {"w" + integerElement(3) + std::string("\x0a\x10\xff", 3), "0A10FF", false},
        {"w" + integerElement(0), "", false},
        {"a:" + RequestEncoder().string("+31 20").data() + ":-:" + RequestEncoder().string("x").data() + ".",
         "[+31 20, NULL, x]", false},
        {"a.", "[]", false},
    };
    for (const Case &c : cases) {
        Cell cell = decodeOne(c.element);
        EXPECT_EQ(cell.text, c.text) << printableBytes(c.element);
        EXPECT_EQ(cell.numeric, c.numeric) << printableBytes(c.element);
    }
    // These are an unknown kind, a 't' followed by neither 'd' nor 's', and a list with a comma
    // where the next ':' or the closing '.' belongs.
    for (const char *broken : {"x", "tq", "a:-,"})
        EXPECT_THROW(decodeOne(broken), ProtocolError) << printableBytes(broken);
}

TEST(FetchReply, RowsThenTheEndOrAnError) {
    const std::string name = RequestEncoder().string("Jansen").data();
    // A ':' opens a row and another ':' opens each of its cells; '.' ends the row and one more '.'
    // ends the rows. After the comma, '!' with a boolean tells whether the end of data is reached.
    StringSource full("::" + integerElement(1) + ":" + name + ".::" + integerElement(2) + ":-..,!bf;");
    ReplyDecoder decoder(full);
    FetchBatch batch = readFetchReply(decoder);
    // Must be an ASSERT: the lines below index into rows and would run past its end if one were
    // missing.
    ASSERT_EQ(batch.rows.size(), 2u);
    EXPECT_EQ(batch.rows[0][1].text, "Jansen");
    EXPECT_EQ(batch.rows[1][1].text, "NULL");
    EXPECT_FALSE(batch.endOfData);
    EXPECT_FALSE(batch.error);
    // The closing ';' has to be consumed too, or the next reply on the same stream would start one
    // byte early.
    EXPECT_TRUE(full.atEnd());

    StringSource last(".,!bt;");
    ReplyDecoder end(last);
    EXPECT_TRUE(readFetchReply(end).endOfData);

    // An error can follow rows that already arrived. The batch then keeps the row and also carries
    // the error, sent as message, state and code in that order.
    StringSource failed("::" + integerElement(1) + "..,?" + RequestEncoder().string("Lost").data() +
                        RequestEncoder().string("08006").data() + integerElement(522) + ";");
    ReplyDecoder error(failed);
    batch = readFetchReply(error);
    EXPECT_EQ(batch.rows.size(), 1u);
    ASSERT_TRUE(batch.error);
    EXPECT_EQ(batch.error->sqlState, "08006");
    EXPECT_EQ(batch.error->code, 522);
}

TEST(BoxTable, PrintsAsSqliteBoxWithNumbersRight) {
    const std::vector<Row> rows = {
        {{"1", true}, {"Jansen", false}, {"2.5", true}, {"NULL", false}},
        {{"12345", true}, {"Zoë", false}, {"10.0", true}, {"[a, b]", false}},
    };
    // A column is as wide as its widest cell or heading, counted in characters: "Zoë" takes three
    // places although it has four bytes. Headings are centred with an odd blank going to the
    // right, so "c" in a width of 4 gets one blank before it and two after it, besides the border
    // padding.
    EXPECT_EQ(formatBox({"a", "bbbbbbbbb", "c", "d"}, rows),
              "┌───────┬───────────┬──────┬────────┐\n"
              "│   a   │ bbbbbbbbb │  c   │   d    │\n"
              "├───────┼───────────┼──────┼────────┤\n"
              "│     1 │ Jansen    │  2.5 │ NULL   │\n"
              "│ 12345 │ Zoë       │ 10.0 │ [a, b] │\n"
              "└───────┴───────────┴──────┴────────┘\n"
              "(2 rows)\n");
    EXPECT_EQ(formatBox({"name"}, {{{"x", false}}}),
              "┌──────┐\n"
              "│ name │\n"
              "├──────┤\n"
              "│ x    │\n"
              "└──────┘\n"
              "(1 row)\n");
    // Without rows the width comes from the heading alone, and the rule under the headings is
    // still printed.
    EXPECT_EQ(formatBox({"n"}, {}),
              "┌───┐\n"
              "│ n │\n"
              "├───┤\n"
              "└───┘\n"
              "(0 rows)\n");
}

}  // namespace
