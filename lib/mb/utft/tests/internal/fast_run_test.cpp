// The fast runs of the protocol's conversions must give exactly what the
// character-by-character road gives, whatever the text and the settings.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CFastRuns.h"
#include "mb/utft/CSingleByteConverters.h"
#include "mb/utft/tests/internal/SlowDecoders.h"

namespace {

// What one conversion leaves behind. The tests compare two of these, one from each road, so no
// expected text has to be written down.
struct Result {
  int code;
  std::vector<uint8_t> output;
  int32_t inputUsed, charactersConverted, outputUsed;
  // The comparison takes in the whole output buffer, also the bytes after outputUsed, so a road
  // that writes more than it reports is noticed.
  bool operator==(const Result&) const = default;
};

// Runs one pipeline over the input. The settings come by value because Convert writes its counts
// back into them; the caller can use the same settings for the other road. Further arguments, such
// as the utft switch and the script, go to the encoder after the buffer and the settings.
template <class TDecoder, class TMapping, class TEncoder, typename... TArgs>
Result Convert(const std::vector<uint8_t>& input, UxsConversionSettings settings, const TArgs&... encoderArgs) {
  // Four bytes beyond the capacity hold the filler 0xEE. A road that writes there gives a
  // different buffer from one that stops in time.
  std::vector<uint8_t> buffer(static_cast<size_t>(settings.outputCapacity) + 4, 0xEE);
  CConverterPipeline<TDecoder, TMapping, TEncoder> pipeline(
      "test", settings, UXS_STAGE(TDecoder(input.data(), settings)),
      UXS_STAGE(TEncoder(buffer.data(), settings, encoderArgs...)));
  const int code = pipeline.Convert(&settings);
  return {code, buffer, settings.inputUsed, settings.charactersConverted, settings.outputUsed};
}

// Gives 0 to 23 units from a pool of edge cases. The blank is listed twice to come up more often.
// The surrogates 0xD83D and 0xDE00 are drawn separately, so they appear alone, in the wrong order
// and as a pair.
std::vector<uint16_t> RandomText(std::mt19937& random) {
  static const uint16_t pool[] = {'a',    'Z',    ' ',    ' ',    0x7F,   0x00,   0xE9,   0xA4,   0x80,   0x2018,
                                  0x20AC, 0x4E00, 0x2500, 0xF8E5, 0xFFFD, 0xD83D, 0xDE00, 0x0401, 0x00A0, 0xFFFF};
  std::vector<uint16_t> text(random() % 24);
  for (auto& unit : text) unit = pool[random() % (sizeof pool / sizeof pool[0])];
  return text;
}

// Writes the high byte first: 0x20AC becomes 0x20, 0xAC.
std::vector<uint8_t> BigEndian(const std::vector<uint16_t>& units) {
  std::vector<uint8_t> bytes;
  for (uint16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u >> 8));
    bytes.push_back(static_cast<uint8_t>(u));
  }
  return bytes;
}

// The low two bits go with the byte order: the tests below that swap bytes do so where these bits
// are 2.
const int32_t cFlagSets[] = {1,
                             5,
                             1 | UXS_CONVERT_HOLD_BLANKS,
                             1 | UXS_CONVERT_PAD_BLANKS,
                             5 | UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_PAD_BLANKS,
                             2,
                             2 | UXS_CONVERT_NO_TERMINATOR,
                             1 | UXS_CONVERT_NO_LINE_DRAWING};

