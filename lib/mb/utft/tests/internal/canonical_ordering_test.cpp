// Canonical ordering: the buffer itself, and runs of combining characters
// through a UXS pipeline over a script with combining marks.
#include <gtest/gtest.h>

#include <vector>

#include "mb/utft/CCanonicalOrdering.h"
#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUxsCodec.h"
#include "mb/utft/CUxsIterator.h"

namespace {

// Classes 230, 220 and 230 arrive in that order. The 220 moves to the front, and the two marks of
// equal class keep their arrival order, so 1 stays before 3. The in-order character 4 comes out
// last.
TEST(UxsCanonicalOrdering, SortsByClassStably) {
  CCanonicalOrderingPointer buffer;
  ASSERT_TRUE(buffer.AddCombiningCharacter(1, 230));
  ASSERT_TRUE(buffer.AddCombiningCharacter(2, 220));
  ASSERT_TRUE(buffer.AddCombiningCharacter(3, 230));
  // Three marks alone do not make the buffer ready, because a later mark of a lower class could
  // still have to go before them. The in-order character closes the run.
  EXPECT_FALSE(buffer.IsReady());
  buffer.AddInOrderCharacter(4);
  std::vector<uint32_t> out;
  while (buffer.IsReady()) out.push_back(buffer.GetNextCharacter());
  EXPECT_EQ(out, (std::vector<uint32_t>{2, 1, 3, 4}));
  EXPECT_FALSE(buffer.Holds());
}

// No in-order character closes this run, so the loop asks Holds and not IsReady. The marks still
// come out sorted, class 1 before class 9.
TEST(UxsCanonicalOrdering, RunWithoutInOrderCharacterDrains) {
  CCanonicalOrderingPointer buffer;
  buffer.AddCombiningCharacter(7, 9);
  buffer.AddCombiningCharacter(8, 1);
  std::vector<uint32_t> out;
  while (buffer.Holds()) out.push_back(buffer.GetNextCharacter());
  EXPECT_EQ(out, (std::vector<uint32_t>{8, 7}));
}

// A test script: UXS bytes 0xC0-0xC3 are combining marks (point = byte - 128),
// 0xC3 and 0xC4 have no character. The points borrow Latin1 characters.
extern const CIso8859n_Converter cMarkedConverter;
// The two converters hold each other's address. The extern declaration above lets this one take
// the address of cMarkedConverter before that object is defined; only the address is used here.
const CUxs_Iso8859n_Converter cMarkedUxs(&cMarkedConverter, nullptr, "UXS marked");

uint16_t Index(uint32_t u) { return CRuntimeCatalog::UnicodeToCatalog(u); }
// The table has one entry for each byte from 0x80 to 0xFF. Points 67 and 68, bytes 0xC3 and 0xC4,
// keep cNoCatalogIndex, which the cases without an equivalent depend on. It must be filled before
// cMarkedRepertoire, which takes its data pointer.
const std::vector<uint16_t> cMarkedTable = [] {
  std::vector<uint16_t> table(128, cNoCatalogIndex);
  table[64] = Index(0x00C0);
  table[65] = Index(0x00C1);
  table[66] = Index(0x00C2);
  return table;
}();
// Both ends belong to the range: point 67, byte 0xC3, is a mark too, although it has no character.
const CRuntimeRepertoire::TRepertoirePointRange cMarkRanges[] = {{64, 67}};
// Byte 0xC1 has the lower class 220 and so goes before 0xC0 and 0xC2, which share 230 and keep
// their order. Byte 0xC3 has class 10 and goes before all of them.
const CRuntimeRepertoire::TRepertoirePointCombiningClass cMarkClasses[] = {{64, 230}, {65, 220}, {66, 230}, {67, 10}};
const CRuntimeRepertoireWithCombiningCharacters cMarkedRepertoire(cMarkedTable.data(), nullptr, 0, 0x5A, cMarkRanges, 1,
                                                                  cMarkClasses, 4);
const CIso8859n_Converter cMarkedConverter(&cMarkedUxs, &sUxs_NonIso_Converter, &cMarkedRepertoire, true, "marked");

// In the cases below result is the number of characters converted, negated when one of them was
// replaced: three characters with one replacement give -3. The cut sequence gives -1.
struct Case {
  const char* name;
  std::vector<uint8_t> input;
  int32_t maxCharacters;
  int32_t flags;
  int result;
  std::vector<uint16_t> output;
};

class UxsReorderingTest : public ::testing::TestWithParam<Case> {
 protected:
  // The decoder and the mapping are given no converter, so the script is set through this static.
  // TearDown puts Latin1 back, or later tests in the same program would run with the marked
  // script.
  void SetUp() override { CDbcs_Converter::sCurrentConverter = &cMarkedConverter; }
  void TearDown() override { CDbcs_Converter::sCurrentConverter = &sIso88591_Converter; }
};

TEST_P(UxsReorderingTest, UxsToUtf16) {
  const Case& c = GetParam();
  UxsConversionSettings settings{
      static_cast<int32_t>(c.input.size()), c.maxCharacters, 16, c.flags | UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  // The filler shows up in the comparison if outputUsed counts a unit that was not written.
  std::vector<uint16_t> buffer(16, 0xEEEE);
  CConverterPipeline<CUxsDecoder, CMapUxsToUnicode, CUtf16Encoder> pipeline(
      "UxsConvertUxsToUtf16", settings, UXS_STAGE(CUxsDecoder(c.input.data(), settings)),
      UXS_STAGE(CUtf16Encoder(buffer.data(), settings)));
  const int result = pipeline.Convert(&settings);
  EXPECT_EQ(result, c.result);
  // Cutting the buffer to outputUsed checks the reported length together with the contents.
  buffer.resize(static_cast<size_t>(settings.outputUsed));
  EXPECT_EQ(buffer, c.output);
}

// The budget row counts characters read: with 3 it takes a, 0xC0 and 0xC1, then sends the two
// marks sorted, leaving 0xC2 and b unread. In the row with 0x9B the sequence is cut off, and the
// marks before it still go out ahead of the error.
const Case cCases[] = {
    {"ClassesSortedBeforeTheNextBase", {'a', 0xC0, 0xC1, 0xC2, 'b'}, -1, 0, 5, {'a', 0xC1, 0xC0, 0xC2, 'b'}},
    {"RunAtTheStart", {0xC0, 0xC1, 'a'}, -1, 0, 3, {0xC1, 0xC0, 'a'}},
    {"RunOpenAtTheEnd", {'a', 0xC2, 0xC1}, -1, 0, 3, {'a', 0xC1, 0xC2}},
    {"NoReorderingFlag", {'a', 0xC0, 0xC1}, -1, UXS_CONVERT_NO_REORDERING, 3, {'a', 0xC0, 0xC1}},
    {"CombiningWithoutEquivalent", {'a', 0xC0, 0xC3}, -1, 0, -3, {'a', 0x26A0, 0xC0}},
    {"InOrderWithoutEquivalent", {'a', 0xC0, 0xC4}, -1, 0, -3, {'a', 0xC0, 0x26A0}},
    {"NulEndsARunAsItself", {'a', 0xC0, 0x00}, -1, 0, 3, {'a', 0xC0, 0x0000}},
    {"NulEndingTheInputFlushesTheRun",
     {'a', 0xC0, 0xC1, 0x00, 'z'},
     -1,
     UXS_CONVERT_NUL_ENDS_INPUT,
     3,
     {'a', 0xC1, 0xC0}},
    {"BudgetInsideARunStillSendsIt", {'a', 0xC0, 0xC1, 0xC2, 'b'}, 3, 0, 3, {'a', 0xC1, 0xC0}},
    {"FaultInsideARunSendsIt", {'a', 0xC0, 0xC1, 0x9B}, -1, 0, -1, {'a', 0xC1, 0xC0}},
};

// The name becomes part of the test's name, so gtest needs it unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Runs, UxsReorderingTest, ::testing::ValuesIn(cCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The iterator keeps a pending run in its record between calls.
TEST_F(UxsReorderingTest, IteratorHoldsTheRunAcrossCalls) {
  const std::vector<uint8_t> input{'a', 0xC0, 0xC1, 0xC2, 'b', 0xC2, 0xC1};
  const UxsConversionSettings settings{static_cast<int32_t>(input.size()), -1, 16, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  CUxsIteratorRecord record;
  using CIterator = CUxsIterator<true>;
  CIterator::Initialize(record, input.data(), settings);
  std::vector<uint32_t> units;
  for (;;) {
    CIterator::MakeReady(record);
    // MakeReady leaves unitReady false once the input and the pending run are both used up; this
    // is the only way out of the loop.
    if (!record.unitReady) break;
    units.push_back(CIterator::Current(record));
    CIterator::Advance(record);
  }
  EXPECT_EQ(units, (std::vector<uint32_t>{'a', 0xC1, 0xC0, 0xC2, 'b', 0xC1, 0xC2}));
  // The last run ended with the input and has been drained, so the record no longer owns a buffer.
  EXPECT_EQ(record.reordering, nullptr);

  // A record ended while a run is still pending (C2 and b inside) frees it in Finalize.
  CIterator::Initialize(record, input.data(), settings);
  // This passes a and 0xC1. The MakeReady after the loop brings up 0xC0 and leaves the rest of the
  // run pending.
  for (int i = 0; i < 2; ++i) {
    CIterator::MakeReady(record);
    CIterator::Advance(record);
  }
  CIterator::MakeReady(record);
  UxsConversionSettings out = settings;
  EXPECT_NE(record.reordering, nullptr);
  // The third unit was made ready but not advanced past, and it still counts. The characters that
  // wait in the buffer do not, though they were already read from the input.
  EXPECT_EQ(CIterator::Finalize(record, &out), 3);  // a, C1, C0 delivered
  EXPECT_EQ(record.reordering, nullptr);
}

}  // namespace
