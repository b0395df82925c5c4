// Every statement form of both dialects prepared over the sample tables: each either
// prepares or fails with its own error, never as a form that is not prepared yet.
#include <gtest/gtest.h>

#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Statement/tests/SQLAllSampleTablesFixture.h"

namespace {

constexpr int kNative = 0;
constexpr int kAnsi = 0x10;
constexpr int kBoth = -1;

struct SweepCase {
    const char *text;
    const char *result;  // "" when it prepares, else "STATE message"
    int mode = kBoth;
};

class PrepareSweepTest : public AllSampleTablesPrepareTest {
protected:
    void Sweep(const SweepCase *cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const SweepCase &c = cases[i];
            for (int mode : {kNative, kAnsi}) {
                if (c.mode != kBoth && c.mode != mode) continue;
                std::string got = failure(c.text, mode);
                EXPECT_EQ(got, c.result) << c.text << " (mode " << mode << ")";
                EXPECT_NE(got.rfind("QP999", 0), 0u) << c.text << " (mode " << mode << ")";
            }
        }
    }
};

TEST_F(PrepareSweepTest, SelectClauses) {
    const SweepCase cases[] = {
        {"SELECT DISTINCT cusno FROM pxcus010", ""},
        {"SELECT ALL cusno, name FROM pxcus010", ""},
        {"SELECT * FROM pxcus010 WHERE cusno = 1", ""},
        {"SELECT c.* FROM pxcus010 c", ""},
        {"SELECT cusno, COUNT(*) FROM pxcus010 GROUP BY cusno", ""},
        {"SELECT cusno, name, SUM(amount) FROM pxcus010 GROUP BY cusno, name HAVING SUM(amount) > 1", ""},
        {"SELECT COUNT(*) FROM pxcus010 HAVING COUNT(*) > 1", ""},
        {"SELECT MAX(amount), MIN(name), AVG(amount), SUM(cusno), COUNT(name) FROM pxcus010", ""},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno ASC", ""},
        {"SELECT cusno FROM pxcus010 ORDER BY 1 DESC WITH RETRY", ""},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno WITH RETRY REPEAT LAST ROW", ""},
        {"SELECT cusno FROM pxcus010 HINT ALL ROWS", ""},
        {"SELECT cusno FROM pxcus010 HINT FIRST ROWS AND ARRAY FETCHING AND ARRAY SIZE 10 AND BUFFER 5 ROWS", ""},
        {"SELECT cusno FROM pxcus010 HINT NO ARRAY FETCHING AND 'free text' AND ORDERED", ""},
        {"SELECT cusno FROM pxcus010 HINT NO HINTS", ""},
        {"SELECT cusno FROM pxcus010 HINT USE INDEX 1 ON pxcus010 ASC", ""},
        {"SELECT cusno FROM pxcus010 c HINT USE INDEX 1, 2 ON c DESC AND ORDERED", ""},
        {"SELECT cusno FROM pxcus010 SUBHINT ORDERED", ""},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400 HINT USE INDEX 1 ON pxord400)", ""},
        {"SELECT FOR UPDATE cusno FROM pxcus010", ""},
        {"SELECT cusno FROM pxcus010 FOR UPDATE", ""},
        {"SELECT cusno FROM pxcus010 AS SET WITH 10 ROWS", ""},
        {"SELECT cusno FROM pxcus010 AS SET WITH :n ROWS", ""},
        {"SELECT cusno FROM pxcus010 AS PREPARED SET", ""},
        {"SELECT cusno FROM pxcus010 ORDER BY 1 AS PREPARED SET WITH 5 ROWS HINT ORDERED", ""},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno FROM pxord400", ""},
        {"SELECT cusno FROM pxcus010 UNION ALL SELECT ordno FROM pxord400 ORDER BY 1", ""},
        {"SELECT cusno, name FROM pxcus010 UNION SELECT id, label FROM pxuni100 UNION SELECT ordno, 'x' FROM pxord400",
         ""},
        {"SELECT pxcus010.cusno FROM pxcus010, pxord400 o WHERE o.cusno = pxcus010.cusno", ""},
        {"SELECT DISTINCT name, COUNT(*) FROM pxcus010 GROUP BY name ORDER BY 2", ""},
        {"SELECT 'a', COUNT(*) FROM pxcus010 GROUP BY cusno HAVING cusno > 1 ORDER BY 1", ""},
        {"SELECT ordno FROM pxord400 ORDER BY ordno WITH RETRY AS PREPARED SET", ""},
        {"SELECT DISTINCT cusno FROM pxcus010 FOR UPDATE", ""},
        {"SELECT doc FROM pxuni100", "", kNative},
        {"SELECT doc FROM pxuni100", "42I94 Unsupported use of BLOB column 'doc'", kAnsi},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, SelectClauseErrors) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 AS SET WITH 0 ROWS", "QP050 Invalid maximum rows value: 0"},
        {"SELECT cusno FROM pxcus010 HINT ORDERED AND ORDERED", "42I41 Multiple ordered hints specified"},
        {"SELECT cusno FROM pxcus010 HINT ALL ROWS AND FIRST ROWS", "42I34 Multiple row mode hints specified"},
        {"SELECT cusno FROM pxcus010 HINT ARRAY SIZE 0",
         "42I37 Invalid array size 0. Size must be greater than or equal to 1"},
        {"SELECT cusno FROM pxcus010 HINT USE INDEX 1, 2, 3, 4, 5 ON pxcus010",
         "42I43 Maximum number of index hints per table (4) exceeded"},
        {"SELECT cusno FROM pxcus010 FOR UPDATE UNION SELECT ordno FROM pxord400",
         "42I72 A query in a UNION cannot be a FOR UPDATE query"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ordno FROM pxord400 FOR UPDATE)",
         "42I56 Subquery table 'pxord400' selected for update"},
        {"SELECT cusno FROM pxcus010, pxcus010", "42I01 Duplicate table name or alias name 'pxcus010'"},
        {"SELECT cusno FROM pxcus010 x, pxord400 x", "42I01 Duplicate table name or alias name 'x'"},
        {"SELECT cusno FROM nosuch", "42I04 Unknown table 'nosuch'"},
        {"SELECT cusno WHERE cusno = 1", "42I60 FROM clause not found where expected. Found 'WHERE' instead."},
        {"SELECT 1", "42I60 FROM clause not found where expected."},
        {"SELECT cusno FROM pxcus010 UNION SELECT name FROM pxcus010", "42T21 Incompatible types for UNION column 1"},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno, cusno FROM pxord400",
         "42I71 Queries in UNION have different number of result columns"},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno FROM pxord400 ORDER BY 1 WITH RETRY",
         "42I74 A RETRY clause cannot be used in a UNION query"},
        {"SELECT SUM(amount) FROM pxcus010 ORDER BY 1 WITH RETRY", "42I83 RETRY clause not allowed in grouped query"},
        {"SELECT name FROM pxcus010 GROUP BY cusno", "42I19 Column 'name' is not a grouping column"},
        {"SELECT cusno FROM pxcus010 GROUP BY nosuch", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 HAVING name = 'a'", "42I19 Column 'name' is not a grouping column"},
        {"SELECT cusno FROM pxcus010 WHERE COUNT(*) > 1", "42I21 COUNT(*) cannot be applied to a non grouped query'"},
        {"SELECT SUM(name) FROM pxcus010", "42T20 Invalid argument type for SUM function"},
        {"SELECT SUM(SUM(amount)) FROM pxcus010",
         "42I90 Set function specification used in set function specification"},
        {"SELECT cusno FROM pxcus010 HINT USE INDEX 1 ON nosuch", "42I04 Unknown table 'nosuch'"},
        {"SELECT cusno FROM pxcus010 HINT USE INDEX 9 ON pxcus010",
         "42I44 Invalid index number 9 for table 'pxcus010'"},
        {"SELECT SUM(amount) FROM pxcus010 FOR UPDATE", "42I57 Table 'pxcus010' selected for update in grouped query"},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, UpdateAndDelete) {
    const SweepCase cases[] = {
        {"UPDATE pxcus010 SET name = 'x', amount = 1.5, code = ? WHERE cusno = 1", ""},
        {"UPDATE pxcus010 c SET memo = :m WHERE c.cusno = :k AND c.name LIKE 'a'", ""},
        {"UPDATE pxcus010 SET amount = -2, cusno = 7", "42I67 Update on primary key column 'cusno'"},
        {"UPDATE pxcus010 SET amount = EMPTY, memo = ''", ""},
        {"UPDATE pxcus010 SET name = EMPTY", "42T14 Type conflict on integer constant. Type STRING expected"},
        {"UPDATE pxord400 SET status = pxstatus.open WHERE status = pxstatus.closed", ""},
        {"UPDATE pxord400 SET status = pxstatus.nosuch", "42I28 Unknown enum value 'pxstatus.nosuch'"},
        {"UPDATE pxuni100 SET born = DATE '2001-02-03', stamp = TIMESTAMP '2001-02-03 04:05:06'", ""},
        {"UPDATE pxuni100 SET born = CURRENT_DATE, stamp = CURRENT_TIMESTAMP", ""},
        {"UPDATE pxuni100 SET born = DATE.NUM(), price = 3", ""},
        {"UPDATE pxuni100 SET born = DATE.TO.NUM(2001, 2, 3)", ""},
        {"UPDATE pxuni100 SET born = 'x'", "42T16 Type conflict on string constant. Type DATE expected"},
        {"UPDATE pxuni100 SET doc = x'0a0b'", "42T24 Type conflict on raw constant. Type BLOB expected"},
        {"UPDATE pxuni100 SET tags = 'x'", "42I64 Array column 'tags' used in SET clause"},
        {"UPDATE pxuni100 SET title = 'x'", "42T16 Type conflict on string constant. Type ML STRING expected"},
        {"UPDATE pxuni100 SET rcd_utc = CURRENT_TIMESTAMP", "QP060 Update on column 'rcd_utc' is not allowed"},
        {"UPDATE pxcus010 SET ckey = 1", "42I63 Combined column 'ckey' used in SET clause", kNative},
        {"UPDATE pxcus010 SET ckey = 1", "42I03 Unknown column 'ckey'", kAnsi},
        {"UPDATE pxuni100 SET solo = 'ab' WHERE id = 1", "", kNative},
        {"UPDATE nosuch SET a = 1", "42I04 Unknown table 'nosuch'"},
        {"DELETE FROM pxord400 o WHERE o.ordno = 1 OR o.status = pxstatus.open", ""},
        {"DELETE FROM pxuni100 WHERE born < CURRENT_DATE",
         "42I93 Table 'pxuni100' has a shadow table that needs to be updated on delete"},
        {"DELETE FROM nosuch", "42I04 Unknown table 'nosuch'"},
        {"DELETE FROM pxord400 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE cusno = pxord400.cusno)", ""},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, Predicates) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND cusno <> 2 AND cusno != 3 AND cusno < 4", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno > 1 OR cusno <= 2 OR NOT cusno >= 3", ""},
        {"SELECT cusno FROM pxcus010 WHERE (cusno = 1 OR name = 'a') AND NOT (amount > 2)", ""},
        {"SELECT cusno FROM pxcus010 WHERE name #< 'b' AND name #> 'a' AND name #<= 'c' AND name #>= 'a'", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1, 'a'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} > {1, 'a'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1, 2}",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1}", ""},  // compared while both have elements
        {"SELECT ckey FROM pxcus010 WHERE ckey = {'a', 1} AND ckey > ?", "", kNative},
        // Combined columns are this dialect's own: ANSI statements do not see them.
        {"SELECT ckey FROM pxcus010", "42I03 Unknown column 'ckey'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE ckey = {'a', 1}", "42I03 Unknown column 'ckey'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE ckey BETWEEN {'a', 1} AND {'b', 2}", "42I03 Unknown column 'ckey'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE cusno BETWEEN 1 AND 5 AND amount NOT BETWEEN ? AND 2.5", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno INRANGE 1 AND 5 AND cusno NOT INRANGE 7 AND 9", ""},
        {"SELECT cusno FROM pxcus010 WHERE name BETWEEN 1 AND 'b'", "42T02 Incompatible types for BETWEEN operator"},
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a.*' AND name NOT LIKE ?", "", kNative},
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a%' ESCAPE '\\' AND name NOT LIKE 'b_' ESCAPE ?", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a%' ESCAPE '\\'",
         "42I82 ANSI syntax for LIKE predicate requires parse mode 'ansi'.", kNative},
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a%' ESCAPE 'ab'", "22019 Invalid escape character 'ab'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE name ALIKE 'a%' AND name NOT ALIKE 'b%' ESCAPE '!'", "", kNative},
        {"SELECT cusno FROM pxcus010 WHERE name ALIKE 'a%'",
         "42I82 ALIKE predicate is not allowed in parse mode 'ansi'.", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE name REGEXP_LIKE 'a.*' AND name NOT REGEXP_LIKE ?", ""},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT * FROM pxord400 WHERE pxord400.cusno = pxcus010.cusno)", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400)", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno NOT IN (SELECT ordno FROM pxord400 WHERE status = 1)", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno, ordno FROM pxord400)",
         "42I25 Select clause of subquery in IN predicate contains more than 1 item"},
        {"SELECT cusno FROM pxcus010 WHERE name IN (SELECT cusno FROM pxord400)",
         "42T04 Incompatible types for IN operator"},
        {"SELECT ordno FROM pxord400 WHERE status = pxstatus.open AND status IN (1, 2)", ""},
        {"SELECT ordno FROM pxord400 WHERE status = 'open'", "42T01 Incompatible types for comparison operator '='"},
        {"SELECT id FROM pxuni100 WHERE doc IS NULL", "42I94 Unsupported use of BLOB column 'doc'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (1, 2, ?) AND name NOT IN ('a', 'b')", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} IN (1, 2)", "42I26 Combined expression in IN predicate"},
        {"SELECT cusno FROM pxcus010 WHERE name IS NULL AND amount IS NOT NULL", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno + 1 IS NULL", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno = (SELECT MAX(ordno) FROM pxord400)", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno = (SELECT ordno, cusno FROM pxord400)",
         "42I25 SELECT clause of scalar subquery contains more than 1 item"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = :n AND name = :n",
         "42T13 Type conflict on parameter. Parameter type is REAL, type STRING expected"},
        {"SELECT cusno FROM pxcus010 WHERE name = 1", "42T01 Incompatible types for comparison operator '='"},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, ValueExpressions) {
    const SweepCase cases[] = {
        {"SELECT cusno + 1, cusno - 2, amount * 3, amount / 4, cusno \\ 5 FROM pxcus010", ""},
        {"SELECT name & 'x', (cusno + 1) * 2 FROM pxcus010", ""},
        {"SELECT name || 'x' FROM pxcus010", "", kAnsi},
        {"SELECT born + 1, born - born, stamp - stamp FROM pxuni100 WHERE stamp - stamp > 1", ""},
        {"SELECT (SELECT MAX(ordno) FROM pxord400) FROM pxcus010", ""},
        {"SELECT (SELECT MAX(o.ordno) FROM pxord400 o WHERE o.cusno = c.cusno) AS m FROM pxcus010 c", ""},
        {"SELECT CASE cusno WHEN 1 THEN 'a' WHEN 2 THEN NULL ELSE 'c' END FROM pxcus010", ""},
        {"SELECT CASE WHEN cusno = 1 THEN amount WHEN name = 'x' THEN 2 END FROM pxcus010", ""},
        {"SELECT CASE WHEN cusno = 1 THEN NULL END FROM pxcus010",
         "42I85 At least one of the result expressions of a CASE expression must specify a value expression"},
        {"SELECT CASE WHEN cusno = 1 THEN 'a' ELSE 2 END FROM pxcus010",
         "42T27 Type conflict on result expressions of SEARCHED CASE expression"},
        {"SELECT COALESCE(name, memo, 'x') FROM pxcus010", "", kAnsi},
        {"SELECT COALESCE(name, 1) FROM pxcus010", "42T27 Type conflict on result expressions of COALESCE expression",
         kAnsi},
        {"SELECT ENUM_DESCRIPTION(status), ENUM_DESCRIPTION(status, '2') FROM pxord400", ""},
        {"SELECT TEXT_CONTENT(txtno), TEXT_CONTENT(txtno, '1') FROM pytxt010", ""},
        {"SELECT UPPER(name), LOWER(code) FROM pxcus010", "", kAnsi},
        {"SELECT CAST(cusno AS CHAR), CAST(cusno AS CHAR(5)), CAST(cusno AS VARCHAR(5)) FROM pxcus010", "", kAnsi},
        {"SELECT CAST(name AS INTEGER), CAST(name AS INT), CAST(amount AS REAL) FROM pxcus010", "", kAnsi},
        {"SELECT CAST(cusno AS REAL) FROM pxcus010",
         "42T11 Type conflict on cast expression: Cast from INTEGER to REAL not supported"},
        {"SELECT CAST(? AS INTEGER) + 1, CAST(born AS TIMESTAMP), CAST(stamp AS DATE) FROM pxuni100", ""},
        {"SELECT CAST(cusno AS DATE) FROM pxcus010",
         "42T11 Type conflict on cast expression: Cast from INTEGER to DATE not allowed"},
        {"SELECT CAST(name AS RAW) FROM pxcus010",
         "42T11 Type conflict on cast expression: Cast from STRING to RAW not supported"},
        {"SELECT CAST(? AS STRING) FROM pxcus010", ""},
        {"SELECT CAST(name AS STRING) FROM pxcus010", "42I00 STRING type not allowed in CAST"},
        {"SELECT CAST(name AS CHAR(0)) FROM pxcus010", "42I00 Illegal target string length 0 in CAST specification",
         kAnsi},
        {"SELECT EXTRACT(YEAR FROM born), EXTRACT(MONTH FROM born), EXTRACT(DAY FROM born) FROM pxuni100", "", kAnsi},
        {"SELECT EXTRACT(HOUR FROM stamp), EXTRACT(MINUTE FROM stamp), EXTRACT(SECOND FROM stamp) FROM pxuni100", "",
         kAnsi},
        {"SELECT EXTRACT(YEAR FROM cusno) FROM pxcus010",
         "42T32 Invalid type for expression in EXTRACT function. Expected type DATE or TIMESTAMP", kAnsi},
        {"SELECT ML_ONE_LANG(title), ML_ONE_LANG(title, '2') FROM pxuni100", ""},
        {"SELECT ML_LANG_OF(title), ML_LANG_OF(title, '1') FROM pxuni100", ""},
        {"SELECT id FROM pxuni100 WHERE ML_CHECK_IN_LANG(title) = 1 OR ML_CHECK_IN_LANG(title, '2') = 0", ""},
        {"SELECT ML_ONE_LANG(name), ML_LANG_OF(name) FROM pxcus010", ""},  // a plain string is its own language
        {"SELECT title FROM pxuni100 WHERE title = 'a'", ""},
        {"SELECT 'abcdef'(2; 3), x'0a0b0c'(2) FROM pxcus010 WHERE ?(1; 2) = 'a'", ""},
        {"SELECT ?(1; 2) FROM pxcus010", "42T26 Value expression in SELECT clause has ambiguous type"},
        {"SELECT SUBSTRING(name FROM 2 FOR 3), SUBSTRING(name FROM 2) FROM pxcus010", "", kAnsi},
        {"SELECT tags[1], tags[cusno] FROM pxuni100, pxcus010", ""},
        {"SELECT name(2), name(2; 3), tags(2, 3), tags(1) FROM pxuni100, pxcus010", ""},
        {"SELECT tags(2; 1) FROM pxuni100", "42I50 Array value not allowed in substring expression"},
        {"SELECT labels(1, 2) FROM pytxt010",
         "42T06 Invalid type for operand of substring operator. Expected type STRING or RAW"},
        {"SELECT name(1, 2, 3) FROM pxcus010", "42I00 Incorrect number of arguments (3) for substring operator"},
        {"SELECT TRIM(name), TRIM('x' FROM name), TRIM(LEADING 'x' FROM name) FROM pxcus010", ""},
        {"SELECT TRIM(TRAILING FROM name), TRIM(BOTH ' ' FROM code) FROM pxcus010", ""},
        {"SELECT TRIM(cusno) FROM pxcus010", "42T30 Invalid type for operand of trim operator. Expected type STRING"},
        {"SELECT CONVERT_TZ(stamp, 'UTC', 'Europe/Amsterdam') FROM pxuni100", ""},
        {"SELECT CONVERT_TZ(born, 1, 2) FROM pxuni100",
         "42T32 Invalid type for first operand of convert_tz function. Expected type TIMESTAMP"},
        {"SELECT DATE.TO.NUM(2001, 2, 3), DATE.NUM(), CURRENT_DATE, CURRENT_TIMESTAMP FROM pxcus010", ""},
        {"SELECT DATE.TO.NUM(2001, 2, 30) FROM pxcus010",
         "42I24 DATE.TO.NUM(2001,2,30) does not represent a valid date"},
        {"SELECT COUNT(*), COUNT(name), MAX(born), MIN(stamp) FROM pxuni100, pxcus010", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno = ? AND name = :nm AND amount = :nm2", ""},
        {"SELECT nums[1] + 1, labels[2], grades[1] FROM pytxt010", ""},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, Literals) {
    const SweepCase cases[] = {
        {"SELECT 'it''s', c'a\\x41b', x'0a0', 1, -2, 2.5, -3.5E2, 1E3 FROM pxcus010", ""},
        {"SELECT -2147483648, - 5, TRUE, FALSE FROM pxcus010", ""},
        {"SELECT \"double\" FROM pxcus010", "", kNative},
        {"SELECT \"name\" FROM pxcus010", "", kAnsi},
        {"SELECT cusno -- a comment\nFROM pxcus010", "", kAnsi},
        {"SELECT cusno | a comment\nFROM pxcus010", "", kNative},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 5 -- 3", ""},  // native: 5 - -3
        {"SELECT DATE '2001-2-3', TIMESTAMP '2001-02-03 04:05:06' FROM pxcus010", ""},
        {"SELECT INTERVAL '5' DAY, INTERVAL - '5' SECOND FROM pxcus010", "", kAnsi},
        {"SELECT born + INTERVAL '5' DAY, stamp - INTERVAL '60' SECOND FROM pxuni100", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE cusno = EMPTY AND TRUE = 1", ""},
        {"SELECT c'abc', 1E3 FROM pxcus010 WHERE name = c'a\\x00b'", ""},  // 1 AS e3
        {"SELECT DATE '2001-02-29' FROM pxcus010", "42I24 Date string '2001-02-29' does not represent a valid date"},
        {"SELECT DATE '2001/02/03' FROM pxcus010", "42I84 Invalid date string '2001/02/03'"},
        {"SELECT TIMESTAMP '2001-02-03 24:00:00' FROM pxcus010",
         "42I77 Timestamp string '2001-02-03 24:00:00' does not represent a valid timestamp"},
        {"SELECT TIMESTAMP '2001-02-03' FROM pxcus010", "42I78 Invalid timestamp string '2001-02-03'"},
        {"SELECT 99999999999999999999, 1.5E300 FROM pxcus010", ""},
        {"SELECT 1.0E400 FROM pxcus010", "42I05 The value of the numeric literal '1.0E400' is out of range"},
        {"SELECT -1.0E-400 FROM pxcus010", "42I05 The value of the numeric literal '1.0E-400' is out of range"},
        {"SELECT INTERVAL '3000000000' DAY FROM pxcus010",
         "42I92 The value of the interval literal ''3000000000'' is out of range", kAnsi},
        {"SELECT INTERVAL 'x' DAY FROM pxcus010", "42I92 Invalid interval string 'x'", kAnsi},
        {"SELECT stamp - 60 FROM pxuni100", "42T26 Value expression in SELECT clause has ambiguous type"},
    };
    Sweep(cases, std::size(cases));
}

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

TEST_F(PrepareSweepTest, HintErrors) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 HINT ARRAY FETCHING AND NO ARRAY FETCHING",
         "42I35 Multiple array fetching hints specified"},
        {"SELECT cusno FROM pxcus010 HINT ARRAY SIZE 2 AND ARRAY SIZE 3", "42I36 Multiple array size hints specified"},
        {"SELECT cusno FROM pxcus010 HINT BUFFER 2 ROWS AND BUFFER 3 ROWS",
         "42I38 Multiple buffer size hints specified"},
        {"SELECT cusno FROM pxcus010 HINT BUFFER 0 ROWS",
         "42I39 Invalid buffer size 0. Size must be greater than or equal to 1"},
        {"SELECT cusno FROM pxcus010 HINT 'a' AND 'b'", "42I40 Multiple string hints specified"},
        {"SELECT cusno FROM pxcus010 HINT NO HINTS AND NO HINTS", "42I42 Multiple 'no hints' hints specified"},
        {"SELECT cusno FROM pxcus010 ORDER BY 1 WITH RETRY AS PREPARED SET HINT ORDERED AND ORDERED",
         "42I41 Multiple ordered hints specified"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT FOR UPDATE ordno FROM pxord400)",
         "42I56 Subquery table selected for update"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 "
         "WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno "
         "FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS "
         "(SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT * FROM pxord400)))))))))",
         ""},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 "
         "WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno "
         "FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS "
         "(SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT * FROM "
         "pxord400))))))))))",
         "42I58 Statement exceeds maximum number of subqueries: 9"},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, FailuresDeepInTheTree) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT nosuch FROM pxord400)", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT ordno FROM pxord400 WHERE name + 1 = 2)",
         "42T08 Incorrect operand types for operator '+'"},
        {"SELECT (SELECT MAX(name + 1) FROM pxord400) FROM pxcus010",
         "42I21 Aggregate function applied to column 'name', which is not a column of a grouped table."},
        {"SELECT cusno FROM pxcus010 UNION SELECT nosuch FROM pxord400", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno FROM pxord400 WHERE status = 'a'",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno FROM pxord400 ORDER BY 2",
         "42I22 The ORDER BY number 2 is an invalid number. It must be between 1 and 1"},
        {"SELECT cusno, SUM(amount) FROM pxcus010 GROUP BY cusno HAVING nosuch > 1", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno, SUM(amount) FROM pxcus010 GROUP BY cusno HAVING SUM(name) > 1",
         "42T20 Invalid argument type for SUM function"},
        {"SELECT cusno, SUM(amount) FROM pxcus010 GROUP BY cusno ORDER BY name",
         "42I23 ORDER BY column 'name' is not in SELECT clause"},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno HAVING COUNT(*) > 'a'",
         "42T01 Incompatible types for comparison operator '>'"},
        {"SELECT CASE WHEN cusno = 'a' THEN 1 END FROM pxcus010",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT CASE cusno WHEN 'a' THEN 1 END FROM pxcus010",
         "42T27 When operand is not comparable with case operand in case expression"},
        {"SELECT CASE WHEN nosuch = 1 THEN 1 ELSE (SELECT MAX(ordno) FROM pxord400) END FROM pxcus010",
         "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno BETWEEN (SELECT MAX(ordno) FROM pxord400) AND nosuch",
         "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno INRANGE 1 AND 'a'", "42T23 Incompatible types for INRANGE operator"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (1, nosuch)", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1, nosuch}", "42I03 Unknown column 'nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND cusno = 'a' OR name = 1",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT TRIM(1 FROM name) FROM pxcus010",
         "42T30 Invalid type for trim character in trim operator. Expected type STRING"},
        {"SELECT TRIM(LEADING nosuch FROM name) FROM pxcus010", "42I03 Unknown column 'nosuch'"},
        {"SELECT ENUM_DESCRIPTION(nosuch) FROM pxord400", "42I03 Unknown column 'nosuch'"},
        {"SELECT tags[name] FROM pxuni100, pxcus010", "42T07 Invalid type for array index. Expextected type INTEGER"},
        {"SELECT tags FROM pxuni100 WHERE tags = 'a'",
         "42I48 Cannot compare array values with non-array values or array values of different depth"},
        {"SELECT tags FROM pxuni100 ORDER BY tags", "42I47 Order by on array column not allowed"},
        {"SELECT cusno[1] FROM pxcus010", "42I06 Array indexing operator applied to non array column"},
        {"SELECT ML_ONE_LANG(cusno) FROM pxcus010",
         "42T32 Invalid type for expression in ml_one_lang function. Expected type STRING"},
        {"SELECT CONVERT_TZ(stamp, 1, 'x') FROM pxuni100",
         "42T32 Invalid type for second operand of convert_tz function. Expected type STRING"},
        {"SELECT MAX(ckey) FROM pxcus010", "42I20 Aggregate function on combined column 'ckey'", kNative},
        {"SELECT MAX(ckey) FROM pxcus010", "42I03 Unknown column 'ckey'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE ckey IS NULL", "42I81 Row value constructor in IS NULL predicate", kNative},
        {"SELECT cusno FROM pxcus010 WHERE ckey IS NULL", "42I03 Unknown column 'ckey'", kAnsi},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno HAVING ckey = {'a', 1}",
         "42I19 Column 'ckey' is not a grouping column", kNative},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno HAVING ckey = {'a', 1}", "42I03 Unknown column 'ckey'", kAnsi},
        {"UPDATE pxcus010 SET name = 'a' WHERE cusno IN (SELECT nosuch FROM pxord400)",
         "42I03 Unknown column 'nosuch'"},
        {"UPDATE pxcus010 SET name = ? WHERE name = 1", "42T01 Incompatible types for comparison operator '='"},
        {"DELETE FROM pxord400 WHERE ordno = (SELECT name FROM pxcus010)",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT * FROM pxord400 WHERE EXISTS (SELECT * FROM pxord400 x WHERE "
         "x.nosuch = 1))",
         "42I03 Unknown column 'x.nosuch'"},
        {"SELECT cusno FROM pxcus010 WHERE (SELECT COUNT(*) FROM pxord400 WHERE cusno = pxcus010.name) > 1",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 ORDER BY nosuch WITH RETRY",
         "42I23 ORDER BY column 'nosuch' is not in SELECT clause"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400 WHERE EXISTS (SELECT * FROM pxuni100 "
         "WHERE id = pxcus010.cusno))",
         "42I94 Unsupported use of BLOB column 'doc'"},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, ParametersTakeTheirTypeFromUse) {
    const SweepCase cases[] = {
        {"SELECT cusno :c, name AS n :m FROM pxcus010", ""},
        {"SELECT cusno FROM pxcus010 WHERE ? = ?", "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE ? BETWEEN 1 AND 2 AND ? IN (1, 2) AND ? LIKE 'a' AND ? + 1 = 2", ""},
        {"SELECT CASE WHEN ? = 1 THEN 1 END, CAST(? AS INTEGER), TRIM(?), tags[?], name(?) FROM pxuni100, pxcus010",
         ""},
        {"SELECT UPPER(?), COALESCE(?, name), EXTRACT(YEAR FROM ?) FROM pxcus010", "42I00 Unexpected token 'FROM'",
         kNative},
        {"SELECT UPPER(?), COALESCE(?, name), EXTRACT(YEAR FROM ?) FROM pxcus010", "", kAnsi},
        {"SELECT SUBSTRING(? FROM 1) FROM pxcus010", "42I00 Unexpected token 'FROM'", kNative},
        {"SELECT SUBSTRING(? FROM 1) FROM pxcus010", "42T26 Value expression in SELECT clause has ambiguous type",
         kAnsi},
        {"SELECT CONVERT_TZ(?, 'a', 'b') FROM pxcus010", ""},
        {"SELECT MAX(?) FROM pxcus010", "42T31 No appropriate type could be derived for aggregate function"},
        {"SELECT cusno FROM pxcus010 WHERE ? IS NOT NULL",
         "42T26 Value expression in IS NULL predicate has ambiguous type"},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT ? FROM pxord400)",
         "42T26 Value expression in SELECT clause has ambiguous type"},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT ? FROM pxord400)",
         "42T26 Value expression in SELECT clause has ambiguous type"},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, CompanyNumbersArraysAndLanguages) {
    const SweepCase cases[] = {
        {"SELECT _compnr FROM pxcus010 WHERE _compnr = 1", "", kNative},
        {"SELECT _compnr FROM pxcus010 WHERE _compnr = 1", "42I03 Unknown column '_compnr'", kAnsi},
        {"SELECT company_nr FROM pxcus010 WHERE company_nr IN (1, 2)", "42I03 Unknown column 'company_nr'", kNative},
        {"SELECT company_nr FROM pxcus010 WHERE company_nr IN (1, 2)", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = cusno",
         "42I89 Multi _compnr join can be used only in the ON clause of a join", kNative},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = cusno", "42I03 Unknown column '_compnr'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE cusno #< 5 AND SUM(amount) > 1",
         "42I21 Aggregate function applied to column 'amount', which is not a column of a grouped table."},
        {"SELECT SUM(amount) FROM pxcus010 WHERE cusno #< 5", ""},
        {"SELECT \"tags[1]\" FROM pxuni100", "", kNative},
        {"SELECT \"tags[1]\" FROM pxuni100", "42I03 Unknown column 'tags[1]'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400 UNION SELECT id FROM pxuni100)", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno = (SELECT cusno FROM pxord400 UNION SELECT id FROM pxuni100)", ""},
        {"SELECT cusno FROM pxcus010 WHERE EXISTS (SELECT cusno, COUNT(*) FROM pxord400 GROUP BY cusno HAVING COUNT(*) "
         "> 1)",
         ""},
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT cusno FROM pxord400 GROUP BY cusno HAVING MAX(ordno) > "
         "c.cusno)",
         ""},
        {"SELECT cusno, (SELECT COUNT(*) FROM pxord400 o WHERE o.cusno = c.cusno) FROM pxcus010 c ORDER BY 2", ""},
        {"SELECT cusno, COUNT(*) FROM pxcus010 GROUP BY cusno UNION SELECT ordno, COUNT(*) FROM pxord400 GROUP BY "
         "ordno",
         ""},
        {"SELECT ENUM_DESCRIPTION(status) FROM pxord400 GROUP BY status", ""},
        {"SELECT MAX(ENUM_DESCRIPTION(status)) FROM pxord400", ""},
        {"SELECT title, COUNT(*) FROM pxuni100 GROUP BY title", ""},
        {"SELECT DISTINCT title FROM pxuni100 ORDER BY title", ""},
        {"SELECT title FROM pxuni100 UNION SELECT title FROM pxuni100", ""},
        {"SELECT title FROM pxuni100 UNION ALL SELECT ML_ONE_LANG(title) FROM pxuni100 ORDER BY 1", ""},
        {"SELECT tags, COUNT(*) FROM pxuni100 GROUP BY tags", ""},
        {"SELECT cusno FROM pxcus010 WHERE name = name(1; 2) & 'x'", ""},
        {"SELECT cusno FROM pxcus010 WHERE name = CURRENT_DATE",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = DATE.NUM()", "42T01 Incompatible types for comparison operator '='"},
        {"SELECT COUNT(*) FROM pxuni100 GROUP BY solo", "", kNative},
        {"SELECT COUNT(*) FROM pxuni100 GROUP BY solo", "42I03 Unknown column 'solo'", kAnsi},
        {"SELECT MAX(solo) FROM pxuni100", "42I20 Aggregate function on combined column 'solo'", kNative},
        {"SELECT MAX(solo) FROM pxuni100", "42I03 Unknown column 'solo'", kAnsi},
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 GROUP BY c.ckey", "", kNative},
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 GROUP BY c.ckey", "42I03 Unknown column 'c.ckey'", kAnsi},
    };
    Sweep(cases, std::size(cases));
}

