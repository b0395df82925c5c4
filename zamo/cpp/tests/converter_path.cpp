// Puts the directory of the built converter library on the library search path before
// any test converts text.
#include "converter_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

void useBuiltConverterLibrary() {
    std::string directory = std::filesystem::path(UXSCONVERT_LIBRARY_PATH).parent_path().string();
    ASSERT_TRUE(std::filesystem::exists(UXSCONVERT_LIBRARY_PATH)) << UXSCONVERT_LIBRARY_PATH;
    const char *current = std::getenv("LD_LIBRARY_PATH");
    std::string path = current != nullptr && *current != '\0' ? directory + ":" + current : directory;
    ::setenv("LD_LIBRARY_PATH", path.c_str(), 1);
}
