// The operators' derived and cast rules as tables of operand types and wanted results.
#include <gtest/gtest.h>

#include <functional>

#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {

using Maker = std::function<SQLVTSCValueExpr *(SQLVTSCValueExpr *, SQLVTSCValueExpr *)>;

// The case tables keep a pointer to one of these makers, so a row names its operator while the
// loop builds a fresh node for it. The loops free just the resulting expression and leave the
// operands to it.
const Maker kAdd = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCAdd(l, r); };
const Maker kSub = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCSubtract(l, r); };
const Maker kMul = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCMultiply(l, r); };
const Maker kDiv = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCDivide(l, r); };
const Maker kMod = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCModulo(l, r); };
const Maker kCat = [](SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) { return new SQLVTSCConcatenate(l, r); };

// One row: the types of two columns and either the types the operator can deliver or the error.
// The rows with an error carry 0 as types, which is not compared.
struct DerivedCase {
    const char *what;
    const Maker *op;
    SQLType left, right;
    uint32_t types;     // expected possible types, when no error
    const char *error;  // expected "STATE message", or ""
};

// Typing from the operands upwards, with no wanted type given. The order of the operands counts:
// date - date gives days, but days - date is refused. The operator counts too: two integers give
// REAL under '/' and INTEGER under '\'.
TEST(SQLVTSCArithmeticTyping, DerivedRulesGiveThePossibleTypes) {
    const DerivedCase cases[] = {
        {"int + int", &kAdd, JSQL_INTEGER, JSQL_INTEGER, JSQL_INTEGER, ""},
        {"int + real", &kAdd, JSQL_INTEGER, JSQL_REAL, JSQL_REAL, ""},
        {"date + days", &kAdd, JSQL_DATE, JSQL_INTERVAL_DAYS, JSQL_DATE, ""},
        {"seconds + timestamp", &kAdd, JSQL_INTERVAL_SECONDS, JSQL_TIMESTAMP, JSQL_TIMESTAMP, ""},
        {"date + date", &kAdd, JSQL_DATE, JSQL_DATE, 0, "42T08 Incorrect operand types for operator '+'"},
        {"date - date", &kSub, JSQL_DATE, JSQL_DATE, JSQL_INTERVAL_DAYS, ""},
        {"timestamp - timestamp", &kSub, JSQL_TIMESTAMP, JSQL_TIMESTAMP, JSQL_INTERVAL_SECONDS, ""},
        {"days - date", &kSub, JSQL_INTERVAL_DAYS, JSQL_DATE, 0, "42T08 Incorrect operand types for operator '-'"},
        {"int * days", &kMul, JSQL_INTEGER, JSQL_INTERVAL_DAYS, JSQL_INTERVAL_DAYS, ""},
        {"real * days", &kMul, JSQL_REAL, JSQL_INTERVAL_DAYS, 0, "42T08 Incorrect operand types for operator '*'"},
        {"int / int", &kDiv, JSQL_INTEGER, JSQL_INTEGER, JSQL_REAL, ""},
        {"int \\ int", &kMod, JSQL_INTEGER, JSQL_INTEGER, JSQL_INTEGER, ""},
        {"real \\ int", &kMod, JSQL_REAL, JSQL_INTEGER, 0, "42T08 Incorrect operand types for operator '\\'"},
        {"string & string", &kCat, JSQL_STRING, JSQL_STRING, JSQL_STRING, ""},
        {"raw & raw", &kCat, JSQL_RAW, JSQL_RAW, JSQL_RAW, ""},
        {"string & int", &kCat, JSQL_STRING, JSQL_INTEGER, 0, "42T08 Incorrect operand types for operator '&'"},
    };
    for (const DerivedCase &c : cases) {
        std::unique_ptr<SQLVTSCValueExpr> op((*c.op)(MakeColumn(c.left), MakeColumn(c.right)));
        SQLTypeSet types;
        // The assignment is inside the lambda because computing the set is what raises the error.
        // When it does, types keeps its initial value, so the mask below is compared only in rows
        // that expect no error.
        EXPECT_EQ(SyntaxErrorOf([&] { types = op->GetPossibleTypeSet(); }), c.error) << c.what;
        if (!*c.error) {
            EXPECT_EQ(types.Mask(), c.types) << c.what;
        }
    }
}

// An operand: a column of a type, a fresh parameter, or the integer constant 1.
enum Operand { IntCol, RealCol, DateCol, Param, IntConst };

// Only Param uses the parameter. A row with two Param operands gets two references to the same
// SQLParameter, as "param & param" does. The reference points at the caller's object, which
// therefore has to outlive it.
SQLVTSCValueExpr *MakeOperand(Operand o, SQLParameter *parameter) {
    switch (o) {
        case IntCol:
            return MakeColumn(JSQL_INTEGER);
        case RealCol:
            return MakeColumn(JSQL_REAL);
        case DateCol:
            return MakeColumn(JSQL_DATE);
        case Param:
            return new SQLVTSCParameterRef(parameter);
        case IntConst:
            // Leaves the switch for the return below it, so that the function returns a value on
            // each path.
            break;
    }
    return new SQLVTSCIntegerConst(1);
}

