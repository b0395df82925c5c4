// UTF-16 units and UTF-16 bytes: byte orders, surrogates, faulty sequences
// and their reports.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

constexpr int32_t cBig = UXS_CONVERT_BIG_ENDIAN;
constexpr int32_t cLittle = UXS_CONVERT_LITTLE_ENDIAN;
constexpr int32_t cNul = UXS_CONVERT_NUL_ENDS_INPUT;
// Comes from the compiler's predefined macros, so it describes the target machine and is fixed at
// compile time.
constexpr bool cMachineBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Capacity and result count UTF-8 bytes. The output column includes the terminator and the result
// does not: in the ModifiedUtf8 row the zero takes 2 bytes and the pair 3 + 3, which makes 8, and
// the closing C0 80 comes on top.
struct BytesCase {
  const char* name;
  Bytes input;  // UTF-16 bytes
  Call call;
  int result;
  std::vector<uint32_t> output;  // UTF-8
  int32_t inputUsed;
  int32_t charactersConverted;
  std::string report;  // "" for none, else "format|message"
};

class Utf16BytesToUtf8Test : public UxsTest, public ::testing::WithParamInterface<BytesCase> {};

// Format and message are compared together, so a changed template shows up even if the finished
// text stays the same. A row without a report demands that none arrived; a row with one demands
// exactly one, under the name of the function called.
TEST_P(Utf16BytesToUtf8Test, Converts) {
  const BytesCase& c = GetParam();
  const Outcome o = Convert(UXS(UxsConvertUtf16BytesToUtf8), c.input, c.call);
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
  EXPECT_EQ(o.inputUsed, c.inputUsed);
  EXPECT_EQ(o.charactersConverted, c.charactersConverted);
  if (c.report.empty()) {
    EXPECT_TRUE(Reports().empty());
  } else {
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].function, "UxsConvertUtf16BytesToUtf8");
    EXPECT_EQ(Reports()[0].format + "|" + Reports()[0].message, c.report);
  }
}

