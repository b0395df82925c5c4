// Lexer tokens in both dialects, statements accepted and refused with their SQLSTATE and
// line, and trees built over a small in-test dictionary.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLKeywords.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/Statement/SQLParse.h"
#include "sql/Statement/SQLParseState.h"
#include "sql/VTNode/SQLVTCompnrSet.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Common/SQLRuntimeServices.h"
#include <cstring>
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql_yacc.hpp"

namespace {
// Checks the scanner and the parser against expected tokens and errors. The scanner tests load a
// text with sql_yySetLexBuffer and join the tokens into one string, while the parser tests run
// SQLParse through outcome(), which reduces the result to an empty string or to state, line and
// message. Names are resolved in the fixture's dictionary, which knows the tables t and u, index 1
// on t and the enum value dom.yes. The dialect travels in the shared sqlParseState for direct
// scanning and in the mode argument for parsing. Several tests parse again after a failure,
// because an error must not spoil the next statement.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const keyCols[] = {&colA, nullptr};
// The index column brings its own key list, keyCols, which is ended by a null entry and names
// column a.
const SQLDDColumn colIndex{"_index1", 1, 4, 1, 0x40, 0, keyCols};
const SQLDDColumn *const cols[] = {&colB, &colA, &colIndex};
const SQLDDTable tableT{"t", cols, 3, {nullptr, nullptr}, nullptr};
const SQLDDTable tableU{"u", cols, 3, {nullptr, nullptr}, nullptr};

class ParseTest : public testing::Test {
protected:
    ParseTest() { dictionary.Table(tableT).Table(tableU).Index("t", 1).Enum("dom.yes", 7); }
    // "" when the statement parses, else the SQLSTATE and line of the error.
    std::string outcome(const char *text, int mode = 0) {
        // Declared before the tree, so it outlives the nodes, which are deleted at the end of the
        // try block.
        SQLVTreeData data;
        try {
            std::unique_ptr<SQLVTNode> root(SQLParse(text, mode, &data));
            return root ? "" : "null";
        } catch (const SQLExSyntaxError &e) {
            // Gives, for example, "42I00@3 Unexpected token 'AND'". Exceptions of other types are
            // not caught here and reach the caller.
            return std::string(e.GetSQLState()) + "@" + std::to_string(e.GetLineNumber()) + " " +
                   e.GetMessageText()->GetString();
        }
    }
    SQLDictionaryDouble dictionary;
};

std::string tokens(const char *text, bool ansi) {
    // Direct scanning does not go through SQLParse, so the dialect has to be set in the shared
    // state by hand; 0x10 selects ANSI.
    sqlParseState.prepareMode = ansi ? 0x10 : 0;
    sql_yySetLexBuffer(text);
    std::string out;
    // Token 0 ends the loop, whether the text is used up or the scanner stops earlier, as it does
    // at "||" outside ANSI mode.
    for (int t = sql_yylex(); t != 0; t = sql_yylex()) out += std::to_string(t) + ":" + sql_yyCurrentText() + " ";
    // Put back to 0 so that a later scan starts in the native dialect.
    sqlParseState.prepareMode = 0;
    return out;
}
std::string tok(int t, const char *text) { return std::to_string(t) + ":" + text + " "; }
}  // namespace

TEST(SQLLexer, KeywordTableHasEveryWordSorted) {
    int count = 0;
    const SQLKeyword *table = SQLKeywordTable(&count);
    EXPECT_EQ(count, 116);
    // The comparison is strict, so a word entered twice fails as well as one out of order.
    for (int i = 1; i < count; ++i) EXPECT_LT(std::string(table[i - 1].word), std::string(table[i].word));
}

