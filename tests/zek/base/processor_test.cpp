#include "zek/base/processor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// A described processor: the highest standard and extended leaves, and one
// register bit set in one leaf (or every bit of every leaf).
struct FakeCpu {
    uint32_t maxStandard = 7;
    uint32_t maxExtended = 0x80000008u;
    uint32_t leaf = 0, reg = 0, bit = 0;
    bool allBits = false;
};
FakeCpu gCpu;

void fakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0) {
        regs[0] = gCpu.maxStandard;
        return;
    }
    if (leaf == 0x80000000u) {
        regs[0] = gCpu.maxExtended;
        return;
    }
    if (leaf == 7 && subleaf != 0) return;
    if (gCpu.allBits) {
        regs[0] = regs[1] = regs[2] = regs[3] = 0xFFFFFFFFu;
    } else if (leaf == gCpu.leaf) {
        regs[gCpu.reg] = 1u << gCpu.bit;
    }
}

enum { EAX, EBX, ECX, EDX };

// The record's bytes and their sources.
struct FlagSource {
    size_t byte;
    uint32_t leaf;
    uint32_t reg;
    uint32_t bit;
} const kFlags[] = {
    {0, 1, EDX, 23},
    {1, 0x80000001u, EDX, 29},
    {2, 0x80000001u, ECX, 5},
    {3, 1, ECX, 30},
    {4, 7, EBX, 3},
    {5, 7, EBX, 8},
    {6, 7, EBX, 19},
    {7, 7, ECX, 0},
    {8, 1, EDX, 25},
    {9, 1, EDX, 26},
    {10, 1, ECX, 0},
    {11, 1, ECX, 9},
    {12, 1, ECX, 19},
    {13, 1, ECX, 20},
    {14, 0x80000001u, ECX, 6},
    {15, 1, ECX, 25},
    {16, 7, EBX, 29},
    {17, 1, ECX, 28},
    {18, 0x80000001u, ECX, 11},
    {19, 1, ECX, 12},
    {20, 0x80000001u, ECX, 16},
    {21, 7, EBX, 5},
    {22, 7, EBX, 16},
    {23, 7, EBX, 28},
    {24, 7, EBX, 26},
    {25, 7, EBX, 27},
    {26, 7, EBX, 31},
    {27, 7, EBX, 30},
    {28, 7, EBX, 17},
    {29, 7, EBX, 21},
    {30, 7, ECX, 1},
};

const uint8_t* bytesOf(const CpuFeatures& f) {
    return reinterpret_cast<const uint8_t*>(&f);
}

TEST(CpuFeaturesTest, EachFlagComesFromItsOwnBit) {
    for (const FlagSource& src : kFlags) {
        gCpu = FakeCpu{};
        gCpu.leaf = src.leaf;
        gCpu.reg = src.reg;
        gCpu.bit = src.bit;
        CpuFeatures f;
        std::memset(&f, 0xAA, sizeof f); // the query clears the record first
        decodeCpuFeatures(&f, fakeCpuid);
        for (size_t b = 0; b < sizeof f; b++)
            EXPECT_EQ(bytesOf(f)[b], b == src.byte ? 1 : 0) << "source byte " << src.byte << ", byte " << b;
    }
    EXPECT_EQ(offsetof(CpuFeatures, ssse3), 11u);
}

TEST(CpuFeaturesTest, LeavesBeyondTheHighestAreNotRead) {
    struct Case {
        uint32_t maxStandard, maxExtended;
    } cases[] = {{6, 0x80000008u}, {0, 0x80000008u}, {7, 0x80000000u}};
    for (const Case& c : cases) {
        gCpu = FakeCpu{};
        gCpu.allBits = true;
        gCpu.maxStandard = c.maxStandard;
        gCpu.maxExtended = c.maxExtended;
        CpuFeatures f;
        decodeCpuFeatures(&f, fakeCpuid);
        for (const FlagSource& src : kFlags) {
            bool readable = src.leaf >= 0x80000000u ? c.maxExtended >= src.leaf : c.maxStandard >= src.leaf;
            EXPECT_EQ(bytesOf(f)[src.byte], readable ? 1 : 0)
                << "byte " << src.byte << " max leaves " << c.maxStandard << ", " << c.maxExtended;
        }
    }
}

