// The exported conversions: each instantiates the pipeline of its pair of
// encodings on the caller's stack.
#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CFastRuns.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Encoder.h"
#include "mb/utft/CUxsCodec.h"

namespace {

template <class TDecoder, class TMapping, class TEncoder>
int Run(const char* name, const UxsConversionSettings& settings, TDecoder decoder, TEncoder encoder,
        UxsConversionSettings* out) {
  CConverterPipeline<TDecoder, TMapping, TEncoder> pipeline(name, settings, decoder, encoder);
  return pipeline.Convert(out);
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

// --- Native and UTF-8 input: their decoders join with the code page tables -------
int UxsConvertNativeToUtf8(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertNativeToUtf16(const unsigned char*, uint16_t*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertNativeToUtf16Bytes(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertNativeToUxs(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  CUtftMode::Callback();  // asked at entry by every conversion to UXS
  return NotAvailable(settings);
}
int UxsConvertUtf8ToUtf16(const unsigned char*, uint16_t*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertUtf8ToUtf16Bytes(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertUtf8ToNative(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  return NotAvailable(settings);
}
int UxsConvertUtf8ToUxs(const unsigned char*, unsigned char*, UxsConversionSettings* settings) {
  CUtftMode::Callback();
  return NotAvailable(settings);
}

}  // extern "C"
