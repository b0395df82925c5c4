// Installing the six handlers, their defaults, and how conversions use them.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// Installs small handlers with fixed, recognisable answers, runs conversions and compares the
// output, the counts and the recorded reports. U+007F takes its substitute from a single-byte
// handler and U+FFFD from a second one, with separate pairs for native and UXS targets. The
// handler pointers stay set inside the library between calls, so the tests rely on UxsTest to
// clear them before and after and to install RecordError. Handlers are plain function pointers
// without a context argument, so one that has to remember something uses a static variable.
uint8_t SingleByteZ() { return 'z'; }
uint8_t SingleByteBlank() { return ' '; }
uint16_t WideNative() { return 0xA1A2; }
uint32_t WideUxs() { return 0x9BBFFFF8; }
uint32_t NarrowUxs() { return 0x7A; }

TEST_F(UxsTest, SettersReturnThePreviousHandler) {
  // SetUp has already installed RecordError, so it is removed first. Otherwise the later call that
  // installs it would return RecordError as the previous handler instead of null.
  UXS(UxsSetConversionErrorHandler)(nullptr);
  EXPECT_EQ(UXS(UxsSetUtftModeHandler)(UtftOff), nullptr);
  EXPECT_EQ(UXS(UxsSetUtftModeHandler)(UtftOn), &UtftOff);
  EXPECT_EQ(UXS(UxsGetUtftModeHandler)(), &UtftOn);
  EXPECT_EQ(UXS(UxsSetConversionErrorHandler)(RecordError), nullptr);
  EXPECT_EQ(UXS(UxsGetConversionErrorHandler)(), &RecordError);
  EXPECT_EQ(UXS(UxsSetSingleByteMetaMaxToNativeHandler)(SingleByteZ), nullptr);
  EXPECT_EQ(UXS(UxsGetSingleByteMetaMaxToNativeHandler)(), &SingleByteZ);
  EXPECT_EQ(UXS(UxsGetSingleByteMetaMaxToUxsHandler)(), nullptr);  // a separate pointer
  EXPECT_EQ(UXS(UxsSetMetaMaxToNativeHandler)(WideNative), nullptr);
  EXPECT_EQ(UXS(UxsGetMetaMaxToNativeHandler)(), &WideNative);
  EXPECT_EQ(UXS(UxsSetSingleByteMetaMaxToUxsHandler)(SingleByteZ), nullptr);
  EXPECT_EQ(UXS(UxsGetSingleByteMetaMaxToUxsHandler)(), &SingleByteZ);
  EXPECT_EQ(UXS(UxsSetMetaMaxToUxsHandler)(WideUxs), nullptr);
  EXPECT_EQ(UXS(UxsGetMetaMaxToUxsHandler)(), &WideUxs);
}

TEST_F(UxsTest, MetaMaxDefaultsAreQuestionMarksWithoutReplacement) {
  const Units input{0x007F, 0xFFFD};
  const Outcome native = Convert(UXS(UxsConvertUtf16ToNative), input, {-2, -1, 8, 0});
  // The result is the length without the terminator. A meta-max substitute does not count as a
  // replacement, unlike a character missing from the code page, which gives -3.
  EXPECT_EQ(native.result, 2);
  EXPECT_EQ(native.output, (std::vector<uint32_t>{'?', '?', 0}));
  const Outcome uxs = Convert(UXS(UxsConvertUtf16ToUxs), input, {-2, -1, 8, 0});
  EXPECT_EQ(uxs.result, 2);
  EXPECT_EQ(uxs.output, (std::vector<uint32_t>{'?', '?', 0}));
}

TEST_F(UxsTest, MetaMaxHandlersGiveTheSubstitutes) {
  const Bytes input{0x00, 0x7F, 0xFF, 0xFD};  // UTF-16 big-endian
  UXS(UxsSetSingleByteMetaMaxToUxsHandler)(SingleByteZ);
  UXS(UxsSetMetaMaxToUxsHandler)(WideUxs);
  Outcome o = Convert(UXS(UxsConvertUtf16BytesToUxs), input, {-2, -1, 8, UXS_CONVERT_BIG_ENDIAN});
  // One byte for 'z' plus four for 0x9BBFFFF8, written from the highest byte down.
  EXPECT_EQ(o.result, 5);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{'z', 0x9B, 0xBF, 0xFF, 0xF8, 0}));
  // The value decides the length: 0x7A fits in one byte and is written as one, although the same
  // handler may return a four-byte form.
  UXS(UxsSetMetaMaxToUxsHandler)(NarrowUxs);
  o = Convert(UXS(UxsConvertUtf16BytesToUxs), input, {-2, -1, 8, UXS_CONVERT_BIG_ENDIAN});
  EXPECT_EQ(o.output, (std::vector<uint32_t>{'z', 0x7A, 0}));

  UXS(UxsSetSingleByteMetaMaxToNativeHandler)(SingleByteZ);
  UXS(UxsSetMetaMaxToNativeHandler)(WideNative);
  o = Convert(UXS(UxsConvertUtf16BytesToNative), input, {-2, -1, 8, UXS_CONVERT_BIG_ENDIAN});
  // One byte for 'z' plus the two bytes of 0xA1A2, high byte first.
  EXPECT_EQ(o.result, 3);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{'z', 0xA1, 0xA2, 0}));
}

