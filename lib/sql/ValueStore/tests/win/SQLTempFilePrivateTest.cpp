// The Windows temporary file: the user's alone, and a name someone else took is passed over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "al_1/qve_roots.h"
#include "private_access_win.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "temp_dir.h"

TEST(SQLTempFileWin, IsTheUsersAloneAndPassesOverATakenName) {
    zamo_test::TempDir dir;
    set_qve_tmp(dir.path().c_str());
    SQLTempFile::TempName("", "sql");  // seeds the generator once, from the clock
    std::srand(12345);
    const std::string taken = SQLTempFile::TempName(dir.path(), "sql");
    dir.write(taken.substr(dir.path().size() + 1), "someone else's");
    std::srand(12345);
    SQLTempFile file;
    EXPECT_NE(file.Name(), taken);
    EXPECT_EQ(dir.read(taken.substr(dir.path().size() + 1)), "someone else's");
    zamo_test::expectOwnerOnly(file.Name());
}
