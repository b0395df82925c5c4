// Sorted sets: where ordered puts place equal rows (against a plain-array model of the
// binary search), unique puts, indexed inserts and deletes, status order and value sets.
#include <random>

#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Rows of a 4-byte key and a 4-byte sequence number; rows are ordered by the key alone.
class RdsSortedTest : public RdsTest {
protected:
    // The set points to the fixture's order_ array; a test that needs another order puts its own
    // array in its place, which must live as long as the set is used.
    RDS *open_sorted(int flags = RDS_FIXED | RDS_INDEXED) {
        RDS *set = open(8, 8, {col(RDS_LNG, 4, 0), col(RDS_LNG, 4, 4)}, flags);
        set->order = order_;
        return set;
    }
    static Bytes row(int32_t key, int32_t seq) {
        Bytes r(8);
        put32(r.data(), key);
        put32(r.data() + 4, seq);
        return r;
    }
    // The sequence numbers in reading order.
    static std::vector<int32_t> sequence(RDS *set) {
        std::vector<int32_t> seqs;
        Bytes r(8);
        // Reading has to start at the first entry, wherever an earlier read stopped.
        rds_start_get_seq(set);
        while (rds_get_seq(set, r.data()) == 0) seqs.push_back(get32(r.data() + 4));
        return seqs;
    }
    // Column numbers count from 1 and a 0 ends the list, so this sorts by the key column,
    // ascending.
    int16_t order_[2] = {1, 0};
};

using ModelRow = std::pair<int32_t, int32_t>;

// The model's array of rows, kept in blocks: inserting 10^5 rows one by one into one vector
// moves 4*10^9 rows, which took minutes under the sanitizers.
class ModelRows {
public:
    int size() const { return size_; }
    // Finds row i by taking off the size of each block passed: with blocks of 512 and 600 rows,
    // row 700 is row 188 of the second. The model must not be empty, because a position past the
    // end falls through to the last row of the last block.
    const ModelRow &at(int i) const {
        for (const auto &block : blocks_) {
            if (i < static_cast<int>(block.size())) return block[i];
            i -= static_cast<int>(block.size());
        }
        return blocks_.back().back();
    }
    // Puts the row in front of position i, or at the end when i equals the size. Only the one
    // block it falls into is shifted, and no block stays above 1024 rows.
    void insert(int i, ModelRow row) {
        ++size_;
        for (auto block = blocks_.begin(); block != blocks_.end(); ++block) {
            // The <= lets a row that belongs right behind a block join that block, so appending
            // needs no new one.
            if (i <= static_cast<int>(block->size())) {
                block->insert(block->begin() + i, row);
                // At 1025 rows the block is cut: 512 stay and 513 move to a new block right behind
                // it, which keeps the order.
                if (block->size() > 2 * kBlock) {
                    std::vector<ModelRow> tail(block->begin() + kBlock, block->end());
                    block->resize(kBlock);
                    // Inserting here invalidates the loop's iterator, so the function must return
                    // right after.
                    blocks_.insert(block + 1, std::move(tail));
                }
                return;
            }
            i -= static_cast<int>(block->size());
        }
        // For a valid position this is reached only by the very first row, while there are no
        // blocks.
        blocks_.push_back({row});
    }
    std::vector<int32_t> sequence() const {
        std::vector<int32_t> seqs;
        for (const auto &block : blocks_)
            for (const auto &entry : block) seqs.push_back(entry.second);
        return seqs;
    }

private:
    // The size of a block after a split; it may grow to twice this before the next one.
    static constexpr size_t kBlock = 512;
    std::vector<std::vector<ModelRow>> blocks_;
    int size_ = 0;
};

