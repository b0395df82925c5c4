// The CAST matrix and the typing of CAST, EXTRACT, CONVERT_TZ, UPPER/LOWER and SUBSTR.
#include <gtest/gtest.h>

#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCCastRules.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {

// The tests check which casts are allowed, and how function nodes validate their operands and
// settle on a type. A node goes through ValidateArrayUsage, ValidateTypes, GetPossibleTypeSet and
// then Cast, though some tests call a single step directly. Cast may return the node itself, one
// of its operands or a new constant, so callers go on with the returned pointer and drop the old
// one. If a step throws, the caller still owns the node.
TEST(SQLVTSCCastRules, MatrixOfSourcesAndTargets) {
    const SQLType all[] = {JSQL_INTEGER,       JSQL_STRING,           JSQL_REAL, JSQL_DATE,     JSQL_TIMESTAMP,
                           JSQL_INTERVAL_DAYS, JSQL_INTERVAL_SECONDS, JSQL_RAW,  JSQL_ML_STRING};
    struct Row {
        SQLType target;
        // Sets of source types, one bit per type; a source in neither set is expected to be not
        // allowed.
        uint32_t ok, unsupported;
    } rows[] = {
        {JSQL_INTEGER, JSQL_INTEGER | JSQL_STRING, JSQL_REAL | JSQL_INTERVAL_DAYS | JSQL_INTERVAL_SECONDS},
        {JSQL_STRING, JSQL_INTEGER, 0xFFFF & ~static_cast<uint32_t>(JSQL_INTEGER)},
        {JSQL_REAL, JSQL_REAL, JSQL_INTEGER | JSQL_STRING},
        {JSQL_DATE, JSQL_DATE | JSQL_TIMESTAMP, JSQL_STRING},
        {JSQL_TIMESTAMP, JSQL_DATE | JSQL_TIMESTAMP, JSQL_STRING},
        {JSQL_RAW, 0, JSQL_STRING | JSQL_RAW},
        {JSQL_INTERVAL_DAYS, 0, 0},
        {JSQL_ML_STRING, 0, 0},
    };
    for (const Row &row : rows)
        for (SQLType source : all) {
            // The ok set is tested first. For target INTEGER, a STRING source is ok, REAL is only
            // in the second set and so unsupported, and DATE is in neither and so not allowed.
            SQLVTSCCastCheck expected = (row.ok & source)            ? SQL_CAST_OK
                                        : (row.unsupported & source) ? SQL_CAST_UNSUPPORTED
                                                                     : SQL_CAST_NOT_ALLOWED;
            EXPECT_EQ(SQLVTSCCheckCast(source, row.target), expected) << source << " to " << row.target;
        }
}

TEST(SQLVTSCCastTyping, CastKeepsChecksOrVanishes) {
    SQLVTSCValueExpr *cast = new SQLVTSCCast(MakeColumn(JSQL_INTEGER), JSQL_STRING, 10, false);
    EXPECT_EQ(cast->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_STRING));
    // The cast from INTEGER to VARCHAR(10) has work to do at run time, so the node stays and is
    // deleted by its own pointer.
    EXPECT_EQ(cast->Cast(JSQL_STRING, true), cast);
    delete cast;

    // Even equal types are refused when the target is VARCHAR(10); the INTEGER cast further down,
    // by contrast, simply disappears.
    SQLVTSCValueExpr *same = new SQLVTSCCast(MakeColumn(JSQL_STRING), JSQL_STRING, 10, false);
    EXPECT_EQ(SyntaxErrorOf([&] { same->Cast(JSQL_STRING, true); }),
              "42T11 Type conflict on cast expression: Cast from STRING to VARCHAR(10) not supported");
    // The error left the node in place, so it must still be deleted here.
    delete same;

    SQLVTSCValueExpr *date = new SQLVTSCCast(MakeColumn(JSQL_DATE), JSQL_INTEGER, 0, false);
    EXPECT_EQ(SyntaxErrorOf([&] { date->Cast(JSQL_INTEGER, true); }),
              "42T11 Type conflict on cast expression: Cast from DATE to INTEGER not allowed");
    delete date;

    // The parameter starts without a type. Casting it to DATE gives the parameter itself that
    // type, which leaves nothing for the cast to do, so the bare reference comes back.
    SQLParameter p;
    SQLVTSCValueExpr *ref = new SQLVTSCParameterRef(&p);
    SQLVTSCValueExpr *param = new SQLVTSCCast(ref, JSQL_DATE, 0, false);
    EXPECT_EQ(param->Cast(JSQL_DATE, true), ref);
    EXPECT_EQ(p.GetType(), JSQL_DATE);
    // Only the returned reference is deleted, since the cast around it is gone; the parameter is a
    // local and must outlive the reference.
    delete ref;

    SQLVTSCValueExpr *column = MakeColumn(JSQL_INTEGER);
    SQLVTSCValueExpr *redundant = new SQLVTSCCast(column, JSQL_INTEGER, 0, false);
    // A cast to the type the column already has returns the column, which the test then deletes in
    // place of the cast.
    EXPECT_EQ(redundant->Cast(JSQL_INTEGER, true), column);
    delete column;

    // The second argument makes the column an array. A local object will do, because validation
    // never replaces the node.
    SQLVTSCCast array(MakeColumn(JSQL_INTEGER, 4), JSQL_STRING, 10, false);
    EXPECT_EQ(SyntaxErrorOf([&] { array.ValidateArrayUsage(); }), "42I50 Array value not allowed in CAST function");
}

