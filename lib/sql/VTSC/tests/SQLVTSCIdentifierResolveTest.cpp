// What an identifier resolves to: a column, the company number, a combined column, a
// multi-language column in the data language, an enumeration constant, a zero time stamp,
// an array element, or an error; and what the where-used callback is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/tests/SQLVTSCResolveFixture.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {

using namespace resolve_test;

// Table w is put before t on purpose, so that the position of a column in the joined row differs
// from its position within its own table. The line number must also survive, because the
// identifier is replaced by a new kind of node.
TEST_F(IdentifierResolveTest, PlainColumn) {
    from({"w", "t"});
    auto result = resolve("t.s", kWhole);
    ASSERT_TRUE(result->IsColumnRef());
    auto *ref = static_cast<SQLVTSCColumnRef *>(result.get());
    EXPECT_EQ(ref->GetLevel(), 0);
    // The fixture gives t an offset equal to the column count of w, and s has index 1 within t
    // when counting from 0. The expected number is therefore that offset plus 1; with t first in
    // the list it would be just 1 and a lost offset would go unnoticed.
    EXPECT_EQ(ref->GetColumn(), tables[0]->GetNumCols() + 1);
    EXPECT_EQ(ref->GetColumnDescriptor()->type, JSQL_STRING);
    EXPECT_FALSE(ref->IsCompnrColumnRef());
    EXPECT_EQ(ref->GetLineNumber(), 9);
    // A stored row time stamp is an ordinary column.
    EXPECT_TRUE(resolve("w.rcd_utc", kWhole)->IsColumnRef());
}

// No test table declares _compnr, yet it resolves to a special kind of column reference. With one
// table in the FROM list it holds exactly one generator.
TEST_F(IdentifierResolveTest, CompanyNumberColumn) {
    from({"t"});
    auto result = resolve("_compnr", kWhole);
    ASSERT_TRUE(result->IsColumnRef());
    auto *ref = static_cast<SQLVTSCColumnRef *>(result.get());
    ASSERT_TRUE(ref->IsCompnrColumnRef());
    ASSERT_EQ(ref->AsCompnrColumnRef()->GetGenerators().NrElements(), 1);
}

// The dictionary defines as_pair as the parts a and s, hence two elements, and converting it to a
// plain value yields the first part, a.
TEST_F(IdentifierResolveTest, CombinedColumn) {
    from({"t"});
    auto result = resolve("as_pair", kWhole);
    ASSERT_TRUE(result->IsPseudoColumnRef());
    // After release() the unique_ptr no longer deletes the node; from the conversion on, the test
    // holds only the returned first member.
    auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(result.release());
    EXPECT_STREQ(combined->GetName(), "as_pair");
    EXPECT_EQ(combined->NrElements(), 2);
    std::unique_ptr<SQLVTSCValueExpr> first(combined->ConvertToValueExpr());
    ASSERT_TRUE(first->IsColumnRef());
    EXPECT_STREQ(static_cast<SQLVTSCColumnRef *>(first.get())->GetColumnDescriptor()->name, "a");
    // The last argument says the name stands inside an expression. That alone turns the same name
    // and flags from a valid combined reference into an error.
    EXPECT_EQ(error("as_pair", kWhole, true), "42I10 Combined column 'as_pair' used in expression");
}

TEST_F(IdentifierResolveTest, MultiLanguageColumnReadsTheDataLanguage) {
    from({"t"});
    EXPECT_TRUE(resolve("text", kWhole)->IsColumnRef());
    // The usage indicator lives in the shared tree data, so it has to be checked before the second
    // resolve. Reading the column whole must not mark the language parameter as used.
    EXPECT_FALSE(treeData.GetDefaultDataLanguageParameter()->GetUsageIndicator());
    // Without SQL_MAP_ML_WHOLE the column is reduced to one language, which needs the default data
    // language parameter and so marks it as used.
    auto reduced = resolve("text", SQL_MAP_BLOB);
    EXPECT_NE(dynamic_cast<SQLVTSCMLOneLang *>(reduced.get()), nullptr);
    EXPECT_TRUE(treeData.GetDefaultDataLanguageParameter()->GetUsageIndicator());
}

