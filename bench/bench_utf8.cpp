// UTF-8 to UXS and UXS to UTF-8 through libUxsConvert against glibc iconv
// converting between UTF-8 and ISO-8859-1, on the same ASCII and Latin-1 texts
// (classic UXS, where a Latin-1 character is its ISO 8859-1 byte); and, in UTF-T
// mode, mixed European and CJK text against iconv between UTF-8 and UTF-16.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace {

// Times conversions between UXS and UTF-8 beside iconv doing comparable work on the same text.
// Fixture and UtftFixture each build one text in every encoding needed, size an output buffer and
// set the process-wide converter index and mode handler. They must therefore be constructed before
// the timed helpers run: Uxs calls the converter and clears the mode handler afterwards, and Iconv
// opens its own descriptor. Thin wrappers choose fixture, direction and input, and macros register
// each wrapper for every text and length.
enum class Text { Ascii, Latin1 };
constexpr size_t cShort = 64;  // characters
constexpr size_t cLong = 1024 * 1024;

int ClassicMode() { return 0; }

// The text as ISO-8859-1 (which is also its classic UXS) and as UTF-8.
struct Fixture {
    std::string latin1;
    std::string utf8;
    std::vector<char> out;

    Fixture(Text text, size_t count) {
        // The literal is split because a hex escape takes every hex digit that follows: "\xdf"
        // directly before "e" would be read as one longer escape.
        const std::string word =
            "Stra\xdf"
            "e Caf\xe9 na\xefve \xe0 la cr\xe8me, \xfc"
            "ber ";
        // Counts characters, which equal bytes in Latin-1. The UTF-8 form of the Latin-1 text
        // comes out longer.
        for (size_t i = 0; latin1.size() < count; ++i) {
            latin1 += text == Text::Ascii ? static_cast<char>('a' + i % 26) : word[i % word.size()];
        }
        // Read as unsigned, so bytes from 0x80 up do not turn negative and pass as ASCII.
        for (unsigned char c : latin1) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                // Two bytes cover all of Latin-1: 0xE9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 =
                // A9.
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        // A Latin-1 byte needs at most two UTF-8 bytes, so twice the longer form is room enough in
        // either direction.
        out.resize(utf8.size() * 2 + 16);
        UxsSetCurrentConverterIndex(0);
        UxsSetUtftModeHandler(ClassicMode);
    }
};

template <typename TConvert>
void Uxs(benchmark::State &state, TConvert convert, const std::string &input, std::vector<char> &out) {
    for (auto _ : state) {
        // Built anew for every call because the converter receives it by pointer and may change
        // it; no call then depends on what the last one left behind.
        UxsConversionSettings s{static_cast<int32_t>(input.size()),
                                -1,
                                static_cast<int32_t>(out.size()),
                                UXS_CONVERT_NO_TERMINATOR,
                                0,
                                0,
                                0};
        benchmark::DoNotOptimize(convert(reinterpret_cast<const unsigned char *>(input.data()),
                                         reinterpret_cast<unsigned char *>(out.data()), &s));
    }
    // Throughput counts input bytes, so the two directions divide by different sizes for the same
    // Latin-1 text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    UxsSetUtftModeHandler(nullptr);
}

void Iconv(benchmark::State &state, const char *to, const char *from, const std::string &input,
           std::vector<char> &out) {
    iconv_t cd = iconv_open(to, from);
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts as it works, so all four are reset
        // on each pass; otherwise the second call would find no input.
        char *in = const_cast<char *>(input.data());
        size_t inLeft = input.size();
        char *target = out.data();
        size_t outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &target, &outLeft));
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void Utf8ToUxs(benchmark::State &state, Text text, size_t count) {
    Fixture f(text, count);
    Uxs(state, UxsConvertUtf8ToUxs, f.utf8, f.out);
}
void UxsToUtf8(benchmark::State &state, Text text, size_t count) {
    Fixture f(text, count);
    Uxs(state, UxsConvertUxsToUtf8, f.latin1, f.out);
}
void IconvUtf8ToLatin1(benchmark::State &state, Text text, size_t count) {
    Fixture f(text, count);
    Iconv(state, "ISO-8859-1", "UTF-8", f.utf8, f.out);
}
void IconvLatin1ToUtf8(benchmark::State &state, Text text, size_t count) {
    Fixture f(text, count);
    Iconv(state, "UTF-8", "ISO-8859-1", f.latin1, f.out);
}

