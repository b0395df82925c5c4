// Schemas built from a dictionary double: kept columns, descriptors, pseudo columns, the
// appended time stamp, the cache, and the company-number mapping.
#include "sql/Schema/SQLSchema.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sql/Common/SQLMapCompnr.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/Resource/SQLResource.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

namespace {
// The fields after the name are type code, length, depth, flags, offset in the row and components.
// This column is listed first in the table but lies at offset 8, so it must end up behind b.
const SQLDDColumn kA{"a", 1, 4, 1, 0, 8, nullptr};
const SQLDDColumn kB{"b", 14, 30, 1, 0, 0, nullptr};  // multibyte text, first in the row
const SQLDDColumn kC{"c", 6, 30, 1, 0, 40, nullptr};
// Four elements share the 40 bytes, so the descriptor must say 10 each.
const SQLDDColumn kArr{"arr", 1, 40, 4, 0, 70, nullptr};
const SQLDDColumn kMl{"ml", 6, 31, 1, 0x200, 110, nullptr};
// This column and _dlock are dropped by name; ref1 is dropped only because the table below names
// it as a reference counter.
const SQLDDColumn kCompnr{"_compnr", 1, 2, 1, 0, 141, nullptr};
const SQLDDColumn kDlock{"_dlock", 1, 2, 1, 0, 143, nullptr};
const SQLDDColumn kRef1{"ref1", 1, 4, 1, 0, 145, nullptr};
const SQLDDColumn kGhost{"ghost", 1, 4, 1, 0, 200, nullptr};  // not a column of the table
// The key order c, a, b differs from the row order b, a, c, so a list built in row order would be
// noticed.
const SQLDDColumn *const kKey[] = {&kC, &kGhost, &kA, &kB, nullptr};
// It shares offset 0 with b, but flag 0x40 keeps it out of the stored columns although its type
// code is an ordinary one.
const SQLDDColumn kIndex{"_index1", 1, 4, 1, 0x40, 0, kKey};
const SQLDDColumn *const kKeyAB[] = {&kA, &kB, nullptr};
// Recognised by type code 13 alone, as it carries no flag.
const SQLDDColumn kCombined{"ab", 13, 34, 1, 0, 0, kKeyAB};
const SQLDDColumn *const kColumns[] = {&kA, &kIndex, &kB, &kC, &kArr, &kMl, &kCompnr, &kDlock, &kRef1, &kCombined};
// The last two fields are the reference counters and the stored time stamp; with null there, the
// schema must append one.
const SQLDDTable kTable{"pkmod001", kColumns, 10, {&kRef1, nullptr}, nullptr};

const SQLDDColumn kUtc{"rcd_utc", 8, 4, 1, 0, 20, nullptr};
const SQLDDColumn *const kStamped[] = {&kA, &kUtc};
const SQLDDTable kStampedTable{"pkmod002", kStamped, 2, {nullptr, nullptr}, &kUtc};

const SQLDDColumn kOdd{"odd", 99, 4, 1, 0, 0, nullptr};
const SQLDDColumn *const kOddColumns[] = {&kOdd};
const SQLDDTable kOddTable{"pkmod003", kOddColumns, 1, {nullptr, nullptr}, nullptr};

class SchemaTest : public testing::Test {
protected:
    void SetUp() override {
        // The double is a member, so it is already installed, with the cache emptied, when this
        // runs, and it is removed only after TearDown.
        dictionary.Table(kTable).Table(kStampedTable).Table(kOddTable);
        dictionary.compnrOffsets = {{"pkmod001", 100}, {"neg", -9}};
        SQLRuntime::SetDataLanguageCount(3);
        SQLRuntime::SetMaxBytesPerCharacter(3);
    }
    void TearDown() override {
        // These settings are shared by the whole process and would otherwise carry over into tests
        // that run later.
        SQLRuntime::SetDataLanguageCount(1);
        SQLRuntime::SetMaxBytesPerCharacter(4);
    }
    SQLDictionaryDouble dictionary;
};
}  // namespace

