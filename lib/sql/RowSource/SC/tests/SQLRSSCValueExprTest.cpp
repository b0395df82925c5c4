// Leaf expressions: sameness, reinterpret-cast ranges, nullified columns, replacement of
// column references by parameters, constant and variable expressions.
#include <gtest/gtest.h>

#include <limits>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"

using namespace rstest;

TEST(SQLRSSCValueExpr, Sameness) {
    SQLParameter p1, p2;
    SQLColumnDescriptor other("x", JSQL_STRING, TV_FALSE, 1);
    struct Case {
        const char *what;
        SQLRSSCValueExpr *a;
        SQLRSSCValueExpr *b;
        bool same;
    };
    // Sameness is about structure, not SQL equality: 'a' and 'a ' differ although they compare
    // equal, and so do 1 and 1.0. Column references match on level and column number, whatever
    // their descriptor or class; parameter references match on the parameter object, and casts
    // need the same operand and target.
    const Case cases[] = {
        {"'a' vs 'a '", Str("a"), Str("a "), false},
        {"'ab' vs 'ab'", Str("ab"), Str("ab"), true},
        {"1 vs 1", Int(1), Int(1), true},
        {"1 vs 2", Int(1), Int(2), false},
        {"1 vs 1.0", Int(1), new SQLRSSCRealConst(1.0), false},
        {"0.5 vs 0.5", new SQLRSSCRealConst(0.5), new SQLRSSCRealConst(0.5), true},
        {"0.5 vs 0.25", new SQLRSSCRealConst(0.5), new SQLRSSCRealConst(0.25), false},
        {"date 7 vs 7", new SQLRSSCDateConst(7), new SQLRSSCDateConst(7), true},
        {"ts 7 vs 8", new SQLRSSCTimestampConst(7), new SQLRSSCTimestampConst(8), false},
        {"raw", new SQLRSSCRawConst(reinterpret_cast<const unsigned char *>("\1\2"), 2),
         new SQLRSSCRawConst(reinterpret_cast<const unsigned char *>("\1\2"), 2), true},
        {"col 3 vs col 3 other descriptor", Col(3), new SQLRSSCColumnRef(0, 3, &other), true},
        {"col 3 vs compnr col 3", Col(3), new SQLRSSCCompnrColumnRef(0, 3, &other), true},
        {"col 3 level 0 vs -1", Col(3), new SQLRSSCColumnRef(-1, 3, &other), false},
        {"param p1 vs p1", new SQLRSSCParameterRef(&p1), new SQLRSSCCompnrParameterRef(&p1), true},
        {"param p1 vs p2", new SQLRSSCParameterRef(&p1), new SQLRSSCParameterRef(&p2), false},
        {"cast(1) vs cast(1)", new SQLRSSCReinterpretCast(Int(1), JSQL_DATE),
         new SQLRSSCReinterpretCast(Int(1), JSQL_DATE), true},
        {"cast date vs timestamp", new SQLRSSCReinterpretCast(Int(1), JSQL_DATE),
         new SQLRSSCReinterpretCast(Int(1), JSQL_TIMESTAMP), false},
        {"col vs int", Col(1), Int(1), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a->IsSameValueExpr(c.b), c.same) << c.what;
        // The relation must be symmetric, which matters most where the two sides are of different
        // classes.
        EXPECT_EQ(c.b->IsSameValueExpr(c.a), c.same) << c.what << " (reversed)";
        delete c.a;
        delete c.b;
    }
}

