// What the operators and functions ask of their operands' resolution: the language functions
// keep a multi-language column whole, the others read it in the data language and refuse
// combined and BLOB columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/tests/SQLVTSCResolveFixture.h"

namespace {
using namespace resolve_test;

class FunctionResolveTest : public IdentifierResolveTest {
protected:
    FunctionResolveTest() { from({"t"}); }
    // Resolves, validates and types expr (taken) as the select list does; the result or the error.
    std::string prepare(SQLVTSCValueExpr *expr, int flags = kWhole) {
        std::string error = SyntaxErrorOf([&] {
            expr = expr->MapColumnNamesToIds(&scope, &treeData, flags, nullptr, false);
            expr->ValidateArrayUsage();
            expr->ValidateTypes();
            SQLTypeSet types = expr->GetPossibleTypeSet();
            SQLType type;
            ASSERT_TRUE(types.GetTheType(type));
            expr = expr->Cast(type, true);
        });
        prepared.reset(expr);
        return error;
    }
    static SQLVTSCStringConst *en() { return new SQLVTSCStringConst("en", 2, SQLVTSCStringConst::AsIs); }
    std::unique_ptr<SQLVTSCValueExpr> prepared;
};

TEST_F(FunctionResolveTest, LanguageFunctionsKeepTheWholeValue) {
    ASSERT_EQ(prepare(new SQLVTSCMLOneLang(en(), id("text")), 0), "");
    auto *function = dynamic_cast<SQLVTSCMLOneLang *>(prepared.get());
    ASSERT_NE(function, nullptr);  // over a multi-language value the function stays
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { prepared->Log(); });
    EXPECT_EQ(trace.find("MLOneLang(", 10), std::string::npos) << trace;  // the column is not wrapped again
    EXPECT_EQ(prepare(new SQLVTSCMLCheckInLang(en(), id("text")), 0), "");
    EXPECT_NE(dynamic_cast<SQLVTSCMLCheckInLang *>(prepared.get()), nullptr);
}

TEST_F(FunctionResolveTest, LanguageFunctionErrors) {
    EXPECT_EQ(prepare(new SQLVTSCMLOneLang(en(), id("as_pair"))),
              "42I10 Combined column 'as_pair' used in function ml_one_lang");
    EXPECT_EQ(prepare(new SQLVTSCMLCheckInLang(en(), id("arr"))),
              "42I50 Array value not allowed in function ml_check_in_lang");
    EXPECT_EQ(prepare(new SQLVTSCMLLangOf(en(), id("a"))),
              "42T32 Invalid type for expression in ml_lang_of function. Expected type STRING");
    EXPECT_EQ(prepare(new SQLVTSCMLLangOf(en(), id("s"))), "");
    auto *und = dynamic_cast<SQLVTSCStringConst *>(prepared.get());
    ASSERT_NE(und, nullptr);
    EXPECT_EQ(std::string(und->GetText(), und->GetLength()), "und  ");
}

TEST_F(FunctionResolveTest, OperandsOfOtherFunctionsAreSingleValues) {
    EXPECT_EQ(prepare(new SQLVTSCFold(true, id("as_pair"))), "42I10 Combined column 'as_pair' used in function UPPER");
    EXPECT_EQ(prepare(new SQLVTSCConvertTZ(id("a"), id("as_pair"), id("s"))),
              "42I10 Combined column 'as_pair' used in function CONVERT_TZ");
    EXPECT_EQ(prepare(new SQLVTSCSubstr(id("as_pair"), new SQLVTSCIntegerConst(1), nullptr)),
              "42I10 Combined column 'as_pair' used in expression");
    EXPECT_EQ(prepare(new SQLVTSCTrim(SQL_TRIM_BOTH, id("as_pair"), id("s"))),
              "42I10 Combined column 'as_pair' used in expression");
    // BLOB columns are refused even where the statement admits them.
    EXPECT_EQ(prepare(new SQLVTSCFold(false, id("pic"))), "42I94 Unsupported use of BLOB column 'pic'");
    EXPECT_EQ(prepare(new SQLVTSCAdd(id("a"), id("pic"))), "42I94 Unsupported use of BLOB column 'pic'");
    // A multi-language operand is read in the data language, also where the statement keeps it whole.
    EXPECT_EQ(prepare(new SQLVTSCFold(true, id("text"))), "");
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { prepared->Log(); });
    EXPECT_NE(trace.find("UPPER(MLOneLang("), std::string::npos) << trace;
    EXPECT_EQ(prepare(new SQLVTSCConcatenate(id("s"), id("text"))), "");
}
}  // namespace
