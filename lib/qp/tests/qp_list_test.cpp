// The generic list: newest first, an iteration that an insertion at the front leaves on its
// element, the elements not freed with the list.
#include <gtest/gtest.h>

#include <vector>

#include "al_1/mal.h"
#include "qp/qp_list.h"

namespace {

class QpListTest : public ::testing::Test {
protected:
    void SetUp() override {
        id_ = mem_alloc_id("list test", 0);
        ASSERT_NE(0, id_);
        ASSERT_EQ(0, createList(&list_, id_));
    }
    void TearDown() override {
        destroyList(list_);
        mem_free_id(id_);
    }
    // What nextList gives from here on.
    std::vector<int> rest() {
        std::vector<int> out;
        for (void *e = nextList(list_); e != nullptr; e = nextList(list_)) out.push_back(*static_cast<int *>(e));
        return out;
    }
    MalId id_ = 0;
    QpList *list_ = nullptr;
    int values_[4] = {1, 2, 3, 4};
};

TEST_F(QpListTest, AnEmptyListGivesNothing) {
    EXPECT_EQ(nullptr, firstList(list_));
    EXPECT_EQ(nullptr, nextList(list_));
}

TEST_F(QpListTest, ElementsComeNewestFirst) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, insertList(list_, &values_[i]));
    ASSERT_EQ(&values_[2], firstList(list_));
    EXPECT_EQ((std::vector<int>{2, 1}), rest());
    // Past the end stays at the end.
    EXPECT_EQ(nullptr, nextList(list_));
}

TEST_F(QpListTest, NextWithoutFirstStartsAtTheFirstElement) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, insertList(list_, &values_[i]));
    EXPECT_EQ(&values_[1], nextList(list_));
    EXPECT_EQ((std::vector<int>{1}), rest());
}

TEST_F(QpListTest, AnInsertionWhileStandingAtTheFirstElementKeepsItCurrent) {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, insertList(list_, &values_[i]));
    ASSERT_EQ(&values_[1], firstList(list_));
    ASSERT_EQ(0, insertList(list_, &values_[2]));
    // The old second element comes next; the new one stands before the iteration.
    EXPECT_EQ((std::vector<int>{1}), rest());
    ASSERT_EQ(&values_[2], firstList(list_));
    EXPECT_EQ((std::vector<int>{2, 1}), rest());
}

TEST_F(QpListTest, DestroyingFreesTheNodesAndLeavesTheElements) {
    const long before = malloc_totals(id_, 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, insertList(list_, &values_[i]));
    EXPECT_GT(malloc_totals(id_, 0), before);
    destroyList(list_);
    list_ = nullptr;
    EXPECT_EQ(0, malloc_totals(id_, 0));  // the head went too
    EXPECT_EQ(4, values_[3]);
}

}  // namespace
