#include "zek/base/partition_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "zek/base/int_set.h"
#include "zek/base/memory.h"

namespace {

std::vector<int32_t> classItems(const PtnList* list, uint32_t cls) {
    std::vector<int32_t> items;
    for (int32_t i = firstItemInPtnList(list, cls); i != -1; i = nextItemInPtnList(list, uint32_t(i)))
        items.push_back(i);
    return items;
}

// Items 0..9 into classes by i % 3, added in increasing order.
PtnList* byThree(int keepOrder) {
    PtnList* list = allocPtnList(10, keepOrder);
    for (uint32_t i = 0; i < 10; i++)
        addItemToPtnList(list, i % 3, i);
    return list;
}

TEST(PtnList, ClassOrderFollowsTheKeepOrderFlag) {
    PtnList* ordered = byThree(1);
    ASSERT_NE(ordered, nullptr);
    EXPECT_EQ(classItems(ordered, 0), (std::vector<int32_t>{0, 3, 6, 9}));
    EXPECT_EQ(classItems(ordered, 2), (std::vector<int32_t>{2, 5, 8}));
    EXPECT_EQ(classItems(ordered, 5), std::vector<int32_t>{});

    PtnList* reversed = byThree(0);
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(classItems(reversed, 0), (std::vector<int32_t>{9, 6, 3, 0}));
    EXPECT_EQ(classItems(reversed, 1), (std::vector<int32_t>{7, 4, 1}));

    deallocPtnList(ordered);
    EXPECT_EQ(deallocPtnList(reversed), nullptr);
    EXPECT_EQ(deallocPtnList(nullptr), nullptr);
}

TEST(PtnList, FreezingShrinksTheClassesAndKeepsAppendingInOrder) {
    PtnList* list = allocPtnList(10, 1);
    for (uint32_t i = 0; i < 6; i++)
        addItemToPtnList(list, i % 3, i);
    freezePtnList(list, 3);
    EXPECT_EQ(list->numClasses, 3u);
    EXPECT_EQ(list->last, nullptr);
    EXPECT_EQ(classItems(list, 1), (std::vector<int32_t>{1, 4}));
    addItemToPtnList(list, 1, 7); // still at the end of its class
    EXPECT_EQ(classItems(list, 1), (std::vector<int32_t>{1, 4, 7}));
    deallocPtnList(list);
}

TEST(PtnList, ClassesToSetsAndBitVectors) {
    clearMemoryErrorStatus();
    PtnList* list = byThree(1);
    RBSet* set = createSetFromPtnListSubset(list, 1, 10);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(getSetSize(set), 3u);
    EXPECT_TRUE(isItemInSet(set, 4));

    EXPECT_EQ(addItemsInPtnSubsetToSet(list, 2, set), 0);
    EXPECT_EQ(getSetSize(set), 6u);
    EXPECT_EQ(initSetFromPtnSubset(list, 0, set), 0);
    EXPECT_EQ(getSetSize(set), 4u);
    EXPECT_FALSE(isItemInSet(set, 4));
    destroySet(set);

    uint64_t v[2] = {~0ull, ~0ull};
    loadBitVecFromPtnListSubset(list, 0, 2, v);
    EXPECT_EQ(v[0], (1ull << 0) | (1ull << 3) | (1ull << 6) | (1ull << 9));
    EXPECT_EQ(v[1], 0u);
    deallocPtnList(list);

    // Items beyond the given words are left out instead of overrunning them.
    PtnList* wide = allocPtnList(200, 0);
    addItemToPtnList(wide, 0, 5);
    addItemToPtnList(wide, 0, 150);
    uint64_t one[1] = {0};
    loadBitVecFromPtnListSubset(wide, 0, 1, one);
    EXPECT_EQ(one[0], 1ull << 5);
    deallocPtnList(wide);
}

} // namespace
