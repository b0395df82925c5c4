// Fast runs of native text into UTF-16 bytes, UTF-16 units and UTF-8: ASCII, the
// single bytes of the current code page and its valid pairs in one loop, without
// the stages.
#ifndef ZAMO_MB_UTFT_CNATIVEFASTRUN_H
#define ZAMO_MB_UTFT_CNATIVEFASTRUN_H

#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Encoder.h"

template <>
struct CFastRun<CNativeDecoder, CUtf16BytesEncoder> {
  // Stops at anything the stages must see: NUL, a held blank, an invalid or
  // unmapped code, a combining mark, the end of the room or of the budget.
  static bool Run(CNativeDecoder& decoder, CUtf16BytesEncoder& encoder, CPipelineState& state);
};

template <>
struct CFastRun<CNativeDecoder, CUtf16Encoder> {
  static bool Run(CNativeDecoder& decoder, CUtf16Encoder& encoder, CPipelineState& state);
};

template <>
struct CFastRun<CNativeDecoder, CUtf8Encoder> {
  static bool Run(CNativeDecoder& decoder, CUtf8Encoder& encoder, CPipelineState& state);
};

#endif
