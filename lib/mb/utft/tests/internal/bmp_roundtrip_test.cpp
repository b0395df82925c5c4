// UTF-8 -> UXS -> UTF-8 over the Basic Multilingual Plane: in UTF-T mode every
// scalar value comes back, in classic mode every catalogue character that the
// current converter carries, for each converter of the catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"
#include "mb/utft/UxsConvert.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Sends characters through UXS and back and compares the bytes with UTF-8 built here by hand, so
// the expected text does not come from the converter under test. One test converts the whole range
// as a single text, the other takes each catalogue character alone under each converter. The mode
// handler and current converter are global, so the fixture saves and restores them. This encoder
// writes at most three bytes, so callers must pass no value above U+FFFF and leave out surrogates.
void AppendUtf8(Bytes& out, uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<unsigned char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<unsigned char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
  } else {
    // For U+20AC the three bytes are E2, 82 and AC.
    out.push_back(static_cast<unsigned char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
  }
}

struct Converted {
  int result;
  Bytes output;
};

template <typename TConversion>
Converted Convert(TConversion convert, const Bytes& input) {
  // Four output bytes for each input byte leave room for a one-byte character that grows into a
  // four-byte form.
  Converted c{0, Bytes(input.size() * 4 + 8)};
  UxsConversionSettings s{static_cast<int32_t>(input.size()),
                          -1,
                          static_cast<int32_t>(c.output.size()),
                          UXS_CONVERT_NO_TERMINATOR,
                          0,
                          0,
                          0};
  c.result = convert(input.data(), c.output.data(), &s);
  // No terminator is requested, so the trimmed output can be compared with the input or fed
  // straight into the next conversion.
  c.output.resize(static_cast<size_t>(s.outputUsed));
  return c;
}

// U+007F and U+FFFD go through the meta-max handlers; they are no round trip.
bool IsMetaMax(uint32_t u) { return u == 0x7F || u == 0xFFFD; }

int UtftOn() { return 1; }

class BmpRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter returns the handler it replaces, which TearDown puts back.
    mMode = UxsSetUtftModeHandler(UtftOn);
    mCurrent = UxsGetCurrentConverterIndex();
  }
  void TearDown() override {
    UxsSetUtftModeHandler(mMode);
    UxsSetCurrentConverterIndex(mCurrent);
  }
  UxsUtftModeHandler mMode = nullptr;
  UxsConverterIndex mCurrent = 0;
};

TEST_F(BmpRoundTrip, EveryScalarValueComesBackInUtftMode) {
  Bytes text;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    // Surrogates are not scalar values and have no valid UTF-8 form. With U+0000 also left out,
    // 63485 characters remain.
    if ((u >= 0xD800 && u <= 0xDFFF) || IsMetaMax(u)) continue;
    AppendUtf8(text, u);
  }
  const Converted uxs = Convert(UxsConvertUtf8ToUxs, text);
  ASSERT_EQ(uxs.result, static_cast<int>(uxs.output.size()));
  const Converted back = Convert(UxsConvertUxsToUtf8, uxs.output);
  ASSERT_EQ(back.result, static_cast<int>(back.output.size()));
  EXPECT_TRUE(back.output == text);
}

TEST_F(BmpRoundTrip, EveryCatalogueCharacterOfTheCurrentCodePageComesBackInClassicMode) {
  // Replaces the fixture's UTF-T handler; TearDown still restores the one saved before it.
  UxsSetUtftModeHandler([] { return 0; });
  ASSERT_EQ(CRuntimeCatalog::sCatalogSize, 36081u);
  for (UxsConverterIndex index = 0; index < UxsGetConverterCount(); ++index) {
    UxsSetCurrentConverterIndex(index);
    int carried = 0;
    for (uint32_t k = 0; k < CRuntimeCatalog::sCatalogSize; ++k) {
      const uint32_t u = CRuntimeCatalog::sCatalogToUnicode[k];
      if (IsMetaMax(u)) continue;
      Bytes utf8;
      AppendUtf8(utf8, u);
      unsigned char native[4];
      UxsConversionSettings s{static_cast<int32_t>(utf8.size()), -1, 4, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
      // A replaced character also gives a negative result, so only a real code in the code page
      // counts.
      const bool inCodePage = UxsConvertUtf8ToNative(utf8.data(), native, &s) >= 0;
      // One character per conversion, because the replacement result speaks for the whole input
      // and would not tell which character was lost.
      const Converted uxs = Convert(UxsConvertUtf8ToUxs, utf8);
      if (uxs.result == UXS_CHARACTERS_REPLACED) {
        // A replacement is accepted only if the native conversion failed for the same character.
        EXPECT_FALSE(inCodePage) << UxsGetConverterName(index) << std::hex << " U+" << u;
        continue;
      }
      ASSERT_GE(uxs.result, 1) << UxsGetConverterName(index) << std::hex << " U+" << u;
      const Converted back = Convert(UxsConvertUxsToUtf8, uxs.output);
      EXPECT_TRUE(back.result >= 0 && back.output == utf8) << UxsGetConverterName(index) << std::hex << " U+" << u;
      ++carried;
    }
    // Keeps a converter that replaces nearly everything from passing through the skip above.
    EXPECT_GT(carried, 90) << UxsGetConverterName(index);
  }
}

}  // namespace
