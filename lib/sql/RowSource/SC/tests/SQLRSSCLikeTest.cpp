// LIKE in both forms: wild cards, escapes, anchoring, NULLs, errors at Prepare for constant
// patterns and at the row for others, the pattern cache, costs, nullified columns, trace.
#include <gtest/gtest.h>

#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"

using namespace rstest;

namespace {
// The length comes from the std::string and not from a scan for a terminator, so an empty string
// gives a constant of length 0 and the 20000 character pattern needs no extra care.
SQLRSSCValueExpr *Text(const std::string &s) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
}
// The text "NULL" stands for SQL NULL in all three operands, so those four letters cannot be
// tested as a string. A null escape pointer means that no escape operand is passed at all, while
// "NULL" passes an operand whose value is NULL. The closure copies the strings but only the
// pointer of the escape, so that buffer must outlive the maker.
CondMaker like(std::string subject, std::string pattern, const char *escape = nullptr, bool ansi = true) {
    return [=] {
        return new SQLRSSCLike(subject == "NULL" ? Null() : Text(subject), pattern == "NULL" ? Null() : Text(pattern),
                               escape ? (std::string(escape) == "NULL" ? Null() : Text(escape)) : nullptr, ansi);
    };
}
// A table of (id, unused, subject) rows and patterns in a second string column.
std::shared_ptr<SQLMemTable> patterns(const std::vector<std::pair<std::string, std::string>> &rows) {
    auto t = std::make_shared<SQLMemTable>();
    // The tests address these columns by position: Col(1) is the subject and Col(2) the pattern.
    t->columns = {IntColumn("id"), StrColumn("subject"), StrColumn("pattern")};
    int id = 0;
    for (const auto &row : rows)
        t->AddRow([&](SQLValueStore *v) {
            const std::string &s = row.first, &p = row.second;
            // Ids count up from 1 in row order, which lets the filter test tell which rows came
            // through.
            v[0].SetInteger(++id);
            v[1].SetString(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
            // Only the pattern can be NULL here; a subject "NULL" would be stored as text.
            if (p == "NULL")
                v[2].SetNull();
            else
                v[2].SetString(reinterpret_cast<const unsigned char *>(p.data()), static_cast<unsigned>(p.size()));
        });
    return t;
}
}  // namespace

TEST(SQLRSSCLike, EdgeCases) {
    // One character made of four bytes. It is declared before the cases because one of them keeps
    // its c_str() as the escape pointer.
    const std::string euro = "\x9B\x01\x02\x03";
    struct Case {
        const char *what;
        CondMaker make;
        std::string expected;
    };
    // A match must cover the whole subject: in 'abc' LIKE 'a_' the _ takes b, c is left over, and
    // the result is F. An escaped wild card is a plain character, so a!%c matches a%c but not abc.
    // The escape is measured in bytes, so one four-byte character is refused like two characters,
    // whereas _ counts it as one. A valid escape followed by an ordinary character is a different
    // error, 325 instead of 319.
    const Case cases[] = {
        {"abc like a%", like("abc", "a%"), "T"},
        {"abc like a_ covers the whole subject", like("abc", "a_"), "F"},
        {"abc like a_c", like("abc", "a_c"), "T"},
        {"a%c like a!%c escape !", like("a%c", "a!%c", "!"), "T"},
        {"abc like a!%c escape !", like("abc", "a!%c", "!"), "F"},
        {"a_c like a!_c escape !", like("a_c", "a!_c", "!"), "T"},
        {"a!c like a!!c escape !", like("a!c", "a!!c", "!"), "T"},
        {"escape of two characters", like("abc", "a%", "!!"), "E:22019/319"},
        {"escape of one four-byte character", like("abc", "a%", euro.c_str()), "E:22019/319"},
        {"empty escape", like("abc", "a%", ""), "E:22019/319"},
        {"escape before another character", like("abc", "a!bc", "!"), "E:22025/325"},
        {"NULL escape", like("abc", "a%", "NULL"), "U"},
        {"a four-byte character is one _", like("a" + euro + "c", "a_c"), "T"},
        {"regexp is anchored", like("xabcx", "abc", nullptr, false), "F"},
        {"regexp matches the whole", like("abc", "abc", nullptr, false), "T"},
        {"regexp wild card", like("abbbc", "ab*c", nullptr, false), "T"},
        {"NULL subject", like("NULL", "a%"), "U"},
        {"NULL pattern", like("abc", "NULL"), "U"},
        {"NULL regexp pattern", like("abc", "NULL", nullptr, false), "U"},
        {"a pattern too long for the area", like("a", std::string(20000, 'a')), "E:QP999/215"},
    };
    for (const Case &c : cases) EXPECT_EQ(Truth(c.make), c.expected) << c.what;
}

