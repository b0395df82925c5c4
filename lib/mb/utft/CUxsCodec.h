// UXS text as the library reads and writes it: the decoder (one- and
// four-byte characters, LDC, code features, UTF-T), the mapping of a UXS
// character to Unicode with canonical ordering, and the encoder of code
// points into UXS (UTF-T or classic through the current converter).
#ifndef ZAMO_MB_UTFT_CUXSCODEC_H
#define ZAMO_MB_UTFT_CUXSCODEC_H

#include <cstdint>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUxs_Converter.h"

enum class EUxsClass : uint8_t { Ascii, LineDrawing, CodeFeature, HighAscii, Dbcs, UtftBmp, Utft };

struct CUxsDecoded {
  CUxsCharacter character;
  EUxsClass kind;
};

inline constexpr uint8_t cUxsLead = 0x9B;
inline constexpr uint32_t sU_CodeFeature_Offset = 0xF855;
extern const uint16_t sLineDrawingToUnicode[11];
extern const uint8_t sUnicodeToLineDrawing[16];

inline bool IsAmbiguousLineDrawing(uint32_t u) {
  switch (u) {
    case 0x2500:
    case 0x2502:
    case 0x250C:
    case 0x2510:
    case 0x2514:
    case 0x2518:
    case 0x251C:
    case 0x2524:
    case 0x252C:
    case 0x2534:
    case 0x253C:
      return true;
    default:
      return false;
  }
}

// The UXS-side converter a four-byte character's selector bytes name.
const CUxs_Converter* SelectDbcsUxsConverter(uint8_t selector, uint8_t third);

// The Unicode value of a UTF-T character: only the low seven bits count.
inline uint32_t UtftValue(const uint8_t* bytes) {
  return ((static_cast<uint32_t>(bytes[1] & 0x7F) << 14) | (static_cast<uint32_t>(bytes[2] & 0x7F) << 7) |
          (bytes[3] & 0x7F)) -
         0xF0000;
}

// Bytes 2-4 of the UTF-T form of v, computed from w = v + 0xF0000.
inline unsigned char UtftByte2(uint32_t v) { return static_cast<unsigned char>(0x80 | (((v + 0xF0000) >> 14) & 0x7F)); }
inline unsigned char UtftByte3(uint32_t v) { return static_cast<unsigned char>(0x80 | (((v + 0xF0000) >> 7) & 0x7F)); }
inline unsigned char UtftByte4(uint32_t v) { return static_cast<unsigned char>(0x80 | ((v + 0xF0000) & 0x7F)); }

class CUxsDecoder : public CByteSource {
 public:
  using TCharacter = CUxsDecoded;
  static constexpr bool cUnicodeInput = false;

  using CByteSource::CByteSource;

  bool Next(CUxsDecoded& decoded, CPipelineState& state);
  static bool IsNul(const CUxsDecoded& decoded) {
    return decoded.kind == EUxsClass::Ascii && decoded.character.bytes[0] == 0;
  }
};

// The Unicode value of a native character through repertoire and catalogue
// (0 when it has none).
inline uint32_t NativePointToUnicode(const CDbcs_Converter& native, uint16_t point) {
  return native.Repertoire()->PointToUnicode(point);
}

// Hands a code point on: into the reordering buffer when a run is pending
// (as the character that ends it), else straight to the encoder.
template <class TEncoder>
void SendCodePoint(uint32_t v, CPipelineState& state, TEncoder& encoder) {
  if (state.reordering.Holds()) {
    state.reordering.AddInOrderCharacter(v);
  } else {
    encoder.PutCodePoint(v, state);
  }
}

// A code point 0 (no Unicode equivalent) becomes U+26A0 and marks the call.
inline uint32_t Replaced(uint32_t v, CPipelineState& state) {
  if (v != 0) return v;
  state.replaced = true;
  return cNoEquivalent;
}

// A native character of `native` (one byte or a pair) to Unicode; a combining
// one goes into the reordering buffer, already replaced when it has no equivalent.
template <class TEncoder, class TClassOf>
void SendNativeCharacter(uint32_t v, bool combining, TClassOf classOf, CPipelineState& state, TEncoder& encoder) {
  v = Replaced(v, state);
  if (combining && !state.noReordering && state.reordering.AddCombiningCharacter(v, classOf())) return;
  SendCodePoint(v, state, encoder);
}

