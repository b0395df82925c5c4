// SET values of an UPDATE checked at execution against what their columns can hold and
// against the dictionary's domains, when the user has data-dictionary checks on.
#include <gtest/gtest.h>

#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "qp/qpc_update_execution.h"
#include "qp_dictionary_fixture.h"

namespace {

class QpUpdateChecksTest : public QpDictionaryTest {
protected:
    void SetUp() override {
        QpDictionaryTest::SetUp();
        saved_ = user_info.domaincheck;
        user_info.domaincheck = 1;
        using dd_test::column;
        dump("dpxval100", column("pxval100.nr", "pxnum") + column("pxval100.b", "pxbyte") +
                              column("pxval100.s", "pxsmall") + column("pxval100.n", "pxrange") +
                              column("pxval100.name", "pxname") + column("pxval100.code", "pxcode") +
                              column("pxval100.amount", "pxamount") + "I\n" + dd_test::a("I", "1") +
                              dd_test::a("A", "1") + dd_test::a("K  F", "pxval100.nr"));
    }
    void TearDown() override {
        user_info.domaincheck = saved_;
        QpDictionaryTest::TearDown();
    }
    // "ok", or the reports with the handle's error and kfx_errno; :v is bound to the value.
    std::string check(const std::string &statement, long v = 0) {
        SqlId *id = parse(statement);
        if (id == nullptr) return "parse: " + reports();
        if (statement.find(":v") != std::string::npos) classic_sql_bind_input(id, "v", CLASSIC_BIND_LONG, 4, &v);
        SqlId *previous = Qpc_top;
        Qpc_top = id;
        kfx_errno = 0;
        qp_test::reported().clear();
        int rc = check_update_columns(id);
        Qpc_top = previous;
        if (rc == 0) return reports().empty() ? "ok" : "ok " + reports();
        return reports() + " (" + std::to_string(id->error) + "/" + std::to_string(kfx_errno) + ")";
    }
    int saved_ = 0;
};

TEST_F(QpUpdateChecksTest, ValuesTheColumnCannotHoldAreRefused) {
    struct Case {
        const char *statement;
        long v;
        const char *outcome;
    } cases[] = {
        {"update pxval100 set b = 127", 0, "ok"},
        {"update pxval100 set b = 128", 0, "0:Value too large for column pxval100.b (205/205)"},
        {"update pxval100 set b = -1", 0, "0:Value too small for column pxval100.b (205/205)"},
        {"update pxval100 set s = 32767, b = 0", 0, "ok"},
        {"update pxval100 set s = 32768", 0, "0:Value too large for column pxval100.s (205/205)"},
        {"update pxval100 set s = -32769", 0, "0:Value too small for column pxval100.s (205/205)"},
        // A double for an integer column must fit 32 bits and is cut.
        {"update pxval100 set n = 5.7", 0, "ok"},
        {"update pxval100 set n = 2147483648.0", 0, "0:Value too large for column pxval100.n (205/205)"},
        {"update pxval100 set n = -2147483649.0", 0, "0:Value too small for column pxval100.n (205/205)"},
        // The domain's own range.
        {"update pxval100 set n = 100", 0, "0:Value not in range (205/205)"},
        {"update pxval100 set code = 'abcd'", 0, "ok"},
        {"update pxval100 set code = 'abcde'", 0, "0:Value too large for column pxval100.code (205/205)"},
        // Names allow only the domain's legal characters.
        {"update pxval100 set name = 'abc'", 0, "0:Value not in range (205/205)"},
        {"update pxval100 set amount = 12.5", 0, "ok"},
        // A host variable is checked with its current value.
        {"update pxval100 set b = :v", 127, "ok"},
        {"update pxval100 set b = :v", 200, "0:Value too large for column pxval100.b (205/205)"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.outcome, check(c.statement, c.v)) << c.statement << " " << c.v;
}

TEST_F(QpUpdateChecksTest, NothingIsCheckedWhileChecksAreOff) {
    user_info.domaincheck = 0;
    EXPECT_EQ("ok", check("update pxval100 set b = 128, n = 100"));
}

}  // namespace
