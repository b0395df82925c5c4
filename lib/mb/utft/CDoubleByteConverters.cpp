// Grid arithmetic of the double-byte converters and their objects.
#include "mb/utft/CDoubleByteConverters.h"

#include "mb/utft/CUxs_DoubleByteConverters.h"

namespace {
// Computes repertoire points from double-byte characters and back by row and column arithmetic,
// without mapping tables. The Japanese encodings share one numbering, with half-width katakana
// first and the 94-column JIS grid after them, so a point made from one encoding can be written in
// another. The 7-bit and half-width forms adjust their bytes and reuse the EUC arithmetic. The
// Korean and Chinese converters are one generic grid, set up by a lead range and up to two trail
// ranges.
constexpr uint16_t cHalfWidthCount = 63;  // Japanese points 0-62: U+FF61-U+FF9F
// Row 0, cell 5 of the JIS grid (0x26 - 0x21), after the 63 half-width points: 63 + 5 = 68.
constexpr uint16_t cMiddleDotPoint = 68;  // U+30FB, JIS 0x2126: the Japanese replacement
}  // namespace

// --- Kanji EUC -------------------------------------------------------------------

CKanjiEuc_Converter::CKanjiEuc_Converter(const CUxs_Converter* uxsConverter, const char* description)
    : CDbcs_Converter(uxsConverter, description, 2, 5035, 1, &sRuntimeRepertoire_Japanese) {}

bool CKanjiEuc_Converter::LastUnitIsCorrect(const CDbcs_Pair& pair) const {
  // Lead 0x8E introduces a half-width katakana, which has only 63 trail values; other leads use
  // the full 94.
  if (pair.lead == 0x8E) return pair.trail >= 0xA1 && pair.trail <= 0xDF;
  return pair.trail >= 0xA1 && pair.trail <= 0xFE;
}

uint16_t CKanjiEuc_Converter::PairToRepertoire(const CDbcs_Pair& pair) const {
  if (pair.lead == 0x8E) {
    return pair.trail >= 0xA1 && pair.trail <= 0xDF ? static_cast<uint16_t>(pair.trail - 0xA1) : cNoPoint;
  }
  if (pair.lead < 0xA1 || pair.lead > 0xFE || pair.trail < 0xA1 || pair.trail > 0xFE) return cNoPoint;
  // The constant makes A1A1 the first grid point: 161 * 94 + 161 - 15232 = 63. The last pair,
  // FEFE, gives 8898.
  return static_cast<uint16_t>((pair.lead * 94 + pair.trail - 15232) & 0x7FFF);
}

uint8_t CKanjiEuc_Converter::LegacyWidth(const CDbcs_Pair& pair) const {
  return PairToRepertoire(pair) < cHalfWidthCount ? 1 : 2;
}

uint16_t CKanjiEuc_Converter::ReplacementWideCharacter() const {
  // Computed once, on first use, as 0xA1A6. The qualified call bypasses virtual dispatch;
  // otherwise a derived object that got here first would fix its own encoding for all later
  // callers.
  static const uint16_t replacement = CKanjiEuc_Converter::RepertoireToWideCharacter(cMiddleDotPoint);
  return replacement;
}

uint16_t CKanjiEuc_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  if (point < cHalfWidthCount) return static_cast<uint16_t>(0x8EA1 + point);
  if (point == cNoPoint) return cNoNativeForm;
  // Inverse of PairToRepertoire: point 157 is 94 cells into the grid, so row 1, cell 0, or A2A1.
  const unsigned row = (point - cHalfWidthCount) / 94;
  const unsigned cell = (point - cHalfWidthCount) % 94;
  return static_cast<uint16_t>((0xA1 + row) << 8 | (0xA1 + cell));
}

// --- 7-bit JIS and half-width katakana (UXS payloads) ----------------------------

uint16_t CKanji_Converter::PairToRepertoire(const CDbcs_Pair& pair) const {
  // Setting the high bits turns a 7-bit pair into its EUC form: 21 26 becomes A1 A6, point 68.
  return CKanjiEuc_Converter::PairToRepertoire(
      CDbcs_Pair{static_cast<uint8_t>(pair.lead | 0x80), static_cast<uint8_t>(pair.trail | 0x80), pair.converter});
}

uint16_t CKanji_Converter::ReplacementWideCharacter() const {
  static const uint16_t replacement = CKanji_Converter::RepertoireToWideCharacter(cMiddleDotPoint);
  return replacement;
}

uint16_t CKanji_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  const uint16_t euc = CKanjiEuc_Converter::RepertoireToWideCharacter(point);
  // Half-width katakana have no 7-bit form.
  return euc != 0 && (euc >> 8) != 0x8E ? static_cast<uint16_t>(euc & 0x7F7F) : cNoNativeForm;
}