// The code point in a report is computed even from a faulty pair. For D83D 0041 it is 0x10000 +
// (0x3D << 10) + 0x41 = 0x1F441, with the low ten bits of the second unit used as if it were a low
// surrogate. When the input ends after the high surrogate, the dump shows 0000 for the missing
// unit, which gives 1F400, while inputUsed stays at 2. A NUL unit ends the input where a character
// may begin; after a high surrogate it is a fault.
const BytesCase cBytesCases[] = {
    {"BigEndian", {0x00, 0x41, 0x00, 0xE9}, {-2, -1, 8, cBig}, 3, {0x41, 0xC3, 0xA9, 0}, 4, 2, ""},
    {"LittleEndianReadsOtherUnits",
     {0x00, 0x41, 0x00, 0xE9},
     {-2, -1, 8, cLittle},
     6,
     {0xE4, 0x84, 0x80, 0xEE, 0xA4, 0x80, 0},
     4,
     2,
     ""},
    {"SurrogatePairIsOneCharacter",
     {0xD8, 0x3D, 0xDE, 0x00},
     {-2, -1, 8, cBig},
     4,
     {0xF0, 0x9F, 0x98, 0x80, 0},
     4,
     1,
     ""},
    {"NulUnitEndsTheInput", {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}, {-1, -1, 8, cBig | cNul}, 1, {0x41, 0}, 4, 1, ""},
    {"OddByteAtTheEnd",
     {0x00, 0x41, 0x00},
     {-2, -1, 8, cBig},
     -1,
     {0x41, 0},
     3,
     1,
     "Premature end of data: %s|Premature end of data: 00 (UTF-16 bytes)"},
    {"HighSurrogateThenNoLow",
     {0xD8, 0x3D, 0x00, 0x41},
     {-2, -1, 8, cBig},
     -1,
     {0},
     4,
     0,
     "Incorrectly terminated sequence: %s|Incorrectly terminated sequence: D83D0041 (UTF-16 U+01F441)"},
    {"LoneLowSurrogate",
     {0x00, 0x41, 0xDE, 0x00},
     {-2, -1, 8, cBig},
     -1,
     {0x41, 0},
     4,
     1,
     "Incorrectly terminated sequence: %s|Incorrectly terminated sequence: DE00 (UTF-16 U+DE00)"},
    {"HighSurrogateAtTheEnd",
     {0xD8, 0x3D},
     {-2, -1, 8, cBig},
     -1,
     {0},
     2,
     0,
     "Premature end of data: %s|Premature end of data: D83D0000 (UTF-16 U+01F400)"},
    {"HighSurrogateThenOneByte",
     {0xD8, 0x3D, 0xDE},
     {-2, -1, 8, cBig},
     -1,
     {0},
     3,
     0,
     "Premature end of data: %s|Premature end of data: D83DDE (UTF-16 bytes)"},
    {"NulInsideAPairIsNoEnd",
     {0xD8, 0x3D, 0x00, 0x00},
     {-2, -1, 8, cBig | cNul},
     -1,
     {0},
     4,
     0,
     "Incorrectly terminated sequence: %s|Incorrectly terminated sequence: D83D0000 (UTF-16 U+01F400)"},
    {"NoncharactersAreAccepted",
     {0xFF, 0xFE, 0xFF, 0xFF},
     {-2, -1, 8, cBig},
     6,
     {0xEF, 0xBF, 0xBE, 0xEF, 0xBF, 0xBF, 0},
     4,
     2,
     ""},
    {"ModifiedUtf8",
     {0x00, 0x00, 0xD8, 0x3D, 0xDE, 0x00},
     {-2, -1, 16, cBig | UXS_CONVERT_MODIFIED_UTF8},
     8,
     {0xC0, 0x80, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0xC0, 0x80},
     6,
     2,
     ""},
    {"MetaMaxPassesIntoUnicode", {0x00, 0x7F, 0xFF, 0xFD}, {-2, -1, 8, cBig}, 4, {0x7F, 0xEF, 0xBF, 0xBD, 0}, 4, 2, ""},
};

