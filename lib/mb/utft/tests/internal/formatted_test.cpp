// Dumps of faulty UTF-8, UTF-16 and native sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/utft/CDbcs_Formatted.h"
#include "mb/utft/CDoubleByteConverters.h"
#include "mb/utft/CFormatted.h"

namespace {

// Each dump shows the raw bytes in hex, then the code point they would form, also when the
// sequence is faulty.
TEST(UxsFormatted, Utf8Dumps) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // Later bytes add their low six bits even if they are no continuation bytes: 0xE2, 0x28 gives 2
  // << 6 plus 0x28, U+00A8. Two three-byte surrogates join into one character. The escaped
  // question marks keep the compiler from reading a trigraph.
  const Case cases[] = {
      {{0x41}, "41 (UTF-8 U+0041)"},
      {{0xC0, 0x80}, "C080 (UTF-8 U+0000)"},
      {{0x80, 0x41}, "8041 (UTF-8 U+0001)"},
      {{0xE2, 0x82, 0x00}, "E28200 (UTF-8 U+2080)"},
      {{0xE2, 0x28}, "E228 (UTF-8 U+00A8)"},
      {{0xF0, 0x9F, 0x98, 0x00}, "F09F9800 (UTF-8 U+01F600)"},
      {{0xFF, 0x80, 0x80, 0x80, 0x80}, "FF80808080 (UTF-8 U+?\?\?\?\?\?)"},
      {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, "EDA0BDEDB880 (UTF-8 U+01F600)"},
  };
  for (const Case& c : cases) {
    // The string copies the text while the temporary that holds it still exists.
    EXPECT_EQ(std::string(CUtf8_Formatted(c.bytes.data(), static_cast<unsigned>(c.bytes.size())).text), c.text);
  }
}

TEST(UxsFormatted, Utf16Dumps) {
  // The second unit is not a low surrogate, yet its low ten bits are used: 0x10000 + (0x3D << 10)
  // + 0x41 is U+1F441.
  EXPECT_STREQ(CUtf16_Formatted(0xD83D, 0x0041).text, "D83D0041 (UTF-16 U+01F441)");
  EXPECT_STREQ(CUtf16_Formatted(0xDE00).text, "DE00 (UTF-16 U+DE00)");
  EXPECT_STREQ(CUtf16_Formatted(0xDBFF, 0xDFFF).text, "DBFFDFFF (UTF-16 U+10FFFF)");
}

TEST(UxsFormatted, NativeDumpsNameTheCharactersConverter) {
  const CDbcs_Converter* euc = &CKanjiEuc_Converter::cSingleton;
  EXPECT_STREQ(CDbcs_Formatted(0x8F, euc).text, "8F (Kanji EUC: Japanese)");
  EXPECT_STREQ(CDbcs_Formatted(CDbcs_Pair{0xA1, 0x20, euc}).text, "A120 (Kanji EUC: Japanese)");
  // A pair that no converter read.
  EXPECT_STREQ(CDbcs_Formatted(CDbcs_Pair{0xA1, 0x20, nullptr}).text, "A120 (Unspecified DBCS)");
  EXPECT_STREQ(CDbcs_Formatted(0x80, nullptr).text, "80 (Unspecified DBCS)");
  // The longest dump fits whole.
  const std::string longest = CDbcs_Formatted(CDbcs_Pair{0xB0, 0xA1, &CSimplifiedChinese_Converter::cSingleton}).text;
  EXPECT_EQ(longest, "B0A1 (CP936 / GB2312-80: Simplified Chinese)");
  // The length depends on the converter's description, so a new wording there changes it.
  EXPECT_EQ(longest.size(), 44u);
}

}  // namespace
