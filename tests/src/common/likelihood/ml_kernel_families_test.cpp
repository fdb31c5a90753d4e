// Every kernel family against the double scalar reference: the same random
// arrays, matrices and tip codes go through each family the processor can
// run, for state counts and category counts that exercise its lane groups
// (an odd last category, more categories than one prepared chunk), over a
// pattern range that leaves the rows outside it untouched.  Stated
// tolerance, double precision: 1e-13 relative on every conditional
// likelihood, 1e-12 relative on -lnL, 1e-10 relative (plus 1e-12) on the
// derivatives -- the families differ only in the order of their sums and
// in fused multiply-adds.  Also: the family the table takes for each kind,
// state count and forced level, and unforced, and whole runs on a real alignment giving
// the same -lnL with every level forced.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/eval_accumulate.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"
#include "src/common/likelihood/ml_spectral.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"

namespace {

constexpr double kCLRelTol = 1e-13;
constexpr double kLnLRelTol = 1e-12;
constexpr double kDerivRelTol = 1e-10;

// The processor's level, read once through the feature table.
int processorIsa() {
    static const int isa = [] {
        initProcessorFeatures(nullptr);
        return initMLKernelIsa();
    }();
    return isa;
}

// Random kernel inputs for n states and K categories over P patterns; tip
// codes 0..n-1 single states, n missing, n+1 an ambiguity row.
struct Inputs {
    uint32_t n, K, P, pad, codes;
    std::vector<double> a, b, mats[2], tip[2], ev[3], evTip[3], weights;
    std::vector<uint8_t> codes1, codes2;
    Inputs(uint32_t n_, uint32_t K_, uint32_t seed)
        : n(n_), K(K_), P(23), pad((n_ + 3) / 4 * 4), codes(n_ + 2) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.01, 1.0);
        auto fill = [&](std::vector<double>& v, size_t count) {
            v.resize(count);
            for (double& x : v)
                x = u(rng);
        };
        fill(a, size_t(P) * K * pad);
        fill(b, size_t(P) * K * pad);
        for (int c = 0; c < 2; ++c) {
            fill(mats[c], size_t(K) * n * n);
            fill(tip[c], size_t(K) * codes * n);
        }
        for (int m = 0; m < 3; ++m) {
            fill(ev[m], size_t(K) * n * n);
            fill(evTip[m], size_t(K) * codes * n);
        }
        // Derivative rows of a missing tip are zero, as the matrices build them.
        for (uint32_t q = 0; q < K; ++q)
            for (int m = 1; m < 3; ++m)
                std::fill_n(evTip[m].begin() + (size_t(q) * codes + n) * n, n, 0.0);
        fill(weights, P);
        weights[5] = 0.0;
        for (uint32_t p = 0; p < P; ++p) {
            codes1.push_back(uint8_t(rng() % codes));
            codes2.push_back(uint8_t(rng() % codes));
        }
        codes1[3] = uint8_t(n); // a missing cell
    }
    CLStep step(double* out, bool tip1, bool tip2, uint32_t lo, uint32_t hi) const {
        CLStep s{};
        s.out = out;
        s.in[0] = tip1 ? nullptr : a.data();
        s.in[1] = tip2 ? nullptr : b.data();
        s.tip[0] = tip1 ? codes1.data() : nullptr;
        s.tip[1] = tip2 ? codes2.data() : nullptr;
        s.mat[0] = tip1 ? tip[0].data() : mats[0].data();
        s.mat[1] = tip2 ? tip[1].data() : mats[1].data();
        s.matStride[0] = tip1 ? codes * n : n * n;
        s.matStride[1] = tip2 ? codes * n : n * n;
        s.nCats = K;
        s.nStates = n;
        s.statePad = pad;
        s.patLo = lo;
        s.patHi = hi;
        s.threshold = 0.0;
        return s;
    }
    EvalStep eval(bool withTip, int mode, uint32_t lo, uint32_t hi) const {
        EvalStep s{};
        s.near = a.data();
        s.far = withTip ? nullptr : b.data();
        s.tip = withTip ? codes1.data() : nullptr;
        for (int m = 0; m < 3; ++m)
            s.M[m] = withTip ? evTip[m].data() : ev[m].data();
        s.matStride = withTip ? codes * n : n * n;
        s.weights = weights.data();
        s.nCats = K;
        s.nStates = n;
        s.statePad = pad;
        s.patLo = lo;
        s.patHi = hi;
        s.mode = mode;
        s.divisor = 1.0;
        return s;
    }
};

struct Family {
    const MLKernelTable* table;
    bool dnaOnly;      // four states only
    uint32_t multiple; // state counts it takes are multiples of this
};

// Every vector family the processor can run.
std::vector<Family> vectorFamilies() {
    std::vector<Family> out{{dnaSse2Kernels(), true, 4}, {genericSse2Kernels(), false, 2}};
    if (processorIsa() >= kIsaAVX2) {
        out.push_back({dnaAvx2Kernels(), true, 4});
        out.push_back({genericAvx2Kernels(), false, 4});
    }
    if (processorIsa() >= kIsaAVX512) {
        out.push_back({dnaAvx512Kernels(), true, 4});
        out.push_back({genericAvx512Kernels(), false, 4});
    }
    return out;
}

TEST(KernelFamilies, EveryFamilyAgreesWithTheScalarReference) {
    const uint32_t stateCounts[] = {2, 4, 6, 8, 20, 36};
    const uint32_t catCounts[] = {1, 4, 5, 19};
    for (const Family& f : vectorFamilies()) {
        for (uint32_t n : stateCounts) {
            if ((f.dnaOnly && n != 4) || n % f.multiple != 0) continue;
            const MLKernelTable* ref = n == 4 && f.dnaOnly ? dnaScalarKernels() : genericScalarKernels();
            for (uint32_t K : catCounts) {
                const Inputs in(n, K, 11 * n + K);
                const std::string what =
                    std::string(f.table->name) + " n=" + std::to_string(n) + " K=" + std::to_string(K);
                // Patterns 2..P-2: the first two and the last are outside.
                const uint32_t lo = 2, hi = in.P - 1;
                const struct {
                    bool t1, t2;
                    CLLoopFxn mine, theirs;
                } loops[] = {{false, false, f.table->loop0, ref->loop0},
                             {true, false, f.table->loop1, ref->loop1},
                             {true, true, f.table->loop2, ref->loop2}};
                for (const auto& l : loops) {
                    std::vector<double> got(in.a.size(), -1.0), want(in.a.size(), -1.0);
                    l.mine(in.step(got.data(), l.t1, l.t2, lo, hi));
                    l.theirs(in.step(want.data(), l.t1, l.t2, lo, hi));
                    for (uint32_t p = 0; p < in.P; ++p)
                        for (uint32_t q = 0; q < K; ++q)
                            for (uint32_t k = 0; k < n; ++k) {
                                const size_t i = (size_t(p) * K + q) * in.pad + k;
                                ASSERT_NEAR(got[i], want[i], kCLRelTol * std::fabs(want[i]))
                                    << what << " tips " << l.t1 + l.t2 << " pattern " << p << " cat " << q;
                            }
                }
                for (bool withTip : {false, true})
                    for (int mode : {1, 3, 7}) {
                        const EvalResult got =
                            (withTip ? f.table->eval1 : f.table->eval0)(in.eval(withTip, mode, lo, hi));
                        const EvalResult want =
                            (withTip ? ref->eval1 : ref->eval0)(in.eval(withTip, mode, lo, hi));
                        EXPECT_NEAR(got.negLnL, want.negLnL, kLnLRelTol * std::fabs(want.negLnL))
                            << what << " tip " << withTip << " mode " << mode;
                        EXPECT_NEAR(got.negDeriv1, want.negDeriv1,
                                    kDerivRelTol * std::fabs(want.negDeriv1) + 1e-12)
                            << what << " tip " << withTip << " mode " << mode;
                        EXPECT_NEAR(got.negDeriv2, want.negDeriv2,
                                    kDerivRelTol * std::fabs(want.negDeriv2) + 1e-12)
                            << what << " tip " << withTip << " mode " << mode;
                    }
            }
        }
    }
}