uint16_t CHalfWidthJapanese_Converter::PairToRepertoire(const CDbcs_Pair& pair) const {
  // Only the trail byte counts; the lead is replaced by 0x8E. Trail B1 gives point 16.
  return CKanjiEuc_Converter::PairToRepertoire(CDbcs_Pair{0x8E, pair.trail, pair.converter});
}

uint16_t CHalfWidthJapanese_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  const uint16_t euc = CKanjiEuc_Converter::RepertoireToWideCharacter(point);
  // Dropping the 0x8E leaves a value below 0x100, which stands for a single byte: point 16 gives
  // 0xB1. Grid points have no form here.
  return (euc >> 8) == 0x8E ? static_cast<uint16_t>(euc & 0xFF) : cNoNativeForm;
}

// --- Shift JIS and code page 932 -------------------------------------------------

bool CShiftJis_Converter::LastUnitIsCorrect(const CDbcs_Pair& pair) const {
  // Checks the trail only; 0x7F and anything above 0xFC are refused.
  return (pair.trail >= 0x40 && pair.trail <= 0x7E) || (pair.trail >= 0x80 && pair.trail <= 0xFC);
}

uint16_t CShiftJis_Converter::PairToRepertoire(const CDbcs_Pair& pair) const {
  // Each lead byte covers two JIS rows; the trail skips 0x7F.
  int16_t h = static_cast<int16_t>(pair.lead * 188 + pair.trail - 24316);
  // Leads A0-DF are not part of the grid, so the 64 * 188 = 0x2F00 cells they would take up are
  // removed. E040 then follows 9FFC directly, at point 5891.
  if (pair.lead >= 0xE0) h = static_cast<int16_t>(h - 0x2F00);
  // Adds the 63 half-width points, less one for trails past the skipped 0x7F: 8140 gives 63, 817E
  // gives 125 and 8180 gives 126. There is no cNoPoint answer, so the bytes must be in range
  // beforehand.
  return static_cast<uint16_t>(h + 62 + (pair.trail < 0x80 ? 1 : 0));
}

uint16_t CShiftJis_Converter::ReplacementWideCharacter() const {
  static const uint16_t replacement = CShiftJis_Converter::RepertoireToWideCharacter(cMiddleDotPoint);
  return replacement;
}

uint16_t CShiftJis_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  // Half-width katakana are single bytes, A1-DF, in this encoding.
  if (point < cHalfWidthCount) return static_cast<uint16_t>(0xA1 + point);
  if (point == cNoPoint) return cNoNativeForm;
  const unsigned q = (point - cHalfWidthCount) / 188;
  const unsigned r = (point - cHalfWidthCount) % 188;
  // The first 31 leads are 81-9F; from q = 31 on, the 64 values A0-DF are jumped, giving E0.
  const unsigned lead = 0x81 + q + (q > 30 ? 64 : 0);
  // Offsets 0-62 are trails 40-7E; from 63 on, one is added to step over 0x7F.
  const unsigned trail = 0x40 + r + (r > 62 ? 1 : 0);
  return static_cast<uint16_t>(lead << 8 | trail);
}

// Counts from the start of the kanji grid, without the 63 half-width points: 8140 gives 0, where
// the Shift JIS point is 63. Leads FA and above are folded onto other cells, so two different
// pairs can give the same index.
uint16_t CCodePage932_Converter::KanjiIndex(const CDbcs_Pair& pair) {
  uint16_t e = static_cast<uint16_t>(pair.lead * 188 + pair.trail - 24316);
  if (pair.trail >= 0x80) --e;
  if (pair.lead >= 0xE0) e = static_cast<uint16_t>(e - 0x2F00);
  if (pair.lead < 0xFA) return e;
  // IBM extensions: onto the points of their NEC duplicates.
  const uint16_t d = static_cast<uint16_t>(e - 10716);
  // FA40 has e = 10716 and becomes 8634, the index of EEEF.
  if (d <= 9) return static_cast<uint16_t>(e - 2082);
  // This run lies in a different row: FA4A has e = 10726 and becomes 1148, the index of 8754.
  if (d <= 19) return static_cast<uint16_t>(e - 9578);
  if (d <= 23) return static_cast<uint16_t>(e - 2092);
  // The targets of these four are not consecutive, so no single offset fits; FA58 (d = 24) goes to
  // 1201, the index of 878A.
  switch (d) {
    case 24:
      return 1201;
    case 25:
      return 1193;
    case 26:
      return 1195;
    case 27:
      return 1217;
    default:
      // The rest keep their order from ED40 on: FA5C (d = 28) becomes 8272.
      return static_cast<uint16_t>(e - 2472);
  }
}

// --- grids of rows and columns ----------------------------------------------------

