// The state-set kernels on hand-made blocks: Fitch and Wagner combinations
// and their step masks, polytomies, and the SSSE3 and portable variants
// agreeing bit for bit on random blocks of every field width.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "src/common/parsimony/state_sets.h"
namespace {

struct alignas(16) Block {
    uint64_t w[2];
    __m128i v() const {
        __m128i x;
        std::memcpy(&x, w, 16);
        return x;
    }
    static Block of(__m128i x) {
        Block b;
        std::memcpy(b.w, &x, 16);
        return b;
    }
    bool operator==(const Block& o) const { return w[0] == o.w[0] && w[1] == o.w[1]; }
};

// The count mask of a block of fields of width w: the lowest bit of each.
Block countMaskFor(uint32_t w) {
    Block b{};
    for (uint32_t bit = 0; bit < 128; bit += w)
        b.w[bit / 64] |= uint64_t(1) << (bit % 64);
    return b;
}

// An unordered block of width-4 fields: field k holds the states of
// fields[k] (bit 0 = A, 1 = C, 2 = G, 3 = T); unused fields hold all ones,
// as in the tips.
Block nibbles(std::initializer_list<uint8_t> fields) {
    Block b{~uint64_t(0), ~uint64_t(0)};
    uint32_t k = 0;
    for (uint8_t f : fields) {
        b.w[k / 16] &= ~(uint64_t(15) << (4 * (k % 16)));
        b.w[k / 16] |= uint64_t(f) << (4 * (k % 16));
        k++;
    }
    return b;
}
uint8_t nibble(const Block& b, uint32_t k) {
    return uint8_t((b.w[k / 16] >> (4 * (k % 16))) & 15);
}

constexpr uint8_t A = 1, C = 2, G = 4, T = 8;

// An ordered block (lower plane, upper plane) with one character of width
// `width` at bit 0 holding the interval [lo, hi].
struct OrdBlock {
    Block lower, upper;
};
OrdBlock interval(int lo, int hi) {
    OrdBlock b{};
    b.lower.w[0] = (uint64_t(1) << lo) - 1;
    b.upper.w[0] = (uint64_t(1) << hi) - 1;
    return b;
}
// The interval [lo, hi] an ordered block holds in its first field.
std::pair<int, int> intervalOf(const OrdBlock& b) {
    return {__builtin_popcountll(b.lower.w[0]), __builtin_popcountll(b.upper.w[0])};
}

class StateSetsTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (GetParam() == 1 && !cpuHasSSSE3ForPars()) GTEST_SKIP() << "no SSSE3";
        kern_ = GetParam() == 1 ? ssse3ParsKernels() : portableParsKernels();
    }
    ParsKernels kern_{};
};

TEST_P(StateSetsTest, FitchCombinesSetsAndCountsDisjointFields) {
    const Block cm = countMaskFor(4);
    const uint8_t width = 4;
    const UnoClassView cls{&width, reinterpret_cast<const __m128i*>(&cm), 1};
    // {A} with {C}: one step, union; {A,C} with {C,G}: no step, {C};
    // {A,C,G,T} (missing) with {G}: no step, {G}.
    const Block a = nibbles({A, A | C, A | C | G | T});
    const Block b = nibbles({C, C | G, G});
    Block out{}, mask{};
    __m128i o, m;
    const uint32_t steps = kern_.unoSetBin(reinterpret_cast<const __m128i*>(&a),
                                           reinterpret_cast<const __m128i*>(&b), &o, &m, cls);
    out = Block::of(o);
    mask = Block::of(m);
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(nibble(out, 0), A | C);
    EXPECT_EQ(nibble(out, 1), C);
    EXPECT_EQ(nibble(out, 2), G);
    EXPECT_EQ(mask, (Block{1, 0}));
    // The span counts the same step without a set.
    EXPECT_EQ(
        kern_.unoSpan(reinterpret_cast<const __m128i*>(&a), reinterpret_cast<const __m128i*>(&b), &m, cls),
        1u);
    EXPECT_EQ(Block::of(m), (Block{1, 0}));
}

