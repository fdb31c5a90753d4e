/*
 * Exercises the growable vector in each of its storage modes: elements held by value, pointers
 * that may own their blocks, and pointers to records kept in chunks or in one contiguous inner
 * vector. Each test builds its vector in the fixture's v_, and TearDown destroys whatever is still
 * there, even after a failed ASSERT. A test that destroys its vector itself must therefore store
 * the result back in v_. The callback receives only an element and a flag, so its log and refusal
 * id are static and SetUp resets them before each test.
 */
#include "zek/base/vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

struct Rec {
    int id;
    double value;
};

class VectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearMemoryErrorStatus();
        gEvents.clear();
        gRefuse = -1;
    }
    void TearDown() override {
        destroyVector(v_);
        clearMemoryErrorStatus();
    }
    Vector* v_ = nullptr;

  public:
    static std::string gEvents; // "+id" per append callback, "-id" per destroy callback
    static int gRefuse;         // the id whose append the callback refuses
    // Logs before deciding, so a refused element still leaves its "+id" entry. A nonzero result
    // means refusal. The initial gRefuse of -1 matches no id that the callback test stores.
    static int recordCallback(void* element, int flag) {
        int id = static_cast<Rec*>(element)->id;
        gEvents += (flag ? "+" : "-") + std::to_string(id) + " ";
        return id == gRefuse ? 1 : 0;
    }
};
std::string VectorTest::gEvents;
int VectorTest::gRefuse;

TEST_F(VectorTest, CapacityGrowsByTheGrowthRule) {
    // With growth 0 the capacity doubles; otherwise it rises by the fixed step. A start capacity
    // of 0 begins at 1 when doubling and at the step otherwise. For {3, 5} the capacities 3, 8, 13
    // and 18 need 14 appends, since the 14th overflows 13, so the limit of 17 covers all the
    // cases.
    struct {
        uint32_t capacity, growth;
        std::vector<uint32_t> expected;
    } cases[] = {{0, 0, {1, 2, 4, 8, 16}}, {3, 0, {3, 6, 12}}, {3, 5, {3, 8, 13, 18}}, {0, 4, {4, 8, 12}}};
    for (auto& c : cases) {
        v_ = createVector(c.capacity, c.growth, sizeof(int), 0, nullptr);
        ASSERT_NE(v_, nullptr);
        std::vector<uint32_t> seen;
        for (int i = 0; i < 17 && seen.size() < c.expected.size(); i++) {
            ASSERT_NE(appendElementToVector(&i, v_), nullptr);
            // Records a capacity only when it changes, which turns the run of appends into the
            // list of growth steps.
            if (seen.empty() || seen.back() != v_->capacity) seen.push_back(v_->capacity);
        }
        EXPECT_EQ(seen, c.expected) << c.capacity << "/" << c.growth;
        for (uint32_t i = 0; i < numVectorElements(v_); i++)
            EXPECT_EQ(*static_cast<int*>(getVectorElement(v_, i)), int(i));
        v_ = destroyVector(v_);
    }
}

TEST_F(VectorTest, PlainVectorCopiesElementsAndNullAppendsZeros) {
    v_ = createVector(0, 0, sizeof(Rec), kVecOwnsItems, nullptr); // flags other than pointers are ignored
    ASSERT_NE(v_, nullptr);
    // Without kVecPointers the ownership flag is dropped, and the vector reports that it holds its
    // data in one block.
    EXPECT_EQ(v_->flags, kVecHoldsData | kVecContiguous);
    Rec r{7, 2.5};
    auto* stored = static_cast<Rec*>(appendElementToVector(&r, v_));
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &r);
    r.id = 99;
    EXPECT_EQ(stored->id, 7);
    auto* zero = static_cast<Rec*>(appendElementToVector(nullptr, v_));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->id, 0);
    EXPECT_EQ(zero->value, 0.0);
    EXPECT_EQ(getVectorData(v_), getVectorElement(v_, 0));
}

