// Database instances from the table definitions, the same-database rule, copies, and the
// driver-library hooks.
#include <gtest/gtest.h>

#include <memory>

#include "dbc/tests/dbc_fixture.h"
#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"

namespace {

// Both tests resolve tables through the definitions written here, so SetUp has to finish before
// the first SQLDatabaseInstance is built from a table name.
class DatabaseInstance : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // Customers and items name the same driver for every company, while orders has another
        // database and is defined for company 100 alone. The first difference feeds the comparison
        // test, the second the 505 test.
        write("lib/tabledef6.2", "pxcus:*:msqlite(db=a)\npxitm:*:msqlite(db=a)\npxord:100:msqlite(db=b)\n");
    }
};

TEST_F(DatabaseInstance, TablesWithEqualReadDriversAreOneDatabase) {
    // The companies differ on purpose: pxcus001 in 100 and pxitm001 in 200 still compare equal,
    // because the rule looks at the driver and not at the company.
    SQLDatabaseInstance customers("pxcus001", 100), items("pxitm001", 200), orders("pxord001", 100);
    ASSERT_NE(customers.GetServerSpec(), nullptr);
    EXPECT_TRUE(customers.IsSameDatabase(&items));
    EXPECT_FALSE(customers.IsSameDatabase(&orders));
    EXPECT_FALSE(orders.IsSameDatabase(&customers));
    // An instance built without a table matches itself but no instance that has a driver, in
    // either direction, and a null argument gives false.
    const SQLDatabaseInstance none;
    EXPECT_FALSE(customers.IsSameDatabase(&none));
    EXPECT_FALSE(none.IsSameDatabase(&customers));
    EXPECT_TRUE(none.IsSameDatabase(&none));
    EXPECT_FALSE(none.IsSameDatabase(nullptr));
}

TEST_F(DatabaseInstance, NoReadDriverIs505) {
    // Captured so that anything written to standard error while the constructor fails stays out of
    // the test log; the text itself is not checked.
    testing::internal::CaptureStderr();
    try {
        SQLDatabaseInstance orders("pxord001", 300);
        FAIL() << "no driver serves company 300";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 505);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(SQLDatabaseInstance, FreshValuesAndCopies) {
    SQLDatabaseInstance fresh(TestServerSpec("s"));
    EXPECT_EQ(fresh.SortsNullsAfterData(), TV_UNKNOWN);
    EXPECT_TRUE(fresh.SupportsDerivedTables());
    EXPECT_TRUE(fresh.SupportsGeneralJoinCondition());
    EXPECT_TRUE(fresh.SupportsFullOuterJoin());
    EXPECT_EQ(fresh.MaxTablesJoined(), 999);
    // Both values are moved away from their defaults before copying, so a copy that merely started
    // fresh would fail the checks below.
    fresh.SetSupportsFullOuterJoin(false);
    fresh.SetSortsNullsAfterData(TV_TRUE);
    const std::unique_ptr<SQLDatabaseInstance> copy(fresh.Copy());
    // This compares pointers: the copy refers to the same server specification object as its
    // source.
    EXPECT_EQ(copy->GetServerSpec(), fresh.GetServerSpec());
    EXPECT_FALSE(copy->SupportsFullOuterJoin());
    EXPECT_TRUE(copy->SupportsDerivedTables());
    EXPECT_EQ(copy->SortsNullsAfterData(), TV_TRUE);
    EXPECT_TRUE(copy->IsSameDatabase(&fresh));
}

TEST(SQLDriverLibraryHooks, ASetHookAnswers) {
    Vozizada_get_single_row_table_name = [] { return "dual"; };
    EXPECT_STREQ(dbs_get_single_row_table_name(), "dual");
    // The hook is global to the process, so it is cleared again; the death test below relies on
    // finding it unset.
    Vozizada_get_single_row_table_name = nullptr;
}

TEST(SQLDriverLibraryHooksDeathTest, AnUnsetHookStops) {
    // Each EXPECT_DEATH statement runs in a child process and its message is matched as a regular
    // expression, which is why the parentheses in the last one are escaped.
    EXPECT_DEATH(dbs_supports_operator(1, nullptr, nullptr),
                 "Function pointer 'Vozizada_supports_operator' should not be NULL");
    EXPECT_DEATH(dbs_get_server_property(nullptr),
                 "Function pointer 'Vozizada_get_server_property' should not be NULL");
    EXPECT_DEATH(dbs_get_single_row_table_name(),
                 "Function pointer 'Vozizada_get_single_row_table_name' should not be NULL");
    EXPECT_DEATH(SQLRSNatStatementFactory::Instance(),
                 "Method SQLRSNatStatementFactory::Instance not implemented \\(and not rerouted through combo\\)");
}
