// Native text in the current converter's code page: the decoder (single
// bytes and lead/trail pairs), its mapping to Unicode with canonical
// ordering, and the two ways into UXS (UTF-T form or classic bytes).
#ifndef ZAMO_MB_UTFT_CNATIVECODEC_H
#define ZAMO_MB_UTFT_CNATIVECODEC_H

#include <cstdint>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUxsCodec.h"

enum class ENativeClass : uint8_t { Ascii, HighAscii, Pair };

struct CNativeDecoded {
  uint8_t bytes[2];
  ENativeClass kind;
};

class CNativeDecoder : public CByteSource {
 public:
  using TCharacter = CNativeDecoded;
  static constexpr bool cUnicodeInput = false;

  CNativeDecoder(const unsigned char* input, const UxsConversionSettings& settings, const CDbcs_Converter& converter)
      : CByteSource(input, settings), mConverter(converter) {}

  bool Next(CNativeDecoded& decoded, CPipelineState& state);
  static bool IsNul(const CNativeDecoded& decoded) {
    return decoded.kind == ENativeClass::Ascii && decoded.bytes[0] == 0;
  }
  const CDbcs_Converter& Converter() const { return mConverter; }

 private:
  const CDbcs_Converter& mConverter;
};

// The converter that decoded the text gives a native character its meaning.
struct CMapNativeToUnicode {
  const CDbcs_Converter* converter;

  template <class TEncoder>
  void Deliver(const CNativeDecoded& decoded, CPipelineState& state, TEncoder& encoder) const {
    const CDbcs_Converter& native = *converter;
    const uint8_t* b = decoded.bytes;
    switch (decoded.kind) {
      case ENativeClass::Ascii:
        SendCodePoint(b[0], state, encoder);
        return;
      case ENativeClass::HighAscii:
        SendNativeCharacter(
            NativePointToUnicode(native, native.RepertoirePoint(b[0])), native.IsCombining(b[0]),
            [&] { return native.CombiningClass(b[0]); }, state, encoder);
        return;
      case ENativeClass::Pair: {
        const CDbcs_Pair pair{b[0], b[1], &native};
        SendNativeCharacter(
            NativePointToUnicode(native, native.PairToRepertoire(pair)), native.PairIsCombining(pair),
            [&] { return native.PairToCombiningClass(pair); }, state, encoder);
        return;
      }
    }
  }
};

// Classic UXS: native characters through the current converter's UXS side,
// never reordered.
struct CMapNativeToClassicUxs {
  const CDbcs_Converter* converter;

  void Deliver(const CNativeDecoded& decoded, CPipelineState& state, CUxsEncoder& encoder) const {
    const uint8_t* b = decoded.bytes;
    switch (decoded.kind) {
      case ENativeClass::Ascii:
        encoder.PutCodePoint(b[0], state);
        return;
      case ENativeClass::HighAscii:
        encoder.PutNativeClassic(*converter, converter->RepertoirePoint(b[0]), state);
        return;
      case ENativeClass::Pair:
        encoder.PutNativeClassic(*converter, converter->PairToRepertoire(CDbcs_Pair{b[0], b[1], converter}), state);
        return;
    }
  }
};

// UTF-T mode UXS from native text: ASCII as itself, every other character in
// UTF-T form (no LDC, code feature or meta-max rules: those are Unicode's).
class CUtftEncoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = false;

  CUtftEncoder(unsigned char* output, const UxsConversionSettings& settings) : sink(output, settings) {
    const unsigned char blank = 0x20, nul = 0;
    sink.SetForms(&blank, 1, &nul, 1);
  }

  void PutCodePoint(uint32_t v, CPipelineState&) {
    if (v == 0x20) {
      sink.StoreBlank();
    } else if (v < 0x80) {
      sink.StoreUnit(static_cast<unsigned char>(v));
    } else {
      const unsigned char item[4] = {cUxsLead, UtftByte2(v), UtftByte3(v), UtftByte4(v)};
      sink.StoreItem(item, 4);
    }
  }
  void WriteAscii(uint32_t i, uint32_t c) { sink.cursor[i] = static_cast<unsigned char>(c); }

  CSinkListToBuffer<unsigned char> sink;
};

#endif
