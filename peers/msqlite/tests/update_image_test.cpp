// The reduced-row image of update rows: round trips, the unchanged-row mark, trimmed values,
// and broken images refused.
#include "driver_process.h"
#include "update_image.h"

#include <gtest/gtest.h>

namespace msqlite::test {
namespace {

std::vector<uint8_t> be(std::initializer_list<int> bytes) {
    std::vector<uint8_t> v;
    for (int b : bytes) v.push_back(uint8_t(b));
    return v;
}

TEST(MsqliteUpdateImage, RoundTripKeepsEveryByteOfTheRows) {
    TableDef def = sample_table();
    std::vector<UpdateRecord> records = {{7, 1, 0x10, sample_row(def, 1, "a name", 5)},
                                         {8, 3, 0, sample_row(def, 2, "", 0)}};
    EXPECT_EQ(decode_update_rows(def, encode_update_rows(def, records), 2).size(), 2u);
    auto back = decode_update_rows(def, encode_update_rows(def, records), 2);
    EXPECT_EQ(back[0].seq, 7u);
    EXPECT_EQ(back[0].flags, 0x10u);
    EXPECT_EQ(back[1].action, 3u);
    EXPECT_EQ(back[0].row, records[0].row);
    EXPECT_EQ(back[1].row, records[1].row);  // a blank name travels as length 0 and reads back blank
}

TEST(MsqliteUpdateImage, UnchangedRowMarkRepeatsThePreviousRow) {
    TableDef def = sample_table();
    std::vector<uint8_t> space = encode_update_rows(def, {{1, 1, 0, sample_row(def, 4, "x", 9)}});
    for (int b : {0, 0, 0, 2, 0, 1, 0x30}) space.push_back(uint8_t(b));  // row 2: column 1, unchanged and last
    auto back = decode_update_rows(def, space, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].row, back[0].row);
}

TEST(MsqliteUpdateImage, BrokenImagesAreRefused) {
    TableDef def = sample_table();
    std::vector<uint8_t> good = encode_update_rows(def, {{1, 1, 0, sample_row(def, 4, "x", 9)}});
    std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(good.begin(), good.end() - 3),  // cut off
        be({0, 0, 0, 1, 0, 9, 0x11}),                        // column beyond the set
        be({0, 0, 0, 1, 0, 2, 0x01, 0, 1, 0x11}),            // columns out of order
        be({0, 0, 0, 1, 0, 5, 0x11, 0x00, 0x20}),            // text longer than its column
    };
    cases[3] = be({0, 0, 0, 1, 0, 5, 0x11, 0, 40});
    for (const auto &c : cases) EXPECT_THROW(decode_update_rows(def, c, 1), BadRequest);
    good.push_back(0);  // bytes after the last row
    EXPECT_THROW(decode_update_rows(def, good, 1), BadRequest);
}

// A multi-language text of length 10 in two data languages is 22 bytes in the row: each set
// element is its 10 bytes and its status byte, as the database client sends them.
TEST(MsqliteUpdateImage, MultiLanguageElementsAreTheirBytesInTheRow) {
    TableDef def;
    def.name = "mltab001";
    def.columns = {{"nr", 4, 0, 3, 0, 1, 0, 0}, {"title", 22, 4, 6, 0x200, 2, 0, 0}, {"after", 2, 26, 2, 0, 1, 0, 0}};
    def.indexes = {{1, 0, 1, {0}}};
    def.real_len = 28;
    std::vector<SetColumn> cols = update_set_columns(def);
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[4].type, 6);
    EXPECT_EQ(cols[4].length, 11);
    EXPECT_EQ(cols[4].count, 2);
    std::vector<uint8_t> row = be({0, 0, 0, 7});
    for (const char *text : {"english   \x01", "dutch     \x02"}) row.insert(row.end(), text, text + 11);
    for (int b : {0x12, 0x34}) row.push_back(uint8_t(b));
    auto back = decode_update_rows(def, encode_update_rows(def, {{1, 3, 0, row}}), 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].row, row);
}

TEST(MsqliteUpdateImage, ColumnsWithoutBytesAreHarmless) {
    TableDef def;
    def.name = "tempt001";
    def.columns = {{"nothing", 0, 0, 13, 0, 1, 0, 0}};
    def.indexes = {{1, 0, 1, {0}}};
    auto back = decode_update_rows(def, be({0, 0, 0, 1, 0, 4, 0x11}), 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].row.empty());
}

}  // namespace
}  // namespace msqlite::test
