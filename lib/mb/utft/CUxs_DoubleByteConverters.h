// UXS-side converters of the double-byte scripts: their points travel as the
// four-byte forms 9B selector hi lo, carrying the native code (JIS for Japanese).
#ifndef ZAMO_MB_UTFT_CUXS_DOUBLEBYTECONVERTERS_H
#define ZAMO_MB_UTFT_CUXS_DOUBLEBYTECONVERTERS_H

#include "mb/utft/CUxs_Converter.h"

// Japanese: 9B 21 hi lo (7-bit JIS) and 9B 23 21 xx (half-width katakana).
class CUxs_Kanji_Converter : public CUxs_Converter {
 public:
  using CUxs_Converter::CUxs_Converter;
  void RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const override;
  void SetReplacementUxsCharacter(CUxsCharacter& character) const override;

  static const CUxs_Kanji_Converter cSingleton;
};

// Only decodes 9B 23 21 xx; the Kanji converter writes those forms.
class CUxs_HalfWidthJapanese_Converter : public CUxs_Converter {
 public:
  using CUxs_Converter::CUxs_Converter;
  static const CUxs_HalfWidthJapanese_Converter cSingleton;
};

// 9B selector lead trail with the native double-byte code.
class CUxs_SelectorCode_Converter : public CUxs_Converter {
 public:
  CUxs_SelectorCode_Converter(const CDbcs_Converter* nativeConverter, const char* description, uint8_t selector)
      : CUxs_Converter(nativeConverter, description), mSelector(selector) {}
  void RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const override;

 private:
  uint8_t mSelector;
};

class CUxs_Johab_Converter : public CUxs_SelectorCode_Converter {
 public:
  using CUxs_SelectorCode_Converter::CUxs_SelectorCode_Converter;
  static const CUxs_Johab_Converter cSingleton;
};

class CUxs_Korean_Converter : public CUxs_SelectorCode_Converter {
 public:
  using CUxs_SelectorCode_Converter::CUxs_SelectorCode_Converter;
  static const CUxs_Korean_Converter cSingleton;
};

class CUxs_SimplifiedChinese_Converter : public CUxs_SelectorCode_Converter {
 public:
  using CUxs_SelectorCode_Converter::CUxs_SelectorCode_Converter;
  static const CUxs_SimplifiedChinese_Converter cSingleton;
};

class CUxs_TraditionalChinese_Converter : public CUxs_SelectorCode_Converter {
 public:
  using CUxs_SelectorCode_Converter::CUxs_SelectorCode_Converter;
  static const CUxs_TraditionalChinese_Converter cSingleton;
};

#endif
