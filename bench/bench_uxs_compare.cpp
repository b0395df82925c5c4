// Comparison of UXS text: the classic padded comparison against memcmp over the same bytes,
// and the UTF-T comparison (ICU over UXS iterators) against ICU's own ucol_strcoll on the
// same texts converted to UTF-16 beforehand.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mb/uxs_compare.h"
#include "mb/uxs_convert_binding.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_locale.h"

// Times UXS text comparison in classic and UTF-T mode beside memcmp and ICU collation. Pairs of
// texts agree up to their last character, so a comparison must go through the whole length. The
// mode is process-wide: benchmarks set it before converting or comparing, and those that switch to
// UTF-T go back to classic afterwards. The ICU baseline converts its texts first and then calls
// functions looked up at run time.
#define BENCH_STRING(x) #x
// The extra level lets the argument expand before # turns it into text. ICU's headers rename
// functions with a version suffix, so this yields the real symbol name, where BENCH_STRING alone
// would give the plain one.
#define BENCH_EXPANDED_STRING(x) BENCH_STRING(x)

namespace {

// Encodes a non-ASCII character in four bytes: 0x4E2D gives 9B, BC + 1 = BD, 9C, AD.
std::string utft(uint32_t v) {
    return std::string{static_cast<char>(0x9B), static_cast<char>(0xBC + (v >> 14)),
                       static_cast<char>(0x80 | ((v >> 7) & 0x7F)), static_cast<char>(0x80 | (v & 0x7F))};
}

// A view without a copy, valid only while the string lives unchanged.
const unsigned char *u(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// Can be called by every benchmark, since it returns at once when the library is already bound.
// The variable is set before initialization and replaces any earlier value.
void bindConverter() {
    if (UxsConvertGetStatus() == UXS_CONVERT_BOUND) return;
    setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
    UxsConvertInitialize(1);
}

// Two texts of n characters that differ in their last character.
std::pair<std::string, std::string> asciiPair(size_t n) {
    std::string a;
    // Steps of 7 visit all 26 letters before repeating, as 7 and 26 share no factor.
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + (i * 7) % 26);
    std::string b = a;
    // Needs n of at least 1. For n = 16 the texts end in 'b' and 'c'; for n = 64 the last letter
    // is 'z', so the second text ends in 'a' and sorts first.
    b.back() = static_cast<char>(b.back() == 'z' ? 'a' : b.back() + 1);
    return {a, b};
}

std::pair<std::string, std::string> utftPair(size_t n) {
    std::string a;
    const uint32_t points[] = {'S', 't', 0xE9, 'r', 0x4E2D, 'e', 0xFC, 'n'};
    // Adds n - 1 characters, leaving the last place for 'x' or 'y'. For n = 8 that is four ASCII
    // characters and three four-byte forms, 17 bytes with the ending. Writing i + 1 < n also
    // avoids wrapping when n is 0.
    for (size_t i = 0; i + 1 < n; ++i)
        a += points[i % 8] < 0x80 ? std::string(1, static_cast<char>(points[i % 8])) : utft(points[i % 8]);
    std::string b = a;
    a += 'x';
    b += 'y';
    return {a, b};
}

void ClassicPadded(benchmark::State &state) {
    bindConverter();
    UxsSetMode(UXS_MODE_CLASSIC);
    is_iso88591 = 1;
    auto [a, b] = asciiPair(static_cast<size_t>(state.range(0)));
    // Lengths are in bytes, taken before the loop so that only the comparison is timed.
    int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    for (auto _ : state) benchmark::DoNotOptimize(UxsStringNNCmpWithPadding(u(a), u(b), la, lb));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * la);
}

