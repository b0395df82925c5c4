// SkipList: ordering, duplicates, steppers across deletions, Split, Join, MapKeys.
#include "sql/Templates/Instances/SkipList.h"

#include <gtest/gtest.h>

#include <vector>

using IntSkipList = SkipList<int, int>;

namespace {
// Checks the skip list with small integer keys, mostly by comparing the keys a fresh stepper
// visits with the expected sequence. Steppers keep a position in the list while it changes, so
// several tests delete, split or join under a standing stepper and then let it go on. The random
// level draw is checked on its own by its distribution.
std::vector<int> keysOf(IntSkipList &list) {
    std::vector<int> keys;
    IntSkipList::Stepper s(list);
    for (bool more = s.First(); more; more = s.Next()) keys.push_back(s.GetCurrentKey());
    return keys;
}
}  // namespace

TEST(SkipList, InsertsInKeyOrderAndFindsValues) {
    IntSkipList list;
    for (int key : {50, 10, 40, 20, 30}) list.Insert(key, key * 2);
    for (int i = 100; i < 400; ++i) list.Insert(i, i);
    EXPECT_EQ(list.Lookup(40), 80);
    EXPECT_THROW(list.Lookup(41), SkipListExNotExists);
    EXPECT_THROW(list.Delete(41), SkipListExNotExists);
    EXPECT_THROW(list.Insert(10, 0), SkipListExDuplicate);
    // Duplicates throw until this switch; afterwards Insert replaces the value of the existing
    // key.
    list.SetOverwriteDuplicates();
    list.Insert(10, 7);
    EXPECT_EQ(list.Lookup(10), 7);
    const std::vector<int> keys = keysOf(list);
    // Five keys from the first loop and 300 from the second; the overwrite of 10 adds none.
    ASSERT_EQ(keys.size(), 305u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // About one node in four rises above level 0, so 305 nodes all staying there is practically
    // impossible.
    EXPECT_GT(list.Level(), 0);
    EXPECT_LE(list.Level(), IntSkipList::maxLevel);
}

TEST(SkipList, StepperContinuesAfterItsNodeIsDeleted) {
    struct Case {
        std::vector<int> deletions;  // made while the stepper stands on key 30
        std::vector<int> rest;       // what Next visits afterwards
    };
    // Whatever is deleted around it, the stepper must resume at the first live key above 30.
    // Deleting 40 as well leaves only 50, and deleting both 40 and 50 ends the walk.
    const Case cases[] = {
        {{30}, {40, 50}},         {{30, 20}, {40, 50}},
        {{30, 10, 20}, {40, 50}},  // no live node before: restart from the first
        {{30, 40}, {50}},         {{30, 50, 40}, {}},
    };
    for (const auto &c : cases) {
        IntSkipList list;
        for (int key : {10, 20, 30, 40, 50}) list.Insert(key, key);
        IntSkipList::Stepper s(list);
        ASSERT_TRUE(s.First());
        while (s.GetCurrentKey() != 30) ASSERT_TRUE(s.Next());
        for (int key : c.deletions) list.Delete(key);
        std::vector<int> rest;
        while (s.Next()) rest.push_back(s.GetCurrentKey());
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(SkipList, TwoSteppersOnADeletedNodeAndDestroyedStepper) {
    IntSkipList list;
    for (int key : {1, 2, 3, 4}) list.Insert(key, key);
    auto *a = new IntSkipList::Stepper(list);
    IntSkipList::Stepper b(list);
    a->First();
    a->Next();  // on 2
    b.First();
    b.Next();  // on 2
    list.Delete(2);
    // With 1 gone too, no live node is left before the deleted one, so b has to find 3 from the
    // start of the list.
    list.Delete(1);
    delete a;  // leaves without stepping; the deleted nodes stay for b
    ASSERT_TRUE(b.Next());
    EXPECT_EQ(b.GetCurrentKey(), 3);
    EXPECT_EQ(keysOf(list), (std::vector<int>{3, 4}));
}

TEST(SkipList, DuplicatesAllowedStepperRevisitsEqualKeysOnce) {
    IntSkipList list;
    // Must come before the second insert of 2, which would otherwise throw.
    list.SetAllowDuplicates();
    list.Insert(1, 1);
    list.Insert(2, 20);
    list.Insert(2, 21);
    list.Insert(3, 3);
    EXPECT_EQ(keysOf(list), (std::vector<int>{1, 2, 2, 3}));
}

TEST(SkipList, SplitAndJoin) {
    IntSkipList list;
    for (int key = 1; key <= 100; ++key) list.Insert(key, key);
    // The split key goes to the new list: 1 to 59 stay, 60 to 100 move.
    IntSkipList *tail = list.Split(60);
    EXPECT_EQ(keysOf(list).size(), 59u);
    EXPECT_EQ(keysOf(*tail).front(), 60);
    EXPECT_EQ(tail->Lookup(100), 100);
    EXPECT_THROW(list.Lookup(60), SkipListExNotExists);
    IntSkipList::Stepper onTail(*tail);
    // This stepper stands on 60 in the tail and must still reach 61 after its list has been joined
    // to the other.
    onTail.First();
    list.Join(tail);
    EXPECT_EQ(keysOf(list).size(), 100u);
    EXPECT_EQ(list.Lookup(75), 75);
    ASSERT_TRUE(onTail.Next());
    EXPECT_EQ(onTail.GetCurrentKey(), 61);
    // A key beyond the old maximum checks the end of the joined list.
    list.Insert(101, 101);
    EXPECT_EQ(keysOf(list).back(), 101);
}

TEST(SkipList, MapKeysKeepsOrder) {
    IntSkipList list;
    for (int key : {3, 1, 2}) list.Insert(key, key);
    // Adding 10 keeps the relative order of the keys, so the rewritten list is still sorted and a
    // search for 12 finds the value stored under 2.
    list.MapKeys([](int k) { return k + 10; });
    EXPECT_EQ(keysOf(list), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(list.Lookup(12), 2);
}

TEST(SkipList, RandomLevelsAreBoundedAndMostlyLow) {
    int zeros = 0;
    for (int i = 0; i < 4000; ++i) {
        const int level = IntSkipList::RanLevel();
        ASSERT_GE(level, 0);
        ASSERT_LE(level, IntSkipList::maxLevel);
        if (level == 0) ++zeros;
    }
    // 3000 zeros are expected with a standard deviation of about 27, so limits 300 away do not
    // fail by chance.
    EXPECT_GT(zeros, 2700);  // three in four draws stop at level 0
    EXPECT_LT(zeros, 3300);
}
