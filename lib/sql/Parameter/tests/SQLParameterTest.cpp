// Parameter binding rules by type, BindVS checks, nulls, ids and the trace form.
#include "sql/Parameter/SQLParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"

namespace {
// Drives parameters through their binds and compares stored type, value, length and flags with
// what the binding rules promise. Tables of cases cover the conversions and the numeric limits,
// and a fresh parameter per case keeps earlier binds from showing through. The later tests follow
// single parameters through arrays, nulls, unbinding and tracing. The trace test swaps the global
// logger and client resources and puts them back before it compares.
const unsigned char *u(const char *text) { return reinterpret_cast<const unsigned char *>(text); }
}  // namespace

TEST(SQLParameter, BindIntegerAndBindRealByParameterType) {
    struct Case {
        SQLType parameterType;
        bool integerAllowed;
        bool real;       // bind a real instead of an integer
        SQLType stored;  // JSQL_UNDEFINED: refused with QP010
    };
    const Case cases[] = {
        {JSQL_INTEGER, true, false, JSQL_INTEGER},
        {JSQL_REAL, true, false, JSQL_INTEGER},
        {JSQL_REAL, false, false, JSQL_REAL},
        {JSQL_DATE, true, false, JSQL_DATE},
        {JSQL_INTERVAL_DAYS, true, false, JSQL_INTERVAL_DAYS},
        {JSQL_TIMESTAMP, true, false, JSQL_TIMESTAMP},
        {JSQL_INTERVAL_SECONDS, true, false, JSQL_INTERVAL_SECONDS},
        {JSQL_STRING, true, false, JSQL_UNDEFINED},
        {JSQL_REAL, true, true, JSQL_REAL},
        {JSQL_INTEGER, true, true, JSQL_UNDEFINED},
        {JSQL_DATE, true, true, JSQL_DATE},
        {JSQL_TIMESTAMP, true, true, JSQL_TIMESTAMP},
        {JSQL_RAW, true, true, JSQL_UNDEFINED},
    };
    for (const auto &c : cases) {
        SQLParameter p;
        p.SetType(c.parameterType, 0, 1);
        p.SetIntegerAllowed(c.integerAllowed);
        // 7.9 and 7 are chosen so that both end as 7 in the day and second types, which shows that
        // reals are truncated and not rounded.
        auto bind = [&] { c.real ? p.BindReal(7.9) : p.BindInteger(7); };
        if (c.stored == JSQL_UNDEFINED) {
            try {
                bind();
                // FAIL returns from the test, so one missing exception ends the whole table.
                FAIL() << c.parameterType;
            } catch (const SQLExInvalidParameterType &e) {
                EXPECT_STREQ(e.GetSQLState(), "QP010");
            }
            // The refusal has to come before the flag is set.
            EXPECT_FALSE(p.HasValue());
            continue;
        }
        bind();
        EXPECT_TRUE(p.HasValue());
        EXPECT_EQ(p.GetValueStore()->type, c.stored) << c.parameterType;
        // An integer bound to a REAL parameter that disallows integers must come back as 7.0, a
        // real as 7.9.
        if (c.stored == JSQL_REAL)
            EXPECT_DOUBLE_EQ(p.GetReal(), c.real ? 7.9 : 7.0);
        else if (c.stored == JSQL_TIMESTAMP || c.stored == JSQL_INTERVAL_SECONDS)
            EXPECT_EQ(p.GetTimestamp(), 7);
        else
            EXPECT_EQ(p.GetInteger(), 7);
    }
}

