// The native converters' operations and their UXS-side partners: grid
// arithmetic, byte classes, replacements, widths and the four-byte forms.
#include <gtest/gtest.h>

#include <vector>

#include "mb/utft/CDoubleByteConverters.h"
#include "mb/utft/CSingleByteConverters.h"
#include "mb/utft/CUxs_DoubleByteConverters.h"

namespace {

// Splits a two-byte code into lead and trail: 0xB0A1 becomes 0xB0 and 0xA1. The pair keeps the
// converter's address, so the converter must outlive it; the singletons used here do.
CDbcs_Pair Pair(const CDbcs_Converter& converter, uint16_t code) {
  return CDbcs_Pair{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), &converter};
}

// Goes from the native pair to the repertoire point and from there to Unicode. The result is 0
// where the point has no character.
uint32_t DecodePair(const CDbcs_Converter& converter, uint16_t code) {
  return converter.Repertoire()->PointToUnicode(converter.PairToRepertoire(Pair(converter, code)));
}

// The same road for a single byte, which has its own way to a point.
uint32_t DecodeByte(const CDbcs_Converter& converter, uint8_t byte) {
  return converter.Repertoire()->PointToUnicode(converter.RepertoirePoint(byte));
}

// The opposite road: Unicode to catalog index, to repertoire point, to native code. A character
// that the script lacks ends as code 0.
uint16_t Encode(const CDbcs_Converter& converter, uint32_t u) {
  const CRuntimeRepertoire& repertoire = *converter.Repertoire();
  const uint16_t point = repertoire.CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(u));
  return converter.RepertoireToWideCharacter(point);
}

// Points number the characters of a repertoire. Encodings that share one must agree on the point,
// so several rows take their expected value from another converter instead of a number.
TEST(UxsDoubleByteConverter, PairsToPoints) {
  struct Case {
    const CDbcs_Converter& converter;
    uint16_t code;
    uint16_t point;
  };
  // Japanese points 0 to 62 are the half-width characters, so 0x8EB1 is 0xB1 - 0xA1 = 16, and the
  // double-byte grid starts at 63. Korean rows have 190 cells from trail 0x41: 0xB0A1 is (0xB0 -
  // 0x81) * 190 + 0x60 = 9026, and trail 0x40 has no point. Simplified Chinese skips trail 0x7F,
  // so 0x8180 is 63. Traditional Chinese rows have 157 cells from lead 0x88: 0xA440 is 28 * 157 =
  // 4396.
  const Case cases[] = {
      {CKanjiEuc_Converter::cSingleton, 0xA1A1, 63},
      {CKanjiEuc_Converter::cSingleton, 0x8EB1, 16},
      {CKanjiEuc_Converter::cSingleton, 0x8EE0, cNoPoint},
      {CShiftJis_Converter::cSingleton, 0x8140, 63},
      {CShiftJis_Converter::cSingleton, 0x889F,
       CKanjiEuc_Converter::cSingleton.PairToRepertoire(Pair(CKanjiEuc_Converter::cSingleton, 0xB0A1))},
      {CCodePage932_Converter::cSingleton, 0xFA40,
       CShiftJis_Converter::cSingleton.PairToRepertoire(Pair(CShiftJis_Converter::cSingleton, 0xEEEF))},
      {CCodePage932_Converter::cSingleton, 0xFA5C,
       CShiftJis_Converter::cSingleton.PairToRepertoire(Pair(CShiftJis_Converter::cSingleton, 0xED40))},
      {CCodePage932_Converter::cSingleton, 0xFA58,
       CShiftJis_Converter::cSingleton.PairToRepertoire(Pair(CShiftJis_Converter::cSingleton, 0x878A))},
      {CCodePage932_Converter::cSingleton, 0xFC4E,
       CShiftJis_Converter::cSingleton.PairToRepertoire(Pair(CShiftJis_Converter::cSingleton, 0xEEEF))},
      {CKanji_Converter::cSingleton, 0x2121, 63},
      {CHalfWidthJapanese_Converter::cSingleton, 0x21B1, 16},
      {CHalfWidthJapanese_Converter::cSingleton, 0x7FB1, 16},
      {CKorean_Converter::cSingleton, 0xB0A1, 9026},
      {CKorean_Converter::cSingleton, 0x8140, cNoPoint},
      {CJohab_Converter::cSingleton, 0x8861, 792},
      {CSimplifiedChinese_Converter::cSingleton, 0x8140, 0},
      {CSimplifiedChinese_Converter::cSingleton, 0x8180, 63},
      {CSimplifiedChinese_Converter::cSingleton, 0x817F, cNoPoint},
      {CTraditionalChinese_Converter::cSingleton, 0xA440, 4396},
      {CTraditionalChinese_Converter::cSingleton, 0xA17F, cNoPoint},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.converter.PairToRepertoire(Pair(c.converter, c.code)), c.point)
        << c.converter.Description() << " " << std::hex << c.code;
  }
  // Shift JIS has the half-width characters as single bytes, and 0xB1 gives the same point as the
  // EUC pair 0x8EB1.
  EXPECT_EQ(CShiftJis_Converter::cSingleton.RepertoirePoint(0xB1), 16);
}