TEST(SQLRSSCValueExpr, ReinterpretCastRanges) {
    struct Case {
        // Held as a double for both kinds of operand; when real is false it is narrowed to int
        // before use, so such cases must fit an int.
        double number;
        bool real;
        SQLType target;
        const char *state;  // null: succeeds
        long long expected;
    };
    // Fractions are cut toward zero: 3.9 gives 3 and -7.9 gives -7. For a DATE 3652059 is the last
    // value allowed and one more is 22008, while negative values pass down to INT32_MIN. REAL
    // numbers below that, NaN, and 1e300 for a timestamp give 22003, but 2147483648 as
    // INTERVAL_DAYS gives 22008.
    const Case cases[] = {
        {3.9, true, JSQL_DATE, nullptr, 3},
        {86400.7, true, JSQL_INTERVAL_SECONDS, nullptr, 86400},
        {3652059, false, JSQL_DATE, nullptr, 3652059},
        {3652060, false, JSQL_DATE, "22008", 0},
        {-1, false, JSQL_DATE, nullptr, -1},
        {-2147483648.0, true, JSQL_DATE, nullptr, INT32_MIN},
        {-2147483649.0, true, JSQL_DATE, "22003", 0},
        {2147483647.0, true, JSQL_INTERVAL_DAYS, nullptr, 2147483647},
        {2147483648.0, true, JSQL_INTERVAL_DAYS, "22008", 0},
        {-2147483649.0, true, JSQL_INTERVAL_DAYS, "22003", 0},
        {-7.9, true, JSQL_TIMESTAMP, nullptr, -7},
        {1e300, true, JSQL_TIMESTAMP, "22003", 0},
        {std::numeric_limits<double>::quiet_NaN(), true, JSQL_INTERVAL_SECONDS, "22003", 0},
    };
    for (const Case &c : cases) {
        SQLRSSCValueExpr *operand =
            c.real ? static_cast<SQLRSSCValueExpr *>(new SQLRSSCRealConst(c.number)) : Int(static_cast<int>(c.number));
        SQLRSSCReinterpretCast cast(operand, c.target);
        SQLRSPrepareContext context;
        // Prepare returns the store that Evaluate later fills, so the pointer is fetched once and
        // read only after evaluation.
        const SQLValueStore *result = cast.Prepare(&context);
        try {
            cast.Evaluate();
            // Getting this far means nothing was thrown, so a case that names a state has failed.
            EXPECT_EQ(c.state, nullptr) << c.number;
            EXPECT_EQ(result->type, c.target);
            // TIMESTAMP and INTERVAL_SECONDS results are in the store's l member, DATE and
            // INTERVAL_DAYS in i; reading the other one would compare the wrong field.
            const long long got =
                c.target == JSQL_TIMESTAMP || c.target == JSQL_INTERVAL_SECONDS ? result->value.l : result->value.i;
            EXPECT_EQ(got, c.expected) << c.number;
        } catch (const SQLException &e) {
            // ASSERT rather than EXPECT: it leaves the test before a null state reaches the string
            // comparison.
            ASSERT_NE(c.state, nullptr) << c.number << " threw " << e.GetSQLState();
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.number;
        }
    }
}

TEST(SQLRSSCValueExpr, ReinterpretCastOfNullIsNullWithoutRangeCheck) {
    SQLRSSCReinterpretCast cast(Null(), JSQL_DATE);
    SQLRSPrepareContext context;
    const SQLValueStore *result = cast.Prepare(&context);
    cast.Evaluate();
    EXPECT_TRUE(result->IsNull());
}

TEST(SQLRSSCValueExpr, NullValueOnNullifiedColumns) {
    IntervalList nullified;
    // Both ends belong to the interval: columns 3 and 5 count as nullified, 6 does not.
    nullified.Append(Interval<int>(3, 5));
    SQLColumnDescriptor array("a", JSQL_STRING, TV_TRUE, 3);
    struct Case {
        SQLRSSCValueExpr *e;
        SQLTruthValue expected;
    };
    // TRUE means the expression is sure to be NULL once those columns are. An array column gives
    // FALSE, as it becomes an array of NULLs and not NULL itself. A column outside the interval or
    // of another level gives UNKNOWN, and a cast answers as its operand does.
    const Case cases[] = {{Col(5), TV_TRUE},
                          {Col(6), TV_UNKNOWN},
                          {new SQLRSSCColumnRef(0, 4, &array), TV_FALSE},
                          {new SQLRSSCColumnRef(-1, 4, &array), TV_UNKNOWN},
                          {Int(1), TV_FALSE},
                          {Null(), TV_UNKNOWN},
                          {new SQLRSSCReinterpretCast(Col(3), JSQL_DATE), TV_TRUE}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.e->NullValueOnNullifiedCols(0, &nullified), c.expected);
        delete c.e;
    }
    IntervalList none;
    SQLColumnDescriptor scalar = IntColumn();
    SQLRSSCColumnRef scalarFour(0, 4, &scalar);
    EXPECT_EQ(scalarFour.NullValueOnNullifiedCols(0, &none), TV_UNKNOWN);
    // The first argument shifts the level: asking for 1 does not concern a column of level 0, but
    // below it does concern one of level -1, since 1 + -1 is 0.
    EXPECT_EQ(scalarFour.NullValueOnNullifiedCols(1, &nullified), TV_UNKNOWN);
    SQLRSSCColumnRef outerFour(-1, 4, &scalar);
    EXPECT_EQ(outerFour.NullValueOnNullifiedCols(1, &nullified), TV_TRUE);
}