// A real that no day or second count can hold is refused, not truncated into nonsense.
TEST(SQLParameter, RealOutsideTheRangeOfADayOrSecondCountIsRefused) {
    struct Case {
        SQLType parameterType;
        double value;
        bool accepted;
    };
    // The day rows sit on the edges of int: 2147483647.9 still truncates to the largest int, while
    // 2147483648.0 is one too many. For seconds the limit is 2^63, about 9.22e18, so 9.2e18 passes
    // and 9.3e18 does not.
    const Case cases[] = {
        {JSQL_DATE, 2147483647.9, true},
        {JSQL_DATE, -2147483648.9, true},
        {JSQL_DATE, 2147483648.0, false},
        {JSQL_INTERVAL_DAYS, -2147483649.0, false},
        {JSQL_DATE, 1e20, false},
        {JSQL_INTERVAL_DAYS, std::nan(""), false},
        {JSQL_TIMESTAMP, 9.2e18, true},
        {JSQL_TIMESTAMP, 9.3e18, false},
        {JSQL_INTERVAL_SECONDS, -9.3e18, false},
        {JSQL_INTERVAL_SECONDS, HUGE_VAL, false},
    };
    for (const auto &c : cases) {
        SQLParameter p;
        p.SetType(c.parameterType, 0, 1);
        if (c.accepted) {
            p.BindReal(c.value);
            EXPECT_TRUE(p.HasValue()) << c.value;
            continue;
        }
        try {
            p.BindReal(c.value);
            // Records the failure without returning, so the remaining rows still run.
            ADD_FAILURE() << c.value;
        } catch (const SQLException &e) {
            // Caught as the base class, so state and error number are what identify the overflow.
            EXPECT_STREQ(e.GetSQLState(), "22008") << c.value;
            EXPECT_EQ(e.GetKFXError(), 205);
        }
        EXPECT_FALSE(p.HasValue()) << c.value;
    }
}

TEST(SQLParameter, TypedBindsOnlyForTheirOwnType) {
    const std::function<void(SQLParameter &)> binds[] = {
        [](SQLParameter &p) { p.BindString(u("abc"), 3); },
        [](SQLParameter &p) { p.BindRaw(u("\x01"), 1); },
        [](SQLParameter &p) { p.BindDate(10); },
        [](SQLParameter &p) { p.BindTimestamp(11); },
        [](SQLParameter &p) { p.BindIntervalDays(12); },
        [](SQLParameter &p) { p.BindIntervalSeconds(13); },
    };
    // Parallel to binds: entry b is the one type that binds[b] accepts, so both arrays must change
    // together.
    const SQLType owners[] = {JSQL_STRING,    JSQL_RAW,           JSQL_DATE,
                              JSQL_TIMESTAMP, JSQL_INTERVAL_DAYS, JSQL_INTERVAL_SECONDS};
    for (int b = 0; b < 6; ++b) {
        // Tries all 36 pairs of bind and type; the 6 matching ones succeed and the other 30 throw.
        for (SQLType t : owners) {
            SQLParameter p;
            p.SetType(t, 0, 1);
            if (t == owners[b]) {
                binds[b](p);
                EXPECT_TRUE(p.HasValue());
                EXPECT_EQ(p.GetValueStore()->type, t);
            } else {
                EXPECT_THROW(binds[b](p), SQLExInvalidParameterType) << b << " " << t;
            }
        }
    }
    SQLParameter s;
    s.SetType(JSQL_STRING, 10, 1);
    // The declared 10 gives way to the actual length 5.
    s.BindString(u("hello"), 5);
    EXPECT_EQ(s.GetLength(), 5u);
    const unsigned char *text;
    unsigned length;
    s.GetString(text, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(text), length), "hello");
}

TEST(SQLParameter, ZeroLengthRawIsRefused) {
    SQLParameter p;
    // The type has to be RAW, or the type check would throw first and the length check would not
    // be reached.
    p.SetType(JSQL_RAW, 0, 1);
    try {
        p.BindRaw(u(""), 0);
        FAIL();
    } catch (const SQLExZeroLengthRawBound &e) {
        EXPECT_STREQ(e.GetSQLState(), "QP011");
        EXPECT_EQ(e.GetKFXError(), 316);
    }
}