// The way back from points to codes, where 0 stands for no code.
TEST(UxsDoubleByteConverter, PointsToCodes) {
  struct Case {
    const CDbcs_Converter& converter;
    uint16_t point;
    uint16_t code;
  };
  // 8898 is the last cell of the 94 by 94 grid, 63 + 94 * 94 - 1. In Shift JIS the 31 rows from
  // lead 0x81 end at 0x9F, so the next row starts at lead 0xE0. The Kanji converter has no code
  // for half-width points and the half-width converter has none for the grid, which gives 0 for 16
  // and 63.
  const Case cases[] = {
      {CKanjiEuc_Converter::cSingleton, 0, 0x8EA1},
      {CKanjiEuc_Converter::cSingleton, 8898, 0xFEFE},
      {CKanjiEuc_Converter::cSingleton, cNoPoint, 0},
      {CShiftJis_Converter::cSingleton, 63 + 188 * 31, 0xE040},
      {CShiftJis_Converter::cSingleton, 16, 0xB1},
      {CKanji_Converter::cSingleton, 63, 0x2121},
      {CKanji_Converter::cSingleton, 16, 0},
      {CHalfWidthJapanese_Converter::cSingleton, 16, 0xB1},
      {CHalfWidthJapanese_Converter::cSingleton, 63, 0},
      {CKorean_Converter::cSingleton, 9026, 0xB0A1},
      {CJohab_Converter::cSingleton, 792, 0x8861},
      {CSimplifiedChinese_Converter::cSingleton, 63, 0x8180},
      {CTraditionalChinese_Converter::cSingleton, 4396, 0xA440},
      {CTraditionalChinese_Converter::cSingleton, cNoPoint, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.converter.RepertoireToWideCharacter(c.point), c.code) << c.converter.Description() << " " << c.point;
  }
  // Code page 932 writes the NEC code of an IBM extension character.
  const uint16_t point =
      CCodePage932_Converter::cSingleton.PairToRepertoire(Pair(CCodePage932_Converter::cSingleton, 0xFA40));
  // Reading and writing are therefore not inverse for this code page: 0xFA40 comes back as 0xEEEF.
  EXPECT_EQ(CCodePage932_Converter::cSingleton.RepertoireToWideCharacter(point), 0xEEEF);
}

