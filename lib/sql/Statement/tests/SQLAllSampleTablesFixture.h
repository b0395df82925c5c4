// Prepare fixture over every sample table: the customer and order tables, the table with
// dates, arrays and a multi-language text (two data languages), and package py's texts
// and enumerations.
#pragma once

#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"
#include "sql/VTSC/tests/SQLVTSCPrepareFixture.h"

class AllSampleTablesPrepareTest : public SampleTablesPrepareTest {
protected:
    void SetUp() override {
        SampleTablesPrepareTest::SetUp();
        dump("dpy.pd", dd_special::py_domains());
        dump("dpytxt010", dd_special::pytxt010());
    }
};
