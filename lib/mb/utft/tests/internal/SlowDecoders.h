// Decoders that offer no fast run: every character takes the stages, so a conversion
// through them is the reference a fast run must equal.
#ifndef ZAMO_MB_UTFT_TESTS_SLOWDECODERS_H
#define ZAMO_MB_UTFT_TESTS_SLOWDECODERS_H

#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Decoder.h"
#include "mb/utft/CUxsCodec.h"

struct CSlowUtf16BytesDecoder : CUtf16BytesDecoder {
  using CUtf16BytesDecoder::CUtf16BytesDecoder;
  uint32_t AsciiCapacity() const { return 0; }
};
struct CSlowUxsDecoder : CUxsDecoder {
  using CUxsDecoder::CUxsDecoder;
  uint32_t AsciiCapacity() const { return 0; }
};
struct CSlowUtf8Decoder : CUtf8Decoder {
  using CUtf8Decoder::CUtf8Decoder;
  uint32_t AsciiCapacity() const { return 0; }
};
struct CSlowNativeDecoder : CNativeDecoder {
  using CNativeDecoder::CNativeDecoder;
  uint32_t AsciiCapacity() const { return 0; }
};

#endif
