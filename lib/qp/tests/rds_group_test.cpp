// Grouped sets: reference-count buffers of the database client and the aggregates.
#include "rds_dd_fixture.h"
#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Checks sets that merge each incoming row into the group with its key, first with the reference
// counters of a table and then with the aggregates COUNT, SUM, MIN and MAX. Rows are built as
// big-endian bytes, passed to rds_put_group and read back in key order. For counters the last
// argument selects the operation; for aggregates it is 0 and the set's RdsGroupSpec decides.
// Failing rows must leave the stored group as it was.
class RdsGroupTest : public RdsTest {
protected:
    // A refcount row: company, name, then the two counters (REFCNTD, REFCNTU).
    static Bytes counter_row(int company, const char *name, int32_t down, int32_t up) {
        // Company in bytes 0-1, name in 2-9 padded with zeros, counters at 10 and 14. A name may
        // have at most 8 characters, or it runs into the counters.
        Bytes r(18, 0);
        r[0] = static_cast<unsigned char>(company >> 8);
        r[1] = static_cast<unsigned char>(company);
        memcpy(r.data() + 2, name, strlen(name));
        put32(r.data() + 10, down);
        put32(r.data() + 14, up);
        return r;
    }
    // Reads the set from its start and returns the counter pairs in key order, not in the order of
    // insertion.
    static std::vector<std::pair<int32_t, int32_t>> counters(RDS *set) {
        std::vector<std::pair<int32_t, int32_t>> all;
        Bytes r(set->row_len);
        rds_start_get_seq(set);
        while (rds_get_seq(set, r.data()) == 0) all.push_back({get32(r.data() + 10), get32(r.data() + 14)});
        return all;
    }
    DdTableFixture dd_;
};

TEST_F(RdsGroupTest, RefcountSetsCollectCounterChangesPerKey) {
    RDS *set = rds_open_refcount_actions(&dd_.table);
    ASSERT_NE(nullptr, set);
    owned_.push_back(set);
    ASSERT_EQ(4, set->nr_cols);
    EXPECT_EQ(18, set->row_len);
    EXPECT_EQ(RDS_FIXED | RDS_INDEXED | RDS_OWN_ID, set->flags);
    // A decrement for a new key: -2 x the row's value; an increment then adds 2.
    ASSERT_EQ(0, rds_put_group(set, counter_row(1, "smith", 3, 0).data(), 2));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{-6, 0}}), counters(set));
    // For a key already present the row's own 3 is ignored: -6 + 2 = -4.
    ASSERT_EQ(0, rds_put_group(set, counter_row(1, "smith", 3, 0).data(), 1));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{-4, 0}}), counters(set));
    // Bits 3-5 act on the other counter; 3 sets it to 1, and 2 x value + 1 for a new key.
    ASSERT_EQ(0, rds_put_group(set, counter_row(1, "smith", 0, 5).data(), 24));
    // For the new key, 3 gives 2 x 1 + 1 = 3 in the first counter, and 8, which is 1 shifted left
    // by 3, gives 2 x 4 = 8 in the second.
    ASSERT_EQ(0, rds_put_group(set, counter_row(1, "jones", 1, 4).data(), 3 | 8));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{3, 8}, {-4, 1}}), counters(set));
    // The buffer is searched by key as the database client does it.
    int pos = -1;
    Bytes work(set->row_len);
    // The search finds smith although the counters differ, so only the key counts; jones sorts
    // first, which puts smith at position 1.
    EXPECT_EQ(1, rds_srch(set, counter_row(1, "smith", 0, 0).data(), &pos, work.data(), nullptr));
    EXPECT_EQ(1, pos);
    ASSERT_EQ(0, rds_del_idx(set, pos));
    EXPECT_EQ(1, set->tot_entry);
}

TEST_F(RdsGroupTest, CounterOverflowFailsWith205AndKeepsTheGroup) {
    RDS *set = rds_open_refcount_actions(&dd_.table);
    owned_.push_back(set);
    // A new key stores 2 x 0x3fffffff = 0x7ffffffe, so the next increment of 2 would pass the
    // largest 32-bit value.
    ASSERT_EQ(0, rds_put_group(set, counter_row(1, "a", 0x3fffffff, 0).data(), 1));
    EXPECT_EQ(-1, rds_put_group(set, counter_row(1, "a", 0, 0).data(), 1));
    EXPECT_EQ(205, kfx_errno);
    EXPECT_TRUE(reported("Out of range"));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0x7ffffffe, 0}}), counters(set));
}

