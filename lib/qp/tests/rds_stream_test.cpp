// Set images from a driver: checked as they are read, so that a broken image fails the read,
// leaves the set empty and writes nothing outside it; and the in-process transfer seam.
#include "al_1/stream.h"
#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Builds set images by hand, with a size, a count and the row bytes, and feeds them to
// rds_read_from_sp through an in-memory stream. The good image of two rows is the base for the
// others: it is read whole, with an end mark added, with a wrong count and cut at each length.
// Fixed sets go the same way, once with more data than the pages hold. The last test turns round
// and writes a set while a hook takes over its bytes.
class RdsStreamTest : public RdsTest {
protected:
    // A 4-byte number, a 6-character trimmed string (too short to trim in practice, so
    // the type is given directly) and a 2-byte integer.
    RDS *open_reduced() {
        return open(0, 12, {col(RDS_LNG, 4, 0), col(RDS_VSTR, 6, 4), col(RDS_SHT, 2, 10)}, RDS_REDUCED);
    }
    static Bytes image(uint32_t count, const Bytes &space) {
        Bytes all(8);
        // The size counts the row bytes alone, not the 8 bytes of size and count in front.
        put32(all.data(), static_cast<int32_t>(space.size()));
        put32(all.data() + 4, static_cast<int32_t>(count));
        all.insert(all.end(), space.begin(), space.end());
        return all;
    }
    // The bytes come in by value, so the stream reads from a copy that lives until it is closed.
    int read(RDS *set, Bytes bytes) {
        Stream *in = sopenFixedByteArray(bytes.data(), static_cast<long>(bytes.size()), "r");
        int rc = rds_read_from_sp(set, in);
        sclose(in);
        return rc;
    }
    // Two rows: (1, "ab", 7) and (1, "ab", 8).
    const Bytes good_ = {0,   0,   0, 1, 0,    1, 1, 0, 0, 0, 1, 0, 2, 1,    0, 2,
                         'a', 'b', 0, 3, 0x11, 0, 7, 0, 0, 0, 2, 0, 3, 0x11, 0, 8};
};

TEST_F(RdsStreamTest, AGoodImageReadsBack) {
    RDS *set = open_reduced();
    ASSERT_EQ(0, read(set, image(2, good_)));
    Bytes row(12);
    ASSERT_EQ(0, rds_get_seq(set, row.data()));
    // The string was stored as two characters and comes back with four blanks.
    EXPECT_EQ((Bytes{0, 0, 0, 1, 'a', 'b', ' ', ' ', ' ', ' ', 0, 7}), row);
    // The second stored row holds only the small integer; the number and the string are carried
    // over from the first.
    ASSERT_EQ(0, rds_get_seq(set, row.data()));
    EXPECT_EQ(8, row[11]);
    EXPECT_EQ(1, rds_get_seq(set, row.data()));
    // An end mark after the rows is taken as well.
    Bytes marked = good_;
    // Four zero bytes stand where the next row number would be; the size in the image covers them
    // as well.
    marked.insert(marked.end(), {0, 0, 0, 0});
    EXPECT_EQ(0, read(set, image(2, marked)));
}

TEST_F(RdsStreamTest, BrokenImagesFailAndLeaveTheSetEmpty) {
    struct Case {
        const char *what;
        uint32_t count;
        // The rows are checked against the set's own columns: there are three, so number 4 fails,
        // and a string length of 7 fails in a column of 6.
        Bytes space;
    } cases[] = {
        {"more rows than the count", 1, good_},
        {"fewer rows than the count", 3, good_},
        {"a column number that does not rise", 1, {0, 0, 0, 1, 0, 2, 1, 0, 1, 'x', 0, 1, 0x11, 0, 0, 0, 1}},
        {"a column number beyond the columns", 1, {0, 0, 0, 1, 0, 4, 0x14}},
        {"column number 0", 1, {0, 0, 0, 1, 0, 0, 0x14}},
        {"a length beyond the column", 1, {0, 0, 0, 1, 0, 2, 0x11, 0, 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}},
        {"no last mark", 1, {0, 0, 0, 1, 0, 1, 0x04, 0, 2, 0x04}},
        {"an end mark before the count", 1, {0, 0, 0, 0}},
        {"bytes after the end mark", 0, {0, 0, 0, 0, 1}},
        {"a row cut short", 1, {0, 0, 0, 1, 0, 1, 0x11, 0, 0}},
    };
    for (const Case &c : cases) {
        RDS *set = open_reduced();
        // The set holds two good rows first, so the zeros below show that a failed read also drops
        // the old contents.
        ASSERT_EQ(0, read(set, image(2, good_)));
        EXPECT_EQ(-1, read(set, image(c.count, c.space))) << c.what;
        EXPECT_EQ(0, set->tot_entry) << c.what;
        EXPECT_EQ(0u, set->size) << c.what;
    }
}