// A byte may be a lead byte, a single byte or neither. The rows take bytes at the edges of the
// ranges, where two encodings often differ: 0xFA leads a pair in code page 932 but not in plain
// Shift JIS.
TEST(UxsDoubleByteConverter, ByteClasses) {
  struct Case {
    const CDbcs_Converter& converter;
    uint8_t byte;
    bool lead;
    bool single;
  };
  const Case cases[] = {
      {CKanjiEuc_Converter::cSingleton, 0x8E, true, false},
      {CKanjiEuc_Converter::cSingleton, 0x8F, false, false},
      {CKanjiEuc_Converter::cSingleton, 0xFF, false, false},
      {CShiftJis_Converter::cSingleton, 0xA1, false, true},
      {CShiftJis_Converter::cSingleton, 0xFA, false, false},
      {CCodePage932_Converter::cSingleton, 0xFA, true, false},
      {CCodePage932_Converter::cSingleton, 0xFD, false, false},
      {CKorean_Converter::cSingleton, 0xFF, false, false},
      {CJohab_Converter::cSingleton, 0x83, false, false},
      {CJohab_Converter::cSingleton, 0x84, true, false},
      {CSimplifiedChinese_Converter::cSingleton, 0x80, false, false},
      {CTraditionalChinese_Converter::cSingleton, 0x87, false, false},
      {CTraditionalChinese_Converter::cSingleton, 0x88, true, false},
  };
  for (const Case& c : cases) {
    // The unary plus prints the byte as a number; without it the stream would write a character.
    EXPECT_EQ(c.converter.IsLeadByte(c.byte), c.lead) << c.converter.Description() << " " << std::hex << +c.byte;
    EXPECT_EQ(c.converter.IsSingleByte(c.byte), c.single) << c.converter.Description() << " " << std::hex << +c.byte;
  }
  // In these three pairs the lead byte is good and only the trail byte is outside its range.
  EXPECT_FALSE(CShiftJis_Converter::cSingleton.LastUnitIsCorrect(Pair(CShiftJis_Converter::cSingleton, 0x817F)));
  EXPECT_FALSE(CKanjiEuc_Converter::cSingleton.LastUnitIsCorrect(Pair(CKanjiEuc_Converter::cSingleton, 0x8EE0)));
  EXPECT_FALSE(CKorean_Converter::cSingleton.LastUnitIsCorrect(Pair(CKorean_Converter::cSingleton, 0x8140)));
}

TEST(UxsDoubleByteConverter, WidthsReplacementsAndAttributes) {
  // Half-width characters take one column although EUC writes them in two bytes, so the width
  // cannot be taken from the byte count.
  EXPECT_EQ(CKanjiEuc_Converter::cSingleton.LegacyWidth(Pair(CKanjiEuc_Converter::cSingleton, 0x8EB1)), 1);
  EXPECT_EQ(
      CHalfWidthJapanese_Converter::cSingleton.LegacyWidth(Pair(CHalfWidthJapanese_Converter::cSingleton, 0xB0A1)), 1);
  // 0xB0A1 serves as a sample pair for each of these converters. The half-width Japanese converter
  // is not in the list, as its width is 1 for the same pair.
  for (const CDbcs_Converter* c : std::vector<const CDbcs_Converter*>{
           &CKanjiEuc_Converter::cSingleton, &CShiftJis_Converter::cSingleton, &CCodePage932_Converter::cSingleton,
           &CKorean_Converter::cSingleton, &CJohab_Converter::cSingleton, &CSimplifiedChinese_Converter::cSingleton,
           &CTraditionalChinese_Converter::cSingleton}) {
    EXPECT_EQ(c->LegacyWidth(Pair(*c, 0xB0A1)), 2) << c->Description();
    EXPECT_EQ(c->AmbiguousWidth(), 2);
    EXPECT_EQ(c->Multibyte(), 1);
    EXPECT_FALSE(c->IsHighAsciiCompatible(c));
    EXPECT_FALSE(c->PairIsCombining(Pair(*c, 0xB0A1)));
    // The double-byte scripts have no upper half of single bytes of their own in UXS; they use
    // Latin1 there.
    EXPECT_EQ(c->GetSingleByteUxs_Converter(), &sUxs_Iso88591_Converter);
    EXPECT_EQ(c->GetNonIsoUxs_Converter(), &sUxs_NonIso_Converter);
  }
  // The Japanese replacements are one character in three encodings: 0x2126, the same with 0x80
  // added to both bytes, 0xA1A6, and the Shift JIS form 0x8145. The Korean and Traditional Chinese
  // converters use a plain question mark, a single byte in a wide character.
  EXPECT_EQ(CKanjiEuc_Converter::cSingleton.ReplacementWideCharacter(), 0xA1A6);
  EXPECT_EQ(CHalfWidthJapanese_Converter::cSingleton.ReplacementWideCharacter(), 0xA1A6);
  EXPECT_EQ(CShiftJis_Converter::cSingleton.ReplacementWideCharacter(), 0x8145);
  EXPECT_EQ(CCodePage932_Converter::cSingleton.ReplacementWideCharacter(), 0x8145);
  EXPECT_EQ(CKanji_Converter::cSingleton.ReplacementWideCharacter(), 0x2126);
  EXPECT_EQ(CKorean_Converter::cSingleton.ReplacementWideCharacter(), '?');
  EXPECT_EQ(CTraditionalChinese_Converter::cSingleton.ReplacementWideCharacter(), '?');
  EXPECT_EQ(CKorean_Converter::cSingleton.EbcdicCcsid(), 933);
  EXPECT_EQ(CSimplifiedChinese_Converter::cSingleton.EbcdicCcsid(), 935);
  EXPECT_EQ(CTraditionalChinese_Converter::cSingleton.EbcdicCcsid(), 937);
  EXPECT_EQ(CCodePage932_Converter::cSingleton.EbcdicCcsid(), 5035);
}