void ClassicMemcmp(benchmark::State &state) {
    auto [a, b] = asciiPair(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Hiding both buffers from the optimizer keeps memcmp from being computed once and reused.
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}

void UtftCompare(benchmark::State &state) {
    bindConverter();
    UxsSetMode(UXS_MODE_UTFT);
    auto [a, b] = utftPair(static_cast<size_t>(state.range(0)));
    int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    for (auto _ : state) benchmark::DoNotOptimize(UxsStringNNCmp(u(a), u(b), la, lb, 0));
    // Later benchmarks run in the same process and would otherwise inherit this mode.
    UxsSetMode(UXS_MODE_CLASSIC);
}

// The converter library's iterator alone: every UTF-16 unit of both texts pulled once.
void UxsIteratorWalk(benchmark::State &state) {
    bindConverter();
    UxsSetMode(UXS_MODE_UTFT);
    auto [a, b] = utftPair(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (const std::string *text : {&a, &b}) {
            // Each text gets new settings, since the iterator takes them by pointer both at the
            // start and at the end.
            UxsConversionSettings settings{static_cast<int32_t>(text->size()),
                                           -1,
                                           static_cast<int32_t>(text->size()),
                                           UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR,
                                           0,
                                           0,
                                           0};
            UxsIteratorUxsToUtf16 it;
            UxsIteratorUxsToUtf16_Initialize(&it, u(*text), &settings);
            while (UxsIteratorUxsToUtf16_HasNext(&it)) benchmark::DoNotOptimize(UxsIteratorUxsToUtf16_GetNext(&it));
            UxsIteratorUxsToUtf16_Finalize(&it, &settings);
        }
    }
    UxsSetMode(UXS_MODE_CLASSIC);
}

// ICU itself, reached through its own library rather than the program's wrappers: on
// whole UTF-16 strings, or through ICU's own string iterators (the floor for any
// comparison that pulls its units through an iterator).
void IcuStrcoll(benchmark::State &state, bool throughIterators) {
    bindConverter();
    UxsSetMode(UXS_MODE_UTFT);
    auto [a, b] = utftPair(static_cast<size_t>(state.range(0)));
    auto toUtf16 = [](const std::string &s) {
        // One slot per input byte is enough: ASCII takes one byte per unit, and the four-byte
        // forms used here also give a single unit.
        std::vector<uint16_t> out(s.size() + 1);
        UxsConversionSettings settings{
            static_cast<int32_t>(s.size()), -1, static_cast<int32_t>(out.size()), UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
        int n = UxsConvertUxsToUtf16(u(s), out.data(), &settings);
        // A negative result means the conversion failed and becomes an empty text instead of a
        // huge size.
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return std::vector<UChar>(out.begin(), out.end());
    };
    std::vector<UChar> ua = toUtf16(a), ub = toUtf16(b);
    // The texts are UTF-16 from here on, so the UXS mode is no longer needed.
    UxsSetMode(UXS_MODE_CLASSIC);
    void *library = dlopen("libicui18n.so." BENCH_EXPANDED_STRING(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW);
    if (library == nullptr) {
        state.SkipWithError("ICU not found");
        return;
    }
    // The header supplies just the function's type through decltype; the address comes from the
    // loaded library.
    auto open = reinterpret_cast<decltype(&ucol_open)>(dlsym(library, BENCH_EXPANDED_STRING(ucol_open)));
    auto strcoll = reinterpret_cast<decltype(&ucol_strcoll)>(dlsym(library, BENCH_EXPANDED_STRING(ucol_strcoll)));
    auto strcollIter =
        reinterpret_cast<decltype(&ucol_strcollIter)>(dlsym(library, BENCH_EXPANDED_STRING(ucol_strcollIter)));
    // The string iterators live in ICU's common library, while collation is in the i18n one, so a
    // second handle is needed.
    void *common = dlopen("libicuuc.so." BENCH_EXPANDED_STRING(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW);
    auto setString = reinterpret_cast<decltype(&uiter_setString)>(
        common == nullptr ? nullptr : dlsym(common, BENCH_EXPANDED_STRING(uiter_setString)));
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = open("root", &status);
    if (!throughIterators) {
        for (auto _ : state)
            benchmark::DoNotOptimize(strcoll(collator, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                             static_cast<int32_t>(ub.size())));
        return;
    }
    if (setString == nullptr) {
        state.SkipWithError("ICU string iterators not found");
        return;
    }
    for (auto _ : state) {
        UCharIterator ia, ib;
        // Comparing moves the iterators forward, so both are set back to the start on every pass;
        // this small cost is part of the measured time.
        setString(&ia, ua.data(), static_cast<int32_t>(ua.size()));
        setString(&ib, ub.data(), static_cast<int32_t>(ub.size()));
        benchmark::DoNotOptimize(strcollIter(collator, &ia, &ib, &status));
    }
}

}  // namespace

BENCHMARK(ClassicPadded)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(ClassicMemcmp)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);
// Arguments are characters, not bytes; 8 characters make 17 bytes of UXS.
BENCHMARK(UtftCompare)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(UxsIteratorWalk)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(IcuStrcoll, strings, false)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(IcuStrcoll, iterators, true)->Arg(8)->Arg(32)->Arg(128);
