// UTF-16 in both forms: 16-bit units in machine order and the byte stream in a
// chosen byte order. Decoders yield code points; encoders store whole items.
#ifndef ZAMO_MB_UTFT_CUTF16CODEC_H
#define ZAMO_MB_UTFT_CUTF16CODEC_H

#include <cstdint>
#include <cstdio>

#include "mb/utft/CFormatted.h"
#include "mb/utft/CPipeline.h"

inline constexpr const char* cIncorrectScalarValue = "Incorrect scalar value: %s";
inline constexpr const char* cIncorrectlyTerminated = "Incorrectly terminated sequence: %s";
inline constexpr const char* cPrematureEnd = "Premature end of data: %s";

// 2 on a big-endian machine, else 1: the flags value whose units are swapped.
inline constexpr int cUxsConversionSettings_ByteOrderNonDefault = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 2 : 1;

// True when the byte stream is big-endian (high byte first).
inline bool Utf16BytesBigEndian(int flags) {
  const bool swap = (flags & UXS_CONVERT_BYTE_ORDER_MASK) == cUxsConversionSettings_ByteOrderNonDefault;
  constexpr bool machineBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  return swap != machineBig;
}

// Shared decoding of one character from a unit source (units or byte pairs).
// TSource: left, bool TakeUnit(uint32_t&, state) (false: input ended inside a unit).
template <class TSource>
bool DecodeUtf16(TSource& source, uint32_t& codePoint, CPipelineState& state) {
  uint32_t first;
  if (!source.TakeUnit(first, state)) return false;
  if (IsLowSurrogate(first)) {
    PipelineError(state, cIncorrectlyTerminated, CUtf16_Formatted(first).text);
    return false;
  }
  if (!IsHighSurrogate(first)) {
    codePoint = first;
    return true;
  }
  if (source.left == 0) {
    PipelineError(state, cPrematureEnd, CUtf16_Formatted(first, 0).text);
    return false;
  }
  uint32_t second;
  if (!source.TakeSecondUnit(first, second, state)) return false;
  if (!IsLowSurrogate(second)) {
    PipelineError(state, cIncorrectlyTerminated, CUtf16_Formatted(first, second).text);
    return false;
  }
  codePoint = SurrogatePairValue(first, second);
  return true;
}

// UTF-16 in machine-order units.
class CUtf16Decoder {
 public:
  using TCharacter = uint32_t;
  static constexpr bool cUnicodeInput = true;

  CUtf16Decoder(const uint16_t* input, const UxsConversionSettings& settings)
      : cursor(input), left(static_cast<uint32_t>(settings.inputLength)) {}

  bool AtEnd() const { return left == 0; }
  bool Next(uint32_t& codePoint, CPipelineState& state) { return DecodeUtf16(*this, codePoint, state); }
  static bool IsNul(uint32_t codePoint) { return codePoint == 0; }

  bool TakeUnit(uint32_t& unit, CPipelineState&) {
    unit = *cursor++;
    --left;
    return true;
  }
  bool TakeSecondUnit(uint32_t, uint32_t& unit, CPipelineState& state) { return TakeUnit(unit, state); }

  uint32_t AsciiCapacity() const { return left; }
  uint32_t AsciiAt(uint32_t i) const { return cursor[i] < 0x80 ? cursor[i] : 0x100; }
  void SkipAscii(uint32_t n) {
    cursor += n;
    left -= n;
  }

  const uint16_t* cursor;
  uint32_t left;
};

// UTF-16 as bytes: each unit from two bytes in the chosen order.
class CUtf16BytesDecoder {
 public:
  using TCharacter = uint32_t;
  static constexpr bool cUnicodeInput = true;

  CUtf16BytesDecoder(const unsigned char* input, const UxsConversionSettings& settings)
      : cursor(input),
        left(static_cast<uint32_t>(settings.inputLength)),
        bounded(settings.inputLength >= 0),
        mHigh(Utf16BytesBigEndian(settings.flags) ? 0 : 1) {}

  bool AtEnd() const { return left == 0; }
  bool Next(uint32_t& codePoint, CPipelineState& state) { return DecodeUtf16(*this, codePoint, state); }
  static bool IsNul(uint32_t codePoint) { return codePoint == 0; }

