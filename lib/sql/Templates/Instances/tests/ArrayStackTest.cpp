// DynamicArray capacities and element moves, Stack limits, sorted key array.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/Templates/Instances/DelDynamicArray.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/SortedKeyArray.h"
#include "sql/Templates/Instances/Stack.h"

// Exercises the array containers through their public calls, checking capacities, order and the
// exceptions at their limits. Ownership is observed through a shared_ptr whose use count rises
// with each heap-allocated copy and falls when a container deletes one.
TEST(DynamicArray, CapacitySequence) {
    DynamicArray<int> array(4);
    std::vector<std::pair<int, int>> seen;  // (inserts, capacity) at each growth
    int last = 0;
    for (int i = 1; i <= 30; ++i) {
        array.Insert(i);
        if (array.Capacity() != last) seen.emplace_back(i, last = array.Capacity());
    }
    // From 16 on, the expected values are 1.3 times the last, cut to an integer: 20.8 gives 20, 20
    // gives 26, and 33.8 gives 33.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 4}, {5, 8}, {9, 16}, {17, 20}, {21, 26}, {27, 33}}));
    EXPECT_EQ(array[29], 30);
    EXPECT_EQ(DynamicArray<int>::NextCapacity(10, 4), 13);
    EXPECT_EQ(DynamicArray<int>::NextCapacity(13, 4), 16);
    // Here 1.3 would be cut back to 1, so a result of 2 shows that a capacity of 1 still grows.
    EXPECT_EQ(DynamicArray<int>::NextCapacity(1, 4), 2);
}

TEST(DynamicArray, GrowthMovesElementsThatPointIntoThemselves) {
    // A short std::string points into itself; a bytewise move would leave dangling pointers.
    DynamicArray<std::string> array(1);
    for (int i = 0; i < 50; ++i) array.Insert(std::to_string(i));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(array[i], std::to_string(i));
    array.Shrink(10);
    EXPECT_EQ(array.NrElements(), 10);
    // After shrinking to 10, the next element must land at index 10, not behind the 50 earlier
    // ones.
    array.Insert("x");
    EXPECT_EQ(array[10], "x");
}

TEST(DynamicArray, DelArrayDeletesItsElements) {
    auto tracker = std::make_shared<int>(0);
    {
        DelDynamicArray<std::shared_ptr<int>> array(2);
        for (int i = 0; i < 5; ++i) array.Insert(new std::shared_ptr<int>(tracker));
        // Five copies in the array plus the tracker itself; shrinking to three must delete two of
        // them.
        EXPECT_EQ(tracker.use_count(), 6);
        array.Shrink(3);
        EXPECT_EQ(tracker.use_count(), 4);
    }
    EXPECT_EQ(tracker.use_count(), 1);
}

TEST(Stack, OverflowAndUnderflow) {
    Stack<int> stack(2);
    EXPECT_THROW(stack.Pop(), StackExUnderflow);
    EXPECT_THROW(stack.Top(), StackExUnderflow);
    stack.Push(1);
    stack.Push(2);
    EXPECT_THROW(stack.Push(3), StackExOverflow);
    // Also shows that the refused push left the top element in place.
    EXPECT_EQ(stack.Top(), 2);
    EXPECT_EQ(stack.Pop(), 2);
    EXPECT_EQ(stack.NrElements(), 1);
}

TEST(Stack, DelStackDeletesRemainingElements) {
    auto tracker = std::make_shared<int>(0);
    {
        DelStack<std::shared_ptr<int>> stack(3);
        stack.Push(new std::shared_ptr<int>(tracker));
        stack.Push(new std::shared_ptr<int>(tracker));
        EXPECT_EQ(tracker.use_count(), 3);
    }
    EXPECT_EQ(tracker.use_count(), 1);
}

TEST(SortedKeyArray, KeepsOrderAndRefusesDuplicatesUntilAllowed) {
    SortedKeyArray<int, char> array;
    EXPECT_EQ(array.Capacity(), 1000);
    // Each value is derived from its key, so 9 maps to 'j', and a row whose value was parted from
    // its key would show.
    for (int key : {5, 1, 9, 3}) array.Insert(key, static_cast<char>('a' + key));
    EXPECT_THROW(array.Insert(3, 'x'), SLExDuplicate);
    EXPECT_THROW(array.Lookup(4), SLExNotExists);
    EXPECT_EQ(array.Lookup(9), 'j');
    array.SetAllowDuplicates();
    // With keys 1, 3, 5, 9 the search hits 3 at index 1 and inserts there, so 'x' comes before the
    // older 'd'.
    array.Insert(3, 'x');
    std::vector<std::pair<int, char>> rows;
    SortedKeyArray<int, char>::stepper s(array);
    for (bool more = s.First(); more; more = s.Next()) rows.emplace_back(s.GetCurrentKey(), s.GetCurrentValue());
    EXPECT_EQ(rows, (std::vector<std::pair<int, char>>{{1, 'b'}, {3, 'x'}, {3, 'd'}, {5, 'f'}, {9, 'j'}}));
    array.Empty();
    // The same stepper is used again after Empty, so First must look at the current count.
    EXPECT_FALSE(s.First());
}

TEST(SortedKeyArray, GrowsByThirtyPercentWhenFull) {
    SortedKeyArray<int, int> array;
    // Descending keys put each new row at the front, the case that shifts the most rows.
    for (int i = 1000; i > 0; --i) array.Insert(i, i);
    EXPECT_EQ(array.Capacity(), 1000);
    // The 1001st row is the first to exceed the initial capacity.
    array.Insert(0, 0);
    EXPECT_EQ(array.Capacity(), 1300);
    EXPECT_EQ(array.Lookup(0), 0);
    EXPECT_EQ(array.Lookup(1000), 1000);
}