// The characters the code pages are known by, both ways.
TEST(UxsDoubleByteConverter, PublishedCharacters) {
  // One type serves both lists: in decodes u is the expected value, in encodes code is.
  struct Case {
    const CDbcs_Converter& converter;
    uint16_t code;
    uint32_t u;
  };
  // An expected 0 means that the code has no character, as for 0xA2E6 in Korean.
  const Case decodes[] = {
      {CKanjiEuc_Converter::cSingleton, 0xA1C1, 0xFF5E},
      {CShiftJis_Converter::cSingleton, 0x8160, 0xFF5E},
      {CKanjiEuc_Converter::cSingleton, 0xADA1, 0x2460},
      {CCodePage932_Converter::cSingleton, 0x81F0, 0x00C5},
      {CKorean_Converter::cSingleton, 0xA1CA, 0x00C5},
      {CKorean_Converter::cSingleton, 0xA7D9, 0x03A9},
      {CKorean_Converter::cSingleton, 0xA2E6, 0},
      {CKorean_Converter::cSingleton, 0xA2E7, 0},
      {CKorean_Converter::cSingleton, 0xB0A1, 0xAC00},
      {CJohab_Converter::cSingleton, 0x8861, 0xAC00},
      {CTraditionalChinese_Converter::cSingleton, 0xA1C2, 0x203E},
      {CTraditionalChinese_Converter::cSingleton, 0xA3E1, 0},
      {CTraditionalChinese_Converter::cSingleton, 0xA145, 0x2027},
      {CTraditionalChinese_Converter::cSingleton, 0x9EE5, 0x47B6},
      {CTraditionalChinese_Converter::cSingleton, 0x8C62, 0},
      {CTraditionalChinese_Converter::cSingleton, 0x8BF8, 0x9F9C},
      {CTraditionalChinese_Converter::cSingleton, 0xA440, 0x4E00},
  };
  for (const Case& c : decodes) {
    EXPECT_EQ(DecodePair(c.converter, c.code), c.u) << c.converter.Description() << " " << std::hex << c.code;
  }
  EXPECT_EQ(DecodeByte(CShiftJis_Converter::cSingleton, 0xB1), 0xFF71u);
  // The way back may choose another code than the one read: 0x8BF8 above decodes to U+9F9C, which
  // is written as 0xC074. Code 0 marks a character that the script lacks, such as U+20AC in Kanji
  // EUC.
  const Case encodes[] = {
      {CCodePage932_Converter::cSingleton, 0x81E0, 0x2252},
      {CCodePage932_Converter::cSingleton, 0x92CB, 0x585A},
      {CKorean_Converter::cSingleton, 0xDCF4, 0x4E0D},
      {CKorean_Converter::cSingleton, 0xD5AF, 0x4E82},
      {CSimplifiedChinese_Converter::cSingleton, 0xD8A3, 0x5140},
      {CTraditionalChinese_Converter::cSingleton, 0xA2CC, 0x5341},
      {CTraditionalChinese_Converter::cSingleton, 0xA2CE, 0x5345},
      {CTraditionalChinese_Converter::cSingleton, 0xC074, 0x9F9C},
      {CTraditionalChinese_Converter::cSingleton, 0xA2A4, 0x2550},
      {CTraditionalChinese_Converter::cSingleton, 0xA27E, 0x256D},
      {CKanjiEuc_Converter::cSingleton, 0, 0x20AC},
      {CJohab_Converter::cSingleton, 0, 0x3042},
  };
  for (const Case& c : encodes) {
    EXPECT_EQ(Encode(c.converter, c.u), c.code) << c.converter.Description() << " U+" << std::hex << c.u;
  }
}

