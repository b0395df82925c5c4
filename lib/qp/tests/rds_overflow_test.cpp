// The byte space past the pages: the overflow file (name, mode, names in use skipped, never
// through a link, deleted at reset), sets that grow in memory, and the 32-bit limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "qpd/dd_records.h"
#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Fills sets of 1-byte rows up to or past this size, 131072 bytes, and watches where the next byte
// goes. Because a row is one byte, the number of rows equals both the byte count and the offset of
// the next write. Most tests then look at the file from outside, through its name, mode and
// contents. The others cover sets that stay in memory, refused offsets and the pool that takes
// back the pages of reset sets.
constexpr uint32_t kInMemory = RDS_PAGE_SLOTS * RDS_PAGE_SIZE;

class RdsOverflowTest : public RdsTest {
protected:
    // A fixed set of 1-byte rows, filled with n rows whose byte i is i mod 251.
    RDS *fill(uint32_t n) {
        RDS *set = open(1, 1, {col(RDS_CHR, 1, 0)}, RDS_FIXED);
        for (uint32_t i = 0; i < n; ++i) {
            // 251 does not divide the page size of 8192, so equal offsets in neighbouring pages
            // hold different bytes (8192 mod 251 is 160) and a mixed-up page shows.
            unsigned char b = static_cast<unsigned char>(i % 251);
            EXPECT_EQ(0, rds_put_seq(set, &b));
        }
        return set;
    }
    std::string prefix() const {
        char text[64];
        // The process number is padded to at least six digits, so 4711 gives "/qp004711."; a
        // hexadecimal counter follows the dot.
        snprintf(text, sizeof text, "/qp%06d.", static_cast<int>(getpid()));
        return tmp_.path() + text;
    }
};

