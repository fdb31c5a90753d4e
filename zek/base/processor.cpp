/*
 * Finds out which instruction sets the processor offers, how long its cache lines are and how many
 * processors and cores there are. Features flow from cpuid through decodeCpuFeatures into a
 * record, lose the flags named in an override, and end in one global record that
 * processorFeatures() exposes. That record is all zero until initProcessorFeatures() has run. The
 * counting functions stand apart from it and ask the system afresh on each call.
 */
#include "zek/base/processor.h"

#include <iterator>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

uint32_t determineL2CacheLineSize() {
    long size = -1;
#ifdef _SC_LEVEL2_CACHE_LINESIZE
    size = sysconf(_SC_LEVEL2_CACHE_LINESIZE);
#endif
    // sysconf gives 0 or -1 when the size is unknown. The mask test accepts powers of two only: 64
    // & 63 is 0, while 96 & 95 is 64, so 96 is replaced by 64.
    if (size <= 0 || (size & (size - 1)) != 0) size = 64;
    return uint32_t(size);
}

namespace {

void hardwareCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)leaf;
    (void)subleaf;
    // Zeros report a highest leaf of 0, so decodeCpuFeatures() leaves every feature off on other
    // architectures.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

// The values match the order in which hardwareCpuid() fills the registers.
enum Reg { EAX = 0, EBX = 1, ECX = 2, EDX = 3 };

uint8_t bit(const uint32_t regs[4], Reg reg, int b) {
    return uint8_t((regs[reg] >> b) & 1u);
}

} // namespace

// Takes the cpuid function as an argument, so registers from any source can be decoded. Features
// whose leaf is not offered stay 0.
void decodeCpuFeatures(CpuFeatures* f, CpuidFxn cpuid) {
    std::memset(f, 0, sizeof *f);
    uint32_t r[4];
    // Leaf 0 and leaf 0x80000000 return the highest leaf of their range in EAX. Each later query
    // is guarded by these, because a leaf beyond the range can return unrelated data that would be
    // taken for feature bits.
    cpuid(0, 0, r);
    uint32_t maxStandard = r[EAX];
    cpuid(0x80000000u, 0, r);
    uint32_t maxExtended = r[EAX];

    if (maxStandard >= 1) {
        cpuid(1, 0, r);
        f->mmx = bit(r, EDX, 23);
        f->sse = bit(r, EDX, 25);
        f->sse2 = bit(r, EDX, 26);
        f->sse3 = bit(r, ECX, 0);
        f->ssse3 = bit(r, ECX, 9);
        f->fma3 = bit(r, ECX, 12);
        f->sse41 = bit(r, ECX, 19);
        f->sse42 = bit(r, ECX, 20);
        f->aes = bit(r, ECX, 25);
        f->avx = bit(r, ECX, 28);
        f->rdrand = bit(r, ECX, 30);
    }
    if (maxStandard >= 7) {
        cpuid(7, 0, r);
        f->bmi1 = bit(r, EBX, 3);
        f->avx2 = bit(r, EBX, 5);
        f->bmi2 = bit(r, EBX, 8);
        f->avx512f = bit(r, EBX, 16);
        f->avx512dq = bit(r, EBX, 17);
        f->adx = bit(r, EBX, 19);
        f->avx512ifma = bit(r, EBX, 21);
        f->avx512pf = bit(r, EBX, 26);
        f->avx512er = bit(r, EBX, 27);
        f->avx512cd = bit(r, EBX, 28);
        f->sha = bit(r, EBX, 29);
        f->avx512bw = bit(r, EBX, 30);
        f->avx512vl = bit(r, EBX, 31);
        f->prefetchwt1 = bit(r, ECX, 0);
        f->avx512vbmi = bit(r, ECX, 1);
    }
    if (maxExtended >= 0x80000001u) {
        cpuid(0x80000001u, 0, r);
        f->x64 = bit(r, EDX, 29);
        f->abm = bit(r, ECX, 5);
        f->sse4a = bit(r, ECX, 6);
        f->xop = bit(r, ECX, 11);
        f->fma4 = bit(r, ECX, 16);
    }
}

void queryCpuFeatures(CpuFeatures* features) {
    decodeCpuFeatures(features, hardwareCpuid);
}

