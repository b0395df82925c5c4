// The character tables: catalogue counts and round trips, the Latin1 and
// non-ISO repertoires, code page 1252, and the combining-mark searches.
#include <gtest/gtest.h>

#include <set>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CUxs_Converter.h"
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

namespace {

// PointToUnicode gives 0 for an empty point, so this counts occupied points, not distinct
// characters.
int CharacterCount(const CRuntimeRepertoire& repertoire, int points) {
  int count = 0;
  for (int p = 0; p < points; ++p) count += repertoire.PointToUnicode(static_cast<uint16_t>(p)) != 0;
  return count;
}

TEST(UxsCatalogue, EveryEntryIsADistinctCharacterThatMapsBack) {
  ASSERT_EQ(CRuntimeCatalog::sCatalogSize, 36081u);
  EXPECT_EQ(CRuntimeCatalog::sCatalogToUnicode[0], 0x2018);
  std::set<uint16_t> seen;
  for (uint32_t k = 0; k < CRuntimeCatalog::sCatalogSize; ++k) {
    const uint16_t u = CRuntimeCatalog::sCatalogToUnicode[k];
    EXPECT_GE(u, 0xA0);
    EXPECT_TRUE(seen.insert(u).second) << std::hex << u;
    EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(u), k);
  }
  // The lookup table consists of whole blocks of 16, the first of which stands for code points
  // without an entry and must stay empty.
  EXPECT_EQ(CRuntimeCatalog::sUnicodeToCatalogSize % 16, 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CRuntimeCatalog::sUnicodeToCatalog[i], cNoCatalogIndex);
}

TEST(UxsCatalogue, LookupsOutsideTheCatalogue) {
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x0041), cNoCatalogIndex);
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x0000), cNoCatalogIndex);
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x0085), cNoCatalogIndex);
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0xFA2E), cNoCatalogIndex);
  // A value beyond 16 bits must be refused and not cut down, which would look up U+F600 instead.
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x1F600), cNoCatalogIndex);
  // Both code points share one index, so the Angstrom sign comes back from the catalogue as
  // U+00C5.
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x212B), CRuntimeCatalog::UnicodeToCatalog(0x00C5));
  EXPECT_LE(CRuntimeCatalog::UnicodeToCatalog(0x00A0), 122);
  EXPECT_LE(CRuntimeCatalog::UnicodeToCatalog(0x20AC), 122);
  EXPECT_EQ(CRuntimeCatalog::CatalogToUnicode(cNoCatalogIndex), 0u);
}

TEST(UxsRepertoire, Latin1) {
  const CRuntimeRepertoire& latin1 = sRuntimeRepertoire_Latin1;
  EXPECT_EQ(CharacterCount(latin1, 165), 123);
  EXPECT_EQ(latin1.FirstCatalogIndex(), 0);
  EXPECT_EQ(latin1.LastCatalogIndex(), 122);
  EXPECT_EQ(latin1.PointToUnicode(36), 0x20AC);
  EXPECT_EQ(latin1.PointToUnicode(164), 0x00A4);
  EXPECT_EQ(latin1.PointToUnicode(105), 0x00E9);
  EXPECT_EQ(latin1.PointToUnicode(10), 0u);
  EXPECT_EQ(latin1.PointToUnicode(cNoPoint), 0u);
  EXPECT_EQ(latin1.CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(0x0490)), cNoPoint);  // outside the window
  // Latin1 holds no character twice, so here the way back must give the very same point, which
  // would be too strict for a repertoire with duplicates.
  for (int p = 0; p < 165; ++p) {
    const uint16_t point = static_cast<uint16_t>(p);
    if (latin1.PointToUnicode(point) != 0) {
      EXPECT_EQ(latin1.CatalogToPoint(latin1.PointToCatalog(point)), point);
    }
  }
  EXPECT_FALSE(latin1.IsCombining(64));
  EXPECT_EQ(latin1.MaximallyCollatingPoint(), 0x5A);
}