// The last line has no semicolon, because each use of the macro supplies it. Registered names look
// like Utf8ToUxs/AsciiShort.
#define UTF8_BENCH(function)                                        \
    BENCHMARK_CAPTURE(function, AsciiShort, Text::Ascii, cShort);   \
    BENCHMARK_CAPTURE(function, AsciiLong, Text::Ascii, cLong);     \
    BENCHMARK_CAPTURE(function, Latin1Short, Text::Latin1, cShort); \
    BENCHMARK_CAPTURE(function, Latin1Long, Text::Latin1, cLong)

UTF8_BENCH(Utf8ToUxs);
UTF8_BENCH(IconvUtf8ToLatin1);
UTF8_BENCH(UxsToUtf8);
UTF8_BENCH(IconvLatin1ToUtf8);

// Mixed text in UTF-T mode: its UXS (UTF-T forms), UTF-8 and UTF-16 forms.
int UtftMode() { return 1; }

// Repeats eight code points, three of them ASCII. Each group of eight takes 23 bytes as UXS and 16
// as UTF-8 or UTF-16, so count 64 gives 184, 128 and 128 bytes.
struct UtftFixture {
    std::string uxs, utf8, utf16;
    std::vector<char> out;

    explicit UtftFixture(size_t count) {
        const uint32_t points[] = {'S', 't', 0xE9, 0x4E2D, 'e', 0x20AC, 0xFC, 0x56FD};
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = points[i % 8];
            if (v < 0x80) {
                uxs += static_cast<char>(v);
            } else {
                // Non-ASCII characters become 0x9B and three bytes of seven bits each with the
                // high bit set. For 0x4E2D, w is 0xF4E2D, which splits into 3D, 1C and 2D and is
                // stored as 9B BD 9C AD.
                const uint32_t w = v + 0xF0000;
                uxs += {static_cast<char>(0x9B), static_cast<char>(0x80 | ((w >> 14) & 0x7F)),
                        static_cast<char>(0x80 | ((w >> 7) & 0x7F)), static_cast<char>(0x80 | (w & 0x7F))};
            }
            if (v < 0x80) {
                utf8 += static_cast<char>(v);
            } else if (v < 0x800) {
                utf8 += {static_cast<char>(0xC0 | (v >> 6)), static_cast<char>(0x80 | (v & 0x3F))};
            } else {
                // Three bytes are enough because every code point in the list is below 0x10000:
                // 0x20AC becomes E2 82 AC.
                utf8 += {static_cast<char>(0xE0 | (v >> 12)), static_cast<char>(0x80 | ((v >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (v & 0x3F))};
            }
            // Low byte first, matching UTF-16LE. No surrogate pairs arise from this list.
            utf16 += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        }
        // Sized from the UXS form, the longest of the three.
        out.resize(uxs.size() * 2 + 16);
        UxsSetCurrentConverterIndex(0);
        UxsSetUtftModeHandler(UtftMode);
    }
};

void UtftUtf8ToUxs(benchmark::State &state, size_t count) {
    UtftFixture f(count);
    Uxs(state, UxsConvertUtf8ToUxs, f.utf8, f.out);
}
void UtftUxsToUtf8(benchmark::State &state, size_t count) {
    UtftFixture f(count);
    Uxs(state, UxsConvertUxsToUtf8, f.uxs, f.out);
}
void IconvUtf8ToUtf16(benchmark::State &state, size_t count) {
    UtftFixture f(count);
    // Naming the byte order keeps iconv from writing a byte order mark, so the output is the text
    // alone.
    Iconv(state, "UTF-16LE", "UTF-8", f.utf8, f.out);
}
void IconvUtf16ToUtf8(benchmark::State &state, size_t count) {
    UtftFixture f(count);
    Iconv(state, "UTF-8", "UTF-16LE", f.utf16, f.out);
}

#define UTFT_BENCH(function)                       \
    BENCHMARK_CAPTURE(function, CjkShort, cShort); \
    BENCHMARK_CAPTURE(function, CjkLong, cLong)

UTFT_BENCH(UtftUtf8ToUxs);
UTFT_BENCH(IconvUtf8ToUtf16);
UTFT_BENCH(UtftUxsToUtf8);
UTFT_BENCH(IconvUtf16ToUtf8);

}  // namespace
