// Row decoding into the output stores: null maps, arrays, every column type, skipping.
#include "sql/NetWork/SQLNetWorkRowSetRowExtractor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/Exception/SQLException.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "failing_allocator.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

// Feeds hand-built row sets to an extractor. A test calls columns() once, then define() for each
// row set, and reads the results from the stores through value().
class ExtractorTest : public ::testing::Test {
protected:
    // Columns of the given types (depth 1 unless given).
    void columns(const std::vector<std::pair<SQLType, int>> &types) {
        // The descriptors and stores are held by unique_ptr so that the bare pointers in given and
        // pointers stay valid while the vectors grow.
        for (auto [type, depth] : types) {
            owned.push_back(std::make_unique<SQLColumnDescriptor>("C", type, TV_TRUE, depth));
            given.Insert(owned.back().get());
            values.push_back(std::make_unique<SQLValueStore>());
        }
        // This walks all stores, so a second call of columns() would enter the earlier ones twice.
        for (auto &v : values) pointers.push_back(v.get());
        extractor =
            std::make_unique<SQLNetWorkRowSetRowExtractor>(static_cast<int>(types.size()), pointers.data(), given);
    }
    void define(int rows, const Bytes &body) {
        // The row count is stated apart from the body, so a test has to make it agree with the
        // rows it encodes.
        Bytes answer = Items().Token(SQLNWTResultSet).Bs4(1).Bs4(rows).Raw(body).bytes;
        SQLTokenString ts(reinterpret_cast<const char *>(answer.data()), static_cast<int>(answer.size()));
        extractor->DefineRowSet(ts);
    }
    SQLValueStore &value(int i) { return *values[i]; }

    std::vector<std::unique_ptr<SQLColumnDescriptor>> owned;
    DynamicArray<SQLColumnDescriptor *> given{4};
    std::vector<std::unique_ptr<SQLValueStore>> values;
    std::vector<SQLValueStore *> pointers;
    // Declared last and therefore destroyed first, while the stores and descriptors it was given
    // still exist.
    std::unique_ptr<SQLNetWorkRowSetRowExtractor> extractor;
};

TEST_F(ExtractorTest, NullValueAndUntouchedColumns) {
    columns({{JSQL_INTEGER, 1}, {JSQL_STRING, 1}, {JSQL_INTEGER, 1}});
    value(2).SetInteger(77);
    // The null map holds two bits per column, starting at the high end: 01 is null, 10 a value and
    // 00 untouched. 0x60 is 01 10 00 00, so only the second column has an item in the row, and the
    // third keeps its 77.
    define(1, Items().Memory("\x60").Memory("abc").bytes);
    ASSERT_TRUE(extractor->Fetch());
    EXPECT_TRUE(value(0).IsNull());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value(1).Bytes()), value(1).Length()), "abc");
    EXPECT_EQ(value(2).value.i, 77);
    EXPECT_FALSE(extractor->Fetch());
}

TEST_F(ExtractorTest, TheFifthColumnSitsInTheHighBitsOfTheSecondByte) {
    columns({{JSQL_INTEGER, 1}, {JSQL_INTEGER, 1}, {JSQL_INTEGER, 1}, {JSQL_INTEGER, 1}, {JSQL_INTEGER, 1}});
    // Four columns fill a byte. 0x55 is 01 four times, four nulls, and 0x80 begins with 10, so the
    // fifth column has the row's single item.
    define(1, Items().Memory(std::string("\x55\x80", 2)).Bs4(5).bytes);
    ASSERT_TRUE(extractor->Fetch());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(value(i).IsNull()) << i;
    EXPECT_EQ(value(4).value.i, 5);
}

TEST_F(ExtractorTest, ArrayColumnsReadOneItemPerElement) {
    columns({{JSQL_INTEGER, 3}, {JSQL_INTEGER, 3}});
    // Given a value beforehand, so that the null check cannot pass on an element that was merely
    // empty.
    value(1).Element(0).SetInteger(1);
    // 0x90 is 10 01: three items for the first array and none for the second, whose single null
    // code covers all its elements. 0xA0 is 10 10, so the second row has six items, and the last
    // of them, 9, is element 2 of the second array.
    define(2,
           Items().Memory("\x90").Bs4(1).Bs4(2).Bs4(3).Memory("\xA0").Bs4(4).Bs4(5).Bs4(6).Bs4(7).Bs4(8).Bs4(9).bytes);
    ASSERT_TRUE(extractor->Fetch());
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(value(0).Element(j).value.i, j + 1);
        EXPECT_TRUE(value(1).Element(j).IsNull());
    }
    ASSERT_TRUE(extractor->Fetch());
    EXPECT_EQ(value(1).Element(2).value.i, 9);
}

