// Statements run through the interface against msqlite: binds, rows, the end of data,
// break and execute again.
#include "SQLInterfaceFixture.h"

namespace {

using legacy_test::SQLInterfaceSession;

TEST_F(SQLInterfaceSession, NamedAndNumberedBindsSelectTheRows) {
    customers(6);
    QPCStatement *handle = parse("SELECT cusno, name FROM pxcus010 WHERE cusno > :1 AND cusno < :high ORDER BY cusno");
    ASSERT_NE(handle, nullptr) << kfx_errno << (recorder.errors.empty() ? "" : recorder.errors[0].second);
    const int low = 2;
    ASSERT_EQ(dbc_sql.wh_bind(handle, "1", SQL_BIND_INTEGER, 4, &low), 0) << kfx_errno;
    recorder.get = [](const std::string &name, void *cell, unsigned char *type, int *size) {
        EXPECT_EQ(name, "high");
        const int high = 5;
        std::memcpy(cell, &high, sizeof high);
        *type = 3;
        *size = 4;
        return 0;
    };
    ASSERT_EQ(dbc_sql.exec(handle, 1), 0) << kfx_errno << (recorder.errors.empty() ? "" : recorder.errors[0].second);
    EXPECT_EQ(fetchAll(handle), (std::vector<std::string>{"3,n3", "4,n4"}));
    EXPECT_EQ(kfx_errno, 110);
}

}  // namespace
