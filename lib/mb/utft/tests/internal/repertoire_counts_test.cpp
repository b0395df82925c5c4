// Every repertoire and the catalogue against the figures the library is built
// to: points, windows, characters, bands, duplicates, foldings, index layout.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

namespace {

// Expected figures of one repertoire. The first and last members bound its window of catalogue
// indices, and 0xFFFF as last marks a repertoire without a window. The characters member counts
// occupied points, so a character held at two points counts twice there but once in duplicated.
struct TRepertoire {
  const char* name;
  const CRuntimeRepertoire& repertoire;
  int points;
  uint16_t first;
  uint16_t last;
  int characters;
  uint8_t collating;
  int duplicated;  // characters held at more than one point
};

// The figures depend on each other. Latin1 has 123 occupied points, no duplicates and a window of
// 123 indices, so its window has no gaps; the same goes for Johab, where 35745 - 24574 + 1 =
// 11172.
const TRepertoire cRepertoires[] = {
    {"Latin1", sRuntimeRepertoire_Latin1, 165, 0, 122, 123, 0x5A, 0},
    {"Latin2", sRuntimeRepertoire_Latin2, 188, 0, 175, 123, 0xAF, 0},
    {"Cyrillic", sRuntimeRepertoire_Cyrillic, 188, 0, 270, 127, 0xCF, 0},
    {"Arabic", sRuntimeRepertoire_Arabic, 248, 0, 334, 128, 0xFF, 0},
    {"Greek", sRuntimeRepertoire_Greek, 183, 0, 406, 111, 0xBF, 0},
    {"Hebrew", sRuntimeRepertoire_Hebrew, 162, 0, 459, 106, 0xFA, 0},
    {"Latin5", sRuntimeRepertoire_Latin5, 165, 0, 463, 121, 0x5A, 0},
    {"Thai", sRuntimeRepertoire_Thai, 152, 0, 550, 97, 0xED, 0},
    {"BalticRim", sRuntimeRepertoire_BalticRim, 256, 0, 576, 116, 0xDD, 0},
    {"NonIso", sRuntimeRepertoire_NonIso, 128, 0, 0xFFFF, 52, 0x5A, 2},  // U+00AF and U+00B8 twice
    {"NonIsoAlternative", sRuntimeRepertoire_NonIsoAlternative, 128, 0, 0xFFFF, 52, 0x5A, 2},
    {"Japanese", sRuntimeRepertoire_Japanese, 8899, 0, 7812, 7399, 0x5A, 30},
    {"Korean", sRuntimeRepertoire_Korean, 23940, 0, 36080, 17046, 0x5A, 261},
    {"Johab", sRuntimeRepertoire_Johab, 22420, 24574, 35745, 11172, 0x5A, 0},
    {"SimplifiedChinese", sRuntimeRepertoire_SimplifiedChinese, 23940, 0, 24573, 21791, 0x5A, 9},
    {"TraditionalChinese", sRuntimeRepertoire_TraditionalChinese, 18683, 0, 19502, 18279, 0x5A, 13},
};

class UxsRepertoireFigures : public ::testing::TestWithParam<TRepertoire> {};

TEST_P(UxsRepertoireFigures, PointsWindowAndCharacters) {
  const TRepertoire& r = GetParam();
  EXPECT_EQ(r.repertoire.FirstCatalogIndex(), r.first);
  EXPECT_EQ(r.repertoire.LastCatalogIndex(), r.last);
  EXPECT_EQ(r.repertoire.MaximallyCollatingPoint(), r.collating);
  int characters = 0;
  std::map<uint16_t, int> pointsOfIndex;
  for (int p = 0; p < r.points; ++p) {
    const uint16_t index = r.repertoire.PointToCatalog(static_cast<uint16_t>(p));
    // An empty point is legal and only left out of the count; the total is checked after the loop.
    if (index == cNoCatalogIndex) continue;
    ++characters;
    ++pointsOfIndex[index];
    ASSERT_LT(index, CRuntimeCatalog::sCatalogSize);
    if (r.last == 0xFFFF) continue;  // no window: decoding only
    // Every character lies in the window, and encodes to a point that holds it.
    EXPECT_GE(index, r.first) << p;
    EXPECT_LE(index, r.last) << p;
    // The round trip starts from the index and not from the point, because a character held at
    // several points encodes to just one of them.
    EXPECT_EQ(r.repertoire.PointToCatalog(r.repertoire.CatalogToPoint(index)), index) << p;
  }
  EXPECT_EQ(characters, r.characters);
  int duplicated = 0;
  // The comparison adds 0 or 1, so a character at four points still counts as one duplicated
  // character.
  for (const auto& [index, count] : pointsOfIndex) duplicated += count > 1;
  EXPECT_EQ(duplicated, r.duplicated);
  // The two "none" values map to each other, so a failed lookup can be passed on to the next step
  // and stays a failure.
  EXPECT_EQ(r.repertoire.PointToCatalog(cNoPoint), cNoCatalogIndex);
  EXPECT_EQ(r.repertoire.CatalogToPoint(cNoCatalogIndex), cNoPoint);
}

INSTANTIATE_TEST_SUITE_P(Repertoires, UxsRepertoireFigures, ::testing::ValuesIn(cRepertoires),
                         [](const auto& info) { return std::string(info.param.name); });

// Splits up the 261 duplicated characters of the Korean row: 256 at two points, 4 at three and 1
// at four. They take up 267 surplus points, which leaves 17046 - 267 = 16779 distinct characters.
TEST(UxsCatalogueFigures, KoreanAtSeveralPoints) {
  std::map<uint16_t, int> pointsOfIndex;
  for (int p = 0; p < 23940; ++p) {
    const uint16_t index = sRuntimeRepertoire_Korean.PointToCatalog(static_cast<uint16_t>(p));
    if (index != cNoCatalogIndex) ++pointsOfIndex[index];
  }
  // Turns the first map round, from points per character to characters per number of points. A
  // number that does not occur reads as 0 and fails the check.
  std::map<int, int> charactersBySharing;
  for (const auto& [index, count] : pointsOfIndex) ++charactersBySharing[count];
  EXPECT_EQ(charactersBySharing[2], 256);
  EXPECT_EQ(charactersBySharing[3], 4);
  EXPECT_EQ(charactersBySharing[4], 1);
}

TEST(UxsCatalogueFigures, BandsInRepertoireOrder) {
  struct TBand {
    const CRuntimeRepertoire& repertoire;
    uint16_t first;
    uint16_t last;
  };
  // The order is part of the test, because the first repertoire that holds an index owns it. The
  // bands follow on from each other without gaps from 0 to 36080. Korean comes last and owns just
  // 335 indices, although its window spans the whole catalogue. The two non-ISO repertoires have
  // no window to search and are left out.
  const TBand bands[] = {{sRuntimeRepertoire_Latin1, 0, 122},
                         {sRuntimeRepertoire_Latin2, 123, 175},
                         {sRuntimeRepertoire_Cyrillic, 176, 270},
                         {sRuntimeRepertoire_Arabic, 271, 334},
                         {sRuntimeRepertoire_Greek, 335, 406},
                         {sRuntimeRepertoire_Hebrew, 407, 459},
                         {sRuntimeRepertoire_Latin5, 460, 463},
                         {sRuntimeRepertoire_Thai, 464, 550},
                         {sRuntimeRepertoire_BalticRim, 551, 576},
                         {sRuntimeRepertoire_Japanese, 577, 7812},
                         {sRuntimeRepertoire_TraditionalChinese, 7813, 19502},
                         {sRuntimeRepertoire_SimplifiedChinese, 19503, 24573},
                         {sRuntimeRepertoire_Johab, 24574, 35745},
                         {sRuntimeRepertoire_Korean, 35746, 36080}};
  ASSERT_EQ(CRuntimeCatalog::sCatalogSize, 36081u);
  // Each index is in the band of the first repertoire (in band order) that holds it.
  for (uint32_t k = 0; k < CRuntimeCatalog::sCatalogSize; ++k) {
    const uint16_t index = static_cast<uint16_t>(k);
    const TBand* owner = nullptr;
    for (const TBand& band : bands) {
      if (band.repertoire.CatalogToPoint(index) != cNoPoint) {
        owner = &band;
        break;
      }
    }
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(owner, nullptr) << k;
    EXPECT_GE(index, owner->first) << k;
    EXPECT_LE(index, owner->last) << k;
  }
  // Johab and Korean bands run in code point order; Johab is U+AC00-U+D7A3.
  for (uint32_t k = 24574; k <= 35745; ++k) EXPECT_EQ(CRuntimeCatalog::sCatalogToUnicode[k], 0xAC00 + (k - 24574));
  // Starts one past the first Korean index, 35746, since each step looks back at k - 1.
  for (uint32_t k = 35747; k <= 36080; ++k) {
    EXPECT_LT(CRuntimeCatalog::sCatalogToUnicode[k - 1], CRuntimeCatalog::sCatalogToUnicode[k]);
  }
}

TEST(UxsCatalogueFigures, CodePointsAndTheTwoLevelIndex) {
  std::set<uint16_t> seen;
  for (uint32_t k = 0; k < CRuntimeCatalog::sCatalogSize; ++k) {
    const uint16_t u = CRuntimeCatalog::sCatalogToUnicode[k];
    EXPECT_GE(u, 0xA0);
    EXPECT_LE(u, 0xFFE6);
    EXPECT_TRUE(seen.insert(u).second) << std::hex << u;
    // Together with the distinct code points this makes the mapping one to one: each entry leads
    // back to its own index.
    EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(u), k);
  }
  EXPECT_EQ(CRuntimeCatalog::sCatalogToUnicode[0], 0x2018);
  EXPECT_EQ(CRuntimeCatalog::sUnicodeToCatalogSize, 44048u);
  int emptyGroups = 0;
  std::set<uint16_t> blocks;
  // Each offset points to a block of 16 entries, and offset 0 is the block shared by the groups
  // without characters. That block is among the 2753 distinct ones, and 2753 * 16 = 44048 is
  // exactly the table size, so no block lies unused.
  for (uint16_t offset : CRuntimeCatalog::sUnicodeToCatalogOffsets) {
    EXPECT_EQ(offset % 16, 0);
    emptyGroups += offset == 0;
    blocks.insert(offset);
  }
  EXPECT_EQ(emptyGroups, 1344);
  EXPECT_EQ(blocks.size(), 2753u);
  // The empty groups all read this first block, so a single index in it would appear in 1344
  // groups at once.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CRuntimeCatalog::sUnicodeToCatalog[i], cNoCatalogIndex);
  // No ASCII, no C1 control, nothing beyond the BMP.
  for (uint32_t u = 0; u < 0xA0; ++u) EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(u), cNoCatalogIndex) << u;
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0x10000), cNoCatalogIndex);
}