TEST(SQLRSSCValueExpr, ColumnReferencesBecomeParameters) {
    SQLParameter first, second;
    intList columns;
    // The two lists go by position: column 4 is replaced by the first parameter, column 7 by the
    // second.
    columns.Append(4);
    columns.Append(7);
    pSQLParameterList parameters;
    parameters.Append(&first);
    parameters.Append(&second);
    // The call may return another node, so the caller has to go on with the result and not with
    // the expression it started from.
    SQLRSSCValueExpr *seven = Col(7)->CRefs2ParameterRefs(0, &columns, &parameters);
    ASSERT_TRUE(seven->IsParameterRef());
    EXPECT_EQ(static_cast<SQLRSSCParameterRef *>(seven)->GetParameter(), &second);
    SQLRSSCValueExpr *eight = Col(8);
    EXPECT_EQ(eight->CRefs2ParameterRefs(0, &columns, &parameters), eight);
    const SQLColumnDescriptor d = IntColumn();
    // The column number is in the list but the level is not the one asked for, so the reference
    // must come back untouched.
    SQLRSSCValueExpr *outer = new SQLRSSCColumnRef(-1, 7, &d);
    EXPECT_EQ(outer->CRefs2ParameterRefs(0, &columns, &parameters), outer);
    SQLRSSCValueExpr *cast = new SQLRSSCReinterpretCast(Col(4), JSQL_DATE);
    // The cast stays the same node and only its operand is exchanged, which is why no column
    // reference can be collected from it afterwards.
    EXPECT_EQ(cast->CRefs2ParameterRefs(0, &columns, &parameters), cast);
    pSQLRSSCColumnRefList refs;
    cast->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    EXPECT_EQ(refs.NrElements(), 0);
    delete seven;
    delete eight;
    delete outer;
    delete cast;
}

TEST(SQLRSSCValueExpr, ParameterReferenceSeesTheValueBoundAtEachEvaluation) {
    SQLParameter p;
    p.SetType(JSQL_INTEGER, 0, 1);
    p.BindInteger(1);
    SQLRSSCParameterRef ref(&p);
    SQLRSPrepareContext context;
    // One Prepare serves both bindings: Evaluate brings the current value into the same store each
    // time.
    const SQLValueStore *v = ref.Prepare(&context);
    ref.Evaluate();
    EXPECT_EQ(v->value.i, 1);
    p.BindInteger(2);
    ref.Evaluate();
    EXPECT_EQ(v->value.i, 2);
}

TEST(SQLRSSCValueExpr, ConstantAndVariableExpressions) {
    SQLParameter p;
    struct Case {
        SQLRSSCValueExpr *e;
        bool constant;
        bool variable;
    };
    SQLColumnDescriptor d = IntColumn();
    // A parameter is neither: its value holds for one execution, so it is not variable, yet the
    // next execution may bind another, so it is not constant. Column references are variable at
    // either level.
    const Case cases[] = {{Int(1), true, false},
                          {new SQLRSSCReinterpretCast(Int(1), JSQL_DATE), true, false},
                          {new SQLRSSCParameterRef(&p), false, false},
                          {Col(0), false, true},
                          {new SQLRSSCColumnRef(-1, 0, &d), false, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.e->IsConstant(), c.constant);
        EXPECT_EQ(c.e->IsVariable(), c.variable);
        delete c.e;
    }
}

TEST(SQLRSSCValueExpr, ConstantDescriptors) {
    // The array has no terminating zero, so its size is passed along; the descriptor's length is
    // that byte count, 5.
    const unsigned char mb[] = {'a', 0x9B, 'b', 'c', 'd'};
    SQLRSSCStringConst wide(mb, sizeof mb);
    EXPECT_TRUE(wide.GetColumnDescriptor().mb);
    EXPECT_EQ(wide.GetColumnDescriptor().length, 5u);
    EXPECT_EQ(wide.GetColumnDescriptor().nullable, TV_FALSE);
    SQLParameter p;
    p.SetType(JSQL_STRING, 12, 1);
    SQLRSSCParameterRef ref(&p);
    // Fixed for an execution only, unlike a constant, and nullable, since NULL may be bound later.
    EXPECT_EQ(ref.GetColumnDescriptor().variance, SQL_VARIANCE_EXEC_FIXED);
    EXPECT_EQ(ref.GetColumnDescriptor().length, 12u);
    EXPECT_EQ(ref.GetColumnDescriptor().nullable, TV_TRUE);
}
