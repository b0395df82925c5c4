// Reduced sets byte for byte: the delta form of rows, trimmed strings, states, the stream
// image and the current row.
#include <sys/stat.h>

#include "al_1/stream.h"
#include "rds_fixture.h"

using namespace rds_test;

namespace {

// A 4-byte integer and a 10-character trimmed string.
class RdsReducedTest : public RdsTest {
protected:
    // The expanded row is 14 bytes long, 4 for the number and 10 for the string.
    RDS *open_set() { return open(0, 14, {col(RDS_LNG, 4, 0), col(RDS_VSTR, 10, 4)}, RDS_REDUCED); }
    static Bytes row(int32_t number, const std::string &text) {
        // Blanks fill the string column, so a short text is already padded; a text may have at
        // most 10 characters.
        Bytes r(14, ' ');
        put32(r.data(), number);
        memcpy(r.data() + 4, text.data(), text.size());
        return r;
    }
    // Reads the stored bytes as they are, without expanding any row.
    static Bytes space(RDS *set) {
        Bytes all(set->size);
        EXPECT_EQ(0, rds_read(set, 0, all.data(), set->size));
        return all;
    }
};

TEST_F(RdsReducedTest, RowsCarryOnlyWhatChanged) {
    RDS *set = open_set();
    ASSERT_NE(nullptr, set);
    // The longest stored row is 26 bytes: 14 of data, 2 for the string's length, 3 for the number
    // and mark of each of two columns, and 4 for the row number.
    EXPECT_EQ(14 + 2 + 2 * 3 + 4, set->max_row);
    Bytes first = row(7, "ab");
    ASSERT_EQ(0, rds_put_seq(set, first.data()));
    ASSERT_EQ(0, rds_put_seq(set, first.data()));
    Bytes third = row(8, "ab");
    ASSERT_EQ(0, rds_put_seq(set, third.data()));
    // The state is taken from the column and not from the row, so the same bytes "ab" are now
    // stored as NULL.
    set_rdscol_state(&set->cols[1], RDS_NULL);
    ASSERT_EQ(0, rds_put_seq(set, third.data()));
    // A row starts with its 4-byte number, counted from 1. Each changed column follows with a
    // 2-byte number and a mark; 0x10 in the mark says that it is the row's last column. A trimmed
    // string has a 2-byte length before its text, and a NULL has no data at all.
    const Bytes expected = {
        0, 0, 0, 1, 0, 1, 0x01, 0, 0, 0, 7, 0, 2, 0x11, 0, 2, 'a', 'b',  // both columns, the string trimmed
        0, 0, 0, 2, 0, 1, 0x30,                                          // equal to the previous row
        0, 0, 0, 3, 0, 1, 0x11, 0, 0, 0, 8,                              // only the number changed
        0, 0, 0, 4, 0, 2, 0x14,                                          // the string became NULL
    };
    EXPECT_EQ(expected, space(set));
    EXPECT_EQ(4, set->tot_entry);

    ASSERT_EQ(0, rds_start_get_seq(set));
    Bytes got(14);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(first, got);  // padded with eight blanks again
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(first, got);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(third, got);
    // Reading sets the column states as well; the last put had left this one at RDS_NULL.
    EXPECT_EQ(RDS_VALUE, set->cols[1].state);
    ASSERT_EQ(0, rds_get_seq(set, got.data()));
    EXPECT_EQ(RDS_NULL, set->cols[1].state);
    // After the last row the read returns 1, not an error.
    EXPECT_EQ(1, rds_get_seq(set, got.data()));
    EXPECT_EQ(1, rds_get_eos(set));
}

TEST_F(RdsReducedTest, StreamImageIsSizeCountAndTheBytes) {
    RDS *set = open_set();
    Bytes r = row(-1, "xyz");
    ASSERT_EQ(0, rds_put_seq(set, r.data()));
    // A variable byte array grows with the writes, so the length need not be known beforehand.
    Stream *out = sopenVariableByteArray("w+", 0, 0);
    ASSERT_EQ(0, rds_write_to_sp(set, out));
    void *data;
    long length;
    ASSERT_EQ(0, getByteArrayProperties(out, &data, &length));
    Bytes image(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + length);
    // The size 19 counts the stored row alone: 4 for its number, 7 for the integer column and 8
    // for the string column. With the 8 bytes of size and count the image has 27.
    Bytes expected = {0, 0,    0,    19,   0,    0, 0, 1,    0, 0, 0,   1,   0,  1,
                      1, 0xff, 0xff, 0xff, 0xff, 0, 2, 0x11, 0, 3, 'x', 'y', 'z'};
    EXPECT_EQ(expected, image);

    RDS *copy = open_set();
    Stream *in = sopenFixedByteArray(image.data(), static_cast<long>(image.size()), "r");
    ASSERT_EQ(0, rds_read_from_sp(copy, in));
    Bytes got(14);
    // A set just read from a stream stands at its first row, with no rds_start_get_seq before.
    ASSERT_EQ(0, rds_get_seq(copy, got.data()));
    EXPECT_EQ(r, got);
    sclose(in);
    sclose(out);
}

TEST_F(RdsReducedTest, EmptySetTravelsAsZeroSize) {
    RDS *set = open_set();
    // There is room for the size alone: an empty set sends no count after it.
    unsigned char image[4];
    Stream *out = sopenFixedByteArray(image, sizeof image, "w");
    ASSERT_EQ(0, rds_write_to_sp(set, out));
    sclose(out);
    EXPECT_EQ(0, memcmp(image, "\0\0\0\0", 4));
}

TEST_F(RdsReducedTest, ExpandRowIsTheLastRowOrZeros) {
    RDS *set = open_set();
    // The filler 0xee shows that the zeros are really written by the call.
    Bytes got(14, 0xee);
    ASSERT_EQ(0, rds_get_expand_row(set, got.data()));
    EXPECT_EQ(Bytes(14, 0), got);
    Bytes r = row(3, "q");
    ASSERT_EQ(0, rds_put_seq(set, r.data()));
    ASSERT_EQ(0, rds_get_expand_row(set, got.data()));
    EXPECT_EQ(r, got);
    ASSERT_EQ(0, rds_reset(set, 0));
    // The reset drops the current row too, so zeros come back and not the row put before.
    ASSERT_EQ(0, rds_get_expand_row(set, got.data()));
    EXPECT_EQ(Bytes(14, 0), got);
}

TEST_F(RdsReducedTest, StateChangesAreWrittenEvenWithEqualBytes) {
    RDS *set = open_set();
    Bytes r = row(1, "a");
    ASSERT_EQ(0, rds_put_seq(set, r.data()));
    set_rdscol_state(&set->cols[0], RDS_CLEAR);
    ASSERT_EQ(0, rds_put_seq(set, r.data()));
    set_rdscol_state(&set->cols[0], RDS_VALUE);
    // The number equals the one in the first row, but a row without a value lies between, so all
    // four bytes are stored again.
    ASSERT_EQ(0, rds_put_seq(set, r.data()));
    Bytes all = space(set);
    // Row 2 holds only the mark of the new state, row 3 the mark and the value; the unchanged
    // string appears in neither.
    const Bytes tail = {0, 0, 0, 2, 0, 1, 0x12, 0, 0, 0, 3, 0, 1, 0x11, 0, 0, 0, 1};
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(tail, Bytes(all.end() - static_cast<long>(tail.size()), all.end()));
}

TEST_F(RdsReducedTest, SetStateKeepsAStateAlreadySetAndTheMarks) {
    RdsCol c = col(RDS_LNG, 4, 0);
    c.state = RDS_VALUE | 0x80;
    set_rdscol_state(&c, RDS_NULL);
    EXPECT_EQ(RDS_NULL | 0x80, c.state);
    // The state already set is one of the two asked for, so it stays.
    set_rdscol_state(&c, RDS_NULL | RDS_VALUE);
    EXPECT_EQ(RDS_NULL | 0x80, c.state);
}

}  // namespace