TEST_F(SchemaTest, KeepsStoredColumnsInRowOrderAndAppendsTheTimeStamp) {
    SQLSchema schema("pkmod001");
    // Of the ten dictionary columns five go: the index, the combined column, _compnr, _dlock and
    // ref1. The appended stamp makes six.
    ASSERT_EQ(schema.GetNumCols(), 6);
    const char *expected[] = {"b", "a", "c", "arr", "ml", "rcd_utc"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(schema.GetColumnDescriptor(i)->name, expected[i]);
    for (const char *gone : {"_compnr", "_dlock", "_index1", "ref1", "ab"})
        EXPECT_EQ(schema.GetColumnId(gone), -1) << gone;
    EXPECT_EQ(schema.GetColumnId("A"), -1);  // names compare exactly
    EXPECT_FALSE(schema.HasStoredRowTimestamp());
    const SQLColumnDescriptor *stamp = schema.GetColumnDescriptor(5);
    EXPECT_EQ(stamp->type, JSQL_TIMESTAMP);
    EXPECT_EQ(stamp->length, 4u);

    SQLSchema stamped("pkmod002");
    EXPECT_TRUE(stamped.HasStoredRowTimestamp());
    // Just a and the table's own stamp: nothing is appended when the stamp is stored.
    EXPECT_EQ(stamped.GetNumCols(), 2);
    EXPECT_EQ(stamped.GetColumnId("rcd_utc"), 1);
}

TEST_F(SchemaTest, DescriptorsOfArraysMultiLanguageAndMultibyteColumns) {
    SQLSchema schema("pkmod001");
    const SQLColumnDescriptor *arr = schema.GetColumnDescriptor(schema.GetColumnId("arr"));
    EXPECT_EQ(arr->length, 10u);
    EXPECT_EQ(arr->depth, 4);
    const SQLColumnDescriptor *ml = schema.GetColumnDescriptor(schema.GetColumnId("ml"));
    EXPECT_EQ(ml->type, JSQL_ML_STRING);
    // The stored 31 less one; the depth below is the language count set in SetUp, not the
    // dictionary's 1.
    EXPECT_EQ(ml->length, 30u);
    EXPECT_EQ(ml->depth, 3);
    const SQLColumnDescriptor *b = schema.GetColumnDescriptor(schema.GetColumnId("b"));
    const SQLColumnDescriptor *c = schema.GetColumnDescriptor(schema.GetColumnId("c"));
    EXPECT_TRUE(b->mb);
    // With character lengths, 30 bytes at 3 per character give 10. Column c has the same 30 bytes
    // but type code 6, so it is not divided.
    EXPECT_EQ(b->length, SQLResource::USE_CHAR_LENGTH() ? 10u : 30u);
    EXPECT_EQ(c->length, 30u);
    EXPECT_FALSE(c->mb);
}

TEST_F(SchemaTest, PseudoColumnsListTheirSchemaColumnsInKeyOrder) {
    SQLSchema schema("pkmod001");
    ASSERT_EQ(schema.GetNumPseudoCols(), 2);
    const intList *ids = schema.GetPseudoColByName("_index1");
    ASSERT_NE(ids, nullptr);
    std::string order;
    auto &list = const_cast<intList &>(*ids);
    for (Bool more = list.First(); more; more = list.Next()) order += std::to_string(list.GetCurrent()) + " ";
    EXPECT_EQ(order, "2 1 0 ");  // c, a, b; the column outside the table is left out
    EXPECT_NE(schema.GetPseudoColByName("ab"), nullptr);
    EXPECT_EQ(schema.GetPseudoColByName("_index2"), nullptr);
}

TEST_F(SchemaTest, CacheBuildsOncePerExactName) {
    SQLSchemaPtr first = SQLSchemaMgr::GetSchema("pkmod001");
    SQLSchemaPtr second = SQLSchemaMgr::GetSchema("pkmod001");
    EXPECT_EQ(first.Get(), second.Get());
    // The double counts its lookups, which shows that the second request never reached the
    // dictionary.
    EXPECT_EQ(dictionary.lookups["pkmod001"], 1);
    EXPECT_THROW(SQLSchemaMgr::GetSchema("PKMOD001"), SQLSchemaExNotExists);
    EXPECT_THROW(SQLSchemaMgr::GetSchema("PKMOD001"), SQLSchemaExNotExists);
    EXPECT_EQ(dictionary.lookups["PKMOD001"], 2);  // nothing cached for an unknown table
    // The cache lets go of its reference here, while first and second still hold theirs.
    SQLSchemaMgr::Exit();
    EXPECT_EQ(first->GetNumCols(), 6);  // references outlive the cache
}

TEST_F(SchemaTest, UnknownTypeCodeIsAnErrorOfTheStatement) {
    try {
        // The table itself is known; the error comes up while its only column is being described.
        SQLSchemaMgr::GetSchema("pkmod003");
        FAIL() << "no error";
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Unexpected type 99");
    }
    // Code 13 is refused when mapped directly, yet pkmod001 with its combined column builds,
    // because pseudo columns are set aside before any mapping.
    EXPECT_THROW(mapKFXtypeToSQLtype(13), SQLException);
    EXPECT_EQ(mapKFXtypeToSQLtype(18), JSQL_BLOB);
}

TEST_F(SchemaTest, CompanyNumbersMapThroughTheDictionary) {
    // 5 plus the offset 100. A table without an offset keeps its number, and 7 with offset -9
    // gives -2, so a negative result is passed on as it is.
    EXPECT_EQ(MapCompnr("pkmod001", 5), 105);
    EXPECT_EQ(MapCompnr("other", 7), 7);
    EXPECT_EQ(MapCompnr("neg", 7), -2);
}
