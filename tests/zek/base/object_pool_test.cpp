/*
 * Tests the fixed-size object pool through its public calls and its objectSize and totalObjects
 * fields. Each test creates a pool into the fixture's pool_, takes objects until blocks are added
 * or a limit is reached, and compares totals, addresses or bytes. Teardown destroys whatever pool_
 * still holds, so a test that makes several pools must destroy each one before storing the next.
 */
#include "zek/base/object_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "zek/base/memory.h"

namespace {

class ObjectPoolTest : public ::testing::Test {
  protected:
    void SetUp() override { clearMemoryErrorStatus(); }
    void TearDown() override {
        destroyObjectPool(pool_);
        clearMemoryErrorStatus();
    }
    // Takes objects until the pool has grown `blocks` times, returning the
    // total after each growth.
    std::vector<uint32_t> blockTotals(int blocks) {
        // The starting total is the first entry, so asking for 10 totals means 9 growths. A null
        // object ends the loop early, and the short list then fails the caller's comparison
        // instead of looping forever.
        std::vector<uint32_t> totals{pool_->totalObjects};
        while (int(totals.size()) < blocks) {
            uint32_t before = pool_->totalObjects;
            if (getObjectFromPool(pool_) == nullptr) break;
            if (pool_->totalObjects != before) totals.push_back(pool_->totalObjects);
        }
        return totals;
    }
    ObjectPool* pool_ = nullptr;
};

TEST_F(ObjectPoolTest, GrowingPoolDoublesItsBlocksUpToTheSizeLimit) {
    pool_ = createObjectPool(16, 16, 16, 0, 0, 1);
    // Each new block matches the total so far: 16 + 16 = 32, 32 + 32 = 64, up to 1024 + 1024 =
    // 2048. From there the size limit holds each block at 1024.
    ASSERT_NE(pool_, nullptr);
    // Blocks of 16, 16, 32, 64, ..., 1024, 1024 objects (16 KB / 16 bytes).
    EXPECT_EQ(blockTotals(10), (std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096}));
}

TEST_F(ObjectPoolTest, PoolWithoutGrowthKeepsItsBlockSize) {
    pool_ = createObjectPool(24, 10, 0, 0, 0, 0);
    ASSERT_NE(pool_, nullptr);
    EXPECT_EQ(pool_->objectSize, 24u);
    EXPECT_EQ(blockTotals(4), (std::vector<uint32_t>{10, 20, 30, 40}));
}

TEST_F(ObjectPoolTest, MaximumIsNeverExceededAndExhaustionIsNotAMemoryError) {
    pool_ = createObjectPool(16, 16, 0, 40, 0, 1);
    ASSERT_NE(pool_, nullptr);
    // The set drops duplicates, so 40 entries prove 40 different addresses.
    std::set<void*> taken;
    for (int i = 0; i < 40; i++) {
        void* p = getObjectFromPool(pool_);
        ASSERT_NE(p, nullptr) << i;
        taken.insert(p);
    }
    EXPECT_EQ(taken.size(), 40u);
    EXPECT_EQ(getObjectFromPool(pool_), nullptr);
    EXPECT_EQ(getObjectFromPool(pool_), nullptr);
    // Totals of 16 and 32 would double to 64, so the last block has to be cut to 8 objects.
    EXPECT_EQ(pool_->totalObjects, 40u);
    EXPECT_FALSE(memoryErrorHasOccurred());

    // A returned object is the next one handed out.
    void* back = *taken.begin();
    returnObjectToPool(pool_, back);
    EXPECT_EQ(getObjectFromPool(pool_), back);
}

TEST_F(ObjectPoolTest, SizesAndLimitsAtCreation) {
    EXPECT_EQ(createObjectPool(3, 16, 0, 0, 0, 0), nullptr);
    EXPECT_FALSE(memoryErrorHasOccurred());

    pool_ = createObjectPool(5, 0, 0, 0, 0, 0); // no count and no limit: one per block
    ASSERT_NE(pool_, nullptr);
    EXPECT_EQ(pool_->objectSize, 8u);
    EXPECT_EQ(pool_->totalObjects, 1u);
    pool_ = destroyObjectPool(pool_);

    pool_ = createObjectPool(100, 1000, 1, 0, 0, 1); // 1000 would not fit in 1 KB
    ASSERT_NE(pool_, nullptr);
    EXPECT_EQ(pool_->objectSize, 104u);
    // 1024 / 104 gives 9: nine objects take 936 bytes, ten would take 1040.
    EXPECT_EQ(pool_->totalObjects, 1024u / 104u);
}

TEST_F(ObjectPoolTest, ObjectsAreDisjointAndClearedAsAsked) {
    for (int clear : {0, 1}) {
        pool_ = createObjectPool(32, 4, 0, 0, clear, 1);
        ASSERT_NE(pool_, nullptr);
        std::vector<unsigned char*> objs;
        for (int i = 0; i < 50; i++) {
            auto* p = static_cast<unsigned char*>(getObjectFromPool(pool_));
            ASSERT_NE(p, nullptr);
            // The fill values 1 to 50 differ per object and are never zero, so both an overlap and
            // a clear show up.
            std::memset(p, i + 1, 32);
            objs.push_back(p);
        }
        for (int i = 0; i < 50; i++)
            for (int b = 0; b < 32; b++)
                ASSERT_EQ(objs[size_t(i)][b], i + 1) << "overlap at object " << i;

        returnObjectToPool(pool_, objs[7]);
        auto* again = static_cast<unsigned char*>(getObjectFromPool(pool_));
        ASSERT_EQ(again, objs[7]);
        for (size_t b = 0; b < sizeof(void*); b++)
            EXPECT_EQ(again[b], 0); // the free-list link is cleared
        // Byte 31 lies beyond the link, so without clearing it keeps the 7 + 1 = 8 written above.
        EXPECT_EQ(again[31], clear ? 0 : 8);
        pool_ = destroyObjectPool(pool_);
    }
}

} // namespace
