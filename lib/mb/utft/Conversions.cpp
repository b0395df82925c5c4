// The exported conversions: each instantiates the pipeline of its pair of
// encodings on the caller's stack.
#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CFastRuns.h"
#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Decoder.h"
#include "mb/utft/CUtf8Encoder.h"
#include "mb/utft/CUxsCodec.h"

namespace {

template <class TDecoder, class TMapping, class TEncoder>
int Run(const char* name, const UxsConversionSettings& settings, TDecoder decoder, TEncoder encoder,
        UxsConversionSettings* out, TMapping mapping = {}) {
  CConverterPipeline<TDecoder, TMapping, TEncoder> pipeline(name, settings, decoder, encoder, mapping);
  return pipeline.Convert(out);
}

// Native input: the current converter decodes and gives the characters their meaning.
template <class TEncoder>
int RunNativeToUnicode(const char* name, const unsigned char* input, TEncoder encoder,
                       UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  return Run<CNativeDecoder, CMapNativeToUnicode>(name, *settings, CNativeDecoder(input, *settings, current),
                                                  encoder, settings, CMapNativeToUnicode{&current});
}

}  // namespace

extern "C" {

// --- UXS input ---------------------------------------------------------------
int UxsConvertUxsToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return Run<CUxsDecoder, CMapUxsToUnicode>("UxsConvertUxsToUtf8", *settings, CUxsDecoder(input, *settings),
                                            CUtf8Encoder(output, *settings), settings);
}

int UxsConvertUxsToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  return Run<CUxsDecoder, CMapUxsToUnicode>("UxsConvertUxsToUtf16", *settings, CUxsDecoder(input, *settings),
                                            CUtf16Encoder(output, *settings), settings);
}

int UxsConvertUxsToUtf16Bytes(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return Run<CUxsDecoder, CMapUxsToUnicode>("UxsConvertUxsToUtf16Bytes", *settings,
                                            CUxsDecoder(input, *settings), CUtf16BytesEncoder(output, *settings),
                                            settings);
}

int UxsConvertUxsToNative(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return Run<CUxsDecoder, CMapUxsToNative>("UxsConvertUxsToNative", *settings, CUxsDecoder(input, *settings),
                                           CNativeEncoder(output, *settings, target), settings);
}

// --- UTF-16 bytes input --------------------------------------------------------
int UxsConvertUtf16BytesToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return Run<CUtf16BytesDecoder, CMapUnicode>("UxsConvertUtf16BytesToUtf8", *settings,
                                              CUtf16BytesDecoder(input, *settings),
                                              CUtf8Encoder(output, *settings), settings);
}

int UxsConvertUtf16BytesToNative(const unsigned char* input, unsigned char* output,
                                 UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return Run<CUtf16BytesDecoder, CMapUnicode>("UxsConvertUtf16BytesToNative", *settings,
                                              CUtf16BytesDecoder(input, *settings),
                                              CNativeEncoder(output, *settings, target), settings);
}

int UxsConvertUtf16BytesToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  const bool utftMode = CUtftMode::Callback();
  return Run<CUtf16BytesDecoder, CMapUnicode>("UxsConvertUtf16BytesToUxs", *settings,
                                              CUtf16BytesDecoder(input, *settings),
                                              CUxsEncoder(output, *settings, utftMode, current), settings);
}

// --- UTF-16 input ----------------------------------------------------------------
int UxsConvertUtf16ToUtf8(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  return Run<CUtf16Decoder, CMapUnicode>("UxsConvertUtf16ToUtf8", *settings, CUtf16Decoder(input, *settings),
                                         CUtf8Encoder(output, *settings), settings);
}

int UxsConvertUtf16ToNative(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return Run<CUtf16Decoder, CMapUnicode>("UxsConvertUtf16ToNative", *settings, CUtf16Decoder(input, *settings),
                                         CNativeEncoder(output, *settings, target), settings);
}

int UxsConvertUtf16ToUxs(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  const bool utftMode = CUtftMode::Callback();
  return Run<CUtf16Decoder, CMapUnicode>("UxsConvertUtf16ToUxs", *settings, CUtf16Decoder(input, *settings),
                                         CUxsEncoder(output, *settings, utftMode, current), settings);
}

// --- Native input ------------------------------------------------------------------
int UxsConvertNativeToUtf8(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return RunNativeToUnicode("UxsConvertNativeToUtf8", input, CUtf8Encoder(output, *settings), settings);
}

int UxsConvertNativeToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  return RunNativeToUnicode("UxsConvertNativeToUtf16", input, CUtf16Encoder(output, *settings), settings);
}

int UxsConvertNativeToUtf16Bytes(const unsigned char* input, unsigned char* output,
                                 UxsConversionSettings* settings) {
  return RunNativeToUnicode("UxsConvertNativeToUtf16Bytes", input, CUtf16BytesEncoder(output, *settings),
                            settings);
}

int UxsConvertNativeToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  if (CUtftMode::Callback()) {
    return RunNativeToUnicode("UxsConvertNativeToUxs", input, CUtftEncoder(output, *settings), settings);
  }
  return Run<CNativeDecoder, CMapNativeToClassicUxs>("UxsConvertNativeToUxs", *settings,
                                                     CNativeDecoder(input, *settings, current),
                                                     CUxsEncoder(output, *settings, false, current), settings,
                                                     CMapNativeToClassicUxs{&current});
}

// --- UTF-8 input -------------------------------------------------------------------------
int UxsConvertUtf8ToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings) {
  return Run<CUtf8Decoder, CMapUnicode>("UxsConvertUtf8ToUtf16", *settings, CUtf8Decoder(input, *settings),
                                        CUtf16Encoder(output, *settings), settings);
}

int UxsConvertUtf8ToUtf16Bytes(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  return Run<CUtf8Decoder, CMapUnicode>("UxsConvertUtf8ToUtf16Bytes", *settings, CUtf8Decoder(input, *settings),
                                        CUtf16BytesEncoder(output, *settings), settings);
}

int UxsConvertUtf8ToNative(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& target = *CDbcs_Converter::sCurrentConverter;
  return Run<CUtf8Decoder, CMapUnicode>("UxsConvertUtf8ToNative", *settings, CUtf8Decoder(input, *settings),
                                        CNativeEncoder(output, *settings, target), settings);
}

int UxsConvertUtf8ToUxs(const unsigned char* input, unsigned char* output, UxsConversionSettings* settings) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  const bool utftMode = CUtftMode::Callback();
  return Run<CUtf8Decoder, CMapUnicode>("UxsConvertUtf8ToUxs", *settings, CUtf8Decoder(input, *settings),
                                        CUxsEncoder(output, *settings, utftMode, current), settings);
}

}  // extern "C"