TEST(KernelFamilies, RescalingTestAndEmptyRangesMatchTheReference) {
    // Two tips: out = T1[h1] x T2[h2].  Values at the threshold do not ask
    // for rescaling, one value below it does, whichever lane or category it
    // is in; an empty range asks for nothing and writes nothing.
    for (const Family& f : vectorFamilies()) {
        const uint32_t n = f.dnaOnly ? 4 : 20;
        for (uint32_t K : {1u, 4u, 5u}) {
            Inputs in(n, K, 3);
            std::fill(in.tip[0].begin(), in.tip[0].end(), 1e-10);
            std::fill(in.tip[1].begin(), in.tip[1].end(), 1e-10);
            std::vector<double> out(in.a.size(), -1.0);
            CLStep s = in.step(out.data(), true, true, 0, in.P);
            s.threshold = 1e-20;
            EXPECT_EQ(f.table->loop2(s), 0) << f.table->name << " K=" << K;
            // Code 0, last category, last state, of the second tip.
            in.tip[1][(size_t(K - 1) * in.codes + 0) * n + n - 1] = 0.99e-10;
            in.codes2.assign(in.P, 0);
            EXPECT_EQ(f.table->loop2(s), 1) << f.table->name << " K=" << K;
            s.threshold = 0.0;
            EXPECT_EQ(f.table->loop2(s), 0) << f.table->name << " K=" << K;
            std::vector<double> untouched(in.a.size(), -1.0);
            CLStep empty = in.step(untouched.data(), false, false, 7, 7);
            empty.threshold = 1.0;
            EXPECT_EQ(f.table->loop0(empty), 0) << f.table->name;
            EXPECT_EQ(untouched, std::vector<double>(in.a.size(), -1.0)) << f.table->name;
            const EvalResult r = f.table->eval0(in.eval(false, 7, 7, 7));
            EXPECT_EQ(r.negLnL, 0.0);
            EXPECT_EQ(r.negDeriv1, 0.0);
        }
    }
}

TEST(KernelFamilies, MissingTipAndZeroLikelihoodAsInTheReference) {
    for (const Family& f : vectorFamilies()) {
        const uint32_t n = f.dnaOnly ? 4 : 20;
        Inputs in(n, 4, 5);
        in.codes1.assign(in.P, uint8_t(n));
        const EvalResult r = f.table->eval1(in.eval(true, 7, 0, in.P));
        EXPECT_NE(r.negLnL, 0.0) << f.table->name;
        EXPECT_EQ(r.negDeriv1, 0.0) << f.table->name;
        EXPECT_EQ(r.negDeriv2, 0.0) << f.table->name;
        // Pattern 9's near end impossible: the failure triple.
        Inputs zero(n, 4, 6);
        std::fill_n(zero.a.begin() + 9 * 4 * zero.pad, 4 * zero.pad, 0.0);
        for (bool withTip : {false, true}) {
            const EvalResult z =
                (withTip ? f.table->eval1 : f.table->eval0)(zero.eval(withTip, 7, 0, zero.P));
            EXPECT_EQ(z.negLnL, -2.0) << f.table->name << withTip;
            EXPECT_EQ(z.negDeriv1, DBL_MAX);
        }
    }
}

TEST(KernelFamilies, NewtonTermsOnWideRegistersAreThoseOfThePortableTerms) {
    // The derivative terms of a run of patterns made eight at a time must be
    // addEvalTerms' sums to the bit, in pattern order: ranges that end
    // inside a register, patterns of weight 0 (skipped, whatever their
    // values), ratios too large to use, and likelihoods that fail the run
    // (zero, negative, subnormal, not a number) only when their weight is
    // not 0.
    if (processorIsa() < kIsaAVX512) GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Special {
        uint32_t at;
        double w, l, r;
        bool fails;
    };
    const Special specials[] = {
        {0, 0.0, std::nan(""), 1.0, false}, {1, 0.0, 0.0, 3e100, false},        {2, 2.0, 0.5, 2e100, false},
        {3, 1.0, 0.0, 0.1, true},           {4, 1.0, -0.3, 0.1, true},          {5, 1.0, 1e-310, 0.1, true},
        {6, 3.0, std::nan(""), 0.2, true},  {7, 1.0, 0.4, std::nan(""), false},
    };
    for (uint32_t P : {0u, 1u, 7u, 8u, 13u, 64u})
        for (int special = -1; special < int(std::size(specials)); ++special)
            for (bool d2 : {false, true}) {
                std::vector<double> L(P), R(P), Q(P), w(P);
                for (uint32_t p = 0; p < P; ++p) {
                    L[p] = 0.5 + 0.4 * unit(rng);
                    R[p] = 10 * unit(rng);
                    Q[p] = 100 * unit(rng);
                    w[p] = p % 5 == 4 ? 0.0 : 1.0 + std::floor(4 * (1 + unit(rng)));
                }
                bool fails = false;
                if (special >= 0) {
                    const Special& x = specials[special];
                    if (x.at >= P) continue;
                    w[x.at] = x.w;
                    L[x.at] = x.l;
                    R[x.at] = x.r;
                    fails = x.fails;
                }
                EvalResult want{0.0, 0.0, 0.0};
                bool wantFails = false;
                for (uint32_t p = 0; p < P && !wantFails; ++p)
                    if (w[p] != 0.0)
                        wantFails = addEvalTerms(false, true, d2, L[p], R[p], Q[p], 0.0, w[p], 1.0, 0.25,
                                                 -0.5, &want) != 0;
                ASSERT_EQ(wantFails, fails) << P << " " << special;
                double s1 = 0.0, s2 = 0.0;
                const bool got = spectralRatioTermsAvx512(L.data(), R.data(), Q.data(), w.data(), P, 0.25,
                                                          -0.5, d2, &s1, &s2);
                EXPECT_EQ(got, fails) << P << " " << special;
                if (fails) continue;
                EXPECT_EQ(s1, want.negDeriv1) << P << " " << special << " " << d2;
                if (d2) EXPECT_EQ(s2, want.negDeriv2) << P << " " << special;
            }
}