// Rows 1 to 3 share a%, row 4 changes to x%, row 5 is NULL and rows 6 and 7 use x% again. If the
// pattern of row 3 were still in use at row 4, xbc would give F, and a NULL that was ignored would
// give F at row 5 instead of U.
TEST(SQLRSSCLike, PatternsFromColumnsAreCompiledWhenTheyChange) {
    auto table =
        patterns({{"abc", "a%"}, {"abd", "a%"}, {"xbc", "a%"}, {"xbc", "x%"}, {"q", "NULL"}, {"q", "x%"}, {"x", "x%"}});
    auto make = [] { return new SQLRSSCLike(Col(1, StrColumn()), Col(2, StrColumn()), nullptr, true); };
    EXPECT_EQ(Truth(make, table), "T;T;F;T;U;F;T");

    // A filter passes only rows that are TRUE, so the UNKNOWN of row 5 is dropped just like the
    // FALSE of rows 3 and 6.
    auto *filter = new SQLRSFilter(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), make());
    EXPECT_EQ(RunText(filter), "I:1,S:abc,S:a%;I:2,S:abd,S:a%;I:4,S:xbc,S:x%;I:7,S:x,S:x%");
}

TEST(SQLRSSCLike, ConstantPatternCompiledAtPrepare) {
    SQLRSPrepareContext context;
    // Subject, pattern and escape are all constants, so the bad sequence !x can be found before
    // there is a row.
    SQLRSSCLike bad(Str("abc"), Str("a!x"), Str("!"), true);
    try {
        bad.Prepare(&context);
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 325);
    }
    // A Prepare that throws must not leave a half-built pattern that looks ready for use.
    EXPECT_FALSE(bad.HasCompiledPattern());
    SQLRSSCLike good(Str("abc"), Str("a%"), nullptr, true);
    good.Prepare(&context);
    EXPECT_TRUE(good.HasCompiledPattern());
    EXPECT_EQ(good.Compilations(), 1);
    // The count stays at 1 after three evaluations, which shows that rows reuse the pattern made
    // by Prepare.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(good.Evaluate(), TV_TRUE);
    EXPECT_EQ(good.Compilations(), 1);
    // A pattern from a parameter is no constant: compiled at the rows, once while it stays.
    SQLParameter p;
    p.SetType(JSQL_STRING, 10, 1);
    p.GetValueStore()->SetString(reinterpret_cast<const unsigned char *>("a%"), 2);
    // The node refers to p, which is declared earlier and so is destroyed later. The test changes
    // p between evaluations to imitate a new parameter value.
    SQLRSSCLike param(Str("abc"), new SQLRSSCParameterRef(&p), nullptr, true);
    param.Prepare(&context);
    EXPECT_FALSE(param.HasCompiledPattern());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(param.Evaluate(), TV_TRUE);
    EXPECT_EQ(param.Compilations(), 1);
    // The new text goes into the same value store and has the same length, so the change must be
    // noticed by content. 'abc' no longer matches b%, and the count goes from 1 to 2.
    p.GetValueStore()->SetString(reinterpret_cast<const unsigned char *>("b%"), 2);
    EXPECT_EQ(param.Evaluate(), TV_FALSE);
    EXPECT_EQ(param.Compilations(), 2);
    // An error at a row leaves nothing kept: the next row fails the same way.
    p.GetValueStore()->SetString(reinterpret_cast<const unsigned char *>("a!x"), 3);
    SQLRSSCLike escaped(Str("abc"), new SQLRSSCParameterRef(&p), Str("!"), true);
    escaped.Prepare(&context);
    // Both calls must throw and both are counted, giving 2: the failed pattern is tried again and
    // not remembered as already compiled.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(escaped.Evaluate(), SQLException);
    EXPECT_EQ(escaped.Compilations(), 2);
}

TEST(SQLRSSCLike, CostNullifiedColumnsAndTrace) {
    SQLRSSCLike l(Col(0, StrColumn()), Str("a%"), Str("!"), true);
    // Starting from -1 proves that Cost writes both outputs, as neither expected value is
    // negative.
    double s = -1, o = -1;
    l.Cost(s, o);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(o, 253);
    IntervalList zero, one;
    zero.Append(Interval<int>(0, 0));
    one.Append(Interval<int>(1, 1));
    // The subject is column 0, which the interval 0 to 0 nullifies, so the result can be UNKNOWN
    // but not TRUE.
    EXPECT_EQ(l.PossibleValuesOnNullifiedCols(0, &zero).Contains(TV_TRUE), false);
    EXPECT_TRUE(l.PossibleValuesOnNullifiedCols(0, &zero).Contains(TV_UNKNOWN));
    SQLRSSCLike consts(Str("a"), Str("a%"), nullptr, false);
    // No operand is a column, so nullifying column 1 cannot bring in UNKNOWN. TRUE and FALSE both
    // remain possible because the constants are not evaluated for this answer.
    const SQLTruthValueSet both = consts.PossibleValuesOnNullifiedCols(0, &one);
    EXPECT_TRUE(both.Contains(TV_TRUE) && both.Contains(TV_FALSE) && !both.Contains(TV_UNKNOWN));
    // The capture has to exist before Log writes. The last constructor argument, false, is what
    // makes the trace say regexp.
    TraceCapture capture(SQLLogger::Tree::Rs);
    consts.Log();
    EXPECT_EQ(capture.Text(), "regexp Like:\n   StringConst(Str(1):'a')StringConst(Str(2):'a%')\n");
}