TEST(UxsCatalogueFigures, CanonicalFoldings) {
  int folded = 0;
  // The counter has to be wider than 16 bits, or it would wrap at 0xFFFF and the loop would not
  // end.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const uint16_t index = CRuntimeCatalog::UnicodeToCatalog(u);
    // A code point is folded if its index leads back to another one: U+212B finds the index of
    // U+00C5, and that index gives U+00C5.
    folded += index != cNoCatalogIndex && CRuntimeCatalog::CatalogToUnicode(index) != u;
  }
  EXPECT_EQ(folded, 373);
  const std::pair<uint32_t, uint32_t> foldings[] = {{0x212B, 0x00C5}, {0x2126, 0x03A9}, {0x0387, 0x00B7},
                                                    {0x2329, 0x3008}, {0x232A, 0x3009}, {0x1F71, 0x03AC},
                                                    {0xF900, 0x8C48}, {0xFA10, 0x585A}, {0xFA6A, 0x983B}};
  for (const auto& [from, to] : foldings) {
    EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(from), CRuntimeCatalog::UnicodeToCatalog(to)) << std::hex << from;
  }
  // These lie close to folded characters such as U+FA6A but must have no index, so foldings cannot
  // be widened to whole ranges.
  for (uint32_t later : {0xFA2Eu, 0xFA2Fu, 0xFA6Bu, 0xFA70u}) {
    EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(later), cNoCatalogIndex) << std::hex << later;
  }
}