CGrid_Converter::CGrid_Converter(const CUxs_Converter* uxsConverter, const char* description, int32_t ebcdicCcsid,
                                 const CRuntimeRepertoire* repertoire, uint8_t firstLead, uint8_t lastLead,
                                 TTrailRange low, TTrailRange high)
    : CDbcs_Converter(uxsConverter, description, 2, ebcdicCcsid, 1, repertoire),
      mFirstLead(firstLead),
      mLastLead(lastLead),
      mLow(low),
      mHigh(high) {}

uint16_t CGrid_Converter::PairToRepertoire(const CDbcs_Pair& pair) const {
  if (!IsLeadByte(pair.lead)) return cNoPoint;
  unsigned column;
  if (mLow.Holds(pair.trail)) {
    column = pair.trail - mLow.first;
  } else if (mHigh.Holds(pair.trail)) {
    // The high range continues the column count where the low one ends, so the gap between them
    // uses no points. In Traditional Chinese, trail 7E is column 62 and A1 is column 63.
    column = mLow.Width() + (pair.trail - mHigh.first);
  } else {
    return cNoPoint;
  }
  // With the 157 columns of Traditional Chinese, A440 is 157 * 28 + 0 = 4396.
  return static_cast<uint16_t>((mLow.Width() + mHigh.Width()) * (pair.lead - mFirstLead) + column);
}

uint16_t CGrid_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  if (point == cNoPoint) return cNoNativeForm;
  const unsigned columns = mLow.Width() + mHigh.Width();
  const unsigned column = point % columns;
  // Undoes the joining of the two ranges. In Simplified Chinese, with 190 columns, point 253 is
  // row 1, column 63, which is the first high trail: 8280.
  const unsigned trail = column < mLow.Width() ? mLow.first + column : mHigh.first + (column - mLow.Width());
  return static_cast<uint16_t>((mFirstLead + point / columns) << 8 | trail);
}

namespace {
// First above last makes an empty range, so a grid with one trail range runs through the same code
// with no extra columns.
constexpr CGrid_Converter::TTrailRange cNoTrails{0x01, 0x00};
}

// 190 columns, so A1A1 is 190 * 32 + 96 = 6176.
CKorean_Converter::CKorean_Converter()
    : CGrid_Converter(&CUxs_Korean_Converter::cSingleton, "CP949 / Wansung: Korean", 933, &sRuntimeRepertoire_Korean,
                      0x81, 0xFE, {0x41, 0xFE}, cNoTrails) {}

// Has as many columns as the other Korean grid but starts at lead 0x84, so the same pair gets a
// different point in each.
CJohab_Converter::CJohab_Converter()
    : CGrid_Converter(&CUxs_Johab_Converter::cSingleton, "CP1361 / Johab: Korean", 933, &sRuntimeRepertoire_Johab, 0x84,
                      0xF9, {0x41, 0xFE}, cNoTrails) {}

CSimplifiedChinese_Converter::CSimplifiedChinese_Converter()
    : CGrid_Converter(&CUxs_SimplifiedChinese_Converter::cSingleton, "CP936 / GB2312-80: Simplified Chinese", 935,
                      &sRuntimeRepertoire_SimplifiedChinese, 0x81, 0xFE, {0x40, 0x7E}, {0x80, 0xFE}) {}

CTraditionalChinese_Converter::CTraditionalChinese_Converter()
    : CGrid_Converter(&CUxs_TraditionalChinese_Converter::cSingleton, "CP950 / BIG5: Traditional Chinese", 937,
                      &sRuntimeRepertoire_TraditionalChinese, 0x88, 0xFE, {0x40, 0x7E}, {0xA1, 0xFE}) {}

// --- the objects -----------------------------------------------------------------

const CKanjiEuc_Converter CKanjiEuc_Converter::cSingleton(&CUxs_Kanji_Converter::cSingleton, "Kanji EUC: Japanese");
// Shares its UXS converter with the EUC, Shift JIS and CP932 objects; the half-width object has
// its own.
const CKanji_Converter CKanji_Converter::cSingleton(&CUxs_Kanji_Converter::cSingleton, "Kanji: Japanese");
const CHalfWidthJapanese_Converter CHalfWidthJapanese_Converter::cSingleton(
    &CUxs_HalfWidthJapanese_Converter::cSingleton, "Half Width Japanese");
const CShiftJis_Converter CShiftJis_Converter::cSingleton(&CUxs_Kanji_Converter::cSingleton,
                                                          "Shift JIS to Kanji EUC: Japanese");
const CCodePage932_Converter CCodePage932_Converter::cSingleton(&CUxs_Kanji_Converter::cSingleton,
                                                                "CP932 to Kanji EUC: Japanese");
// These four take their settings from the default constructors above; a const object without an
// initialiser needs such a user-provided constructor.
const CKorean_Converter CKorean_Converter::cSingleton;
const CJohab_Converter CJohab_Converter::cSingleton;
const CSimplifiedChinese_Converter CSimplifiedChinese_Converter::cSingleton;
const CTraditionalChinese_Converter CTraditionalChinese_Converter::cSingleton;
