// Native text of the single-byte converters into Unicode and UXS.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// The result is the length in bytes without the terminator, or a negative code; the expected
// output does include the terminator. For a result of -3 the output is still given, since the
// conversion goes on with a replacement.
struct NativeCase {
  const char* name;
  const char* converter;
  Bytes input;
  int32_t flags;
  int result;
  std::vector<uint32_t> utf8;  // terminator included
};

class NativeToUtf8Test : public UxsTest, public ::testing::WithParamInterface<NativeCase> {};

// The converter is looked up by name and made current before the conversion, which takes no
// converter argument of its own. The error handler must stay silent even in the cases that end
// with -3: a byte without a character is a matter of the result, not a reported error.
TEST_P(NativeToUtf8Test, Converts) {
  const NativeCase& c = GetParam();
  UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)(c.converter));
  const Outcome o = Convert(UXS(UxsConvertNativeToUtf8), c.input, {-2, -1, 16, c.flags});
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.utf8);
  EXPECT_TRUE(Reports().empty());
}

// In Latin1Bytes 0xA4 becomes the euro sign, E2 82 AC, so the lengths 1 + 2 + 3 + 2 give 8, while
// CP1252 keeps 0xA4 as U+00A4 and has the euro at 0x80. The modified form writes NUL as C0 80, and
// the terminator takes that form too: four bytes of output, but a result of 2. In the Thai case
// the bytes mean U+0E01, U+0E48, U+0E38; the marks have classes 107 and 103, so U+0E38 moves
// forward.
const NativeCase cNativeCases[] = {
    {"Latin1Bytes", "ISO88591", {'A', 0xE9, 0xA4, 0xFF}, 0, 8, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xC3, 0xBF, 0}},
    {"C1ByteHasNoCharacter", "ISO88591", {0x80}, 0, -3, {0xE2, 0x9A, 0xA0, 0}},
    {"CodePage1252Extensions",
     "CP1252",
     {0x80, 0xA4, 0x82, 0x9F},
     0,
     10,
     {0xE2, 0x82, 0xAC, 0xC2, 0xA4, 0xE2, 0x80, 0x9A, 0xC5, 0xB8, 0}},
    {"CodePage1252Undefined", "CP1252", {0x81}, 0, -3, {0xE2, 0x9A, 0xA0, 0}},
    {"NulEndsTheInput", "ISO88591", {'A', 0x00, 'B'}, UXS_CONVERT_NUL_ENDS_INPUT, 1, {0x41, 0}},
    {"NulIsConvertedModified", "ISO88591", {0x00}, UXS_CONVERT_MODIFIED_UTF8, 2, {0xC0, 0x80, 0xC0, 0x80}},
    {"Iso88597Alpha", "ISO88597", {'a', 0xE1}, 0, 3, {0x61, 0xCE, 0xB1, 0}},
    // Combining marks leave in canonical order (lower class first), or as they came under flag bit 8.
    {"ThaiMarksReordered",
     "CP874",
     {0xA1, 0xE8, 0xD8, 'x'},
     0,
     10,
     {0xE0, 0xB8, 0x81, 0xE0, 0xB8, 0xB8, 0xE0, 0xB9, 0x88, 'x', 0}},
    {"ThaiMarksAsTheyCame",
     "CP874",
     {0xA1, 0xE8, 0xD8, 'x'},
     UXS_CONVERT_NO_REORDERING,
     10,
     {0xE0, 0xB8, 0x81, 0xE0, 0xB9, 0x88, 0xE0, 0xB8, 0xB8, 'x', 0}},
    {"HebrewPointsReordered", "CP1255", {0xF9, 0xC8, 0xC0}, 0, 6, {0xD7, 0xA9, 0xD6, 0xB0, 0xD6, 0xB8, 0}},
    {"HebrewPointsAsTheyCame",
     "CP1255",
     {0xF9, 0xC8, 0xC0},
     UXS_CONVERT_NO_REORDERING,
     6,
     {0xD7, 0xA9, 0xD6, 0xB8, 0xD6, 0xB0, 0}},
    {"ArabicMarksReordered", "CP1256", {0xC8, 0xF8, 0xF3}, 0, 6, {0xD8, 0xA8, 0xD9, 0x8E, 0xD9, 0x91, 0}},
    {"ArabicMarksAsTheyCame",
     "CP1256",
     {0xC8, 0xF8, 0xF3},
     UXS_CONVERT_NO_REORDERING,
     6,
     {0xD8, 0xA8, 0xD9, 0x91, 0xD9, 0x8E, 0}},
    {"Iso88596MarksReorderedBeforeTheNextLetter",
     "ISO88596",
     {0xC8, 0xF1, 0xEE, 0xC8},
     0,
     8,
     {0xD8, 0xA8, 0xD9, 0x8E, 0xD9, 0x91, 0xD8, 0xA8, 0}},
};