// Each round converts a random text to UXS by both roads, then takes the UXS of the whole text
// back to UTF-16 by both roads with the round's own limits.
TEST(UxsFastRuns, AgreeWithTheFullRoadBothWays) {
  // The fixed seed gives the same rounds in each run, so the round number in a failure message is
  // enough to find the case again. An added or removed draw changes the rounds after it.
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> wire = BigEndian(RandomText(random));
    const int32_t flags = cFlagSets[random() % (sizeof cFlagSets / sizeof cFlagSets[0])];
    const int32_t capacity = static_cast<int32_t>(random() % 40);
    // One round in four has a budget of 0 to 9 characters; -1 sets no limit.
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 10) : -1;
    // Length -1 leaves the end to a NUL in the input, so it is used only with the flag that makes
    // a NUL end it.
    const int32_t length =
        (flags & UXS_CONVERT_NUL_ENDS_INPUT) && random() % 2 ? -1 : static_cast<int32_t>(wire.size());
    std::vector<uint8_t> input = wire;
    // The NUL is a whole UTF-16 unit, hence two bytes. Without it a conversion with no length
    // would read past the vector.
    if (length == -1) input.insert(input.end(), {0, 0});
    for (bool utft : {true, false}) {
      const UxsConversionSettings s{length, budget, capacity, flags, 0, 0, 0};
      const Result fast = Convert<CUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, utft, sIso88591_Converter);
      const Result slow =
          Convert<CSlowUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, utft, sIso88591_Converter);
      // ASSERT ends the test at the first difference, so thousands of rounds do not repeat one
      // failure.
      ASSERT_EQ(fast, slow) << "round " << round << " utft " << utft;

      // Back: the UXS of the whole text, through both roads.
      UxsConversionSettings whole{static_cast<int32_t>(wire.size()), -1, 200, flags & 3, 0, 0, 0};
      const Result uxs = Convert<CUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(wire, whole, utft, sIso88591_Converter);
      // A failed conversion leaves no whole UXS text to send back.
      if (uxs.code == UXS_CONVERSION_ERROR) continue;
      // The returned buffer still has its filler, so only the part in use becomes the text.
      std::vector<uint8_t> text(uxs.output.begin(), uxs.output.begin() + uxs.outputUsed);
      const int32_t back = length == -1 ? -1 : static_cast<int32_t>(text.size());
      // UXS is read by bytes, so one zero byte ends it here, where UTF-16 needs two.
      if (back == -1) text.push_back(0);
      const UxsConversionSettings t{back, budget, capacity, flags, 0, 0, 0};
      // The extra parentheses keep the preprocessor from splitting the template arguments at their
      // commas.
      ASSERT_EQ((Convert<CUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, t)),
                (Convert<CSlowUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, t)))
          << "round " << round << " utft " << utft;
    }
  }
}

// Long ASCII runs with one byte that stops them, at every place.
TEST(UxsFastRuns, BlockRunsStopAtTheRightByte) {
  // The first three and 0x7F are bytes a run may have to hand over; 0x9B starts a four-byte form,
  // here followed by plain x or by the end of the text.
  for (uint8_t stop : {uint8_t{0x20}, uint8_t{0x00}, uint8_t{0xE9}, uint8_t{0x9B}, uint8_t{0x7F}}) {
    // The 24 bytes make three groups of eight, so the stop falls on each position of a group,
    // including the first and the last.
    for (size_t at = 0; at < 24; ++at) {
      std::vector<uint8_t> text(24, 'x');
      text[at] = stop;
      for (int32_t flags : {1, 1 | UXS_CONVERT_HOLD_BLANKS, 5, 2 | UXS_CONVERT_NO_TERMINATOR}) {
        // Capacities are in bytes and each output unit takes two: 16 holds exactly eight units, 15
        // and 17 end in the middle of one, and 60 leaves room for the 48 bytes of the whole text.
        for (int32_t capacity : {0, 15, 16, 17, 33, 60}) {
          // Budgets just below, at and just above eight characters check that a block is not taken
          // when fewer characters are allowed.
          for (int32_t budget : {-1, 7, 8, 9}) {
            const UxsConversionSettings s{24, budget, capacity, flags, 0, 0, 0};
            ASSERT_EQ((Convert<CUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, s)),
                      (Convert<CSlowUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, s)))
                << int{stop} << " at " << at << " flags " << flags << " capacity " << capacity;
          }
        }
      }
    }
  }
}

