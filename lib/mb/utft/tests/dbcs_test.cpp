// Double-byte code pages through the exports: native text to classic UXS and
// back, UXS four-byte forms to Unicode, replacements, cleaning and widths.
#include "mb/utft/tests/UxsTestLibrary.h"

namespace uxs_test {
namespace {

enum class EWay { NativeToUxs, UxsToNative, UxsToUtf16, Utf16ToUxs, Utf16ToNative };

struct TDbcsCase {
  const char* name;
  const char* converter;
  EWay way;
  std::vector<uint32_t> input;  // bytes or UTF-16 units
  int result;
  std::vector<uint32_t> output;  // including the terminator
};

class UxsDbcsTest : public UxsTest, public ::testing::WithParamInterface<TDbcsCase> {};

TEST_P(UxsDbcsTest, Converts) {
  const TDbcsCase& c = GetParam();
  UXS(UxsSetUtftModeHandler)(UtftOff);
  const UxsConverterIndex index = UXS(UxsFindConverter)(c.converter);
  ASSERT_LT(index, 29);
  UXS(UxsSetCurrentConverterIndex)(index);
  const Bytes bytes(c.input.begin(), c.input.end());
  const Units units(c.input.begin(), c.input.end());
  const Call call{-2, -1, 16, 0};
  Outcome o;
  switch (c.way) {
    case EWay::NativeToUxs:
      o = Convert(UXS(UxsConvertNativeToUxs), bytes, call);
      break;
    case EWay::UxsToNative:
      o = Convert(UXS(UxsConvertUxsToNative), bytes, call);
      break;
    case EWay::UxsToUtf16:
      o = Convert(UXS(UxsConvertUxsToUtf16), bytes, call);
      break;
    case EWay::Utf16ToUxs:
      o = Convert(UXS(UxsConvertUtf16ToUxs), units, call);
      break;
    case EWay::Utf16ToNative:
      o = Convert(UXS(UxsConvertUtf16ToNative), units, call);
      break;
  }
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
}

const TDbcsCase cDbcsCases[] = {
    // Native to classic UXS: the selector and the code (7-bit JIS for Japanese).
    {"KanjiEucToJis", "KANJIEUC", EWay::NativeToUxs, {0xB0, 0xA1}, 4, {0x9B, 0x21, 0x30, 0x21, 0}},
    {"ShiftJisToJis", "SHIFTJIS", EWay::NativeToUxs, {0x88, 0x9F}, 4, {0x9B, 0x21, 0x30, 0x21, 0}},
    {"HalfWidthKatakana", "SHIFTJIS", EWay::NativeToUxs, {0xB1}, 4, {0x9B, 0x23, 0x21, 0xB1, 0}},
    {"Cp932IbmCodeAsNec", "CP932", EWay::NativeToUxs, {0xFA, 0x40}, 4, {0x9B, 0x21, 0x7C, 0x71, 0}},
    {"Korean", "CP949", EWay::NativeToUxs, {0xB0, 0xA1}, 4, {0x9B, 0x31, 0xB0, 0xA1, 0}},
    {"Johab", "JOHAB", EWay::NativeToUxs, {0x88, 0x61}, 4, {0x9B, 0x32, 0x88, 0x61, 0}},
    {"SimplifiedChinese", "GB2312", EWay::NativeToUxs, {0xB0, 0xA1}, 4, {0x9B, 0x25, 0xB0, 0xA1, 0}},
    {"TraditionalChinese", "BIG5", EWay::NativeToUxs, {0xA4, 0x40}, 4, {0x9B, 0x27, 0xA4, 0x40, 0}},
    // And back, into each Japanese code page's own codes.
    {"JisToShiftJis", "SHIFTJIS", EWay::UxsToNative, {0x9B, 0x21, 0x30, 0x21}, 2, {0x88, 0x9F, 0}},
    {"JisToKanjiEuc", "KANJIEUC", EWay::UxsToNative, {0x9B, 0x21, 0x30, 0x21}, 2, {0xB0, 0xA1, 0}},
    {"JisToCp932", "CP932", EWay::UxsToNative, {0x9B, 0x21, 0x7C, 0x71}, 2, {0xEE, 0xEF, 0}},
    {"KatakanaToKanjiEuc", "KANJIEUC", EWay::UxsToNative, {0x9B, 0x23, 0x21, 0xB1}, 2, {0x8E, 0xB1, 0}},
    {"KoreanUnderChinese", "CP936", EWay::UxsToNative, {0x9B, 0x31, 0xB0, 0xA1}, -3, {'?', 0}},
    {"HangulUnderJohab", "JOHAB", EWay::UxsToNative, {0x9B, 0x31, 0xB0, 0xA1}, 2, {0x88, 0x61, 0}},
    // Four-byte forms mean the same character whatever the current converter.
    {"JisToUnicode", "ISO88591", EWay::UxsToUtf16, {0x9B, 0x21, 0x30, 0x21}, 1, {0x4E9C, 0}},
    {"Big5ToUnicode", "CP1252", EWay::UxsToUtf16, {0x9B, 0x27, 0xA1, 0xC2}, 1, {0x203E, 0}},
    {"GbkToUnicode", "CP949", EWay::UxsToUtf16, {0x9B, 0x25, 0xB0, 0xA1}, 1, {0x554A, 0}},
    {"EmptyKoreanCode", "CP949", EWay::UxsToUtf16, {0x9B, 0x31, 0xA2, 0xE6}, -3, {0x26A0, 0}},
    // Unicode into a Japanese locale: what the repertoire lacks is the middle dot.
    {"MissingIsTheMiddleDot", "KANJIEUC", EWay::Utf16ToUxs, {0x00E9}, -3, {0x9B, 0x21, 0x21, 0x26, 0}},
    {"FoldedAngstrom", "CP932", EWay::Utf16ToNative, {0x212B}, 2, {0x81, 0xF0, 0}},
    {"NotEncodedAsCompatibility", "CP932", EWay::Utf16ToNative, {0x2252}, 2, {0x81, 0xE0, 0}},
    {"EuroIsNotDoubleByte", "CP936", EWay::Utf16ToNative, {0x20AC}, -3, {'?', 0}},
    {"ShiftJisReplacement", "SHIFTJIS", EWay::Utf16ToNative, {0x00E9}, -3, {0x81, 0x45, 0}},
    {"Cp1255DoubleLowLine", "CP1255", EWay::Utf16ToNative, {0x2017}, 1, {0xDF, 0}},
};

INSTANTIATE_TEST_SUITE_P(Dbcs, UxsDbcsTest, ::testing::ValuesIn(cDbcsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxsTest, CleanNativeBlanksBrokenPairs) {
  UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)("SHIFTJIS"));
  unsigned char text[] = {0x41, 0x81, 0x7F, 0x82, 0x20, 0x82, 0xA0, 0};
  EXPECT_EQ(UXS(UxsCleanNative)(text, 7), 2);
  EXPECT_EQ(Bytes(text, text + 7), (Bytes{0x41, 0x20, 0x7F, 0x20, 0x20, 0x82, 0xA0}));
  unsigned char cut[] = {0x41, 0x81, 0x40};
  EXPECT_EQ(UXS(UxsCleanNative)(cut, 2), 2);
  EXPECT_EQ(cut[1], 0x20);
  unsigned char nul[] = {0x41, 0x00, 0x81, 0x7F};  // nothing after a NUL is looked at
  EXPECT_EQ(UXS(UxsCleanNative)(nul, 4), 0);
  EXPECT_EQ(nul[2], 0x81);
  UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)("KANJIEUC"));
  unsigned char euc[] = {0x8F, 0x41};
  EXPECT_EQ(UXS(UxsCleanNative)(euc, 2), 1);
  EXPECT_EQ(euc[0], 0x20);
}