INSTANTIATE_TEST_SUITE_P(Utf16Bytes, Utf16BytesToUtf8Test, ::testing::ValuesIn(cBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxsTest, MachineOrderFollowsTheHost) {
  // Read as big-endian this is U+0041, one byte in UTF-8; as little-endian it is U+4100, three
  // bytes. The two outputs differ, so a wrong choice of order cannot pass unnoticed.
  const Bytes input{0x00, 0x41};
  const Outcome big = Convert(UXS(UxsConvertUtf16BytesToUtf8), input, {-2, -1, 8, cBig});
  const Outcome little = Convert(UXS(UxsConvertUtf16BytesToUtf8), input, {-2, -1, 8, cLittle});
  // With neither order bit set, or with both at once, the host's order applies.
  for (int32_t flags : {0, 3}) {
    const Outcome machine = Convert(UXS(UxsConvertUtf16BytesToUtf8), input, {-2, -1, 8, flags});
    EXPECT_EQ(machine.output, cMachineBig ? big.output : little.output) << flags;
  }
}

// Bytes are swapped inside each unit, so the high surrogate D800 still precedes DC00 in
// little-endian output. The result of 6 is 2 + 4 bytes without the terminator. The 6 bytes of
// input are 1 + 4 and the NUL, which is consumed but not counted as a character.
TEST_F(UxsTest, UxsToUtf16BytesInBothOrders) {
  struct Case {
    int32_t flags;
    std::vector<uint32_t> output;
  };
  const Case cases[] = {
      {cBig | cNul, {0x00, 0x41, 0xD8, 0x00, 0xDC, 0x00, 0x00, 0x00}},
      {cLittle | cNul, {0x41, 0x00, 0x00, 0xD8, 0x00, 0xDC, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const Outcome o =
        Convert(UXS(UxsConvertUxsToUtf16Bytes), Bytes{0x41, 0x9B, 0xC0, 0x80, 0x80, 0x00}, {-1, -1, 16, c.flags});
    EXPECT_EQ(o.result, 6);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.inputUsed, 6);
    EXPECT_EQ(o.charactersConverted, 2);
  }
}

// Flags 5 give big-endian output and let a NUL end the input, so no length is passed. The NUL
// counts in inputUsed: an empty string uses 1 byte, yields 0 and still gets its two-byte
// terminator. The 'C' behind a NUL is left unread.
TEST_F(UxsTest, NulEndedUxsToUtf16Bytes) {
  struct Case {
    Bytes input;
    int result;
    std::vector<uint32_t> output;
    int32_t inputUsed;
  };
  const Case cases[] = {
      {{'A', 0x00}, 2, {0x00, 0x41, 0x00, 0x00}, 2},
      {{'A', 'B', 0x00, 'C'}, 4, {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, 3},
      {{0x00}, 0, {0x00, 0x00}, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = Convert(UXS(UxsConvertUxsToUtf16Bytes), c.input, {-1, -1, 16, 5});
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.inputUsed, c.inputUsed);
  }
}

TEST_F(UxsTest, ProtocolStringsRoundTrip) {
  // Flags 5, as every string of the command protocol.
  const Bytes wire{0x00, 'z', 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0x25, 0x00, 0xF8, 0xE5, 0x00, 0x00};
  const Outcome uxs = Convert(UXS(UxsConvertUtf16BytesToUxs), wire, {-1, -1, 64, 5});
  // This is 1 + 4 + 4 + 4 + 1 + 1: 'z', three characters in the four-byte form, then U+2500 and
  // U+F8E5 as single bytes. ASSERT ends the test on a mismatch, since the way back would start
  // from a wrong text.
  ASSERT_EQ(uxs.result, 15);
  EXPECT_EQ(uxs.output, (std::vector<uint32_t>{'z', 0x9B, 0xBC, 0x81, 0xE9, 0x9B, 0xBC, 0xC1, 0xAC, 0x9B, 0xC3, 0xEC,
                                               0x80, 0x88, 0x90, 0}));
  // The terminator has to be copied too, because the call below passes length -1 and finds the end
  // by it.
  Bytes text(uxs.output.begin(), uxs.output.end());
  const Outcome back = Convert(UXS(UxsConvertUxsToUtf16Bytes), text, {-1, -1, 64, 5});
  // Seven units of two bytes each; the terminator completes the 16 bytes of wire.
  EXPECT_EQ(back.result, 14);
  EXPECT_EQ(back.output, Widen(wire));
}

TEST_F(UxsTest, Utf16UnitsToUtf8AndUxs) {
  // The four units are three characters. They take 1 + 4 + 3 bytes in UTF-8 but 1 + 4 + 1 in UXS,
  // where U+2500 has the single byte 0x88.
  const Units units{0x0041, 0xD83D, 0xDE00, 0x2500};
  const Outcome utf8 = Convert(UXS(UxsConvertUtf16ToUtf8), units, {-2, -1, 16, 0});
  EXPECT_EQ(utf8.result, 8);
  EXPECT_EQ(utf8.output, (std::vector<uint32_t>{0x41, 0xF0, 0x9F, 0x98, 0x80, 0xE2, 0x94, 0x80, 0}));
  const Outcome uxs = Convert(UXS(UxsConvertUtf16ToUxs), units, {-2, -1, 16, 0});
  EXPECT_EQ(uxs.result, 6);
  EXPECT_EQ(uxs.output, (std::vector<uint32_t>{0x41, 0x9B, 0xC3, 0xEC, 0x80, 0x88, 0}));
  const Outcome lone = Convert(UXS(UxsConvertUtf16ToUtf8), Units{0xDE00}, {-2, -1, 16, 0});
  EXPECT_EQ(lone.result, -1);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].function, "UxsConvertUtf16ToUtf8");
  EXPECT_EQ(Reports()[0].message, "Incorrectly terminated sequence: DE00 (UTF-16 U+DE00)");
}

// One unit is free after 0x41, enough for a high surrogate alone, but a pair is written whole or
// not at all. outputUsed still counts both halves: 1 + 2 = 3.
TEST_F(UxsTest, SurrogatePairNeedsTwoUnitsOfRoom) {
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16), Bytes{0x41, 0x9B, 0xC3, 0xEC, 0x80}, {-2, -1, 2, 0});
  EXPECT_EQ(o.result, -2);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{0x41}));
  EXPECT_EQ(o.outputUsed, 3);
}

}  // namespace
}  // namespace uxs_test

