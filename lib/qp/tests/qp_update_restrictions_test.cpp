// What UPDATE and DELETE may not touch, refused at parse: referenced rows, foreign keys whose
// parents count them, the primary key.
#include <gtest/gtest.h>

#include "dbc/kfx_references.h"
#include "qp_dictionary_fixture.h"

namespace {

// pxord400.cusno refers to pxcus010.cusno ("1rc": checked, counted on update, cascaded
// delete); pxcus010 is referenced by it ("1cr").
using QpUpdateRestrictionsTest = QpDictionaryTest;

TEST_F(QpUpdateRestrictionsTest, RefusedAndAllowedStatements) {
    struct Case {
        const char *statement;
        const char *outcome;
    } cases[] = {
        {"delete from pxcus010 x where cusno = 1", "0:Deletes on referenced tables are not supported yet."},
        {"delete from pxord400 where ordno = 1", "0:Deletes of foreign keys are not supported yet."},
        {"update pxcus010 set cusno = 2 where cusno = 1", "0:Updates on primary key are not allowed."},
        {"update pxord400 set cusno = 2 where ordno = 1", "0:Updates on foreign keys are not supported yet."},
        {"update pxord400 set status = 2 where ordno = 1", "ok"},
        {"update pxcus010 set name = 'x', code = 'y' where cusno = 1", "ok"},
        {"select cusno from pxord400", "ok"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.outcome, outcome(c.statement)) << c.statement;
}

TEST_F(QpUpdateRestrictionsTest, DisabledReferencesAllowForeignKeyUpdates) {
    kfx_disable_references(1);
    EXPECT_EQ("ok", outcome("update pxord400 set cusno = 2 where ordno = 1"));
    kfx_disable_references(0);
    EXPECT_EQ("0:Updates on foreign keys are not supported yet.", outcome("update pxord400 set cusno = 2"));
}

}  // namespace
