// Lengths, budgets, capacity, NUL handling, blank hold-back, padding and the
// result precedence that every conversion shares.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

constexpr int32_t cNul = UXS_CONVERT_NUL_ENDS_INPUT;
constexpr int32_t cNoNul = UXS_CONVERT_NO_TERMINATOR;
constexpr int32_t cHold = UXS_CONVERT_HOLD_BLANKS;
constexpr int32_t cPad = UXS_CONVERT_PAD_BLANKS;

// In call, the first member is the input length, where -2 takes the whole vector and -1 sets no
// limit. Then come the character budget (-1 for none), the capacity in output units, the flags,
// and true for a size query. The result is the number of units without terminator or padding, or
// -1 for faulty input, -2 for too little room and -3 for a replaced character.
struct SinkCase {
  const char* name;
  Bytes input;  // UXS
  Call call;
  int result;
  std::vector<uint32_t> output;  // UXS to native (ISO 8859-1): byte for byte
  int32_t inputUsed;
  int32_t charactersConverted;
  int32_t outputUsed;
};

class UxsSinkTest : public UxsTest, public ::testing::WithParamInterface<SinkCase> {};

// The counters are compared as well because a negative result hides them. inputUsed takes in an
// ending NUL and dropped blanks, charactersConverted does not, and outputUsed goes on counting
// once the buffer is full.
TEST_P(UxsSinkTest, UxsToNative) {
  const SinkCase& c = GetParam();
  const Outcome o = Convert(UXS(UxsConvertUxsToNative), c.input, c.call);
  EXPECT_EQ(o.result, c.result);
  EXPECT_EQ(o.output, c.output);
  EXPECT_EQ(o.inputUsed, c.inputUsed);
  EXPECT_EQ(o.charactersConverted, c.charactersConverted);
  EXPECT_EQ(o.outputUsed, c.outputUsed);
}

// In TooSmallGoesBeforeReplaced the four bytes from 0x9B become one '?', which fills the capacity
// of 1, and 'A' is then counted but not written. So outputUsed is 2 and the result is -2, although
// a replacement took place. A terminator needs a spare unit: 'A', 'B' with capacity 2 gives 2 and
// no NUL.
const SinkCase cSinkCases[] = {
    {"EmptyInputWritesOnlyTheTerminator", {}, {0, -1, 8, 0}, 0, {0}, 0, 0, 0},
    {"EmptyInputPadded", {}, {0, -1, 3, cPad}, 0, {0x20, 0x20, 0x20}, 0, 0, 0},
    {"SizeQueryReportsTheNeed", {'A', 'B', 'C'}, {-2, -1, 0, 0, true}, -2, {}, 3, 3, 3},
    {"SizeQueryOfNothingIsZero", {}, {0, -1, 0, 0, true}, 0, {}, 0, 0, 0},
    {"ExactFitHasNoTerminator", {'A', 'B'}, {-2, -1, 2, 0}, 2, {'A', 'B'}, 2, 2, 2},
    {"TerminatorNeedsOneMoreUnit", {'A', 'B'}, {-2, -1, 3, 0}, 2, {'A', 'B', 0}, 2, 2, 2},
    {"CapacityOneKeepsAWholePrefix", {'A', 'B'}, {-2, -1, 1, 0}, -2, {'A'}, 2, 2, 2},
    {"NulEndsUnlimitedInput", {'A', 'B', 0, 'C'}, {-1, -1, 8, cNul}, 2, {'A', 'B', 0}, 3, 2, 2},
    {"NulIsACharacterWithoutTheFlag", {'A', 0, 'B'}, {-2, -1, 8, 0}, 3, {'A', 0, 'B', 0}, 3, 3, 3},
    {"NoTerminator", {'A'}, {-2, -1, 8, cNoNul}, 1, {'A'}, 1, 1, 1},
    {"TrailingBlanksHeldAndDropped", {'A', ' ', ' '}, {-2, -1, 8, cHold}, 1, {'A', 0}, 3, 1, 1},
    {"HeldBlanksFlushedBeforeACharacter",
     {'A', ' ', ' ', 'B'},
     {-2, -1, 8, cHold},
     4,
     {'A', ' ', ' ', 'B', 0},
     4,
     4,
     4},
    {"PaddingFillsTheRoomWithoutNul", {'A', 'B'}, {-2, -1, 5, cPad}, 2, {'A', 'B', ' ', ' ', ' '}, 2, 2, 2},
    {"HoldAndPadDropTrailingBlanksFromTheCounts",
     {'A', ' ', ' '},
     {-2, -1, 5, cHold | cPad},
     1,
     {'A', ' ', ' ', ' ', ' '},
     3,
     1,
     1},
    {"BudgetStopsTheInput", {'A', 'B', 'C'}, {-2, 2, 8, 0}, 2, {'A', 'B', 0}, 2, 2, 2},
    {"BudgetZeroConvertsNothing", {'A', 'B'}, {-2, 0, 8, 0}, 0, {0}, 0, 0, 0},
    {"HeldBlanksWrittenAsFarAsRoomAllows", {'A', ' ', ' ', 'B'}, {-2, -1, 2, cHold}, -2, {'A', ' '}, 4, 4, 4},
    {"FaultAfterTwoCharactersKeepsThemAndTheNul", {'A', 'B', 0x9B, 0x00}, {-2, -1, 8, 0}, -1, {'A', 'B', 0}, 4, 2, 2},
    {"ErrorGoesBeforeTooSmall", {'A', 'B', 0x9B}, {-2, -1, 1, 0}, -1, {'A'}, 3, 2, 2},
    {"TooSmallGoesBeforeReplaced", {0x9B, 0x22, 0x41, 0x41, 'A'}, {-2, -1, 1, 0}, -2, {'?'}, 5, 2, 2},
    {"ReplacedAfterAFullConversion", {0x9B, 0x22, 0x41, 0x41}, {-2, -1, 8, 0}, -3, {'?', 0}, 4, 1, 1},
};

