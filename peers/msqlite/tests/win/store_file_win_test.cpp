// msqlite.exe's store file: made the user's alone when it is missing, opened as it is when it
// is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "private_access_win.h"
#include "store.h"
#include "temp_dir.h"

TEST(StoreFileWin, AMissingFileIsMadeTheUsersAloneAndAnExistingOneIsOpened) {
    zamo_test::TempDir dir;
    const std::string path = dir.file("store.db");
    { msqlite::Store store{path}; }
    zamo_test::expectOwnerOnly(path);
    const auto size = std::filesystem::file_size(path);
    EXPECT_GT(size, 0u);
    { msqlite::Store store{path}; }
    EXPECT_GE(std::filesystem::file_size(path), size);
}