TEST(SQLParameter, BindVS) {
    SQLParameter p;
    p.SetType(JSQL_INTEGER, 0, 3);
    SQLValueStore two;
    two.SetDimension(2);
    two.Element(0).SetInteger(1);
    two.Element(1).SetInteger(2);
    // Two elements against dimension 3: the integer type fits, so the count alone causes the
    // refusal.
    EXPECT_THROW(p.BindVS(&two), SQLExInvalidParameterType);
    SQLValueStore three;
    three.SetDimension(3);
    for (int i = 0; i < 3; ++i) three.Element(i).SetInteger(i);
    p.BindVS(&three);
    EXPECT_TRUE(p.HasValue());
    // IsNull looks at the array as a whole, which is not null.
    EXPECT_FALSE(p.IsNull());
    EXPECT_EQ(p.GetValueStore()->ElementCount(), 3);

    SQLParameter r;
    r.SetType(JSQL_REAL, 0, 1);
    SQLValueStore integer;
    integer.SetInteger(5);
    // The store keeps the integer 5 and GetReal converts it on reading.
    r.BindVS(&integer);
    EXPECT_EQ(r.GetReal(), 5.0);
    SQLValueStore text;
    text.SetString(u("x"), 1);
    // Refused before anything is copied, so r still holds 5 at this point.
    EXPECT_THROW(r.BindVS(&text), SQLExInvalidParameterType);

    // A null value binds whatever its type and leaves the parameter without a value.
    text.SetNull();
    r.BindVS(&text);
    EXPECT_FALSE(r.HasValue());
    // True because the null store has replaced the 5 bound earlier.
    EXPECT_TRUE(r.IsNull());

    SQLParameter ml;
    ml.SetType(JSQL_ML_STRING, 0, 1);
    SQLValueStore abc;
    abc.SetString(u("abc"), 3);
    // A plain string is accepted for JSQL_ML_STRING, and the parameter takes over its length.
    ml.BindVS(&abc);
    EXPECT_EQ(ml.GetLength(), 3u);

    SQLValueStore empty;
    empty.SetDimension(0);
    // An array without elements is refused before its first element is read.
    EXPECT_THROW(p.BindVS(&empty), SQLExInvalidParameterType);
}

TEST(SQLParameter, NullUnbindCopyAndIds) {
    SQLParameter a, b;
    // Holds because the two are constructed one directly after the other, with no parameter
    // created in between.
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
    a.SetType(JSQL_INTEGER, 0, 1);
    a.BindInteger(4);
    SQLValueStore copy;
    a.CopyIntoVS(&copy);
    EXPECT_EQ(copy.value.i, 4);
    // Unbind drops the flag but not the value 4, so the parameter is without a value and yet not
    // null. SetNull below changes both.
    a.Unbind();
    EXPECT_FALSE(a.HasValue());
    EXPECT_FALSE(a.IsNull());
    a.SetNull();
    EXPECT_TRUE(a.IsNull());
}

TEST(SQLParameter, IntegerAndLanguageParameters) {
    SQLLanguageParameter language;
    EXPECT_EQ(language.GetType(), JSQL_INTEGER);
    EXPECT_EQ(language.GetDimension(), 1);
    // Works without a SetType call, as the base class constructor has already fixed the type to
    // INTEGER with dimension 1.
    language.BindInteger(3);
    EXPECT_EQ(language.GetInteger(), 3);
    EXPECT_FALSE(language.GetUsageIndicator());
    language.SetUsageIndicator();
    EXPECT_TRUE(language.GetUsageIndicator());
    language.ClearUsageIndicator();
    EXPECT_FALSE(language.GetUsageIndicator());
}

TEST(SQLParameter, TraceForm) {
    // Kept for restoring: the logger below is local, and the global pointer must not outlive it.
    SQLLogger *previous = SQLLogger::_instance;
    SQLRuntime::ClientResources().kelo_sql_trace = 0x400;
    SQLLogger logger;
    SQLLogger::SetInstance(&logger);
    SQLParameter p;
    p.SetType(JSQL_STRING, 0, 1);
    p.BindString(u("ab"), 2);
    // Capturing starts just before Log, so the text holds only what that call writes to stderr.
    testing::internal::CaptureStderr();
    p.Log();
    const std::string text = testing::internal::GetCapturedStderr();
    SQLLogger::SetInstance(previous);
    // Goes back to default-constructed values, not to values saved beforehand.
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    // The id is read from p because it depends on how many parameters earlier tests created.
    EXPECT_EQ(text, "Parameter(id=" + std::to_string(p.GetId()) + ",Str(2):'ab',JSQL_STRING,strLength=2)");
}