// UXS character to code point, combining characters into the reordering buffer.
struct CMapUxsToUnicode {
  template <class TEncoder>
  static void Deliver(const CUxsDecoded& decoded, CPipelineState& state, TEncoder& encoder) {
    const uint8_t* b = decoded.character.bytes;
    switch (decoded.kind) {
      case EUxsClass::Ascii:
        SendCodePoint(b[0], state, encoder);
        return;
      case EUxsClass::LineDrawing:
        SendCodePoint(sLineDrawingToUnicode[b[0] - 0x80], state, encoder);
        return;
      case EUxsClass::CodeFeature:
        SendCodePoint(sU_CodeFeature_Offset + b[0], state, encoder);
        return;
      case EUxsClass::HighAscii: {
        const CDbcs_Converter& native = *decoded.character.converter->NativeConverter();
        SendNativeCharacter(
            NativePointToUnicode(native, native.RepertoirePoint(b[0])), native.IsCombining(b[0]),
            [&] { return native.CombiningClass(b[0]); }, state, encoder);
        return;
      }
      case EUxsClass::Dbcs: {
        const CDbcs_Converter& native = *decoded.character.converter->NativeConverter();
        const CDbcs_Pair pair{b[2], b[3], &native};
        SendNativeCharacter(
            NativePointToUnicode(native, native.PairToRepertoire(pair)), native.PairIsCombining(pair),
            [&] { return native.PairToCombiningClass(pair); }, state, encoder);
        return;
      }
      case EUxsClass::UtftBmp:
      case EUxsClass::Utft: {
        uint32_t v = UtftValue(b);
        // A surrogate value is no scalar value: like a character without
        // equivalent, so that no ill-formed UTF-16 or UTF-8 is written.
        if (IsHighSurrogate(v) || IsLowSurrogate(v)) v = 0;
        SendCodePoint(Replaced(v, state), state, encoder);
        return;
      }
    }
  }
};

// UXS character straight to the native target: no mapping stage.
struct CMapUxsToNative {
  template <class TEncoder>
  static void Deliver(const CUxsDecoded& decoded, CPipelineState& state, TEncoder& encoder) {
    encoder.PutUxs(decoded, state);
  }
};

// Writes code points into UXS, in UTF-T form or through the current
// converter's UXS-side converter; mode and converter fixed at entry.
class CUxsEncoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = true;

  CUxsEncoder(unsigned char* output, const UxsConversionSettings& settings, bool utftMode,
              const CDbcs_Converter& current);

  void PutCodePoint(uint32_t u, CPipelineState& state);
  // A native character of `native` at `point`, in classic mode.
  void PutNativeClassic(const CDbcs_Converter& native, uint16_t point, CPipelineState& state);
  void WriteAscii(uint32_t i, uint32_t c) { sink.cursor[i] = static_cast<unsigned char>(c); }

  bool UtftMode() const { return mUtftMode; }
  // A code point from U+0080 that UTF-T mode writes in its UTF-T form.
  bool IsPlainUtft(uint32_t u) const {
    if (u < 0x2500) return true;
    if (u <= 0x253C) return !(mMapLineDrawing && IsAmbiguousLineDrawing(u));
    if (u >= 0xD800 && u <= 0xDFFF) return false;  // no scalar value (surrogates reach here only alone)
    if (u >= 0xF8E0 && u <= 0xF8EF) return false;  // code features
    return u != cMetaMaxCodePoint;
  }
  // Classic mode's single bytes of the current converter, null without.
  const CUxsSingleByteTables* SingleByteTables() const { return mUxsConverter->SingleByteTables(); }

  CSinkListToBuffer<unsigned char> sink;

 private:
  static constexpr uint32_t cMetaMaxCodePoint = 0xFFFD;
  void PutByte(uint8_t byte);
  void PutFour(uint32_t value);
  void SendUxsCharacter(CUxsCharacter& character, CPipelineState& state);

  bool mUtftMode;
  bool mMapLineDrawing;
  const CUxs_Converter* mUxsConverter;  // the current converter's, for classic mode
  const CRuntimeRepertoire* mRepertoire;
};

// Writes characters as native bytes of the target (the current converter at
// entry): from Unicode (code points) and from UXS (decoded characters).
class CNativeEncoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = true;

  CNativeEncoder(unsigned char* output, const UxsConversionSettings& settings, const CDbcs_Converter& target);

  void PutCodePoint(uint32_t u, CPipelineState& state);
  void PutUxs(const CUxsDecoded& decoded, CPipelineState& state);
  void WriteAscii(uint32_t i, uint32_t c) { sink.cursor[i] = static_cast<unsigned char>(c); }

  CSinkListToBuffer<unsigned char> sink;

 private:
  uint16_t CatalogToWide(uint16_t catalogIndex) const;
  void PutWide(uint16_t wide, CPipelineState& state);

  const CDbcs_Converter& mTarget;
};

#endif
