// Dumps of faulty UTF-8 and UTF-16 sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/utft/CFormatted.h"

namespace {

TEST(UxsFormatted, Utf8Dumps) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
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
    EXPECT_EQ(std::string(CUtf8_Formatted(c.bytes.data(), static_cast<unsigned>(c.bytes.size())).text), c.text);
  }
}

TEST(UxsFormatted, Utf16Dumps) {
  EXPECT_STREQ(CUtf16_Formatted(0xD83D, 0x0041).text, "D83D0041 (UTF-16 U+01F441)");
  EXPECT_STREQ(CUtf16_Formatted(0xDE00).text, "DE00 (UTF-16 U+DE00)");
  EXPECT_STREQ(CUtf16_Formatted(0xDBFF, 0xDFFF).text, "DBFFDFFF (UTF-16 U+10FFFF)");
}

}  // namespace