TEST_F(PrepareSweepTest, CompanyNumberConditionsAndIndexHints) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 HINT USE INDEX 1 ON pxcus010 AND USE INDEX 2 ON pxcus010",
         "42I45 Multiple index hints specified on table 'pxcus010'"},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1", "42I03 Unknown column 'c.company_nr'",
         kNative},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1",
         "42I89 The company_nr column of 'c' is restricted, while the company_nr column of 'o' is not restricted, "
         "which is not allowed in ANSI parse mode",
         kAnsi},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1 AND o.company_nr = 2",
         "42I03 Unknown column 'c.company_nr'", kNative},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1 AND o.company_nr = 2", "", kAnsi},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = o.company_nr",
         "42I03 Unknown column 'c.company_nr'", kNative},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = o.company_nr", "", kAnsi},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = 1", "", kNative},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = 1", "42I03 Unknown column 'c._compnr'", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 1 OR cusno = 2", "42I03 Unknown column 'company_nr'", kNative},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 1 OR cusno = 2", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 1 OR cusno = 2", "42I30 Compnr specification in OR condition",
         kNative},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 1 OR cusno = 2", "42I03 Unknown column '_compnr'", kAnsi},
        {"UPDATE pxcus010 SET name = 'a' WHERE _compnr IN (1, 2)",
         "42I82 _compnr IN predicate is only allowed in parse mode 'ansi'", kNative},
        {"UPDATE pxcus010 SET name = 'a' WHERE _compnr IN (1, 2)", "42I03 Unknown column '_compnr'", kAnsi},
        {"UPDATE pxcus010 SET name = 'a' WHERE company_nr IN (1, 2)", "42I03 Unknown column 'company_nr'", kNative},
        {"UPDATE pxcus010 SET name = 'a' WHERE company_nr IN (1, 2)", "", kAnsi},
        {"DELETE FROM pxord400 WHERE _compnr = 1", "", kNative},
        {"DELETE FROM pxord400 WHERE _compnr = 1", "42I03 Unknown column '_compnr'", kAnsi},
    };
    Sweep(cases, std::size(cases));
}