TEST_F(IdentifierResolveTest, EnumerationConstant) {
    from({"t"});
    auto result = resolve("colour.red", kWhole);
    ASSERT_TRUE(result->IsIntegerConst());
    EXPECT_EQ(result->AsIntegerConst()->GetValue(), 3);
    EXPECT_EQ(result->GetLineNumber(), 9);
}

// Table t is declared without a row time stamp, unlike w. Only the extra flag makes the missing
// column read as the constant 0; without it the name is an unknown column.
TEST_F(IdentifierResolveTest, MissingRowTimestamp) {
    from({"t"});
    auto result = resolve("rcd_utc", kWhole | SQL_MAP_ZERO_ROW_TIMESTAMP);
    auto *zero = dynamic_cast<SQLVTSCTimestampConst *>(result.get());
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->GetValue(), 0);
    EXPECT_EQ(error("rcd_utc", kWhole), "42I03 Unknown column 'rcd_utc'");
}

// The whole text, parentheses included, arrives as one identifier. With the flag it is split into
// the column arr and an index; without it the full text is looked up as a name, which is why the
// message quotes 't.arr(2)'.
TEST_F(IdentifierResolveTest, QuotedArrayIndex) {
    from({"t"});
    auto result = resolve("t.arr(2)", kWhole | SQL_MAP_QUOTED_ARRAY_INDEX);
    auto *indexing = dynamic_cast<SQLVTSCIndexing *>(result.get());
    ASSERT_NE(indexing, nullptr);
    EXPECT_EQ(SyntaxErrorOf([&] { indexing->ValidateArrayUsage(); }), "");
    EXPECT_EQ(error("t.arr(2)", kWhole), "42I03 Unknown column 't.arr(2)'");
}

TEST_F(IdentifierResolveTest, Errors) {
    from({"t"});
    EXPECT_EQ(error("nosuch", kWhole), "42I03 Unknown column 'nosuch'");
    // The two pic calls differ only in SQL_MAP_BLOB: without it the BLOB column is refused, with
    // it the error text is empty.
    EXPECT_EQ(error("pic", SQL_MAP_ML_WHOLE), "42I94 Unsupported use of BLOB column 'pic'");
    EXPECT_EQ(error("pic", kWhole), "");
}

TEST_F(IdentifierResolveTest, CombinedColumnRefusedByAnOperator) {
    from({"t"});
    // The outer call passes false for use in an expression, yet as_pair is refused, so the
    // operator itself resolves its operands as being inside an expression.
    SQLVTSCValueExpr *op = new SQLVTSCAdd(id("a"), id("as_pair"));
    EXPECT_EQ(SyntaxErrorOf([&] { op = op->MapColumnNamesToIds(&scope, &treeData, kWhole, nullptr, false); }),
              "42I10 Combined column 'as_pair' used in expression");
    // The throw skips the assignment to op, so op still points to the addition and deleting it
    // here is the test's duty.
    delete op;
}

TEST_F(IdentifierResolveTest, WhereUsedCallbackHearsEveryColumn) {
    from({"t"});
    SQLVTWhereUsedMgr whereUsed(Report);
    resolve("s", kWhole, false, &whereUsed);
    resolve("as_pair", kWhole, false, &whereUsed);
    // Resolving a combined column reports its members first and the combined name last, so as_pair
    // gives t.a, t.s and then t.as_pair. The leading 3 is the kind passed for columns.
    EXPECT_EQ(reported, (std::vector<std::string>{"3 t.s", "3 t.a", "3 t.s", "3 t.as_pair"}));
    reported.clear();
    resolve("s", kWhole);
    EXPECT_TRUE(reported.empty());
    whereUsed.RegisterTable("t");
    whereUsed.LookUpAndRegisterColumn("t", "as_pair");
    whereUsed.LookUpAndRegisterColumn("t", "a");
    whereUsed.LookUpAndRegisterColumn("nosuch", "x");
    // Direct registration uses the opposite order, the combined name before its members. The
    // single lookup of a adds just one entry, and a column of an unknown table is still reported.
    // Tables carry kind 2.
    EXPECT_EQ(reported, (std::vector<std::string>{"2 t", "3 t.as_pair", "3 t.a", "3 t.s", "3 t.a", "3 nosuch.x"}));
}

}  // namespace
