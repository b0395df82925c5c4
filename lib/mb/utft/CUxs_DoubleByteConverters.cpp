// Operations and objects of the double-byte UXS-side converters.
#include "mb/utft/CUxs_DoubleByteConverters.h"

#include "mb/utft/CDoubleByteConverters.h"

namespace {

// Writes repertoire points of the double-byte scripts as four-byte UXS characters. The converters
// fetch a 16-bit code from their native converter, and SetFourBytes splits it behind the lead byte
// and a selector that names the script: code 0x2126 with selector 0x21 becomes 9B 21 21 26. Kanji
// tries JIS first and then EUC, while the selector classes differ only in their native converter
// and selector. A point without a code leaves the bytes as they were, so callers must pass a
// zeroed character.
void SetFourBytes(CUxsCharacter& character, uint8_t selector, uint16_t code) {
  character.bytes[0] = 0x9B;
  character.bytes[1] = selector;
  character.bytes[2] = static_cast<uint8_t>(code >> 8);
  character.bytes[3] = static_cast<uint8_t>(code & 0xFF);
}

constexpr uint16_t cMiddleDotPoint = 68;  // U+30FB, JIS 0x2126

}  // namespace

void CUxs_Kanji_Converter::RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const {
  character.converter = this;
  const uint16_t jis = NativeConverter()->RepertoireToWideCharacter(point);
  if (jis != cNoNativeForm) {
    SetFourBytes(character, 0x21, jis);
    return;
  }
  // Points without a JIS code may still be half-width katakana, which EUC writes as 0x8E and one
  // byte. That byte is kept behind a fixed 0x21: EUC 0x8EB1 becomes 9B 23 21 B1. Other EUC codes,
  // or a zero low byte, give no form.
  const uint16_t euc = CKanjiEuc_Converter::cSingleton.RepertoireToWideCharacter(point);
  if ((euc >> 8) == 0x8E && (euc & 0xFF) != 0)
    SetFourBytes(character, 0x23, static_cast<uint16_t>(0x2100 | (euc & 0xFF)));
}

// Goes through the normal conversion, so the replacement also carries this converter and stays a
// four-byte Japanese character, unlike the single byte of the base class.
void CUxs_Kanji_Converter::SetReplacementUxsCharacter(CUxsCharacter& character) const {
  RepertoireToUxsCharacter(cMiddleDotPoint, character);
}

void CUxs_SelectorCode_Converter::RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const {
  character.converter = this;
  const uint16_t code = NativeConverter()->RepertoireToWideCharacter(point);
  if (code != cNoNativeForm) SetFourBytes(character, mSelector, code);
}

const CUxs_Kanji_Converter CUxs_Kanji_Converter::cSingleton(&CKanji_Converter::cSingleton, "UXS Kanji");
const CUxs_HalfWidthJapanese_Converter CUxs_HalfWidthJapanese_Converter::cSingleton(
    &CHalfWidthJapanese_Converter::cSingleton, "UXS Half Width Japanese");
// The selector must differ between scripts, as it is the only byte of the form that tells a Johab
// code from a Korean one with the same value.
const CUxs_Johab_Converter CUxs_Johab_Converter::cSingleton(&CJohab_Converter::cSingleton, "UXS Johab", 0x32);
const CUxs_Korean_Converter CUxs_Korean_Converter::cSingleton(&CKorean_Converter::cSingleton, "UXS Korean", 0x31);
const CUxs_SimplifiedChinese_Converter CUxs_SimplifiedChinese_Converter::cSingleton(
    &CSimplifiedChinese_Converter::cSingleton, "UXS Simplified Chinese", 0x25);
const CUxs_TraditionalChinese_Converter CUxs_TraditionalChinese_Converter::cSingleton(
    &CTraditionalChinese_Converter::cSingleton, "UXS Traditional Chinese", 0x27);
