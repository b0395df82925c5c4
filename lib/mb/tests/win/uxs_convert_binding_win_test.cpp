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

TEST(UxsConvertBindingWindows, BindsTheDllFoundAlongTheFolderList) {
    zamo_test::TempDir empty;
    // An empty folder first: the list is split at ';', and the drive letter's ':' stays.
    std::string folders = "C:/nonexistent;" + empty.path() + ";" + UXS_CONVERT_LIBRARY_DIR;
    setenv("QVE_SHLIB", folders.c_str(), 1);
    ASSERT_EQ(UxsConvertGetStatus(), UXS_CONVERT_NOT_LOADED);
    const unsigned char text[] = {0, 'H', 0, 0xE9, 0, 'j', 0, 0};  // "Héj", UTF-16BE
    unsigned char uxs[16] = {};
    UxsConversionSettings s{-1, -1, sizeof uxs, UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    ASSERT_EQ(UxsConvertUtf16BytesToUxs(text, uxs, &s), 3);
    EXPECT_EQ(std::vector<unsigned char>(uxs, uxs + 3), (std::vector<unsigned char>{'H', 0xE9, 'j'}));
    EXPECT_EQ(UxsConvertGetStatus(), UXS_CONVERT_BOUND);
    EXPECT_EQ(UxsGetConverterCount(), 29);
}

}  // namespace