TEST(SQLLexer, EveryKeywordIsFoundInAnyCaseAndNothingNearIt) {
    int count = 0;
    const SQLKeyword *table = SQLKeywordTable(&count);
    for (int i = 0; i < count; ++i) {
        std::string word = table[i].word, upper = word, mixed = word;
        for (std::size_t c = 0; c < word.size(); ++c) {
            upper[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[c])));
            // Upper case at even positions only: "select" becomes "SeLeCt".
            if (c % 2 == 0) mixed[c] = upper[c];
        }
        // Compares addresses, so the lookup must return this very table entry and not just one
        // with an equal word.
        for (const std::string &spelling : {word, upper, mixed})
            EXPECT_EQ(SQLFindKeyword(spelling.data(), static_cast<unsigned>(spelling.size())), &table[i]) << spelling;
        // Near misses: one letter more, one letter less, and below a trailing byte outside ASCII.
        const std::string longer = word + "s", shorter = word.substr(0, word.size() - 1);
        for (const std::string &near : {longer, shorter, word + "\xC9"}) {
            const SQLKeyword *found = SQLFindKeyword(near.data(), static_cast<unsigned>(near.size()));
            // A shortened or lengthened keyword can itself be a keyword, so a hit is accepted if
            // its word is exactly the text looked up.
            EXPECT_TRUE(found == nullptr || found->word == near) << near;
        }
    }
    // The length is passed separately: a cut-off word, an empty one and an 18-character one that
    // merely begins like a type name must all find nothing.
    EXPECT_EQ(SQLFindKeyword("selec", 5), nullptr);
    EXPECT_EQ(SQLFindKeyword("", 0), nullptr);
    EXPECT_EQ(SQLFindKeyword("varcharacterxxxxxx", 18), nullptr);
}

TEST(SQLLexer, TokenStreamsInBothDialects) {
    // One text, its dialect, and the tokens expected in the form that tokens() prints.
    struct Case {
        const char *text;
        bool ansi;
        std::string expected;
    };
    // Several texts appear in both dialects because their meaning changes: "--" starts a comment
    // and double quotes delimit an identifier in ANSI mode only. Integers end at 2147483647; one
    // more makes a REAL_LITERAL, while leading zeros do not count. AS becomes AS_SET by looking
    // ahead, yet the text covers just "AS" and SET follows as its own token; "set1" does not
    // trigger it. A string broken by a newline falls apart into a lone quote and ordinary tokens.
    const Case cases[] = {
        {"1E5", false, tok(INTEGER_LITERAL, "1") + tok(IDENTIFIER, "E5")},
        {"2147483647", false, tok(INTEGER_LITERAL, "2147483647")},
        {"2147483648", false, tok(REAL_LITERAL, "2147483648")},
        {"00002147483647", false, tok(INTEGER_LITERAL, "00002147483647")},
        {"12345678901", false, tok(REAL_LITERAL, "12345678901")},
        {"1. .5e-3", false, tok(REAL_LITERAL, "1.") + tok(REAL_LITERAL, ".5e-3")},
        {"a || b", true, tok(IDENTIFIER, "a") + tok(CONCAT, "||") + tok(IDENTIFIER, "b")},
        {"a || b", false, tok(IDENTIFIER, "a")},
        {"a -- b", true, tok(IDENTIFIER, "a")},
        {"a -- b", false, tok(IDENTIFIER, "a") + tok('-', "-") + tok('-', "-") + tok(IDENTIFIER, "b")},
        {"interval", false, tok(IDENTIFIER, "interval")},
        {"interval", true, tok(INTERVAL, "interval")},
        {"UPPER", false, tok(IDENTIFIER, "UPPER")},
        {"ab.c$d", false, tok(DOTTED_NAME, "ab.c$") + tok(IDENTIFIER, "d")},
        {"t.date", false, tok(DOTTED_NAME, "t.date")},
        {"date.num date.numx", false, tok(DATE_NUM, "date.num") + tok(DOTTED_NAME, "date.numx")},
        {":1 :cust.name :0", false,
         tok(PARAMETER_NAME, ":1") + tok(PARAMETER_NAME, ":cust.name") + tok(':', ":") + tok(INTEGER_LITERAL, "0")},
        {"AS SET WITH", false, tok(AS_SET, "AS") + tok(SET, "SET") + tok(WITH, "WITH")},
        {"x AS set1", false, tok(IDENTIFIER, "x") + tok(AS, "AS") + tok(IDENTIFIER, "set1")},
        {"AS |x SET y", false, tok(AS_SET, "AS")},
        {"'it''s'", false, tok(STRING_LITERAL, "'it''s'")},
        {"\"q\"", true, tok(DELIMITED_IDENTIFIER, "\"q\"")},
        {"\"q\"", false, tok(STRING_LITERAL, "\"q\"")},
        {"'a\nb'", false,
         tok(UNKNOWN_CHAR, "'") + tok(IDENTIFIER, "a") + tok(IDENTIFIER, "b") + tok(UNKNOWN_CHAR, "'")},
        {"TRUE false", false, tok(INTEGER_LITERAL, "TRUE") + tok(INTEGER_LITERAL, "false")},
        // Outside quotes every byte is a character: a lead byte and the three after it too.
        {"a\x9b\xbc\x81\xe4z", false,
         tok(IDENTIFIER, "a") + tok(UNKNOWN_CHAR, "\x9b") + tok(UNKNOWN_CHAR, "\xbc") + tok(UNKNOWN_CHAR, "\x81") +
             tok(UNKNOWN_CHAR, "\xe4") + tok(IDENTIFIER, "z")},
        {"\x9b!'% '", false, tok(UNKNOWN_CHAR, "\x9b") + tok(UNKNOWN_CHAR, "!") + tok(STRING_LITERAL, "'% '")},
        {"'\x9b!'%'", false, tok(STRING_LITERAL, "'\x9b!'%'")},
    };
    for (const Case &c : cases) EXPECT_EQ(tokens(c.text, c.ansi), c.expected) << c.text;
}

