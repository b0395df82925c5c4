// Every statement form of both dialects prepared over the sample tables: each either
// prepares or fails with its own error, never as a form that is not prepared yet.
#include <gtest/gtest.h>

#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Statement/tests/SQLAllSampleTablesFixture.h"
#include "sql/Statement/tests/SQLPrepareSweepCases.h"

namespace {

using namespace sweep;

// Runs tables of statements through preparation and compares the outcome with the exact text
// expected, "" standing for success. Sweep does this for the shared case tables, taking each case
// through the native and the ANSI dialect as its mode asks. Two tests keep tables of their own
// because Sweep does not fit them: PrepareModes needs other mode bits, and ErrorsNameTheirLine
// looks at the exception itself instead of the text made from it.
class PrepareSweepTest : public AllSampleTablesPrepareTest {
protected:
    // The array is taken by reference so that N is deduced and a table can grow without a count to
    // keep in step.
    template <size_t N>
    void Sweep(const SweepCase (&cases)[N]) {
        for (const SweepCase &c : cases) {
            for (int mode : {kNative, kAnsi}) {
                // A case for one dialect is skipped in the other, while kBoth runs twice and must
                // give the same result both times.
                if (c.mode != kBoth && c.mode != mode) continue;
                std::string got = failure(c.text, mode);
                EXPECT_EQ(got, c.result) << c.text << " (mode " << mode << ")";
                // With position 0, rfind looks at the start of the text only, so it returns 0 just
                // when the state is QP999. The check stands apart from the one above so that a
                // table that expects QP999 still fails.
                EXPECT_NE(got.rfind("QP999", 0), 0u) << c.text << " (mode " << mode << ")";
            }
        }
    }
};

TEST_F(PrepareSweepTest, SelectClauses) { Sweep(sweep::kSelectClauses); }

TEST_F(PrepareSweepTest, SelectClauseErrors) { Sweep(sweep::kSelectClauseErrors); }

TEST_F(PrepareSweepTest, UpdateAndDelete) { Sweep(sweep::kUpdateAndDelete); }

TEST_F(PrepareSweepTest, Predicates) { Sweep(sweep::kPredicates); }

TEST_F(PrepareSweepTest, ValueExpressions) { Sweep(sweep::kValueExpressions); }

TEST_F(PrepareSweepTest, Literals) { Sweep(sweep::kLiterals); }

// Each mode is passed on as it stands, and bits may be combined: 0x14 is ANSI with 0x4, and 0x210
// is ANSI with 0x200. The statement selecting pxord400.ordno runs twice to show the effect of 0x2:
// with it the column may name a table that FROM does not list, without it the column is unknown.
// An unqualified column does not make up for a missing FROM.
TEST_F(PrepareSweepTest, PrepareModes) {
    // 0x2: FROM may be left out; 0x4: clear/unref; 0x20 select mode; 0x40 quoted indexes;
    // 0x80 zero row time stamps; 0x100 UTC time stamp texts; 0x200 one language of a text.
    struct ModeCase {
        const char *text;
        int mode;
        const char *result;
    } cases[] = {
        {"SELECT cusno WHERE cusno = 1", 0x2, "42I60 FROM clause is missing"},
        {"SELECT pxcus010.cusno WHERE pxcus010.cusno = 1", 0x2, ""},
        {"SELECT pxcus010.cusno, pxord400.ordno FROM pxcus010", 0x2, ""},
        {"SELECT pxcus010.cusno, pxord400.ordno FROM pxcus010", 0, "42I03 Unknown column 'pxord400.ordno'"},
        {"SELECT cusno, name FROM pxcus010 ORDER BY 1", 0x4, ""},
        {"SELECT cusno, name FROM pxcus010 WHERE cusno = 1", 0x14, ""},
        {"SELECT cusno FROM pxcus010", 0x20, ""},
        {"SELECT tags FROM pxuni100", 0x40, ""},
        {"SELECT rcd_utc FROM pxuni100", 0x80, ""},
        {"SELECT TIMESTAMP '2001-02-03 04:05:06' FROM pxcus010", 0x100, ""},
        {"SELECT title FROM pxuni100", 0x200, ""},
        {"SELECT title FROM pxuni100", 0x210, ""},
    };
    for (const ModeCase &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.result) << c.text << " mode " << c.mode;
}

TEST_F(PrepareSweepTest, HintErrors) { Sweep(sweep::kHintErrors); }

TEST_F(PrepareSweepTest, FailuresDeepInTheTree) { Sweep(sweep::kFailuresDeepInTheTree); }

TEST_F(PrepareSweepTest, ParametersTakeTheirTypeFromUse) { Sweep(sweep::kParametersTakeTheirTypeFromUse); }

TEST_F(PrepareSweepTest, CompanyNumbersArraysAndLanguages) { Sweep(sweep::kCompanyNumbersArraysAndLanguages); }

TEST_F(PrepareSweepTest, CompanyNumberConditionsAndIndexHints) { Sweep(sweep::kCompanyNumberConditionsAndIndexHints); }

// BETWEEN and INRANGE use their value twice, so each operand form must stand a second use.
TEST_F(PrepareSweepTest, RangesOverEveryOperandForm) { Sweep(sweep::kRangesOverEveryOperandForm); }

// A semantic error names the line of the construct it is about.
TEST_F(PrepareSweepTest, ErrorsNameTheirLine) {
    // The newlines in the text place the construct, so moving one changes the expected line.
    struct LineCase {
        const char *text;
        const char *state;
        int line;
    } cases[] = {
        {"SELECT cusno\nFROM pxcus010\nWHERE nosuch = 1", "42I03", 3},
        {"SELECT cusno\nFROM pxcus010\nWHERE\nname = 1", "42T01", 4},
        {"SELECT cusno\nFROM pxcus010\nWHERE cusno = 1 AND\nname + 1 = 2", "42T08", 4},
        {"SELECT cusno,\nnosuch\nFROM pxcus010", "42I03", 2},
        {"SELECT cusno\nFROM pxcus010\nUNION\nSELECT name FROM pxcus010", "42T21", 1},
        {"SELECT cusno\nFROM pxcus010\nORDER BY\namount", "42I23", 4},
        {"SELECT name\nFROM pxcus010\nGROUP BY\ncusno", "42I19", 1},
        {"SELECT cusno\nFROM pxcus010\nWHERE cusno IN\n(SELECT cusno, ordno\nFROM pxord400)", "42I25", 4},
        {"UPDATE pxcus010\nSET\nname = 1", "42T14", 3},
        {"UPDATE pxcus010\nSET\nnosuch = 1", "42I03", 3},
        {"SELECT CASE\nWHEN cusno = 1 THEN 'a'\nELSE 2 END FROM pxcus010", "42T27", 2},
        {"SELECT cusno\nFROM pxcus010\nHINT USE INDEX 9 ON pxcus010", "42I44", 0},
        {"SELECT SUM(\nname) FROM pxcus010", "42T20", 2},
        {"SELECT cusno FROM pxcus010\nWHERE\n? IS NULL", "42T26", 3},
        {"SELECT\n?\nFROM pxcus010", "42T26", 2},
        {"SELECT cusno FROM pxcus010 WHERE\nname\nLIKE 1", "42I00", 3},
    };
    for (const LineCase &c : cases) {
        try {
            SQLPrepareTree(c.text, 0);
            // Reached only when nothing was thrown; without it a statement that prepares would
            // pass unnoticed.
            ADD_FAILURE() << c.text << " prepared";
        } catch (const SQLExSyntaxError &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.text;
            EXPECT_EQ(e.GetLineNumber(), c.line) << c.text;
        }
    }
}

}  // namespace