TEST(UxsRepertoire, NonIsoTables) {
  EXPECT_EQ(CharacterCount(sRuntimeRepertoire_NonIso, 128), 52);
  EXPECT_EQ(CharacterCount(sRuntimeRepertoire_NonIsoAlternative, 128), 52);
  struct Case {
    uint8_t payload;
    uint32_t nonIso;
    uint32_t alternative;
  };
  // In the first three rows the two tables differ, payload 0x40 holds nothing in either, and the
  // last two rows agree.
  const Case cases[] = {{0x4E, 0x017D, 0x02C7}, {0x5E, 0x017E, 0x02DB}, {0x74, 0x0491, 0x00B4},
                        {0x40, 0, 0},           {0x42, 0x201A, 0x201A}, {0xBF, 0x02D9, 0x02D9}};
  for (const Case& c : cases) {
    const CDbcs_Pair pair{0x9D, c.payload, &sNonIso_Converter};
    EXPECT_EQ(sRuntimeRepertoire_NonIso.PointToUnicode(sNonIso_Converter.PairToRepertoire(pair)), c.nonIso);
    EXPECT_EQ(sRuntimeRepertoire_NonIsoAlternative.PointToUnicode(sNonIso_ConverterAlternative.PairToRepertoire(pair)),
              c.alternative);
  }
  // Every extension point of Latin1 reads back through the non-ISO table.
  for (int p = 128; p < 165; ++p) {
    const uint32_t u = sRuntimeRepertoire_Latin1.PointToUnicode(static_cast<uint16_t>(p));
    // Not every extension point is occupied. An occupied one has its partner 128 lower: Latin1
    // point 164 and non-ISO point 36 both hold U+00A4.
    if (u != 0) {
      EXPECT_EQ(sRuntimeRepertoire_NonIso.PointToUnicode(static_cast<uint16_t>(p - 128)), u) << p;
    }
  }
}

TEST(UxsNativeConverter, Iso88591AndCodePage1252) {
  struct Case {
    const CDbcs_Converter* converter;
    uint8_t byte;
    uint16_t point;
  };
  // The same byte can mean different points: 0xA4 is point 36, the euro, in the first converter
  // but point 164, the currency sign, in code page 1252, which has its euro at 0x80. Bytes without
  // a character give point 0.
  const Case points[] = {{&sIso88591_Converter, 0xE9, 105},
                         {&sIso88591_Converter, 0xA4, 36},
                         {&sIso88591_Converter, 0x80, 0},
                         {&sSingleByteCodePage1252_Converter, 0x80, 36},
                         {&sSingleByteCodePage1252_Converter, 0xA4, 164},
                         {&sSingleByteCodePage1252_Converter, 0x81, 0}};
  for (const Case& c : points) EXPECT_EQ(c.converter->RepertoirePoint(c.byte), c.point) << int{c.byte};
  struct Wide {
    const CDbcs_Converter* converter;
    uint16_t point;
    uint16_t wide;
  };
  // The way back differs accordingly: point 36 becomes 0xA4 in one converter and 0x80 in the
  // other. cNoPoint gives 0 in both.
  const Wide wides[] = {{&sIso88591_Converter, 36, 0xA4},
                        {&sIso88591_Converter, 30, 0},
                        {&sIso88591_Converter, 31, 0x9F},
                        {&sIso88591_Converter, 164, 1},
                        {&sIso88591_Converter, cNoPoint, 0},
                        {&sSingleByteCodePage1252_Converter, 36, 0x80},
                        {&sSingleByteCodePage1252_Converter, 164, 0xA4},
                        {&sSingleByteCodePage1252_Converter, cNoPoint, 0}};
  for (const Wide& w : wides) EXPECT_EQ(w.converter->RepertoireToWideCharacter(w.point), w.wide) << w.point;
  const CDbcs_Pair pair{0x9D, 0x64, &sNonIso_Converter};
  EXPECT_EQ(sNonIso_Converter.PairToRepertoire(pair), 0x24);
  EXPECT_FALSE(CUnassigned_Converter::cSingleton.IsHighAsciiCompatible(&CUnassigned_Converter::cSingleton));
}

