// SET clause targets of UPDATE statements over the sample dictionary: combined columns,
// the row time stamp, unknown columns, and what the where-used callback hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"

using SetClausePrepareTest = SampleTablesPrepareTest;

namespace {

std::vector<std::string> reported;
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

TEST_F(SetClausePrepareTest, Targets) {
    struct Case {
        const char *text;
        const char *error;
        int mode = 0;  // 0x80: a missing row time stamp reads as zero
    } cases[] = {
        {"UPDATE pxuni100 SET solo = 'ab'", ""},
        {"UPDATE pxcus010 SET pxcus010.name = 'x'", ""},
        {"UPDATE pxcus010 SET ckey = 'x'", "42I63 Combined column 'ckey' used in SET clause"},
        {"UPDATE pxcus010 SET nosuch = 1", "42I03 Unknown column 'nosuch'"},
        {"UPDATE pxcus010 SET x.name = 'a'", "42I03 Unknown column 'x.name'"},
        {"UPDATE pxcus010 SET _compnr = 1", "42I03 Unknown column '_compnr'"},
        // The row time stamp is written by every update itself.
        {"UPDATE pxuni100 SET rcd_utc = ?", "QP060 Update on column 'rcd_utc' is not allowed"},
        {"UPDATE pxcus010 SET rcd_utc = ?", "QP060 Unknown column 'rcd_utc'"},
        {"UPDATE pxcus010 SET rcd_utc = ?", "QP060 Update on column 'rcd_utc' is not allowed", 0x80},
        {"UPDATE pxuni100 SET tags = 'a'", "42I64 Array column 'tags' used in SET clause"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

TEST_F(SetClausePrepareTest, OneMemberCombinedColumnAssignsItsMember) {
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    SQLPreparedTree tree = SQLPrepareTree("UPDATE pxuni100 SET solo = ? WHERE id = 1", 0, &whereUsed);
    // The member is a code of four characters, so the parameter is a string.
    ASSERT_EQ(tree.NrParameters(), 1);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_STRING);
    EXPECT_EQ(reported, (std::vector<std::string>{"3 pxuni100.id", "2 pxuni100", "3 pxuni100.label"}));
}

}  // namespace
