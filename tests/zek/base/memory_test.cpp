#include "zek/base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/zek/printf_capture.h"
#include "zek/base/large_blocks.h"
#include "zek/io/hooks.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPrinted.clear();
        init_zek_io(capturePrintf, nullptr, nullptr);
        clearMemoryErrorStatus();
    }
    void TearDown() override { clearMemoryErrorStatus(); }
};

const char* kNotice = "\n********* Memory allocation failed; cannot continue this operation ********* \n\n";

bool allZero(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0) return false;
    return true;
}

TEST_F(MemoryTest, ZeroSizedRequestsGiveNullAndLeaveTheFlagClear) {
    EXPECT_EQ(allocBlock(0), nullptr);
    EXPECT_EQ(allocArray(4, 0), nullptr);
    EXPECT_EQ(allocArray(0, 4), nullptr);
    EXPECT_EQ(allocAlignedBlock(0, 16), nullptr);
    EXPECT_EQ(cloneArray("abc", 1, 0), nullptr);
    EXPECT_FALSE(memoryErrorHasOccurred());
    EXPECT_EQ(gPrinted, "");
}

TEST_F(MemoryTest, OverflowPrintsTheNoticeOnceAndTheFlagSticks) {
    EXPECT_EQ(allocArray(8, 1u << 29), nullptr);
    EXPECT_TRUE(memoryErrorHasOccurred());
    EXPECT_EQ(gPrinted, kNotice);

    // Further failures and even ordinary requests fail silently until cleared.
    EXPECT_EQ(allocArray(8, 1u << 29), nullptr);
    EXPECT_EQ(allocBlock(16), nullptr);
    EXPECT_EQ(gPrinted, kNotice);

    clearMemoryErrorStatus();
    void* p = allocBlock(16);
    EXPECT_NE(p, nullptr);
    deallocBlock(p);
}

TEST_F(MemoryTest, ResizeStillWorksWhileTheFlagIsSet) {
    int* a = allocArrayOf<int>(4);
    ASSERT_NE(a, nullptr);
    allocArray(8, 1u << 29);
    ASSERT_TRUE(memoryErrorHasOccurred());
    EXPECT_EQ(reallocArrayOf(&a, 8, 4), 0);
    EXPECT_TRUE(allZero(a, 8 * sizeof(int)));
    deallocArray(a);
}

TEST_F(MemoryTest, QuietModeRefusalsLeaveTheFlagClearButOverflowStillCounts) {
    setQuietMemoryFailure(1);
    EXPECT_EQ(allocArray(8, 1u << 29), nullptr);
    EXPECT_TRUE(memoryErrorHasOccurred());
    setQuietMemoryFailure(0);
}

TEST_F(MemoryTest, AlignedBlocksAreAlignedAndZeroFilled) {
    uint32_t line = adjustAllocAlignment(kAlignCacheLine, nullptr);
    ASSERT_GE(line, 16u);

    uint32_t size = 100;
    EXPECT_EQ(adjustAllocAlignment(kAlignCacheLineRounded, &size), line);
    EXPECT_EQ(size % line, 0u);
    EXPECT_GE(size, 100u);

    struct Case {
        uint32_t alignment;
        uint32_t expect;
    } cases[] = {{kAlignCacheLineRounded, line}, {kAlignCacheLine, line}, {16, 16}, {32, 32}};
    for (const auto& c : cases) {
        void* p = allocAlignedBlock(100, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expect, 0u) << c.alignment;
        EXPECT_TRUE(allZero(p, 100));
        deallocAlignedBlock(p, 1);
    }
    // The rounded form owns whole lines: the padding is usable and zero.
    void* p = allocAlignedBlock(100, kAlignCacheLineRounded);
    EXPECT_TRUE(allZero(p, size));
    deallocAlignedBlock(p, 1);
}

TEST_F(MemoryTest, ReallocArrayZeroFillsTheNewPart) {
    for (uint32_t oldCount : {10u, 0u}) {
        // Dirty memory first, so a missing clear would show.
        int* a = static_cast<int*>(std::malloc(oldCount ? oldCount * sizeof(int) : 1));
        for (uint32_t i = 0; i < oldCount; i++)
            a[i] = int(i) + 1;
        ASSERT_EQ(reallocArrayOf(&a, 2000, oldCount), 0);
        for (uint32_t i = 0; i < oldCount; i++)
            EXPECT_EQ(a[i], int(i) + 1);
        EXPECT_TRUE(allZero(a + oldCount, (2000 - oldCount) * sizeof(int))) << "old count " << oldCount;
        deallocArray(a);
    }
}

