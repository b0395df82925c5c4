// The runtime binds UxsConvert.dll by its logical name along the installation's library
// folders, ';'-separated on Windows, and converts through it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"
#include "temp_dir.h"

namespace {

// UTF-16BE bytes to UXS and back with the protocol's flags (big-endian, NUL ends input).
std::vector<unsigned char> roundTrip(const std::vector<unsigned char> &utf16) {
    unsigned char uxs[64];
    UxsConversionSettings in{-1, -1, sizeof uxs, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    if (UxsConvertUtf16BytesToUxs(utf16.data(), uxs, &in) < 0) return {};
    unsigned char out[64];
    UxsConversionSettings back{-1, -1, sizeof out, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    int written = UxsConvertUxsToUtf16Bytes(uxs, out, &back);
    if (written < 0) return {};
    return std::vector<unsigned char>(out, out + written);
}

TEST(UxsConvertBindingWindows, BindsTheDllFoundAlongTheFolderList) {
    zamo_test::TempDir empty;
    // An empty folder first: the list is split at ';', and the drive letter's ':' stays.
    std::string folders = "C:/nonexistent;" + empty.path() + ";" + UXS_CONVERT_LIBRARY_DIR;
    setenv("QVE_SHLIB", folders.c_str(), 1);
    ASSERT_EQ(UxsConvertGetStatus(), UXS_CONVERT_NOT_LOADED);
    const std::vector<unsigned char> text = {0, 'H', 0, 0xE9, 0, 'j', 0, 0};  // "Héj"
    EXPECT_EQ(roundTrip(text), std::vector<unsigned char>(text.begin(), text.end() - 2));
    EXPECT_EQ(UxsConvertGetStatus(), UXS_CONVERT_BOUND);
    EXPECT_EQ(UxsGetConverterCount(), 29);
}

}  // namespace
