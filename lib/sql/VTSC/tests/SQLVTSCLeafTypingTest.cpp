// Casts of constants, parameters and column references.
#include <gtest/gtest.h>

#include <functional>

#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {

// Same means Cast returns the constant itself, Real that a real constant takes its place,
// Reinterpret that the constant becomes the operand of a cast node, and Error that Cast throws.
enum Outcome { Same, Real, Reinterpret, Error };

struct ConstCase {
    const char *what;
    // A factory rather than an object, because Cast may replace the node it is called on, so each
    // row needs a fresh heap constant.
    std::function<SQLVTSCValueExpr *()> make;
    SQLType type;
    Bool promote;
    Outcome outcome;
    const char *error;
};

// The promote flag matters for an integer asked to be REAL: with promote the integer constant 3 is
// kept as it is, without it a real constant 3.0 is returned. String, raw, date and timestamp
// constants are refused for the foreign types tried here, while numbers can be reinterpreted as
// date or time types.
TEST(SQLVTSCConstantTyping, CastKeepsReplacesWrapsOrRefuses) {
    auto str = [] { return new SQLVTSCStringConst("ab", 2, SQLVTSCStringConst::AsIs); };
    auto integer = [] { return new SQLVTSCIntegerConst(3); };
    auto real = [] { return new SQLVTSCRealConst(1.5); };
    const ConstCase cases[] = {
        {"string as string", str, JSQL_STRING, true, Same, ""},
        {"string as int", str, JSQL_INTEGER, true, Error,
         "42T16 Type conflict on string constant. Type INTEGER expected"},
        {"raw as string", [] { return new SQLVTSCRawConst((const unsigned char *)"\1", 1); }, JSQL_STRING, true, Error,
         "42T24 Type conflict on raw constant. Type STRING expected"},
        {"date as timestamp", [] { return new SQLVTSCDateConst(1); }, JSQL_TIMESTAMP, true, Error,
         "42T17 Type conflict on date constant. Type TIMESTAMP expected"},
        {"timestamp as date", [] { return new SQLVTSCTimestampConst(1); }, JSQL_DATE, true, Error,
         "42T25 Type conflict on timestamp constant. Type DATE expected"},
        {"int as int", integer, JSQL_INTEGER, false, Same, ""},
        {"int as real promoted", integer, JSQL_REAL, true, Same, ""},
        {"int as real", integer, JSQL_REAL, false, Real, ""},
        {"int as date", integer, JSQL_DATE, true, Reinterpret, ""},
        {"int as interval seconds", integer, JSQL_INTERVAL_SECONDS, true, Reinterpret, ""},
        {"int as string", integer, JSQL_STRING, true, Error,
         "42T14 Type conflict on integer constant. Type STRING expected"},
        {"real as real", real, JSQL_REAL, true, Same, ""},
        {"real as timestamp", real, JSQL_TIMESTAMP, true, Reinterpret, ""},
        {"real as int", real, JSQL_INTEGER, true, Error, "42T15 Type conflict on real constant. Type INTEGER expected"},
    };
    for (const ConstCase &c : cases) {
        SQLVTSCValueExpr *constant = c.make();
        // Starting from the constant keeps result valid when Cast throws, since the assignment in
        // the lambda is then skipped. This is why Error can share the check for Same.
        SQLVTSCValueExpr *result = constant;
        EXPECT_EQ(SyntaxErrorOf([&] { result = constant->Cast(c.type, c.promote); }), c.error) << c.what;
        switch (c.outcome) {
            case Same:
            case Error:
                EXPECT_EQ(result, constant) << c.what;
                break;
            case Real: {
                auto *r = dynamic_cast<SQLVTSCRealConst *>(result);
                // A failed ASSERT leaves the whole test function, so later rows would not run; the
                // check is needed because r is dereferenced next.
                ASSERT_NE(r, nullptr) << c.what;
                EXPECT_EQ(r->GetValue(), 3.0);
                break;
            }
            case Reinterpret: {
                auto *r = dynamic_cast<SQLVTSCReinterpretCast *>(result);
                ASSERT_NE(r, nullptr) << c.what;
                // The wrapper must hold the very constant that was cast, not a copy, and must
                // remember the requested type.
                EXPECT_EQ(r->GetOperand(), constant);
                EXPECT_EQ(r->GetTargetType(), c.type);
                break;
            }
        }
        // One delete serves every outcome, because result is either the constant or the node
        // returned in its place. The constant is never deleted separately.
        delete result;
    }
}

// The mask must equal the one interval type exactly, so a plain INTEGER is not offered as a
// possible type.
TEST(SQLVTSCConstantTyping, IntervalConstantsDeliverOnlyTheirType) {
    EXPECT_EQ(SQLVTSCIntervalDaysConst(1).GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_INTERVAL_DAYS));
    EXPECT_EQ(SQLVTSCIntervalSecondsConst(1).GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_INTERVAL_SECONDS));
}