TEST(KernelFamilies, TheTableTakesTheWidestFamilyTheLevelAndStateCountAllow) {
    const int isa = processorIsa();
    struct Case {
        int level;
        int32_t kind;
        uint32_t n;
        bool vectorized;
        const char* name;
    };
    const Case cases[] = {
        {kIsaAVX512, kModelNucleotide, 4, true, "dna-avx512"},
        {kIsaAVX2, kModelNucleotide, 4, true, "dna-avx2"},
        {kIsaSSE2, kModelNucleotide, 4, true, "dna-sse2"},
        {kIsaScalar, kModelNucleotide, 4, true, "dna-scalar"},
        {kIsaAVX512, kModelNucleotide, 4, false, "dna-scalar"},
        {kIsaAVX512, kModelAminoAcid, 20, true, "generic-avx512"},
        {kIsaAVX512, kModelKState, 8, true, "generic-avx512"},
        {kIsaAVX512, kModelKState, 6, true, "generic-sse2"},
        {kIsaAVX512, kModelKState, kWideMaxStates + 4, true, "generic-avx2"},
        {kIsaAVX2, kModelAminoAcid, 20, true, "generic-avx2"},
        {kIsaSSE2, kModelAminoAcid, 20, true, "generic-sse2"},
        {kIsaAVX2, kModelKState, 6, true, "generic-sse2"},
        {kIsaAVX2, kModelKState, 3, true, "generic-scalar"},
        {kIsaAVX2, kModelAminoAcid, 20, false, "generic-scalar"},
    };
    for (const Case& c : cases) {
        if (c.level > isa) continue;
        const int previous = setMLKernelIsa(c.level);
        EXPECT_STREQ(selectMLKernels(c.kind, c.n, c.vectorized)->name, c.name) << c.level << " " << c.n;
        setMLKernelIsa(previous);
    }
    // Single precision: the vector family of the kind when vectorised, else
    // the scalar float family, whatever the kind.
    const Case single[] = {
        {kIsaAVX512, kModelNucleotide, 4, true, "dna-single-avx512"},
        {kIsaAVX2, kModelNucleotide, 4, true, "dna-single-avx2"},
        {kIsaSSE2, kModelNucleotide, 4, true, "dna-single-sse"},
        {kIsaScalar, kModelNucleotide, 4, true, "single-scalar"},
        {kIsaAVX512, kModelNucleotide, 4, false, "single-scalar"},
        {kIsaAVX512, kModelAminoAcid, 20, true, "generic-single-avx512"},
        {kIsaAVX512, kModelKState, kWideMaxStates + 4, true, "generic-single-sse"},
        {kIsaAVX2, kModelAminoAcid, 20, true, "generic-single-avx2"},
        {kIsaAVX2, kModelKState, 4, true, "generic-single-avx2"},
        {kIsaAVX2, kModelKState, kWideMaxStates, true, "generic-single-avx2"},
        {kIsaAVX2, kModelKState, kWideMaxStates + 4, true, "generic-single-sse"},
        {kIsaAVX2, kModelKState, 6, true, "single-scalar"},
        {kIsaSSE2, kModelKState, 8, true, "generic-single-sse"},
        {kIsaScalar, kModelAminoAcid, 20, true, "single-scalar"},
        {kIsaAVX512, kModelAminoAcid, 20, false, "single-scalar"},
        {kIsaAVX2, kModelTwoState, 2, false, "single-scalar"},
    };
    for (const Case& c : single) {
        if (c.level > isa) continue;
        const int previous = setMLKernelIsa(c.level);
        EXPECT_STREQ(selectMLKernels(c.kind, c.n, c.vectorized, true)->name, c.name) << c.level << " " << c.n;
        setMLKernelIsa(previous);
    }
    // Forcing can only lower the level.
    const int previous = setMLKernelIsa(kIsaAVX512 + 1);
    EXPECT_EQ(getMLKernelIsa(), isa);
    setMLKernelIsa(previous);
}

TEST(KernelFamilies, UnforcedTheTableTakesThePreferredFamilyOfTheProcessorsLevel) {
    // Not always the widest: where a row leaves most of a 512-bit register
    // empty the 256-bit family is faster.  Expected family on a processor
    // of each level (AVX-512, AVX2, SSE2 only).
    const int isa = processorIsa();
    struct Case {
        int32_t kind;
        uint32_t n;
        bool vectorized, single;
        const char* family[3];
    };
    const Case cases[] = {
        {kModelNucleotide, 4, true, false, {"dna-avx512", "dna-avx2", "dna-sse2"}},
        {kModelNucleotide, 4, true, true, {"dna-single-avx512", "dna-single-avx2", "dna-single-sse"}},
        {kModelNucleotide, 4, false, true, {"single-scalar", "single-scalar", "single-scalar"}},
        {kModelKState, 4, true, false, {"generic-avx2", "generic-avx2", "generic-sse2"}},
        {kModelKState, 8, true, false, {"generic-avx512", "generic-avx2", "generic-sse2"}},
        {kModelAminoAcid, 20, true, false, {"generic-avx512", "generic-avx2", "generic-sse2"}},
        {kModelKState, kWideMaxStates + 4, true, false, {"generic-avx2", "generic-avx2", "generic-sse2"}},
        {kModelTwoState, 2, true, false, {"generic-sse2", "generic-sse2", "generic-sse2"}},
        {kModelAminoAcid, 20, false, false, {"generic-scalar", "generic-scalar", "generic-scalar"}},
        {kModelKState, 4, true, true, {"generic-single-avx2", "generic-single-avx2", "generic-single-sse"}},
        {kModelKState, 8, true, true, {"generic-single-avx2", "generic-single-avx2", "generic-single-sse"}},
        {kModelKState,
         16,
         true,
         true,
         {"generic-single-avx512", "generic-single-avx2", "generic-single-sse"}},
        {kModelAminoAcid,
         20,
         true,
         true,
         {"generic-single-avx512", "generic-single-avx2", "generic-single-sse"}},
        {kModelKState,
         32,
         true,
         true,
         {"generic-single-avx512", "generic-single-avx2", "generic-single-sse"}},
        {kModelKState,
         kWideMaxStates + 16,
         true,
         true,
         {"generic-single-sse", "generic-single-sse", "generic-single-sse"}},
        {kModelKState, 6, true, true, {"single-scalar", "single-scalar", "single-scalar"}},
    };
    if (isa < kIsaSSE2) GTEST_SKIP() << "no vector families on this processor";
    const int previous = setMLKernelIsa(kIsaAVX2);
    // Back from a forced level to the preference order.
    EXPECT_EQ(setMLKernelIsa(kIsaPreferred), std::min(isa, int(kIsaAVX2)));
    EXPECT_EQ(getMLKernelIsa(), isa);
    for (const Case& c : cases)
        EXPECT_STREQ(selectMLKernels(c.kind, c.n, c.vectorized, c.single)->name, c.family[kIsaAVX512 - isa])
            << c.n << (c.single ? " single" : " double") << (c.vectorized ? " vectorised" : "");
    // A forced level still takes the widest family: every family can be run.
    if (isa >= kIsaAVX512) {
        setMLKernelIsa(kIsaAVX512);
        EXPECT_STREQ(selectMLKernels(kModelKState, 8, true, true)->name, "generic-single-avx512");
        EXPECT_STREQ(selectMLKernels(kModelKState, 4, true, false)->name, "generic-avx512");
        // ... and what it returns restores the preference order.
        EXPECT_EQ(setMLKernelIsa(kIsaPreferred), kIsaAVX512);
        EXPECT_STREQ(selectMLKernels(kModelKState, 8, true, true)->name, "generic-single-avx2");
    }
    setMLKernelIsa(previous);
}

// ---- whole runs --------------------------------------------------------------------------------