TEST_F(MemoryTest, ReallocArrayToZeroFreesAndClears) {
    int* a = allocArrayOf<int>(10);
    EXPECT_EQ(reallocArrayOf(&a, 0, 10), 0);
    EXPECT_EQ(a, nullptr);
}

TEST_F(MemoryTest, ReallocArrayOverflowKeepsTheBlock) {
    int* a = allocArrayOf<int>(10);
    a[3] = 7;
    int* before = a;
    EXPECT_EQ(reallocArray(reinterpret_cast<void**>(&a), 1u << 31, 8, 10), 1);
    EXPECT_EQ(a, before);
    EXPECT_EQ(a[3], 7);
    EXPECT_EQ(gPrinted, kNotice);
    deallocArray(a);
}

TEST_F(MemoryTest, CloneCopiesAndFreesReturnNull) {
    const char text[] = "phylogeny";
    char* c = static_cast<char*>(cloneArray(text, 1, sizeof text));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, text);
    EXPECT_EQ(deallocBlock(c), nullptr);
    EXPECT_EQ(deallocBlock(nullptr), nullptr);

    void** blocks = static_cast<void**>(allocArray(sizeof(void*), 3));
    blocks[0] = allocBlock(8);
    blocks[2] = allocAlignedBlock(8, 16);
    EXPECT_EQ(deallocArrayOfBlocks(blocks, 3, 0), nullptr);
}

// True when one mapping of the process holds all of [p, p + size): the
// memory was not split into mappings of different kinds.
bool inOneMapping(const void* p, size_t size) {
    const auto first = reinterpret_cast<uintptr_t>(p);
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    unsigned long start = 0, end = 0;
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, maps) != nullptr)
        found = std::sscanf(line, "%lx-%lx", &start, &end) == 2 && start <= first && first < end;
    std::fclose(maps);
    return found && first + size <= end;
}