struct CastCase {
    const char *what;
    const Maker *op;
    Operand left, right;
    SQLType wanted;
    // Set for "1 + 1 as date" alone: the addition stays as it is and a cast node is put on top of
    // it.
    Bool reinterpreted;     // the result is a reinterpreting cast over the operator
    // JSQL_UNDEFINED in the rows without a parameter, and in "param & param as date", where the
    // refusal must leave the parameter untyped.
    SQLType parameterType;  // what a parameter operand was typed to
    const char *error;
};

// Typing from the wanted result downwards. For a date column minus a parameter, wanting days makes
// the parameter a DATE, since date - date gives days; wanting a date makes it INTERVAL_DAYS, since
// date - days gives a date. With '\' the parameter becomes INTEGER even where REAL is wanted.
TEST(SQLVTSCArithmeticTyping, CastRulesTypeTheOperands) {
    const CastCase cases[] = {
        {"int col + param as int", &kAdd, IntCol, Param, JSQL_INTEGER, false, JSQL_INTEGER, ""},
        {"int col + param as real", &kAdd, IntCol, Param, JSQL_REAL, false, JSQL_REAL, ""},
        {"date col - param as days", &kSub, DateCol, Param, JSQL_INTERVAL_DAYS, false, JSQL_DATE, ""},
        {"date col - param as date", &kSub, DateCol, Param, JSQL_DATE, false, JSQL_INTERVAL_DAYS, ""},
        {"int col / param as real", &kDiv, IntCol, Param, JSQL_REAL, false, JSQL_REAL, ""},
        {"int col \\ param as real", &kMod, IntCol, Param, JSQL_REAL, false, JSQL_INTEGER, ""},
        {"param * int col as days", &kMul, Param, IntCol, JSQL_INTERVAL_DAYS, false, JSQL_INTERVAL_DAYS, ""},
        {"1 + 1 as date", &kAdd, IntConst, IntConst, JSQL_DATE, true, JSQL_UNDEFINED, ""},
        {"1 + 1 as string", &kAdd, IntConst, IntConst, JSQL_STRING, false, JSQL_UNDEFINED,
         "42T18 Type conflict on operator '+'. Type STRING expected"},
        {"real col + int col as int", &kAdd, RealCol, IntCol, JSQL_INTEGER, false, JSQL_UNDEFINED,
         "42T18 Type conflict on operator '+'. Type INTEGER expected"},
        {"param & param as date", &kCat, Param, Param, JSQL_DATE, false, JSQL_UNDEFINED,
         "42T18 Type conflict on operator '&'. Type DATE expected"},
    };
    for (const CastCase &c : cases) {
        // New for each row, because a cast leaves its type in the parameter and the next row must
        // start from an untyped one.
        SQLParameter parameter;
        SQLVTSCValueExpr *op = (*c.op)(MakeOperand(c.left, &parameter), MakeOperand(c.right, &parameter));
        // Preset to the operator: when Cast throws, the assignment does not happen, and the checks
        // and the delete below still need a valid node.
        SQLVTSCValueExpr *result = op;
        EXPECT_EQ(SyntaxErrorOf([&] { result = op->Cast(c.wanted, true); }), c.error) << c.what;
        auto *reinterpret = dynamic_cast<SQLVTSCReinterpretCast *>(result);
        EXPECT_EQ(reinterpret != nullptr, c.reinterpreted) << c.what;
        if (reinterpret) {
            EXPECT_EQ(reinterpret->GetOperand(), op) << c.what;
            EXPECT_EQ(reinterpret->GetTargetType(), c.wanted) << c.what;
        } else {
            // Covers a cast done in place, which returns the operator itself, and a refused cast,
            // where result was never changed.
            EXPECT_EQ(result, op) << c.what;
        }
        EXPECT_EQ(parameter.GetType(), c.parameterType) << c.what;
        // Frees the whole tree through its top node. Where a reinterpreting cast was added it owns
        // the operator, so deleting op as well would free it twice.
        delete result;
    }
}

// An INTEGER column of array depth 3 is refused as an operand, while an ML_STRING column made with
// 4 is not treated as an array. Only the array check is called, so the second pair of operand
// types is not judged here.
TEST(SQLVTSCArithmeticTyping, ArrayOperandIsRefused) {
    SQLVTSCAdd op(MakeColumn(JSQL_INTEGER, 3), MakeColumn(JSQL_INTEGER));
    EXPECT_EQ(SyntaxErrorOf([&] { op.ValidateArrayUsage(); }), "42I50 Invalid use of array value in expression");
    SQLVTSCAdd ml(MakeColumn(JSQL_ML_STRING, 4), MakeColumn(JSQL_INTEGER));
    EXPECT_EQ(SyntaxErrorOf([&] { ml.ValidateArrayUsage(); }), "");
}

}  // namespace