// An initial type of JSQL_UNDEFINED stands for a parameter that has no type yet. The two final
// fields describe the parameter after the cast, also when the cast was refused.
struct ParamCase {
    SQLType initial;
    Bool integerAllowed;
    SQLType type;
    Bool promote;
    SQLType finalType;
    Bool finalIntegerAllowed;
    const char *error;
};

// An untyped parameter takes the requested type. A REAL one can be narrowed to INTEGER only while
// integers are allowed, and an INTEGER one asked to be REAL stays INTEGER if promote is set and is
// refused otherwise. In each accepted row the final integer flag equals promote; in each refused
// row type and flag stay as they were.
TEST(SQLVTSCParameterTyping, CastTypesTheParameter) {
    const ParamCase cases[] = {
        {JSQL_UNDEFINED, true, JSQL_STRING, false, JSQL_STRING, false, ""},
        {JSQL_UNDEFINED, false, JSQL_REAL, true, JSQL_REAL, true, ""},
        {JSQL_REAL, true, JSQL_REAL, false, JSQL_REAL, false, ""},
        {JSQL_REAL, true, JSQL_REAL, true, JSQL_REAL, true, ""},
        {JSQL_REAL, true, JSQL_INTEGER, true, JSQL_INTEGER, true, ""},
        {JSQL_REAL, true, JSQL_INTEGER, false, JSQL_INTEGER, false, ""},
        {JSQL_REAL, false, JSQL_INTEGER, true, JSQL_REAL, false,
         "42T13 Type conflict on parameter. Parameter type is REAL, type INTEGER expected"},
        {JSQL_INTEGER, true, JSQL_REAL, true, JSQL_INTEGER, true, ""},
        {JSQL_INTEGER, true, JSQL_REAL, false, JSQL_INTEGER, true,
         "42T13 Type conflict on parameter. Parameter type is INTEGER, type REAL expected"},
        {JSQL_DATE, true, JSQL_STRING, true, JSQL_DATE, true,
         "42T13 Type conflict on parameter. Parameter type is DATE, type STRING expected"},
    };
    for (const ParamCase &c : cases) {
        SQLParameter parameter;
        // Untyped rows skip SetType, so they start from the state of a newly built parameter.
        if (c.initial != JSQL_UNDEFINED) parameter.SetType(c.initial, 0, 1);
        parameter.SetIntegerAllowed(c.integerAllowed);
        SQLVTSCParameterRef ref(&parameter);
        // Cast must return the reference itself, as the type is recorded in the shared parameter
        // and not in a new node. When Cast throws, the inner check is not reached and only the
        // message is compared.
        EXPECT_EQ(SyntaxErrorOf([&] { EXPECT_EQ(ref.Cast(c.type, c.promote), &ref); }), c.error);
        EXPECT_EQ(parameter.GetType(), c.finalType) << c.initial << " to " << c.type;
        EXPECT_EQ(parameter.IntegerAllowed(), c.finalIntegerAllowed) << c.initial << " to " << c.type;
    }
}

// Promotion is requested in every row, yet a column is never converted: INTEGER passes for REAL
// and STRING for ML_STRING with the same node returned, while REAL asked to be INTEGER is refused.
TEST(SQLVTSCColumnTyping, ColumnKeepsItsType) {
    struct {
        SQLType own, asked;
        const char *error;
    } cases[] = {
        {JSQL_INTEGER, JSQL_INTEGER, ""},
        {JSQL_INTEGER, JSQL_REAL, ""},
        {JSQL_STRING, JSQL_ML_STRING, ""},
        {JSQL_REAL, JSQL_INTEGER, "42T12 Type conflict on column 'col'. Type INTEGER expected"},
        {JSQL_DATE, JSQL_TIMESTAMP, "42T12 Type conflict on column 'col'. Type TIMESTAMP expected"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<SQLVTSCValueExpr> column(MakeColumn(c.own));
        EXPECT_EQ(SyntaxErrorOf([&] { EXPECT_EQ(column->Cast(c.asked, true), column.get()); }), c.error);
    }
    // The same count of 5 gives an array depth of 1 for a multi-language column but 5 for an
    // integer column, so the elements of a multi-language text do not count as an array.
    std::unique_ptr<SQLVTSCValueExpr> ml(MakeColumn(JSQL_ML_STRING, 5));
    EXPECT_EQ(ml->GetArrayDepth(), 1);
    std::unique_ptr<SQLVTSCValueExpr> array(MakeColumn(JSQL_INTEGER, 5));
    EXPECT_EQ(array->GetArrayDepth(), 5);
}

}  // namespace
