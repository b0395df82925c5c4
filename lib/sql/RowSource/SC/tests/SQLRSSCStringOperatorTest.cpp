// ||, array indexing, SUBSTR and TRIM: the edge cases, four-byte characters, descriptors,
// costs, sameness and traces.
#include <gtest/gtest.h>

#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"

using namespace rstest;

namespace {
// The length is taken with strlen, so a raw constant made here cannot contain a zero byte.
SQLRSSCValueExpr *Raw(const char *s) {
    return new SQLRSSCRawConst(reinterpret_cast<const unsigned char *>(s), static_cast<unsigned>(std::strlen(s)));
}
// Preparing this node works and evaluating it throws. Put in the place of an operand, it proves
// that the operator did not evaluate that operand.
SQLRSSCValueExpr *Explodes() { return new SQLRSSCReinterpretCast(new SQLRSSCRealConst(1e300), JSQL_DATE); }
// SUBSTR and TRIM take their operands as RefPtr, while || and indexing take plain pointers.
RefPtr<SQLRSSCValueExpr> P(SQLRSSCValueExpr *e) { return RefPtr<SQLRSSCValueExpr>(e); }

// A missing l gives an empty RefPtr, meaning no length was written. This differs from NUL(), which
// gives a length that is NULL and makes the result NULL.
ExprMaker substr(std::function<SQLRSSCValueExpr *()> s, std::function<SQLRSSCValueExpr *()> b,
                 std::function<SQLRSSCValueExpr *()> l = nullptr) {
    return [=] { return new SQLRSSCSubstr(P(s()), P(b()), l ? P(l()) : RefPtr<SQLRSSCValueExpr>()); };
}
// In the same way a null c means that no trim character was given, and blanks are trimmed.
ExprMaker trim(SQLTrimSpec spec, std::function<SQLRSSCValueExpr *()> c, std::function<SQLRSSCValueExpr *()> s) {
    return [=] { return new SQLRSSCTrim(spec, c ? P(c()) : RefPtr<SQLRSSCValueExpr>(), P(s())); };
}
// These short helpers return makers and not nodes, so each run builds fresh operands for its
// operator. Only the pointer is captured, which suits literals; the cases with four-byte text use
// their own lambdas that hold a copy of the string.
auto S(const char *v) {
    return [v] { return Str(v); };
}
auto X(const char *v) {
    return [v] { return Raw(v); };
}
auto I(int v) {
    return [v] { return Int(v); };
}
auto NUL() {
    return [] { return Null(); };
}
auto BOOM() {
    return [] { return Explodes(); };
}

// A table whose column 0 is an INTEGER array of three elements, the second NULL.
std::shared_ptr<SQLMemTable> arrays() {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {SQLColumnDescriptor("arr", JSQL_INTEGER, TV_TRUE, 3)};
    t->AddRow([](SQLValueStore *v) {
        v[0].SetDimension(3);
        v[0].Element(0).SetInteger(10);
        v[0].Element(1).SetNull();
        v[0].Element(2).SetInteger(30);
    });
    return t;
}
// Only the index varies; the array is always column 0 of the table above.
ExprMaker index(std::function<SQLRSSCValueExpr *()> i) {
    return [=] { return new SQLRSSCIndexing(new SQLRSSCColumnRef(0, 0, &arrays()->columns[0]), i()); };
}
}  // namespace