constexpr const char* kPrimates = "dimensions ntax=6 nchar=60; format datatype=dna missing=? gap=-; matrix\n"
                                  "Lemur   AAGCTTCATAGGAGCAACCATTCTAATAATCGCACATGGCCTTACATCATCCATATTATT\n"
                                  "Tarsier AAGTTTCATTGGAGCCACCACTCTTATAATTGCCCATGGCCTCACCTCCTCCCTATTATT\n"
                                  "Macaca  AAGCTTCTCCGGCGCAACCACCCTTATAATCGCCCACGGGCTCACCTCATCCATATTATT\n"
                                  "Gibbon  AAGCTTTACAGGTGCAACCGTCCTCATAATCGCCCACGGACTAACCTCTTCCCTGCTATT\n"
                                  "Human   AAGCTTCACCGGCGCAGTCATTCTCATAATCGCCCACGGGCTTACATCCTCATTACTATT\n"
                                  "Chimp   AAGCTTCACCGGCGCAATTATCCTCATAATCGCCCACGGACTTACATCCTCATTATTATT\n"
                                  ";\nend;\n";

class KernelFamilyRun : public status_test::StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        processorIsa();
        load(kPrimates);
    }
    void TearDown() override {
        disposeML(true, true);
        setMLKernelIsa(processorIsa());
        StatusTest::TearDown();
    }
};

TEST_F(KernelFamilyRun, EveryForcedLevelScoresTheSameTree) {
    const char* settings[] = {
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
        "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 ncat=5 pinvar=0",
        "nst=1 basefreq=equal rates=equal pinvar=0",
    };
    const char* tree = "(0:0.2,1:0.3,(2:0.15,(3:0.12,(4:0.05,5:0.06):0.03):0.04):0.1)";
    for (const char* s : settings) {
        double reference = 0.0;
        for (int level = kIsaScalar; level <= processorIsa(); ++level) {
            setMLKernelIsa(level);
            ASSERT_EQ(
                run(std::string("userbrlens=yes vectorize=yes clrescale=0.9 precision=double ") + s + ";",
                    doLsetCmd),
                0)
                << output();
            tree_test::TreePtr t = tree_test::build(tree, 6, false, false);
            ASSERT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            EXPECT_EQ(group->kernelTable->isa, level) << group->kernelTable->name;
            const double score = scoreTreeFixedLengths(t.get(), group);
            ASSERT_GT(score, 100.0) << s;
            if (level == kIsaScalar) reference = score;
            EXPECT_NEAR(score, reference, kLnLRelTol * reference) << s << " " << group->kernelTable->name;
            // Every edge, tip edges and internal ones, with derivatives.
            for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
                resetCLAs(group, t.get(), true);
                EXPECT_NEAR(evalLikeUnrooted(v, group), reference, kLnLRelTol * reference)
                    << s << " " << group->kernelTable->name << " edge " << v->number;
            }
            disposeML(true, true);
        }
    }
}

} // namespace

// ---- single precision ------------------------------------------------------------------------------

// Stated tolerance, single precision against the double reference on the
// same inputs rounded to floats: 2e-6 relative per state summed (n terms of
// 2^-24 each) on every conditional likelihood, 1e-5 relative on -lnL and on
// the derivatives, plus 1e-6 on the derivatives for every 32 states begun
// (they are small differences of sums over n x n terms, whose rounding grows
// with n).
constexpr double kSPTermTol = 2e-6;
constexpr double kSPSumTol = 1e-5;

double derivFloorSP(uint32_t n) {
    return 1e-6 * ((n + 31) / 32);
}

std::vector<float> toFloat(const std::vector<double>& v) {
    return std::vector<float>(v.begin(), v.end());
}

// The inputs of a double case as floats, and the doubles they round to
// (the reference runs on those, so that only the arithmetic differs).
struct InputsSP {
    Inputs d;
    std::vector<float> a, b, mats[2], tip[2], ev[3], evTip[3];
    InputsSP(uint32_t n, uint32_t K, uint32_t seed) : d(n, K, seed) {
        auto round = [](std::vector<double>& v, std::vector<float>* f) {
            *f = toFloat(v);
            v.assign(f->begin(), f->end());
        };
        round(d.a, &a);
        round(d.b, &b);
        for (int c = 0; c < 2; ++c) {
            round(d.mats[c], &mats[c]);
            round(d.tip[c], &tip[c]);
        }
        for (int m = 0; m < 3; ++m) {
            round(d.ev[m], &ev[m]);
            round(d.evTip[m], &evTip[m]);
        }
    }
    CLStepSP step(float* out, bool tip1, bool tip2, uint32_t lo, uint32_t hi) const {
        const CLStep r = d.step(nullptr, tip1, tip2, lo, hi);
        CLStepSP s{};
        s.out = out;
        s.in[0] = tip1 ? nullptr : a.data();
        s.in[1] = tip2 ? nullptr : b.data();
        s.tip[0] = r.tip[0];
        s.tip[1] = r.tip[1];
        s.mat[0] = tip1 ? tip[0].data() : mats[0].data();
        s.mat[1] = tip2 ? tip[1].data() : mats[1].data();
        s.matStride[0] = r.matStride[0];
        s.matStride[1] = r.matStride[1];
        s.nCats = r.nCats;
        s.nStates = r.nStates;
        s.statePad = r.statePad;
        s.patLo = lo;
        s.patHi = hi;
        return s;
    }
    EvalStepSP eval(bool withTip, int mode, uint32_t lo, uint32_t hi) const {
        const EvalStep r = d.eval(withTip, mode, lo, hi);
        EvalStepSP s{};
        s.near = a.data();
        s.far = withTip ? nullptr : b.data();
        s.tip = r.tip;
        for (int m = 0; m < 3; ++m)
            s.M[m] = withTip ? evTip[m].data() : ev[m].data();
        s.matStride = r.matStride;
        s.weights = r.weights;
        s.nCats = r.nCats;
        s.nStates = r.nStates;
        s.statePad = r.statePad;
        s.patLo = lo;
        s.patHi = hi;
        s.mode = mode;
        s.divisor = 1.0;
        return s;
    }
};

struct FamilySP {
    const MLKernelTable* table;
    bool dnaOnly;      // four states only
    uint32_t multiple; // state counts it serves: multiples of this
    bool serves(uint32_t n) const { return dnaOnly ? n == 4 : n % multiple == 0; }
};

// Every single-precision family the processor can run.
std::vector<FamilySP> singlePrecisionFamilies() {
    std::vector<FamilySP> out{{singlePrecisionKernels(), false, 1},
                              {dnaSingleSseKernels(), true, 4},
                              {genericSingleSseKernels(), false, 4}};
    if (processorIsa() >= kIsaAVX2) {
        out.push_back({genericSingleAvx2Kernels(), false, 4});
        out.push_back({dnaSingleAvx2Kernels(), true, 4});
    }
    if (processorIsa() >= kIsaAVX512) {
        out.push_back({dnaSingleAvx512Kernels(), true, 4});
        out.push_back({genericSingleAvx512Kernels(), false, 4});
    }
    return out;
}

