// The exported conversions: each instantiates the pipeline of its pair of
// encodings on the caller's stack.
#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CFastRuns.h"
#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CNativeFastRun.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Decoder.h"
#include "mb/utft/CUtf8Encoder.h"
#include "mb/utft/CUxsCodec.h"

namespace {

// Converts text between UXS, native, UTF-8 and UTF-16 encodings by joining a decoder, a mapping
// and an encoder into one pipeline per call. Each exported function picks the three types, passes
// callables that make the decoder and the encoder, and returns the result of Convert unchanged.
// Functions with native text at either end or with UXS output look up the current converter first,
// and those that write UXS also ask CUtftMode for the mode. Native input bound for Unicode goes
// through RunNativeToUnicode, because its mapping needs the converter too.
template <class TDecoder, class TMapping, class TEncoder, class TMakeDecoder, class TMakeEncoder>
int RunPipeline(const char* name, UxsConversionSettings* settings, TMakeDecoder makeDecoder, TMakeEncoder makeEncoder,
                TMapping mapping = {}) {
  // The settings are dereferenced here, before Convert receives the pointer, so they must not be
  // null. A mapping without state is default-built by the last parameter; one that needs a
  // converter is passed in by the caller.
  CConverterPipeline<TDecoder, TMapping, TEncoder> pipeline(name, *settings, makeDecoder, makeEncoder, mapping);
  return pipeline.Convert(settings);
}

// Native input: the current converter decodes and gives the characters their meaning.
template <class TMakeEncoder>
int RunNativeToUnicode(const char* name, const unsigned char* input, TMakeEncoder makeEncoder,
                       UxsConversionSettings* settings) {
  // The global pointer is read once and must be set by now. Decoder and mapping thus share one
  // converter even if the pointer is switched during the run; a mix would split bytes by one
  // script and interpret them by another.
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // The encoder type is deduced from what the callable returns, so one helper serves UTF-8, both
  // UTF-16 outputs and the UTFT encoder. As current is a reference, its address is that of the
  // converter itself and not of a local variable.
  return RunPipeline<CNativeDecoder, CMapNativeToUnicode, decltype(makeEncoder())>(
      name, settings, UXS_STAGE(CNativeDecoder(input, *settings, current)), makeEncoder, CMapNativeToUnicode{&current});
}

}  // namespace

extern "C" {

// --- UXS input ---------------------------------------------------------------
int UxsConvertUxsToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  // This function hands no native converter to its stages, and the mapping is default-built by
  // RunPipeline.
  return RunPipeline<CUxsDecoder, CMapUxsToUnicode, CUtf8Encoder>("UxsConvertUxsToUtf8", settings,
                                                                  UXS_STAGE(CUxsDecoder(input, *settings)),
                                                                  UXS_STAGE(CUtf8Encoder(output, *settings)));
}

int UxsConvertUxsToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  return RunPipeline<CUxsDecoder, CMapUxsToUnicode, CUtf16Encoder>("UxsConvertUxsToUtf16", settings,
                                                                   UXS_STAGE(CUxsDecoder(input, *settings)),
                                                                   UXS_STAGE(CUtf16Encoder(output, *settings)));
}

// Differs from UxsConvertUxsToUtf16 only in the encoder: the output is a byte buffer, so the
// caller need not align it for 16-bit units.
int UxsConvertUxsToUtf16Bytes(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return RunPipeline<CUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(
      "UxsConvertUxsToUtf16Bytes", settings, UXS_STAGE(CUxsDecoder(input, *settings)),
      UXS_STAGE(CUtf16BytesEncoder(output, *settings)));
}

int UxsConvertUxsToNative(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  // The target is settled before the pipeline exists, and only the encoder receives it.
  // CMapUxsToNative is default-built and so gets no target from here.
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return RunPipeline<CUxsDecoder, CMapUxsToNative, CNativeEncoder>(
      "UxsConvertUxsToNative", settings, UXS_STAGE(CUxsDecoder(input, *settings)),
      UXS_STAGE(CNativeEncoder(output, *settings, target)));
}

// --- UTF-16 bytes input --------------------------------------------------------
int UxsConvertUtf16BytesToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  // Input that is already Unicode uses CMapUnicode whatever the output is, so the UTF-16 and UTF-8
  // groups below vary only in their decoder and encoder.
  return RunPipeline<CUtf16BytesDecoder, CMapUnicode, CUtf8Encoder>("UxsConvertUtf16BytesToUtf8", settings,
                                                                    UXS_STAGE(CUtf16BytesDecoder(input, *settings)),
                                                                    UXS_STAGE(CUtf8Encoder(output, *settings)));
}

int UxsConvertUtf16BytesToNative(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  // The decoder knows nothing of the target script; the converter enters at the encoder, which has
  // to find the native form of each code point.
  return RunPipeline<CUtf16BytesDecoder, CMapUnicode, CNativeEncoder>(
      "UxsConvertUtf16BytesToNative", settings, UXS_STAGE(CUtf16BytesDecoder(input, *settings)),
      UXS_STAGE(CNativeEncoder(output, *settings, target)));
}

int UxsConvertUtf16BytesToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // The callback is asked once, before any text is converted, and its answer is kept in a local,
  // so one call cannot mix the two modes in its output.
  const bool utftMode = CUtftMode::Callback();
  return RunPipeline<CUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(
      "UxsConvertUtf16BytesToUxs", settings, UXS_STAGE(CUtf16BytesDecoder(input, *settings)),
      UXS_STAGE(CUxsEncoder(output, *settings, utftMode, current)));
}

