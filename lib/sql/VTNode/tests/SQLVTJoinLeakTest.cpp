// Joins, derived tables and REFERS TO prepared and refused through the whole prepare path
// leave no allocation behind (the asan preset checks for leaks when the test ends).
#include <gtest/gtest.h>

#include "sql/Statement/tests/SQLPrepareTreeFixture.h"

namespace {

using JoinLeakTest = PrepareTreeTest;

TEST_F(JoinLeakTest, PreparedAndRefusedJoinsLeakNothing) {
    const char *texts[] = {
        "SELECT c.name, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno WHERE c.amount > 1",
        "SELECT * FROM pxcus010 a JOIN pxcus010 b ON b.cusno = a.cusno, (SELECT ordno FROM pxord400) x",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.ordno REFERS TO c",
        "SELECT c.name FROM pxcus010 c WHERE 5 REFERS TO c PATH pxord400.cusno",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c UNREF SKIP",
        "SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o._compnr = c.cusno",
        // refused at different depths
        "SELECT cusno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno",
        "SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.nothing = c.cusno",
        "SELECT c.name FROM pxcus010 c JOIN pxord400 o ON c._compnr = o.cusno",
        "SELECT x.name FROM (SELECT cusno FROM pxcus010) x JOIN pxord400 o ON o.cusno = x.cusno",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND c.cusno REFERS TO o",
        "SELECT c.name FROM pxcus010 c WHERE 1 REFERS TO c PATH pxord400.nothing",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE {o.cusno, 1} REFERS TO c",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.name = 'a'",
    };
    int refused = 0;
    for (const char *text : texts)
        if (!failure(text).empty()) ++refused;
    EXPECT_EQ(refused, 8);
}

}  // namespace