// Long ASCII runs of UTF-16 with one unit that stops them, at every place, in both byte
// orders and both modes: the eight-unit blocks hand over where the road must take over.
TEST(UxsFastRuns, Utf16BlockRunsStopAtTheRightUnit) {
  // 0x0141 and 0x2000 have the low bytes 0x41 and 0x00, so a check of one byte of each unit would
  // take them for ASCII or NUL. 0x7E is the neighbour just below 0x7F.
  for (uint16_t stop : {uint16_t{0x20}, uint16_t{0x00}, uint16_t{0xE9}, uint16_t{0x7F}, uint16_t{0x4E00},
                        uint16_t{0x0141}, uint16_t{0x2000}, uint16_t{0x7E}}) {
    // The 40 units are five blocks of eight, with the stop tried at each place in each block.
    for (size_t at = 0; at < 40; ++at) {
      std::vector<uint16_t> units(40, 'x');
      units[at] = stop;
      const std::vector<uint8_t> big = BigEndian(units);
      std::vector<uint8_t> little(big.size());
      // Swaps the two bytes of each unit; both vectors have the same even size.
      for (size_t i = 0; i < big.size(); i += 2) {
        little[i] = big[i + 1];
        little[i + 1] = big[i];
      }
      for (int32_t flags :
           {1, 5, 1 | UXS_CONVERT_HOLD_BLANKS, 2, 2 | UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_PAD_BLANKS}) {
        // Low bits of 2 ask for little-endian input. The same text is used in both orders, so only
        // the reading differs.
        const std::vector<uint8_t>& input = (flags & 3) == 2 ? little : big;
        // An x takes one byte in UXS, so 7, 8 and 9 lie around one block and 17 just past two.
        // With a four-byte form for the stop the text takes 43 bytes, which 45 just holds.
        for (int32_t capacity : {0, 7, 8, 9, 17, 45, 200}) {
          for (int32_t budget : {-1, 7, 8, 9, 17}) {
            for (bool utft : {true, false}) {
              const UxsConversionSettings s{static_cast<int32_t>(input.size()), budget, capacity, flags, 0, 0, 0};
              ASSERT_EQ(
                  (Convert<CUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, utft, sIso88591_Converter)),
                  (Convert<CSlowUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, utft, sIso88591_Converter)))
                  << stop << " at " << at << " flags " << flags << " capacity " << capacity << " budget " << budget
                  << " utft " << utft;
            }
          }
        }
      }
    }
  }
}

// Classic mode from UTF-16 bytes for every single-byte script: texts mostly below U+0100,
// long enough for the eight-unit blocks (ASCII ones and mapped ones), with the units that
// stop them (NUL, U+007F, blanks to hold, characters the script lacks, units from U+0100),
// in both byte orders, with and without a known length, a budget and a full buffer.
TEST(UxsFastRuns, ClassicRunsAgreeWithTheFullRoadForEveryScript) {
  // The script is passed to the encoder as an argument, so this test does not touch the current
  // converter.
  const CDbcs_Converter* scripts[] = {&sIso88591_Converter,
                                      &sIso88592_Converter,
                                      &sIso88595_Converter,
                                      &sIso88596_Converter,
                                      &sIso88597_Converter,
                                      &sIso88598_Converter,
                                      &sIso88599_Converter,
                                      &sIso885911_Converter,
                                      &sIso885913_Converter,
                                      &sSingleByteCodePage1250_Converter,
                                      &sSingleByteCodePage1251_Converter,
                                      &sSingleByteCodePage874_Converter};
  std::mt19937 random(78);
  for (int round = 0; round < 20000; ++round) {
    const CDbcs_Converter& script = *scripts[random() % (sizeof scripts / sizeof scripts[0])];
    // In a mixed text long ASCII runs are rare, so one round in four uses lower-case letters only
    // and reaches the ASCII blocks.
    const bool asciiOnly = random() % 4 == 0;
    std::vector<uint16_t> units(random() % 40);
    for (auto& unit : units) {
      // Out of 64 draws about 24 give a lower-case letter, 26 a unit from U+0080 to U+00FF, 6 a
      // blank, 2 U+007F, 1 a NUL, 2 a unit from U+0100 to U+03FF, 1 U+4E00 and 2 a printable ASCII
      // unit. Stops are kept rare so that runs grow long enough for blocks.
      const unsigned pick = random() % 64;
      if (asciiOnly || pick < 24) {
        unit = static_cast<uint16_t>('a' + random() % 26);
      } else if (pick < 50) {
        unit = static_cast<uint16_t>(0x80 + random() % 0x80);
      } else if (pick < 56) {
        unit = ' ';
      } else if (pick < 58) {
        unit = 0x7F;
      } else if (pick < 59) {
        unit = 0x00;
      } else if (pick < 61) {
        unit = static_cast<uint16_t>(0x100 + random() % 0x300);
      } else if (pick < 62) {
        unit = 0x4E00;
      } else {
        // The remainder goes up to 0x5D, so the units run from 0x21 to 0x7E and leave out the
        // blank and U+007F.
        unit = static_cast<uint16_t>(0x21 + random() % 0x5E);
      }
    }
    const int32_t flags = cFlagSets[random() % (sizeof cFlagSets / sizeof cFlagSets[0])];
    std::vector<uint8_t> input = BigEndian(units);
    if ((flags & 3) == 2) {
      // BigEndian gives two bytes for each unit, so the size is even and i + 1 stays inside.
      for (size_t i = 0; i < input.size(); i += 2) std::swap(input[i], input[i + 1]);
    }
    // One round in three has ample room and tests the text itself; the others often run into a
    // full buffer.
    const int32_t capacity = random() % 3 == 0 ? 200 : static_cast<int32_t>(random() % 50);
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 20) : -1;
    int32_t length = static_cast<int32_t>(input.size());
    if ((flags & UXS_CONVERT_NUL_ENDS_INPUT) && random() % 2) {
      length = -1;
      // The length was taken before this, so the added NUL is not counted in it. Two zero bytes
      // are a NUL in either byte order, so it can be added after the swap.
      input.insert(input.end(), {0, 0});
    }
    const UxsConversionSettings s{length, budget, capacity, flags, 0, 0, 0};
    // The false selects classic mode, where the script's own table decides which units become
    // single bytes.
    ASSERT_EQ((Convert<CUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, false, script)),
              (Convert<CSlowUtf16BytesDecoder, CMapUnicode, CUxsEncoder>(input, s, false, script)))
        << "round " << round << " " << script.Description();
  }
}