TEST(UxsCatalogueFigures, NoDoubleByteRepertoireHoldsTheEuro) {
  const uint16_t euro = CRuntimeCatalog::UnicodeToCatalog(0x20AC);
  // The bound puts the euro in the band of Latin1. That index is inside the windows of four of the
  // repertoires below, which start at 0, so there the entry itself has to say "no point"; for
  // Johab the window already excludes it.
  EXPECT_LE(euro, 122);
  for (const CRuntimeRepertoire* r :
       {&sRuntimeRepertoire_Japanese, &sRuntimeRepertoire_Korean, &sRuntimeRepertoire_Johab,
        &sRuntimeRepertoire_SimplifiedChinese, &sRuntimeRepertoire_TraditionalChinese}) {
    EXPECT_EQ(r->CatalogToPoint(euro), cNoPoint);
  }
}

// Lookups for characters of another script. Latin1's window has no gaps, so a character it does
// not hold has to lie outside that window. U+AC00 is the first index of Johab's window.
TEST(UxsCatalogueFigures, WindowsAcrossScripts) {
  const uint16_t cyrillicIo = CRuntimeCatalog::UnicodeToCatalog(0x0401);
  EXPECT_EQ(sRuntimeRepertoire_Latin1.CatalogToPoint(cyrillicIo), cNoPoint);
  EXPECT_EQ(sRuntimeRepertoire_Cyrillic.CatalogToPoint(cyrillicIo), 33);
  EXPECT_EQ(CRuntimeCatalog::UnicodeToCatalog(0xAC00), 24574);
  EXPECT_EQ(sRuntimeRepertoire_Johab.CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(0x3042)), cNoPoint);
}

}  // namespace
