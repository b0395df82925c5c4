// Feeds arbitrary bytes to the UTF-8, UTF-16 bytes and UXS decoders of libUxsConvert:
// no crash, no read outside the input, the out fields agree with the result, one error
// report per failed call, converting just the bytes consumed gives the same answer, and
// the UTF-16 iterator yields what the UXS to UTF-16 conversion writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace {

int gReports = 0;
void CountReport(const char*, const char*, va_list) { ++gReports; }

using TConversion = int (*)(const unsigned char*, unsigned char*, UxsConversionSettings*);

int Utf8ToUtf16(const unsigned char* in, unsigned char* out, UxsConversionSettings* s) {
  return UxsConvertUtf8ToUtf16(in, reinterpret_cast<uint16_t*>(out), s);
}
int Utf16UnitsToUtf8(const unsigned char* in, unsigned char* out, UxsConversionSettings* s) {
  return UxsConvertUtf16ToUtf8(reinterpret_cast<const uint16_t*>(in), out, s);
}
int UxsToUtf16(const unsigned char* in, unsigned char* out, UxsConversionSettings* s) {
  return UxsConvertUxsToUtf16(in, reinterpret_cast<uint16_t*>(out), s);
}

struct Decoder {
  TConversion convert;
  unsigned inputUnit;   // bytes per input unit
  unsigned outputUnit;  // bytes per output unit
};

const Decoder cDecoders[] = {
    {Utf8ToUtf16, 1, 2},
    {UxsConvertUtf8ToUxs, 1, 1},
    {UxsConvertUtf8ToNative, 1, 1},
    {UxsConvertUtf16BytesToUtf8, 1, 1},
    {UxsConvertUtf16BytesToUxs, 1, 1},
    {Utf16UnitsToUtf8, 2, 1},
    {UxsToUtf16, 1, 2},
    {UxsConvertUxsToUtf8, 1, 1},
    {UxsConvertUxsToNative, 1, 1},
};

struct Run {
  int result;
  UxsConversionSettings settings;
  std::vector<unsigned char> output;
  int reports;
};

// The input sits in a buffer of exactly its own size, so that any read past it trips ASan.
Run Convert(const Decoder& d, const unsigned char* data, size_t units, UxsConversionSettings s) {
  const size_t bytes = units * d.inputUnit;
  unsigned char* input = static_cast<unsigned char*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (bytes != 0) std::memcpy(input, data, bytes);
  const size_t capacity = static_cast<size_t>(s.outputCapacity);
  Run run{};
  run.output.assign(capacity * d.outputUnit, 0xEE);
  s.inputLength = static_cast<int32_t>(units);
  gReports = 0;
  run.result = d.convert(input, run.output.data(), &s);
  run.reports = gReports;
  run.settings = s;
  std::free(input);
  return run;
}

// The UTF-16 iterator over the same input: the units the conversion wrote, then the
// same out fields and result.
void CheckIterator(const unsigned char* data, size_t units, UxsConversionSettings s, const Run& converted) {
  unsigned char* input = static_cast<unsigned char*>(std::malloc(units == 0 ? 1 : units));
  if (units != 0) std::memcpy(input, data, units);
  s.inputLength = static_cast<int32_t>(units);
  UxsIteratorUxsToUtf16 it;
  UxsIteratorUxsToUtf16_Initialize(&it, input, &s);
  const auto* written = reinterpret_cast<const uint16_t*>(converted.output.data());
  const size_t capacity = converted.output.size() / 2;
  size_t n = 0;
  for (; UxsIteratorUxsToUtf16_HasNext(&it); ++n) {
    if (n == capacity || UxsIteratorUxsToUtf16_GetNext(&it) != written[n]) std::abort();
  }
  if (n < capacity && written[n] != 0xEEEE) std::abort();
  const int result = UxsIteratorUxsToUtf16_Finalize(&it, &s);
  const UxsConversionSettings& o = converted.settings;
  if (result != converted.result || s.inputUsed != o.inputUsed || s.outputUsed != o.outputUsed ||
      s.charactersConverted != o.charactersConverted) {
    std::abort();
  }
  std::free(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const bool installed = (UxsSetConversionErrorHandler(CountReport), true);
  (void)installed;
  const Decoder& d = cDecoders[data[0] % (sizeof cDecoders / sizeof cDecoders[0])];
  UxsSetCurrentConverterIndex(static_cast<UxsConverterIndex>(data[1] % UxsGetConverterCount()));
  UxsConversionSettings s{};
  s.flags = data[2] | (data[3] & 1) << 8;
  s.maxCharacters = (data[3] & 2) ? data[3] >> 2 : -1;
  data += 4;
  size -= 4;
  // Room for the longest output of any input, or a third of the input to meet a full buffer.
  s.outputCapacity = static_cast<int32_t>((data[-1] & 0x80) ? size / 3 : 8 * size + 8);
  const size_t units = size / d.inputUnit;

  const Run whole = Convert(d, data, units, s);
  const UxsConversionSettings& o = whole.settings;
  if (whole.result < -3) std::abort();
  if (o.inputUsed < 0 || static_cast<size_t>(o.inputUsed) > units) std::abort();
  if (o.outputUsed < 0 || o.charactersConverted < 0 || o.charactersConverted > o.inputUsed) std::abort();
  if (whole.result >= 0 && whole.result != o.outputUsed) std::abort();
  if ((whole.result == -1) != (whole.reports == 1) || whole.reports > 1) std::abort();
  // Only a full buffer leaves more counted than fits (an error outranks it in the result).
  if (whole.result != -2 && whole.result != -1 && o.outputUsed > s.outputCapacity) std::abort();

  // The bytes consumed alone give the same conversion.
  const Run prefix = Convert(d, data, static_cast<size_t>(o.inputUsed), s);
  const UxsConversionSettings& p = prefix.settings;
  if (prefix.result != whole.result || p.inputUsed != o.inputUsed || p.outputUsed != o.outputUsed ||
      p.charactersConverted != o.charactersConverted || prefix.output != whole.output) {
    std::abort();
  }
  if (d.convert == UxsToUtf16) CheckIterator(data, units, s, whole);
  return 0;
}
