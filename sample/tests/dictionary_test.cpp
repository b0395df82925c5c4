// The sample dictionary: every column kind, a combined column with its index, enumerations,
// domains with range expressions, references across packages, and the new dictionary of one
// table, loaded the way the database client loads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "mb/uxs.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

class SampleDictionary : public testing::Test {
protected:
    // Runs before each test, so the dictionary mode is 4 again even after NewDictionaryOfOneTable
    // has switched it.
    void SetUp() override {
        for (const char *name : {"QVE_REM", "DEBUG_LEVEL", "PACKAGE_COMB"}) unsetenv(name);
        setenv("QVE", ZAMO_SAMPLE_QVE, 1);
        setenv("LD_LIBRARY_PATH", UXS_CONVERT_LIBRARY_DIR, 1);
        UxsSetMode(UXS_MODE_CLASSIC);
        // Clears whatever an earlier test left, so that only the two fields set below differ from
        // their defaults.
        user_info = UserInfo{};
        strcpy(user_info.pacc, "std");
        user_info.language = '2';
        init_local_dd();
        init_dd_mode(4);
    }
};

TEST_F(SampleDictionary, CustomerTableHasEveryColumnKind) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr) << kfx_errno;
    std::set<int> types;
    // The set drops repeats: the comparison proves that each listed type occurs at least once and
    // no other does, not how many columns there are.
    for (int i = 0; i < t->ncolumns; ++i) types.insert(t->columns[i].type);
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18}));
    EXPECT_EQ(t->flags & DDT_BLOB, DDT_BLOB);
    EXPECT_NE(t->rcd_utc_column, nullptr);
    EXPECT_EQ(ddcolumn("pxcus010.phones")->flags & DDC_ARRAY, DDC_ARRAY);
    EXPECT_EQ(ddcolumn("pxcus010.calc")->flags & DDC_NOT_STORED, DDC_NOT_STORED);
    _dd_column *key = ddcolumn("pxcus010._index2");
    ASSERT_NE(key, nullptr);
    // The order of the parts matters: name comes first and cusno second.
    EXPECT_STREQ(key->children[0]->name, "pxcus010.name");
    EXPECT_STREQ(key->children[1]->name, "pxcus010.cusno");
    // Compares addresses: the lookup by name must return the very record that the table points to.
    EXPECT_EQ(t->primary_column, ddcolumn("pxcus010.cusno"));
    EXPECT_STREQ(t->stamp_d, "cus-has-order");
}

TEST_F(SampleDictionary, DomainsWithConstantsAndRanges) {
    ASSERT_NE(read_domain_list("px"), nullptr);
    char text[4096];
    EXPECT_EQ(get_enum_descr(dddomain("pxstatus"), 2, '3', text), 1);
    EXPECT_STREQ(text, "Gesperrt");
    EXPECT_EQ(get_enum_descr(dddomain("pxtags"), 5, '2', text), 1);
    EXPECT_STREQ(text, "Web/Mail");
    dd_domain *cusno = dddomain("pxcusno");
    ASSERT_NE(cusno->range, nullptr);
    // The answer 1 lies above the passed lower limit of -999999, so it comes from the domain's
    // range; the upper answer below equals the passed limit of 999999.
    EXPECT_EQ(yy_get_l_extreme(cusno->range, 1, -999999, 999999, 6), 1);
    EXPECT_EQ(yy_get_l_extreme(cusno->range, 0, -999999, 999999, 6), 999999);
    EXPECT_EQ(yy_b_express(dddomain("pxqty")->range, YY_INTEGER, 10000), 0);
}

TEST_F(SampleDictionary, ReferencesAcrossPackagesAreLinked) {
    _dd_table *orders = ddtable("pxord400");
    ASSERT_NE(orders, nullptr);
    // The referencing lines of package py came along; the referenced customers link on loading.
    _dd_table *lines = ddtable_local("pylin500");
    _dd_table *customers = ddtable("pxcus010");
    ASSERT_NE(customers, nullptr);
    ASSERT_NE(lines, nullptr);
    int count = 0;
    dd_ref_node **links = ddto_ref_list("pxord400.ordno", &count);
    // Stops the test on any other count, since links[0] is read next.
    ASSERT_EQ(count, 1);
    // The link must be the node inside the referencing table itself, not an equal copy.
    EXPECT_EQ(links[0], &lines->ref_nodes[0]);
    EXPECT_EQ(local_ddtable("pxcus010")->links[0], &orders->ref_nodes[0]);
    dd_ref_node *route[8];
    // Two steps: pylin500 refers to pxord400, which refers to pxcus010.
    EXPECT_EQ(ref_route(lines, customers->primary_column, nullptr, route, 0, 3), 2);
}

TEST_F(SampleDictionary, NewDictionaryOfOneTable) {
    init_dd_mode(3);
    _dd_table *fresh = ddtable("pxcus010");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(ddcolumn_by_ddtable(fresh, "email"), nullptr);
    EXPECT_EQ(ddtable("pxord400"), nullptr) << "no new dump and no new domains";
    // The same table name must now give the definition without email, so the one loaded under mode
    // 3 may not linger.
    init_dd_mode(1);
    EXPECT_EQ(ddcolumn_by_ddtable(ddtable("pxcus010"), "email"), nullptr);
}