TEST_F(RdsStreamTest, AnImageCutAnywhereFails) {
    Bytes whole = image(2, good_);
    // The whole image has 40 bytes. A cut below 8 breaks the size or the count, a later one leaves
    // fewer than the 32 row bytes announced.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        RDS *set = open_reduced();
        EXPECT_EQ(-1, read(set, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)))) << cut;
        EXPECT_EQ(0, set->tot_entry);
    }
}

TEST_F(RdsStreamTest, FixedImagesMustHoldCountRows) {
    RDS *set = open(8, 8, {col(RDS_LNG, 4, 0), col(RDS_LNG, 4, 4)}, RDS_FIXED | RDS_INDEXED);
    Bytes rows = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    // Three rows of 8 bytes need 24, and the image has 16.
    EXPECT_EQ(-1, read(set, image(3, rows)));
    ASSERT_EQ(0, read(set, image(2, rows)));
    EXPECT_EQ(2, set->tot_entry);
    // Reading also builds the index, with the entries in the order of the rows.
    EXPECT_EQ(1, rds_index_entry(set, 1));
    Bytes row(8);
    ASSERT_EQ(0, rds_get_seq(set, row.data()));
    EXPECT_EQ(2, get32(row.data() + 4));
}

TEST_F(RdsStreamTest, ImagesPastThePagesGoThroughTheOverflowFile) {
    RDS *set = open(4, 4, {col(RDS_LNG, 4, 0)}, RDS_FIXED);
    // 160000 bytes, 28928 more than the pages hold.
    Bytes rows(4 * 40000);
    for (int i = 0; i < 40000; ++i) put32(rows.data() + 4 * i, i);
    ASSERT_EQ(0, read(set, image(40000, rows)));
    ASSERT_NE(nullptr, set->ovfl_name);
    Stream *out = sopenVariableByteArray("w+", 0, 0);
    ASSERT_EQ(0, rds_write_to_sp(set, out));
    void *data;
    long length;
    getByteArrayProperties(out, &data, &length);
    // Writing collects the bytes from the pages and from the file into the same image that was
    // read.
    EXPECT_EQ(image(40000, rows),
              Bytes(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + length));
    sclose(out);
}

int g_handed = 0;
// Stands in for an in-process receiver: it fetches the bytes with the reader it is given and
// returns 1 to say it took the set, or -1 if the read fails.
int take_set(Stream *, RDS *set, uint32_t size, RdsReadFn reader) {
    unsigned char first[4];
    if (reader(set, 0, first, 4) != 0) return -1;
    g_handed = static_cast<int>(size);
    return 1;
}

TEST_F(RdsStreamTest, AnInProcessChannelTakesTheSetDirectly) {
    RDS *set = open(4, 4, {col(RDS_LNG, 4, 0)}, RDS_FIXED);
    Bytes r(4);
    put32(r.data(), 9);
    rds_put_seq(set, r.data());
    rds_set_direct_transfer_hook(take_set);
    Stream *out = sopenVariableByteArray("w+", 0, 0);
    ASSERT_EQ(0, rds_write_to_sp(set, out));
    // The hook outlasts the test unless it is taken out, and later writes would then go to
    // take_set too.
    rds_set_direct_transfer_hook(nullptr);
    void *data;
    long length;
    getByteArrayProperties(out, &data, &length);
    EXPECT_EQ(8, length);  // size and count only
    EXPECT_EQ(4, g_handed);
    sclose(out);
}

}  // namespace
