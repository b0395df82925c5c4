// Native code page text (CP1252, CP932) to big-endian UTF-16 bytes, UTF-16 units and
// UTF-8 through libUxsConvert against glibc iconv on the same bytes, short and long texts.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace {

// Times the conversion of generated Western and Japanese text to three Unicode forms, once through
// the library and once through iconv. A Fixture holds the input, an output buffer large enough for
// each target and the converter's name for both sides. NativeLibrary and NativeIconv each build
// their own Fixture from the same arguments, and since the text is generated without randomness
// they convert identical bytes. Set-up stays outside the timed loops, and the macro at the end
// registers the two side by side for each text, length and target.
enum class Text { CodePage1252, CodePage932 };
constexpr size_t cShort = 32;  // bytes of native input
constexpr size_t cLong = 1024 * 1024;

// Western European prose: mostly ASCII, some accented letters, quotes and the euro.
std::string CodePage1252(size_t bytes) {
    // The literal is broken after \xDF and \xFC because a hex escape swallows all hex digits that
    // follow. Unbroken, the "e" of "Strasse" spelled with \xDF and the "b" of "ber" would become
    // part of the number.
    const std::string words =
        "Stra\xDF"
        "e Caf\xE9 na\xEFve \xE0 la cr\xE8me, \xFC"
        "ber \x93"
        "Preis\x94 12 \x80; ";
    std::string s;
    while (s.size() < bytes) s += words;
    // The cut can fall anywhere, since each CP1252 character is one byte.
    s.resize(bytes);
    return s;
}

// Japanese prose: kanji, hiragana, half-width katakana and some ASCII, whole characters.
std::string CodePage932(size_t bytes) {
    std::string s;
    // The loop goes on only while two bytes still fit, so a two-byte character never passes the
    // limit, though the text may end one byte short. A cycle of eight characters takes 14 bytes;
    // for 32 bytes two cycles give 28 and two more double-byte characters fill the rest.
    for (unsigned i = 0; s.size() + 2 <= bytes; ++i) {
        switch (i % 8) {
            case 0:
            case 3:
                s += static_cast<char>(0x82);
                s += static_cast<char>(0x9F + i % 83);  // hiragana
                break;
            case 5:
                // Yields 0xB1 to 0xD8, inside the single-byte katakana area, so no trail byte
                // follows.
                s += static_cast<char>(0xB1 + i % 40);  // half-width katakana
                break;
            case 7:
                s += ' ';
                break;
            default:
                s += static_cast<char>(0x88 + i % 16);  // kanji of levels 1 and 2
                // The trail byte runs from 0x9F to 0xFC, the highest one CP932 allows.
                s += static_cast<char>(0x9F + i % 94);
        }
    }
    return s;
}

struct Fixture {
    std::string native;
    std::vector<char> out;
    UxsConverterIndex index;
    const char *iconvName;

