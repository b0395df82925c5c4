// The clear/unref mode of a reference as the data dictionary gives it, and an entry of
// mode 0 refused as an error of the statement instead of ending the process.
#include <gtest/gtest.h>

#include <string>

#include "qpd/dd_load.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTReferenceMode.h"

namespace {

using ReferenceModeTest = PrepareTreeTest;

TEST_F(ReferenceModeTest, ModeOfTheReferencedTablesEntry) {
    _dd_table *customers = ddtable("pxcus010");
    ASSERT_NE(customers, nullptr);
    ASSERT_EQ(customers->nrefc_entries, 1);
    uint16_t &flag = customers->refc_entries[0].flag;
    const uint16_t saved = flag;
    struct Case {
        uint16_t low;
        SQLUnrefMode mode;
    } cases[] = {{1, SQL_UNREF_SETUNREF}, {2, SQL_UNREF_CLEARUNREF}, {3, SQL_UNREF_CLEAR}};
    for (const Case &c : cases) {
        flag = static_cast<uint16_t>((saved & ~DDR_CHECK_MASK) | c.low);
        EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", nullptr), c.mode) << c.low;
    }
    flag = saved;
    // The entry of a reference that the dictionary does not hold, or a missing table: None.
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "status", "pxcus010", nullptr), SQL_UNREF_NONE);
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxnone99", nullptr), SQL_UNREF_NONE);
    // With an index: only one over exactly the primary key's columns.
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", "cusno"), SQL_UNREF_CLEARUNREF);
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", "ckey"), SQL_UNREF_NONE);
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", "nosuch"), SQL_UNREF_NONE);
}

TEST_F(ReferenceModeTest, ModeZeroIsAnErrorNotAnEnd) {
    _dd_table *customers = ddtable("pxcus010");
    ASSERT_NE(customers, nullptr);
    uint16_t &flag = customers->refc_entries[0].flag;
    const uint16_t saved = flag;
    flag = static_cast<uint16_t>(saved & ~DDR_CHECK_MASK);
    try {
        SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_EQ(std::string(e.GetMessageText()->GetString()),
                  "Unexpected reference mode 0 of 'pxord400.cusno' in the data dictionary of table 'pxcus010'");
    }
    flag = saved;
    // The process goes on: the same lookup answers again once the entry is sound.
    EXPECT_EQ(SQLVTUnrefModeFromDD("pxord400", "cusno", "pxcus010", nullptr), SQL_UNREF_CLEARUNREF);
}

}  // namespace