TEST(SQLLexer, TokenLongerThanTheBufferIsASyntaxErrorAndTheScannerRecovers) {
    // One token of 20002 characters, quotes included.
    std::string text = "'" + std::string(20000, 'x') + "'";
    sql_yySetLexBuffer(text.c_str());
    try {
        sql_yylex();
        // Reached only if the scanner returned a token instead of throwing.
        FAIL() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I00");
    }
    // Scans a fresh text after the exception, to show that nothing of the oversized token is left
    // in the scanner.
    EXPECT_EQ(tokens("select", false), tok(SELECT, "select"));
}

TEST_F(ParseTest, StatementsAcceptedAndRefused) {
    struct Case {
        const char *text;
        // Handed to SQLParse unchanged. 0x10 is the ANSI bit that tokens() also sets; with 2, a
        // column may name a dictionary table that the FROM clause lacks, so u.b passes while x.a
        // is refused.
        int mode;
        const char *expected;  // SQLSTATE prefix, or "" for success
    };
    // Many rows come in pairs, one on each side of a rule: LIKE with ESCAPE passes in ANSI mode
    // and gives 42I82 in native mode, and REFERS TO is accepted beside AND but refused under OR
    // and NOT. The line after "@" counts from 1, so the AND on the third line reports "@3"; the
    // mode 2 row without a FROM clause reports 0. Keep both sides of a pair when changing one.
    const Case cases[] = {
        {"SELECT a FROM t WHERE a = 1 UNION SELECT b FROM u", 0, ""},
        {"SELECT a FROM t ORDER BY 1 DESC WITH RETRY REPEAT LAST ROW", 0, ""},
        {"SELECT * FROM t AS SET WITH 10 ROWS", 0, ""},
        {"SELECT * FROM t AS SET WITH 0 ROWS", 0, "QP050@1"},
        {"SELECT * FROM t AS PREPARED SET", 0, ""},
        {"SELECT * FROM t AS SET WITH :n ROWS", 0, ""},
        {"SELECT a FROM t WHERE", 0, "42I46@1"},
        {"SELECT a FROM t\nWHERE\nAND", 0, "42I00@3 Unexpected token 'AND'"},
        {"SELECT a FROM t HINT USE INDEX 1 ON t DESC AND ORDERED", 0, ""},
        {"SELECT a FROM t HINT USE INDEX 1, 2, 3, 4, 5 ON t", 0, "42I43"},
        {"SELECT a FROM t HINT ORDERED AND ORDERED", 0, "42I41"},
        {"SELECT a FROM t HINT USE INDEX 2 ON t", 0, "42I44"},
        {"SELECT a FROM t HINT USE INDEX 1 ON x", 0, "42I04"},
        {"SELECT a FROM t, t", 0, "42I01@1 Duplicate table name or alias name 't'"},
        {"SELECT a FROM t x, u x", 0, "42I01@1 Duplicate table name or alias name 'x'"},
        {"SELECT a WHERE b = 1", 0, "42I60@1 FROM clause not found where expected. Found 'WHERE' instead."},
        {"SELECT a", 0, "42I60@1 FROM clause not found where expected."},
        {"SELECT a", 2, "42I60@0 FROM clause is missing"},
        {"SELECT t.a, u.b FROM t", 2, ""},
        {"SELECT x.a FROM t", 2, "42I04"},
        {"UPDATE t SET a = b", 0, "42I00@1 Unexpected token 'b'"},
        {"UPDATE t SET a = NULL", 0, "42I00"},
        {"UPDATE t SET a = 1, b = 'x' WHERE a = 2", 0, ""},
        {"DELETE t", 0, "42I00"},
        {"DELETE FROM v", 0, "42I04@1 Unknown table 'v'"},
        {"DELETE FROM t WHERE a REFERS TO u.b", 0, "42I61"},
        {"UPDATE t SET a = 1 WHERE a REFERS TO u.b", 0, "42I62"},
        {"SELECT a FROM t WHERE a = 1 OR a REFERS TO u.b", 0, "42I15"},
        {"SELECT a FROM t WHERE NOT a REFERS TO u.b", 0, "42I16"},
        {"SELECT a FROM t WHERE a REFERS TO u.b AND a = 1", 0, ""},
        {"SELECT SUM(a) FROM t FOR UPDATE", 0, "42I57"},
        {"SELECT FOR UPDATE a FROM t", 0, ""},
        {"SELECT a FROM t WHERE EXISTS (SELECT a FROM u FOR UPDATE)", 0, "42I56"},
        {"SELECT a FROM t FOR UPDATE UNION SELECT a FROM u", 0, "42I72"},
        {"SELECT a FROM t WHERE {a, b} IN (1, 2)", 0, "42I26"},
        {"SELECT a FROM t WHERE a LIKE 'a%' ESCAPE '\\'", 0x10, ""},
        {"SELECT a FROM t WHERE a LIKE 'a%' ESCAPE '\\'", 0, "42I82"},
        {"SELECT a FROM t WHERE a ALIKE 'a%'", 0x10, "42I82"},
        {"SELECT a FROM t WHERE a LIKE 'a%' ESCAPE 'ab'", 0x10, "22019"},
        {"SELECT a(1, 2, 3) FROM t", 0, "42I00@1 Incorrect number of arguments (3) for substring operator"},
        {"SELECT CASE WHEN a = 1 THEN NULL END FROM t", 0, "42I85"},
        {"SELECT CASE WHEN a = 1 THEN NULL ELSE 2 END FROM t", 0, ""},
        {"SELECT DATE '2001-02-29' FROM t", 0, "42I24"},
        {"SELECT DATE '2001-2-3' FROM t", 0, ""},
        {"SELECT DATE '2001/02/03' FROM t", 0, "42I84"},
        {"SELECT TIMESTAMP '2001-02-03 24:00:00' FROM t", 0, "42I77"},
        {"SELECT -2147483648, - 5 FROM t", 0, ""},
        {"SELECT -(5) FROM t", 0, "42I00"},
        {"SELECT INTERVAL '5' DAY, INTERVAL - '5' SECOND FROM t", 0x10, ""},
        {"SELECT INTERVAL '-5' DAY FROM t", 0x10, "42I92"},
        {"SELECT INTERVAL 'x' DAY FROM t", 0x10, "42I92"},
        {"SELECT INTERVAL '3000000000' DAY FROM t", 0x10, "42I92"},
        {"SELECT 99999999999999999999999999 FROM t", 0, ""},
        {"SELECT ML_ONE_LANG(t.b), ML_ONE_LANG(t.b, '2') FROM t", 0, ""},
        {"SELECT UPPER(b) FROM t", 0x10, ""},
        {"SELECT CAST(a AS STRING) FROM t", 0x10, "42I00@1 STRING type not allowed in CAST"},
        {"SELECT CAST(? AS STRING), CAST(a AS CHAR(0)) FROM t", 0x10, "42I00@1 Illegal target string length 0"},
        {"UPDATE t SET a = dom.yes", 0, ""},
        {"UPDATE t SET a = dom.no", 0, "42I28"},
        {"SELECT a FROM t JOIN u ON t.a = u.a LEFT JOIN u v ON v.a = t.a", 0, ""},
        {"SELECT a FROM t JOIN t ON t.a = t.a", 0, "42I01"},
        {"SELECT d.a FROM (SELECT a FROM t) AS d", 0, ""},
        {"SELECT a FROM t WHERE a IN (SELECT a FROM u) AND a NOT BETWEEN 1 AND 2 AND b IS NOT NULL", 0, ""},
        {"SELECT a FROM t WHERE a REFERS TO u.b PATH x", 0, "42I14"},
        {"SELECT TRIM(LEADING 'x' FROM b), TRIM(b), COALESCE(a, 1, 2), EXTRACT(YEAR FROM a) FROM t", 0x10, ""},
        {"SELECT a FROM t HINT ARRAY SIZE 0", 0, "42I37"},
        {"SELECT a FROM t HINT BUFFER 0 ROWS", 0, "42I39"},
        {"SELECT a FROM t HINT 'x' AND 'y'", 0, "42I40"},
        {"SELECT ", 0, "42I46"},
        {"SELECT a FROM t WHERE a = 'x", 0, "42I00@1 Unexpected token '''"},
        // A four-byte character outside quotes is named whole (UTF-T forms, a classic one
        // whose further bytes are ASCII), also where the FROM clause was expected.
        {"SELECT a FROM t WHERE n\x9b\xbc\x81\xe4m = 1", 0, "42I00@1 Unexpected token '\x9b\xbc\x81\xe4'"},
        {"SELECT \x9b\xbc\xc1\xac FROM t", 0, "42I00@1 Unexpected token '\x9b\xbc\xc1\xac'"},
        {"SELECT a FROM t WHERE \x9b!'% = 1", 0, "42I00@1 Unexpected token '\x9b!'%'"},
        {"SELECT a \x9b\xbc\xc1\xac", 0,
         "42I60@1 FROM clause not found where expected. Found '\x9b\xbc\xc1\xac' instead."},
        // A lead byte without its three bytes is all there is to name.
        {"SELECT a FROM t WHERE \x9b\xbc", 0, "42I00@1 Unexpected token '\x9b'"},
        {"SELECT a FROM t WHERE \x9b\n\x81\xe4", 0, "42I00@1 Unexpected token '\x9b'"},
        {"SELECT \"\" FROM t", 0x10, "42I00@1 Empty identifier"},
        // The qualifier is taken before the empty name is found: it must not be lost.
        {"SELECT \"a\".\"\" FROM t", 0x10, "42I00@1 Empty identifier"},
        {"SELECT 1 FROM t ;", 0, "42I00"},
    };
    for (const Case &c : cases) {
        const std::string got = outcome(c.text, c.mode);
        // Success needs its own branch: a prefix of length 0 would match every outcome, errors
        // included.
        if (c.expected[0] == '\0') {
            EXPECT_EQ(got, "") << c.text;
        } else {
            // Compares only as many characters as the row gives, so "42I43" checks the state
            // alone, while a longer entry also fixes the line and the start of the message.
            EXPECT_EQ(got.substr(0, std::strlen(c.expected)), c.expected) << c.text << " -> " << got;
        }
    }
}

