/*
 * Tests two containers: the segmented array, whose elements sit in separate segments so that
 * growth moves none of them, and the object array, a table of pointers into blocks of elements.
 * Tests leave their array in the fixture's a_ or o_ so that TearDown frees it even after a failed
 * assertion. The last argument of getSegArrayLoc decides whether an index beyond the capacity
 * grows the array or yields null.
 */
#include "zek/base/seg_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "zek/base/memory.h"

namespace {

class SegArrayTest : public ::testing::Test {
  protected:
    void SetUp() override { clearMemoryErrorStatus(); }
    void TearDown() override {
        // A test fills at most one of the two pointers, so both release calls must accept null.
        destroySegArray(a_, free_);
        deallocObjectArray(o_);
        clearMemoryErrorStatus();
    }
    SegArray* a_ = nullptr;
    // Stays 0 unless the elements hold allocated pointers; the byte patterns other tests write
    // would otherwise be freed as addresses.
    int free_ = 0;
    void** o_ = nullptr;
};

TEST_F(SegArrayTest, SegmentsHoldWholeElementsAndGrowWithoutMoving) {
    a_ = createSegArray(24, 100, 1, 0); // 1024 / 24 = 42 per segment
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(a_->perSegment, 42u);
    // 100 elements need three segments of 42, and capacity counts whole segments: 3 * 42 = 126.
    EXPECT_EQ(a_->numSegments, 3u);
    EXPECT_EQ(a_->capacity, 126u);

    std::vector<char*> addrs;
    for (uint32_t i = 0; i < 126; i++) {
        auto* p = static_cast<char*>(getSegArrayLoc(a_, i, 0));
        ASSERT_NE(p, nullptr);
        std::memset(p, int(i), 24);
        addrs.push_back(p);
    }
    EXPECT_EQ(addrs[41] + 24, addrs[40] + 48); // neighbours inside one segment
    EXPECT_EQ(getSegArrayLoc(a_, 126, 0), nullptr);

    auto* far = static_cast<char*>(getSegArrayLoc(a_, 500, 1));
    ASSERT_NE(far, nullptr);
    // 500 / 42 is 11, so index 500 lies in the twelfth segment.
    EXPECT_EQ(a_->numSegments, 500u / 42 + 1);
    EXPECT_EQ(far[0], 0); // new segments are zero-filled
    for (uint32_t i = 0; i < 126; i++) {
        ASSERT_EQ(getSegArrayLoc(a_, i, 0), addrs[i]);
        ASSERT_EQ(addrs[i][23], char(i));
    }
    EXPECT_EQ(getSegArrayLoc(a_, 500, 0), far);
}

TEST_F(SegArrayTest, ElementsLargerThanASegmentGetOnePerSegment) {
    a_ = createSegArray(3000, 3, 1, 0);
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(a_->perSegment, 1u);
    EXPECT_EQ(a_->numSegments, 3u);
    EXPECT_EQ(createSegArray(8, 0, 1, 0), nullptr);
}

TEST_F(SegArrayTest, CacheLineAlignmentHoldsForGrownSegmentsToo) {
    a_ = createSegArray(40, 10, 1, kAlignCacheLineRounded);
    ASSERT_NE(a_, nullptr);
    uint32_t line = a_->elemSize;
    EXPECT_GE(line, 40u);
    EXPECT_EQ(line & (line - 1), 0u); // a power of two: one cache line
    for (uint32_t i : {0u, 5u, 200u, 1000u}) {
        auto p = reinterpret_cast<uintptr_t>(getSegArrayLoc(a_, i, 1));
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % line, 0u) << i;
    }
}

TEST_F(SegArrayTest, ShrinkAndDestroyFreeThePointersHeldInElements) {
    // Every element holds an allocated block; LeakSanitizer fails the test
    // when shrinking or destroying loses one.
    a_ = createSegArray(sizeof(void*), 64, 1, 0); // 128 per segment
    ASSERT_NE(a_, nullptr);
    for (uint32_t i = 0; i < 600; i++) {
        void** slot = static_cast<void**>(getSegArrayLoc(a_, i, 1));
        ASSERT_NE(slot, nullptr);
        *slot = allocBlock(16);
    }
    // 600 pointers take five segments of 128. Slots 600 to 639 were not written and still hold
    // null when the shrink below frees their segment.
    EXPECT_EQ(a_->capacity, 640u);
    EXPECT_EQ(shrinkSegArray(a_, 1000, 1), 640u); // larger: nothing happens
    // 129 elements need a second segment, so 256 slots survive.
    EXPECT_EQ(shrinkSegArray(a_, 129, 1), 256u);
    EXPECT_EQ(a_->numSegments, 2u);
    EXPECT_EQ(getSegArrayLoc(a_, 256, 0), nullptr);
    EXPECT_NE(*static_cast<void**>(getSegArrayLoc(a_, 255, 0)), nullptr);
    // Has TearDown free the 256 blocks that are still held.
    free_ = 1;
}

TEST_F(SegArrayTest, ObjectArrayLayoutInBlocksAndSingly) {
    // 3 elements of 300 bytes per 1 KB block: 10 elements in 4 blocks.
    o_ = allocObjectArray(300, 10, 1, 0);
    ASSERT_NE(o_, nullptr);
    EXPECT_EQ(getObjectArrayLength(o_), 10u);
    std::set<void*> distinct(o_, o_ + 10);
    EXPECT_EQ(distinct.size(), 10u);
    // The slot before the table points to the header, so o_ is not the start of its allocation.
    EXPECT_EQ(static_cast<ObjectArrayHeader*>(o_[-1])->numBlocks, 4u);
    EXPECT_EQ(static_cast<char*>(o_[2]), static_cast<char*>(o_[0]) + 600);
    EXPECT_EQ(static_cast<char*>(o_[5]), static_cast<char*>(o_[3]) + 600);
    for (int i = 0; i < 10; i++)
        std::memset(o_[i], 0xAB, 300); // every element is usable in full
    // Fetching an element this way zeroes it, while its neighbour keeps 0xAB.
    auto* e = static_cast<unsigned char*>(getElementFromObjectArray(o_, 4));
    EXPECT_EQ(e, o_[4]);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[299], 0);
    EXPECT_EQ(static_cast<unsigned char*>(o_[5])[0], 0xAB);
    o_ = deallocObjectArray(o_);

    o_ = allocObjectArray(2000, 3, 1, kAlignCacheLine); // one element per block
    ASSERT_NE(o_, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o_[i]) % 64, 0u);

    EXPECT_EQ(getObjectArrayLength(nullptr), 0u);
    EXPECT_EQ(allocObjectArray(8, 0, 1, 0), nullptr);
}

} // namespace