    Fixture(Text text, size_t bytes) {
        native = text == Text::CodePage1252 ? CodePage1252(bytes) : CodePage932(bytes);
        // Keep whole characters at the end of a short text.
        if (text == Text::CodePage932 && !native.empty()) {
            // Counts the bytes of complete characters from the front. A lead byte that has lost
            // its trail byte ends the count and is cut off, since a converter would take it for
            // incomplete input.
            size_t whole = 0;
            while (whole < native.size()) {
                // char may be signed, and then 0x81 would compare as a negative number; the cast
                // makes the range tests work.
                const auto b = static_cast<uint8_t>(native[whole]);
                // Bytes from 0xA0 to 0xDF stand alone, which is why the lead bytes form two
                // separate ranges.
                const size_t length = (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
                if (whole + length > native.size()) break;
                whole += length;
            }
            native.resize(whole);
        }
        // A single input byte can become three bytes of UTF-8, as the euro sign does too. 32 bytes
        // of input get 112 bytes of room, which also covers the two bytes per character of UTF-16.
        out.resize(native.size() * 3 + 16);  // room for UTF-8 of half-width kana
        index = UxsFindConverter(text == Text::CodePage1252 ? "CP1252" : "CP932");
        iconvName = text == Text::CodePage1252 ? "CP1252" : "CP932";
    }
};

// Counts native input, not output, so the rates of targets with different output sizes stay
// comparable.
void Report(benchmark::State &state, size_t inputBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
}

// The three Unicode targets of native text, each against iconv to the same form.
enum class Target { Utf16Bytes, Utf16Units, Utf8 };

// The byte order is spelled out because plain "UTF-16" makes glibc put a byte order mark in front
// of the text. Little endian equals 16-bit units in memory on a little-endian host.
const char *IconvTarget(Target target) {
    return target == Target::Utf16Bytes ? "UTF-16BE" : target == Target::Utf16Units ? "UTF-16LE" : "UTF-8";
}

int ConvertWithLibrary(Target target, Fixture &f) {
    const auto *in = reinterpret_cast<const unsigned char *>(f.native.data());
    const int32_t length = static_cast<int32_t>(f.native.size());
    if (target == Target::Utf16Units) {
        // The room is given in 16-bit units here, half the buffer's bytes, while the byte targets
        // below pass the full size.
        UxsConversionSettings s{length, -1, static_cast<int32_t>(f.out.size() / 2), UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
        return UxsConvertNativeToUtf16(in, reinterpret_cast<uint16_t *>(f.out.data()), &s);
    }
    const int32_t flags =
        target == Target::Utf16Bytes ? UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NO_TERMINATOR : UXS_CONVERT_NO_TERMINATOR;
    UxsConversionSettings s{length, -1, static_cast<int32_t>(f.out.size()), flags, 0, 0, 0};
    auto *out = reinterpret_cast<unsigned char *>(f.out.data());
    return target == Target::Utf16Bytes ? UxsConvertNativeToUtf16Bytes(in, out, &s)
                                        : UxsConvertNativeToUtf8(in, out, &s);
}

void NativeLibrary(benchmark::State &state, Text text, size_t bytes, Target target) {
    Fixture f(text, bytes);
    // The convert calls take no converter argument and depend on this current index. It is put
    // back after the loop so that the choice does not leak into the next benchmark.
    const UxsConverterIndex previous = UxsSetCurrentConverterIndex(f.index);
    for (auto _ : state) {
        if (ConvertWithLibrary(target, f) < 0) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(f.out.data());
    }
    UxsSetCurrentConverterIndex(previous);
    Report(state, f.native.size());
}

void NativeIconv(benchmark::State &state, Text text, size_t bytes, Target target) {
    Fixture f(text, bytes);
    iconv_t cd = iconv_open(IconvTarget(target), f.iconvName);
    for (auto _ : state) {
        // iconv moves the pointers and lowers the counts as it works, so all four are set afresh
        // in each pass; otherwise the second pass would find no input left.
        char *in = f.native.data();
        size_t inLeft = f.native.size();
        char *out = f.out.data();
        size_t outLeft = f.out.size();
        // Called without buffers, iconv returns the descriptor to its initial state, so no pass
        // depends on the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(f.out.data());
    }
    iconv_close(cd);
    Report(state, f.native.size());
}

}  // namespace

// Each use registers eight benchmarks: two code pages, two lengths, library and iconv. The name is
// pasted in front, giving for example Utf16BytesCp1252Short. The last entry has no semicolon, as
// the line that uses the macro supplies it.
#define NATIVE_BENCH_ROWS(target, name)                                                      \
    BENCHMARK_CAPTURE(NativeLibrary, name##Cp1252Short, Text::CodePage1252, cShort, target); \
    BENCHMARK_CAPTURE(NativeIconv, name##Cp1252Short, Text::CodePage1252, cShort, target);   \
    BENCHMARK_CAPTURE(NativeLibrary, name##Cp1252Long, Text::CodePage1252, cLong, target);   \
    BENCHMARK_CAPTURE(NativeIconv, name##Cp1252Long, Text::CodePage1252, cLong, target);     \
    BENCHMARK_CAPTURE(NativeLibrary, name##Cp932Short, Text::CodePage932, cShort, target);   \
    BENCHMARK_CAPTURE(NativeIconv, name##Cp932Short, Text::CodePage932, cShort, target);     \
    BENCHMARK_CAPTURE(NativeLibrary, name##Cp932Long, Text::CodePage932, cLong, target);     \
    BENCHMARK_CAPTURE(NativeIconv, name##Cp932Long, Text::CodePage932, cLong, target)

NATIVE_BENCH_ROWS(Target::Utf16Bytes, Utf16Bytes);
NATIVE_BENCH_ROWS(Target::Utf16Units, Utf16Units);
NATIVE_BENCH_ROWS(Target::Utf8, Utf8);