// The search as the set's layout has always done it, over a plain array of keys; descending
// keys compare reversed.
// With by_seq the sequence number orders rows of equal keys.
int model_search(const ModelRows &rows, ModelRow row, int direction, bool by_seq) {
    // With no rows there is nothing to probe, and at() needs at least one.
    if (rows.size() == 0) return 0;
    int low = 0, high = rows.size() - 1, mid = 0, cmp = 0;
    while (low <= high) {
        // Rounding down is part of the expected result: among equal rows, the probe order decides
        // which one is met first and so where the new row goes.
        mid = (low + high) / 2;
        const ModelRow &other = rows.at(mid);
        // A direction of -1 turns the comparison round for descending keys.
        cmp = direction * (row.first < other.first ? -1 : row.first > other.first ? 1 : 0);
        if (cmp == 0 && by_seq) cmp = row.second < other.second ? -1 : row.second > other.second ? 1 : 0;
        // An equal row ends the search at once, and the new row goes in front of it, not behind
        // the whole run: with keys 5, 5, 5 another 5 is placed at position 1.
        if (cmp == 0) return mid;
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // Without an equal row, the place is next to the last row probed, behind it if the new row is
    // greater. With keys 10, 20, 30 the key 25 probes 1, then 2, is smaller there and gets
    // position 2.
    return mid + (cmp > 0 ? 1 : 0);
}

TEST_F(RdsSortedTest, TiesLandWhereTheBinarySearchMeetsThem) {
    // Many ties, some ties, either direction; an unordered start (rows put first) as well.
    // Rows of equal keys ordered by their sequence number as well.
    struct Case {
        // The number of different keys: 97 gives about a thousand rows for each key in 100000,
        // while 2^18 leaves few ties.
        int32_t range;
        int direction;
        // This many rows are first put in front without any search, so the array is not sorted
        // when the searches begin.
        int unordered;
        bool by_seq;
    } cases[] = {{97, 1, 0, false},    {1 << 18, 1, 0, false}, {1 << 18, -1, 0, false},
                 {1000, 1, 50, false}, {97, -1, 0, true},      {1 << 18, 1, 0, true}};
    for (const Case &c : cases) {
        RDS *set = open_sorted();
        // The sign of a column number gives its direction. Column 2, the sequence number, joins
        // only when by_seq is set; otherwise the 0 ends the list after the key.
        int16_t order[3] = {static_cast<int16_t>(c.direction), static_cast<int16_t>(c.by_seq ? 2 : 0), 0};
        set->order = order;
        ModelRows model;
        std::mt19937 random(35);
        for (int32_t seq = 0; seq < 100000; ++seq) {
            // Shifting by half the range gives negative keys as well, -48 to 48 for a range of 97.
            int32_t key = static_cast<int32_t>(random() % c.range) - c.range / 2;
            Bytes r = row(key, seq);
            if (seq < c.unordered) {
                ASSERT_EQ(0, rds_put_first(set, r.data()));
                // The model must take the same unordered start: over unsorted rows a search still
                // ends somewhere, and both have to end at the same place.
                model.insert(0, {key, seq});
                continue;
            }
            ASSERT_EQ(0, rds_put_order(set, r.data()));
            model.insert(model_search(model, {key, seq}, c.direction, c.by_seq), {key, seq});
        }
        // Sequence numbers are unique, so equal lists mean that each row lies at the same
        // position, ties included.
        EXPECT_EQ(model.sequence(), sequence(set)) << c.range << " " << c.direction << " " << c.by_seq;
    }
}

TEST_F(RdsSortedTest, SearchReportsThePositionAndTheRowMet) {
    RDS *set = open_sorted();
    for (int32_t key : {10, 20, 30}) ASSERT_EQ(0, rds_put_order(set, row(key, key).data()));
    int pos = -1;
    Bytes work(8);
    // Only the key is compared: the row searched for has sequence number 0, the one found has 20
    // and is copied to work.
    EXPECT_EQ(1, rds_srch(set, row(20, 0).data(), &pos, work.data(), nullptr));
    EXPECT_EQ(1, pos);
    EXPECT_EQ(row(20, 20), work);
    // When nothing matches, the position is where the row would be inserted.
    EXPECT_EQ(0, rds_srch(set, row(25, 0).data(), &pos, work.data(), nullptr));
    EXPECT_EQ(2, pos);
    EXPECT_EQ(0, rds_srch(set, row(35, 0).data(), &pos, work.data(), nullptr));
    // A key above all others gets the number of entries, the position for appending.
    EXPECT_EQ(3, pos);
    EXPECT_EQ(0, rds_srch(set, row(5, 0).data(), &pos, work.data(), nullptr));
    EXPECT_EQ(0, pos);
}

TEST_F(RdsSortedTest, UniquePutsKeepTheFirstOfEqualRows) {
    RDS *set = open_sorted();
    ASSERT_EQ(0, rds_put_unique(set, row(5, 1).data()));
    // A duplicate is not an error: the call returns 0 and the row with sequence number 1 stays.
    ASSERT_EQ(0, rds_put_unique(set, row(5, 2).data()));
    ASSERT_EQ(0, rds_put_unique(set, row(3, 3).data()));
    EXPECT_EQ((std::vector<int32_t>{3, 1}), sequence(set));
    // Without a value in column 1 nothing is added.
    set_rdscol_state(&set->cols[0], RDS_NULL);
    // The return value is 0 here too; only the entry count shows that the row was left out.
    ASSERT_EQ(0, rds_put_unique_value(set, row(9, 4).data()));
    EXPECT_EQ(2, set->tot_entry);
}

// The set of an IN subquery has no sort order: unique puts and searches compare whole rows.
TEST_F(RdsSortedTest, WithoutASortOrderUniquePutsAndSearchesCompareWholeRows) {
    RDS *set = open_sorted();
    // A null order stands for no sort columns, not for an empty set of rules that accepts any row
    // as equal.
    set->order = nullptr;
    for (int32_t key : {2, 0, 3, 5, 2, 0}) ASSERT_EQ(0, rds_put_unique(set, row(key, 1).data()));
    EXPECT_EQ(4, set->tot_entry);
    std::vector<int32_t> keys;
    Bytes r(8);
    rds_start_get_seq(set);
    while (rds_get_seq(set, r.data()) == 0) keys.push_back(get32(r.data()));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 5}), keys);
    Bytes work(8);
    int pos = -1;
    for (int32_t key : {0, 2, 3, 5}) EXPECT_EQ(1, rds_srch(set, row(key, 1).data(), &pos, work.data(), nullptr)) << key;
    // Key 2 is present, but with sequence number 1, so as a whole row this one is not found.
    EXPECT_EQ(0, rds_srch(set, row(2, 9).data(), &pos, work.data(), nullptr));
    EXPECT_EQ(0, rds_srch(set, row(4, 1).data(), &pos, work.data(), nullptr));
    // Row 4 would go between 3 and 5, so the position is usable for inserting even without a sort
    // order.
    EXPECT_EQ(3, pos);
}

