// Handles that are not alive, and the default callbacks.
#include <gtest/gtest.h>

#include "al_1/kfx_errno.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// The engine fills the client's table when it is linked in: a call reaches the handle check
// (314) instead of the table's default (215).
TEST(SQLInterfaceHandle, TheClientsTableReachesTheEngine) {
    kfx_errno = 0;
    EXPECT_EQ(dbc_sql.fetch(nullptr), -1);
    EXPECT_EQ(kfx_errno, 314);
}

}  // namespace