TEST_F(ParseTest, SubqueryNestingLimit) {
    // nested(1) gives "SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE a IN (1))", so depth
    // counts the subqueries inside the outer SELECT.
    auto nested = [](int depth) {
        std::string s = "SELECT a FROM t WHERE a IN ";
        for (int i = 0; i < depth; ++i) s += "(SELECT a FROM t WHERE a IN ";
        s += "(1)";
        for (int i = 0; i < depth; ++i) s += ")";
        return s;
    };
    // Nine subqueries pass and the tenth is refused, which pins the limit from both sides.
    EXPECT_EQ(outcome(nested(9).c_str()), "");
    EXPECT_EQ(outcome(nested(10).c_str()).substr(0, 5), "42I58");
}

TEST_F(ParseTest, HostileTextNeverCrashes) {
    // The parentheses are never closed, so some error must come back; which one does not matter
    // here.
    std::string deep(5000, '(');
    EXPECT_NE(outcome(("SELECT " + deep).c_str()), "");
    std::string chain = "SELECT 1";
    for (int i = 0; i < 3000; ++i) chain += "+1";
    // A chain of 3000 additions has to end in an ordinary syntax error instead of exhausting the
    // stack.
    EXPECT_EQ(outcome((chain + " FROM t").c_str()).substr(0, 5), "42I00");
    std::string many = "SELECT a FROM t WHERE a IN (";
    for (int i = 0; i < 500; ++i) many += "1,";
    // The list holds 501 values and must pass, so a long IN list is not mistaken for deep nesting.
    EXPECT_EQ(outcome((many + "1)").c_str()), "");
}

