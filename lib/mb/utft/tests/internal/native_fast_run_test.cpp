// The native fast runs into UTF-16 bytes, UTF-16 units and UTF-8 give exactly what the
// stages alone give, for every code page, random text and every setting that can stop
// a run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CNativeFastRun.h"
#include "mb/utft/tests/internal/SlowDecoders.h"

namespace {

// What one conversion leaves behind. The defaulted comparison covers each member, so a member
// added here is compared as well.
struct Result {
  int code;
  std::vector<uint8_t> output;
  int32_t inputUsed, charactersConverted, outputUsed;
  bool operator==(const Result&) const = default;
};

// Settings come in by value, so the fast and the slow run start from the same state although
// Convert writes its counts into them. The code page is the current one, which the caller has to
// select first.
template <class TDecoder, class TEncoder, class TUnit>
Result Convert(const std::vector<uint8_t>& input, UxsConversionSettings settings) {
  // Four units beyond the capacity, and a filler in all of them: as the whole buffer is returned,
  // a write past the capacity or past outputUsed by one run alone shows up as a difference.
  std::vector<TUnit> buffer(static_cast<size_t>(settings.outputCapacity) + 4, static_cast<TUnit>(0xEE));
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  CConverterPipeline<TDecoder, CMapNativeToUnicode, TEncoder> pipeline(
      "test", settings, UXS_STAGE(TDecoder(input.data(), settings, current)),
      UXS_STAGE(TEncoder(buffer.data(), settings)), CMapNativeToUnicode{&current});
  const int code = pipeline.Convert(&settings);
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
  return {code, std::vector<uint8_t>(bytes, bytes + buffer.size() * sizeof(TUnit)), settings.inputUsed,
          settings.charactersConverted, settings.outputUsed};
}

// The extra parentheses keep the commas of the template arguments from splitting the macro's
// arguments. A failed ASSERT returns from this helper only, so the caller goes on with the next
// encoder.
template <class TEncoder, class TUnit>
void ExpectFastEqualsSlow(const std::vector<uint8_t>& input, const UxsConversionSettings& s, const char* where) {
  ASSERT_EQ((Convert<CNativeDecoder, TEncoder, TUnit>(input, s)),
            (Convert<CSlowNativeDecoder, TEncoder, TUnit>(input, s)))
      << where;
}

const int32_t cFlagSets[] = {UXS_CONVERT_NO_TERMINATOR,
                             0,
                             UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_NO_TERMINATOR,
                             UXS_CONVERT_PAD_BLANKS | UXS_CONVERT_NUL_ENDS_INPUT,
                             UXS_CONVERT_NO_REORDERING | UXS_CONVERT_NO_TERMINATOR,
                             UXS_CONVERT_MODIFIED_UTF8,
                             UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NO_TERMINATOR};

class NativeFastRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter hands back the handler it replaces. Handler and current converter are shared by
    // the whole process, so TearDown restores both.
    mHandler = UxsSetConversionErrorHandler(nullptr);
    mCurrent = UxsGetCurrentConverterIndex();
  }
  void TearDown() override {
    UxsSetCurrentConverterIndex(mCurrent);
    UxsSetConversionErrorHandler(mHandler);
  }
  UxsConversionErrorHandler mHandler = nullptr;
  UxsConverterIndex mCurrent = 0;
};

TEST_F(NativeFastRunTest, EveryTargetAgreesWithTheStages) {
  // A fixed seed makes each run draw the same cases, so a failure can be repeated. An added or
  // removed draw changes all the cases after it.
  std::mt19937 random(20261227);
  for (UxsConverterIndex index = 0; index < UxsGetConverterCount(); ++index) {
    UxsSetCurrentConverterIndex(index);
    for (int round = 0; round < 150; ++round) {
      // Mostly valid text: ASCII with blanks, high bytes, now and then a NUL.
      std::vector<uint8_t> input(1 + random() % 40);
      for (uint8_t& b : input) {
        // Of 16 values, five give a lower-case letter, two a blank, one a byte from 0 to 2 and
        // eight a high byte.
        const unsigned r = random() % 16;
        b = static_cast<uint8_t>(r < 5    ? 'a' + random() % 26
                                 : r < 7  ? ' '
                                 : r == 7 ? random() % 3
                                          : 0x80 + random() % 128);
      }
      const int32_t flags = cFlagSets[random() % std::size(cFlagSets)];
      // One round in three gets a capacity of 0 to 11, which can stop a run in the middle. 200
      // leaves room for 40 input bytes even at three UTF-8 bytes each.
      const int32_t capacity = random() % 3 == 0 ? static_cast<int32_t>(random() % 12) : 200;
      // One round in four is limited to 0 to 9; the others pass -1.
      const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 10) : -1;
      const UxsConversionSettings s{static_cast<int32_t>(input.size()), budget, capacity, flags, 0, 0, 0};
      const std::string where = std::string(UxsGetConverterName(index)) + " round " + std::to_string(round);
      ExpectFastEqualsSlow<CUtf16BytesEncoder, unsigned char>(input, s, where.c_str());
      ExpectFastEqualsSlow<CUtf16Encoder, uint16_t>(input, s, where.c_str());
      ExpectFastEqualsSlow<CUtf8Encoder, unsigned char>(input, s, where.c_str());
    }
  }
}

}  // namespace