// Checks what is particular to single scripts: characters at unusual bytes, combining marks, and
// which UXS partners go with a code page.
TEST(UxsSingleByteConverter, ScriptsAndTheirCodePages) {
  EXPECT_EQ(DecodeByte(sSingleByteCodePage1255_Converter, 0xDF), 0x2017u);
  EXPECT_EQ(Encode(sSingleByteCodePage1255_Converter, 0x2017), 0xDF);
  // For single bytes the point is the byte less 0x80, so 0xC0 is point 64, the first one in the
  // Hebrew list at the end of this test.
  EXPECT_TRUE(sIso88598_Converter.IsCombining(0xC0));
  EXPECT_EQ(sIso88598_Converter.CombiningClass(0xC0), 10);
  EXPECT_FALSE(sIso88598_Converter.IsCombining(0xE0));
  EXPECT_TRUE(sSingleByteCodePage1255_Converter.IsCombining(0xC0));
  // The counter is wider than a byte on purpose: a uint8_t would wrap from 0xFF to 0 and the loop
  // would not end.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    EXPECT_FALSE(sIso88591_Converter.IsCombining(static_cast<uint8_t>(byte)));
  EXPECT_EQ(DecodeByte(sIso88595_Converter, 0x9F), 0x20ACu);
  EXPECT_EQ(DecodeByte(sIso885911_Converter, 0xDE), 0x20ACu);
  EXPECT_EQ(DecodeByte(sIso88597_Converter, 0xAA), 0u);
  EXPECT_EQ(DecodeByte(sIso88596_Converter, 0xFF), 0x06D2u);
  // The answer is the same from either side for this pair. Code page 1252 belongs to another
  // script and is refused.
  EXPECT_TRUE(sSingleByteCodePage1250_Converter.IsHighAsciiCompatible(&sIso88592_Converter));
  EXPECT_TRUE(sIso88592_Converter.IsHighAsciiCompatible(&sSingleByteCodePage1250_Converter));
  EXPECT_FALSE(sSingleByteCodePage1250_Converter.IsHighAsciiCompatible(&sSingleByteCodePage1252_Converter));
  EXPECT_FALSE(sUxs_Iso88592_Converter.IsHighAsciiCompatible(&sIso88591_Converter));
  // The Arabic script and code page 1257 use the alternative partner; code page 1251 stays with
  // the usual one.
  EXPECT_EQ(sIso88596_Converter.GetNonIsoUxs_Converter(), &sUxs_NonIso_ConverterAlternative);
  EXPECT_EQ(sSingleByteCodePage1257_Converter.GetNonIsoUxs_Converter(), &sUxs_NonIso_ConverterAlternative);
  EXPECT_EQ(sSingleByteCodePage1251_Converter.GetNonIsoUxs_Converter(), &sUxs_NonIso_Converter);
  EXPECT_EQ(sRuntimeRepertoire_Hebrew.RepertoireToCombiningClass(79), 23);
  EXPECT_EQ(sRuntimeRepertoire_Thai.RepertoireToCombiningClass(90), 9);
  // The Hebrew marks are not one block: points 74, 78, 80 and 83 lie among them and are not
  // combining, so a single range from 64 to 82 would be wrong.
  for (uint16_t p : {64, 73, 75, 79, 82}) EXPECT_TRUE(sRuntimeRepertoire_Hebrew.IsCombining(p)) << p;
  for (uint16_t p : {74, 78, 80, 83}) EXPECT_FALSE(sRuntimeRepertoire_Hebrew.IsCombining(p)) << p;
}