namespace uxs_test {
namespace {

// The rows call different functions, so the function is part of the row; its signature limits them
// to UTF-16 units in and bytes out.
struct UnitsCase {
  const char* name;
  int (*convert)(const uint16_t*, unsigned char*, UxsConversionSettings*);
  Units input;
  int32_t flags;
  int result;
  std::vector<uint32_t> output;
};

class Utf16UnitsTest : public UxsTest, public ::testing::WithParamInterface<UnitsCase> {};

// Rows with result -3 must not cause a report either: a replaced character shows in the result
// alone. A '?' does not by itself mean -3, as U+007F to native gives '?' with result 1 while
// U+0401 gives '?' with -3. U+00A4 also gives -3 but leaves a blank.
TEST_P(Utf16UnitsTest, Converts) {
  const UnitsCase& c = GetParam();
  const Outcome o = Convert(c.convert, c.input, {-2, -1, 16, c.flags});
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
  EXPECT_TRUE(Reports().empty());
}

// Resolved when the table is built, after the library is loaded by the first use.
const UnitsCase cUnitsCases[] = {
    {"PairToUtf8", UXS(UxsConvertUtf16ToUtf8), {0xD83D, 0xDE00}, 0, 4, {0xF0, 0x9F, 0x98, 0x80, 0}},
    {"PairToModifiedUtf8",
     UXS(UxsConvertUtf16ToUtf8),
     {0xD83D, 0xDE00},
     UXS_CONVERT_MODIFIED_UTF8,
     6,
     {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0xC0, 0x80}},
    {"NativeLacksTheCharacter", UXS(UxsConvertUtf16ToNative), {0x0401}, 0, -3, {'?', 0}},
    {"CodePageLacksARepertoireCharacter", UXS(UxsConvertUtf16ToNative), {0x00A4}, 0, -3, {' ', 0}},
    {"NativeLatin1", UXS(UxsConvertUtf16ToNative), {0x00E9, 0x20AC, 0x212B}, 0, 3, {0xE9, 0xA4, 0xC5, 0}},
    {"NativeSupplementary", UXS(UxsConvertUtf16ToNative), {0xD83D, 0xDE00}, 0, -3, {'?', 0}},
    {"NativeSingleByteMetaMax", UXS(UxsConvertUtf16ToNative), {0x007F}, 0, 1, {'?', 0}},
    {"LineDrawingToUxs", UXS(UxsConvertUtf16ToUxs), {0x2500}, 0, 1, {0x88, 0}},
    {"LineDrawingKeptToUxs",
     UXS(UxsConvertUtf16ToUxs),
     {0x2500},
     UXS_CONVERT_NO_LINE_DRAWING,
     4,
     {0x9B, 0xBC, 0xCA, 0x80, 0}},
    {"ReorderingFlagIgnored",
     UXS(UxsConvertUtf16ToUtf8),
     {0x0041, 0x00E9},
     UXS_CONVERT_NO_REORDERING,
     3,
     {0x41, 0xC3, 0xA9, 0}},
};

INSTANTIATE_TEST_SUITE_P(Units, Utf16UnitsTest, ::testing::ValuesIn(cUnitsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uxs_test