TEST_F(ExtractorTest, EveryColumnTypeHasItsItem) {
    columns({{JSQL_REAL, 1},
             {JSQL_DATE, 1},
             {JSQL_TIMESTAMP, 1},
             {JSQL_INTERVAL_DAYS, 1},
             {JSQL_INTERVAL_SECONDS, 1},
             {JSQL_RAW, 1},
             {JSQL_ML_STRING, 1},
             {JSQL_BLOB, 1}});
    // Eight columns need two map bytes, each 0xAA for four values. Nine items follow, because the
    // multi-language string takes two: its five-byte language code and then its text.
    define(1, Items()
                  .Memory(std::string("\xAA\xAA", 2))
                  .Double(2.5)
                  .Bs4(10)
                  .Bs8(11)
                  .Bs4(12)
                  .Bs8(13)
                  .Memory("r")
                  .Memory("2_en_")
                  .Memory("text")
                  .Memory("blob")
                  .bytes);
    ASSERT_TRUE(extractor->Fetch());
    EXPECT_EQ(value(0).value.r, 2.5);
    EXPECT_EQ(value(1).value.i, 10);
    EXPECT_EQ(value(2).value.l, 11);
    EXPECT_EQ(value(3).value.i, 12);
    EXPECT_EQ(value(4).value.l, 13);
    EXPECT_EQ(value(5).type, JSQL_RAW);
    EXPECT_EQ(value(6).type, JSQL_ML_STRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value(6).LanguageCode()), 5), "2_en_");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value(6).Bytes()), value(6).Length()), "text");
    EXPECT_EQ(value(7).type, JSQL_BLOB);
}

TEST_F(ExtractorTest, AShortLanguageCodeIsAFault) {
    columns({{JSQL_ML_STRING, 1}});
    // The code has two bytes where five are required. Fetch throws, and the row counts as used, so
    // none is left afterwards.
    define(1, Items().Memory("\x80").Memory("en").Memory("t").bytes);
    EXPECT_THROW(extractor->Fetch(), SQLException);
    EXPECT_EQ(extractor->RowsLeft(), 0);
}

TEST_F(ExtractorTest, SkipRowsCountsWhatTheRowSetHolds) {
    columns({{JSQL_INTEGER, 1}});
    Items rows;
    for (int i = 1; i <= 5; ++i) rows.Memory("\x80").Bs4(i);
    define(5, rows.bytes);
    EXPECT_EQ(extractor->SkipRows(2), 2);
    // Skipped rows are still decoded into the stores: after skipping two of five, the store holds
    // the 2 of the last one skipped.
    EXPECT_EQ(value(0).value.i, 2);
    EXPECT_EQ(extractor->RowsLeft(), 3);
    EXPECT_EQ(extractor->SkipRows(3), 3);
    EXPECT_EQ(extractor->RowsLeft(), 0);
    define(5, rows.bytes);
    EXPECT_EQ(extractor->SkipRows(5), 5);
    define(5, rows.bytes);
    // The result is what the row set could supply, 5 of the 9 asked for, so the caller can ask the
    // driver for the difference.
    EXPECT_EQ(extractor->SkipRows(9), 5);
    EXPECT_FALSE(extractor->Fetch());
}

TEST_F(ExtractorTest, DecodingARowAllocatesNothing) {
    columns({{JSQL_INTEGER, 1}, {JSQL_STRING, 1}, {JSQL_INTEGER, 2}});
    Items rows;
    // 0xA8 is 10 10 10 00: values for all three columns, with the last pair unused. The text has
    // the same length in each row, so the buffers taken by the first row fit the others.
    for (int i = 0; i < 100; ++i) rows.Memory("\xA8").Bs4(i).Memory("text of a row").Bs4(i).Bs4(-i);
    define(100, rows.bytes);
    ASSERT_TRUE(extractor->Fetch());  // the stores take their buffers
    // Counted after the first row, so that only the 99 rows decoded by the loop are measured.
    std::size_t before = zamo_test::AllocationCount();
    for (int i = 1; i < 100; ++i) ASSERT_TRUE(extractor->Fetch());
    EXPECT_EQ(zamo_test::AllocationCount(), before);
    EXPECT_EQ(value(2).Element(1).value.i, -99);
}

}  // namespace