TEST_F(UxsTest, LegacyWidthsFollowTheCurrentCodePage) {
  auto width = UXS(UxsWcLegacyWidth);
  UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)("KANJIEUC"));
  EXPECT_EQ(width(0x9B212122), 2);
  EXPECT_EQ(width(0x9B2321B1), 1);
  EXPECT_EQ(width(0x9BBD9C80), 2);
  EXPECT_EQ(width(0x9BC08080), 1);
  UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)("SHIFTJIS"));
  EXPECT_EQ(width(0xE9), 2);  // no code in the code page: the width of the middle dot
  EXPECT_EQ(width(0x41), 1);  // an ASCII byte is no point of the single-byte table
  UXS(UxsSetCurrentConverterIndex)(0);
  EXPECT_EQ(width(0x9BBD9C80), 1);
}

}  // namespace
}  // namespace uxs_test

namespace uxs_test {
namespace {

// A faulty native sequence is reported once, dumped with its converter's description.
TEST_F(UxsTest, FaultyDoubleByteSequencesNameTheirConverter) {
  struct Case {
    const char* converter;
    Bytes input;
    const char* dump;
  };
  const Case cases[] = {
      {"KANJIEUC", {0x8F, 0x41}, "8F (Kanji EUC: Japanese)"},
      {"KANJIEUC", {0xA1, 0x20}, "A120 (Kanji EUC: Japanese)"},
      {"GB2312", {0x81, 0x7F}, "817F (CP936 / GB2312-80: Simplified Chinese)"},
      {"CP950", {0x87, 0x40}, "87 (CP950 / BIG5: Traditional Chinese)"},
  };
  for (const Case& c : cases) {
    Reports().clear();
    UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)(c.converter));
    const Outcome o = Convert(UXS(UxsConvertNativeToUtf16), c.input, {-2, -1, 8, 0});
    EXPECT_EQ(o.result, -1) << c.dump;
    ASSERT_EQ(Reports().size(), 1u) << c.dump;
    EXPECT_NE(Reports()[0].message.find(c.dump), std::string::npos) << Reports()[0].message;
  }
}

}  // namespace
}  // namespace uxs_test

namespace uxs_test {
namespace {

// The probe needs the same UXS form back: a JIS character is found in the
// first Japanese code page of the scan, a Korean one in the first Korean one.
TEST_F(UxsTest, FindUxsFindsTheScriptOfAFourByteForm) {
  auto find = UXS(UxsFindUxs);
  EXPECT_EQ(find(0x9B212122, 0), UXS(UxsFindConverter)("CP932"));
  EXPECT_EQ(find(0x9B31B0A1, 0), UXS(UxsFindConverter)("CP949"));
  EXPECT_EQ(find(0x9B328861, 0), UXS(UxsFindConverter)("CP1361"));
  EXPECT_EQ(find(0x9B27A440, 0), UXS(UxsFindConverter)("BIG5"));
  EXPECT_EQ(find(0x9B25B0A1, 26), UXS(UxsFindConverter)("CP936"));
  EXPECT_EQ(UXS(UxsGetCurrentConverterIndex)(), 0);
}

}  // namespace
}  // namespace uxs_test