// --- UTF-16 input ----------------------------------------------------------------
int UxsConvertUtf16ToUtf8(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  return RunPipeline<CUtf16Decoder, CMapUnicode, CUtf8Encoder>("UxsConvertUtf16ToUtf8", settings,
                                                               UXS_STAGE(CUtf16Decoder(input, *settings)),
                                                               UXS_STAGE(CUtf8Encoder(output, *settings)));
}

// Takes the input as 16-bit units, so the pointer must be aligned for uint16_t; text in a plain
// byte buffer belongs to UxsConvertUtf16BytesToNative.
int UxsConvertUtf16ToNative(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return RunPipeline<CUtf16Decoder, CMapUnicode, CNativeEncoder>("UxsConvertUtf16ToNative", settings,
                                                                 UXS_STAGE(CUtf16Decoder(input, *settings)),
                                                                 UXS_STAGE(CNativeEncoder(output, *settings, target)));
}

int UxsConvertUtf16ToUxs(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // The mode and the current converter are both read before the pipeline is built. The encoder
  // needs the two together, as the mode alone does not tell it which script is current.
  const bool utftMode = CUtftMode::Callback();
  return RunPipeline<CUtf16Decoder, CMapUnicode, CUxsEncoder>(
      "UxsConvertUtf16ToUxs", settings, UXS_STAGE(CUtf16Decoder(input, *settings)),
      UXS_STAGE(CUxsEncoder(output, *settings, utftMode, current)));
}

// --- Native input ------------------------------------------------------------------
int UxsConvertNativeToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  // Only the encoder is chosen here; RunNativeToUnicode adds the decoder and the mapping, both
  // tied to the current converter.
  return RunNativeToUnicode("UxsConvertNativeToUtf8", input, UXS_STAGE(CUtf8Encoder(output, *settings)), settings);
}

int UxsConvertNativeToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  return RunNativeToUnicode("UxsConvertNativeToUtf16", input, UXS_STAGE(CUtf16Encoder(output, *settings)), settings);
}

int UxsConvertNativeToUtf16Bytes(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return RunNativeToUnicode("UxsConvertNativeToUtf16Bytes", input, UXS_STAGE(CUtf16BytesEncoder(output, *settings)),
                            settings);
}

int UxsConvertNativeToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // In UTFT mode native text takes the road through Unicode and the UTFT encoder. Otherwise it
  // skips Unicode and is mapped straight to classic UXS characters. The mode has to be known first
  // because the two roads use different mapping and encoder types, which are fixed at compile
  // time.
  if (CUtftMode::Callback()) {
    return RunNativeToUnicode("UxsConvertNativeToUxs", input, UXS_STAGE(CUtftEncoder(output, *settings)), settings);
  }
  // The encoder gets a plain false because the UTFT case has already returned above. Decoder,
  // mapping and encoder must all be given the same converter, or bytes read under one script would
  // be written under another.
  return RunPipeline<CNativeDecoder, CMapNativeToClassicUxs, CUxsEncoder>(
      "UxsConvertNativeToUxs", settings, UXS_STAGE(CNativeDecoder(input, *settings, current)),
      UXS_STAGE(CUxsEncoder(output, *settings, false, current)), CMapNativeToClassicUxs{&current});
}

// --- UTF-8 input -------------------------------------------------------------------------
int UxsConvertUtf8ToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  // Both ends are Unicode, so neither the current converter nor the mode is looked up here.
  return RunPipeline<CUtf8Decoder, CMapUnicode, CUtf16Encoder>("UxsConvertUtf8ToUtf16", settings,
                                                               UXS_STAGE(CUtf8Decoder(input, *settings)),
                                                               UXS_STAGE(CUtf16Encoder(output, *settings)));
}

int UxsConvertUtf8ToUtf16Bytes(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return RunPipeline<CUtf8Decoder, CMapUnicode, CUtf16BytesEncoder>("UxsConvertUtf8ToUtf16Bytes", settings,
                                                                    UXS_STAGE(CUtf8Decoder(input, *settings)),
                                                                    UXS_STAGE(CUtf16BytesEncoder(output, *settings)));
}

int UxsConvertUtf8ToNative(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  // Held as a reference for the whole call, so the converter must stay alive until the conversion
  // returns.
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return RunPipeline<CUtf8Decoder, CMapUnicode, CNativeEncoder>("UxsConvertUtf8ToNative", settings,
                                                                UXS_STAGE(CUtf8Decoder(input, *settings)),
                                                                UXS_STAGE(CNativeEncoder(output, *settings, target)));
}

int UxsConvertUtf8ToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // Same order as in the UTF-16 functions that write UXS: converter and mode are fixed first, then
  // the stages are made from them. Keep the three alike, since they differ only in their decoder.
  const bool utftMode = CUtftMode::Callback();
  return RunPipeline<CUtf8Decoder, CMapUnicode, CUxsEncoder>(
      "UxsConvertUtf8ToUxs", settings, UXS_STAGE(CUtf8Decoder(input, *settings)),
      UXS_STAGE(CUxsEncoder(output, *settings, utftMode, current)));
}

}  // extern "C"
