// SkipList against std::set under random inserts and deletes, with steppers walking while
// the nodes under them and around them are deleted.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "sql/Templates/Instances/SkipList.h"

using IntSkipList = SkipList<int, int>;

TEST(SkipListModel, SteppersNeverRepeatOrMissALiveKey) {
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round) {
        IntSkipList list;
        std::set<int> model;
        for (int i = 0; i < 200; ++i) {
            const int key = static_cast<int>(random() % 500);
            if (model.insert(key).second)
                list.Insert(key, key * 3);
            else
                EXPECT_THROW(list.Insert(key, 0), SkipListExDuplicate);
        }
        // Three steppers walk at different paces while keys are deleted at random.
        std::vector<std::unique_ptr<IntSkipList::Stepper>> steppers;
        std::vector<int> last(3, -1);
        std::vector<bool> live(3, true);
        for (int s = 0; s < 3; ++s) {
            steppers.push_back(std::make_unique<IntSkipList::Stepper>(list));
            live[s] = steppers[s]->First();
            if (live[s]) last[s] = steppers[s]->GetCurrentKey();
        }
        std::set<int> deleted;
        while (live[0] || live[1] || live[2]) {
            if (!model.empty() && random() % 3 == 0) {
                auto it = model.begin();
                std::advance(it, random() % model.size());
                list.Delete(*it);
                deleted.insert(*it);
                model.erase(it);
            }
            const int s = static_cast<int>(random() % 3);
            if (!live[s]) continue;
            const int before = last[s];
            live[s] = steppers[s]->Next();
            if (!live[s]) {
                // Nothing live may remain after the last key this stepper saw.
                EXPECT_TRUE(model.upper_bound(before) == model.end()) << round;
                continue;
            }
            const int key = steppers[s]->GetCurrentKey();
            EXPECT_GT(key, before) << round;
            EXPECT_EQ(model.count(key), 1u) << round;
            // No live key was skipped between the previous and this one.
            EXPECT_EQ(model.upper_bound(before), model.find(key)) << round;
            EXPECT_EQ(steppers[s]->GetCurrentValue(), key * 3);
            last[s] = key;
        }
        for (int key : model) EXPECT_EQ(list.Lookup(key), key * 3);
        for (int key : deleted) EXPECT_THROW(list.Lookup(key), SkipListExNotExists);
    }
}
