// Binding the converter library by name: the real library binds in one go on the first
// call; a missing library or a missing name ends the process with the fatal message.
// The binding is process-wide, so each case runs in a freshly started child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"
#include "temp_dir.h"

namespace {

// Points the library search at one directory and clears the other two variables, so that values
// inherited from the shell cannot influence the lookup. It has to run before the first converter
// call, because a library once bound stays bound.
void useLibraryDirectory(const char *directory) {
    setenv("QVE_SHLIB", directory, 1);
    unsetenv("QVE_LIB_PATH");
    unsetenv("LD_LIBRARY_PATH");
}

// The table ends with an entry whose name is null, which is not counted.
int entryCount() {
    int n = 0;
    for (const uxs::BoundEntry *e = uxs::boundEntries(); e->name != nullptr; ++e) ++n;
    return n;
}

// UTF-16BE bytes to UXS and back with the protocol's flags (big-endian, NUL ends input).
std::vector<unsigned char> roundTrip(const std::vector<unsigned char> &utf16) {
    unsigned char uxs[64];
    UxsConversionSettings in{-1, -1, sizeof uxs, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    // A failure in either direction gives an empty vector, which cannot equal the text the caller
    // expects.
    if (UxsConvertUtf16BytesToUxs(utf16.data(), uxs, &in) < 0) return {};
    unsigned char out[64];
    UxsConversionSettings back{-1, -1, sizeof out, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    int written = UxsConvertUxsToUtf16Bytes(uxs, out, &back);
    if (written < 0) return {};
    return std::vector<unsigned char>(out, out + written);
}

// Runs in the child, and its result becomes the exit status: 0 when everything holds, otherwise
// the number of the check that failed. The status is read first because the conversion in
// roundTrip already binds the library.
int bindRealLibrary() {
    useLibraryDirectory(UXS_CONVERT_LIBRARY_DIR);
    if (UxsConvertGetStatus() != UXS_CONVERT_NOT_LOADED) return 1;
    const std::vector<unsigned char> text = {0, 'H', 0, 0xE9, 0, 'j', 0, 0};  // "Héj"
    // The terminator ends the input and is not written back: 8 bytes go in, 6 come out.
    if (roundTrip(text) != std::vector<unsigned char>(text.begin(), text.end() - 2)) return 2;
    if (UxsConvertGetStatus() != UXS_CONVERT_BOUND) return 3;
    // Bound once: another directory now changes nothing, and initialising again does nothing.
    useLibraryDirectory("/nonexistent");
    // The argument 1 makes a failed load fatal, so a second attempt in the nonexistent directory
    // would end the child here instead of reaching the checks below.
    UxsConvertInitialize(1);
    if (UxsGetConverterCount() != 29) return 4;
    if (UxsGetUtftModeHandler() != DefaultUtftModeHandler) return 5;
    return 0;
}

TEST(UxsConvertBinding, FirstCallBindsEveryEntry) {
    EXPECT_EQ(entryCount(), UXS_CONVERT_BOUND_ENTRIES);
    // The threadsafe style starts the test program again for the child, so nothing bound in the
    // parent carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(bindRealLibrary()), testing::ExitedWithCode(0), "");
}

// Converts the same character twice with the mode query in between. The first result is the single
// byte E9; once UxsGetMode has answered UTF-T, the same input gives four bytes. Calling UxsGetMode
// earlier would defeat the first check.
int classicFormBeforeTheModeIsKnown() {
    zamo_test::TempDir installation;
    installation.write("lib/uxs_mbstore6.2", "UTF-T\n");
    set_qve(installation.path().c_str());
    useLibraryDirectory(UXS_CONVERT_LIBRARY_DIR);
    const unsigned char e_acute[] = {0, 0xE9, 0, 0};
    unsigned char uxs[16];
    UxsConversionSettings s{-1, -1, sizeof uxs, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    if (UxsConvertUtf16BytesToUxs(e_acute, uxs, &s) != 1 || uxs[0] != 0xE9) return 1;
    if (UxsGetMode() != UXS_MODE_UTFT) return 2;
    UxsConversionSettings t{-1, -1, sizeof uxs, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    if (UxsConvertUtf16BytesToUxs(e_acute, uxs, &t) != 4 || uxs[0] != UXS_LEAD_BYTE) return 3;
    return 0;
}

TEST(UxsConvertBinding, UtftFormFollowsTheModeOnceKnown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(classicFormBeforeTheModeIsKnown()), testing::ExitedWithCode(0), "");
}

// Status 0 is reached only if the conversion returns, so a load failure that is not fatal shows up
// as the wrong status in the tests, which expect 1.
void convertWithoutLibrary(const char *directory) {
    zamo_test::TempDir installation;
    set_qve(installation.path().c_str());
    useLibraryDirectory(directory);
    unsigned char out[8];
    UxsConversionSettings s{-1, -1, sizeof out, UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    UxsConvertUtf16BytesToUxs(reinterpret_cast<const unsigned char *>("\0A\0\0"), out, &s);
    std::exit(0);
}

TEST(UxsConvertBinding, MissingLibraryIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zamo_test::TempDir empty;
    EXPECT_EXIT(convertWithoutLibrary(empty.path().c_str()), testing::ExitedWithCode(1),
                "Load of shared library failed(.|\n)*Fatal error: UxsConvertInitialize failed\\.");
}

TEST(UxsConvertBinding, LibraryLackingOneNameIsFatalWhicheverEntryIsCalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child calls a different entry from the one that is missing, and still fails, because all
    // names are bound together.
    EXPECT_EXIT(convertWithoutLibrary(UXS_CONVERT_PARTIAL_DIR), testing::ExitedWithCode(1),
                "Load of symbol failed 'UxsFindUxs'(.|\n)*Fatal error: UxsConvertInitialize failed\\.");
}

// Runs while the process is already exiting after the failed load; a second pass through the fatal
// path would print the message again.
void convertAgainAtExit() {
    unsigned char text[4] = {'x', 0};
    UxsCleanNative(text, 1);
}

// The exit handler must be registered before the failing call, which does not return. Standard
// error goes to a file because the death test's pattern can show that a message appears, but not
// that it appears only once.
void failTwice(const char *stderrFile) {
    std::freopen(stderrFile, "w", stderr);
    zamo_test::TempDir empty;
    set_qve(empty.path().c_str());
    useLibraryDirectory(empty.path().c_str());
    std::atexit(convertAgainAtExit);
    UxsConvertInitialize(1);
    std::exit(0);
}

TEST(UxsConvertBinding, FatalPathRunsOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child starts afresh and makes its own folders: it takes the parent's file name
    // from the environment.
    zamo_test::TempDir output;
    if (std::getenv("ZAMO_TEST_FATAL_STDERR") == nullptr)
        setenv("ZAMO_TEST_FATAL_STDERR", output.file("stderr.txt").c_str(), 1);
    std::string file = std::getenv("ZAMO_TEST_FATAL_STDERR");
    EXPECT_EXIT(failTwice(file.c_str()), testing::ExitedWithCode(1), "");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    size_t first = all.find("Fatal error: UxsConvertInitialize failed.");
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find("Fatal error: UxsConvertInitialize failed.", first + 1), std::string::npos) << all;
}

int initialiseWithoutFatal() {
    zamo_test::TempDir empty;
    set_qve(empty.path().c_str());
    useLibraryDirectory(empty.path().c_str());
    // With 0 a failed load returns to the caller, and the status records the attempt.
    UxsConvertInitialize(0);
    return UxsConvertGetStatus() == UXS_CONVERT_LOAD_ATTEMPTED ? 0 : 1;
}

TEST(UxsConvertBinding, FailureWithoutFatalLeavesStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(initialiseWithoutFatal()), testing::ExitedWithCode(0), "");
}

}  // namespace