// Operands are evaluated from the left and the first NULL ends the work. NULL||boom is therefore
// NULL and not an error, and a NULL start hides the length of -1 that would otherwise raise 309.
// TRIM is different in order: its source comes before the character.
TEST(SQLRSSCStringOperators, EdgeCases) {
    // The lead byte 9B claims the three bytes after it. In 9B 01 01 it finds only two and takes
    // them all, so trimming 01 from the end removes nothing, because those bytes are part of one
    // character.
    const std::string euro = "\x9B\x01\x02\x03";  // one four-byte character
    // This is 4 + 1 + 4 + 4 = 13 bytes. SUBSTR counts bytes, so start 2 and length 3 give 01 02 03
    // out of the first character. TRIM counts characters, so it removes the whole ones at both
    // ends and leaves a.
    const std::string e2 = euro + "a" + euro + euro;
    struct Case {
        const char *what;
        ExprMaker make;
        std::string expected;
    };
    // SUBSTR takes the positions from start to start + length - 1 and keeps those that exist.
    // Start 0 with length 3 covers 0, 1 and 2 and gives ab; start -1 covers -1, 0 and 1 and gives
    // a. Start -5 with length 2147483647 still reaches past the end and gives the whole string.
    // Two operands of 2147483647 add up to more than a signed 32-bit integer holds, so a sum that
    // wrapped around could give text instead of the empty string.
    const Case cases[] = {
        {"'ab'||'cd'", [] { return new SQLRSSCConcatenate(Str("ab"), Str("cd")); }, "S:abcd"},
        {"raw||raw", [] { return new SQLRSSCConcatenate(Raw("ab"), Raw("c")); }, "X:abc"},
        {"'ab'||NULL", [] { return new SQLRSSCConcatenate(Str("ab"), Null()); }, "N"},
        {"NULL||boom", [] { return new SQLRSSCConcatenate(Null(), Explodes()); }, "N"},
        {"substr 3", substr(S("abcdef"), I(3)), "S:cdef"},
        {"substr 3,2", substr(S("abcdef"), I(3), I(2)), "S:cd"},
        {"substr 0,3", substr(S("abcdef"), I(0), I(3)), "S:ab"},
        {"substr -1,3", substr(S("abcdef"), I(-1), I(3)), "S:a"},
        {"substr 7", substr(S("abcdef"), I(7)), "S:"},
        {"substr 5,10", substr(S("abcdef"), I(5), I(10)), "S:ef"},
        {"substr 2,0 of raw", substr(X("abcdef"), I(2), I(0)), "X:"},
        {"substr 2,-1", substr(S("abcdef"), I(2), I(-1)), "E:22011/309"},
        {"substr raw beyond its end is a STRING", substr(X("ab"), I(3)), "S:"},
        {"substr of raw", substr(X("abc"), I(2)), "X:bc"},
        {"null start skips a negative length", substr(S("abc"), NUL(), I(-1)), "N"},
        {"null source skips the rest", substr(NUL(), BOOM(), BOOM()), "N"},
        {"null length", substr(S("abc"), I(1), NUL()), "N"},
        {"start+length beyond 32 bits", substr(S("abcdef"), I(2147483647), I(2147483647)), "S:"},
        {"large length", substr(S("abcdef"), I(-5), I(2147483647)), "S:abcdef"},
        {"bytes cut a four-byte character", substr([e2] { return Str(e2.c_str()); }, I(2), I(3)),
         "S:" + euro.substr(1, 3)},
        {"trim both", trim(SQL_TRIM_BOTH, nullptr, S("  ab  ")), "S:ab"},
        {"trim leading", trim(SQL_TRIM_LEADING, nullptr, S("  ab  ")), "S:ab  "},
        {"trim trailing x", trim(SQL_TRIM_TRAILING, S("x"), S("xxaxx")), "S:xxa"},
        {"trim all", trim(SQL_TRIM_BOTH, S("x"), S("xxx")), "S:"},
        {"trim empty source", trim(SQL_TRIM_BOTH, nullptr, S("")), "S:"},
        {"trim two characters", trim(SQL_TRIM_BOTH, S("xy"), S("xxa")), "E:22027/317"},
        {"trim empty character", trim(SQL_TRIM_BOTH, S(""), S("xxa")), "E:22027/317"},
        {"trim a four-byte character",
         trim(
             SQL_TRIM_BOTH, [euro] { return Str(euro.c_str()); }, [e2] { return Str(e2.c_str()); }),
         "S:a"},
        {"a lead at the end is the rest", trim(SQL_TRIM_BOTH, S("\x9B"), S("a\x9B")), "S:a"},
        {"a truncated character is one to the end", trim(SQL_TRIM_TRAILING, S("\x01"), S("\x9B\x01\x01")),
         "S:\x9B\x01\x01"},
        {"trim null source", trim(SQL_TRIM_BOTH, BOOM(), NUL()), "N"},
        {"trim null character", trim(SQL_TRIM_BOTH, NUL(), S("a")), "N"},
        {"index 1", index(I(1)), "I:10"},
        {"index 3", index(I(3)), "I:30"},
        {"null element", index(I(2)), "N"},
        {"index 0", index(I(0)), "E:QP999/308"},
        {"index -1", index(I(-1)), "E:QP999/308"},
        {"index 4", index(I(4)), "E:QP999/308"},
        {"null index", index(NUL()), "N"},
    };
    // The array table is passed to all cases, though only the index cases read it. An error is
    // compared as text, SQLSTATE and number, so it fits the same column as a value.
    for (const Case &c : cases) EXPECT_EQ(Value(c.make, arrays()), c.expected) << c.what;
}

TEST(SQLRSSCStringOperators, IndexBelowOneFailsBeforeTheArrayIsRead) {
    // Evaluating the array operand would raise its own error, so seeing 308 proves that the index
    // was checked first. The upper bound cannot be checked this early, as it depends on the
    // array's dimension.
    SQLRSSCIndexing node(Explodes(), Int(0));
    SQLRSPrepareContext context;
    // Prepare stands outside the try block, because a bad index must be reported by Evaluate and
    // not here.
    node.Prepare(&context);
    try {
        node.Evaluate();
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 308);
    }
}