TEST(KernelFamilies, SinglePrecisionAgreesWithTheDoubleReference) {
    for (const FamilySP& f : singlePrecisionFamilies())
        for (uint32_t n : {2u, 4u, 6u, 8u, 20u, 32u, 36u, kWideMaxStates}) {
            if (!f.serves(n)) continue;
            for (uint32_t K : {1u, 2u, 3u, 4u, 5u, 19u}) {
                const InputsSP in(n, K, 7 * n + K);
                const Inputs& d = in.d;
                const std::string what =
                    std::string(f.table->name) + " n=" + std::to_string(n) + " K=" + std::to_string(K);
                const uint32_t lo = 2, hi = d.P - 1;
                const struct {
                    bool t1, t2;
                    CLLoopFxnSP mine;
                    CLLoopFxn theirs;
                } loops[] = {{false, false, f.table->loop0SP, clLoop_0Tip_Gen},
                             {true, false, f.table->loop1SP, clLoop_1Tip_Gen},
                             {true, true, f.table->loop2SP, clLoop_2Tip_Gen}};
                for (const auto& l : loops) {
                    std::vector<float> got(d.a.size(), -1.0f);
                    std::vector<double> want(d.a.size(), -1.0);
                    l.mine(in.step(got.data(), l.t1, l.t2, lo, hi));
                    l.theirs(d.step(want.data(), l.t1, l.t2, lo, hi));
                    // The rescaling test sees the written values and no
                    // others (no empty lane of a last register): a
                    // threshold just below the smallest asks for nothing,
                    // one just above it for rescaling.
                    double least = DBL_MAX;
                    for (uint32_t p = lo; p < hi; ++p)
                        for (uint32_t q = 0; q < K; ++q)
                            for (uint32_t k = 0; k < n; ++k)
                                least = std::min(least, want[(size_t(p) * K + q) * d.pad + k]);
                    std::vector<float> scratch(d.a.size());
                    CLStepSP flagged = in.step(scratch.data(), l.t1, l.t2, lo, hi);
                    flagged.threshold = least * 0.999;
                    EXPECT_EQ(l.mine(flagged), 0) << what << " tips " << l.t1 + l.t2;
                    flagged.threshold = least * 1.001;
                    EXPECT_EQ(l.mine(flagged), 1) << what << " tips " << l.t1 + l.t2;
                    for (uint32_t p = 0; p < d.P; ++p)
                        for (uint32_t q = 0; q < K; ++q)
                            for (uint32_t k = 0; k < n; ++k) {
                                const size_t i = (size_t(p) * K + q) * d.pad + k;
                                // Rows outside the range stay untouched.
                                ASSERT_NEAR(got[i], want[i], kSPTermTol * n * std::fabs(want[i]))
                                    << what << " tips " << l.t1 + l.t2 << " pattern " << p << " cat " << q;
                            }
                }
                for (bool withTip : {false, true})
                    for (int mode : {1, 3, 7}) {
                        const EvalResult got =
                            (withTip ? f.table->eval1SP : f.table->eval0SP)(in.eval(withTip, mode, lo, hi));
                        const EvalResult want =
                            (withTip ? eval1Tip_Gen : eval0Tip_Gen)(d.eval(withTip, mode, lo, hi));
                        EXPECT_NEAR(got.negLnL, want.negLnL, kSPSumTol * std::fabs(want.negLnL))
                            << what << " tip " << withTip << " mode " << mode;
                        EXPECT_NEAR(got.negDeriv1, want.negDeriv1,
                                    kSPSumTol * std::fabs(want.negDeriv1) + derivFloorSP(n))
                            << what << " tip " << withTip << " mode " << mode;
                        EXPECT_NEAR(got.negDeriv2, want.negDeriv2,
                                    kSPSumTol * std::fabs(want.negDeriv2) + derivFloorSP(n))
                            << what << " tip " << withTip << " mode " << mode;
                    }
            }
        }
}

TEST(KernelFamilies, TwentyStatesInSinglePrecisionGiveTheSameBitsOnBothWideFamilies) {
    // A protein run's estimates do not depend on which of the two families
    // the processor allows: the 512-bit loops (packed categories for two to
    // four of them, row by row for more) and evaluators give the 256-bit
    // family's values to the bit, also when a step's matrices change
    // between calls with the same shape.
    if (processorIsa() < kIsaAVX512) GTEST_SKIP() << "no AVX-512";
    const MLKernelTable* wide = genericSingleAvx512Kernels();
    const MLKernelTable* narrow = genericSingleAvx2Kernels();
    const uint32_t n = 20;
    for (uint32_t K : {2u, 3u, 4u, 5u})
        for (uint32_t seed : {1u, 2u}) {
            const InputsSP in(n, K, 100 * K + seed);
            const std::string what = "K=" + std::to_string(K) + " seed " + std::to_string(seed);
            const struct {
                bool t1, t2;
                CLLoopFxnSP mine, theirs;
            } loops[] = {{false, false, wide->loop0SP, narrow->loop0SP},
                         {true, false, wide->loop1SP, narrow->loop1SP},
                         {true, true, wide->loop2SP, narrow->loop2SP}};
            for (const auto& l : loops)
                for (uint32_t lo : {0u, 9u}) {
                    std::vector<float> got(in.a.size(), -1.0f), want(in.a.size(), -1.0f);
                    // Two runs of one step, as the traversal calls a loop.
                    for (uint32_t a : {lo, lo + 4}) {
                        l.mine(in.step(got.data(), l.t1, l.t2, a, a + 4));
                        l.theirs(in.step(want.data(), l.t1, l.t2, a, a + 4));
                    }
                    EXPECT_EQ(got, want) << what << " tips " << l.t1 + l.t2 << " from " << lo;
                }
            for (bool withTip : {false, true}) {
                const EvalResult got =
                    (withTip ? wide->eval1SP : wide->eval0SP)(in.eval(withTip, 7, 0, in.d.P));
                const EvalResult want =
                    (withTip ? narrow->eval1SP : narrow->eval0SP)(in.eval(withTip, 7, 0, in.d.P));
                EXPECT_EQ(got.negLnL, want.negLnL) << what << " tip " << withTip;
                EXPECT_EQ(got.negDeriv1, want.negDeriv1) << what << " tip " << withTip;
                EXPECT_EQ(got.negDeriv2, want.negDeriv2) << what << " tip " << withTip;
            }
        }
}

TEST(KernelFamilies, NucleotidesInSinglePrecisionGiveTheSameBitsOnBothWideFamilies) {
    // The 256-bit nucleotide family does the 512-bit one's operations on
    // two registers: a run's values do not depend on which of the two the
    // processor allows.  Four categories (one register of the 512-bit
    // family, no tail), fewer (tail only), and more (whole quads, a tail,
    // more than one chunk of columns in the evaluators).
    if (processorIsa() < kIsaAVX512) GTEST_SKIP() << "no AVX-512";
    const MLKernelTable* wide = dnaSingleAvx512Kernels();
    const MLKernelTable* narrow = dnaSingleAvx2Kernels();
    for (uint32_t K : {1u, 3u, 4u, 6u, 8u, 19u}) {
        const InputsSP in(4, K, 30 + K);
        const std::string what = "K=" + std::to_string(K);
        const struct {
            bool t1, t2;
            CLLoopFxnSP mine, theirs;
        } loops[] = {{false, false, wide->loop0SP, narrow->loop0SP},
                     {true, false, wide->loop1SP, narrow->loop1SP},
                     {true, true, wide->loop2SP, narrow->loop2SP}};
        for (const auto& l : loops) {
            std::vector<float> got(in.a.size(), -1.0f), want(in.a.size(), -1.0f);
            const int rescaleGot = l.mine(in.step(got.data(), l.t1, l.t2, 1, in.d.P - 1));
            const int rescaleWant = l.theirs(in.step(want.data(), l.t1, l.t2, 1, in.d.P - 1));
            EXPECT_EQ(got, want) << what << " tips " << l.t1 + l.t2;
            EXPECT_EQ(rescaleGot, rescaleWant) << what << " tips " << l.t1 + l.t2;
        }
        for (bool withTip : {false, true})
            for (int mode : {1, 3, 7}) {
                const EvalResult got =
                    (withTip ? wide->eval1SP : wide->eval0SP)(in.eval(withTip, mode, 0, in.d.P));
                const EvalResult want =
                    (withTip ? narrow->eval1SP : narrow->eval0SP)(in.eval(withTip, mode, 0, in.d.P));
                EXPECT_EQ(got.negLnL, want.negLnL) << what << " tip " << withTip << " mode " << mode;
                EXPECT_EQ(got.negDeriv1, want.negDeriv1) << what << " tip " << withTip << " mode " << mode;
                EXPECT_EQ(got.negDeriv2, want.negDeriv2) << what << " tip " << withTip << " mode " << mode;
            }
    }
}