TEST_F(VectorTest, RemovingElements) {
    v_ = createVector(4, 0, sizeof(int), 0, nullptr);
    for (int i = 0; i < 5; i++)
        appendElementToVector(&i, v_);
    removeVectorElementAt(v_, 4); // the last: only the count drops
    EXPECT_EQ(numVectorElements(v_), 4u);
    removeVectorElementAt(v_, 1);
    // Removing index 1 from 0, 1, 2, 3 closes the gap and leaves 0, 2, 3. Index 3 then equals the
    // count and is the first invalid one.
    std::vector<int> got(static_cast<int*>(getVectorData(v_)), static_cast<int*>(getVectorData(v_)) + 3);
    EXPECT_EQ(got, (std::vector<int>{0, 2, 3}));
    removeVectorElementAt(v_, 3); // beyond the count: nothing
    EXPECT_EQ(numVectorElements(v_), 3u);
}

TEST_F(VectorTest, OwnedPointerElementsAreFreedOnRemovalShrinkAndDestroy) {
    // LeakSanitizer fails this test when any of the blocks is not freed.
    v_ = createVector(2, 0, 0, kVecPointers | kVecOwnsItems, nullptr);
    ASSERT_NE(v_, nullptr);
    // Six appends to a capacity of 2 force the pointer array to grow. Append returns the address
    // of the slot, while getVectorElement returns the pointer stored in it.
    for (int i = 0; i < 6; i++) {
        void* block = allocBlock(32);
        void** slot = static_cast<void**>(appendElementToVector(block, v_));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(*slot, block);
        EXPECT_EQ(getVectorElement(v_, uint32_t(i)), block);
    }
    // One block is freed here and two more by the shrink from 5 to 3; the last three are left to
    // TearDown.
    removeVectorElementAt(v_, 0);
    EXPECT_EQ(setVectorSize(v_, 3), 0);
    EXPECT_EQ(numVectorElements(v_), 3u);
    EXPECT_EQ(setVectorSize(v_, 5), 0); // the regrown slots are empty, not stale pointers
    EXPECT_EQ(getVectorElement(v_, 3), nullptr);
    EXPECT_EQ(getVectorElement(v_, 4), nullptr);
}

TEST_F(VectorTest, ChunkedRecordsNeverMove) {
    v_ = createVector(2, 0, sizeof(Rec), kVecPointers | kVecHoldsData, nullptr);
    ASSERT_NE(v_, nullptr);
    std::vector<Rec*> addrs;
    for (int i = 0; i < 100; i++) {
        Rec r{i, i * 0.5};
        // When the vector holds the records itself, append returns the stored record, not the
        // pointer slot.
        auto* p = static_cast<Rec*>(appendElementToVector(&r, v_));
        ASSERT_NE(p, nullptr);
        addrs.push_back(p);
    }
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(getVectorElement(v_, uint32_t(i)), addrs[size_t(i)]);
        EXPECT_EQ(addrs[size_t(i)]->id, i);
    }

    // Removing pointers and appending again must not run past a chunk's end
    // (AddressSanitizer would report it), and cleared storage is reused.
    for (int i = 0; i < 10; i++)
        removeVectorElementAt(v_, 0);
    for (int i = 100; i < 150; i++) {
        Rec r{i, 0};
        ASSERT_NE(appendElementToVector(&r, v_), nullptr);
    }
    // 100 records less 10 plus 50 gives 140. The ten removals took the front, so the ids now run
    // from 10 to 149.
    EXPECT_EQ(numVectorElements(v_), 140u);
    EXPECT_EQ(static_cast<Rec*>(getVectorElement(v_, 0))->id, 10);
    EXPECT_EQ(static_cast<Rec*>(getVectorElement(v_, 139))->id, 149);
    clearVector(v_);
    Rec r{-1, 0};
    // Clearing rewinds the chunks to their start: the new record lands at the very first address,
    // although the pointer to it was removed earlier.
    EXPECT_EQ(appendElementToVector(&r, v_), addrs[0]);
}