TEST(UxsUxsConverter, Iso88591Forms) {
  struct Case {
    uint16_t point;
    std::vector<uint8_t> bytes;  // the character's bytes up to its length, {0} for no form
  };
  // Points from 128 on take four bytes, the last being the point minus 128 plus 0x40: 164 gives 36
  // + 0x40 = 0x64. Point 128 gets such a form too, although payload 0x40 holds no character in the
  // non-ISO tables. An empty point below 128 and cNoPoint give a leading 0.
  const Case cases[] = {{36, {0xA4}},
                        {164, {0x9B, 0x9C, 0x9D, 0x64}},
                        {130, {0x9B, 0x9C, 0x9D, 0x42}},
                        {128, {0x9B, 0x9C, 0x9D, 0x40}},
                        {10, {0}},
                        {cNoPoint, {0}}};
  for (const Case& c : cases) {
    CUxsCharacter character;
    sUxs_Iso88591_Converter.RepertoireToUxsCharacter(c.point, character);
    // Compares as many bytes as the case lists, so for a character without a form just the leading
    // 0 is checked.
    const std::vector<uint8_t> bytes(character.bytes, character.bytes + c.bytes.size());
    EXPECT_EQ(bytes, c.bytes) << c.point;
    // The converter is set even when there is no form.
    EXPECT_EQ(character.converter, &sUxs_Iso88591_Converter);
  }
  CUxsCharacter replaced;
  CUxs_Unassigned_Converter::cSingleton.SetReplacementUxsCharacter(replaced);
  EXPECT_EQ(replaced.bytes[0], '?');
  // The 0 after the question mark ends the replacement, so it is one byte long.
  EXPECT_EQ(replaced.bytes[1], 0);
}

// The Hebrew combining ranges, as the search must find them.
const CRuntimeRepertoire::TRepertoirePointRange cHebrewRanges[] = {{64, 73}, {75, 77}, {79, 79}, {81, 82}};
// One entry for each point of the ranges above, in the same ascending order: 10 + 3 + 1 + 2 = 16.
// Points in the gaps, such as 74, have no entry.
const CRuntimeRepertoire::TRepertoirePointCombiningClass cHebrewClasses[] = {
    {64, 10}, {65, 11}, {66, 12}, {67, 13}, {68, 14}, {69, 15}, {70, 16}, {71, 17},
    {72, 18}, {73, 19}, {75, 20}, {76, 21}, {77, 22}, {79, 23}, {81, 24}, {82, 25}};
const uint16_t cNoCharacters[1] = {cNoCatalogIndex};

TEST(UxsRepertoire, CombiningSearches) {
  // The 4 and the 16 are the lengths of the two arrays and have to follow them when they change.
  const CRuntimeRepertoireWithCombiningCharacters hebrew(cNoCharacters, nullptr, 0, 0xFA, cHebrewRanges, 4,
                                                         cHebrewClasses, 16);
  // Both ends of the first range, the start of the second, the range of a single point and the
  // very last point, where a search is most easily off by one.
  for (uint16_t p : {64, 73, 75, 79, 82}) EXPECT_TRUE(hebrew.IsCombining(p)) << p;
  // The gaps between the ranges and the neighbours on the outside, 63 and 83.
  for (uint16_t p : {0, 63, 74, 78, 80, 83, 200}) EXPECT_FALSE(hebrew.IsCombining(p)) << p;
  EXPECT_EQ(hebrew.RepertoireToCombiningClass(79), 23);
  EXPECT_EQ(hebrew.RepertoireToCombiningClass(64), 10);
  EXPECT_EQ(hebrew.RepertoireToCombiningClass(82), 25);
  // A point that is no mark has class 0, so the result can be used without asking IsCombining
  // first.
  EXPECT_EQ(hebrew.RepertoireToCombiningClass(74), 0);
  EXPECT_EQ(hebrew.LastCatalogIndex(), 0xFFFF);  // a repertoire without window
}

}  // namespace