TEST(CpuFeaturesTest, ThisProcessor) {
    CpuFeatures f;
    queryCpuFeatures(&f);
#if defined(__x86_64__)
    EXPECT_EQ(f.sse2, 1);
    EXPECT_EQ(f.x64, 1);
#endif
    uint32_t line = determineL2CacheLineSize();
    EXPECT_GE(line, 16u);
    EXPECT_EQ(line & (line - 1), 0u);
}

// An override only ever takes features away, and a list holding an unknown
// name changes nothing.
TEST(CpuFeaturesTest, OverridesSwitchFeaturesOff) {
    CpuFeatures all;
    std::memset(&all, 1, sizeof all);
    struct Case {
        const char* override;
        int result;
        uint8_t ssse3, avx2, sse2;
    } cases[] = {
        {nullptr, 0, 1, 1, 1},        {"", 0, 1, 1, 1},     {"-ssse3", 0, 0, 1, 1},
        {"ssse3, -avx2", 0, 0, 0, 1}, {"none", 0, 0, 0, 0}, {"-ssse3,warp9", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override != nullptr ? c.override : "(null)");
        CpuFeatures f = all;
        EXPECT_EQ(applyCpuFeatureOverride(&f, c.override), c.result);
        EXPECT_EQ(f.ssse3, c.ssse3);
        EXPECT_EQ(f.avx2, c.avx2);
        EXPECT_EQ(f.sse2, c.sse2);
    }
    CpuFeatures none{};
    EXPECT_EQ(applyCpuFeatureOverride(&none, "-ssse3"), 0);
    EXPECT_EQ(none.ssse3, 0);
}

TEST(CpuFeaturesTest, TheTableHoldsTheProbeLessTheOverride) {
    CpuFeatures probed;
    queryCpuFeatures(&probed);
    EXPECT_EQ(initProcessorFeatures(nullptr), 0);
    EXPECT_EQ(std::memcmp(&processorFeatures(), &probed, sizeof probed), 0);
    EXPECT_EQ(initProcessorFeatures("-sse2"), 0);
    EXPECT_EQ(processorFeatures().sse2, 0);
    EXPECT_EQ(processorFeatures().x64, probed.x64);
    EXPECT_EQ(initProcessorFeatures("bogus"), 1);
    EXPECT_EQ(std::memcmp(&processorFeatures(), &probed, sizeof probed), 0);
}

std::string cpuinfo(std::initializer_list<std::pair<int, int>> processors, bool withIds = true) {
    std::string text;
    int n = 0;
    for (auto [physical, core] : processors) {
        text += "processor\t: " + std::to_string(n++) + "\nvendor_id\t: Test\n";
        if (withIds) text += "physical id\t: " + std::to_string(physical) + "\n";
        text += "siblings\t: 8\n";
        if (withIds) text += "core id\t\t: " + std::to_string(core) + "\n";
        text += "flags\t\t: fpu sse2\n\n";
    }
    return text;
}

TEST(ProcessorCounts, CoresAreCountedFromCpuinfo) {
    // 8 logical processors on 4 cores with two threads each.
    EXPECT_EQ(countCoresInCpuinfo(cpuinfo({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 3}})),
              4);
    // Two sockets whose cores have the same numbers.
    EXPECT_EQ(countCoresInCpuinfo(cpuinfo({{0, 0}, {0, 1}, {1, 0}, {1, 1}})), 4);
    EXPECT_EQ(countCoresInCpuinfo(cpuinfo({{0, 0}})), 1);
    // Without the topology lines the count is unknown.
    EXPECT_EQ(countCoresInCpuinfo(cpuinfo({{0, 0}, {0, 1}}, false)), 0);
    EXPECT_EQ(countCoresInCpuinfo(""), 0);
}

TEST(ProcessorCounts, ThisMachine) {
    int threadsPerCore = -1;
    int logical = countProcessors(&threadsPerCore);
    EXPECT_EQ(logical, int(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(threadsPerCore, 1);
    EXPECT_LE(threadsPerCore, logical);
    EXPECT_EQ(countProcessors(nullptr), logical);
}

// The usable processors follow the affinity mask, as taskset sets it.
TEST(ProcessorCounts, UsableProcessorsFollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(countUsableProcessors(), CPU_COUNT(&all));
    EXPECT_LE(countUsableProcessors(), countProcessors(nullptr));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = countUsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
}

} // namespace
