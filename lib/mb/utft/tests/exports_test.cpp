// The library exports exactly its public names and hides its internals.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

// Checks the built library's symbol table from both sides, then checks what its version functions
// return. The list holds plain strings that go to dlsym through Symbol, so a missing export shows
// up as a failed expectation while the test still compiles. The tests use plain TEST without the
// UxsTest fixture, because they neither install handlers nor select a converter. A new public
// function needs a line in this list and a higher count in the first test.
const char* const cExports[] = {
    "UxsConvertNativeToUtf8",
    "UxsConvertNativeToUtf16",
    "UxsConvertNativeToUtf16Bytes",
    "UxsConvertNativeToUxs",
    "UxsConvertUxsToUtf8",
    "UxsConvertUxsToUtf16",
    "UxsConvertUxsToUtf16Bytes",
    "UxsConvertUxsToNative",
    "UxsConvertUtf8ToUtf16",
    "UxsConvertUtf8ToUtf16Bytes",
    "UxsConvertUtf8ToNative",
    "UxsConvertUtf8ToUxs",
    "UxsConvertUtf16ToUtf8",
    "UxsConvertUtf16ToNative",
    "UxsConvertUtf16ToUxs",
    "UxsConvertUtf16BytesToUtf8",
    "UxsConvertUtf16BytesToNative",
    "UxsConvertUtf16BytesToUxs",
    "UxsIteratorUxsToUtf16_Initialize",
    "UxsIteratorUxsToUtf16_HasNext",
    "UxsIteratorUxsToUtf16_SkipCurrent",
    "UxsIteratorUxsToUtf16_GetCurrent",
    "UxsIteratorUxsToUtf16_GetNext",
    "UxsIteratorUxsToUtf16_HasNextInputUnit",
    "UxsIteratorUxsToUtf16_SkipCurrentInputUnit",
    "UxsIteratorUxsToUtf16_GetCurrentInputUnit",
    "UxsIteratorUxsToUtf16_GetNextInputUnit",
    "UxsIteratorUxsToUtf16_Reset",
    "UxsIteratorUxsToUtf16_Finalize",
    "UxsIteratorUxsToUtf32_Initialize",
    "UxsIteratorUxsToUtf32_HasNext",
    "UxsIteratorUxsToUtf32_SkipCurrent",
    "UxsIteratorUxsToUtf32_GetCurrent",
    "UxsIteratorUxsToUtf32_GetNext",
    "UxsIteratorUxsToUtf32_HasNextInputUnit",
    "UxsIteratorUxsToUtf32_SkipCurrentInputUnit",
    "UxsIteratorUxsToUtf32_GetCurrentInputUnit",
    "UxsIteratorUxsToUtf32_GetNextInputUnit",
    "UxsIteratorUxsToUtf32_Reset",
    "UxsIteratorUxsToUtf32_Finalize",
    "UxsSetConversionErrorHandler",
    "UxsGetConversionErrorHandler",
    "UxsSetSingleByteMetaMaxToNativeHandler",
    "UxsGetSingleByteMetaMaxToNativeHandler",
    "UxsSetMetaMaxToNativeHandler",
    "UxsGetMetaMaxToNativeHandler",
    "UxsSetSingleByteMetaMaxToUxsHandler",
    "UxsGetSingleByteMetaMaxToUxsHandler",
    "UxsSetMetaMaxToUxsHandler",
    "UxsGetMetaMaxToUxsHandler",
    "UxsSetUtftModeHandler",
    "UxsGetUtftModeHandler",
    "UxsGetConverterCount",
    "UxsFindConverter",
    "UxsSetCurrentConverterIndex",
    "UxsGetCurrentConverterIndex",
    "UxsGetConverterName",
    "UxsGetConverterDescription",
    "UxsGetCurrentConverterName",
    "UxsGetCurrentConverterDescription",
    "UxsGetWidthOfAmbiguousEastAsianWidth",
    "UxsGetEbcdicCCSID",
    "UxsIsMultibyte",
    "UxsIsHighAsciiCompatible",
    "UxsGetMaximallyCollatingSingleByteUxsPoint",
    "UxsSetMaximallyCollatingSingleByteUxsPoint",
    "UxsCleanNative",
    "UxsWcLegacyWidth",
    "UxsFindUxs",
    "get_libUxsConvert_ident",
    "get_libUxsConvert_csident",
    "get_libUxsConvert_versident",
    "get_libUxsConvert_version",
};

TEST(UxsExports, EveryPublicNameResolves) {
  // Without a handle Symbol returns null for each name, so stopping here leaves one failure with
  // the loader's message instead of one for each export.
  ASSERT_NE(LibraryHandle(), nullptr) << dlerror();
  // Pins the length of the list, so a name dropped from it by accident fails even though the
  // remaining names still resolve.
  EXPECT_EQ(sizeof cExports / sizeof cExports[0], 73u);
  for (const char* name : cExports) EXPECT_NE(Symbol(name), nullptr) << name;
}

// dlsym compares linker names, so a C++ member or function must be spelled in its mangled form.
TEST(UxsExports, InternalsStayHidden) {
  // The current converter and a pipeline helper, by their mangled names.
  EXPECT_EQ(Symbol("_ZN15CDbcs_Converter17sCurrentConverterE"), nullptr);
  // The mangled name encodes the parameter types, here a CPipelineState reference and two const
  // char pointers, so a changed signature needs a new string.
  EXPECT_EQ(Symbol("_Z13PipelineErrorR14CPipelineStatePKcS2_"), nullptr);
  // A variable at global scope keeps its plain name under this mangling scheme.
  EXPECT_EQ(Symbol("sIso88591_Converter"), nullptr);
}

TEST(UxsExports, VersionAnswersFromTheLibrarysOwnTables) {
  auto version = UXS(get_libUxsConvert_version);
  EXPECT_STREQ(version(101), "6.2");
  EXPECT_STREQ(version(7), "-.-");
  EXPECT_STREQ(version(999), "unknown");
  EXPECT_STREQ(version(0), "64");
  EXPECT_STREQ(version(104), "6.2.0.1");
  const char* const* ident = UXS(get_libUxsConvert_ident)();
  int entries = 0;
  // The table ends with a null pointer, which is what stops the loop. rfind with position 0 can
  // match only at the start, so this tests for the prefix "@(#)".
  for (; ident[entries] != nullptr; ++entries) EXPECT_EQ(std::string(ident[entries]).rfind("@(#)", 0), 0u);
  // The terminating null is not counted among the nine.
  EXPECT_EQ(entries, 9);
}

}  // namespace
}  // namespace uxs_test
