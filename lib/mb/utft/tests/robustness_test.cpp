// Any input and any settings: no write beyond the capacity, consistent out
// fields and results, and a size query that tells exactly the room needed.
#include <random>

#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// The unit types are deduced from the function pointer, so one body checks conversions over bytes
// and over 16-bit units. Nothing is compared with expected text; the rounds check relations
// between the result, the counts and the limits, which must hold for broken input too.
template <typename TIn, typename TOut>
void CheckConversion(int (*convert)(const TIn*, TOut*, UxsConversionSettings*), const char* name, unsigned seed) {
  std::mt19937 random(seed);
  const int32_t flagBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  for (int round = 0; round < 1500; ++round) {
    std::vector<TIn> input(random() % 20);
    for (auto& unit : input) {
      // Mostly interesting units: NUL, blank, lead bytes, high bytes, surrogates.
      static const uint32_t picks[] = {0x00, 0x20, 0x41, 0x7F, 0x80, 0x9B, 0x9C, 0x88, 0xA0,
                                       0xE9, 0xBC, 0xC0, 0xC3, 0xD8, 0xDC, 0xED, 0xF0, 0xFF};
      // One unit in three is drawn from the full range, the others from the list.
      const uint32_t value = random() % 3 == 0 ? random() : picks[random() % (sizeof picks / sizeof picks[0])];
      // For 16-bit input, half of the units take the value as their high byte and a random low
      // byte. 0xD8 then becomes 0xD8xx, a high surrogate, and 0xDC a low one, so that paired and
      // lone surrogates both turn up.
      unit = static_cast<TIn>(sizeof(TIn) == 2 && random() % 2 ? (value << 8 | (random() & 0xFF)) : value);
    }
    int32_t flags = 0;
    // Each flag is set with a chance of one in three, independently of the others, so
    // contradictory combinations are tried as well.
    for (int32_t bit : flagBits) flags |= random() % 3 == 0 ? bit : 0;
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 8) : -1;
    const int32_t capacity = static_cast<int32_t>(random() % 24);
    const Call call{-2, budget, capacity, flags};
    const Outcome o = Convert(convert, input, call);
    SCOPED_TRACE(testing::Message() << name << " round " << round);
    ASSERT_TRUE(o.result >= -3) << o.result;
    // The cast turns a negative count into a huge number, so this one comparison checks both ends
    // of the range. The character count has the same bound, as a character takes at least one
    // input unit.
    EXPECT_LE(static_cast<uint32_t>(o.inputUsed), input.size());
    EXPECT_LE(static_cast<uint32_t>(o.charactersConverted), input.size());
    if (o.result >= 0) {
      EXPECT_EQ(o.result, o.outputUsed);
      EXPECT_LE(o.outputUsed, capacity);
    }
    // Too small means that the need exceeds the capacity; outputUsed is then the room required and
    // not the amount written.
    if (o.result == UXS_OUTPUT_TOO_SMALL) {
      EXPECT_GT(o.outputUsed, capacity);
    }

    // The size query agrees with a run into a buffer large enough.
    const Outcome query = Convert(convert, input, {-2, budget, 0, flags, true});
    // 256 units are ample for at most 19 input units. Budget and flags are those of the query, so
    // the capacity is the one limit that differs.
    const Outcome full = Convert(convert, input, {-2, budget, 256, flags});
    EXPECT_EQ(query.outputUsed, full.outputUsed);
    EXPECT_EQ(query.inputUsed, full.inputUsed);
    EXPECT_TRUE(query.output.empty());
    if (full.result >= 0) {
      // A query for a text that needs no output succeeds with 0; otherwise it must say that the
      // room is too small. Runs that end with a negative code are left out, since that code may
      // take the place of the answer.
      EXPECT_EQ(query.result, full.outputUsed == 0 ? 0 : UXS_OUTPUT_TOO_SMALL);
    }
  }
}

// Two modes, three converters and 18 conversions with 1500 rounds each make 162000 rounds. The
// mode and the converter are global and are set before the calls that depend on them. Every
// conversion has its own seed, so the same inputs are replayed under each mode and converter.
TEST_F(UxsTest, EveryConversionHoldsItsContract) {
  for (bool utft : {true, false}) {
    UXS(UxsSetUtftModeHandler)(utft ? UtftOn : UtftOff);
    for (UxsConverterIndex current : {0, 4, 26}) {
      UXS(UxsSetCurrentConverterIndex)(current);
      CheckConversion(UXS(UxsConvertUxsToUtf8), "UxsToUtf8", 1);
      CheckConversion(UXS(UxsConvertUxsToUtf16), "UxsToUtf16", 2);
      CheckConversion(UXS(UxsConvertUxsToUtf16Bytes), "UxsToUtf16Bytes", 3);
      CheckConversion(UXS(UxsConvertUxsToNative), "UxsToNative", 4);
      CheckConversion(UXS(UxsConvertUtf16BytesToUtf8), "Utf16BytesToUtf8", 5);
      CheckConversion(UXS(UxsConvertUtf16BytesToNative), "Utf16BytesToNative", 6);
      CheckConversion(UXS(UxsConvertUtf16BytesToUxs), "Utf16BytesToUxs", 7);
      CheckConversion(UXS(UxsConvertUtf16ToUtf8), "Utf16ToUtf8", 8);
      CheckConversion(UXS(UxsConvertUtf16ToNative), "Utf16ToNative", 9);
      CheckConversion(UXS(UxsConvertUtf16ToUxs), "Utf16ToUxs", 10);
      CheckConversion(UXS(UxsConvertNativeToUtf8), "NativeToUtf8", 11);
      CheckConversion(UXS(UxsConvertNativeToUtf16), "NativeToUtf16", 12);
      CheckConversion(UXS(UxsConvertNativeToUtf16Bytes), "NativeToUtf16Bytes", 13);
      CheckConversion(UXS(UxsConvertNativeToUxs), "NativeToUxs", 14);
      CheckConversion(UXS(UxsConvertUtf8ToUtf16), "Utf8ToUtf16", 15);
      CheckConversion(UXS(UxsConvertUtf8ToUtf16Bytes), "Utf8ToUtf16Bytes", 16);
      CheckConversion(UXS(UxsConvertUtf8ToNative), "Utf8ToNative", 17);
      CheckConversion(UXS(UxsConvertUtf8ToUxs), "Utf8ToUxs", 18);
    }
  }
}

}  // namespace
}  // namespace uxs_test