TEST(SQLRSSCStringOperators, Descriptors) {
    SQLColumnDescriptor ten("", JSQL_STRING, 10, false, SQL_VARIANCE_FIXED, TV_FALSE, 1);
    SQLColumnDescriptor any("", JSQL_STRING, 0xFFFFFFFFu, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    SQLRSSCConcatenate bounded(new SQLRSSCColumnRef(0, 0, &ten), new SQLRSSCColumnRef(0, 1, &ten));
    SQLRSSCConcatenate unbounded(new SQLRSSCColumnRef(0, 0, &ten), new SQLRSSCColumnRef(0, 1, &any));
    // The lengths add up, 10 + 10 = 20, and the result stays FIXED because both operands are.
    EXPECT_EQ(bounded.GetColumnDescriptor().length, 20u);
    EXPECT_EQ(bounded.GetColumnDescriptor().variance, SQL_VARIANCE_FIXED);
    // Adding 10 to 0xFFFFFFFF in 32 bits would wrap to 9, so an operand without a bound must make
    // the result unbounded. The multi-byte and nullable marks also come from the right operand
    // alone.
    EXPECT_EQ(unbounded.GetColumnDescriptor().length, 0xFFFFFFFFu);
    EXPECT_TRUE(unbounded.GetColumnDescriptor().mb);
    EXPECT_EQ(unbounded.GetColumnDescriptor().nullable, TV_TRUE);

    SQLRSSCSubstr sub(P(new SQLRSSCColumnRef(0, 0, &ten)), P(Int(1)), RefPtr<SQLRSSCValueExpr>());
    // The source's length remains as the upper limit, but the actual length depends on the start,
    // so FIXED becomes VARIABLE.
    EXPECT_EQ(sub.GetColumnDescriptor().length, 10u);
    EXPECT_EQ(sub.GetColumnDescriptor().variance, SQL_VARIANCE_VARIABLE);
    EXPECT_EQ(sub.GetColumnDescriptor().nullable, TV_FALSE);

    SQLColumnDescriptor arr("", JSQL_STRING, 5, false, SQL_VARIANCE_FIXED, TV_TRUE, 3);
    SQLRSSCIndexing idx(new SQLRSSCColumnRef(0, 4, &arr), Int(1));
    // Indexing picks one element, so depth 3 becomes 1 while the element's length of 5 is kept.
    EXPECT_EQ(idx.GetColumnDescriptor().depth, 1);
    EXPECT_EQ(idx.GetColumnDescriptor().length, 5u);
    IntervalList cols;
    // The interval 3 to 4 includes column 4, which the array is read from. The result is surely
    // NULL when those columns belong to table 0, and nothing is known when they belong to table 1.
    cols.Append(Interval<int>(3, 4));
    EXPECT_EQ(idx.NullValueOnNullifiedCols(0, &cols), TV_TRUE);
    EXPECT_EQ(idx.NullValueOnNullifiedCols(1, &cols), TV_UNKNOWN);
}

TEST(SQLRSSCStringOperators, CostsAndSameness) {
    double s = -1, o = -1;
    SQLRSSCConcatenate cat(Col(0), Col(1));
    cat.Cost(s, o);
    EXPECT_EQ(o, 12);
    SQLRSSCSubstr a(P(Col(0)), P(Int(1)), RefPtr<SQLRSSCValueExpr>()),
        b(P(Col(0)), P(Int(1)), RefPtr<SQLRSSCValueExpr>()), c(P(Col(0)), P(Int(1)), P(Int(2)));
    a.Cost(s, o);
    EXPECT_EQ(o, 12);
    EXPECT_TRUE(a.IsSameValueExpr(&b));
    // The comparison is made both ways because the length is missing on one side only, and either
    // node may be the one asked.
    EXPECT_FALSE(a.IsSameValueExpr(&c));
    EXPECT_FALSE(c.IsSameValueExpr(&a));
    SQLRSSCTrim t1(SQL_TRIM_BOTH, RefPtr<SQLRSSCValueExpr>(), P(Col(0))),
        t2(SQL_TRIM_BOTH, RefPtr<SQLRSSCValueExpr>(), P(Col(0)));
    // TRIM counts as the same only when compared with itself; t2 is built from equal operands and
    // still differs.
    EXPECT_TRUE(t1.IsSameValueExpr(&t1));
    EXPECT_FALSE(t1.IsSameValueExpr(&t2));
}

TEST(SQLRSSCStringOperators, Traces) {
    TraceCapture capture(SQLLogger::Tree::Rs);
    SQLRSSCSubstr sub(P(Str("ab")), P(Int(1)), RefPtr<SQLRSSCValueExpr>());
    SQLRSSCTrim tr(SQL_TRIM_LEADING, RefPtr<SQLRSSCValueExpr>(), P(Str("ab")));
    // The trace ends at the closing bracket without a line break, so the test adds one after each
    // node to keep the two apart.
    sub.Log();
    *SQLLogger::Instance() << endl;
    tr.Log();
    *SQLLogger::Instance() << endl;
    EXPECT_EQ(capture.Text(),
              "Substr(\n   expr: StringConst(Str(2):'ab')\n   start: IntegerConst(Int:1)\n   length unspecified\n)\n"
              "Trim(\n   spec: LEADING\n   character unspecified\n   source: StringConst(Str(2):'ab')\n)\n");
}
