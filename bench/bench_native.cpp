// Native code page text (CP1252, CP932) to big-endian UTF-16 bytes through
// libUxsConvert against glibc iconv on the same bytes, short and long texts.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace {

enum class Text { CodePage1252, CodePage932 };
constexpr size_t cShort = 32;  // bytes of native input
constexpr size_t cLong = 1024 * 1024;

// Western European prose: mostly ASCII, some accented letters, quotes and the euro.
std::string CodePage1252(size_t bytes) {
  const std::string words = "Stra\xDF" "e Caf\xE9 na\xEFve \xE0 la cr\xE8me, \xFC" "ber \x93" "Preis\x94 12 \x80; ";
  std::string s;
  while (s.size() < bytes) s += words;
  s.resize(bytes);
  return s;
}

// Japanese prose: kanji, hiragana, half-width katakana and some ASCII, whole characters.
std::string CodePage932(size_t bytes) {
  std::string s;
  for (unsigned i = 0; s.size() + 2 <= bytes; ++i) {
    switch (i % 8) {
      case 0:
      case 3:
        s += static_cast<char>(0x82);
        s += static_cast<char>(0x9F + i % 83);  // hiragana
        break;
      case 5:
        s += static_cast<char>(0xB1 + i % 40);  // half-width katakana
        break;
      case 7:
        s += ' ';
        break;
      default:
        s += static_cast<char>(0x88 + i % 16);  // kanji of levels 1 and 2
        s += static_cast<char>(0x9F + i % 94);
    }
  }
  return s;
}

struct Fixture {
  std::string native;
  std::vector<char> out;
  UxsConverterIndex index;
  const char* iconvName;

  Fixture(Text text, size_t bytes) {
    native = text == Text::CodePage1252 ? CodePage1252(bytes) : CodePage932(bytes);
    // Keep whole characters at the end of a short text.
    if (text == Text::CodePage932 && !native.empty()) {
      size_t whole = 0;
      while (whole < native.size()) {
        const auto b = static_cast<uint8_t>(native[whole]);
        const size_t length = (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
        if (whole + length > native.size()) break;
        whole += length;
      }
      native.resize(whole);
    }
    out.resize(native.size() * 2 + 16);
    index = UxsFindConverter(text == Text::CodePage1252 ? "CP1252" : "CP932");
    iconvName = text == Text::CodePage1252 ? "CP1252" : "CP932";
  }
};

void Report(benchmark::State& state, size_t inputBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
}

void NativeToUtf16BytesLibrary(benchmark::State& state, Text text, size_t bytes) {
  Fixture f(text, bytes);
  const UxsConverterIndex previous = UxsSetCurrentConverterIndex(f.index);
  for (auto _ : state) {
    UxsConversionSettings s{static_cast<int32_t>(f.native.size()), -1, static_cast<int32_t>(f.out.size()),
                            UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
    const int n = UxsConvertNativeToUtf16Bytes(reinterpret_cast<const unsigned char*>(f.native.data()),
                                               reinterpret_cast<unsigned char*>(f.out.data()), &s);
    if (n < 0) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(f.out.data());
  }
  UxsSetCurrentConverterIndex(previous);
  Report(state, f.native.size());
}

void NativeToUtf16BytesIconv(benchmark::State& state, Text text, size_t bytes) {
  Fixture f(text, bytes);
  iconv_t cd = iconv_open("UTF-16BE", f.iconvName);
  for (auto _ : state) {
    char* in = f.native.data();
    size_t inLeft = f.native.size();
    char* out = f.out.data();
    size_t outLeft = f.out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(f.out.data());
  }
  iconv_close(cd);
  Report(state, f.native.size());
}

BENCHMARK_CAPTURE(NativeToUtf16BytesLibrary, Cp1252Short, Text::CodePage1252, cShort);
BENCHMARK_CAPTURE(NativeToUtf16BytesIconv, Cp1252Short, Text::CodePage1252, cShort);
BENCHMARK_CAPTURE(NativeToUtf16BytesLibrary, Cp1252Long, Text::CodePage1252, cLong);
BENCHMARK_CAPTURE(NativeToUtf16BytesIconv, Cp1252Long, Text::CodePage1252, cLong);
BENCHMARK_CAPTURE(NativeToUtf16BytesLibrary, Cp932Short, Text::CodePage932, cShort);
BENCHMARK_CAPTURE(NativeToUtf16BytesIconv, Cp932Short, Text::CodePage932, cShort);
BENCHMARK_CAPTURE(NativeToUtf16BytesLibrary, Cp932Long, Text::CodePage932, cLong);
BENCHMARK_CAPTURE(NativeToUtf16BytesIconv, Cp932Long, Text::CodePage932, cLong);

}  // namespace