// One category of a four-state row, pattern by pattern: each state's value
// as the four-float tail of the nucleotide families makes it (each column
// times its broadcast value, the pairs joined by fused multiply-adds), and
// a pattern's sum as sum128 adds a register.
float matVecStateSP(const float* P, const float* x, int k) {
    const float s01 = std::fma(x[1], P[4 * k + 1], x[0] * P[4 * k]);
    const float s23 = std::fma(x[3], P[4 * k + 3], x[2] * P[4 * k + 2]);
    return s01 + s23;
}

float rowSumSP(const float* t) {
    return (t[0] + t[2]) + (t[1] + t[3]);
}

TEST(KernelFamilies, NucleotidesInSinglePrecisionWithOneCategoryKeepEachPatternsBits) {
    // With one rate category the wide nucleotide families take four
    // patterns a register; every value, every pattern's sum and so every
    // result stays what the pattern-by-pattern operations give, for ranges
    // that start and end inside a register's four patterns, with a pattern
    // of no weight and a missing tip among them.
    std::vector<const MLKernelTable*> families;
    if (processorIsa() >= kIsaAVX2) families.push_back(dnaSingleAvx2Kernels());
    if (processorIsa() >= kIsaAVX512) families.push_back(dnaSingleAvx512Kernels());
    if (families.empty()) GTEST_SKIP() << "no AVX2";
    const InputsSP in(4, 1, 77);
    const Inputs& d = in.d;
    for (const MLKernelTable* f : families)
        for (uint32_t lo : {0u, 1u, 3u})
            for (uint32_t hi : {d.P, d.P - 2, lo + 3}) {
                const std::string what =
                    std::string(f->name) + " [" + std::to_string(lo) + ", " + std::to_string(hi) + ")";
                const struct {
                    bool t1, t2;
                    CLLoopFxnSP loop;
                } loops[] = {{false, false, f->loop0SP}, {true, false, f->loop1SP}, {true, true, f->loop2SP}};
                for (const auto& l : loops) {
                    std::vector<float> got(in.a.size(), -1.0f), want(in.a.size(), -1.0f);
                    const CLStepSP s = in.step(got.data(), l.t1, l.t2, lo, hi);
                    float least = FLT_MAX;
                    for (uint32_t p = lo; p < hi; ++p)
                        for (int k = 0; k < 4; ++k) {
                            const float a = l.t1 ? s.mat[0][size_t(s.tip[0][p]) * 4 + k]
                                                 : matVecStateSP(s.mat[0], s.in[0] + 4 * p, k);
                            const float b = l.t2 ? s.mat[1][size_t(s.tip[1][p]) * 4 + k]
                                                 : matVecStateSP(s.mat[1], s.in[1] + 4 * p, k);
                            want[4 * p + k] = a * b;
                            least = std::min(least, a * b);
                        }
                    EXPECT_EQ(l.loop(s), 0) << what << " tips " << l.t1 + l.t2;
                    EXPECT_EQ(got, want) << what << " tips " << l.t1 + l.t2;
                    if (hi == lo) continue;
                    // The least value written decides the rescaling.
                    CLStepSP flagged = s;
                    flagged.threshold = double(least);
                    EXPECT_EQ(l.loop(flagged), 0) << what << " tips " << l.t1 + l.t2;
                    flagged.threshold = double(std::nextafter(least, FLT_MAX));
                    EXPECT_EQ(l.loop(flagged), 1) << what << " tips " << l.t1 + l.t2;
                }
                for (bool withTip : {false, true})
                    for (int mode : {1, 3, 7}) {
                        EvalStepSP s = in.eval(withTip, mode, lo, hi);
                        // Both ends' rescalers: one array, the far end's one pattern on.
                        std::vector<float> resc(d.P + 1);
                        for (uint32_t p = 0; p <= d.P; ++p)
                            resc[p] = -float(p % 3);
                        s.rescA = resc.data();
                        s.rescB = withTip ? nullptr : resc.data() + 1;
                        EvalResult want{0.0, 0.0, 0.0};
                        for (uint32_t p = lo; p < hi; ++p) {
                            if (d.weights[p] == 0.0) continue;
                            float sums[3];
                            for (int m = 0; m < 3; ++m) {
                                float t[4];
                                for (int k = 0; k < 4; ++k) {
                                    const float x = s.near[4 * p + k];
                                    t[k] = withTip
                                               ? std::fma(s.M[m][size_t(s.tip[p]) * 4 + k], x, 0.0f)
                                               : std::fma(x, matVecStateSP(s.M[m], s.far + 4 * p, k), 0.0f);
                                }
                                sums[m] = rowSumSP(t);
                            }
                            const double g = withTip ? double(resc[p]) : double(resc[p] + resc[p + 1]);
                            const bool d1 = mode & 2, d2 = mode & 4;
                            if (updateEvalResult(true, d1, d2, sums[0], d1 ? sums[1] : 0.0,
                                                 d2 ? sums[2] : 0.0, g, d.weights[p], 0.0, 1.0, 0.0, 0.0,
                                                 &want))
                                break;
                        }
                        const EvalResult got = (withTip ? f->eval1SP : f->eval0SP)(s);
                        EXPECT_EQ(got.negLnL, want.negLnL) << what << " tip " << withTip << " mode " << mode;
                        EXPECT_EQ(got.negDeriv1, want.negDeriv1)
                            << what << " tip " << withTip << " mode " << mode;
                        EXPECT_EQ(got.negDeriv2, want.negDeriv2)
                            << what << " tip " << withTip << " mode " << mode;
                    }
            }
}