// key (4-byte), COUNT, SUM(long), MIN and MAX of a 4-byte value, SUM(dbl).
class RdsAggregateTest : public RdsTest {
protected:
    void SetUp() override {
        RdsTest::SetUp();
        set_ = open(28, 28,
                    {col(RDS_LNG, 4, 0), col(RDS_LNG, 4, 4), col(RDS_LNG, 4, 8), col(RDS_LNG, 4, 12),
                     col(RDS_LNG, 4, 16), col(RDS_DBL, 8, 20)},
                    RDS_FIXED | RDS_INDEXED);
        // The set keeps pointers to keys_ and spec_. They are members of the fixture, so they
        // outlive the rds_close in TearDown.
        set_->order = keys_;
        spec_ = RdsGroupSpec{keys_, 5, aggr_};
        set_->group = &spec_;
    }
    void put(int32_t key, int32_t value, double real) {
        Bytes r(28);
        put32(r.data(), key);
        // The value goes into the SUM, MIN and MAX columns alike; the COUNT column stays 0 in the
        // row, since the set does the counting.
        for (int at : {8, 12, 16}) put32(r.data() + at, value);
        uint64_t bits;
        memcpy(&bits, &real, sizeof bits);
        // The double is stored as its 64 bits, high word first, to match the big-endian fields.
        put32(r.data() + 20, static_cast<int32_t>(bits >> 32));
        put32(r.data() + 24, static_cast<int32_t>(bits));
        ASSERT_EQ(0, rds_put_group(set_, r.data(), 0));
    }
    RDS *set_;
    // Key columns are numbered from 1 and the list ends with 0, whereas aggr_ below numbers its
    // columns from 0.
    int16_t keys_[2] = {1, 0};
    RdsAggr aggr_[5] = {{1, RDS_COUNT}, {2, RDS_SUM_LONG}, {3, RDS_MIN}, {4, RDS_MAX}, {5, RDS_SUM_DBL}};
    RdsGroupSpec spec_;
};

TEST_F(RdsAggregateTest, GroupsAggregateTheirRows) {
    put(2, 10, 0.5);
    put(1, 7, 1);
    put(2, -3, 0.25);
    put(2, 40, 0);
    ASSERT_EQ(2, set_->tot_entry);
    Bytes r(28);
    rds_start_get_seq(set_);
    // Key 1 comes first although it was put second.
    ASSERT_EQ(0, rds_get_seq(set_, r.data()));
    EXPECT_EQ(1, get32(r.data()));
    EXPECT_EQ(1, get32(r.data() + 4));
    ASSERT_EQ(0, rds_get_seq(set_, r.data()));
    EXPECT_EQ(2, get32(r.data()));
    EXPECT_EQ(3, get32(r.data() + 4));
    // 10 - 3 + 40 = 47, and the doubles further down give 0.5 + 0.25 + 0 = 0.75.
    EXPECT_EQ(47, get32(r.data() + 8));
    EXPECT_EQ(-3, get32(r.data() + 12));
    EXPECT_EQ(40, get32(r.data() + 16));
    EXPECT_DOUBLE_EQ(0.75, double_from_rdscol(set_, 5, r.data()));
}

TEST_F(RdsAggregateTest, ALongSumThatOverflowsFails) {
    put(1, INT32_MAX - 1, 0);
    Bytes r(28);
    put32(r.data(), 1);
    // The sum would be INT32_MAX + 1, one too many. The row is put directly because put() insists
    // on success.
    put32(r.data() + 8, 2);
    EXPECT_EQ(-1, rds_put_group(set_, r.data(), 0));
    EXPECT_EQ(205, kfx_errno);
    rds_start_get_seq(set_);
    ASSERT_EQ(0, rds_get_seq(set_, r.data()));
    EXPECT_EQ(INT32_MAX - 1, get32(r.data() + 8));
    // The count stays 1 too, though COUNT stands before the failing SUM in aggr_.
    EXPECT_EQ(1, get32(r.data() + 4));
}

TEST_F(RdsAggregateTest, WithoutGroupColumnsTheSetIsOneGroup) {
    // Without group columns, keys 5 and 9 fall into one group, with count 2 and sum 1 + 2 = 3.
    spec_.group_cols = nullptr;
    put(5, 1, 0);
    put(9, 2, 0);
    ASSERT_EQ(1, set_->tot_entry);
    Bytes r(28);
    rds_start_get_seq(set_);
    ASSERT_EQ(0, rds_get_seq(set_, r.data()));
    EXPECT_EQ(2, get32(r.data() + 4));
    EXPECT_EQ(3, get32(r.data() + 8));
}

TEST(RdsGroupNames, FunctionsHaveTheirNames) {
    EXPECT_STREQ("AVG(long)", rds_group_func(RDS_AVG_LONG));
    EXPECT_STREQ("REFCNTU", rds_group_func(RDS_REFCNTU));
    // A number without a name gives a fallback text, not a null pointer.
    EXPECT_STREQ("Unknown RDS function", rds_group_func(10));
}

}  // namespace
