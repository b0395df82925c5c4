// Native decoding with a double-byte code page and combining marks: faulty
// sequences and their reports, and canonical ordering of native text.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CUtf16Codec.h"

namespace {

// Leads 0x81-0x84 take a trail from 0x40; 0x8F is no character; 0xC0-0xC2
// are combining marks of classes 230, 220, 230. Points borrow Latin1 characters.
class CTestDbcs_Converter : public CDbcs_Converter {
 public:
  // The name "test DBCS" is what the reports expected below end with, so changing it breaks the
  // cases that have a message.
  CTestDbcs_Converter()
      : CDbcs_Converter(&CUxs_Unassigned_Converter::cSingleton, "test DBCS", 2, 37, 1, &sRuntimeRepertoire_Latin1) {}
  bool IsLeadByte(uint8_t b) const override { return b >= 0x81 && b <= 0x84; }
  // This is also true for the lead bytes 0x81 to 0x84, so PairDecodes holds only if the lead-byte
  // answer counts first.
  bool IsSingleByte(uint8_t b) const override { return b != 0x8F; }
  bool IsCombining(uint8_t b) const override { return b >= 0xC0 && b <= 0xC2; }
  uint8_t CombiningClass(uint8_t b) const override { return b == 0xC1 ? 220 : 230; }
  uint16_t RepertoirePoint(uint8_t b) const override { return static_cast<uint16_t>(b - 128); }
  bool LastUnitIsCorrect(const CDbcs_Pair& pair) const override { return pair.trail >= 0x40; }
  // Trail 0x64 gives 0x24, point 36, where Latin1 keeps the euro; that is why 0x81 0x64 decodes to
  // U+20AC.
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override { return static_cast<uint16_t>(pair.trail - 0x40); }
  uint16_t RepertoireToWideCharacter(const uint16_t&) const override { return 0; }
};
const CTestDbcs_Converter cTestDbcs;

// The handler gets no context argument, so the reports have to be collected in a global, which
// SetUp empties before each case.
std::vector<std::string> sMessages;
void Record(const char*, const char* format, va_list arguments) {
  char text[128];
  std::vsnprintf(text, sizeof text, format, arguments);
  sMessages.push_back(text);
}

struct Case {
  const char* name;
  std::vector<uint8_t> input;
  int32_t flags;
  int result;
  std::vector<uint16_t> output;
  std::string message;
  int32_t inputUsed;
};

class UxsNativeDecoderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sMessages.clear();
    CConversionError::THolder::Set(Record);
  }
  // The handler outlives a test, so it is taken out again and later suites do not report into
  // sMessages.
  void TearDown() override { CConversionError::THolder::Set(nullptr); }
};

TEST_P(UxsNativeDecoderTest, ToUtf16) {
  const Case& c = GetParam();
  // The 16 is the output capacity in units and has to match the size of the buffer below.
  UxsConversionSettings settings{
      static_cast<int32_t>(c.input.size()), -1, 16, c.flags | UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  std::vector<uint16_t> buffer(16);
  CConverterPipeline<CNativeDecoder, CMapNativeToUnicode, CUtf16Encoder> pipeline(
      "UxsConvertNativeToUtf16", settings, UXS_STAGE(CNativeDecoder(c.input.data(), settings, cTestDbcs)),
      UXS_STAGE(CUtf16Encoder(buffer.data(), settings)), CMapNativeToUnicode{&cTestDbcs});
  EXPECT_EQ(pipeline.Convert(&settings), c.result);
  // Convert has written its counts back into settings; cutting the buffer to outputUsed compares
  // exactly what was sent, also after a fault.
  buffer.resize(static_cast<size_t>(settings.outputUsed));
  EXPECT_EQ(buffer, c.output);
  EXPECT_EQ(settings.inputUsed, c.inputUsed);
  if (c.message.empty()) {
    EXPECT_TRUE(sMessages.empty());
  } else {
    // A fatal check, since the next line indexes the first message.
    ASSERT_EQ(sMessages.size(), 1u);
    EXPECT_EQ(sMessages[0], c.message);
  }
}

// The faulty bytes count as used and the ones after them do not: NoCharacter stops at 2 of 3. A
// trail missing at the end is reported as 00. MarksReordered has classes 230, 220, 230, so 0xC1
// moves to the front while 0xC0 and 0xC2, equal in class, keep their order. Marks held back when a
// fault comes are still sorted and sent before the conversion ends.
const Case cCases[] = {
    {"PairDecodes", {'a', 0x81, 0x64}, 0, 2, {'a', 0x20AC}, "", 3},
    {"LeadAtTheEnd", {'a', 0x82}, 0, -1, {'a'}, "Premature end of data: 8200 (test DBCS)", 2},
    {"LeadThenNul",
     {0x82, 0x00, 'b'},
     UXS_CONVERT_NUL_ENDS_INPUT,
     -1,
     {},
     "Incorrectly terminated sequence: 8200 (test DBCS)",
     2},
    {"LeadThenBadTrail", {0x83, 0x20}, 0, -1, {}, "Incorrectly terminated sequence: 8320 (test DBCS)", 2},
    {"NoCharacter", {'a', 0x8F, 'b'}, 0, -1, {'a'}, "Incorrect scalar value: 8F (test DBCS)", 2},
    {"MarksReordered", {'a', 0xC0, 0xC1, 0xC2, 'b'}, 0, 5, {'a', 0xC1, 0xC0, 0xC2, 'b'}, "", 5},
    {"MarksInInputOrder", {'a', 0xC0, 0xC1}, UXS_CONVERT_NO_REORDERING, 3, {'a', 0xC0, 0xC1}, "", 3},
    {"FaultAfterMarksSendsThem",
     {'a', 0xC0, 0xC1, 0x8F},
     0,
     -1,
     {'a', 0xC1, 0xC0},
     "Incorrect scalar value: 8F (test DBCS)",
     4},
    {"MarkThenCharacterWithoutEquivalent", {0xC0, 0x80}, 0, -3, {0xC0, 0x26A0}, "", 2},
};

INSTANTIATE_TEST_SUITE_P(Decode, UxsNativeDecoderTest, ::testing::ValuesIn(cCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
