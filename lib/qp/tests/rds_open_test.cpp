// Opening and the life of sets: size limits, kinds, allocation ids, resets of constant sets
// and the walks over a handle's list.
#include "al_1/log.h"
#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Opens sets with good and bad shapes and checks what the caller gets back: a set, a null pointer,
// a log line or a trace on stderr. The later tests fill sets and then reset or close them, one by
// one or through the list they were linked into. The log lines gather in this vector through a
// hook, so a test empties it before it installs the hook.
std::vector<std::string> g_log;
void collect_log(const char *text) { g_log.push_back(text); }

class RdsOpenTest : public RdsTest {};

TEST_F(RdsOpenTest, RowsAbove30960BytesAreRefused) {
    g_log.clear();
    log_set_log_hook(collect_log);
    log_set_dest(LOG_CALL_HOOK);
    EXPECT_NE(nullptr, open(30960, 30960, {col(RDS_RAW, 30960, 0)}, RDS_FIXED));
    EXPECT_EQ(nullptr, open(30961, 30961, {col(RDS_RAW, 30961, 0)}, RDS_FIXED));
    // Here only the first length is over the limit; the row of 100 bytes would fit, yet the open
    // is refused.
    EXPECT_EQ(nullptr, open(30961, 100, {col(RDS_RAW, 100, 0)}, RDS_REDUCED));
    // One line for each refusal; the open at exactly 30960 logs nothing.
    ASSERT_EQ(2u, g_log.size());
    EXPECT_NE(std::string::npos, g_log[0].find("Rds size (30961,30961) exceeds internal limit (30960)"));
    log_set_log_hook(nullptr);
}

TEST_F(RdsOpenTest, ColumnsOutsideTheRowAreRefused) {
    // Four bytes from offset 6 end at 10, past the row's 8.
    EXPECT_EQ(nullptr, open(8, 8, {col(RDS_LNG, 4, 6)}, RDS_FIXED));
    EXPECT_EQ(nullptr, open(8, 8, {col(RDS_LNG, 4, 0, 3)}, RDS_FIXED));
}

TEST_F(RdsOpenTest, AnUnknownKindIsTracedAndOpened) {
    testing::internal::CaptureStderr();
    RDS *set = open(4, 4, {col(RDS_LNG, 4, 0)}, RDS_REDUCED | RDS_FIXED);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(nullptr, set);
    EXPECT_NE(std::string::npos, trace.find("Illegal flag for RDS: 6 (6)"));
}

TEST_F(RdsOpenTest, SetsUnderACallersIdJoinItsList) {
    MalId id = mal_reserve_id(0, 1024, nullptr, "handle");
    RDS *list = nullptr;
    RdsCol c = col(RDS_LNG, 4, 0);
    RDS *a = rds_open(4, 4, 1, &c, id, RDS_FIXED, &list);
    RDS *b = rds_open(4, 4, 1, &c, id, RDS_FIXED | RDS_CONST, &list);
    ASSERT_NE(nullptr, a);
    // New sets go to the head of the list, so the later one comes first and points to the earlier.
    EXPECT_EQ(b, list);
    EXPECT_EQ(a, b->next);
    EXPECT_EQ(0, a->flags & RDS_OWN_ID);
    Bytes r(4, 1);
    rds_put_seq(a, r.data());
    rds_put_seq(b, r.data());
    rds_reset_all(list);
    EXPECT_EQ(0, a->tot_entry);
    EXPECT_EQ(1, b->tot_entry);  // constant sets keep their rows
    // The second argument 1 empties a constant set too.
    rds_reset(b, 1);
    EXPECT_EQ(0, b->tot_entry);
    rds_close_all(&list);
    EXPECT_EQ(nullptr, list);
    mal_free_id(id);
}

TEST_F(RdsOpenTest, ResetKeepsColumnsAndSpecsAndEmptiesTheRest) {
    RDS *set = open(8, 8, {col(RDS_LNG, 4, 0), col(RDS_LNG, 4, 4)}, RDS_FIXED | RDS_INDEXED);
    int16_t order[2] = {2, 0};
    set->order = order;
    Bytes r(8, 0);
    for (int i = 0; i < 1000; ++i) {
        // The keys fall from 1000 to 1, so each put lands in front of all the earlier rows.
        put32(r.data() + 4, 1000 - i);
        ASSERT_EQ(0, rds_put_order(set, r.data()));
    }
    ASSERT_EQ(0, rds_reset(set, 0));
    EXPECT_EQ(0, set->tot_entry);
    EXPECT_EQ(0, set->nr_rows);
    EXPECT_EQ(order, set->order);
    put32(r.data() + 4, 5);
    ASSERT_EQ(0, rds_put_order(set, r.data()));
    // Physical rows are numbered from 0 again after the reset; a leftover count would give 1000
    // here.
    EXPECT_EQ(0, rds_index_entry(set, 0));
}

}  // namespace
