// Processor information: cache-line size, processor features and counts.
#pragma once

#include <cstdint>
#include <string_view>

// The size in bytes of a cache line of the level-2 cache (64 when the system
// does not say).
uint32_t determineL2CacheLineSize();

// Processor features, one byte each (1 present, 0 absent or unknown), in the
// order of the record; each from a CPUID leaf and register bit.
struct CpuFeatures {
    uint8_t mmx;         // leaf 1, EDX 23
    uint8_t x64;         // 64-bit mode: leaf 0x80000001, EDX 29
    uint8_t abm;         // leaf 0x80000001, ECX 5
    uint8_t rdrand;      // leaf 1, ECX 30
    uint8_t bmi1;        // leaf 7, EBX 3
    uint8_t bmi2;        // leaf 7, EBX 8
    uint8_t adx;         // leaf 7, EBX 19
    uint8_t prefetchwt1; // leaf 7, ECX 0
    uint8_t sse;         // leaf 1, EDX 25
    uint8_t sse2;        // leaf 1, EDX 26
    uint8_t sse3;        // leaf 1, ECX 0
    uint8_t ssse3;       // leaf 1, ECX 9
    uint8_t sse41;       // leaf 1, ECX 19
    uint8_t sse42;       // leaf 1, ECX 20
    uint8_t sse4a;       // leaf 0x80000001, ECX 6
    uint8_t aes;         // leaf 1, ECX 25
    uint8_t sha;         // leaf 7, EBX 29
    uint8_t avx;         // leaf 1, ECX 28
    uint8_t xop;         // leaf 0x80000001, ECX 11
    uint8_t fma3;        // leaf 1, ECX 12
    uint8_t fma4;        // leaf 0x80000001, ECX 16
    uint8_t avx2;        // leaf 7, EBX 5
    uint8_t avx512f;     // leaf 7, EBX 16
    uint8_t avx512cd;    // leaf 7, EBX 28
    uint8_t avx512pf;    // leaf 7, EBX 26
    uint8_t avx512er;    // leaf 7, EBX 27
    uint8_t avx512vl;    // leaf 7, EBX 31
    uint8_t avx512bw;    // leaf 7, EBX 30
    uint8_t avx512dq;    // leaf 7, EBX 17
    uint8_t avx512ifma;  // leaf 7, EBX 21
    uint8_t avx512vbmi;  // leaf 7, ECX 1
};
static_assert(sizeof(CpuFeatures) == 31);

// Clears the record and fills it from this processor.  Leaf 1 is read when
// the highest standard leaf is at least 1, leaf 7 (sub-leaf 0) when it is at
// least 7, leaf 0x80000001 when the highest extended leaf reaches it.
void queryCpuFeatures(CpuFeatures* features);

// The decoding behind queryCpuFeatures, with the CPUID instruction supplied
// by the caller: cpuid(leaf, subleaf, {eax, ebx, ecx, edx}).  Tests use it to
// describe processors other than this one.
using CpuidFxn = void (*)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
void decodeCpuFeatures(CpuFeatures* features, CpuidFxn cpuid);

// The processor-feature table: filled once at start-up from the probe above
// and read by every kernel that dispatches on a feature (the bit counts, the
// parsimony kernels, later the likelihood kernels), so that one override
// reaches them all.  The override is a comma-separated list of feature names,
// each one switching that feature off ("-ssse3" or "ssse3"); "none" switches
// every feature off.  An override can only take features away: a kernel is
// never told it may use an instruction that the processor lacks.  Returns 0,
// or 1 when the override names an unknown feature (the table is then filled
// from the probe alone).
int initProcessorFeatures(const char* override);
// The table; all zero until initProcessorFeatures has run.
const CpuFeatures& processorFeatures();
// Applies an override to a record (the work of initProcessorFeatures, for
// tests): 0, or 1 with the record unchanged when a name is unknown.
int applyCpuFeatureOverride(CpuFeatures* features, const char* override);

// The number of logical processors online, 0 when it cannot be found.  When
// threadsPerCore is not null it receives logical / physical processors (1
// when either is unknown), the physical cores counted from /proc/cpuinfo.
int countProcessors(int* threadsPerCore);

// The number of processors this process may run on (its affinity mask, as
// taskset or a container sets it), at least 1; the online count when the
// mask cannot be read.  Work is split over this many threads at most.
int countUsableProcessors();

// The number of distinct physical cores (pairs of "physical id" and
// "core id") described by the text of /proc/cpuinfo; 0 when the text does
// not describe them.
int countCoresInCpuinfo(std::string_view text);
