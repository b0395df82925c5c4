// UTF-8 input, standard or modified (C0 80 for U+0000, surrogate pairs as
// two 3-byte forms, a zero byte ending the input), one whole character per call.
#ifndef ZAMO_MB_UTFT_CUTF8DECODER_H
#define ZAMO_MB_UTFT_CUTF8DECODER_H

#include <cstdint>

#include "mb/utft/CPipeline.h"

class CUtf8Decoder : public CByteSource {
 public:
  using TCharacter = uint32_t;
  static constexpr bool cUnicodeInput = true;

  CUtf8Decoder(const unsigned char* input, const UxsConversionSettings& settings)
      : CByteSource(input, settings), mModified((settings.flags & UXS_CONVERT_MODIFIED_UTF8) != 0) {}

  // Under modified UTF-8 a zero byte ends the input unread.
  bool AtEnd() const { return left == 0 || (mModified && *cursor == 0); }
  bool Next(uint32_t& codePoint, CPipelineState& state);
  static bool IsNul(uint32_t codePoint) { return codePoint == 0; }

 private:
  bool mModified;
};

#endif