TEST(KernelFamilies, TwentyStatePackedLoopsNoticeMatricesRewrittenInPlace) {
    // The 512-bit loops keep the packed form of a step's matrices between
    // calls.  The traversal rewrites its matrices in place (same pointers)
    // for every step and says so by a new version; a caller that knows no
    // version (0) is checked by value, also against values packed under a
    // version.  The matrices switch in place between two sets of values;
    // every call must see them as they are then: the 256-bit family, which
    // packs nothing, gives the expected bits.
    if (processorIsa() < kIsaAVX512) GTEST_SKIP() << "no AVX-512";
    const MLKernelTable* wide = genericSingleAvx512Kernels();
    const MLKernelTable* narrow = genericSingleAvx2Kernels();
    enum Versions { kKnown, kUnknown };
    const struct {
        bool rewrite; // the matrices of both inputs switch to the other set before the call
        Versions versions;
    } calls[] = {{false, kKnown},   {false, kKnown}, {true, kKnown},  {true, kUnknown},
                 {false, kUnknown}, {true, kKnown},  {false, kKnown}, {true, kUnknown}};
    for (uint32_t K : {2u, 4u})
        for (bool tipFirst : {false, true}) {
            const std::string what = "K=" + std::to_string(K) + (tipFirst ? " one tip" : " no tip");
            InputsSP in(20, K, 40 + K);
            const CLLoopFxnSP mine = tipFirst ? wide->loop1SP : wide->loop0SP;
            const CLLoopFxnSP theirs = tipFirst ? narrow->loop1SP : narrow->loop0SP;
            std::vector<float> got(in.a.size(), -1.0f), want(in.a.size(), -1.0f);
            const float* const before[2] = {in.step(got.data(), tipFirst, false, 0, 1).mat[0],
                                            in.mats[1].data()};
            uint64_t version[2] = {newChgMatrixVersion(), newChgMatrixVersion()};
            std::vector<float> other[2];
            for (int c = 0; c < 2; ++c) {
                other[c] = c == 0 && tipFirst ? in.tip[0] : in.mats[c];
                for (float& x : other[c])
                    x = 0.75f * x + 0.01f;
            }
            uint32_t lo = 0;
            for (const auto& call : calls) {
                if (call.rewrite)
                    for (int c = 0; c < 2; ++c) {
                        std::vector<float>& m = c == 0 && tipFirst ? in.tip[0] : in.mats[c];
                        std::swap_ranges(m.begin(), m.end(), other[c].begin());
                        version[c] = newChgMatrixVersion();
                    }
                CLStepSP s = in.step(got.data(), tipFirst, false, lo, lo + 2);
                ASSERT_EQ(s.mat[0], before[0]);
                ASSERT_EQ(s.mat[1], before[1]);
                for (int c = 0; c < 2; ++c)
                    s.matVersion[c] = call.versions == kKnown ? version[c] : 0;
                mine(s);
                s.out = want.data();
                theirs(s);
                lo += 2;
            }
            EXPECT_EQ(got, want) << what;
        }
}

TEST(KernelFamilies, SinglePrecisionRescalingThresholdIsTheNearestFloat) {
    // The threshold 1e-20 compares as the float nearest to it (just below
    // 1e-20): a value equal to that float does not ask for rescaling, the
    // next float below does, in the first or the last state of a row (a
    // full or a last partial register of the wide families); a product that
    // underflows to 0 in float always does; an empty range asks for nothing
    // and writes nothing.
    for (const FamilySP& f : singlePrecisionFamilies()) {
        SCOPED_TRACE(f.table->name);
        const CLLoopFxnSP loop2 = f.table->loop2SP;
        const uint32_t K = 5;
        for (uint32_t n : {4u, 20u})
            for (bool lastState : {false, true}) {
                if (!f.serves(n)) continue;
                SCOPED_TRACE("n=" + std::to_string(n) + (lastState ? " last state" : " first state"));
                InputsSP in(n, K, 3);
                const float atThreshold = static_cast<float>(1e-20);
                std::fill(in.tip[0].begin(), in.tip[0].end(), 1.0f);
                std::fill(in.tip[1].begin(), in.tip[1].end(), atThreshold);
                std::vector<float> out(in.a.size(), -1.0f);
                CLStepSP s = in.step(out.data(), true, true, 0, in.d.P);
                s.threshold = rescaleThresholdSP(1e-20);
                EXPECT_LT(s.threshold, 1e-20);
                EXPECT_EQ(loop2(s), 0);
                in.tip[1][(size_t(K - 1) * in.d.codes + in.d.codes2[0]) * n + (lastState ? n - 1 : 0)] =
                    std::nextafter(atThreshold, 0.0f);
                EXPECT_EQ(loop2(s), 1);
                std::fill(in.tip[0].begin(), in.tip[0].end(), 1e-30f);
                std::fill(in.tip[1].begin(), in.tip[1].end(), 1e-30f);
                EXPECT_EQ(loop2(s), 1);
                EXPECT_EQ(out[0], 0.0f);
            }
        const uint32_t n = 4;
        InputsSP in(n, K, 3);
        std::vector<float> untouched(in.a.size(), -1.0f);
        CLStepSP empty = in.step(untouched.data(), false, false, 7, 7);
        empty.threshold = 1.0;
        EXPECT_EQ(f.table->loop0SP(empty), 0);
        EXPECT_EQ(f.table->loop1SP(empty), 0);
        EXPECT_EQ(untouched, std::vector<float>(in.a.size(), -1.0f));
        const EvalResult r = f.table->eval0SP(in.eval(false, 7, 7, 7));
        EXPECT_EQ(r.negLnL, 0.0);
        EXPECT_EQ(r.negDeriv1, 0.0);
    }
}

TEST(KernelFamilies, SinglePrecisionMissingTipAndZeroLikelihood) {
    for (const FamilySP& f : singlePrecisionFamilies()) {
        SCOPED_TRACE(f.table->name);
        const uint32_t n = f.dnaOnly ? 4 : 20;
        InputsSP in(n, 4, 5);
        in.d.codes1.assign(in.d.P, uint8_t(n));
        const EvalResult r = f.table->eval1SP(in.eval(true, 7, 0, in.d.P));
        EXPECT_NE(r.negLnL, 0.0);
        EXPECT_EQ(r.negDeriv1, 0.0);
        EXPECT_EQ(r.negDeriv2, 0.0);
        // Pattern 9's near end impossible: the failure triple.
        InputsSP zero(n, 4, 6);
        std::fill_n(zero.a.begin() + 9 * 4 * zero.d.pad, 4 * zero.d.pad, 0.0f);
        for (bool withTip : {false, true}) {
            const EvalResult z =
                (withTip ? f.table->eval1SP : f.table->eval0SP)(zero.eval(withTip, 7, 0, zero.d.P));
            EXPECT_EQ(z.negLnL, -2.0) << withTip;
            EXPECT_EQ(z.negDeriv1, DBL_MAX);
        }
    }
}