TEST_F(RdsSortedTest, DescendingKeysReverseTheOrder) {
    RDS *set = open_sorted();
    // Column 1 with a minus sign sorts from the greatest key down.
    int16_t descending[2] = {-1, 0};
    set->order = descending;
    for (int32_t key : {2, 9, -4, 5}) ASSERT_EQ(0, rds_put_order(set, row(key, key).data()));
    EXPECT_EQ((std::vector<int32_t>{9, 5, 2, -4}), sequence(set));
}

TEST_F(RdsSortedTest, IndexedInsertsAndDeletesKeepEveryRowsBytes) {
    RDS *set = open_sorted();
    for (int32_t key : {1, 2, 3}) ASSERT_EQ(0, rds_put_order(set, row(key, key).data()));
    // The entry of key 1 goes; the row bytes behind the other entries are not moved.
    ASSERT_EQ(0, rds_del_idx(set, 0));
    // The new row takes a place of its own: the rows behind the remaining entries stay.
    ASSERT_EQ(0, rds_put_order(set, row(4, 4).data()));
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), sequence(set));
    ASSERT_EQ(0, rds_put_first(set, row(0, 0).data()));
    ASSERT_EQ(0, rds_put_idx(set, row(7, 7).data(), 1, 1));  // replaces the entry at 1
    EXPECT_EQ((std::vector<int32_t>{0, 7, 3, 4}), sequence(set));
    // Position 4 would append; 5 would leave a gap after the four entries.
    EXPECT_EQ(-1, rds_put_idx(set, row(9, 9).data(), 5, 0));
    EXPECT_TRUE(reported("InsIdx too large (rds->tot_entry 4 ins_idx 5)"));
    // Replacing needs an existing entry, so 4, which is fine for an insert, is refused here.
    EXPECT_EQ(-1, rds_put_idx(set, row(9, 9).data(), 4, 1));
    // This indexed set takes no plain sequential put.
    EXPECT_EQ(-1, rds_put_seq(set, row(9, 9).data()));
}

TEST_F(RdsSortedTest, CurrentRowsAreRewrittenMarkedAndCleanedUp) {
    RDS *set = open_sorted();
    for (int32_t key = 0; key < 6; ++key) ASSERT_EQ(0, rds_put_order(set, row(key, key).data()));
    rds_start_get_seq(set);
    Bytes r(8);
    while (rds_get_seq(set, r.data()) == 0) {
        int32_t key = get32(r.data());
        if (key % 2 == 0) {
            // The entry is only marked, so the running read keeps its position and goes on with
            // the next row.
            ASSERT_EQ(0, rds_del_curr(set));
        } else {
            // Only the sequence number changes; the key stays, and with it the sorted order.
            put32(r.data() + 4, key * 10);
            ASSERT_EQ(0, rds_put_back(set, r.data()));
        }
    }
    // Marked entries still count until rds_cleanup removes them.
    EXPECT_EQ(6, set->tot_entry);
    EXPECT_EQ((std::vector<int32_t>{10, 30, 50}), sequence(set));  // marked entries are passed over
    ASSERT_EQ(0, rds_cleanup(set));
    EXPECT_EQ(3, set->tot_entry);
    EXPECT_EQ((std::vector<int32_t>{10, 30, 50}), sequence(set));
}