// BETWEEN and INRANGE use their value twice, so each operand form must stand a second use.
TEST_F(PrepareSweepTest, RangesOverEveryOperandForm) {
    const SweepCase cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE TRIM(name) BETWEEN 'a' AND 'b'", ""},
        {"SELECT cusno FROM pxcus010 WHERE TRIM(name) INRANGE 'a' AND 'b'", ""},
        {"SELECT id FROM pxuni100 WHERE born BETWEEN 1 AND 5", ""},
        {"SELECT id FROM pxuni100 WHERE born INRANGE 1 AND 5", ""},
        {"SELECT cusno FROM pxcus010 WHERE CASE WHEN cusno = 1 THEN 'a' END BETWEEN 'a' AND 'b'", ""},
        {"SELECT ordno FROM pxord400 WHERE ENUM_DESCRIPTION(status) BETWEEN 'a' AND 'b'", ""},
        {"SELECT ordno FROM pytxt010 WHERE TEXT_CONTENT(txtno) INRANGE 'a' AND 'b'", ""},
        {"SELECT cusno FROM pxcus010 WHERE CAST(cusno AS CHAR(3)) BETWEEN 'a' AND 'b'", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE name(1; 2) NOT BETWEEN 'a' AND 'b'", ""},
        {"SELECT cusno FROM pxcus010 WHERE (SELECT MAX(ordno) FROM pxord400) BETWEEN 1 AND 2", ""},
        {"SELECT id FROM pxuni100 WHERE ML_ONE_LANG(title) BETWEEN 'a' AND 'b'", ""},
        {"SELECT id FROM pxuni100 WHERE title BETWEEN 'a' AND 'b'", ""},
        {"SELECT id FROM pxuni100 WHERE stamp - 60 BETWEEN stamp AND stamp", ""},
        {"SELECT cusno FROM pxcus010 WHERE COALESCE(name, 'x') BETWEEN 'a' AND 'b'", "", kAnsi},
        {"SELECT cusno FROM pxcus010 WHERE ? BETWEEN cusno AND 5", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} BETWEEN {1, 'a'} AND {2, 'b'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE ckey BETWEEN {'a', 1} AND {'b', 2}", "", kNative},
    };
    Sweep(cases, std::size(cases));
}

// A semantic error names the line of the construct it is about.
TEST_F(PrepareSweepTest, ErrorsNameTheirLine) {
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
            ADD_FAILURE() << c.text << " prepared";
        } catch (const SQLExSyntaxError &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.text;
            EXPECT_EQ(e.GetLineNumber(), c.line) << c.text;
        }
    }
}

}  // namespace
