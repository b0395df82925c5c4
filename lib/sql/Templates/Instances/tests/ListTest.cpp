// List: cursor walks, deletion during iteration, Merge, value lists of RefPtr.
#include "sql/Templates/Instances/List.h"

#include <gtest/gtest.h>

#include <vector>

#include "sql/Templates/Instances/RefPtr.h"
#include "sql/Templates/Instances/SQLListInstances.h"

namespace {
// Checks the linked list and the reference-counted pointer stored in it. Most list tests build a
// small list, change it and compare a forward walk with the expected elements. The walk uses the
// list's own cursor, so calling this helper moves that cursor and must not happen in the middle of
// another walk. The pointer tests count living objects instead, to show when the last reference is
// released.
std::vector<int> forward(intList &list) {
    std::vector<int> out;
    for (bool more = list.First(); more; more = list.Next()) out.push_back(list.GetCurrent());
    return out;
}
}  // namespace

TEST(List, InsertAddsAtFrontAppendAtEnd) {
    intList list;
    list.Append(2);
    list.Insert(1);
    list.Append(3);
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.NrElements(), 3);
    intList empty;
    EXPECT_FALSE(empty.First());
}

TEST(List, DeleteCurrentWhileWalkingFiltersInOnePass) {
    struct Case {
        std::vector<int> elements;
        int remove;
        std::vector<int> left;
    };
    // The cases remove a middle, first, last and sole element, then neighbouring duplicates: 5, 5,
    // 6, 5 without 5 leaves 6, yet all four elements are visited.
    const Case cases[] = {
        {{1, 2, 3}, 2, {1, 3}}, {{1, 2, 3}, 1, {2, 3}}, {{1, 2, 3}, 3, {1, 2}}, {{7}, 7, {}}, {{5, 5, 6, 5}, 5, {6}}};
    for (const auto &c : cases) {
        intList list;
        for (int e : c.elements) list.Append(e);
        std::vector<int> visited;
        for (bool more = list.First(); more; more = list.Next()) {
            visited.push_back(list.GetCurrent());
            if (list.GetCurrent() == c.remove) {
                // The node is unlinked at once but kept until the cursor moves, so both GetCurrent
                // and the loop's Next can still use it.
                list.DeleteCurrent();
                EXPECT_EQ(list.GetCurrent(), c.remove);  // still readable until the cursor moves
            }
        }
        EXPECT_EQ(visited, c.elements);
        EXPECT_EQ(forward(list), c.left);
        EXPECT_EQ(list.NrElements(), static_cast<int>(c.left.size()));
    }
}

TEST(List, MergeKeepsBothDirectionsConsistent) {
    intList list;
    list.Append(1);
    list.Append(2);
    // The second list is created with new and handed over; the test neither uses nor deletes it
    // after Merge.
    auto *other = new intList;
    other->Append(3);
    other->Append(4);
    list.Merge(other);
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 3, 4}));
    // Delete the first moved element: its predecessor must be linked to its successor.
    for (bool more = list.First(); more; more = list.Next())
        if (list.GetCurrent() == 3) list.DeleteCurrent();
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 4}));
    // Appending after the merge and the deletion shows that the end of the list is still linked
    // correctly.
    list.Append(5);
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 4, 5}));
}

TEST(List, MergeIntoEmptyListTakesFirstAndLast) {
    intList list;
    auto *other = new intList;
    other->Append(8);
    other->Append(9);
    list.Merge(other);
    // Adding at both ends shows that the empty list took over the first and last node of the other
    // one.
    list.Insert(7);
    list.Append(10);
    EXPECT_EQ(forward(list), (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(list.NrElements(), 4);
}

TEST(List, EmptyFreesTheDeferredNode) {
    intList list;
    list.Append(1);
    list.First();
    list.DeleteCurrent();
    // The deleted node is still waiting for a cursor move here, and Empty comes before any such
    // move.
    list.Empty();
    EXPECT_EQ(list.NrElements(), 0);
    EXPECT_FALSE(list.First());
}

namespace {
struct Counted {
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};
}  // namespace

TEST(List, RefPtrElementsHoldOneReferencePerNode) {
    {
        List<RefPtr<Counted>> list;
        RefPtr<Counted> a(new Counted(1));
        list.Append(a);
        list.Append(a);
        // One reference belongs to the local and one to each of the two nodes.
        EXPECT_EQ(a.UseCount(), 3);
        list.First();
        // Replacing the first node's element drops one reference to the first object; the new
        // object is held by the node alone.
        list.SetCurrent(RefPtr<Counted>(new Counted(2)));
        EXPECT_EQ(a.UseCount(), 2);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(RefPtr, LastReleaseDeletesTheObject) {
    RefPtr<Counted> empty;
    EXPECT_TRUE(RefPtrIsNull(empty));
    {
        RefPtr<Counted> a(new Counted(5));
        RefPtr<Counted> b = a;
        EXPECT_EQ(b->value, 5);
        a = empty;
        EXPECT_TRUE(RefPtrIsNull(a));
        EXPECT_EQ(Counted::alive, 1);
        RefPtr<Counted> &alias = b;
        // The count is 1 here, so releasing the old reference before taking the new one would
        // delete the object.
        b = alias;  // self-assignment keeps the object
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}
