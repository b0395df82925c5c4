// UTF-8 input, standard or modified (C0 80 for U+0000, surrogate pairs as
// two 3-byte forms, a zero byte ending the input), one whole character per call.
#ifndef ZAMO_MB_UTFT_CUTF8DECODER_H
#define ZAMO_MB_UTFT_CUTF8DECODER_H

#include <cstdint>

#include "mb/utft/CPipeline.h"

class CUtf8Decoder {
 public:
  using TCharacter = uint32_t;
  static constexpr bool cUnicodeInput = true;

  CUtf8Decoder(const unsigned char* input, const UxsConversionSettings& settings)
      : cursor(input),
        left(static_cast<uint32_t>(settings.inputLength)),
        mModified((settings.flags & UXS_CONVERT_MODIFIED_UTF8) != 0) {}

  // Under modified UTF-8 a zero byte ends the input unread.
  bool AtEnd() const { return left == 0 || (mModified && *cursor == 0); }
  bool Next(uint32_t& codePoint, CPipelineState& state);
  static bool IsNul(uint32_t codePoint) { return codePoint == 0; }

  uint32_t AsciiCapacity() const { return left; }
  uint32_t AsciiAt(uint32_t i) const { return cursor[i] < 0x80 ? cursor[i] : 0x100; }
  void SkipAscii(uint32_t n) {
    cursor += n;
    left -= n;
  }

  const unsigned char* cursor;
  uint32_t left;

 private:
  bool mModified;
};

#endif
