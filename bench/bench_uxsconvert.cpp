// The command protocol's two conversions (UTF-16BE bytes to UXS and back)
// against ICU ucnv_convertEx and glibc iconv doing the nearest conversion,
// for short and long ASCII, Latin-1 and CJK texts.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"

namespace {

// Times the UXS conversions and their peers on the same generated characters. Each benchmark first
// builds a Fixture, which encodes the text as UTF-16BE and derives from it the UXS form and the
// ISO-8859-1 or UTF-8 form. The timed loops then only convert one of these strings into the
// fixture's reused output buffer. The Fixture also installs a UTF-T mode handler that outlives its
// constructor, so it must be built before a UXS conversion is timed, and UxsConvert clears the
// handler after its loop.
enum class Text { Ascii, Latin1, Cjk };
// Eight characters, since each one generated here takes a single two-byte unit.
constexpr size_t cShort = 16;  // bytes of UTF-16BE input
constexpr size_t cLong = 1024 * 1024;

// Each pass appends exactly one unit, so the loop stops at count by itself. The text depends only
// on its arguments, which gives every converter the same input.
std::u16string Characters(Text text, size_t count) {
    std::u16string s;
    // 35 units long. The short text takes the first eight, "Straße C", so even that row holds one
    // character outside ASCII.
    const std::u16string latin = u"Stra\u00dfe Caf\u00e9 na\u00efve \u00e0 la cr\u00e8me, \u00fcber ";
    for (size_t i = 0; s.size() < count; ++i) {
        switch (text) {
            case Text::Ascii:
                s += static_cast<char16_t>('a' + i % 26);
                break;
            case Text::Latin1:
                s += latin[i % latin.size()];
                break;
            case Text::Cjk:
                // The step of 7 shares no factor with 0x5000, so all 20,480 code points from
                // U+4E00 to U+9DFF come up before one repeats. None is a surrogate, so one unit
                // stays one character.
                s += static_cast<char16_t>(0x4E00 + (i * 7) % 0x5000);
                break;
        }
    }
    s.resize(count);
    return s;
}

std::string Utf16Be(const std::u16string &s) {
    std::string bytes;
    for (char16_t c : s) {
        // High byte first whatever the host's byte order: U+00DF becomes 00 DF.
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// Latin-1 in classic UXS (single bytes, as ISO 8859-1); CJK in UTF-T.
int ClassicMode() { return 0; }

struct Fixture {
    std::string wire;     // UTF-16BE with a NUL unit at the end
    std::string uxs;      // the same text in UXS with a NUL
    std::string nearest;  // ISO-8859-1 or UTF-8, for ICU and iconv
    const char *nearestName;
    std::vector<char> out;

    Fixture(Text text, size_t bytes) {
        // Must come before the conversion below, because uxs has to be made in the same mode as
        // the timed loop will run in.
        UxsSetUtftModeHandler(text == Text::Latin1 ? ClassicMode : nullptr);
        wire = Utf16Be(Characters(text, bytes / 2));
        nearestName = text == Text::Cjk ? "UTF-8" : "ISO-8859-1";
        // The UXS converters are not given the input's size, so the text needs its own end mark.
        // The ICU and iconv rows cut these two bytes off again.
        wire.append(2, '\0');
        // Room for either direction: the short text has 18 bytes on the wire and gets 70, while
        // its CJK form needs 24 in UTF-8.
        out.resize(wire.size() * 3 + 16);
        UxsConversionSettings s{-1, -1, static_cast<int32_t>(out.size()), 5, 0, 0, 0};
        const int n = UxsConvertUtf16BytesToUxs(reinterpret_cast<const unsigned char *>(wire.data()),
                                                reinterpret_cast<unsigned char *>(out.data()), &s);
        // n is taken as the length before the NUL; the extra byte carries the NUL into uxs, where
        // the way back needs it.
        uxs.assign(out.data(), static_cast<size_t>(n) + 1);
        UErrorCode error = U_ZERO_ERROR;
        std::vector<char> target(out.size());
        const int32_t m = ucnv_convert(nearestName, "UTF-16BE", target.data(), static_cast<int32_t>(target.size()),
                                       wire.data(), static_cast<int32_t>(wire.size() - 2), &error);
        nearest.assign(target.data(), static_cast<size_t>(m));
    }
};

// Counts input bytes, so the two directions have different bases: eight CJK characters are 16
// bytes in UTF-16BE but 24 in UTF-8. The UXS rows also count their terminator.
void Report(benchmark::State &state, size_t inputBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
}

// Serves both directions, as the two converters take the same arguments. The input must end in a
// NUL.
template <typename TConvert>
void UxsConvert(benchmark::State &state, TConvert convert, const std::string &input, std::vector<char> &out) {
    for (auto _ : state) {
        // Built anew for each pass because the converter gets its address; every call starts from
        // the same values.
        UxsConversionSettings s{-1, -1, static_cast<int32_t>(out.size()), 5, 0, 0, 0};
        benchmark::DoNotOptimize(convert(reinterpret_cast<const unsigned char *>(input.data()),
                                         reinterpret_cast<unsigned char *>(out.data()), &s));
    }
    Report(state, input.size());
    // Only after the loop, so that the classic mode of a Latin-1 row does not carry over to later
    // UXS calls.
    UxsSetUtftModeHandler(nullptr);
}

void UxsToUxs(benchmark::State &state, Text text, size_t bytes) {
    Fixture f(text, bytes);
    UxsConvert(state, UxsConvertUtf16BytesToUxs, f.wire, f.out);
}

void UxsBack(benchmark::State &state, Text text, size_t bytes) {
    // Building the fixture runs the forward conversion, whose result is the input timed here.
    Fixture f(text, bytes);
    UxsConvert(state, UxsConvertUxsToUtf16Bytes, f.uxs, f.out);
}

// The converters are opened once, so the loop measures conversion and not the lookup of a charset
// by name.
void IcuConvert(benchmark::State &state, const char *to, const char *from, const std::string &input,
                std::vector<char> &out) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter *target = ucnv_open(to, &error);
    UConverter *source = ucnv_open(from, &error);
    // ICU goes through UTF-16 between the two charsets. The long text of 524,288 units passes
    // through this buffer in pieces.
    UChar pivot[1024];
    for (auto _ : state) {
        char *t = out.data();
        const char *s = input.data();
        // ICU moves both pivot pointers as well as t and s, so all four return to their starts in
        // each pass.
        UChar *pivotSource = pivot;
        UChar *pivotTarget = pivot;
        // ICU functions do nothing when handed a failure code, so a failed pass must not silence
        // the next one.
        error = U_ZERO_ERROR;
        // The two true arguments reset both converters before the pass and mark the input as
        // complete.
        ucnv_convertEx(target, source, &t, out.data() + out.size(), &s, input.data() + input.size(), pivot,
                       &pivotSource, &pivotTarget, pivot + 1024, true, true, &error);
        benchmark::DoNotOptimize(t);
    }
    if (U_FAILURE(error)) state.SkipWithError(u_errorName(error));
    ucnv_close(target);
    ucnv_close(source);
    Report(state, input.size());
}

void IconvConvert(benchmark::State &state, const char *to, const char *from, const std::string &input,
                  std::vector<char> &out) {
    iconv_t cd = iconv_open(to, from);
    for (auto _ : state) {
        // A call without buffers puts the descriptor back in its initial state, so each pass
        // starts as a new text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const pointer and advances it while counting down the lengths, hence
        // the fresh copies in each pass.
        char *in = const_cast<char *>(input.data());
        size_t inLeft = input.size();
        char *o = out.data();
        size_t outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
    }
    iconv_close(cd);
    Report(state, input.size());
}

void IcuTo(benchmark::State &state, Text text, size_t bytes) {
    Fixture f(text, bytes);
    const std::string input = f.wire.substr(0, f.wire.size() - 2);
    IcuConvert(state, f.nearestName, "UTF-16BE", input, f.out);
}
void IcuBack(benchmark::State &state, Text text, size_t bytes) {
    Fixture f(text, bytes);
    IcuConvert(state, "UTF-16BE", f.nearestName, f.nearest, f.out);
}
void IconvTo(benchmark::State &state, Text text, size_t bytes) {
    Fixture f(text, bytes);
    const std::string input = f.wire.substr(0, f.wire.size() - 2);
    IconvConvert(state, f.nearestName, "UTF-16BE", input, f.out);
}
void IconvBack(benchmark::State &state, Text text, size_t bytes) {
    Fixture f(text, bytes);
    IconvConvert(state, "UTF-16BE", f.nearestName, f.nearest, f.out);
}

// Twelve rows for each text, with the three converters side by side for each direction and size.
// The last line has no semicolon because the use supplies it.
#define UXS_BENCH_ROWS(text, name)                            \
    BENCHMARK_CAPTURE(UxsToUxs, name##_short, text, cShort);  \
    BENCHMARK_CAPTURE(IcuTo, name##_short, text, cShort);     \
    BENCHMARK_CAPTURE(IconvTo, name##_short, text, cShort);   \
    BENCHMARK_CAPTURE(UxsBack, name##_short, text, cShort);   \
    BENCHMARK_CAPTURE(IcuBack, name##_short, text, cShort);   \
    BENCHMARK_CAPTURE(IconvBack, name##_short, text, cShort); \
    BENCHMARK_CAPTURE(UxsToUxs, name##_long, text, cLong);    \
    BENCHMARK_CAPTURE(IcuTo, name##_long, text, cLong);       \
    BENCHMARK_CAPTURE(IconvTo, name##_long, text, cLong);     \
    BENCHMARK_CAPTURE(UxsBack, name##_long, text, cLong);     \
    BENCHMARK_CAPTURE(IcuBack, name##_long, text, cLong);     \
    BENCHMARK_CAPTURE(IconvBack, name##_long, text, cLong)

UXS_BENCH_ROWS(Text::Ascii, ascii);
UXS_BENCH_ROWS(Text::Latin1, latin1);
UXS_BENCH_ROWS(Text::Cjk, cjk);

}  // namespace