// A large block of the C allocator gets the huge-page advice over the whole
// of its mapping: advice from the page after its header on would split the
// mapping, and the allocator could then only grow it by copying it whole.
TEST_F(MemoryTest, LargeBlocksStayOneMappingAsTheyGrow) {
    uint32_t size = 12u << 20;
    auto* p = static_cast<uint8_t*>(allocBlock(size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(inOneMapping(p, size));
    p[size - 1] = 9;
    for (int round = 0; round < 3; round++) {
        const uint32_t grown = size + (size >> 1);
        ASSERT_EQ(reallocBlock(reinterpret_cast<void**>(&p), grown), 0);
        EXPECT_EQ(p[size - 1], 9) << "round " << round;
        size = grown;
        EXPECT_TRUE(inOneMapping(p, size)) << "round " << round;
        p[size - 1] = 9;
    }
    deallocBlock(p);
    int* a = allocArrayOf<int>(3u << 20);
    ASSERT_EQ(reallocArrayOf(&a, 5u << 20, 3u << 20), 0);
    EXPECT_TRUE(inOneMapping(a, (5u << 20) * sizeof(int)));
    deallocArray(a);
}

// Populating ranges that start and end inside pages, over pages already
// written and pages never touched, changes no byte: the written ones keep
// their values and the rest reads zero.
TEST_F(MemoryTest, PopulatingAGrowableBlockKeepsItsContents) {
    const uint64_t size = uint64_t(6) << 20;
    auto* p = static_cast<uint8_t*>(allocGrowableBlock(size));
    ASSERT_NE(p, nullptr);
    for (uint64_t i = 1000000; i < 3000000; i++)
        p[i] = uint8_t(i * 7 + 1);
    populateGrowableBlock(p, 123, 2500001);
    populateGrowableBlock(p, 2500001, size);
    populateGrowableBlock(p, 10, 10); // empty
    bool kept = true;
    for (uint64_t i = 1000000; i < 3000000; i++)
        kept = kept && p[i] == uint8_t(i * 7 + 1);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(allZero(p, 1000000));
    EXPECT_TRUE(allZero(p + 3000000, size - 3000000));
    EXPECT_EQ(deallocGrowableBlock(p, size), nullptr);
}

// Growing by doubling from below the huge-page size to well above it, with
// sizes that are not whole pages (as a pattern store's rows are), keeps the
// contents and zero-fills the new part; shrinking keeps the front.
TEST_F(MemoryTest, GrowableBlocksKeepTheirContentsAcrossRemaps) {
    uint64_t size = 1048000; // 1,000 rows of 1,048 bytes
    auto* p = static_cast<uint8_t*>(allocGrowableBlock(size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, size));
    for (uint64_t i = 0; i < size; i++)
        p[i] = uint8_t(i * 7 + 1);
    uint64_t filled = size;
    for (int round = 0; round < 6; round++) { // up to 64 MB
        ASSERT_EQ(reallocGrowableBlock(reinterpret_cast<void**>(&p), size, size * 2), 0) << "round " << round;
        size *= 2;
        EXPECT_TRUE(allZero(p + filled, size - filled)) << "round " << round;
        bool kept = true;
        for (uint64_t i = 0; i < filled; i += 4093)
            kept = kept && p[i] == uint8_t(i * 7 + 1);
        EXPECT_TRUE(kept) << "round " << round;
    }
    ASSERT_EQ(reallocGrowableBlock(reinterpret_cast<void**>(&p), size, 5000), 0);
    EXPECT_EQ(p[4999], uint8_t(4999 * 7 + 1));
    EXPECT_EQ(deallocGrowableBlock(p, 5000), nullptr);
    EXPECT_EQ(deallocGrowableBlock(nullptr, 0), nullptr);
    EXPECT_EQ(allocGrowableBlock(0), nullptr);
    EXPECT_FALSE(memoryErrorHasOccurred());
}

// Blocks of a huge page or more lie on 2 MB frames, so that the system can
// back every byte of them with huge pages: growable blocks (the
// conditional likelihoods of a run) and large blocks (the vectors of
// largeBlockAllocator) alike, whatever the mappings made before them.
TEST_F(MemoryTest, BlocksOfAHugePageOrMoreStartOnAHugePage) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    void* spacer = allocGrowableBlock(12288); // leaves the next mapping off any frame
    for (const uint64_t size : {uint64_t(2) << 20, uint64_t(3000001), uint64_t(300) << 20}) {
        auto* g = static_cast<uint8_t*>(allocGrowableBlock(size));
        auto* l = static_cast<uint8_t*>(allocLargeBlock(size));
        ASSERT_NE(g, nullptr) << size;
        ASSERT_NE(l, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % kHuge, 0u) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(l) % kHuge, 0u) << size;
        EXPECT_TRUE(inOneMapping(g, size)) << size;
        EXPECT_TRUE(inOneMapping(l, size)) << size;
        // Zero-filled and writable to the last byte.
        EXPECT_EQ(g[0] | g[size - 1] | l[0] | l[size - 1], 0) << size;
        g[size - 1] = l[size - 1] = 7;
        EXPECT_EQ(deallocGrowableBlock(g, size), nullptr);
        freeLargeBlock(l, size);
    }
    deallocGrowableBlock(spacer, 12288);
    EXPECT_FALSE(memoryErrorHasOccurred());
}

// A vector over large blocks keeps its contents as it grows from operator
// new's blocks into large ones and back when copied; the large storage lies
// on a huge page.  A block the system refuses throws std::bad_alloc without
// the notice or the flag of the other allocators.
TEST_F(MemoryTest, VectorsOverLargeBlocks) {
    using Big = std::vector<uint64_t, LargeBlockAllocator<uint64_t>>;
    Big v;
    for (uint64_t i = 0; i < (uint64_t(5) << 20) / sizeof(uint64_t); ++i)
        v.push_back(i * 3 + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % (uintptr_t(2) << 20), 0u);
    bool kept = true;
    for (size_t i = 0; i < v.size(); ++i)
        kept = kept && v[i] == i * 3 + 1;
    EXPECT_TRUE(kept);
    Big copy = v;
    EXPECT_EQ(copy, v);
    v.assign(100, 5);  // storage kept
    v.shrink_to_fit(); // back to operator new
    EXPECT_EQ(v, Big(100, 5));
    Big refused;
    EXPECT_THROW(refused.reserve(size_t(1) << 59), std::bad_alloc);
    EXPECT_EQ(allocLargeBlock(uint64_t(1) << 62), nullptr);
    EXPECT_FALSE(memoryErrorHasOccurred());
    EXPECT_TRUE(gPrinted.empty());
}

} // namespace
