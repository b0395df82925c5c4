// The counted B-tree of the sorted index against a plain vector: random inserts, deletes,
// rewrites and reads by position, through several tree levels and back.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "qp/rds_index.h"

namespace {

// Applies each operation to the index and to the model vector at the same position, then compares
// the count, the entries and the abbreviated keys. Both start empty and change together, so a
// position drawn from the model's size is valid in the index too. The fixed seed makes a failure
// repeatable. The last steps check that a cleared index still takes inserts.
TEST(RdsIndexModel, RandomWorkMatchesAVector) {
    MalId id = mal_reserve_id(0, 4096, nullptr, "index model");
    RdsIndex *index = rds_index_new(id);
    std::vector<std::pair<uint32_t, uint32_t>> model;  // entry, abbreviated key
    std::mt19937 random(112);
    auto check_all = [&] {
        ASSERT_EQ(static_cast<int32_t>(model.size()), rds_index_count(index));
        for (size_t i = 0; i < model.size(); ++i) {
            uint32_t abbrev = 0;
            ASSERT_EQ(model[i].first, rds_index_get(index, static_cast<int32_t>(i), &abbrev)) << i;
            ASSERT_EQ(model[i].second, abbrev) << i;
        }
    };
    // Grow past one leaf and one inner node, shrink to nothing, grow again.
    for (int phase : {0, 1, 0}) {
        for (uint32_t step = 0; step < 40000; ++step) {
            // Phase 0 inserts on three of four draws and erases on about one in six, a net gain of
            // some 23000 entries in 40000 steps.
            bool insert = phase == 0 ? random() % 4 != 0 : random() % 4 == 0;
            if (insert || model.empty()) {
                // The + 1 lets the position equal the count, which appends.
                int32_t pos = static_cast<int32_t>(random() % (model.size() + 1));
                uint32_t value = random();
                ASSERT_EQ(0, rds_index_insert(index, pos, value, ~value));
                model.insert(model.begin() + pos, {value, ~value});
            } else if (random() % 3 == 0) {
                int32_t pos = static_cast<int32_t>(random() % model.size());
                rds_index_set(index, pos, step);
                rds_index_set_abbrev(index, pos, step + 1);
                model[pos] = {step, step + 1};
            } else {
                int32_t pos = static_cast<int32_t>(random() % model.size());
                ASSERT_EQ(model[pos].first, rds_index_erase(index, pos));
                model.erase(model.begin() + pos);
            }
            if (step % 5000 == 0) check_all();
        }
        check_all();
        // Phase 1 sheds only about a quarter of an entry per step, so thousands are left for this
        // loop to take off the end.
        while (phase == 1 && !model.empty()) {
            ASSERT_EQ(model.back().first, rds_index_erase(index, static_cast<int32_t>(model.size() - 1)));
            model.pop_back();
        }
    }
    check_all();
    rds_index_clear(index);
    model.clear();
    check_all();
    ASSERT_EQ(0, rds_index_insert(index, 0, 7, 8));
    EXPECT_EQ(7u, rds_index_at(index, 0));
    rds_index_free(index);
    mal_free_id(id);
}

}  // namespace