// The blocks write ASCII as it is, which every single-byte table does too.
TEST(UxsFastRuns, SingleByteTablesKeepAscii) {
  const CUxs_Converter* converters[] = {
      &sUxs_Iso88592_Converter,  &sUxs_Iso88595_Converter,  &sUxs_Iso88596_Converter,
      &sUxs_Iso88597_Converter,  &sUxs_Iso88598_Converter,  &sUxs_Iso88599_Converter,
      &sUxs_Iso885911_Converter, &sUxs_Iso885913_Converter, sIso88591_Converter.GetSingleByteUxs_Converter()};
  for (const CUxs_Converter* converter : converters) {
    const CUxsSingleByteTables* tables = converter->SingleByteTables();
    // A converter without single-byte tables has nothing to check here.
    if (tables == nullptr) continue;
    // The loop covers 1 to 0x7E. NUL and U+007F are left out because they stop the blocks and are
    // not copied by them. If a new table changed one of the others, the ASCII blocks would give a
    // wrong byte for that script.
    for (unsigned c = 1; c < 0x7F; ++c) EXPECT_EQ(tables->fromUnicode[c], c);
  }
}

// Mixes single bytes with good, odd and broken four-byte forms, in one direction only: from UXS to
// UTF-16 bytes.
TEST(UxsFastRuns, UxsOfAnyFormAgreesWithTheFullRoad) {
  // In the forms with 0xBC to 0xBF the second byte adds bits from 14 up and the next two add seven
  // bits each: 0xBD, 0x9C, 0x80 is 1 << 14 plus 0x1C << 7, U+4E00. Thus 0x9B, 0xBC, 0x80, 0xA0 is
  // a blank in four bytes. The short pieces at the end swallow bytes of whatever piece follows, or
  // are cut off by the end of the text.
  static const std::vector<uint8_t> pool[] = {{'a'},
                                              {' '},
                                              {0x00},
                                              {0x7F},
                                              {0xE9},
                                              {0x9C},
                                              {0xA4},
                                              {0x88},
                                              {0x90},
                                              {0x9B, 0xBC, 0x81, 0xE9},
                                              {0x9B, 0xBD, 0x9C, 0x80},
                                              {0x9B, 0xBF, 0xB0, 0x80},
                                              {0x9B, 0xBF, 0xBF, 0xFF},
                                              {0x9B, 0xBC, 0x80, 0x80},
                                              {0x9B, 0xBC, 0x80, 0xA0},
                                              {0x9B, 0xC3, 0xEC, 0x80},
                                              {0x9B, 0x9C, 0x9D, 0x64},
                                              {0x9B, 0x22, 0x41, 0x41},
                                              {0x9B, 0xBC, 0x00},
                                              {0x9B}};
  std::mt19937 random(34);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> text;
    // The count is drawn once, when the loop starts; an empty text is among the cases.
    for (size_t n = random() % 12; n > 0; --n) {
      const auto& piece = pool[random() % (sizeof pool / sizeof pool[0])];
      text.insert(text.end(), piece.begin(), piece.end());
    }
    const int32_t flags = cFlagSets[random() % (sizeof cFlagSets / sizeof cFlagSets[0])];
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 10) : -1;
    const UxsConversionSettings s{
        static_cast<int32_t>(text.size()), budget, static_cast<int32_t>(random() % 40), flags, 0, 0, 0};
    ASSERT_EQ((Convert<CUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, s)),
              (Convert<CSlowUxsDecoder, CMapUxsToUnicode, CUtf16BytesEncoder>(text, s)))
        << "round " << round;
  }
}