TEST_P(StateSetsTest, WagnerCombinesIntervalsAndCountsTheGap) {
    const struct {
        int alo, ahi, blo, bhi;
        uint32_t steps;
        int rlo, rhi;
    } cases[] = {
        {0, 0, 3, 3, 3, 0, 3}, // states 0 and 3 of a four-state character: 3 steps, [0, 3]
        {2, 2, 2, 2, 0, 2, 2}, // the same state
        {1, 3, 2, 5, 0, 2, 3}, // overlapping intervals: their intersection
        {0, 5, 4, 4, 0, 4, 4}, // a cell admitting every state leaves the other unchanged
        {5, 5, 1, 2, 3, 2, 5}, // disjoint intervals: the gap between them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alo << "-" << c.ahi << " with " << c.blo << "-" << c.bhi);
        const OrdBlock a = interval(c.alo, c.ahi), b = interval(c.blo, c.bhi);
        OrdBlock out{};
        __m128i mask;
        const uint32_t steps =
            kern_.wagSetBin(reinterpret_cast<const __m128i*>(&a), reinterpret_cast<const __m128i*>(&b),
                            reinterpret_cast<__m128i*>(&out), &mask, 1);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(intervalOf(out), std::make_pair(c.rlo, c.rhi));
        EXPECT_EQ(kern_.wagSpan(reinterpret_cast<const __m128i*>(&a), reinterpret_cast<const __m128i*>(&b),
                                &mask, 1),
                  c.steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, StateSetsTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? "ssse3" : "portable"; });

TEST(StateSetsPolytomy, UnorderedTakesTheStatesMostNeighboursHold) {
    const Block cm = countMaskFor(4);
    const uint8_t width = 4;
    const UnoClassView cls{&width, reinterpret_cast<const __m128i*>(&cm), 1};
    const struct {
        std::vector<uint8_t> neighbours;
        uint8_t result;
        double steps;
    } cases[] = {
        {{A, A, C, G}, A, 2},
        {{A, C, G}, A | C | G, 2},
        {{A | C, C | G, C}, C, 0}, // a common state: the intersection, no step
    };
    for (const auto& c : cases) {
        std::vector<Block> sets;
        for (uint8_t f : c.neighbours)
            sets.push_back(nibbles({f}));
        std::vector<const __m128i*> ptrs;
        for (const Block& b : sets)
            ptrs.push_back(reinterpret_cast<const __m128i*>(&b));
        Block out{};
        float cols[128] = {};
        const double steps = unoSetMulti(ptrs.data(), uint32_t(ptrs.size()), reinterpret_cast<__m128i*>(&out),
                                         cls, nullptr, cols);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(nibble(out, 0), c.result);
        EXPECT_EQ(cols[0], float(c.steps));
        // The other fields hold no character and stay full.
        EXPECT_EQ(nibble(out, 1), 15);
    }
}

TEST(StateSetsPolytomy, OrderedTallyKeepsBothValuesOnATie) {
    // One column: two neighbours hold 1, one both values, two hold 0.
    const OrdBlock one = interval(1, 1), both = interval(0, 1), zero = interval(0, 0);
    const std::vector<const OrdBlock*> ns = {&one, &one, &both, &zero, &zero};
    std::vector<const __m128i*> ptrs;
    for (const OrdBlock* b : ns)
        ptrs.push_back(reinterpret_cast<const __m128i*>(b));
    OrdBlock out{};
    const double steps = wagSetMulti(ptrs.data(), uint32_t(ptrs.size()), reinterpret_cast<__m128i*>(&out), 1,
                                     nullptr, nullptr);
    EXPECT_EQ(intervalOf(out), std::make_pair(0, 1));
    // The result's lower end is 0: the two neighbours holding only 1 pay.
    EXPECT_EQ(steps, 2);

    // Three neighbours in state 2 of [0, 3] and one in state 0: state 2 wins
    // in every column and the odd one pays 2 steps; weights multiply them.
    const OrdBlock s2 = interval(2, 2), s0 = interval(0, 0);
    const std::vector<const __m128i*> p2 = {
        reinterpret_cast<const __m128i*>(&s2), reinterpret_cast<const __m128i*>(&s2),
        reinterpret_cast<const __m128i*>(&s2), reinterpret_cast<const __m128i*>(&s0)};
    std::vector<float> wts(128, 0.0f);
    wts[0] = wts[1] = wts[2] = 3.0f;
    EXPECT_EQ(wagSetMulti(p2.data(), 4, reinterpret_cast<__m128i*>(&out), 1, wts.data(), nullptr), 6.0);
    EXPECT_EQ(intervalOf(out), std::make_pair(2, 2));
}

// Three neighbours without weights take a shortcut: on random blocks of
// every field width of unordered blocks (4 bits and up) it gives the sets
// and steps of the general tally (which unit weights select).  No field is
// empty; ordered columns hold a value or both.
TEST(StateSetsPolytomy, ThreeNeighboursGiveTheGeneralResult) {
    std::mt19937_64 rng(99);
    const std::vector<float> unit(128, 1.0f);
    for (const uint8_t width : {4, 8, 16, 32, 64}) {
        SCOPED_TRACE(int(width));
        const Block cm = countMaskFor(width);
        const UnoClassView cls{&width, reinterpret_cast<const __m128i*>(&cm), 1};
        for (int round = 0; round < 200; round++) {
            Block sets[3];
            for (Block& b : sets)
                for (uint32_t f = 0; f < 128 / width; f++) {
                    // One to three states, from the field's first eight.
                    uint64_t states = 0;
                    for (uint32_t k = rng() % 3 + 1; k > 0; k--)
                        states |= uint64_t(1) << (rng() % std::min<uint32_t>(width, 8));
                    b.w[f * width / 64] |= states << (f * width % 64);
                }
            const __m128i* ptrs[3] = {reinterpret_cast<const __m128i*>(&sets[0]),
                                      reinterpret_cast<const __m128i*>(&sets[1]),
                                      reinterpret_cast<const __m128i*>(&sets[2])};
            Block fast{}, general{};
            const double fastSteps =
                unoSetMulti(ptrs, 3, reinterpret_cast<__m128i*>(&fast), cls, nullptr, nullptr);
            const double steps =
                unoSetMulti(ptrs, 3, reinterpret_cast<__m128i*>(&general), cls, unit.data(), nullptr);
            ASSERT_EQ(fast, general) << round;
            ASSERT_EQ(fastSteps, steps) << round;
        }
    }
    for (int round = 0; round < 200; round++) {
        OrdBlock sets[3];
        for (OrdBlock& b : sets)
            for (int lane = 0; lane < 2; lane++) {
                b.lower.w[lane] = rng() & rng();
                b.upper.w[lane] = b.lower.w[lane] | (rng() & rng());
            }
        const __m128i* ptrs[3] = {reinterpret_cast<const __m128i*>(&sets[0]),
                                  reinterpret_cast<const __m128i*>(&sets[1]),
                                  reinterpret_cast<const __m128i*>(&sets[2])};
        OrdBlock fast{}, general{};
        const double fastSteps = wagSetMulti(ptrs, 3, reinterpret_cast<__m128i*>(&fast), 1, nullptr, nullptr);
        const double steps =
            wagSetMulti(ptrs, 3, reinterpret_cast<__m128i*>(&general), 1, unit.data(), nullptr);
        ASSERT_EQ(fast.lower, general.lower) << round;
        ASSERT_EQ(fast.upper, general.upper) << round;
        ASSERT_EQ(fastSteps, steps) << round;
    }
}

// Random blocks of every width: the two variants give identical sets, masks
// and counts.  Width-4 blocks are full of fields, as packing leaves them
// (free bits set in the tips, so no field without a character is empty).
TEST(StateSetsVariants, SSSE3AndPortableAgreeBitForBit) {
    if (!cpuHasSSSE3ForPars()) GTEST_SKIP() << "no SSSE3";
    std::mt19937_64 rng(12345);
    const uint32_t nBlocks = 64;
    std::vector<uint8_t> widths(nBlocks);
    std::vector<Block> masks(nBlocks), a(nBlocks), b(nBlocks), o1(nBlocks), o2(nBlocks), m1(nBlocks),
        m2(nBlocks);
    const uint32_t choices[] = {4, 4, 4, 8, 16, 32, 64};
    for (int round = 0; round < 200; round++) {
        for (uint32_t k = 0; k < nBlocks; k++) {
            widths[k] = uint8_t(choices[rng() % 7]);
            masks[k] = countMaskFor(widths[k]);
            // Sparse random sets so that empty intersections are common.
            a[k] = Block{rng() & rng(), rng() & rng()};
            b[k] = Block{rng() & rng() & rng(), rng() & rng()};
        }
        const UnoClassView cls{widths.data(), reinterpret_cast<const __m128i*>(masks.data()), nBlocks};
        const auto* pa = reinterpret_cast<const __m128i*>(a.data());
        const auto* pb = reinterpret_cast<const __m128i*>(b.data());
        const uint32_t s1 = portableParsKernels().unoSetBin(pa, pb, reinterpret_cast<__m128i*>(o1.data()),
                                                            reinterpret_cast<__m128i*>(m1.data()), cls);
        const uint32_t s2 = ssse3ParsKernels().unoSetBin(pa, pb, reinterpret_cast<__m128i*>(o2.data()),
                                                         reinterpret_cast<__m128i*>(m2.data()), cls);
        ASSERT_EQ(s1, s2);
        ASSERT_TRUE(o1 == o2);
        ASSERT_TRUE(m1 == m2);
        ASSERT_EQ(portableParsKernels().unoSpan(pa, pb, reinterpret_cast<__m128i*>(m1.data()), cls),
                  ssse3ParsKernels().unoSpan(pa, pb, reinterpret_cast<__m128i*>(m2.data()), cls));
        ASSERT_TRUE(m1 == m2);
        // Ordered blocks: the lower plane never has a bit its upper lacks.
        for (uint32_t k = 0; k + 1 < nBlocks; k += 2) {
            a[k + 1].w[0] |= a[k].w[0];
            a[k + 1].w[1] |= a[k].w[1];
            b[k + 1].w[0] |= b[k].w[0];
            b[k + 1].w[1] |= b[k].w[1];
        }
        const uint32_t w1 =
            portableParsKernels().wagSetBin(pa, pb, reinterpret_cast<__m128i*>(o1.data()),
                                            reinterpret_cast<__m128i*>(m1.data()), nBlocks / 2);
        const uint32_t w2 = ssse3ParsKernels().wagSetBin(pa, pb, reinterpret_cast<__m128i*>(o2.data()),
                                                         reinterpret_cast<__m128i*>(m2.data()), nBlocks / 2);
        ASSERT_EQ(w1, w2);
        ASSERT_TRUE(o1 == o2);
    }
}

// The batch kernels of the walks give, in every variant (AVX2 included),
// the sets of the one-pair kernel (a batch may read a set an earlier triple
// wrote) and its step counts; width-4 blocks come in pairs and alone.
TEST(StateSetsVariants, BatchKernelsEqualTheOnePairKernels) {
    std::mt19937_64 rng(777);
    const uint32_t nBlocks = 5, nSlots = 12;
    std::vector<uint8_t> widths(nBlocks);
    std::vector<Block> masks(nBlocks);
    const uint32_t choices[] = {4, 4, 8, 16, 64};
    std::vector<const ParsKernels*> variants{&portableParsKernels()};
    if (cpuHasSSSE3ForPars()) variants.push_back(&ssse3ParsKernels());
    ParsKernels avx2 = portableParsKernels();
    avx2.unoSetsOnly = unoSetsOnlyAVX2;
    avx2.unoSpanCounts = unoSpanCountsAVX2;
    avx2.name = "avx2";
    if (cpuHasAVX2ForPars()) variants.push_back(&avx2);
    for (int round = 0; round < 100; round++) {
        for (uint32_t k = 0; k < nBlocks; k++) {
            widths[k] = uint8_t(choices[(k + uint32_t(round)) % 5]);
            masks[k] = countMaskFor(widths[k]);
        }
        const UnoClassView cls{widths.data(), reinterpret_cast<const __m128i*>(masks.data()), nBlocks};
        // Slots 0-5 hold random sets (free bits set, as packing leaves
        // them in tips: only width-4 blocks are full of fields here).
        std::vector<Block> sets(size_t(nSlots) * nBlocks);
        for (uint32_t s = 0; s < 6; s++)
            for (uint32_t k = 0; k < nBlocks; k++)
                sets[s * nBlocks + k] = Block{rng() & rng(), rng() & rng()};
        const std::vector<SetTriple> ops{{6, 0, 1}, {7, 6, 2}, {8, 7, 3}, {9, 4, 8}, {10, 5, 5}, {11, 9, 6}};
        // Expected: the one-pair kernel, triple by triple.
        std::vector<Block> want = sets;
        std::vector<Block> scratch(nBlocks);
        for (const SetTriple& t : ops)
            portableParsKernels().unoSetBin(reinterpret_cast<const __m128i*>(&want[t.a * nBlocks]),
                                            reinterpret_cast<const __m128i*>(&want[t.b * nBlocks]),
                                            reinterpret_cast<__m128i*>(&want[t.out * nBlocks]),
                                            reinterpret_cast<__m128i*>(scratch.data()), cls);
        const std::vector<uint32_t> slots{0, 3, 6, 9, 11, 5};
        std::vector<uint32_t> wantCounts;
        for (uint32_t s : slots)
            wantCounts.push_back(
                portableParsKernels().unoSpan(reinterpret_cast<const __m128i*>(&want[2 * nBlocks]),
                                              reinterpret_cast<const __m128i*>(&want[s * nBlocks]),
                                              reinterpret_cast<__m128i*>(scratch.data()), cls));
        for (const ParsKernels* kern : variants) {
            SCOPED_TRACE(kern->name);
            std::vector<Block> got = sets;
            kern->unoSetsOnly(reinterpret_cast<__m128i*>(got.data()), nBlocks, ops.data(),
                              uint32_t(ops.size()), cls);
            ASSERT_TRUE(got == want);
            std::vector<uint32_t> counts(slots.size());
            kern->unoSpanCounts(reinterpret_cast<const __m128i*>(&want[2 * nBlocks]),
                                reinterpret_cast<const __m128i*>(want.data()), nBlocks, slots.data(),
                                uint32_t(slots.size()), counts.data(), cls);
            ASSERT_EQ(counts, wantCounts);
        }
    }
}

TEST(StateSetsVariants, SelectionFallsBackToPortable) {
    EXPECT_EQ(selectParsKernels(0), 0);
    EXPECT_STREQ(gParsKernels.name, "portable");
    const int chosen = selectParsKernels(-1);
    EXPECT_EQ(chosen, cpuHasSSSE3ForPars() ? 1 : 0);
    EXPECT_STREQ(gParsKernels.name, chosen ? "ssse3" : "portable");
}

} // namespace