TEST_F(RdsOverflowTest, TheByteAfterThePagesOpensTheFile) {
    RDS *set = fill(kInMemory);
    // Exactly full pages need no file yet.
    EXPECT_EQ(nullptr, set->ovfl_name);
    unsigned char b = 7;
    ASSERT_EQ(0, rds_put_seq(set, &b));  // byte 131073
    ASSERT_NE(nullptr, set->ovfl_name);
    std::string name = set->ovfl_name;
    EXPECT_EQ(prefix(), name.substr(0, prefix().size()));
    std::string counter = name.substr(prefix().size());
    EXPECT_EQ(std::string::npos, counter.find_first_not_of("0123456789abcdef")) << counter;
    struct stat st;
    // lstat does not follow links, so a link under this name would fail the regular-file check.
    ASSERT_EQ(0, lstat(name.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600, st.st_mode & 0777);
    std::ifstream file(name, std::ios::binary);
    EXPECT_EQ(7, file.get());  // the file holds the bytes from 131072 on

    unsigned char got;
    ASSERT_EQ(0, rds_get_idx(set, &got, kInMemory));
    EXPECT_EQ(7, got);
    ASSERT_EQ(0, rds_get_idx(set, &got, kInMemory - 1));
    // The last byte held in the pages, 131071 mod 251 = 49, is untouched by the switch to the
    // file.
    EXPECT_EQ((kInMemory - 1) % 251, got);

    ASSERT_EQ(0, rds_reset(set, 0));
    EXPECT_NE(0, access(name.c_str(), F_OK));
    EXPECT_EQ(nullptr, set->ovfl_name);
    EXPECT_EQ(0u, set->size);
}

TEST_F(RdsOverflowTest, NamesInUseAndLinksAreSkipped) {
    RDS *set = fill(kInMemory + 1);
    std::string first = set->ovfl_name;
    // The counter is not reused after a reset, so the next names can be worked out from this one:
    // + 1 is taken by a plain file, + 2 by a link, and + 3 is the first free name.
    unsigned counter = std::stoul(first.substr(prefix().size()), nullptr, 16);
    rds_reset(set, 0);
    char next[32];
    snprintf(next, sizeof next, "%x", counter + 1);
    std::ofstream(prefix() + next) << "another process";
    std::string target = tmp_.file("target");
    std::ofstream(target) << "keep";
    snprintf(next, sizeof next, "%x", counter + 2);
    ASSERT_EQ(0, symlink(target.c_str(), (prefix() + next).c_str()));

    RDS *again = fill(kInMemory + 1);
    snprintf(next, sizeof next, "%x", counter + 3);
    EXPECT_EQ(prefix() + next, again->ovfl_name);
    // Opening through the link would have changed or emptied its target.
    EXPECT_EQ("keep", tmp_.read("target"));
    snprintf(next, sizeof next, "%x", counter + 1);
    EXPECT_EQ("another process", tmp_.read(std::string(prefix() + next).substr(tmp_.path().size() + 1)));
}

TEST_F(RdsOverflowTest, CloseDeletesTheFile) {
    RDS *set = rds_open(1, 1, 1, std::vector<RdsCol>{col(RDS_CHR, 1, 0)}.data(), 0, RDS_FIXED, nullptr);
    unsigned char b = 1;
    // The <= puts 131073 rows, one more than the pages hold, so that a file exists before the
    // close.
    for (uint32_t i = 0; i <= kInMemory; ++i) ASSERT_EQ(0, rds_put_seq(set, &b));
    std::string name = set->ovfl_name;
    ASSERT_EQ(0, access(name.c_str(), F_OK));
    rds_close(set);
    EXPECT_NE(0, access(name.c_str(), F_OK));
}

TEST_F(RdsOverflowTest, AnUncreatableFileFailsWith304) {
    // The first overflow fixes the name prefix of the process; then the directory goes.
    RDS *first = fill(kInMemory + 1);
    rds_reset(first, 0);
    // This set is filled to the brim while the directory still exists; only the next byte needs a
    // file.
    RDS *set = fill(kInMemory);
    std::string hidden = tmp_.path() + ".gone";
    ASSERT_EQ(0, rename(tmp_.path().c_str(), hidden.c_str()));
    unsigned char b = 1;
    EXPECT_EQ(-1, rds_put_seq(set, &b));
    // The directory goes back before the checks, so that it is in place again whatever they find.
    ASSERT_EQ(0, rename(hidden.c_str(), tmp_.path().c_str()));
    EXPECT_EQ(304, kfx_errno);
    EXPECT_TRUE(reported("Can't open " + prefix()));
    // The failed put leaves the size as it was and does not count the byte.
    EXPECT_EQ(kInMemory, set->size);
}

TEST_F(RdsOverflowTest, UpdateActionSetsGrowInMemory) {
    _dd_column columns[1] = {};
    columns[0].type = DD_STRING;
    columns[0].size = 100;
    columns[0].dept = 1;
    strcpy(columns[0].name, "pxcus010.name");
    _dd_table table = {};
    table.columns = columns;
    table.ncolumns = 1;
    table.real_len = 100;
    RdsColMap *map = nullptr;
    int count = 0;
    RDS *set = rds_open_update_actions(&table, &map, &count);
    ASSERT_NE(nullptr, set);
    // The set was not opened through the fixture's open, so it is added to the owned sets by hand.
    owned_.push_back(set);
    Bytes row(set->row_len);
    for (int i = 0; i < 4000; ++i) {
        put32(row.data(), i);
        // The string starts at byte 12 and ends at byte 111, the one checked when reading back.
        memset(row.data() + 12, 'a' + i % 26, 100);
        ASSERT_EQ(0, rds_put_seq(set, row.data()));
    }
    // 4000 rows of at least 112 bytes make 448000, more than three times 131072 (393216).
    EXPECT_GT(set->size, 3 * kInMemory);
    EXPECT_EQ(nullptr, set->ovfl_name);
    EXPECT_GT(set->page_slots, RDS_PAGE_SLOTS);
    rds_start_get_seq(set);
    for (int i = 0; i < 4000; ++i) {
        ASSERT_EQ(0, rds_get_seq(set, row.data()));
        ASSERT_EQ(i, get32(row.data()));
        ASSERT_EQ('a' + i % 26, row[111]);
    }
    // The column map was allocated for the caller, who frees it apart from the set.
    mal_free(map);
}

TEST_F(RdsOverflowTest, WritesStayContiguousAndInside32Bits) {
    RDS *set = fill(10);
    unsigned char b = 0;
    // The space ends at 10, so a write at 11 would leave a hole and is refused.
    EXPECT_EQ(-1, rds_write(set, 11, &b, 1));
    EXPECT_TRUE(reported("W: Part of overflow skipped (tot 10 offset 11)"));
    EXPECT_EQ(-1, rds_write(set, 10, &b, 0));
    EXPECT_EQ(-1, rds_read(set, 11, &b, 1));
    EXPECT_TRUE(reported("R: Part of overflow skipped (tot 10 offset 11)"));
    EXPECT_EQ(-1, rds_read(set, 10, &b, 1));
    // A space that would pass 2^32 - 1 bytes is refused before anything is written.
    set->size = 0xfffffff0u;
    // 0xfffffff0 + 32 is 2^32 + 16, which would wrap to 16 in 32 bits.
    unsigned char big[32] = {};
    EXPECT_EQ(-1, rds_write(set, 0xfffffff0u, big, sizeof big));
    EXPECT_EQ(0xfffffff0u, set->size);
    EXPECT_EQ(nullptr, set->ovfl_name);
    // The size goes back to the bytes really present before the set is used again.
    set->size = 10;
}

TEST_F(RdsOverflowTest, ThePoolKeepsAtMost256Pages) {
    std::vector<RDS *> sets;
    for (int i = 0; i < 20; ++i) sets.push_back(fill(kInMemory));  // 16 pages each
    for (RDS *set : sets) rds_reset(set, 0);
    // The 20 sets give back 320 pages; the pool keeps 256 of them.
    EXPECT_EQ(256, rds_pool_free_pages());
    RDS *reused = fill(RDS_PAGE_SIZE);
    // One page of rows is taken from the pool, not newly allocated.
    EXPECT_EQ(255, rds_pool_free_pages());
    rds_reset(reused, 0);
}

}  // namespace