TEST_F(VectorTest, ContiguousRecordsKeepThePointerArrayConsistent) {
    v_ = createVector(1, 0, sizeof(Rec), kVecPointers | kVecHoldsData | kVecContiguous, nullptr);
    ASSERT_NE(v_, nullptr);
    // Pointer i must equal the inner vector's base plus i records, and both counts must agree. Any
    // move of the inner block, as growth from capacity 1 may cause, requires the pointers to be
    // rewritten.
    auto consistent = [&] {
        Vector* inner = v_->storage->inner;
        for (uint32_t i = 0; i < numVectorElements(v_); i++)
            if (getVectorElement(v_, i) != static_cast<char*>(inner->data) + i * sizeof(Rec)) return false;
        return numVectorElements(inner) == numVectorElements(v_);
    };
    for (int i = 0; i < 50; i++) {
        Rec r{i, 0};
        auto* p = static_cast<Rec*>(appendElementToVector(&r, v_));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->id, i);
        ASSERT_TRUE(consistent()) << i;
    }
    removeVectorElementAt(v_, 10);
    EXPECT_TRUE(consistent());
    // Removal shifts the records themselves, not just the pointers, so index 10 now holds id 11.
    EXPECT_EQ(static_cast<Rec*>(getVectorElement(v_, 10))->id, 11);
    EXPECT_EQ(trimVectorToSize(v_), 0);
    EXPECT_EQ(v_->capacity, 49u);
    EXPECT_TRUE(consistent());
    EXPECT_EQ(ensureVectorCapacity(v_, 200), 0);
    EXPECT_TRUE(consistent());
    EXPECT_EQ(static_cast<Rec*>(getVectorElement(v_, 48))->id, 49);
}

TEST_F(VectorTest, CallbacksOnAppendSizeAndDestroy) {
    v_ = createVector(0, 0, sizeof(Rec), kVecPointers | kVecHoldsData | kVecContiguous, recordCallback);
    ASSERT_NE(v_, nullptr);
    gRefuse = 2;
    for (int i = 1; i <= 3; i++) {
        Rec r{i, 0};
        void* p = appendElementToVector(&r, v_);
        // A null result here means that the callback refused, not that nothing was stored; callers
        // can't infer the count from it.
        EXPECT_EQ(p == nullptr, i == 2) << i;
    }
    EXPECT_EQ(numVectorElements(v_), 3u); // the refused element stays appended
    EXPECT_EQ(gEvents, "+1 +2 +3 ");

    gEvents.clear();
    EXPECT_EQ(setVectorSize(v_, 5), 0); // new records are zero: ids 0
    EXPECT_EQ(gEvents, "+0 +0 ");
    gEvents.clear();
    EXPECT_EQ(setVectorSize(v_, 2), 0);
    // The vector held ids 1, 2, 3, 0, 0, so shrinking to 2 calls back for the dropped tail in
    // ascending index order.
    EXPECT_EQ(gEvents, "-3 -0 -0 ");
    gEvents.clear();
    v_ = destroyVector(v_);
    EXPECT_EQ(gEvents, "-1 -2 ");
}

TEST_F(VectorTest, SetVectorSizeGrowsExactlyAndZeroesNewElements) {
    v_ = createVector(2, 0, sizeof(int), 0, nullptr);
    for (int i = 1; i <= 2; i++)
        appendElementToVector(&i, v_);
    EXPECT_EQ(setVectorSize(v_, 7), 0);
    // Setting the size allocates exactly 7, where doubling from 2 would pass through 4 and 8.
    EXPECT_EQ(v_->capacity, 7u);
    EXPECT_EQ(setVectorSize(v_, 1), 0);
    EXPECT_EQ(setVectorSize(v_, 3), 0); // element 1 held 2 before: it must come back as 0
    int* d = static_cast<int*>(getVectorData(v_));
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 0);

    EXPECT_EQ(ensureVectorCapacity(v_, 8), 0);
    // Shrinking the size left the capacity at 7, so a request for 8 doubles it to 14. The next
    // request, 100, exceeds 28 and is met exactly.
    EXPECT_EQ(v_->capacity, 14u); // doubling beats the request
    EXPECT_EQ(ensureVectorCapacity(v_, 100), 0);
    EXPECT_EQ(v_->capacity, 100u);
    EXPECT_EQ(trimVectorToSize(v_), 0);
    EXPECT_EQ(v_->capacity, 3u);
}

TEST_F(VectorTest, DetachedDataBelongsToTheCaller) {
    v_ = createVector(4, 0, sizeof(int), 0, nullptr);
    int x = 5;
    appendElementToVector(&x, v_);
    int* data = static_cast<int*>(getVectorData(v_));
    // Detaching hands over the array, so destroying the vector leaves it alone and the caller must
    // release it with deallocArray.
    detachVectorData(v_);
    v_ = destroyVector(v_);
    EXPECT_EQ(data[0], 5); // still valid: AddressSanitizer would flag a use after free
    deallocArray(data);
}

} // namespace
