// Dictionary dumps for the special functions: package py with a text domain, enumerations
// described in one language only, and a table with text, enumeration and array columns;
// and the prepare fixture over them.
#pragma once

#include <string>

#include "qpd/tests/dd_fixture.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"

namespace dd_special {

using dd_test::a;
using dd_test::column;

inline std::string py_domains() {
    return a("H", "header line") + "D\n" + a("N", "pytext") + a("T", "u") + "D\n" + a("N", "pynum") + a("T", "l") +
           a("DIGV", "9") + "D\n" + a("N", "pycolour") + a("T", "e3") + a("B", "2") +
           "x001red~Rot\n"
           "x002green~Gruen\n" +
           "D\n" + a("N", "pysize") + a("T", "e2") + a("B", "2") +
           "x001small~Small\n"
           "x002large~Large\n";
}

// pytxt010: a text column, an array of texts, enumerations and an array of numbers.
inline std::string pytxt010() {
    return column("pytxt010.txtno", "pytext") + column("pytxt010.labels", "pytext", a("DEP", "3")) +
           column("pytxt010.colour", "pycolour") + column("pytxt010.grade", "pysize") +
           column("pytxt010.grades", "pysize", a("DEP", "2")) + column("pytxt010.nums", "pynum", a("DEP", "3")) +
           column("pytxt010.ordno", "pynum") + "I\n" + a("I", "1") + a("A", "1") +
           a("K  F", dd_test::slots({"pytxt010.ordno"}));
}

}  // namespace dd_special

// The prepare fixture with package py beside the sample dictionary.
class ExpressionPrepareTest : public PrepareTreeTest {
protected:
    void SetUp() override {
        PrepareTreeTest::SetUp();
        dump("dpy.pd", dd_special::py_domains());
        dump("dpytxt010", dd_special::pytxt010());
    }
};