// Whole runs in single precision: the arrays hold floats, the family is the
// one the table gives for the vectorize setting, and the score across every
// edge, its derivatives and the score of the rooted evaluation stay within
// the stated tolerance of the double run (rescaling forced at every node by
// the threshold 0.9, so the float rescalers are exercised throughout).
TEST_F(KernelFamilyRun, SinglePrecisionRunsAgreeWithTheDoubleRun) {
    const char* settings[] = {
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
        "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 ncat=5 pinvar=0",
        "nst=1 basefreq=equal rates=equal pinvar=0",
    };
    const char* tree = "(0:0.2,1:0.3,(2:0.15,(3:0.12,(4:0.05,5:0.06):0.03):0.04):0.1)";
    struct EdgeValues {
        double lnL, d1, d2;
    };
    auto scoreEveryEdge = [&](const std::string& lset, const char* family) {
        std::vector<EdgeValues> out;
        EXPECT_EQ(run(lset, doLsetCmd), 0) << output();
        tree_test::TreePtr t = tree_test::build(tree, 6, false, false);
        EXPECT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        if (group == nullptr) return out;
        EXPECT_STREQ(group->kernelTable->name, family) << lset;
        EXPECT_EQ(group->claElemSize, std::string(family).find("single") != std::string::npos ? 4u : 8u)
            << family;
        for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
            resetCLAs(group, t.get(), true);
            const double lnL = evalLikeUnrooted(v, group);
            const EvalResult d = evaluateDerivatives(v, group, true);
            out.push_back({lnL, d.negDeriv1, d.negDeriv2});
        }
        resetCLAs(group, t.get(), true);
        out.push_back({evalLikeRooted(t->root->firstChild, group), 0.0, 0.0});
        disposeML(true, true);
        return out;
    };
    for (const char* s : settings) {
        const std::string base = std::string("userbrlens=yes clrescale=0.9 ") + s;
        setMLKernelIsa(kIsaScalar);
        const std::vector<EdgeValues> want =
            scoreEveryEdge(base + " precision=double vectorize=no;", "dna-scalar");
        ASSERT_FALSE(want.empty());
        ASSERT_GT(want[0].lnL, 100.0);
        const double scale = want[0].lnL;
        const struct {
            const char* vectorize;
            int level;
            const char* family;
        } runs[] = {{"no", kIsaAVX512, "single-scalar"},
                    {"yes", kIsaSSE2, "dna-single-sse"},
                    {"yes", kIsaAVX2, "dna-single-avx2"},
                    {"yes", kIsaAVX512, "dna-single-avx512"}};
        for (const auto& r : runs) {
            if (r.level > processorIsa() && r.vectorize[0] == 'y') continue;
            setMLKernelIsa(r.level);
            const std::vector<EdgeValues> got =
                scoreEveryEdge(base + " precision=single vectorize=" + r.vectorize + ";", r.family);
            ASSERT_EQ(got.size(), want.size());
            for (size_t e = 0; e < got.size(); ++e) {
                EXPECT_NEAR(got[e].lnL, want[e].lnL, kSPSumTol * scale)
                    << s << " " << r.family << " edge " << e;
                // Derivatives against the size of the score: a float sum of
                // terms of that size.
                EXPECT_NEAR(got[e].d1, want[e].d1, kSPSumTol * scale)
                    << s << " " << r.family << " edge " << e;
                EXPECT_NEAR(got[e].d2, want[e].d2, 10 * kSPSumTol * scale)
                    << s << " " << r.family << " edge " << e;
            }
        }
    }
}

// ---- whole protein runs ----------------------------------------------------------------------------

// Twenty states through the real layout (padded rows, tip tables with
// ambiguity and missing codes, rescaling at every node): every double
// family the processor can run gives the scalar double score on every edge
// within the double tolerance, and the single-precision families within
// theirs, derivatives included.
constexpr const char* kProteins =
    "dimensions ntax=6 nchar=48; format datatype=protein missing=? gap=-; matrix\n"
    "P0  VHKTLPGRQQKSGMWDYGALFHIMQNKVVPCCAAEEQVALEWEQEMIA\n"
    "P1  VHKQAPGRQDKLGMWDYGAEFHQFQKCVAPSCAAEAQMILEWEQERIA\n"
    "P2  VHKTAXGEQ-KSGNWDYGKEFCQVQNCRVHCCLKEEQDIQEWEQHMIA\n"
    "P3  VHMTARGRQFKSGLWDYGALFHVMQNCVVHIRAAVEQQILRWEIEMQG\n"
    "P4  VHKTAQFCYIKSGMWDY?HEFSQMQSRQVPBPAQMTQQIPQWEQEMCA\n"
    "P5  VHKTAPGRQDKSQMWDWGARFIFPQNCVVHAHICEKQQILEHLQQMIK\n"
    ";\nend;\n";

class KernelFamilyProteinRun : public KernelFamilyRun {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        processorIsa();
        load(kProteins);
    }
};

TEST_F(KernelFamilyProteinRun, EveryFamilyScoresEveryEdgeAsTheScalarReference) {
    const char* tree = "(0:0.2,1:0.3,(2:0.15,(3:0.12,(4:0.05,5:0.06):0.03):0.04):0.1)";
    struct EdgeValues {
        double lnL, d1, d2;
    };
    auto scoreEveryEdge = [&](const std::string& lset, std::string* family) {
        std::vector<EdgeValues> out;
        EXPECT_EQ(run(lset, doLsetCmd), 0) << output();
        tree_test::TreePtr t = tree_test::build(tree, 6, false, false);
        EXPECT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        if (group == nullptr) return out;
        *family = group->kernelTable->name;
        for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
            resetCLAs(group, t.get(), true);
            const double lnL = evalLikeUnrooted(v, group);
            const EvalResult d = evaluateDerivatives(v, group, true);
            out.push_back({lnL, d.negDeriv1, d.negDeriv2});
        }
        disposeML(true, true);
        return out;
    };
    const std::string base = "userbrlens=yes clrescale=0.9 aarmatrix=wag rates=gamma shape=0.7 pinvar=0.1";
    std::string family;
    setMLKernelIsa(kIsaScalar);
    const std::vector<EdgeValues> want = scoreEveryEdge(base + " precision=double vectorize=no;", &family);
    ASSERT_EQ(family, "generic-scalar");
    ASSERT_FALSE(want.empty());
    ASSERT_GT(want[0].lnL, 100.0);
    const double scale = want[0].lnL;
    const struct {
        const char* precision;
        int level;
        const char* family;
    } runs[] = {{"double", kIsaSSE2, "generic-sse2"},        {"double", kIsaAVX2, "generic-avx2"},
                {"double", kIsaAVX512, "generic-avx512"},    {"single", kIsaSSE2, "generic-single-sse"},
                {"single", kIsaAVX2, "generic-single-avx2"}, {"single", kIsaAVX512, "generic-single-avx512"}};
    std::vector<EdgeValues> singleAvx2;
    for (const auto& r : runs) {
        if (r.level > processorIsa()) continue;
        setMLKernelIsa(r.level);
        const bool single = r.precision[0] == 's';
        const std::vector<EdgeValues> got =
            scoreEveryEdge(base + " precision=" + r.precision + " vectorize=yes;", &family);
        EXPECT_EQ(family, r.family);
        ASSERT_EQ(got.size(), want.size());
        // The two wide single-precision families agree to the bit through
        // the traversal too, whose steps rewrite their matrices in place.
        if (single && r.level == kIsaAVX2) singleAvx2 = got;
        if (single && r.level == kIsaAVX512)
            for (size_t e = 0; e < got.size(); ++e) {
                EXPECT_EQ(got[e].lnL, singleAvx2[e].lnL) << "edge " << e;
                EXPECT_EQ(got[e].d1, singleAvx2[e].d1) << "edge " << e;
                EXPECT_EQ(got[e].d2, singleAvx2[e].d2) << "edge " << e;
            }
        const double lnTol = single ? kSPSumTol * scale : kLnLRelTol * scale;
        const double dTol = single ? 10 * kSPSumTol * scale : kDerivRelTol * scale;
        for (size_t e = 0; e < got.size(); ++e) {
            EXPECT_NEAR(got[e].lnL, want[e].lnL, lnTol) << r.family << " edge " << e;
            EXPECT_NEAR(got[e].d1, want[e].d1, dTol) << r.family << " edge " << e;
            EXPECT_NEAR(got[e].d2, want[e].d2, dTol) << r.family << " edge " << e;
        }
    }
}