TEST(SQLVTSCFunctionTyping, ExtractOfADate) {
    // A DATE has no time of day, so its hour is known without reading a row and the whole function
    // becomes the constant 0.
    SQLVTSCValueExpr *hour = new SQLVTSCExtract(SQL_DTF_HOUR, MakeColumn(JSQL_DATE));
    hour->SetLineNumber(4);
    SQLVTSCValueExpr *zero = hour->Cast(JSQL_INTEGER, true);
    ASSERT_TRUE(zero->IsIntegerConst());
    EXPECT_EQ(zero->AsIntegerConst()->GetValue(), 0);
    // The constant takes over the line number of the function it replaces, so later messages can
    // still point to the right line.
    EXPECT_EQ(zero->GetLineNumber(), 4);
    delete zero;

    SQLVTSCValueExpr *year = new SQLVTSCExtract(SQL_DTF_YEAR, MakeColumn(JSQL_DATE));
    EXPECT_EQ(year->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_INTEGER));
    // The function offers INTEGER only, yet a cast to REAL is accepted and returns the same node.
    EXPECT_EQ(year->Cast(JSQL_REAL, true), year);
    delete year;

    SQLVTSCExtract text(SQL_DTF_YEAR, MakeColumn(JSQL_STRING));
    EXPECT_EQ(SyntaxErrorOf([&] { text.ValidateTypes(); }),
              "42T32 Invalid type for expression in EXTRACT function. Expected type DATE or TIMESTAMP");
}

TEST(SQLVTSCFunctionTyping, OperandChecks) {
    // All trees are built before the loop starts, and each is deleted in its own round. An empty
    // error text means that every step must succeed.
    struct {
        SQLVTSCValueExpr *expr;
        const char *error;
    } cases[] = {
        {new SQLVTSCFold(true, MakeColumn(JSQL_INTEGER)),
         "42T32 Invalid type for expression in UPPER function. Expected type STRING"},
        {new SQLVTSCFold(false, MakeColumn(JSQL_INTEGER)),
         "42T32 Invalid type for expression in LOWER function. Expected type STRING"},
        {new SQLVTSCFold(false, MakeColumn(JSQL_STRING)), ""},
        {new SQLVTSCConvertTZ(MakeColumn(JSQL_DATE), MakeColumn(JSQL_STRING), MakeColumn(JSQL_STRING)),
         "42T32 Invalid type for first operand of convert_tz function. Expected type TIMESTAMP"},
        {new SQLVTSCConvertTZ(MakeColumn(JSQL_TIMESTAMP), MakeColumn(JSQL_INTEGER), MakeColumn(JSQL_STRING)),
         "42T32 Invalid type for second operand of convert_tz function. Expected type STRING"},
        {new SQLVTSCConvertTZ(MakeColumn(JSQL_TIMESTAMP), MakeColumn(JSQL_STRING), MakeColumn(JSQL_RAW)),
         "42T32 Invalid type for third operand of convert_tz function. Expected type STRING"},
        {new SQLVTSCFold(true, MakeColumn(JSQL_STRING, 3)), "42I50 Array value not allowed in function UPPER"},
        {new SQLVTSCSubstr(MakeColumn(JSQL_INTEGER), new SQLVTSCIntegerConst(1), nullptr),
         "42T06 Invalid type for operand of substring operator. Expected type STRING or RAW"},
        {new SQLVTSCSubstr(MakeColumn(JSQL_STRING), new SQLVTSCStringConst("a", 1, SQLVTSCStringConst::AsIs), nullptr),
         "42T06 Invalid type for operand of substring operator. Expected type INTEGER"},
        {new SQLVTSCSubstr(MakeColumn(JSQL_STRING), MakeColumn(JSQL_INTEGER, 2), nullptr),
         "42I50 Array value not allowed in substring expression"},
        {new SQLVTSCSubstr(MakeColumn(JSQL_RAW), new SQLVTSCIntegerConst(1), new SQLVTSCIntegerConst(2)), ""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(SyntaxErrorOf([&] {
                      c.expr->ValidateArrayUsage();
                      c.expr->ValidateTypes();
                      SQLTypeSet types = c.expr->GetPossibleTypeSet();
                      SQLType type;
                      // A failed assertion leaves only the lambda, so the delete after the
                      // comparison still runs.
                      ASSERT_TRUE(types.GetTheType(type));
                      // The pointer is replaced only when Cast returns. After an error it still
                      // holds the old node, so the delete below fits both outcomes.
                      c.expr = c.expr->Cast(type, true);
                  }),
                  c.error);
        delete c.expr;
    }
    SQLVTSCSubstr substr(MakeColumn(JSQL_STRING), new SQLVTSCIntegerConst(1), nullptr);
    // Cast is called without the validation steps, to show that it checks the requested type
    // itself: a substring of a STRING cannot become INTEGER.
    EXPECT_EQ(SyntaxErrorOf([&] { substr.Cast(JSQL_INTEGER, true); }),
              "42T09 Type conflict on substring expression. Type INTEGER expected");
    // An element of an array has the array's type.
    SQLVTSCIndexing element(MakeColumn(JSQL_STRING, 3), new SQLVTSCIntegerConst(2));
    // Indexing a STRING array gives a STRING, so asking for INTEGER fails with the message for
    // indexing expressions.
    EXPECT_EQ(SyntaxErrorOf([&] { element.Cast(JSQL_INTEGER, true); }),
              "42T10 Type conflict on indexing expression. Type INTEGER expected");
}

}  // namespace