// An AND or OR list is one level however long it is; only conditions inside conditions
// make a tree deep.
TEST_F(ParseTest, DepthCountsNestingNotListLength) {
    // list(3, "AND") ends in "a = 0 AND a = 1 AND a = 2": n conditions joined by n - 1 operators.
    auto list = [](int n, const char *op) {
        std::string s = "SELECT a FROM t WHERE a = 0";
        for (int i = 1; i < n; ++i) s += std::string(" ") + op + " a = " + std::to_string(i);
        return s;
    };
    // Each NOT encloses the rest of the condition, so n of them really do nest n levels.
    auto nots = [](int n) {
        std::string s = "SELECT a FROM t WHERE ";
        for (int i = 0; i < n; ++i) s += "NOT ";
        return s + "a = 1";
    };
    EXPECT_EQ(outcome(list(1000, "AND").c_str()), "");
    EXPECT_EQ(outcome(list(1000, "OR").c_str()), "");
    EXPECT_EQ(outcome(list(20000, "AND").c_str()), "");
    // Parentheses around a list of the same kind merge into it.
    std::string grouped = "SELECT a FROM t WHERE (a = 0";
    // Odd numbers close a group and open the next, giving "(a = 0) AND (a = 1 AND a = 2) AND (a =
    // 3 AND a = 4)" and so on; the last parenthesis is added at the call below.
    for (int i = 1; i < 2000; ++i) grouped += (i % 2 ? ") AND (a = " : " AND a = ") + std::to_string(i);
    EXPECT_EQ(outcome((grouped + ")").c_str()), "");
    // OR of ANDs stays two levels.
    std::string mixed = "SELECT a FROM t WHERE a = 0";
    // Each multiple of 3 starts a new OR branch: "a = 0 AND a = 1 AND a = 2 OR a = 3 AND a = 4"
    // and so on.
    for (int i = 1; i < 2000; ++i) mixed += (i % 3 ? " AND a = " : " OR a = ") + std::to_string(i);
    EXPECT_EQ(outcome(mixed.c_str()), "");
    EXPECT_EQ(outcome(nots(900).c_str()), "");
    // The nesting limit lies between 900 and 1100 NOTs. The whole message is compared, since 42I00
    // alone would also fit an unexpected token.
    EXPECT_EQ(outcome(nots(1100).c_str()), "42I00@1 Statement too deeply nested");
}

