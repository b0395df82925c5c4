// Sets shaped by the dictionary: column types from DD columns, the database-view functions,
// and the update-action buffer of a table.
#include "rds_dd_fixture.h"
#include "rds_fixture.h"

#include <algorithm>
#include <string>

using namespace rds_test;

namespace {

TEST(RdsFromDd, TypesLengthsAndCountsFollowTheDdColumn) {
    struct Case {
        int dd_type, size, dept, flags, forced;
        int type, len, count;
    } cases[] = {
        {DD_BYTE, 1, 1, 0, 0, RDS_CHR, 1, 1},
        {DD_ENUM, 1, 1, 0, 0, RDS_CHR, 1, 1},
        {DD_INT16, 2, 1, 0, 0, RDS_SHT, 2, 1},
        {DD_DATE, 4, 1, 0, 0, RDS_LNG, 4, 1},
        {DD_SET, 4, 3, 0, 0, RDS_LNG, 4, 3},
        {DD_FLOAT, 4, 1, 0, 0, RDS_FLT, 4, 1},
        {DD_DOUBLE, 8, 1, 0, 0, RDS_DBL, 8, 1},
        {DD_STRING, 8, 1, 0, 0, RDS_STR, 8, 1},
        {DD_STRING, 9, 1, 0, 0, RDS_VSTR, 9, 1},
        {DD_MBSTRING, 20, 2, 0, 0, RDS_STR, 10, 2},
        {DD_BLOB, 30, 1, DDC_MULA, 0, RDS_STR, 30, 1},
        {DD_RAW, 8, 1, 0, 0, RDS_RAW, 8, 1},
        {DD_RAW, 9, 1, 0, 0, RDS_VRAW, 9, 1},
        {DD_STRING, 20, 1, 0, DD_INT32, RDS_LNG, 4, 1},
        {DD_INT32, 4, 1, 0, DD_DOUBLE, RDS_DBL, 8, 1},
        // Length 10 in two data languages: each element its 10 bytes and its status byte.
        {DD_STRING, 22, 2, DDC_MULA, 0, RDS_STR, 11, 2},
        {DD_MBSTRING, 22, 2, DDC_MULA, 0, RDS_STR, 11, 2},
    };
    for (const Case &c : cases) {
        _dd_column dd = {};
        dd.type = static_cast<uint8_t>(c.dd_type);
        dd.size = static_cast<uint16_t>(c.size);
        dd.dept = static_cast<uint8_t>(c.dept);
        dd.flags = static_cast<uint16_t>(c.flags);
        RdsCol col;
        EXPECT_EQ(c.len * c.count, make_rds_from_dd(&col, &dd, 40, c.forced)) << c.dd_type << "/" << c.size;
        EXPECT_EQ(c.type, col.type) << c.dd_type << "/" << c.size;
        EXPECT_EQ(c.len, col.len);
        EXPECT_EQ(c.count, col.count);
        EXPECT_EQ(40, col.offset);
    }
    _dd_column combined = {};
    combined.type = DD_COMBINED;
    RdsCol col;
    EXPECT_EQ(-1, make_rds_from_dd(&col, &combined, 0, 0));
}

TEST(RdsFromDd, DatabaseViewFunctionsMapToGroupFunctions) {
    const int expected[] = {0, 1, 2, 4, 6, 5, 7, 3, 0, 0, 10};
    for (int f = 0; f <= 10; ++f) EXPECT_EQ(expected[f], map_dbv_func_to_rds(f)) << f;
    EXPECT_EQ(-1, map_dbv_func_to_rds(11));
}

class RdsUpdateActionsTest : public RdsTest {
protected:
    DdTableFixture dd_;
};

TEST_F(RdsUpdateActionsTest, ActionFieldsThenTheStoredColumnsAtTheirOffsets) {
    RdsColMap *map = nullptr;
    int count = 0;
    RDS *set = rds_open_update_actions(&dd_.table, &map, &count);
    ASSERT_NE(nullptr, set);
    owned_.push_back(set);
    EXPECT_EQ(RDS_REDUCED | RDS_GROW_MEMORY | RDS_OWN_ID, set->flags);
    ASSERT_EQ(6, set->nr_cols);  // three action fields, company, name, number
    EXPECT_EQ(12 + 14, set->row_len);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RDS_LNG, set->cols[i].type);
        EXPECT_EQ(4 * i, set->cols[i].offset);
    }
    ASSERT_EQ(4, count);
    EXPECT_EQ(&dd_.columns[0], map[0].dd_col);
    EXPECT_EQ(3, map[0].rds_col);
    EXPECT_EQ(&dd_.columns[2], map[2].dd_col);
    EXPECT_EQ(5, map[2].rds_col);
    EXPECT_EQ(nullptr, map[3].dd_col);
    EXPECT_EQ(12 + 2, set->cols[4].offset);
    EXPECT_EQ(RDS_STR, set->cols[4].type);
    // A row image copied behind the action fields reads back byte for byte.
    Bytes row(set->row_len);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(0, rds_put_seq(set, row.data()));
    rds_start_get_seq(set);
    Bytes got(set->row_len);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(row, got);
    mal_free(map);
}

// A multi-language text's set element is its bytes in the row, its status byte the last: a
// change to the column behind it names that column alone, and the text takes none of its bytes.
TEST_F(RdsUpdateActionsTest, AColumnBehindAMultiLanguageTextIsNamedWhenItChanges) {
    dd_.columns[1].flags = DDC_MULA;
    RdsColMap *map = nullptr;
    int count = 0;
    RDS *set = rds_open_update_actions(&dd_.table, &map, &count);
    ASSERT_NE(nullptr, set);
    owned_.push_back(set);
    mal_free(map);
    // The text's element holds its status byte: as long as the column, nothing of the next one.
    ASSERT_EQ(8, set->cols[4].len);
    auto row = [&](int32_t number) {
        Bytes r(set->row_len, 0);
        const std::string text = "shirt   ";
        std::copy(text.begin(), text.end(), r.begin() + 12 + 2);
        put32(r.data() + 12 + 10, number);
        return r;
    };
    Bytes first = row(0x01000005), second = row(0x02000005);  // they differ in the number's first byte
    ASSERT_EQ(0, rds_put_seq(set, first.data()));
    ASSERT_EQ(0, rds_put_seq(set, second.data()));
    // The second row differs in the number alone.
    Bytes expected = {0, 0, 0, 2, 0, 6, 0x11};
    expected.insert(expected.end(), second.begin() + 22, second.begin() + 26);
    Bytes all(set->size);
    ASSERT_EQ(0, rds_read(set, 0, all.data(), set->size));
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(expected, Bytes(all.end() - static_cast<long>(expected.size()), all.end()));
    rds_start_get_seq(set);
    Bytes got(set->row_len);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(first, got);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(second, got);
}

TEST_F(RdsUpdateActionsTest, ATableWithoutKeyOneHasNoRefcountSet) {
    dd_.table.nkeys = 0;
    EXPECT_EQ(nullptr, rds_open_refcount_actions(&dd_.table));
}

}  // namespace
