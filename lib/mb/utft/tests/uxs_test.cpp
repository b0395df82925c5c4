// UXS decoding (classes, LDC, code features, UTF-T, faulty sequences) and
// encoding in UTF-T and classic form with ISO 8859-1 current.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// The result counts UTF-16 units; -3 tells that a character was replaced, here by U+26A0, and -1
// that a sequence was faulty. The report column is the whole message.
struct DecodeCase {
  const char* name;
  Bytes input;  // UXS
  int result;
  Units output;        // UTF-16, terminator included
  std::string report;  // message of the one report, "" for none
};

class UxsDecodeTest : public UxsTest, public ::testing::WithParamInterface<DecodeCase> {};

// Rows with -3 have an empty report column, so a character without an equivalent must pass
// unreported, while a broken sequence must be reported once.
TEST_P(UxsDecodeTest, ToUtf16) {
  const DecodeCase& c = GetParam();
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16), c.input, {-2, -1, 16, 0});
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, Widen(c.output));
  if (c.report.empty()) {
    EXPECT_TRUE(Reports().empty());
  } else {
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].function, "UxsConvertUxsToUtf16");
    EXPECT_EQ(Reports()[0].message, c.report);
  }
}

// In the UTF-T rows the low seven bits of the three bytes after 0x9B form one 21-bit number, and
// the code point is that number less 0xF0000. For 9B BC 81 E9 this is (0x3C << 14) + (0x01 << 7) +
// 0x69 = 0xF00E9, so U+00E9. Zero and surrogates reached this way are replaced, not treated as
// faults. A lead byte at the end and a lead byte before a zero both dump as 9B00: in the first the
// 00 is filler, in the second a byte that was read.
const DecodeCase cDecodeCases[] = {
    {"Ascii", {'A', 0x7F}, 2, {0x41, 0x7F, 0}, ""},
    {"LineDrawing", {0x80, 0x88, 0x8A}, 3, {0x250C, 0x2500, 0x253C, 0}, ""},
    {"CodeFeature", {0x8B, 0x90, 0x9A}, 3, {0xF8E0, 0xF8E5, 0xF8EF, 0}, ""},
    {"HighAsciiThroughLatin1", {0xE9, 0xA4, 0xFF}, 3, {0x00E9, 0x20AC, 0x00FF, 0}, ""},
    {"HighAsciiWithoutCharacter", {0x9C, 'A'}, -3, {0x26A0, 0x41, 0}, ""},
    {"UtftBmp", {0x9B, 0xBC, 0x81, 0xE9, 0x9B, 0xBF, 0xFF, 0xFF}, 2, {0x00E9, 0xFFFF, 0}, ""},
    {"UtftOnlyLowSevenBitsCount", {0x9B, 0xBC, 0x01, 0x69}, 1, {0x00E9, 0}, ""},
    {"UtftSupplementary", {0x9B, 0xC0, 0x80, 0x80, 0x9B, 0xFF, 0xFF, 0xFF}, 4, {0xD800, 0xDC00, 0xDBFF, 0xDFFF, 0}, ""},
    {"UtftZeroHasNoEquivalent", {0x9B, 0xBC, 0x80, 0x80}, -3, {0x26A0, 0}, ""},
    {"UtftSurrogateHasNoEquivalent", {0x9B, 0xBF, 0xB0, 0x80, 0x9B, 0xBF, 0xBF, 0xFF}, -3, {0x26A0, 0x26A0, 0}, ""},
    {"UnassignedSelector", {0x9B, 0x22, 0x41, 0x41}, -3, {0x26A0, 0}, ""},
    {"NonIsoForm",
     {0x9B, 0x9C, 0x9D, 0x64, 0x9B, 0x9C, 0x9D, 0x4E, 0x9B, 0x9C, 0x9D, 0x65},
     3,
     {0x00A4, 0x017D, 0x0490, 0},
     ""},
    {"NonIsoEmptyPayload", {0x9B, 0x9C, 0x9D, 0x40}, -3, {0x26A0, 0}, ""},
    {"NonIsoPayloadPastTheTable", {0x9B, 0x9C, 0x9D, 0xD9, 0x9B, 0x9C, 0x9D, 0xFF}, -3, {0x26A0, 0x26A0, 0}, ""},
    {"NonIsoPayloadBelowTheTable", {0x9B, 0x9C, 0x9D, 0x21, 0x9B, 0x9C, 0x9D, 0x3F}, -3, {0x26A0, 0x26A0, 0}, ""},
    {"NonIsoNeedsBothSelectorBytes", {0x9B, 0x9C, 0x9E, 0x64}, -3, {0x26A0, 0}, ""},
    {"LeadAloneAtTheEnd", {'A', 0x9B}, -1, {0x41, 0}, "Premature end of data: 9B00 (UXS)"},
    {"ThreeBytesAtTheEnd", {0x9B, 0x21, 0xB0}, -1, {0}, "Premature end of data: 9B21B000 (UXS)"},
    {"ZeroAfterTheLead", {'A', 0x9B, 0x00, 'B'}, -1, {0x41, 0}, "Incorrectly terminated sequence: 9B00 (UXS)"},
    {"ZeroInTheLastByte", {0x9B, 0xBC, 0x81, 0x00}, -1, {0}, "Incorrectly terminated sequence: 9BBC8100 (UXS)"},
};