TEST_F(ParseTest, MoreThanAHundredPendingObjectsOverflowTheObjectStack) {
    std::string call = "SELECT x(";
    // With the closing 1 the call has 151 arguments, and they wait on the object stack until the
    // call is complete.
    for (int i = 0; i < 150; ++i) call += std::to_string(i) + ",";
    call += "1) FROM t";
    SQLVTreeData data;
    // Calls SQLParse directly because the overflow is not an SQLExSyntaxError, the only type
    // outcome() turns into text.
    EXPECT_THROW(SQLParse(call.c_str(), 0, &data), StackExOverflow);
    // The next statement parses normally.
    EXPECT_EQ(outcome("SELECT COALESCE(a, b, 1) FROM t", 0x10), "");
    // Fails halfway through an argument list, when a and b have already been read.
    EXPECT_EQ(outcome("SELECT COALESCE(a, b, ) FROM t", 0x10).substr(0, 5), "42I00");
}

TEST_F(ParseTest, StatementsLongerThanTheScannerBufferAreReadWhole) {
    std::string text = "SELECT a FROM t WHERE b IN (";
    // Puts one value on each line, so the text grows far beyond a single buffer and the line
    // number can reveal a lost or repeated piece.
    for (int i = 0; i < 20000; ++i) text += "'v" + std::to_string(i) + "',\n";
    text += "'end') AND";
    EXPECT_EQ(outcome(text.c_str()), "42I46@20001 Unexpected end of statement");
    // Completes the dangling AND, so the same long text must now parse.
    text += " a = 1";
    EXPECT_EQ(outcome(text.c_str()), "");
}

TEST_F(ParseTest, EachAnonymousParameterIsItsOwn) {
    SQLVTreeData data;
    std::unique_ptr<SQLVTNode> root(SQLParse("SELECT a FROM t WHERE a = ? AND b = ? AND a = :x AND b = :x", 0, &data));
    // Each "?" counts separately and the two uses of :x count once: 1 + 1 + 1 = 3.
    EXPECT_EQ(data.NrNamedParameters(), 3);
}