// Reduces a UXS character to the bytes that count: none if the first is 0, four if it is 0x9B,
// otherwise one. The tests can then compare plain byte lists.
std::vector<uint8_t> UxsForm(const CUxs_Converter& converter, uint16_t point) {
  CUxsCharacter character;
  converter.RepertoireToUxsCharacter(point, character);
  // This must come before the converter check, because a converter that has no form for the point
  // may leave the character as it was, with a null converter.
  if (character.bytes[0] == 0) return {};
  // An ASSERT macro returns without a value, so only EXPECT can be used in a function that returns
  // a vector.
  EXPECT_EQ(character.converter, &converter);
  if (character.bytes[0] != 0x9B) return {character.bytes[0]};
  return {character.bytes, character.bytes + 4};
}

TEST(UxsUxsSideConverter, FourByteForms) {
  using Bytes = std::vector<uint8_t>;
  // The Korean point is taken from the native converter, which ties the UXS side to the same grid.
  const uint16_t acPoint = CKorean_Converter::cSingleton.PairToRepertoire(Pair(CKorean_Converter::cSingleton, 0xB0A1));
  // Grid points carry the 7-bit Kanji code after 0x9B, 0x21. Points below 63 use 0x23, 0x21 and
  // then 0xA1 plus the point, so 62 ends in 0xDF.
  EXPECT_EQ(UxsForm(CUxs_Kanji_Converter::cSingleton, 63), (Bytes{0x9B, 0x21, 0x21, 0x21}));
  EXPECT_EQ(UxsForm(CUxs_Kanji_Converter::cSingleton, 0), (Bytes{0x9B, 0x23, 0x21, 0xA1}));
  EXPECT_EQ(UxsForm(CUxs_Kanji_Converter::cSingleton, 62), (Bytes{0x9B, 0x23, 0x21, 0xDF}));
  EXPECT_EQ(UxsForm(CUxs_Kanji_Converter::cSingleton, cNoPoint), Bytes{});
  // The Korean, Johab and Chinese forms carry the native code unchanged in the last two bytes; the
  // second byte tells the sets apart.
  EXPECT_EQ(UxsForm(CUxs_Korean_Converter::cSingleton, acPoint), (Bytes{0x9B, 0x31, 0xB0, 0xA1}));
  EXPECT_EQ(UxsForm(CUxs_Johab_Converter::cSingleton, 792), (Bytes{0x9B, 0x32, 0x88, 0x61}));
  EXPECT_EQ(UxsForm(CUxs_SimplifiedChinese_Converter::cSingleton, 63), (Bytes{0x9B, 0x25, 0x81, 0x80}));
  EXPECT_EQ(UxsForm(CUxs_TraditionalChinese_Converter::cSingleton, 4396), (Bytes{0x9B, 0x27, 0xA4, 0x40}));
  // A single-byte script gives one byte and no 0x9B: 0x80 + 31 is 0x9F.
  EXPECT_EQ(UxsForm(sUxs_Iso88595_Converter, 31), Bytes{0x9F});
  CUxsCharacter unchanged;
  // This converter has no UXS form for the point and writes nothing, so the caller must start with
  // a fresh character and look at the first byte.
  CUxs_HalfWidthJapanese_Converter::cSingleton.RepertoireToUxsCharacter(16, unchanged);
  EXPECT_EQ(unchanged.bytes[0], 0);
  EXPECT_EQ(unchanged.converter, nullptr);

  CUxsCharacter replacement;
  CUxs_Kanji_Converter::cSingleton.SetReplacementUxsCharacter(replacement);
  // The last two bytes are the Kanji converter's own replacement code, 0x2126.
  EXPECT_EQ(Bytes(replacement.bytes, replacement.bytes + 4), (Bytes{0x9B, 0x21, 0x21, 0x26}));
  CUxsCharacter question;
  CUxs_Johab_Converter::cSingleton.SetReplacementUxsCharacter(question);
  // The question mark is a single byte, and the three bytes after it stay 0.
  EXPECT_EQ(Bytes(question.bytes, question.bytes + 4), (Bytes{'?', 0, 0, 0}));
  EXPECT_FALSE(CUxs_Korean_Converter::cSingleton.IsHighAsciiCompatible(&CKorean_Converter::cSingleton));
}

}  // namespace