INSTANTIATE_TEST_SUITE_P(Decode, UxsDecodeTest, ::testing::ValuesIn(cDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The zero is the third byte of a character here, not the start of one, so it cannot end the
// input. It is among the 3 bytes used, and 0x41 behind it is left unread.
TEST_F(UxsTest, ZeroInsideAFourByteCharacterIsAnErrorEvenWhenNulEndsInput) {
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf8), Bytes{0x9B, 0x21, 0x00, 0x41}, {-1, -1, 8, 4});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.inputUsed, 3);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].message, "Incorrectly terminated sequence: 9B2100 (UXS)");
}

TEST_F(UxsTest, PrematureEndCountsTheConsumedBytes) {
  // The length is passed as a plain 2. The lone lead byte counts as used although no character
  // came of it, and the 0x41 before it stays converted and terminated.
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf8), Bytes{0x41, 0x9B}, {2, -1, 8, 0});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{0x41, 0}));
  EXPECT_EQ(o.inputUsed, 2);
  EXPECT_EQ(o.charactersConverted, 1);
}

// Modified UTF-8 writes a zero character as C0 80 and also ends the text with C0 80, so in the
// last row the bytes alone do not tell data from terminator.
TEST_F(UxsTest, UxsToUtf8Forms) {
  struct Case {
    Bytes input;
    int32_t flags;
    std::vector<uint32_t> output;
  };
  const Case cases[] = {
      {{0x9B, 0xBC, 0x81, 0xE9}, 0, {0xC3, 0xA9, 0}},
      {{0x9B, 0xC3, 0xEC, 0x80}, 0, {0xF0, 0x9F, 0x98, 0x80, 0}},
      {{0x9B, 0xC3, 0xEC, 0x80}, UXS_CONVERT_MODIFIED_UTF8, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0xC0, 0x80}},
      {{0x00, 0x41}, UXS_CONVERT_MODIFIED_UTF8, {0xC0, 0x80, 0x41, 0xC0, 0x80}},
  };
  for (const Case& c : cases) {
    const Outcome o = Convert(UXS(UxsConvertUxsToUtf8), c.input, {-2, -1, 16, c.flags});
    EXPECT_EQ(o.output, c.output);
    // Rules out a replacement (-3) as well as a fault or lack of room.
    EXPECT_GE(o.result, 0);
  }
}

// The budget is in characters, not bytes: 1 lets in the whole four-byte sequence and stops before
// 0x41.
TEST_F(UxsTest, BudgetCountsAFourByteCharacterOnce) {
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16), Bytes{0x9B, 0x21, 0x30, 0x21, 0x41}, {-2, 1, 8, 0});
  EXPECT_EQ(o.inputUsed, 4);
  EXPECT_EQ(o.charactersConverted, 1);
}

// The same UXS bytes can give different native bytes depending on current: 9B 9C 9D 64 becomes a
// blank with result -3 under index 0, but 0xA4 under index 4.
struct NativeCase {
  const char* name;
  Bytes input;  // UXS
  UxsConverterIndex current;
  int result;
  std::vector<uint32_t> output;
};

class UxsToNativeTest : public UxsTest, public ::testing::WithParamInterface<NativeCase> {};

TEST_P(UxsToNativeTest, Converts) {
  const NativeCase& c = GetParam();
  // This must come before the conversion, which takes its native character set from the current
  // index. Setting it for each row also keeps a row from depending on the one run before it.
  UXS(UxsSetCurrentConverterIndex)(c.current);
  const Outcome o = Convert(UXS(UxsConvertUxsToNative), c.input, {-2, -1, 16, 0});
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
}