TEST_F(RdsSortedTest, StatusRowsOrderValueUnrefClearNull) {
    RDS *set = open_sorted(RDS_FIXED | RDS_INDEXED | RDS_STATUS);
    // A status set stores one byte more than the 8 bytes of data in each row.
    EXPECT_EQ(8 + 1, set->max_row);
    const uint8_t states[] = {RDS_NULL, RDS_VALUE, RDS_CLEAR, RDS_UNREF, RDS_VALUE};
    const int32_t keys[] = {1, 8, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        set->cols[0].state = states[i];
        ASSERT_EQ(0, rds_put_order(set, row(keys[i], i).data()));
    }
    // The state is compared before the key: the rows with values come first, keys 2 and 8,
    // although the other three all have the smaller key 1.
    EXPECT_EQ((std::vector<int32_t>{4, 1, 3, 2, 0}), sequence(set));
    // Reading by physical row brings the states back.
    Bytes r(8);
    // The number is the order of putting and not the sorted position: row 3 was put as RDS_UNREF,
    // while the fourth entry in reading order is the RDS_CLEAR row.
    ASSERT_EQ(0, rds_get_idx(set, r.data(), 3));
    EXPECT_EQ(RDS_UNREF, set->cols[0].state);
    ASSERT_EQ(0, rds_get_idx(set, r.data(), 0));
    EXPECT_EQ(RDS_NULL, set->cols[0].state);
    EXPECT_EQ(-1, rds_get_idx(set, r.data(), 5));
}

TEST_F(RdsSortedTest, StringsCompareBlankPadded) {
    RDS *set = open(6, 6, {col(RDS_STR, 6, 0)}, RDS_FIXED | RDS_INDEXED);
    set->order = order_;
    for (const char *text : {"b     ", "ab    ", "a     "}) {
        ASSERT_EQ(0, rds_put_order(set, reinterpret_cast<const unsigned char *>(text)));
    }
    // The seventh byte stays zero and ends the string; a row fills only six.
    unsigned char got[7] = {};
    rds_start_get_seq(set);
    ASSERT_EQ(0, rds_get_seq(set, got));
    EXPECT_STREQ("a     ", reinterpret_cast<char *>(got));
}

TEST_F(RdsSortedTest, ValueSetsFollowTheOperandKind) {
    RDS *list = nullptr;
    MalId id = mal_reserve_id(0, 1024, nullptr, "value sets");
    struct Case {
        // In these cases flag 2 leaves out RDS_CONST, flag 1 leaves out the index, and 4 together
        // with 1 has an index again.
        int len, kind, flags, type, set_flags;
    } cases[] = {
        {4, RDS_KIND_QP_LONG, 0, RDS_LNG, RDS_FIXED | RDS_INDEXED | RDS_CONST},
        {8, RDS_KIND_QP_DOUBLE, 0, RDS_DBL, RDS_FIXED | RDS_INDEXED | RDS_CONST},
        {12, RDS_KIND_QP_STRING, 2, RDS_STR, RDS_FIXED | RDS_INDEXED},
        {5, RDS_RAW, 1, RDS_RAW, RDS_FIXED | RDS_CONST},
        {5, RDS_VRAW, 1 | 4, RDS_VRAW, RDS_FIXED | RDS_INDEXED | RDS_CONST},
    };
    for (const Case &c : cases) {
        RDS *set = rds_open_set(c.len, c.kind, 0, c.flags, id, &list);
        ASSERT_NE(nullptr, set) << c.kind;
        EXPECT_EQ(c.type, set->cols[0].type);
        EXPECT_EQ(c.set_flags, set->flags) << c.kind;
        // Each new set becomes the head of the list.
        EXPECT_EQ(list, set);
    }
    EXPECT_EQ(nullptr, rds_open_set(4, 36, 0, 0, id, &list));
    // A non-constant set is closed by the non-constant walk; the rest by the id.
    int before = 0;
    for (RDS *s = list; s != nullptr; s = s->next) ++before;
    rds_close_all_non_const(&list);
    int after = 0;
    for (RDS *s = list; s != nullptr; s = s->next) ++after;
    // Only the string set was opened without RDS_CONST, so exactly one goes.
    EXPECT_EQ(before - 1, after);
    // This takes the remaining sets off the list; the id itself is released separately below.
    rds_drop_mal_id(&list, id);
    EXPECT_EQ(nullptr, list);
    mal_free_id(id);
}

}  // namespace