namespace {

CpuFeatures g_processorFeatures{};

// Ties an override name to its flag through a member pointer, so one loop can clear any feature.
struct FeatureName {
    const char* name;
    uint8_t CpuFeatures::*field;
};

constexpr FeatureName kFeatureNames[] = {
    {"mmx", &CpuFeatures::mmx},
    {"x64", &CpuFeatures::x64},
    {"abm", &CpuFeatures::abm},
    {"rdrand", &CpuFeatures::rdrand},
    {"bmi1", &CpuFeatures::bmi1},
    {"bmi2", &CpuFeatures::bmi2},
    {"adx", &CpuFeatures::adx},
    {"prefetchwt1", &CpuFeatures::prefetchwt1},
    {"sse", &CpuFeatures::sse},
    {"sse2", &CpuFeatures::sse2},
    {"sse3", &CpuFeatures::sse3},
    {"ssse3", &CpuFeatures::ssse3},
    {"sse41", &CpuFeatures::sse41},
    {"sse42", &CpuFeatures::sse42},
    {"sse4a", &CpuFeatures::sse4a},
    {"aes", &CpuFeatures::aes},
    {"sha", &CpuFeatures::sha},
    {"avx", &CpuFeatures::avx},
    {"xop", &CpuFeatures::xop},
    {"fma3", &CpuFeatures::fma3},
    {"fma4", &CpuFeatures::fma4},
    {"avx2", &CpuFeatures::avx2},
    {"avx512f", &CpuFeatures::avx512f},
    {"avx512cd", &CpuFeatures::avx512cd},
    {"avx512pf", &CpuFeatures::avx512pf},
    {"avx512er", &CpuFeatures::avx512er},
    {"avx512vl", &CpuFeatures::avx512vl},
    {"avx512bw", &CpuFeatures::avx512bw},
    {"avx512dq", &CpuFeatures::avx512dq},
    {"avx512ifma", &CpuFeatures::avx512ifma},
    {"avx512vbmi", &CpuFeatures::avx512vbmi},
};
// With one byte per flag the struct's size equals its number of flags, so a flag added without a
// row here stops the build.
static_assert(std::size(kFeatureNames) == sizeof(CpuFeatures));

} // namespace

// Clears the features named in a comma-separated list; a leading dash is optional, so "-avx2,
// sse4a" clears both. Nothing is derived from a name: clearing avx leaves avx2 set. The work is
// done on a copy, so an unknown name returns 1 with the caller's record unchanged.
int applyCpuFeatureOverride(CpuFeatures* features, const char* override) {
    if (override == nullptr) return 0;
    CpuFeatures result = *features;
    std::string_view rest(override);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        // Without a further comma, name already took the whole remainder, and an empty rest ends
        // the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        // Spaces were trimmed before the dash is dropped, so "- avx" keeps its inner space and
        // counts as unknown.
        if (!name.empty() && name.front() == '-') name.remove_prefix(1);
        if (name.empty()) continue;
        if (name == "none") {
            result = CpuFeatures{};
            continue;
        }
        bool known = false;
        for (const FeatureName& f : kFeatureNames)
            if (name == f.name) {
                result.*(f.field) = 0;
                known = true;
            }
        if (!known) return 1;
    }
    *features = result;
    return 0;
}

int initProcessorFeatures(const char* override) {
    CpuFeatures probed;
    queryCpuFeatures(&probed);
    const int result = applyCpuFeatureOverride(&probed, override);
    // Stored even when the override was rejected; the record then holds everything probed and the
    // caller learns of it from the result.
    g_processorFeatures = probed;
    return result;
}

const CpuFeatures& processorFeatures() {
    // The reference is to the global itself, so a later initialisation shows through it.
    return g_processorFeatures;
}

int countCoresInCpuinfo(std::string_view text) {
    // Each processor's block holds "physical id : P" and "core id : C"; a
    // processor without them makes the count unknown.
    std::set<std::pair<long, long>> cores;
    long physical = -1, core = -1;
    bool inBlock = false, complete = true;
    auto endBlock = [&]() {
        // Makes repeated calls harmless, such as a blank line followed by the next "processor"
        // line.
        if (!inBlock) return;
        if (physical < 0 || core < 0)
            complete = false;
        else
            cores.insert({physical, core});
        physical = core = -1;
        inBlock = false;
    };
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            endBlock(); // a blank line ends a processor's block
            continue;
        }
        std::string_view key = line.substr(0, colon);
        // Keys are padded with tabs before the colon, which would defeat the comparisons below.
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        // strtol needs a terminated string, which a view into the text does not provide.
        std::string value(line.substr(colon + 1));
        if (key == "processor") {
            endBlock();
            inBlock = true;
        } else if (key == "physical id") {
            physical = std::strtol(value.c_str(), nullptr, 10);
        } else if (key == "core id") {
            core = std::strtol(value.c_str(), nullptr, 10);
        }
    }
    // Text that ends without a blank line still has its last block open.
    endBlock();
    return complete ? int(cores.size()) : 0;
}

int countUsableProcessors() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // The affinity mask counts only the processors this thread may run on, which can be fewer than
    // are online. If it can't be read, the online count serves, raised to at least 1.
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int usable = CPU_COUNT(&mask);
        if (usable > 0) return usable;
    }
    return std::max(1, countProcessors(nullptr));
}

int countProcessors(int* threadsPerCore) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // A count of 0 means that the system could not tell.
    int logical = online > 0 ? int(online) : 0;
    if (threadsPerCore == nullptr) return logical;
    *threadsPerCore = 1;
    if (logical <= 1) return logical;

    int physical = 0;
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        std::string text;
        char buf[4096];
        size_t n;
        // Files under /proc report no usable size, so the text is read in pieces until nothing
        // more comes.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        physical = countCoresInCpuinfo(text);
    }
    // 16 logical processors on 8 cores give 2. The division rounds down, so 12 on 8 gives 1, and
    // the guard keeps the result from becoming 0 when fewer processors are online than cores were
    // counted.
    if (physical > 0 && logical >= physical) *threadsPerCore = logical / physical;
    return logical;
}