  bool TakeUnit(uint32_t& unit, CPipelineState& state) {
    if (left == 1) {  // the input ends inside a unit
      char text[32];
      std::snprintf(text, sizeof text, "%02X (UTF-16 bytes)", cursor[0]);
      Skip(1);
      PipelineError(state, cPrematureEnd, text);
      return false;
    }
    unit = Unit(0);
    Skip(2);
    return true;
  }
  bool TakeSecondUnit(uint32_t first, uint32_t& unit, CPipelineState& state) {
    if (left == 1) {
      char text[32];
      std::snprintf(text, sizeof text, "%04X%02X (UTF-16 bytes)", first, cursor[0]);
      Skip(1);
      PipelineError(state, cPrematureEnd, text);
      return false;
    }
    return TakeUnit(unit, state);
  }

  uint32_t AsciiCapacity() const { return left / 2; }
  void SkipAscii(uint32_t n) { Skip(2 * n); }
  uint32_t AsciiAt(uint32_t i) const {
    const unsigned char* unit = cursor + 2 * i;
    return unit[mHigh] == 0 && unit[1 - mHigh] < 0x80 ? unit[1 - mHigh] : 0x100;
  }
  void Skip(uint32_t n) {
    cursor += n;
    left -= n;
  }

  unsigned HighBytePosition() const { return mHigh; }

  const unsigned char* cursor;
  uint32_t left;
  bool bounded;  // the input length is known: reading ahead within it is safe

 private:
  uint32_t Unit(uint32_t at) const { return static_cast<uint32_t>(cursor[at + mHigh]) << 8 | cursor[at + 1 - mHigh]; }
  unsigned mHigh;  // position of the high byte within a unit
};

// Code point 0 from a mapping stage never reaches an encoder: the mapping
// already made it U+26A0 and set the replaced mark.
inline constexpr uint32_t cNoEquivalent = 0x26A0;

class CUtf16Encoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = false;

  CUtf16Encoder(uint16_t* output, const UxsConversionSettings& settings) : sink(output, settings) {
    const uint16_t blank = 0x20, nul = 0;
    sink.SetForms(&blank, 1, &nul, 1);
  }

  void PutCodePoint(uint32_t v, CPipelineState&) {
    if (v == 0x20) {
      sink.StoreBlank();
    } else if (v < 0x10000) {
      sink.StoreUnit(static_cast<uint16_t>(v));
    } else {
      const uint16_t pair[2] = {static_cast<uint16_t>(0xD800 | (((v - 0x10000) >> 10) & 0x3FF)),
                                static_cast<uint16_t>(0xDC00 | (v & 0x3FF))};
      sink.StoreItem(pair, 2);
    }
  }
  void WriteAscii(uint32_t i, uint32_t c) { sink.cursor[i] = static_cast<uint16_t>(c); }

  CSinkListToBuffer<uint16_t> sink;
};

class CUtf16BytesEncoder {
 public:
  static constexpr uint32_t cAsciiWidth = 2;
  static constexpr bool cMetaMaxTarget = false;

  CUtf16BytesEncoder(unsigned char* output, const UxsConversionSettings& settings)
      : sink(output, settings), mHigh(Utf16BytesBigEndian(settings.flags) ? 0 : 1) {
    // Built whole, not by a byte store into a pair (that stalls the pair's load).
    const unsigned char blank[2] = {static_cast<unsigned char>(mHigh == 0 ? 0x00 : 0x20),
                                    static_cast<unsigned char>(mHigh == 0 ? 0x20 : 0x00)};
    const unsigned char nul[2] = {0, 0};
    sink.SetForms(blank, 2, nul, 2);
  }

  void PutCodePoint(uint32_t v, CPipelineState&) {
    if (v == 0x20) {
      sink.StoreBlank();
    } else if (v < 0x10000) {
      unsigned char item[2];
      Put(item, v);
      sink.StoreItem(item, 2);
    } else {
      unsigned char item[4];
      Put(item, 0xD800 | (((v - 0x10000) >> 10) & 0x3FF));
      Put(item + 2, 0xDC00 | (v & 0x3FF));
      sink.StoreItem(item, 4);
    }
  }
  void WriteAscii(uint32_t i, uint32_t c) {
    sink.cursor[2 * i + mHigh] = 0;
    sink.cursor[2 * i + 1 - mHigh] = static_cast<unsigned char>(c);
  }

  unsigned HighBytePosition() const { return mHigh; }

  CSinkListToBuffer<unsigned char> sink;

 private:
  void Put(unsigned char* at, uint32_t unit) const {
    at[mHigh] = static_cast<unsigned char>(unit >> 8);
    at[1 - mHigh] = static_cast<unsigned char>(unit);
  }
  unsigned mHigh;
};

#endif