// The name of the case becomes part of the test name, so it must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Native, NativeToUtf8Test, ::testing::ValuesIn(cNativeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxsTest, NativeToUtf16AndUtf16Bytes) {
  UXS(UxsSetCurrentConverterIndex)(4);
  const Outcome units = Convert(UXS(UxsConvertNativeToUtf16), Bytes{0x80, 'a'}, {-2, -1, 8, 0});
  EXPECT_EQ(units.result, 2);
  EXPECT_EQ(units.output, (std::vector<uint32_t>{0x20AC, 0x61, 0}));
  // For the byte form the capacity and the result count bytes, not units: two characters give 4,
  // and the terminator is two zero bytes. Flag 1 puts the high byte first, 20 AC for U+20AC.
  const Outcome bytes = Convert(UXS(UxsConvertNativeToUtf16Bytes), Bytes{0x80, 'a'}, {-2, -1, 8, 1});
  EXPECT_EQ(bytes.result, 4);
  EXPECT_EQ(bytes.output, (std::vector<uint32_t>{0x20, 0xAC, 0x00, 0x61, 0, 0}));
}

// With the UTF-T mode on, characters outside ASCII are written as sequences of their code point;
// with it off, as codes that depend on the converter. The mode handler is global and is set anew
// for each case.
TEST_F(UxsTest, NativeToUxsInBothModes) {
  struct Case {
    const char* converter;
    bool utft;
    Bytes input;
    int result;
    std::vector<uint32_t> uxs;
  };
  // With the mode on, U+20AC is 9B BC C1 AC: 0x41 * 0x80 + 0x2C. With it off, CP1252 turns 0x80
  // into the single byte A4, and its own 0xA4 needs a four-byte sequence, so three input bytes
  // give 1 + 4 + 4 = 9. A byte without a character becomes U+26A0 in the first mode and '?' in the
  // second, with -3 in both.
  const Case cases[] = {
      {"ISO88591", true, {'A', 0xE9, 0x7F}, 6, {'A', 0x9B, 0xBC, 0x81, 0xE9, 0x7F, 0}},
      {"ISO88591", false, {'A', 0xE9, 0xA4}, 3, {'A', 0xE9, 0xA4, 0}},
      {"CP1252", false, {0x80, 0xA4, 0x82}, 9, {0xA4, 0x9B, 0x9C, 0x9D, 0x64, 0x9B, 0x9C, 0x9D, 0x42, 0}},
      {"CP1252", true, {0x80}, 4, {0x9B, 0xBC, 0xC1, 0xAC, 0}},
      {"ISO88591", true, {0x80}, -3, {0x9B, 0xBC, 0xCD, 0xA0, 0}},
      {"ISO88591", false, {0x80}, -3, {'?', 0}},
  };
  for (const Case& c : cases) {
    UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)(c.converter));
    UXS(UxsSetUtftModeHandler)(c.utft ? UtftOn : UtftOff);
    const Outcome o = Convert(UXS(UxsConvertNativeToUxs), c.input, {-2, -1, 16, 0});
    EXPECT_EQ(o.result, c.result) << c.converter << " " << c.utft;
    EXPECT_EQ(o.output, c.uxs) << c.converter << " " << c.utft;
  }
  // Without a handler the result is the same as with the mode on. The converter is still ISO88591
  // from the last case above.
  UXS(UxsSetUtftModeHandler)(nullptr);
  const Outcome defaultMode = Convert(UXS(UxsConvertNativeToUxs), Bytes{0xE9}, {-2, -1, 16, 0});
  EXPECT_EQ(defaultMode.output, (std::vector<uint32_t>{0x9B, 0xBC, 0x81, 0xE9, 0}));
}

TEST_F(UxsTest, NativeRoundTripThroughUxs) {
  UXS(UxsSetUtftModeHandler)(UtftOff);
  for (UxsConverterIndex current : {0, 4}) {
    UXS(UxsSetCurrentConverterIndex)(current);
    Bytes native;
    for (int b = 0xA0; b <= 0xFF; ++b) native.push_back(static_cast<uint8_t>(b));
    // 96 bytes go in, and even at four bytes for each of them 384 would fit into 512. No
    // terminator is asked for, because the output is fed straight back as text.
    const Outcome uxs = Convert(UXS(UxsConvertNativeToUxs), native, {-2, -1, 512, UXS_CONVERT_NO_TERMINATOR});
    // A replaced character would give a negative result, and comparing the way back would then be
    // pointless.
    ASSERT_GE(uxs.result, 0);
    const Bytes text(uxs.output.begin(), uxs.output.end());
    const Outcome back = Convert(UXS(UxsConvertUxsToNative), text, {-2, -1, 512, UXS_CONVERT_NO_TERMINATOR});
    EXPECT_EQ(back.result, static_cast<int>(native.size())) << int{current};
    EXPECT_EQ(back.output, Widen(native)) << int{current};
  }
}

}  // namespace
}  // namespace uxs_test