// The row's name becomes part of the test name, so GoogleTest needs it to be unique in the table
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sink, UxsSinkTest, ::testing::ValuesIn(cSinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxsTest, OutFieldsAreWrittenOnEveryResult) {
  const Outcome o = Convert(UXS(UxsConvertUxsToNative), Bytes{'A', 0x9B}, {-2, -1, 8, 0});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.inputUsed, 2);
  EXPECT_EQ(o.charactersConverted, 1);
  EXPECT_EQ(o.outputUsed, 1);
}

TEST_F(UxsTest, AsciiRunStopsWhereTheBufferEnds) {
  // Long enough to take the run; the run must leave the room to the slow path
  // exactly at the capacity and keep counting after it.
  const Bytes input(100, 'x');
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16Bytes), input, {-2, -1, 51, UXS_CONVERT_BIG_ENDIAN});
  EXPECT_EQ(o.result, -2);
  EXPECT_EQ(o.outputUsed, 200);
  ASSERT_EQ(o.output.size(), 50u);  // 25 whole units; the odd byte stays untouched
  for (size_t i = 0; i < o.output.size(); i += 2) {
    EXPECT_EQ(o.output[i], 0u);
    EXPECT_EQ(o.output[i + 1], uint32_t{'x'});
  }
}

// 'A' takes two of the five bytes and one blank takes two more; the fifth cannot hold a unit. The
// result stays 2, as padding is not counted.
TEST_F(UxsTest, Utf16BytesPaddingLeavesAnOddByte) {
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16Bytes), Bytes{'A'}, {-2, -1, 5, UXS_CONVERT_BIG_ENDIAN | cPad});
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{0, 'A', 0, ' '}));
}

// The need is 1 + 3 + 1 = 5 bytes. 'B' would fit the free room, but the output would then lack a
// character in the middle instead of being a prefix. No terminator is written either.
TEST_F(UxsTest, ItemThatDoesNotFitClosesTheBuffer) {
  // A three-byte UTF-8 item with two bytes of room: nothing of it, nor of the
  // one-byte character after it.
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf8), Bytes{'A', 0x9B, 0xBC, 0xC1, 0xAC, 'B'}, {-2, -1, 3, 0});
  EXPECT_EQ(o.result, -2);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{'A'}));
  EXPECT_EQ(o.outputUsed, 5);
}

}  // namespace
}  // namespace uxs_test
