// Converter catalogue: names, binary search, the current converter and the
// questions answered about it.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

TEST_F(UxsTest, FindConverterByExactName) {
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {{"ISO88591", 0},  {"BIG5", 1},       {"WANSUNG", 28}, {"CP874", 11},
                        {"ISO8859B", 23}, {"CP1252", 4},     {"JOHAB", 25},   {"iso88591", 29},
                        {"", 29},         {"ISO885911", 29}, {"CP12", 29},    {"ZZZ", 29}};
  for (const Case& c : cases) EXPECT_EQ(UXS(UxsFindConverter)(c.name), c.index) << c.name;
  EXPECT_EQ(UXS(UxsGetConverterCount)(), 29);
  for (int i = 0; i < 29; ++i) {
    const UxsConverterIndex index = static_cast<UxsConverterIndex>(i);
    EXPECT_EQ(UXS(UxsFindConverter)(UXS(UxsGetConverterName)(index)), index) << i;
  }
}

TEST_F(UxsTest, SetCurrentConverterReturnsThePreviousIndex) {
  EXPECT_EQ(UXS(UxsSetCurrentConverterIndex)(4), 0);
  EXPECT_EQ(UXS(UxsSetCurrentConverterIndex)(200), 4);
  EXPECT_EQ(UXS(UxsGetCurrentConverterIndex)(), 0);
  EXPECT_EQ(UXS(UxsSetCurrentConverterIndex)(26), 0);
  EXPECT_STREQ(UXS(UxsGetCurrentConverterName)(), "KANJIEUC");
  EXPECT_STREQ(UXS(UxsGetCurrentConverterDescription)(), "Kanji EUC: Japanese");
  EXPECT_EQ(UXS(UxsSetCurrentConverterIndex)(29), 26);
  EXPECT_STREQ(UXS(UxsGetCurrentConverterName)(), "ISO88591");
}

TEST_F(UxsTest, NamesAndDescriptions) {
  EXPECT_STREQ(UXS(UxsGetConverterName)(29), "unknown");
  EXPECT_STREQ(UXS(UxsGetConverterDescription)(255), "unknown");
  EXPECT_STREQ(UXS(UxsGetConverterDescription)(16), "CP936 / GB2312-80: Simplified Chinese");
  EXPECT_STREQ(UXS(UxsGetConverterDescription)(15), UXS(UxsGetConverterDescription)(1));
  EXPECT_STREQ(UXS(UxsGetConverterDescription)(0), "ISO8859-1: Latin1");
  EXPECT_STREQ(UXS(UxsGetConverterDescription)(4), "CP1252 to ISO8859-1: Latin1");
}

TEST_F(UxsTest, AttributesOfTheCurrentConverter) {
  struct Case {
    const char* name;
    int width;
    int ccsid;
    int multibyte;
  };
  const Case cases[] = {{"CP1252", 1, 37, 0},   {"SHIFTJIS", 2, 5035, 1}, {"BIG5", 2, 937, 1},
                        {"ISO88597", 1, 37, 0}, {"JOHAB", 2, 933, 1},     {"ISO88591", 1, 37, 0}};
  for (const Case& c : cases) {
    UXS(UxsSetCurrentConverterIndex)(UXS(UxsFindConverter)(c.name));
    EXPECT_EQ(UXS(UxsGetWidthOfAmbiguousEastAsianWidth)(), c.width) << c.name;
    EXPECT_EQ(UXS(UxsGetEbcdicCCSID)(), c.ccsid) << c.name;
    EXPECT_EQ(UXS(UxsIsMultibyte)(), c.multibyte) << c.name;
  }
}

TEST_F(UxsTest, HighAsciiCompatibility) {
  UXS(UxsSetCurrentConverterIndex)(4);  // CP1252
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(0), 1);
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(4), 1);
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(17), 0);
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(200), 1);  // compared with entry 0
  UXS(UxsSetCurrentConverterIndex)(0);
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(4), 1);
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(2), 0);
  UXS(UxsSetCurrentConverterIndex)(27);  // SHIFTJIS
  EXPECT_EQ(UXS(UxsIsHighAsciiCompatible)(27), 0);
}

TEST_F(UxsTest, CollatingPointIsSharedByARepertoire) {
  EXPECT_EQ(UXS(UxsGetMaximallyCollatingSingleByteUxsPoint)(), 0x5A);
  UXS(UxsSetCurrentConverterIndex)(4);
  EXPECT_EQ(UXS(UxsSetMaximallyCollatingSingleByteUxsPoint)(0xFE), 0xFE);
  EXPECT_EQ(UXS(UxsGetMaximallyCollatingSingleByteUxsPoint)(), 0xFE);
  UXS(UxsSetCurrentConverterIndex)(0);
  EXPECT_EQ(UXS(UxsGetMaximallyCollatingSingleByteUxsPoint)(), 0xFE);
  UXS(UxsSetMaximallyCollatingSingleByteUxsPoint)(0x5A);
}

TEST_F(UxsTest, CleanNativeWithASingleByteConverter) {
  unsigned char text[] = {0x41, 0x81, 0xFF, 0x20, 0x00, 0x90};
  EXPECT_EQ(UXS(UxsCleanNative)(text, 6), 0);
  EXPECT_EQ(text[1], 0x81);
  EXPECT_EQ(UXS(UxsCleanNative)(text, 0), 0);
}

TEST_F(UxsTest, LegacyWidthWithLatin1) {
  EXPECT_EQ(UXS(UxsWcLegacyWidth)(0xE9), 1);
  EXPECT_EQ(UXS(UxsWcLegacyWidth)(0x9BBD9C80), 1);  // U+4E00 lacks a Latin1 form: width of '?'
  EXPECT_EQ(UXS(UxsWcLegacyWidth)(0x9BC08080), 1);
}

}  // namespace
}  // namespace uxs_test

namespace uxs_test {
namespace {

// Kept in one test: the probe remembers the index found last across calls.
TEST_F(UxsTest, FindUxsProbesTheCodePages) {
  auto find = UXS(UxsFindUxs);
  EXPECT_EQ(find(0x9BC08080, 4), -1);  // beyond the BMP, no search
  EXPECT_EQ(find(0x41, 4), 4);         // ASCII survives every round trip: the hint
  EXPECT_EQ(find(0xE9, 0), 4);         // the index found last is tried first
  EXPECT_EQ(find(0x9BBC8881, 4), 1);   // U+0401: BIG5 is the first in the scan that carries it
  EXPECT_EQ(find(0xE9, 26), 0);        // the hint fails, the scan finds ISO88591
  EXPECT_EQ(find(0x9BBCC1AC, 2), 0);   // U+20AC in UTF-T, no round trip
  EXPECT_EQ(find(0x9B9C9D64, 4), 4);   // U+00A4 travels as 9B 9C 9D 64 in CP1252 only
  EXPECT_EQ(find(0x9B9C9D64, 0), 4);

  UXS(UxsSetCurrentConverterIndex)(26);
  UXS(UxsSetUtftModeHandler)(UtftOn);
  EXPECT_EQ(find(0x9B9C9D40, 0), -1);
  EXPECT_EQ(UXS(UxsGetCurrentConverterIndex)(), 26);
  EXPECT_EQ(UXS(UxsGetUtftModeHandler)(), &UtftOn);
  EXPECT_EQ(UXS(UxsGetConversionErrorHandler)(), &RecordError);
  EXPECT_TRUE(Reports().empty());  // failing probes stay silent
}

}  // namespace
}  // namespace uxs_test