namespace {

TEST(SQLVTSCFunctionTyping, TrimChecksItsOperands) {
    // A null trim character stands for a TRIM that names none; it must pass the checks without
    // being read as an operand.
    struct {
        SQLVTSCValueExpr *expr;
        const char *error;
    } cases[] = {
        {new SQLVTSCTrim(SQL_TRIM_BOTH, nullptr, MakeColumn(JSQL_INTEGER)),
         "42T30 Invalid type for operand of trim operator. Expected type STRING"},
        {new SQLVTSCTrim(SQL_TRIM_LEADING, MakeColumn(JSQL_INTEGER), MakeColumn(JSQL_STRING)),
         "42T30 Invalid type for trim character in trim operator. Expected type STRING"},
        {new SQLVTSCTrim(SQL_TRIM_TRAILING, nullptr, MakeColumn(JSQL_STRING, 3)),
         "42I50 Array value not allowed in trim expression"},
        {new SQLVTSCTrim(SQL_TRIM_BOTH, new SQLVTSCStringConst("x", 1, SQLVTSCStringConst::AsIs),
                         MakeColumn(JSQL_STRING)),
         ""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(SyntaxErrorOf([&] {
                      c.expr->ValidateArrayUsage();
                      c.expr->ValidateTypes();
                      // The result is a STRING whatever is trimmed, so Cast is given that type
                      // directly instead of one picked from the set.
                      EXPECT_EQ(c.expr->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_STRING));
                      c.expr = c.expr->Cast(JSQL_STRING, true);
                  }),
                  c.error);
        delete c.expr;
    }
}

TEST(SQLVTSCFunctionTyping, LanguageFunctionsOverAPlainStringAreReplaced) {
    // Makes a new constant on each call, because every function owns its language operand and a
    // shared one would be freed more than once.
    auto language = [] { return new SQLVTSCStringConst("en", 2, SQLVTSCStringConst::AsIs); };
    SQLVTSCValueExpr *column = MakeColumn(JSQL_STRING);
    SQLVTSCValueExpr *oneLang = new SQLVTSCMLOneLang(language(), column);
    // A plain string has no languages to choose from, so the function gives way to its column, and
    // only the column is left to delete.
    EXPECT_EQ(oneLang->Cast(JSQL_STRING, true), column);
    delete column;

    SQLVTSCValueExpr *langOf = new SQLVTSCMLLangOf(language(), MakeColumn(JSQL_STRING));
    // The language of a plain string is undetermined: the answer is the constant "und", padded
    // with blanks to five characters.
    std::unique_ptr<SQLVTSCValueExpr> und(langOf->Cast(JSQL_STRING, true));
    auto *text = dynamic_cast<SQLVTSCStringConst *>(und.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetText(), text->GetLength()), "und  ");

    SQLVTSCValueExpr *check = new SQLVTSCMLCheckInLang(language(), MakeColumn(JSQL_STRING));
    // The type set has to be read before Cast, which replaces the node by the constant 0.
    EXPECT_EQ(check->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_INTEGER));
    std::unique_ptr<SQLVTSCValueExpr> zero(check->Cast(JSQL_INTEGER, true));
    ASSERT_TRUE(zero->IsIntegerConst());
    EXPECT_EQ(zero->AsIntegerConst()->GetValue(), 0);

    SQLVTSCValueExpr *whole = new SQLVTSCMLOneLang(language(), MakeColumn(JSQL_ML_STRING, 4));
    // Over a multi-language column the choice of language is real work, so the function stays
    // although the result is a plain STRING.
    EXPECT_EQ(whole->Cast(JSQL_STRING, true), whole);
    delete whole;

    SQLVTSCMLLangOf wrong(language(), MakeColumn(JSQL_INTEGER));
    EXPECT_EQ(SyntaxErrorOf([&] { wrong.ValidateTypes(); }),
              "42T32 Invalid type for expression in ml_lang_of function. Expected type STRING");
}

}  // namespace