// A high UXS byte is not simply copied into another character set: under index 4, 0xA4 means
// U+20AC and becomes 0x80. Index 0 has two replacements, both with -3: a blank for the code page
// character 9B 9C 9D 64, and '?' for the other rows that find no native form.
const NativeCase cNativeCases[] = {
    {"UtftToLatin1Byte", {0x9B, 0xBC, 0x81, 0xE9}, 0, 1, {0xE9, 0}},
    {"HighAsciiIsItsOwnByte", {0xE9, 0x7F}, 0, 2, {0xE9, 0x7F, 0}},
    {"EuroAtIsoA4", {0x9B, 0xBC, 0xC1, 0xAC}, 0, 1, {0xA4, 0}},
    {"LineDrawingLacksALatin1Form", {0x88}, 0, -3, {'?', 0}},
    {"SupplementaryHasNoNativeForm", {0x9B, 0xC3, 0xEC, 0x80}, 0, -3, {'?', 0}},
    {"CodePageCharacterMissingFromIsoIsABlank", {0x9B, 0x9C, 0x9D, 0x64}, 0, -3, {' ', 0}},
    {"CodePage1252TakesItsOwnBytes",
     {0x9B, 0x9C, 0x9D, 0x64, 0xA4, 0x9B, 0x9C, 0x9D, 0x42},
     4,
     3,
     {0xA4, 0x80, 0x82, 0}},
    {"UnassignedSelectorIsReplaced", {0x9B, 0x22, 0x41, 0x41}, 0, -3, {'?', 0}},
    {"NonIsoPayloadOutsideTheTableIsReplaced", {0x9B, 0x9C, 0x9D, 0xD9, 0x9B, 0x9C, 0x9D, 0x21}, 0, -3, {'?', '?', 0}},
};

INSTANTIATE_TEST_SUITE_P(Native, UxsToNativeTest, ::testing::ValuesIn(cNativeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The utft member chooses between two forms of the same text: U+00E9 is 9B BC 81 E9 when it is
// true and the single byte E9 when it is false.
struct EncodeCase {
  const char* name;
  Units input;  // UTF-16
  bool utft;
  int32_t flags;
  int result;
  std::vector<uint32_t> output;  // UXS, terminator included
};

class UxsEncodeTest : public UxsTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(UxsEncodeTest, FromUtf16) {
  const EncodeCase& c = GetParam();
  // The library learns the mode through a handler, so a function is installed instead of a flag
  // being passed, and it has to be in place before Convert runs.
  UXS(UxsSetUtftModeHandler)(c.utft ? UtftOn : UtftOff);
  const Outcome o = Convert(UXS(UxsConvertUtf16ToUxs), c.input, {-2, -1, 16, c.flags});
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
}

// In classic form U+00A4 cannot be the byte 0xA4, which already means U+20AC, so it takes the four
// bytes 9B 9C 9D 64. With UXS_CONVERT_NO_LINE_DRAWING, U+2500 loses its single byte 0x88: UTF-T
// writes 9B BC CA 80, and the classic form, having no place for it, gives '?' with -3. U+007F and
// U+FFFD also become '?', yet the result stays 2.
const EncodeCase cEncodeCases[] = {
    {"UtftForm", {0x00E9, 0x20AC}, true, 0, 8, {0x9B, 0xBC, 0x81, 0xE9, 0x9B, 0xBC, 0xC1, 0xAC, 0}},
    {"UtftSupplementary", {0xDBFF, 0xDFFF}, true, 0, 4, {0x9B, 0xFF, 0xFF, 0xFF, 0}},
    {"ClassicLatin1Byte", {0x00E9, 0x20AC}, false, 0, 2, {0xE9, 0xA4, 0}},
    {"ClassicCodePageCharacter", {0x00A4, 0x201A}, false, 0, 8, {0x9B, 0x9C, 0x9D, 0x64, 0x9B, 0x9C, 0x9D, 0x42, 0}},
    {"ClassicFoldedAngstrom", {0x212B}, false, 0, 1, {0xC5, 0}},
    {"ClassicMissingCharacter", {0x0401}, false, 0, -3, {'?', 0}},
    {"ClassicSupplementary", {0xD83D, 0xDE00}, false, 0, -3, {'?', 0}},
    {"LineDrawingBothModes", {0x2500, 0x250C, 0x253C}, true, 0, 3, {0x88, 0x80, 0x8A, 0}},
    {"LineDrawingKeptAsUnicode", {0x2500}, true, UXS_CONVERT_NO_LINE_DRAWING, 4, {0x9B, 0xBC, 0xCA, 0x80, 0}},
    {"LineDrawingKeptClassicIsMissing", {0x2500}, false, UXS_CONVERT_NO_LINE_DRAWING, -3, {'?', 0}},
    {"CodeFeatureClassic", {0xF8E5}, false, 0, 1, {0x90, 0}},
    {"MetaMaxDefaults", {0x007F, 0xFFFD}, true, 0, 2, {'?', '?', 0}},
    {"AsciiAsItself", {'a', 0x0000, 'b'}, true, 0, 3, {'a', 0, 'b', 0}},
};

INSTANTIATE_TEST_SUITE_P(Encode, UxsEncodeTest, ::testing::ValuesIn(cEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uxs_test
