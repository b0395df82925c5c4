// The UXS iterators: units on demand, the input-unit functions, copies,
// Reset and Finalize.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// A table of entry points, so that one Drain and one style of test serve both the UTF-16 and the
// UTF-32 iterator. The table holds no state: the position lives in the iterator record handed to
// each call, and the settings come back into play at finalize, which fills in the out fields.
template <typename TIterator, typename TUnit>
struct Api {
  TIterator* (*initialize)(TIterator*, const unsigned char*, const UxsConversionSettings*);
  int (*hasNext)(TIterator*);
  int (*skipCurrent)(TIterator*);
  TUnit (*getCurrent)(TIterator*);
  TUnit (*getNext)(TIterator*);
  int (*hasNextInputUnit)(TIterator*);
  int (*skipCurrentInputUnit)(TIterator*);
  unsigned char (*getCurrentInputUnit)(TIterator*);
  unsigned char (*getNextInputUnit)(TIterator*);
  void (*reset)(TIterator*);
  int (*finalize)(TIterator*, UxsConversionSettings*);
};

// The initializer is positional, so its order must follow the members of Api. Several members
// share a signature, hasNext and skipCurrent for example, and two of those swapped would still
// compile and call the wrong function.
#define UXS_ITERATOR_API(X)                                                                             \
  {                                                                                                     \
    UXS(X##_Initialize), UXS(X##_HasNext), UXS(X##_SkipCurrent), UXS(X##_GetCurrent), UXS(X##_GetNext), \
        UXS(X##_HasNextInputUnit), UXS(X##_SkipCurrentInputUnit), UXS(X##_GetCurrentInputUnit),         \
        UXS(X##_GetNextInputUnit), UXS(X##_Reset), UXS(X##_Finalize)                                    \
  }

using Utf16Api = Api<UxsIteratorUxsToUtf16, uint16_t>;
using Utf32Api = Api<UxsIteratorUxsToUtf32, uint32_t>;
Utf16Api Utf16() { return UXS_ITERATOR_API(UxsIteratorUxsToUtf16); }
Utf32Api Utf32() { return UXS_ITERATOR_API(UxsIteratorUxsToUtf32); }

// Widens the units to uint32_t so that both iterators compare against the same vector type. The
// loop ends as soon as hasNext is not 1, which happens at the end of the text, at an error and at
// a full capacity alike; the caller tells these apart by the result of finalize.
template <typename TApi, typename TIterator>
std::vector<uint32_t> Drain(const TApi& api, TIterator* it) {
  std::vector<uint32_t> units;
  while (api.hasNext(it) == 1) units.push_back(api.getNext(it));
  return units;
}

TEST_F(UxsTest, IteratorsYieldUnitsAndFinalize) {
  // 0x41 is one character and 9B C0 80 80 another. The second byte counts from 0xBC in steps of
  // 0x4000 and the last two bytes add seven bits each: (0xC0 - 0xBC) * 0x4000 = 0x10000, which
  // UTF-16 writes as D800 DC00. With -1 as the input length the end is found at the 0x00.
  const Bytes input{0x41, 0x9B, 0xC0, 0x80, 0x80, 0x00};
  UxsConversionSettings s{-1, -1, 10, 12, 0, 0, 0};
  const Utf16Api u16 = Utf16();
  UxsIteratorUxsToUtf16 it16;
  ASSERT_EQ(u16.initialize(&it16, input.data(), &s), &it16);
  EXPECT_EQ(Drain(u16, &it16), (std::vector<uint32_t>{0x0041, 0xD800, 0xDC00}));
  EXPECT_EQ(u16.hasNext(&it16), 0);
  // Past the end getNext returns the unit with all bits set, 0xFFFF here and 0xFFFFFFFF for UTF-32
  // below, so hasNext is the way to detect the end.
  EXPECT_EQ(u16.getNext(&it16), 0xFFFF);
  EXPECT_EQ(u16.finalize(&it16, &s), 3);
  // 1 + 4 bytes for the two characters and 1 for the terminating 0x00. The surrogate pair counts
  // as one character but two output units, hence 2 and 3 below.
  EXPECT_EQ(s.inputUsed, 6);
  EXPECT_EQ(s.charactersConverted, 2);
  EXPECT_EQ(s.outputUsed, 3);

  const Utf32Api u32 = Utf32();
  UxsIteratorUxsToUtf32 it32;
  // The same settings record serves again: finalize overwrites the out fields left by the first
  // iterator. U+10000 is a single unit here, so outputUsed falls from 3 to 2.
  u32.initialize(&it32, input.data(), &s);
  EXPECT_EQ(Drain(u32, &it32), (std::vector<uint32_t>{0x41, 0x10000}));
  EXPECT_EQ(u32.getCurrent(&it32), 0xFFFFFFFFu);
  EXPECT_EQ(u32.finalize(&it32, &s), 2);
  EXPECT_EQ(s.outputUsed, 2);
  EXPECT_EQ(UXS(UxsIteratorUxsToUtf16_Initialize)(nullptr, input.data(), &s), nullptr);
}

TEST_F(UxsTest, IteratorBlanksPaddingAndTerminator) {
  const Utf16Api u16 = Utf16();
  UxsIteratorUxsToUtf16 it;
  const Bytes blanks{0x41, 0x20, 0x20, 0x00};
  UxsConversionSettings padded{-1, -1, 5, 60, 0, 0, 0};
  u16.initialize(&it, blanks.data(), &padded);
  // Four blanks follow the 'A' and fill the capacity of 5. The iterator hands them out like other
  // units, yet finalize leaves them out of its result and counts, which stay at 1.
  EXPECT_EQ(Drain(u16, &it), (std::vector<uint32_t>{0x41, 0x20, 0x20, 0x20, 0x20}));
  EXPECT_EQ(u16.finalize(&it, &padded), 1);
  EXPECT_EQ(padded.charactersConverted, 1);
  EXPECT_EQ(padded.outputUsed, 1);

  const Bytes inner{0x41, 0x20, 0x42};
  UxsConversionSettings held{3, -1, 10, UXS_CONVERT_HOLD_BLANKS, 0, 0, 0};
  u16.initialize(&it, inner.data(), &held);
  // The blank is held until it is known whether it is trailing; the 'B' after it releases it, so
  // it appears in its place. The final 0x0000 is handed out by the iterator but not counted in the
  // result of 3.
  EXPECT_EQ(Drain(u16, &it), (std::vector<uint32_t>{0x41, 0x20, 0x42, 0x0000}));  // with the terminating unit
  EXPECT_EQ(u16.finalize(&it, &held), 3);
}

TEST_F(UxsTest, IteratorResetCopyAndSkip) {
  const Utf16Api u16 = Utf16();
  const Bytes input{'a', 'b', 'c', 'd'};
  UxsConversionSettings s{4, -1, 10, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  UxsIteratorUxsToUtf16 it;
  u16.initialize(&it, input.data(), &s);
  EXPECT_EQ(u16.skipCurrent(&it), 1);  // on a fresh record: only makes 'a' ready
  EXPECT_EQ(u16.getCurrent(&it), 'a');
  EXPECT_EQ(u16.getNext(&it), 'a');
  EXPECT_EQ(u16.getNext(&it), 'b');
  // A plain assignment is a full copy of the position. Draining the copy must not move the
  // original, so both still yield 'c' and 'd'.
  UxsIteratorUxsToUtf16 copy = it;
  EXPECT_EQ(Drain(u16, &copy), (std::vector<uint32_t>{'c', 'd'}));
  EXPECT_EQ(Drain(u16, &it), (std::vector<uint32_t>{'c', 'd'}));
  u16.reset(&it);
  EXPECT_EQ(u16.getNext(&it), 'a');
  // Finalize before the end counts what was taken since the reset, here just the 'a', and not the
  // four characters drained earlier.
  EXPECT_EQ(u16.finalize(&it, &s), 1);
  EXPECT_EQ(s.inputUsed, 1);
  EXPECT_EQ(s.outputUsed, 1);
}

TEST_F(UxsTest, IteratorInputUnitsFollowTheConversion) {
  const Utf32Api u32 = Utf32();
  // Three parts: 0x88 alone, the sequence 9B BC 81 E9 for U+00E9 (0x81 gives 1 * 0x80, 0xE9 gives
  // 0x69), and a plain 'z'.
  const Bytes input{0x88, 0x9B, 0xBC, 0x81, 0xE9, 'z'};
  UxsConversionSettings s{6, -1, 10, UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_NO_REORDERING, 0, 0, 0};
  UxsIteratorUxsToUtf32 it;
  u32.initialize(&it, input.data(), &s);
  EXPECT_EQ(u32.getCurrentInputUnit(&it), 0x88);
  // The input-unit functions move by one byte and convert nothing. Both kinds of call share one
  // position, so the next getNext starts at the 0x9B; stepping by hand into the middle of a
  // sequence would make it start there instead.
  EXPECT_EQ(u32.getNextInputUnit(&it), 0x88);  // step over the LDC byte by hand
  EXPECT_EQ(u32.getNext(&it), 0xE9u);          // then convert the UTF-T character
  EXPECT_EQ(u32.hasNextInputUnit(&it), 1);
  EXPECT_EQ(u32.getCurrentInputUnit(&it), 'z');
  // Returns 0 because no input byte follows the 'z'. After that the unit side and the converted
  // side must agree that the text is at its end.
  EXPECT_EQ(u32.skipCurrentInputUnit(&it), 0);
  EXPECT_EQ(u32.hasNextInputUnit(&it), 0);
  EXPECT_EQ(u32.hasNext(&it), 0);
}

TEST_F(UxsTest, IteratorErrorsCapacityAndReplacement) {
  const Utf16Api u16 = Utf16();
  UxsIteratorUxsToUtf16 it;
  const Bytes faulty{0x41, 0x9B, 0x00};
  UxsConversionSettings s{3, -1, 10, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  u16.initialize(&it, faulty.data(), &s);
  EXPECT_EQ(u16.getNext(&it), 0x41);
  EXPECT_TRUE(Reports().empty());  // reported when the iterator reaches it
  // Conversion is lazy: the 'A' before the fault is delivered normally, and the broken sequence 9B
  // 00 is noticed when hasNext tries to make the next unit ready. The report carries the name of
  // the plain conversion function, not of the iterator.
  EXPECT_EQ(u16.hasNext(&it), 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].function, "UxsConvertUxsToUtf16");
  EXPECT_EQ(Reports()[0].message, "Incorrectly terminated sequence: 9B00 (UXS)");
  EXPECT_EQ(u16.finalize(&it, &s), -1);

  const Bytes longer{'a', 'b', 'c'};
  UxsConversionSettings small{3, -1, 2, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  u16.initialize(&it, longer.data(), &small);
  EXPECT_EQ(Drain(u16, &it), (std::vector<uint32_t>{'a', 'b'}));
  EXPECT_EQ(u16.finalize(&it, &small), -2);
  // Although just two units were delivered, the counts cover the whole text, so the caller learns
  // that room for 3 units is needed.
  EXPECT_EQ(small.outputUsed, 3);
  EXPECT_EQ(small.inputUsed, 3);

  const Utf32Api u32 = Utf32();
  UxsIteratorUxsToUtf32 it32;
  const Bytes zero{0x9B, 0xBC, 0x80, 0x80};
  UxsConversionSettings z{4, -1, 10, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  u32.initialize(&it32, zero.data(), &z);
  // A sequence with the value zero yields the replacement character U+26A0 and iteration goes on;
  // the loss shows up as -3 from finalize.
  EXPECT_EQ(Drain(u32, &it32), (std::vector<uint32_t>{0x26A0}));
  EXPECT_EQ(u32.finalize(&it32, &z), -3);
}

}  // namespace
}  // namespace uxs_test

#include <random>

namespace uxs_test {
namespace {

// Drained to the end, the UTF-16 iterator gives what the conversion writes.
TEST_F(UxsTest, IteratorAgreesWithTheConversion) {
  // Single bytes, complete sequences and cut-off ones. Pieces are joined without regard to their
  // neighbours, so a cut-off piece such as 9B BC 81 can take the first byte of the next piece as
  // its own last byte.
  static const Bytes pool[] = {{'a'},
                               {' '},
                               {0x00},
                               {0xE9},
                               {0x9C},
                               {0x88},
                               {0x90},
                               {0x9B, 0xBC, 0x81, 0xE9},
                               {0x9B, 0xC3, 0xEC, 0x80},
                               {0x9B, 0xBF, 0xB0, 0x80},
                               {0x9B, 0x9C, 0x9D, 0x64},
                               {0x9B, 0x22, 0x41, 0x41},
                               {0x9B, 0x00},
                               {0x9B},
                               {0x9B, 0xBC, 0x80, 0xA0},
                               {0x9B, 0xBC, 0x80, 0x80},
                               {0x9B, 0xBC, 0x81},
                               {0x9B, 0xC4, 0x82, 0x83}};
  const int32_t flagSets[] = {0, 4, 8, 16, 32, 4 | 16 | 32, 8 | 16, 4 | 8};
  UXS(UxsSetConversionErrorHandler)(nullptr);
  // The fixed seed makes the rounds repeatable, so the round number in the trace is enough to find
  // a failing text again.
  std::mt19937 random(56);
  const Utf16Api u16 = Utf16();
  for (int round = 0; round < 2000; ++round) {
    Bytes text;
    for (size_t n = random() % 10; n > 0; --n) {
      const Bytes& piece = pool[random() % (sizeof pool / sizeof pool[0])];
      text.insert(text.end(), piece.begin(), piece.end());
    }
    const int32_t flags = flagSets[random() % (sizeof flagSets / sizeof flagSets[0])];
    // About one round in four has a character budget of 0 to 5; the others run without one. The
    // capacity of 0 to 19 units is drawn independently, so either limit may be the one that stops
    // the conversion.
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 6) : -1;
    const int32_t capacity = static_cast<int32_t>(random() % 20);
    const Outcome converted = Convert(UXS(UxsConvertUxsToUtf16), text, {-2, budget, capacity, flags});

    UxsConversionSettings s{static_cast<int32_t>(text.size()), budget, capacity, flags, 0, 0, 0};
    UxsIteratorUxsToUtf16 it;
    u16.initialize(&it, text.data(), &s);
    const std::vector<uint32_t> units = Drain(u16, &it);
    // Must follow the drain: finalize reports what the iteration has reached, so an earlier call
    // could give lower counts than the conversion.
    const int result = u16.finalize(&it, &s);
    SCOPED_TRACE(testing::Message() << "round " << round);
    EXPECT_EQ(units, converted.output);
    EXPECT_EQ(result, converted.result);
    EXPECT_EQ(s.inputUsed, converted.inputUsed);
    EXPECT_EQ(s.charactersConverted, converted.charactersConverted);
    EXPECT_EQ(s.outputUsed, converted.outputUsed);
  }
}

}  // namespace
}  // namespace uxs_test