// UTF-8 to UXS and UXS to UTF-8, whose runs take ASCII and the script's single
// bytes, against the full road with every flag that the stages read.
TEST(UxsFastRuns, Utf8AndUxsAgreeWithTheFullRoad) {
  // Both directions read the same pool, so each decoder also gets bytes meant for the other and
  // must treat them as the full road does. 0xC0, 0x80 is the NUL of modified UTF-8 and an overlong
  // form otherwise.
  static const std::vector<uint8_t> pool[] = {
      {'a'},
      {' '},
      {0x00},
      {0x7F},
      {0xC3, 0xA9},
      {0xC2, 0xA0},
      {0xC2, 0x80},
      {0xC3},
      {0xC3, 0x41},
      {0xC0, 0x80},
      {0xE2, 0x82, 0xAC},
      {0xE2, 0x94, 0x80},
      {0xEF, 0xBF, 0xBD},
      {0xF0, 0x9F, 0x98, 0x80},
      {0xED, 0xA0, 0xBD},
      {0xD0, 0x81},
      {0x80},
      {0xE9},
      {0xA4},
      {0x88},
      {0x9C},
      {0x9B, 0xBC, 0x81, 0xE9},
      // UTF-T forms: U+4E2D, U+20AC, a lone surrogate, U+FFFD, line drawing, U+0061, cut off.
      {0x9B, 0xBD, 0x9C, 0xAD},
      {0x9B, 0xBC, 0xC1, 0xAC},
      {0x9B, 0xBF, 0xB0, 0x80},
      {0x9B, 0xBF, 0xFF, 0xFD},
      {0x9B, 0xBC, 0xCA, 0x80},
      {0x9B, 0xBC, 0x80, 0xE1},
      {0x9B, 0xBD, 0x9C},
      // Overlong three-byte sequences.
      {0xE0, 0x80, 0xAF},
      {0xE0, 0x9F, 0xBF}};
  // These sets have no byte-order bits, as neither side of the conversions is UTF-16.
  const int32_t flagSets[] = {0,
                              UXS_CONVERT_NUL_ENDS_INPUT,
                              UXS_CONVERT_HOLD_BLANKS,
                              UXS_CONVERT_PAD_BLANKS,
                              UXS_CONVERT_MODIFIED_UTF8,
                              UXS_CONVERT_MODIFIED_UTF8 | UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_HOLD_BLANKS,
                              UXS_CONVERT_NO_TERMINATOR,
                              UXS_CONVERT_NO_LINE_DRAWING};
  std::mt19937 random(56);
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint8_t> text;
    for (size_t n = random() % 14; n > 0; --n) {
      const auto& piece = pool[random() % (sizeof pool / sizeof pool[0])];
      text.insert(text.end(), piece.begin(), piece.end());
    }
    const int32_t flags = flagSets[random() % (sizeof flagSets / sizeof flagSets[0])];
    const int32_t budget = random() % 4 == 0 ? static_cast<int32_t>(random() % 10) : -1;
    // No length only where a NUL ends the input: the run must not read past it.
    const int32_t length =
        (flags & UXS_CONVERT_NUL_ENDS_INPUT) && random() % 2 ? -1 : static_cast<int32_t>(text.size());
    // The size was read before this push, so a known length does not count the added NUL. A NUL
    // drawn from the pool may end the text earlier.
    if (length == -1) text.push_back(0);
    const UxsConversionSettings s{length, budget, static_cast<int32_t>(random() % 40), flags, 0, 0, 0};
    // The switch is an argument of the UXS encoder alone. The way back to UTF-8 does not depend on
    // it and is checked once, after the loop.
    for (bool utft : {true, false}) {
      ASSERT_EQ((Convert<CUtf8Decoder, CMapUnicode, CUxsEncoder>(text, s, utft, sIso88591_Converter)),
                (Convert<CSlowUtf8Decoder, CMapUnicode, CUxsEncoder>(text, s, utft, sIso88591_Converter)))
          << "round " << round << " utft " << utft;
    }
    ASSERT_EQ((Convert<CUxsDecoder, CMapUxsToUnicode, CUtf8Encoder>(text, s)),
              (Convert<CSlowUxsDecoder, CMapUxsToUnicode, CUtf8Encoder>(text, s)))
        << "round " << round;
  }
}

}  // namespace