TEST_F(UxsTest, BlankMetaMaxIsHeldBackLikeAnyBlank) {
  UXS(UxsSetSingleByteMetaMaxToUxsHandler)(SingleByteBlank);
  // The hold-back looks at the substitute, not at the input: U+007F becomes a blank at the end of
  // the text, so only 'A' is written and counted.
  const Outcome o = Convert(UXS(UxsConvertUtf16ToUxs), Units{'A', 0x007F}, {-2, -1, 8, UXS_CONVERT_HOLD_BLANKS});
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.output, (std::vector<uint32_t>{'A', 0}));
  EXPECT_EQ(o.charactersConverted, 1);
}

TEST_F(UxsTest, MetaMaxPassesUnchangedOutOfUxs) {
  // Out of UXS no handler is consulted, so 0x7F arrives as it is and not as '?'.
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16), Bytes{0x7F}, {-2, -1, 8, 0});
  EXPECT_EQ(o.output, (std::vector<uint32_t>{0x7F, 0}));
}

TEST_F(UxsTest, UtftModeIsAskedOncePerConversionToUxs) {
  static int calls = 0;
  // The static outlives the test, so it is set back for runs that repeat the test in one process.
  calls = 0;
  // The comma expression counts the call and then returns 0, which selects classic mode. The
  // lambda captures nothing, as it must to convert to a function pointer.
  UXS(UxsSetUtftModeHandler)([] { return ++calls, 0; });
  // Two characters but one call: the mode is read for the conversion, not for each character.
  const Outcome classic = Convert(UXS(UxsConvertUtf16ToUxs), Units{0x00E9, 0x00E9}, {-2, -1, 8, 0});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(classic.output, (std::vector<uint32_t>{0xE9, 0xE9, 0}));
  Convert(UXS(UxsConvertUtf16BytesToUxs), Bytes{}, {0, -1, 8, 0});
  EXPECT_EQ(calls, 2);  // also for empty input
  Convert(UXS(UxsConvertUxsToUtf16), Bytes{0xE9}, {-2, -1, 8, 0});
  EXPECT_EQ(calls, 2);  // never out of UXS
}

TEST_F(UxsTest, ErrorWithoutHandlerStillFails) {
  UXS(UxsSetConversionErrorHandler)(nullptr);
  // 0x9B opens a four-byte form, so alone it is a sequence cut short.
  const Outcome o = Convert(UXS(UxsConvertUxsToUtf16), Bytes{0x9B}, {-2, -1, 8, 0});
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(UxsTest, EachFaultIsReportedOnceUnderTheEntryPointsName) {
  struct Case {
    const char* function;
    Outcome (*run)();
  };
  // The faults are a lone 0x9B for UXS input and U+DC00, a low surrogate with no high one before
  // it, for UTF-16 input.
  const Case cases[] = {
      {"UxsConvertUxsToUtf8", [] { return Convert(UXS(UxsConvertUxsToUtf8), Bytes{0x9B}, {}); }},
      {"UxsConvertUxsToUtf16Bytes", [] { return Convert(UXS(UxsConvertUxsToUtf16Bytes), Bytes{0x9B}, {}); }},
      {"UxsConvertUxsToNative", [] { return Convert(UXS(UxsConvertUxsToNative), Bytes{0x9B}, {}); }},
      {"UxsConvertUtf16BytesToNative",
       [] {
         return Convert(UXS(UxsConvertUtf16BytesToNative), Bytes{0xDC, 0x00}, {-2, -1, 8, 1});
       }},
      {"UxsConvertUtf16BytesToUxs",
       [] {
         return Convert(UXS(UxsConvertUtf16BytesToUxs), Bytes{0xDC, 0x00}, {-2, -1, 8, 1});
       }},
      {"UxsConvertUtf16ToNative", [] { return Convert(UXS(UxsConvertUtf16ToNative), Units{0xDC00}, {}); }},
      {"UxsConvertUtf16ToUxs", [] { return Convert(UXS(UxsConvertUtf16ToUxs), Units{0xDC00}, {}); }},
  };
  for (const Case& c : cases) {
    // Reports accumulate across conversions, so the size check below holds only after clearing.
    Reports().clear();
    EXPECT_EQ(c.run().result, -1) << c.function;
    // Must stop the test on failure, because the next line reads the first report.
    ASSERT_EQ(Reports().size(), 1u) << c.function;
    EXPECT_EQ(Reports()[0].function, c.function);
  }
}

}  // namespace
}  // namespace uxs_test
