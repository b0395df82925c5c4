// The texts of set-based reads on a table built in memory: every shape on a unique index, an
// index with duplicates and a combined column, the bound on the text, the limits of first and
// last.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_ssts.h"
#include "qpd/dd_records.h"

namespace {

// Table "T": k (index 1), a and b (index 2, unique), d (index 3 with duplicates), combined c
// over a and b (index 4).
class QueryTable {
public:
    // Checks the query texts for reading rows in sets, the mapping from action codes to query
    // shapes, and the filling of a column with its lowest or highest value. QueryTable builds a
    // table whose columns and keys point into its own vectors, so it must stay alive while a text
    // is made and must not be copied. A test gets a shape from ssts_shape and passes it with an
    // index number to mk_ssts_query, which writes the text or fails with error 215.
    QueryTable() {
        const char *names[] = {"T.a", "T.b", "T.c", "T.d", "T.k"};
        const uint8_t types[] = {DD_INT32, DD_INT32, DD_COMBINED, DD_INT16, DD_INT32};
        // The size is fixed before any address is taken, because a vector that grows would move
        // its elements away from the pointers below.
        columns_.resize(5);
        for (int i = 0; i < 5; ++i) {
            std::strcpy(columns_[i].name, names[i]);
            columns_[i].type = types[i];
            columns_[i].size = types[i] == DD_INT16 ? 2 : 4;
            columns_[i].offset = static_cast<uint16_t>(4 * i);
        }
        // Lists of columns end with a null pointer and carry no count.
        children_ = {&columns_[0], &columns_[1], nullptr};
        columns_[2].children = children_.data();
        primary_ = {&columns_[4], nullptr};
        unique_ = {&columns_[0], &columns_[1], nullptr};
        duplicate_ = {&columns_[3], nullptr};
        combined_ = {&columns_[2], nullptr};
        // The second member is the index number by which a key is found, and the last is 1 only
        // for index 3, the one with duplicates.
        keys_ = {{primary_.data(), 1, 1, 0},
                 {unique_.data(), 2, 1, 0},
                 {duplicate_.data(), 3, 1, 1},
                 {combined_.data(), 4, 1, 0}};
        table_.columns = columns_.data();
        table_.ncolumns = 5;
        table_.keys = keys_.data();
        table_.nkeys = 4;
        std::strcpy(table_.name, "T");
    }
    _dd_table *get() { return &table_; }
    _dd_column *column(int i) { return &columns_[i]; }

private:
    std::vector<_dd_column> columns_;
    std::vector<_dd_column *> children_, primary_, unique_, duplicate_, combined_;
    std::vector<dd_key> keys_;
    _dd_table table_{};
};

// Returns the text for an action on an index. A failure comes back as "error" and the number, so
// that it shows up in the comparison of the texts.
std::string query(_dd_table *table, int index, int action, int rows = 3) {
    const kfx_ssts_shape *shape = ssts_shape(action);
    EXPECT_NE(shape, nullptr);
    char text[SSTS_QUERY_SIZE];
    bool duplicates = index == 3;
    if (mk_ssts_query(text, sizeof text, table, index, duplicates, shape, shape->direction, rows) != 0)
        return "error " + std::to_string(kfx_errno);
    return text;
}

TEST(SstsQuery, NextOnAUniqueIndexReadsAsTheExample) {
    QueryTable t;
    // Each column of the index gets its own placeholder. Next uses a strict comparison, so the row
    // the caller already has is not read again.
    EXPECT_EQ(query(t.get(), 2, 5),
              "SELECT T.* FROM T WHERE T._index2 > { :1, :2 } ORDER BY  T.a ASC,  T.b ASC AS SET WITH 3 ROWS");
}

TEST(SstsQuery, EveryShape) {
    QueryTable t;
    // Codes of one action lie in several ranges: 34 is 31 + 3 and means previous, as 7 does, and
    // 58 is 51 + 7 and means current. On a unique index equal and current can match one row at
    // most and so need no order. With duplicates :1 is the value of d and :2 the primary key, and
    // next uses :1 twice.
    struct Case {
        int index, action;
        const char *text;
    } cases[] = {
        {2, 1, "SELECT T.* FROM T WHERE T._index2 >= { :1, :2 } ORDER BY  T.a ASC,  T.b ASC AS SET WITH 3 ROWS"},
        {2, 4, "SELECT T.* FROM T WHERE T._index2 <= { :1, :2 } ORDER BY  T.a DESC,  T.b DESC AS SET WITH 3 ROWS"},
        {2, 34, "SELECT T.* FROM T WHERE T._index2 < { :1, :2 } ORDER BY  T.a DESC,  T.b DESC AS SET WITH 3 ROWS"},
        {2, 13, "SELECT T.* FROM T WHERE T._index2 = { :1, :2 }  AS SET WITH 3 ROWS"},
        {2, 58, "SELECT T.* FROM T WHERE T._index2 = { :1, :2 }  AS SET WITH 3 ROWS"},
        {1, 9, "SELECT T.* FROM T WHERE T._index1 > { :1 } ORDER BY  T.k ASC AS SET WITH 3 ROWS"},
        // An index with duplicates: next and previous go on after the primary key, current
        // asks for it, the others order by it.
        {3, 5,
         "SELECT T.* FROM T WHERE T._index3 > { :1 } OR ( T._index3 = { :1 } AND T._index1 > {:2 } ) "
         "ORDER BY  T.d ASC,  T.k ASC AS SET WITH 3 ROWS"},
        {3, 7,
         "SELECT T.* FROM T WHERE T._index3 < { :1 } OR ( T._index3 = { :1 } AND T._index1 < {:2 } ) "
         "ORDER BY  T.d DESC,  T.k DESC AS SET WITH 3 ROWS"},
        {3, 15,
         "SELECT T.* FROM T WHERE T._index3 = { :1 } AND T._index1 = { :2 } ORDER BY  T.d ASC,  T.k ASC AS SET WITH 3 "
         "ROWS"},
        {3, 13, "SELECT T.* FROM T WHERE T._index3 = { :1 } ORDER BY  T.d ASC,  T.k ASC AS SET WITH 3 ROWS"},
        {3, 51, "SELECT T.* FROM T WHERE T._index3 >= { :1 } ORDER BY  T.d ASC,  T.k ASC AS SET WITH 3 ROWS"},
        // A combined column is its parts.
        {4, 19, "SELECT T.* FROM T WHERE T._index4 <= { :1, :2 } ORDER BY  T.a DESC,  T.b DESC AS SET WITH 3 ROWS"},
    };
    for (const Case &c : cases) EXPECT_EQ(query(t.get(), c.index, c.action), c.text) << c.action << " on " << c.index;
}

TEST(SstsQuery, TheSlotOfEachAction) {
    // First, last, next, previous, greater, greater or equal, equal, current, less, less or equal.
    const int unique[] = {5, 3, 2, 4, 2, 5, 1, 0, 4, 3};
    const int duplicates[] = {5, 3, 6, 7, 2, 5, 1, 0, 4, 3};
    // Action i has the codes 2i + 1, 2i + 2, 31 + i and 51 + i: next, with i = 2, is 5, 6, 33 and
    // 53. On a unique index next shares slot 2 with greater, and previous shares slot 4 with less.
    // With duplicates these two get slots of their own, 6 and 7, since they must go on within
    // equal values.
    for (int i = 0; i < 10; ++i)
        for (int action : {2 * i + 1, 2 * i + 2, 31 + i, 51 + i}) {
            const kfx_ssts_shape *shape = ssts_shape(action);
            ASSERT_NE(shape, nullptr) << action;
            EXPECT_EQ(shape->slot, unique[i]) << action;
            EXPECT_EQ(shape->slot_duplicates, duplicates[i]) << action;
        }
    // These codes lie just outside the ranges 1 to 20, 31 to 40 and 51 to 60.
    for (int action : {0, 21, 30, 41, 50, 61}) {
        kfx_errno = 0;
        EXPECT_EQ(ssts_shape(action), nullptr) << action;
        EXPECT_EQ(kfx_errno, 215);
    }
}

TEST(SstsQuery, ATextThatDoesNotFitFails) {
    QueryTable t;
    const kfx_ssts_shape *shape = ssts_shape(5);
    std::string whole = query(t.get(), 2, 5);
    // One byte more than the text is exactly enough. The fill of 'x' makes sure that the closing
    // zero comes from the function and not from the buffer.
    std::vector<char> text(whole.size() + 1, 'x');
    EXPECT_EQ(mk_ssts_query(text.data(), text.size(), t.get(), 2, 0, shape, shape->direction, 3), 0);
    EXPECT_EQ(text.data(), whole);
    // The first size lacks only the byte for the closing zero, and that already counts as a
    // failure, not as a shortened text.
    for (size_t size : {whole.size(), size_t{40}, size_t{1}, size_t{0}}) {
        kfx_errno = 0;
        EXPECT_EQ(mk_ssts_query(text.data(), size, t.get(), 2, 0, shape, shape->direction, 3), 1) << size;
        EXPECT_EQ(kfx_errno, 215);
    }
}

TEST(SstsQuery, AMissingIndexFails) {
    QueryTable t;
    const kfx_ssts_shape *shape = ssts_shape(1);
    char text[SSTS_QUERY_SIZE];
    kfx_errno = 0;
    EXPECT_EQ(mk_ssts_query(text, sizeof text, t.get(), 9, 0, shape, shape->direction, 3), 1);
    EXPECT_EQ(kfx_errno, 215);
    // The key for index 3 is still in the array, but it lies beyond the count, so the search has
    // to stop at nkeys.
    t.get()->nkeys = 2;  // index 1 is there, 3 is not
    EXPECT_EQ(mk_ssts_query(text, sizeof text, t.get(), 3, 1, shape, shape->direction, 3), 1);
}

TEST(SstsQuery, LimitsOfFirstAndLast) {
    QueryTable t;
    _dd_column c{};
    struct Case {
        uint8_t type;
        uint16_t size;
        // Whole numbers are written with the high byte first: for DD_INT16 the lowest is 80 00, or
        // -32768, and the highest 7F FF, or 32767. Dates and UTC times start at 0, not at a
        // negative number. For reals the two limits differ only in the sign bit, which is in the
        // last byte on a little-endian processor.
        std::vector<unsigned char> lowest, highest;
    } cases[] = {
        {DD_BYTE, 1, {0x00}, {0xFF}},  // unsigned: 255 is the highest
        {DD_ENUM, 1, {0x00}, {0xFF}},
        {DD_INT16, 2, {0x80, 0x00}, {0x7F, 0xFF}},
        {DD_INT32, 4, {0x80, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}},
        {DD_SET, 4, {0x80, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}},
        {DD_DATE, 4, {0, 0, 0, 0}, {0x00, 0x37, 0xB9, 0xDB}},
        {DD_UTC, 4, {0, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}},
        // Reals in the processor's byte order: the big-endian F4 9D C5 AE reversed.
        {DD_FLOAT, 4, {0xAE, 0xC5, 0x9D, 0xF4}, {0xAE, 0xC5, 0x9D, 0x74}},
        {DD_DOUBLE,
         8,
         {0xA7, 0x96, 0x11, 0xA7, 0xCC, 0x1B, 0xB6, 0xCF},
         {0xA7, 0x96, 0x11, 0xA7, 0xCC, 0x1B, 0xB6, 0x4F}},
    };
    for (const Case &k : cases) {
        c.type = k.type;
        c.size = k.size;
        c.offset = 2;
        // The column starts at byte 2 and is 8 bytes long at most, so it ends at byte 9 and leaves
        // a filler byte on both sides to check.
        std::vector<unsigned char> row(12, 0x55);
        ASSERT_EQ(ssts_fill_row_column(row.data(), &c, 0), 0) << int(k.type);
        EXPECT_EQ(std::vector<unsigned char>(row.begin() + 2, row.begin() + 2 + k.size), k.lowest) << int(k.type);
        ASSERT_EQ(ssts_fill_row_column(row.data(), &c, 1), 0);
        EXPECT_EQ(std::vector<unsigned char>(row.begin() + 2, row.begin() + 2 + k.size), k.highest) << int(k.type);
        EXPECT_EQ(row[1], 0x55);
        EXPECT_EQ(row[2 + k.size], 0x55) << "nothing beyond the column";
    }
    // These types have no lowest or highest value, so the call returns 1 with error 215.
    for (int type : {int{DD_RAW}, int{DD_BLOB}, int{DD_COMBINED}, 0}) {
        c.type = static_cast<uint8_t>(type);
        std::strcpy(c.name, "T.r");
        unsigned char row[16] = {};
        kfx_errno = 0;
        EXPECT_EQ(ssts_fill_row_column(row, &c, 0), 1) << type;
        EXPECT_EQ(kfx_errno, 215);
    }
}

}  // namespace
