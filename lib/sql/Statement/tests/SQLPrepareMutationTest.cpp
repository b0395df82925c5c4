// Statements near the valid ones (a word left out, doubled or replaced) prepared in the
// dialects and modes clients use: each prepares or fails with an SQLException of its own,
// and a failure leaves nothing behind (the asan preset checks for leaks).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/Statement/tests/SQLAllSampleTablesFixture.h"

namespace {

// Takes valid statements apart into words and prepares each one again with a single word left out,
// doubled or replaced. The words of a seed go through Mutated to SQLPrepareTree, in several modes
// and with or without a where-used manager. A mutation may prepare or throw an SQLException, since
// no particular outcome is expected of it; only the state QP999 counts as a failure.
// IgnoreWhereUsed gives the manager a callback that does nothing, so reporting runs without its
// output being checked.
void IgnoreWhereUsed(const char *, int) {}

// A statement and the mode in which it must prepare unchanged. The mode is for that first check
// only; the mutations run in the modes of kModes.
struct Seed {
    const char *text;
    int mode;  // a mode in which the seed prepares: 0 native, 0x10 ANSI
};

// Words are cut at blanks, so each token that is to be mutated on its own stands between blanks,
// as in COUNT ( * ). A quoted literal must hold no blank, or its halves would be mutated apart.
const Seed kSeeds[] = {
    {"SELECT c.name , o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno WHERE c.cusno > 1", 0},
    {"SELECT x.cusno , x.n FROM ( SELECT cusno , COUNT ( * ) AS n FROM pxcus010 GROUP BY cusno ) AS x", 0x10},
    {"SELECT ordno , name FROM pxord400 , pxcus010 WHERE pxord400.cusno REFERS TO pxcus010.cusno", 0},
    {"SELECT ckey , _compnr FROM pxcus010 WHERE ckey = { 'a' , 1 } AND _compnr = 1", 0},
    {"SELECT DISTINCT cusno , name FROM pxcus010 c WHERE c.cusno = 1 ORDER BY 1 DESC WITH RETRY", 0},
    {"SELECT cusno , SUM ( amount ) FROM pxcus010 GROUP BY cusno HAVING SUM ( amount ) > 1 ORDER BY 2", 0},
    {"SELECT FOR UPDATE cusno FROM pxcus010 AS SET WITH 10 ROWS HINT ORDERED AND USE INDEX 1 , 2 ON pxcus010 DESC", 0},
    {"SELECT cusno FROM pxcus010 UNION ALL SELECT ordno FROM pxord400 ORDER BY 1 AS PREPARED SET", 0},
    {"SELECT pxcus010.cusno FROM pxcus010 , pxord400 o WHERE o.cusno = pxcus010.cusno AND o.status = pxstatus.open", 0},
    {"UPDATE pxcus010 c SET name = 'x' , amount = ? WHERE c.cusno IN ( SELECT cusno FROM pxord400 )", 0},
    {"UPDATE pxuni100 SET born = DATE '2001-02-03' , stamp = CURRENT_TIMESTAMP WHERE id = :k", 0},
    {"DELETE FROM pxord400 o WHERE o.ordno BETWEEN 1 AND 5 OR NOT o.status IS NULL", 0},
    {"SELECT cusno FROM pxcus010 WHERE { cusno , name } = { 1 , 'a' } AND name LIKE 'a.*'", 0},
    {"SELECT cusno FROM pxcus010 WHERE EXISTS ( SELECT * FROM pxord400 WHERE pxord400.cusno = pxcus010.cusno )", 0},
    {"SELECT ( SELECT MAX ( o.ordno ) FROM pxord400 o WHERE o.cusno = c.cusno ) FROM pxcus010 c", 0},
    {"SELECT CASE cusno WHEN 1 THEN 'a' ELSE name END , CASE WHEN amount > 1 THEN 2 END FROM pxcus010", 0},
    {"SELECT COALESCE ( name , code ) , UPPER ( name ) , SUBSTRING ( name FROM 2 FOR 3 ) FROM pxcus010", 0x10},
    {"SELECT CAST ( id AS CHAR ( 5 ) ) , CAST ( ? AS INTEGER ) , EXTRACT ( YEAR FROM born ) FROM pxuni100", 0x10},
    {"SELECT ML_ONE_LANG ( title ) , ML_LANG_OF ( title , '2' ) FROM pxuni100 WHERE ML_CHECK_IN_LANG ( title ) = 1", 0},
    {"SELECT tags [ 1 ] , tags ( 2 , 3 ) , name ( 2 ; 3 ) FROM pxuni100 , pxcus010", 0},
    {"SELECT TRIM ( LEADING 'x' FROM name ) , CONVERT_TZ ( stamp , 'UTC' , 'CET' ) FROM pxuni100 , pxcus010", 0},
    {"SELECT ENUM_DESCRIPTION ( status ) , TEXT_CONTENT ( txtno , '1' ) FROM pxord400 , pytxt010", 0},
    {"SELECT born + 1 , stamp - stamp , INTERVAL '5' DAY , DATE.TO.NUM ( 2001 , 2 , 3 ) FROM pxuni100", 0x10},
    {"SELECT cusno , company_nr FROM pxcus010 WHERE name = 'a' AND company_nr IN ( 1 , 2 )", 0x10},
    {"SELECT title , COUNT ( * ) FROM pxuni100 GROUP BY title UNION SELECT label , COUNT ( id ) FROM pxuni100 GROUP BY "
     "label",
     0},
};

// Words put in place of another one.
const char *const kReplacements[] = {"?",     "cusno", "1",   "'a'",      "tags",
                                     "title", "ckey",  "doc", "COUNT(*)", "(SELECT MAX(ordno) FROM pxord400)"};

// No operation given every second prepare, so that both paths of the callback run.
const int kModes[] = {0, 0x10, 0x4, 0x3D0};

using PrepareMutationTest = AllSampleTablesPrepareTest;

std::vector<std::string> Words(const char *text) {
    // Extraction with >> skips runs of blanks, so no empty word comes out.
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// text with word `at` left out (with empty), doubled (with itself) or replaced.
std::string Mutated(const std::vector<std::string> &words, size_t at, const std::string &with) {
    // Leaving out word 1 of "SELECT a FROM" gives "SELECT  FROM ", as the blank after the dropped
    // word stays. A replacement of several words goes in whole and is not split again.
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) text += (i == at ? with : words[i]) + " ";
    return text;
}

TEST_F(PrepareMutationTest, NearStatementsPrepareOrFailCleanly) {
    // One manager serves all the prepares, also those that follow one that threw halfway.
    SQLVTWhereUsedMgr whereUsed(IgnoreWhereUsed);
    long count = 0;
    for (const Seed &seed : kSeeds) {
        // A seed that no longer prepares is reported here first, because its mutations would no
        // longer lie near a valid statement.
        EXPECT_EQ(failure(seed.text, seed.mode), "") << seed.text;
        const std::vector<std::string> words = Words(seed.text);
        for (size_t at = 0; at < words.size(); ++at) {
            // Two variants come from the word itself and ten from kReplacements. With four modes
            // that makes 48 prepares a word, or 912 for the 19 words of the first seed.
            std::vector<std::string> withs = {"", words[at] + " " + words[at]};
            withs.insert(withs.end(), std::begin(kReplacements), std::end(kReplacements));
            for (const std::string &with : withs) {
                // A replacement can equal the word it replaces, which gives the seed back; this is
                // one reason why a mutation is not expected to fail.
                const std::string text = Mutated(words, at, with);
                for (int mode : kModes) {
                    try {
                        // The count rises by four for each text, so modes 0 and 0x4 get the
                        // manager and 0x10 and 0x3D0 get none. An odd number of modes would make
                        // the pairing alternate. The returned tree is dropped at once, which puts
                        // its destruction under test too.
                        SQLPrepareTree(text.c_str(), mode, (++count & 1) ? &whereUsed : nullptr);
                    } catch (const SQLException &e) {
                        // Only an SQLException is caught; another exception leaves the test body
                        // and gtest reports it.
                        EXPECT_STRNE(e.GetSQLState(), "QP999") << text << " mode " << mode;
                    }
                }
            }
        }
    }
    // Guards against a run that passes because it prepared nothing.
    EXPECT_GT(count, 0);
}

}  // namespace
