// Native text to UTF-16 bytes (which has a fast run) must give exactly what
// native text to UTF-16 units gives (the stages alone), for every code page,
// random text and every setting that can stop a run.
#include <random>

#include "mb/utft/tests/UxsTestLibrary.h"

namespace uxs_test {
namespace {

// One way to limit or steer a run. The capacity is given in UTF-16 units, and the test doubles it
// for the byte conversion.
struct TSettingCase {
  const char* name;
  int32_t maxCharacters;
  int32_t capacityUnits;  // -1: room for everything
  int32_t flags;
};

// The limits are chosen against inputs of 1 to 40 bytes: a budget of 7 or a capacity of 5 usually
// ends the text midway, and a capacity of 0 leaves room for nothing, so just the results and
// counts can be compared.
const TSettingCase cSettings[] = {
    {"Plain", -1, -1, UXS_CONVERT_NO_TERMINATOR},
    {"Terminated", -1, -1, 0},
    {"Budget", 7, -1, UXS_CONVERT_NO_TERMINATOR},
    {"SmallOutput", -1, 5, UXS_CONVERT_NO_TERMINATOR},
    {"SizeQuery", -1, 0, UXS_CONVERT_NO_TERMINATOR},
    {"HeldBlanks", -1, -1, UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_NO_TERMINATOR},
    {"PaddedNulEnds", -1, 40, UXS_CONVERT_PAD_BLANKS | UXS_CONVERT_NUL_ENDS_INPUT},
    {"NoReordering", -1, -1, UXS_CONVERT_NO_REORDERING | UXS_CONVERT_NO_TERMINATOR},
};

class UxsNativeFastRunTest : public UxsTest, public ::testing::WithParamInterface<TSettingCase> {};

// Feeds the same bytes to both conversions and expects the same result, the same input and
// character counts, and the same text, with lengths doubled on the byte side. The converter is
// global state and has to be set before both calls.
TEST_P(UxsNativeFastRunTest, BytesAgreeWithUnits) {
  const TSettingCase& c = GetParam();
  UXS(UxsSetConversionErrorHandler)(nullptr);
  auto toUnits = UXS(UxsConvertNativeToUtf16);
  auto toBytes = UXS(UxsConvertNativeToUtf16Bytes);
  std::mt19937 random(20261221);
  for (UxsConverterIndex index = 0; index < 29; ++index) {
    UXS(UxsSetCurrentConverterIndex)(index);
    for (int round = 0; round < 200; ++round) {
      // Mostly valid text: ASCII with blanks, high bytes, now and then a NUL.
      Bytes input(1 + random() % 40);
      for (uint8_t& b : input) {
        // Of 16 values, 5 give a letter, 2 a blank, 1 a control byte from 0 to 2, and 8 a high
        // byte. A NUL is therefore expected about once in 48 bytes, and the high bytes break up
        // the ASCII stretches.
        const unsigned r = random() % 16;
        b = static_cast<uint8_t>(r < 5    ? 'a' + random() % 26
                                 : r < 7  ? ' '
                                 : r == 7 ? random() % 3
                                          : 0x80 + random() % 128);
      }
      const int32_t capacity = c.capacityUnits < 0 ? 200 : c.capacityUnits;
      // The extra element keeps the buffers non-empty when the capacity is 0, so data() has
      // something to point to. The fill value 0xEEEE later marks units that were not written.
      std::vector<uint16_t> units(static_cast<size_t>(capacity) + 1, 0xEEEE);
      std::vector<uint8_t> bytes(2 * static_cast<size_t>(capacity) + 2, 0xEE);
      UxsConversionSettings u{static_cast<int32_t>(input.size()), c.maxCharacters, capacity, c.flags, 0, 0, 0};
      // Big-endian output puts the high byte first, which is the order the comparison below relies
      // on.
      UxsConversionSettings b{
          static_cast<int32_t>(input.size()), c.maxCharacters, 2 * capacity, c.flags | UXS_CONVERT_BIG_ENDIAN, 0, 0, 0};
      const int unitResult = toUnits(input.data(), units.data(), &u);
      const int byteResult = toBytes(input.data(), bytes.data(), &b);
      const std::string where = std::string(UXS(UxsGetConverterName)(index)) + " round " + std::to_string(round);
      // A negative result is a code and must be equal on both sides; a length is doubled, so 3
      // units correspond to 6 bytes.
      ASSERT_EQ(byteResult, unitResult < 0 ? unitResult : 2 * unitResult) << where;
      ASSERT_EQ(b.inputUsed, u.inputUsed) << where;
      ASSERT_EQ(b.charactersConverted, u.charactersConverted) << where;
      ASSERT_EQ(b.outputUsed, 2 * u.outputUsed) << where;
      // One more than outputUsed takes in the terminator. The minimum matters when the output was
      // too small: outputUsed then tells the room needed, for example 12 with a capacity of 5, and
      // just 5 units may be read.
      const int32_t written = std::min(u.outputUsed + 1, capacity);
      for (int32_t i = 0; i < written; ++i) {
        // The fill value means nothing was written from here on, as happens without a terminator.
        if (units[static_cast<size_t>(i)] == 0xEEEE) break;
        ASSERT_EQ(bytes[2 * static_cast<size_t>(i)], units[static_cast<size_t>(i)] >> 8) << where << " unit " << i;
        ASSERT_EQ(bytes[2 * static_cast<size_t>(i) + 1], units[static_cast<size_t>(i)] & 0xFF)
            << where << " unit " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, UxsNativeFastRunTest, ::testing::ValuesIn(cSettings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uxs_test
