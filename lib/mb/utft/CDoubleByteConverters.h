// The double-byte native converters: a grid of points computed from lead and
// trail byte, the characters coming from the script's runtime repertoire.
#ifndef ZAMO_MB_UTFT_CDOUBLEBYTECONVERTERS_H
#define ZAMO_MB_UTFT_CDOUBLEBYTECONVERTERS_H

#include "mb/utft/CDbcs_Converter.h"

// Kanji EUC: 0x8E single-shift for half-width katakana, no three-byte forms.
class CKanjiEuc_Converter : public CDbcs_Converter {
 public:
  CKanjiEuc_Converter(const CUxs_Converter* uxsConverter, const char* description);

  bool IsLeadByte(uint8_t byte) const override { return byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE); }
  bool IsSingleByte(uint8_t) const override { return false; }
  uint16_t RepertoirePoint(uint8_t) const override { return 0; }
  bool LastUnitIsCorrect(const CDbcs_Pair& pair) const override;
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override;
  uint8_t LegacyWidth(const CDbcs_Pair& pair) const override;
  uint16_t ReplacementWideCharacter() const override;
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

  static const CKanjiEuc_Converter cSingleton;
};

// 7-bit JIS: the payload of the UXS form 9B 21 hi lo.
class CKanji_Converter : public CKanjiEuc_Converter {
 public:
  using CKanjiEuc_Converter::CKanjiEuc_Converter;
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override;
  uint16_t ReplacementWideCharacter() const override;
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

  static const CKanji_Converter cSingleton;
};

// Half-width katakana: the payload of the UXS form 9B 23 21 xx.
class CHalfWidthJapanese_Converter : public CKanjiEuc_Converter {
 public:
  using CKanjiEuc_Converter::CKanjiEuc_Converter;
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override;
  uint8_t LegacyWidth(const CDbcs_Pair&) const override { return 1; }
  uint16_t ReplacementWideCharacter() const override { return CKanjiEuc_Converter::ReplacementWideCharacter(); }
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

  static const CHalfWidthJapanese_Converter cSingleton;
};

class CShiftJis_Converter : public CKanjiEuc_Converter {
 public:
  using CKanjiEuc_Converter::CKanjiEuc_Converter;
  bool IsLeadByte(uint8_t byte) const override {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
  }
  bool IsSingleByte(uint8_t byte) const override { return byte >= 0xA1 && byte <= 0xDF; }
  uint16_t RepertoirePoint(uint8_t byte) const override { return static_cast<uint16_t>(byte - 0xA1); }
  bool LastUnitIsCorrect(const CDbcs_Pair& pair) const override;
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override;
  uint16_t ReplacementWideCharacter() const override;
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

  static const CShiftJis_Converter cSingleton;
};

// Shift JIS with the NEC row 13 and the NEC and IBM extensions; IBM codes
// decode as their NEC duplicates, encoding writes the NEC code.
class CCodePage932_Converter : public CShiftJis_Converter {
 public:
  using CShiftJis_Converter::CShiftJis_Converter;
  bool IsLeadByte(uint8_t byte) const override {
    return CShiftJis_Converter::IsLeadByte(byte) || (byte >= 0xFA && byte <= 0xFC);
  }
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override {
    return static_cast<uint16_t>(KanjiIndex(pair) + 63);
  }
  static uint16_t KanjiIndex(const CDbcs_Pair& pair);

  static const CCodePage932_Converter cSingleton;
};

// A grid of rows and columns: each lead byte from firstLead to lastLead is a
// row, the trail bytes of one or two ranges are its columns in byte order
// (code pages 949, 1361, 936 and 950).
class CGrid_Converter : public CDbcs_Converter {
 public:
  struct TTrailRange {
    uint8_t first;
    uint8_t last;
    bool Holds(uint8_t trail) const { return trail >= first && trail <= last; }
    unsigned Width() const { return first <= last ? last - first + 1u : 0u; }
  };

  CGrid_Converter(const CUxs_Converter* uxsConverter, const char* description, int32_t ebcdicCcsid,
                  const CRuntimeRepertoire* repertoire, uint8_t firstLead, uint8_t lastLead, TTrailRange low,
                  TTrailRange high);

  bool IsLeadByte(uint8_t byte) const override { return byte >= mFirstLead && byte <= mLastLead; }
  bool IsSingleByte(uint8_t) const override { return false; }
  uint16_t RepertoirePoint(uint8_t) const override { return 0; }
  bool LastUnitIsCorrect(const CDbcs_Pair& pair) const override {
    return mLow.Holds(pair.trail) || mHigh.Holds(pair.trail);
  }
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override;
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

 private:
  uint8_t mFirstLead;
  uint8_t mLastLead;
  TTrailRange mLow;
  TTrailRange mHigh;  // empty (first above last) for a single range
};

class CKorean_Converter : public CGrid_Converter {
 public:
  CKorean_Converter();
  static const CKorean_Converter cSingleton;
};

class CJohab_Converter : public CGrid_Converter {
 public:
  CJohab_Converter();
  static const CJohab_Converter cSingleton;
};

class CSimplifiedChinese_Converter : public CGrid_Converter {
 public:
  CSimplifiedChinese_Converter();
  static const CSimplifiedChinese_Converter cSingleton;
};

class CTraditionalChinese_Converter : public CGrid_Converter {
 public:
  CTraditionalChinese_Converter();
  static const CTraditionalChinese_Converter cSingleton;
};

#endif
