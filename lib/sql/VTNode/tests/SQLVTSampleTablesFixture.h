// A table with a column of every kind a UNION, an ORDER BY or a SET clause treats apart:
// numbers, texts, a multi-language text, dates and time stamps, a BLOB, an array, a
// combined column of one member and a stored row time stamp; and the fixture that adds it
// to the sample dictionary with two data languages.
#pragma once

#include <string>

#include "al_1/data_langs.h"
#include "qpd/tests/dd_sample_dumps.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"

namespace dd_test {

inline std::string px_domains_with_date() { return px_domains() + "D\n" + a("N", "pxdate") + a("T", "t"); }

inline std::string pxuni100() {
    return column("pxuni100.id", "pxnum") + column("pxuni100.price", "pxamount") + column("pxuni100.label", "pxcode") +
           column("pxuni100.title", "pxname", a("M", "1")) + column("pxuni100.born", "pxdate") +
           column("pxuni100.stamp", "pxutc") + column("pxuni100.doc", "pxblob") +
           column("pxuni100.tags", "pxcode", a("DEP", "3")) + "F\n" + a("N", "pxuni100.solo") +
           a("C", slots({"pxuni100.label"})) + column("pxuni100.rcd_utc", "pxutc") + "I\n" + a("I", "1") + a("A", "1") +
           a("K  F", slots({"pxuni100.id"}));
}

}  // namespace dd_test

class SampleTablesPrepareTest : public PrepareTreeTest {
protected:
    void SetUp() override {
        PrepareTreeTest::SetUp();
        ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
        SQLRuntime::SetDataLanguageCount(get_no_data_langs());
        dump("dpx.pd", dd_test::px_domains_with_date());
        dump("dpxuni100", dd_test::pxuni100());
    }
    void TearDown() override {
        SQLRuntime::SetDataLanguageCount(1);
        PrepareTreeTest::TearDown();
    }
};
