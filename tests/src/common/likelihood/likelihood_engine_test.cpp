// The likelihood engine on fixed trees: the per-pattern accumulation (the
// failure triple of a zero site likelihood, invariable sites summed in the
// log domain, derivative ratios left out above 1e100), the kernels (the
// nucleotide and generic families computing the same values, the rescaling
// test at the threshold, missing tips without derivatives), the pool of
// conditional-likelihood arrays (an empty pool is an internal error), and
// whole runs on a real alignment: the same -lnL across every edge of the
// tree, with and without rescaling, with a polytomy, and derivatives that
// match finite differences of -lnL; the spectral form of an edge gives the
// values of its evaluation at any length.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/common/app/general_commands.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/cond_var.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"

namespace {

using status_test::StatusTest;

// ---- the per-pattern accumulation ----------------------------------------------------

TEST(EvalAccumulation, UnusableSiteLikelihoodGivesTheFailureTriple) {
    for (double L : {0.0, 1e-320, std::nan(""), HUGE_VAL}) {
        EvalResult r{5.0, 1.0, 2.0};
        EXPECT_EQ(updateEvalResult(true, true, true, L, 1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, &r), 1) << L;
        EXPECT_EQ(r.negLnL, -2.0);
        EXPECT_EQ(r.negDeriv1, DBL_MAX);
        EXPECT_EQ(r.negDeriv2, DBL_MAX);
    }
}

TEST(EvalAccumulation, InvariableSitesUnderADeepRescalerStayFinite) {
    // True likelihood: L e^g + v.  With g = -800, e^-g overflows a double; the
    // sum is taken in the log domain.
    struct Case {
        double L, g, v;
    };
    for (const Case c : {Case{1e-10, -800.0, 0.3}, Case{0.7, -700.0, 1e-290}, Case{0.5, -651.0, 0.01}}) {
        EvalResult r{0, 0, 0};
        ASSERT_EQ(updateEvalResult(true, true, true, c.L, 0.25 * c.L, 0.0, c.g, 2.0, c.v, 1.0, 0.0, 0.0, &r),
                  0);
        const double lnVar = std::log(c.L) + c.g, lnInv = std::log(c.v);
        const double hi = std::max(lnVar, lnInv), lo = std::min(lnVar, lnInv);
        const double lnTrue = hi + std::log1p(std::exp(lo - hi));
        EXPECT_NEAR(r.negLnL, -2.0 * lnTrue, 1e-9 * std::fabs(lnTrue)) << c.g;
        // dL/L of the variable part times its share of the total.
        EXPECT_NEAR(r.negDeriv1, -2.0 * 0.25 * std::exp(lnVar - lnTrue), 1e-12) << c.g;
    }
    // A shallow rescaler adds the invariable part directly.
    EvalResult r{0, 0, 0};
    ASSERT_EQ(updateEvalResult(true, false, false, 0.5, 0, 0, -2.0, 1.0, 0.1, 1.0, 0, 0, &r), 0);
    EXPECT_NEAR(r.negLnL, -std::log(0.5 * std::exp(-2.0) + 0.1), 1e-14);
}

TEST(EvalAccumulation, HugeDerivativeRatioIsLeftOutOfBothDerivatives) {
    EvalResult r{0, 0, 0};
    ASSERT_EQ(updateEvalResult(true, true, true, 1e-50, 1e60, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, &r), 0);
    EXPECT_NEAR(r.negLnL, 50.0 * std::log(10.0), 1e-9);
    EXPECT_EQ(r.negDeriv1, 0.0);
    EXPECT_EQ(r.negDeriv2, 0.0);
}

// ---- kernels -------------------------------------------------------------------------------------

// Random inputs for the kernels: K categories, P patterns, 4 states, codes
// 0..3 single states, 4 missing, 5 {A,G}.
struct KernelData {
    static constexpr uint32_t K = 3, P = 9, S = 4, pad = 4, codes = 6;
    std::vector<double> a, b, out1, out2, mats[2], tip[2], ev[3], evTip[3], weights;
    std::vector<uint8_t> codes1, codes2;
    explicit KernelData(uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.01, 1.0);
        auto fill = [&](std::vector<double>& v, size_t n) {
            v.resize(n);
            for (double& x : v)
                x = u(rng);
        };
        fill(a, P * K * pad);
        fill(b, P * K * pad);
        out1.assign(P * K * pad, 0.0);
        out2.assign(P * K * pad, 0.0);
        for (int c = 0; c < 2; ++c) {
            fill(mats[c], K * S * S);
            fill(tip[c], K * codes * S);
        }
        for (int m = 0; m < 3; ++m) {
            fill(ev[m], K * S * S);
            fill(evTip[m], K * codes * S);
        }
        fill(weights, P);
        weights[3] = 0.0;
        for (uint32_t p = 0; p < P; ++p) {
            codes1.push_back(uint8_t(rng() % codes));
            codes2.push_back(uint8_t(rng() % codes));
        }
        codes1[0] = 4; // a missing cell
    }
    CLStep step(double* out, bool tip1, bool tip2) {
        CLStep s{};
        s.out = out;
        s.in[0] = tip1 ? nullptr : a.data();
        s.in[1] = tip2 ? nullptr : b.data();
        s.tip[0] = tip1 ? codes1.data() : nullptr;
        s.tip[1] = tip2 ? codes2.data() : nullptr;
        s.mat[0] = tip1 ? tip[0].data() : mats[0].data();
        s.mat[1] = tip2 ? tip[1].data() : mats[1].data();
        s.matStride[0] = tip1 ? codes * S : S * S;
        s.matStride[1] = tip2 ? codes * S : S * S;
        s.nCats = K;
        s.nStates = S;
        s.statePad = pad;
        s.patLo = 0;
        s.patHi = P;
        s.threshold = 0.0;
        return s;
    }
    EvalStep eval(bool withTip, int mode) {
        EvalStep s{};
        s.near = a.data();
        s.far = withTip ? nullptr : b.data();
        s.tip = withTip ? codes1.data() : nullptr;
        for (int m = 0; m < 3; ++m)
            s.M[m] = withTip ? evTip[m].data() : ev[m].data();
        s.matStride = withTip ? codes * S : S * S;
        s.weights = weights.data();
        s.nCats = K;
        s.nStates = S;
        s.statePad = pad;
        s.patLo = 0;
        s.patHi = P;
        s.mode = mode;
        s.divisor = 1.0;
        return s;
    }
};

TEST(Kernels, NucleotideAndGenericFamiliesComputeTheSameValues) {
    const MLKernelTable* dna = dnaScalarKernels();
    const MLKernelTable* gen = genericScalarKernels();
    for (uint32_t seed : {1u, 2u, 3u}) {
        KernelData d(seed);
        const struct {
            const char* what;
            bool t1, t2;
            CLLoopFxn f1, f2;
        } loops[] = {{"no tip", false, false, dna->loop0, gen->loop0},
                     {"one tip", true, false, dna->loop1, gen->loop1},
                     {"two tips", true, true, dna->loop2, gen->loop2}};
        for (const auto& l : loops) {
            l.f1(d.step(d.out1.data(), l.t1, l.t2));
            l.f2(d.step(d.out2.data(), l.t1, l.t2));
            for (size_t i = 0; i < d.out1.size(); ++i)
                ASSERT_NEAR(d.out1[i], d.out2[i], 1e-14 * std::fabs(d.out1[i])) << l.what << " " << i;
        }
        for (bool withTip : {false, true}) {
            const EvalFxn f1 = withTip ? dna->eval1 : dna->eval0, f2 = withTip ? gen->eval1 : gen->eval0;
            const EvalResult r1 = f1(d.eval(withTip, 7)), r2 = f2(d.eval(withTip, 7));
            EXPECT_NEAR(r1.negLnL, r2.negLnL, 1e-12 * std::fabs(r1.negLnL)) << withTip;
            EXPECT_NEAR(r1.negDeriv1, r2.negDeriv1, 1e-11 * std::fabs(r1.negDeriv1) + 1e-12) << withTip;
            EXPECT_NEAR(r1.negDeriv2, r2.negDeriv2, 1e-11 * std::fabs(r1.negDeriv2) + 1e-12) << withTip;
        }
    }
}

TEST(Kernels, MissingTipGivesDerivativeSumsOfExactlyZero) {
    for (const MLKernelTable* k : {dnaScalarKernels(), genericScalarKernels()}) {
        KernelData d(7);
        for (uint8_t& c : d.codes1)
            c = 4;
        const EvalResult r = k->eval1(d.eval(true, 7));
        EXPECT_NE(r.negLnL, 0.0) << k->name;
        EXPECT_EQ(r.negDeriv1, 0.0) << k->name;
        EXPECT_EQ(r.negDeriv2, 0.0) << k->name;
    }
}

TEST(Kernels, ZeroSiteLikelihoodStopsTheEvaluationWithTheFailureTriple) {
    for (const MLKernelTable* k : {dnaScalarKernels(), genericScalarKernels()}) {
        for (bool withTip : {false, true}) {
            KernelData d(9);
            // Pattern 5: the near end impossible in every category and state.
            std::fill(d.a.begin() + 5 * 3 * 4, d.a.begin() + 6 * 3 * 4, 0.0);
            const EvalResult r = (withTip ? k->eval1 : k->eval0)(d.eval(withTip, 7));
            EXPECT_EQ(r.negLnL, -2.0) << k->name << withTip;
            EXPECT_EQ(r.negDeriv1, DBL_MAX);
            EXPECT_EQ(r.negDeriv2, DBL_MAX);
        }
    }
}

TEST(Kernels, RescalingIsAskedForOnlyBelowTheThreshold) {
    // Two tips whose tables give out = T1 * T2; row values 1e-20 (equal to the
    // threshold) or one value just below it.
    for (const MLKernelTable* k : {dnaScalarKernels(), genericScalarKernels()}) {
        KernelData d(4);
        std::fill(d.tip[0].begin(), d.tip[0].end(), 1e-10);
        std::fill(d.tip[1].begin(), d.tip[1].end(), 1e-10);
        CLStep s = d.step(d.out1.data(), true, true);
        s.threshold = 1e-20;
        EXPECT_EQ(k->loop2(s), 0) << k->name;
        d.tip[1][2 * 4 + 1] = 0.99e-10; // category 0, code 2, state 1
        for (uint8_t& c : d.codes2)
            c = 2;
        EXPECT_EQ(k->loop2(s), 1) << k->name;
        s.threshold = 0.0; // rescaling off: never asked
        EXPECT_EQ(k->loop2(s), 0) << k->name;
    }
}

// ---- the pool -------------------------------------------------------------------------------------

TEST(ClaPool, TakingFromAnEmptyPoolIsAnInternalErrorNotAWildPointer) {
    ModelGroup group{};
    group.claLength = 8;
    ClaPool* pool = createClaPool(&group, 2, true);
    ASSERT_NE(pool, nullptr);
    group.claPool = pool;
    void* slots[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(getCLAfromPool(&slots[0], &group), 0);
    EXPECT_EQ(getCLAfromPool(&slots[1], &group), 0);
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_EQ(claPoolAvailable(&group), 0);
    EXPECT_EQ(getCLAfromPool(&slots[2], &group), 1);
    EXPECT_EQ(slots[2], nullptr);
    // Every array is 64-byte aligned, zero-filled (padding is read as zeros)
    // and apart from the others.
    for (void* slot : {slots[0], slots[1]}) {
        const double* data = static_cast<CondLikeArray*>(slot)->data;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        for (uint32_t i = 0; i < group.claLength; ++i)
            EXPECT_EQ(data[i], 0.0);
    }
    const double* first = static_cast<CondLikeArray*>(slots[0])->data;
    const double* second = static_cast<CondLikeArray*>(slots[1])->data;
    EXPECT_GE(first > second ? first - second : second - first, ptrdiff_t(group.claLength));
    // An array that is not the pool's is not pushed onto it.
    CondLikeArray stranger{};
    void* strangerSlot = &stranger;
    returnCLAtoPool(&strangerSlot, &group);
    EXPECT_EQ(strangerSlot, nullptr);
    EXPECT_EQ(claPoolAvailable(&group), 0);
    returnCLAtoPool(&slots[1], &group);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(claPoolAvailable(&group), 1);
    EXPECT_EQ(getCLAfromPool(&slots[2], &group), 0);
    EXPECT_NE(slots[2], nullptr);
    // An array returned twice (two slots left holding it) goes back once.
    void* twin = slots[0];
    returnCLAtoPool(&slots[0], &group);
    returnCLAtoPool(&twin, &group);
    EXPECT_EQ(twin, nullptr);
    EXPECT_EQ(claPoolAvailable(&group), 1);
    group.claPool = destroyClaPool(pool);
}

// ---- whole runs ------------------------------------------------------------------------------------

// Seven hominoid mitochondrial sequences (the PHYLIP example), cut to the
// first 120 sites, with a gap run, missing cells and ambiguity codes put in.
constexpr const char* kHominoids =
    "dimensions ntax=7 nchar=120; format datatype=dna missing=? gap=-; matrix\n"
    "Bovine  "
    "CCAAACCTGTCCCCACCATCTAACACCAACCCACATATACAAGCTAAACCAAAAATACCATACTACTAAAAACTC---"
    "TTAACTCTTTAATCTTTATACAACATTCCACCAACCTATCCA\n"
    "Mouse   "
    "CCAAAAAAACATCCAAACACCAACCCCAGCCCTTACGCAATAGCCATACAAAGAATATTATACAACCATAAATAAGACTAATCTATTAAAATAACCCATTACGA"
    "TACAAAATCCCTTTCG\n"
    "Gibbon  "
    "CTATACCCACCCAACTCGACCTACACCAATCCCCACATAGCACACAGACCAACAACCTCCCACCTTCCATACCAAGCCCCGACTTTACCGCCAACGCACCTCAT"
    "CAAAACATACCTACAA\n"
    "Orang   "
    "CCCCACCCGTCTACACCAGCCAACACCAACCCCCACCTACTATACCAACCAATAACCTCTCAACCCCTAAACCARACACTATCCCCAAAAYCAACACACT????"
    "??????ACACCCCCAA\n"
    "Gorilla "
    "CCCCATTTATCCATAAAAACCAACACCAACCCCCATCTAACACACAAACTAATGACCCCCCACCCTCAAAGCCAAACACCAACCCTATAATCAATNCGCCTTAT"
    "CAAAACACACCCCCAA\n"
    "Chimp   "
    "CCCCATCCACCCATACAAACCAACATTACCCTCCATCCAATATACAAACTAACAACCTCCCACTCTTCAGACCGAACACCAATCTCACAACCAACACGCCCCGT"
    "CAAAACACCCCTTCAG\n"
    "Human   "
    "CCCCACTCACCCATACAAACCAACACCACTCTCCACCTAATATACAAATTAATAACCTCCCACCTTCAGAACTGAACGCCAATCTCATAACCAACACACCCCAT"
    "CAAAGCACCCCTCCAA\n"
    ";\nend;\n";

std::string asText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Seven protein sequences for the same trees, with ambiguity codes (B, Z,
// X), missing cells and gaps.
constexpr const char* kProteins7 =
    "dimensions ntax=7 nchar=48; format datatype=protein missing=? gap=-; matrix\n"
    "P0  VHKTLPGRQQKSGMWDYGALFHIMQNKVVPCCAAEEQVALEWEQEMIA\n"
    "P1  VHKQAPGRQDKLGMWDYGAEFHQFQKCVAPSCAAEAQMILEWEQERIA\n"
    "P2  VHKTAXGEQ-KSGNWDYGKEFCQVQNCRVHCCLKEEQDIQEWEQHMIA\n"
    "P3  VHMTARGRQFKSGLWDYGALFHVMQNCVVHIRAAVEQQILRWEIEMQG\n"
    "P4  VHKTAQFCYIKSGMWDY?HEFSQMQSRQVPBPAQMTQQIPQWEQEMCA\n"
    "P5  VHKTAPGRQDKSQMWDWGARFIFPQNCVVHAHICEKQQILEHLQQMIK\n"
    "P6  VNKTAPGRZDKSGMWEYGAL??HMQNCVVPCCAAEEQ--LEWDQEMIS\n"
    ";\nend;\n";

class LikelihoodRun : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(kHominoids);
        // The double path to the last digits; single precision has its
        // own tests against it (KernelFamilyRun).
        ASSERT_EQ(lset("precision=double"), 0);
    }
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // Every edge of the tree (the node below it), in traversal order.
    static std::vector<TreeNode*> edges(Tree* tree) {
        std::vector<TreeNode*> out;
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            out.push_back(v);
        return out;
    }
};

// Tips: 0 Bovine, 1 Mouse, 2 Gibbon, 3 Orang, 4 Gorilla, 5 Chimp, 6 Human.
constexpr const char* kBinaryTree =
    "(0:0.46,1:0.40,(2:0.26,(3:0.19,(4:0.13,(5:0.15,6:0.10):0.05):0.055):0.086):0.24)";
constexpr const char* kPolytomy = "(0:0.46,1:0.40,(2:0.26,3:0.19,(4:0.13,5:0.15,6:0.10):0.05):0.24)";

TEST_F(LikelihoodRun, EveryEdgeGivesTheSameLikelihood) {
    struct Case {
        const char* settings;
        const char* tree;
    };
    const Case cases[] = {
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
         kBinaryTree},
        {"nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 pinvar=0", kPolytomy},
        {"nst=1 basefreq=equal rates=equal pinvar=0.4", kPolytomy},
        {"nst=2 tratio=2 basefreq=empirical rates=gamma shape=1 pinvar=0.2 invarSiteMem=fullStore",
         kBinaryTree},
    };
    for (const Case& c : cases) {
        double first = 0.0;
        for (double rescale : {1e-20, 0.0, 0.9}) {
            ASSERT_EQ(lset(std::string("userbrlens=yes ") + c.settings + " clrescale=" + asText(rescale)), 0)
                << output();
            tree_test::TreePtr tree = tree_test::build(c.tree, 7, false, false);
            ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            const double score = scoreTreeFixedLengths(tree.get(), group);
            ASSERT_GT(score, 100.0) << c.settings;
            if (first == 0.0) first = score;
            EXPECT_NEAR(score, first, 1e-9) << c.settings << " rescale " << rescale;
            // Every edge from released arrays; a second evaluation of the same
            // edge takes no array from the pool (nothing is recomputed).
            for (TreeNode* v : edges(tree.get())) {
                resetCLAs(group, tree.get(), true);
                EXPECT_NEAR(evalLikeUnrooted(v, group), first, 1e-9)
                    << c.settings << " edge " << v->number << " rescale " << rescale;
                const int32_t available = claPoolAvailable(group);
                EXPECT_NEAR(evalLikeUnrooted(v, group), first, 1e-9);
                EXPECT_EQ(claPoolAvailable(group), available);
            }
            // No array was lost: after a release the pool is full again.
            resetCLAs(group, tree.get(), true);
            EXPECT_EQ(uint32_t(claPoolAvailable(group)), group->claPool->count);
        }
    }
}

TEST_F(LikelihoodRun, ArraysAreTakenOnlyWhereTheEdgeNeedsThem) {
    for (double rescale : {0.0, 1e-20}) {
        ASSERT_EQ(lset("userbrlens=yes nst=1 basefreq=equal rates=gamma shape=0.5 pinvar=0 clrescale=" +
                       asText(rescale)),
                  0);
        tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        // Pattern-major blocks of 4 categories x 4 states; the rescalers
        // (one per pattern) only when rescaling is on.
        const uint32_t values = group->nPatterns * 16;
        EXPECT_EQ(group->claLength, (values + (rescale > 0 ? group->nPatterns : 0) + 7) / 8 * 8);
        EXPECT_EQ(group->patternOffset[1], 16);
        // The root's child: the down arrays of the five forks and nothing else.
        scoreTreeFixedLengths(tree.get(), group);
        EXPECT_EQ(claPoolAvailable(group), int32_t(group->claPool->count) - 5);
        for (TreeNode* v : edges(tree.get()))
            EXPECT_EQ(v->upCLA, nullptr);
        // A tip deep in the tree, from released arrays: the up arrays along
        // its path below the root's child, and no down array (every sibling on
        // the path is a tip).
        resetCLAs(group, tree.get(), true);
        TreeNode* human = tree->tips + 6;
        EXPECT_GT(evalLikeUnrooted(human, group), 100.0);
        for (TreeNode* v : edges(tree.get())) {
            bool onPath = false;
            for (TreeNode* u = human; u != nullptr; u = u->anc)
                onPath = onPath || u == v;
            EXPECT_EQ(v->upCLA != nullptr, onPath && v->anc->anc != nullptr) << v->number;
            EXPECT_EQ(v->downCLA, nullptr) << v->number;
        }
    }
}

TEST_F(LikelihoodRun, KeepingEveryArrayExhaustsThePoolWithAnInternalError) {
    // The pool holds ntax + 2 arrays; the evaluations of all edges without
    // releasing need more.  The traversal stops with the internal error and
    // the tree is reported as not scored, never with a wild pointer.
    ASSERT_EQ(lset("userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
    ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    resetCLAs(group, tree.get(), true);
    bool exhausted = false;
    for (TreeNode* v : edges(tree.get()))
        if (evalLikeUnrooted(v, group) == kLScoreNotScored) exhausted = true;
    EXPECT_TRUE(exhausted);
    EXPECT_NE(
        output().find("Internal error: the pool of conditional-likelihood arrays is exhausted (9 arrays)."),
        std::string::npos)
        << output();
    // Released, the arrays serve again.
    EXPECT_GT(scoreTreeFixedLengths(tree.get(), group), 100.0);
}

TEST_F(LikelihoodRun, DerivativesMatchFiniteDifferences) {
    ASSERT_EQ(lset("userbrlens=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma "
                   "shape=0.5 pinvar=0.25 clrescale=0.9"),
              0);
    tree_test::TreePtr tree = tree_test::build(kPolytomy, 7, false, false);
    ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    for (TreeNode* v : edges(tree.get())) {
        resetCLAs(group, tree.get(), true);
        const EvalResult d = evaluateDerivatives(v, group, true);
        EXPECT_EQ(d.negLnL, 0.0);
        const double t = v->brlen, h = 1e-5;
        auto at = [&](double len) {
            v->brlen = len;
            resetCLAs(group, tree.get(), true);
            return evalLikeUnrooted(v, group);
        };
        const double f0 = at(t), fp = at(t + h), fm = at(t - h);
        v->brlen = t;
        EXPECT_NEAR(d.negDeriv1, (fp - fm) / (2 * h), 1e-4 * (1 + std::fabs(d.negDeriv1))) << v->number;
        EXPECT_NEAR(d.negDeriv2, (fp - 2 * f0 + fm) / (h * h), 1e-2 * (1 + std::fabs(d.negDeriv2)))
            << v->number;
    }
}

// What a test changes between two scores: a branch length, or one part of
// the model (its gamma shape, an exchangeability, two frequencies swapped, or
// kappa), each followed by the update the program makes after it.
// kForm, kKappa, kBeta and kClassRate change one value the closed forms
// read and nothing else: the installed form (HKY and F84 in turn), kappa (read
// by F84 alone), beta, and the HKY transition-class rates.  kFreqs swaps two
// frequencies; with twenty states of equal input that is the only change.
enum Change { kLength, kShape, kRates, kFreqs, kTratio, kForm, kKappa, kBeta, kClassRate };

void changeModel(Model* model, Change change, double factor) {
    switch (change) {
    case kLength:
        break;
    case kShape:
        model->rateInfo->shape *= factor;
        ASSERT_EQ(updateRateDistribution(model), 0);
        break;
    case kRates:
        model->workRates[1] *= factor;
        ASSERT_EQ(updateGTRmatrix(model), 0);
        break;
    case kFreqs:
        std::swap(model->pi[0], model->pi[1]);
        if (model->kind != kModelNucleotide)
            ASSERT_EQ(updateBetaForGeneralModel(model), 0);
        else if (model->nst == kNst6)
            ASSERT_EQ(updateGTRmatrix(model), 0);
        else
            ASSERT_EQ(updateBetaForDnaModel(model), 0);
        break;
    case kTratio:
        model->workTratio *= factor;
        ASSERT_EQ(updateBetaForDnaModel(model), 0);
        break;
    case kForm:
        model->useF84 = !model->useF84;
        setChgMatrixFxns(model, false);
        break;
    case kKappa:
        model->kappa *= factor;
        break;
    case kBeta:
        model->beta *= factor;
        break;
    case kClassRate:
        for (uint32_t j = 0; j < 4; ++j)
            model->nucConst[4 * j + 3] *= factor;
        break;
    }
}

// The transition matrices of the traversal are kept between steps: every
// change of a branch length or of the model must reach the next score, which
// is bit for bit the score computed with no matrix kept; a model change
// serves no kept matrix, a length change serves the other branches' ones.
TEST_F(LikelihoodRun, KeptMatricesFollowEveryChangeOfLengthAndModel) {
    struct Case {
        const char* settings;
        const char* data;
        Change change;
    };
    const Case cases[] = {
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
         kHominoids, kLength},
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
         kHominoids, kShape},
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0",
         kHominoids, kRates},
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0", kHominoids,
         kFreqs},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=gamma shape=0.3 pinvar=0", kHominoids, kTratio},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=equal pinvar=0", kHominoids, kFreqs},
        {"precision=single nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=gamma shape=0.3 pinvar=0", kHominoids,
         kLength},
        // Twenty states: the single-precision loops keep packed forms of the
        // matrices they read, by version.
        {"aarmatrix=lg aafreq=intrinsic rates=gamma shape=0.6 pinvar=0", kProteins7, kLength},
        {"aarmatrix=lg aafreq=intrinsic rates=gamma shape=0.6 pinvar=0", kProteins7, kShape},
        {"precision=single aarmatrix=lg aafreq=intrinsic rates=gamma shape=0.6 pinvar=0", kProteins7,
         kLength},
        {"precision=single aarmatrix=wag aafreq=empirical rates=gamma shape=0.6 pinvar=0", kProteins7,
         kShape},
    };
    const char* loaded = kHominoids;
    for (const Case& c : cases) {
        if (c.data != loaded) {
            disposeML(true, true);
            load(c.data);
            loaded = c.data;
        }
        ASSERT_EQ(lset(std::string("userbrlens=yes precision=double ") + c.settings), 0) << output();
        // Each change is relative, so that the second tree meets values the
        // first did not leave kept.
        double factor = 1.7;
        for (const char* desc : {kBinaryTree, kPolytomy}) {
            factor += 1.0;
            tree_test::TreePtr tree = tree_test::build(desc, 7, false, false);
            ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            Model* model = firstActiveModel();
            auto score = [&] {
                resetCLAs(group, tree.get(), true);
                return scoreTreeFixedLengths(tree.get(), group);
            };
            const double before = score();
            if (c.change == kLength)
                tree->tips[3].brlen *= factor;
            else
                ASSERT_NO_FATAL_FAILURE(changeModel(model, c.change, factor));
            uint64_t hits0 = 0, misses0 = 0, hits1 = 0, misses1 = 0;
            keptInputMatrixCounts(&hits0, &misses0);
            const double kept = score();
            keptInputMatrixCounts(&hits1, &misses1);
            const bool previous = setKeepInputMatrices(false);
            const double fresh = score();
            setKeepInputMatrices(previous);
            EXPECT_EQ(kept, fresh) << c.settings << " change " << c.change << " " << desc;
            EXPECT_NE(kept, before) << c.settings << " change " << c.change;
            EXPECT_GT(misses1, misses0) << c.settings;
            if (c.change == kLength)
                EXPECT_GT(hits1, hits0) << c.settings;
            else
                EXPECT_EQ(hits1, hits0) << c.settings << " change " << c.change;
            resetCLAs(group, tree.get(), true);
        }
    }
}

TEST_F(LikelihoodRun, SpectralFormOfAnEdgeGivesTheEvaluatorsValues) {
    // Closed forms (HKY, K2P, F84) are decomposed from their rate matrix; the
    // general model uses its own decomposition.  Tips with missing cells
    // and ambiguity codes, invariable sites, rescaling, a polytomy, an odd
    // number of rate categories; arrays of doubles and of floats; twenty
    // states (rows of more than a register, padded arrays).  Every
    // kernel level the processor has.  The vector forms (256-bit at the
    // AVX2 level, 512-bit at the AVX-512 one, whichever vector table a run
    // took) must give the portable loops' values from the same arrays to
    // the last bit (estimates must not depend on the processor).
    struct Case {
        const char* settings;
        double tol;                 // relative, against the evaluators (float sums in single precision)
        const char* data = nullptr; // the hominoids when null
    };
    const Case cases[] = {
        {"precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma "
         "shape=0.5 "
         "pinvar=0.25 clrescale=0.9",
         1e-9},
        {"precision=double nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 pinvar=0", 1e-9},
        {"precision=double nst=2 tratio=3 basefreq=(0.3 0.2 0.2) variant=F84 rates=equal pinvar=0", 1e-9},
        {"precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0 clrescale=0", 1e-9},
        {"precision=double nst=1 basefreq=equal rates=gamma ncat=5 shape=2 pinvar=0.4", 1e-9},
        {"precision=single nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=gamma shape=0.5 "
         "pinvar=0 clrescale=0.9",
         1e-5},
        {"precision=single nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=gamma ncat=5 shape=2 pinvar=0.4",
         1e-5},
        // One category: two patterns a register.
        {"precision=single nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=equal pinvar=0", 1e-5},
        // Twenty states: near length zero the derivatives' terms cancel more.
        {"precision=double aarmatrix=lg aafreq=intrinsic rates=gamma shape=0.6 pinvar=0 clrescale=0.9", 1e-7,
         kProteins7},
        {"precision=double aarmatrix=wag aafreq=empirical rates=gamma ncat=5 shape=2 pinvar=0.3", 1e-7,
         kProteins7},
        {"precision=single aarmatrix=lg aafreq=intrinsic rates=gamma shape=0.6 pinvar=0 clrescale=0.9", 1e-5,
         kProteins7},
        {"precision=single aarmatrix=jtt aafreq=empirical rates=equal pinvar=0.2", 1e-5, kProteins7},
    };
    const int forms[] = {kIsaAVX2, kIsaAVX512};
    // The form's derivatives at the current length, then -lnL and both
    // derivatives at other lengths of the branch.
    auto spectralValues = [](TreeNode* v, ModelGroup* group, std::vector<double>* out) {
        EvalResult first{};
        if (!prepareEdgeSpectrum(v, group, &first)) return false;
        *out = {first.negLnL, first.negDeriv1, first.negDeriv2};
        const double t = v->brlen;
        for (double len : {t, 1e-9, 0.3 * t, 3 * t, 2.0}) {
            v->brlen = len;
            const EvalResult s = evaluateEdgeSpectrum(7);
            out->insert(out->end(), {s.negLnL, s.negDeriv1, s.negDeriv2});
        }
        v->brlen = t;
        return true;
    };
    // The levels the processor has, read from its feature table (before
    // start-up every run stays at SSE2).
    initProcessorFeatures(nullptr);
    initMLKernelIsa();
    const int saved = setMLKernelIsa(kIsaAVX512);
    const int widest = getMLKernelIsa();
    const char* loaded = kHominoids;
    for (int isa = kIsaScalar; isa <= widest; ++isa) {
        setMLKernelIsa(isa);
        for (const Case& row : cases) {
            const char* settings = row.settings;
            const double tol = row.tol;
            const char* data = row.data != nullptr ? row.data : kHominoids;
            if (data != loaded) {
                disposeML(true, true);
                load(data);
                loaded = data;
            }
            ASSERT_EQ(lset(std::string("userbrlens=yes ") + settings), 0) << output();
            for (const char* desc : {kBinaryTree, kPolytomy}) {
                tree_test::TreePtr tree = tree_test::build(desc, 7, false, false);
                ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
                ModelGroup* group = getActiveMLGroup();
                // A level without a single-precision family of the run's kind
                // takes a narrower one.
                if (group->kernelTable->isa != isa) {
                    ASSERT_TRUE(group->kernelTable->singlePrecision());
                    ASSERT_LT(group->kernelTable->isa, isa);
                }
                for (TreeNode* v : edges(tree.get())) {
                    resetCLAs(group, tree.get(), true);
                    ASSERT_GE(updateCLforEdge(v, group), 0);
                    std::vector<double> got;
                    ASSERT_TRUE(spectralValues(v, group, &got)) << settings;
                    const EvalResult d = evaluateEdge(v, group, 6);
                    EXPECT_EQ(got[0], 0.0);
                    EXPECT_NEAR(got[1], d.negDeriv1, tol * (1 + std::fabs(d.negDeriv1))) << settings;
                    EXPECT_NEAR(got[2], d.negDeriv2, tol * (1 + std::fabs(d.negDeriv2))) << settings;
                    const double t = v->brlen;
                    size_t k = 3;
                    for (double len : {t, 1e-9, 0.3 * t, 3 * t, 2.0}) {
                        v->brlen = len;
                        const EvalResult e = evaluateEdge(v, group, 7);
                        EXPECT_NEAR(got[k], e.negLnL, tol * e.negLnL) << settings << " length " << len;
                        EXPECT_NEAR(got[k + 1], e.negDeriv1, 10 * tol * (1 + std::fabs(e.negDeriv1)))
                            << settings << " length " << len;
                        EXPECT_NEAR(got[k + 2], e.negDeriv2, 10 * tol * (1 + std::fabs(e.negDeriv2)))
                            << settings << " length " << len;
                        k += 3;
                    }
                    v->brlen = t;
                    // The spectral form takes its vector form from the level
                    // the run may use (its table only tells whether it is
                    // vectorised); the arrays stay those of this level.
                    const MLKernelTable* own = group->kernelTable;
                    group->kernelTable = dnaSse2Kernels();
                    setMLKernelIsa(kIsaSSE2);
                    std::vector<double> portable;
                    ASSERT_TRUE(spectralValues(v, group, &portable));
                    // The evaluations after the first sum the coefficients
                    // the preparation kept, or make them again: the same
                    // bits either way.
                    for (bool keep : {false, true}) {
                        setKeepEdgeCoefficients(keep);
                        setMLKernelIsa(kIsaSSE2);
                        std::vector<double> again;
                        ASSERT_TRUE(spectralValues(v, group, &again));
                        EXPECT_EQ(again, portable) << settings << " keep " << keep;
                        for (int form : forms) {
                            if (form > widest) continue;
                            setMLKernelIsa(form);
                            std::vector<double> vec;
                            ASSERT_TRUE(spectralValues(v, group, &vec));
                            EXPECT_EQ(vec, portable)
                                << settings << " level " << isa << " form " << form << " keep " << keep;
                        }
                    }
                    setMLKernelIsa(isa);
                    group->kernelTable = own;
                }
                resetCLAs(group, tree.get(), true);
            }
        }
    }
    setMLKernelIsa(saved);
}

TEST_F(LikelihoodRun, SpectralTablesFollowEveryChangeOfTheModel) {
    // The spectral form keeps the tables it builds from the model's
    // eigen system, frequencies and rates for the next edge, and the
    // decomposition of a closed form's rate matrix: after any of them
    // changes, an edge prepared right after one under the old model must
    // give the bits of one prepared with nothing kept.
    struct Case {
        const char* settings;
        Change change;
        const char* data = nullptr; // the hominoids when null
    };
    const Case cases[] = {
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25",
         kShape},
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0",
         kRates},
        {"nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0", kFreqs},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=gamma shape=0.3 pinvar=0", kTratio},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=equal pinvar=0", kFreqs},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=equal pinvar=0", kForm},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=gamma shape=0.3 pinvar=0", kBeta},
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) rates=equal pinvar=0", kClassRate},
        // The setting stays for the cases after it.
        {"nst=2 tratio=3 basefreq=(0.3 0.2 0.2) variant=F84 rates=equal pinvar=0", kKappa},
        {"aarmatrix=oneST aafreq=empirical rates=equal pinvar=0", kFreqs, kProteins7},
    };
    auto spectralValues = [](TreeNode* v, ModelGroup* group) {
        EvalResult first{};
        EXPECT_TRUE(prepareEdgeSpectrum(v, group, &first));
        std::vector<double> out = {first.negLnL, first.negDeriv1, first.negDeriv2};
        const double t = v->brlen;
        for (double len : {0.3 * t, 2.0}) {
            v->brlen = len;
            const EvalResult s = evaluateEdgeSpectrum(7);
            out.insert(out.end(), {s.negLnL, s.negDeriv1, s.negDeriv2});
        }
        v->brlen = t;
        return out;
    };
    const char* loaded = kHominoids;
    for (const Case& c : cases) {
        const char* data = c.data != nullptr ? c.data : kHominoids;
        if (data != loaded) {
            disposeML(true, true);
            load(data);
            loaded = data;
        }
        ASSERT_EQ(lset(std::string("userbrlens=yes precision=double ") + c.settings), 0) << output();
        tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        Model* model = firstActiveModel();
        // Inner edges and tips' (these read the tables through their codes'
        // rows); each edge changes the model once more, up and down in turn.
        double factor = 0.4;
        for (TreeNode* v : edges(tree.get())) {
            factor = 1.0 / factor;
            resetCLAs(group, tree.get(), true);
            ASSERT_GE(updateCLforEdge(v, group), 0);
            const std::vector<double> before = spectralValues(v, group);
            ASSERT_NO_FATAL_FAILURE(changeModel(model, c.change, factor));
            resetCLAs(group, tree.get(), true);
            ASSERT_GE(updateCLforEdge(v, group), 0);
            const std::vector<double> kept = spectralValues(v, group);
            setKeepEdgeCoefficients(setKeepEdgeCoefficients(true));
            const std::vector<double> fresh = spectralValues(v, group);
            EXPECT_EQ(kept, fresh) << c.settings << " change " << c.change;
            EXPECT_NE(kept, before) << c.settings << " change " << c.change;
        }
        resetCLAs(group, tree.get(), true);
    }
}

TEST_F(LikelihoodRun, GeneralModelWithFewDistinctExchangeabilitiesIsItsSubmodel) {
    // Every pair of states gets its exchangeability, however few distinct
    // values there are among them: F81, and K80 with kappa 4 (ti/tv ratio 2
    // under equal frequencies).
    struct Case {
        const char* submodel;
        const char* general;
    };
    const Case cases[] = {
        {"nst=1 basefreq=empirical", "nst=6 rmatrix=(1 1 1 1 1) basefreq=empirical"},
        {"nst=2 tratio=2 basefreq=equal", "nst=6 rmatrix=(1 4 1 1 4) basefreq=equal"},
    };
    tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
    for (const Case& c : cases) {
        double score[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(lset(std::string("userbrlens=yes rates=gamma shape=0.5 pinvar=0 ") +
                           (k == 0 ? c.submodel : c.general)),
                      0)
                << output();
            ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
            score[k] = scoreTreeFixedLengths(tree.get(), getActiveMLGroup());
        }
        ASSERT_GT(score[0], 100.0);
        EXPECT_NEAR(score[1], score[0], 1e-8) << c.general;
    }
}

// -lnL from full conditional likelihoods at a node (pinv 0): sum over
// categories and states of p_q pi_s x_qs, with the rescalers.
double lnLFromFullArray(const ModelGroup* group, const CondLikeArray* cla) {
    const Model* model = group->clCatModel[0];
    const double* w = group->patterns->cpats->patWeights;
    const double* resc = rescalingCLs() ? getRescalers(const_cast<CondLikeArray*>(cla), true) : nullptr;
    const uint32_t K = group->nClCats, pad = group->statePad;
    double negLnL = 0.0;
    for (uint32_t p = 0; p < group->nPatterns; ++p) {
        double f = 0.0;
        for (uint32_t q = 0; q < K; ++q)
            for (uint32_t s = 0; s < group->nStates; ++s)
                f += model->rateInfo->probs[q] * model->pi[s] * cla->data[(size_t(p) * K + q) * pad + s];
        negLnL -= w[p] * (std::log(f) + (resc != nullptr ? resc[p] : 0.0));
    }
    return negLnL;
}

TEST_F(LikelihoodRun, ArraysAtANodeFromItsNeighbours) {
    // clAddParentEdge turns a node's down array into the conditional
    // likelihoods of the whole tree at the node; updateDownCLofChildren
    // recomputes the up array of each child, whatever its slot held.
    for (const char* rescale : {"0", "0.9"}) {
        ASSERT_EQ(lset(std::string("userbrlens=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 "
                                   "0.15) rates=gamma shape=0.5 pinvar=0 clrescale=") +
                       rescale),
                  0);
        for (const char* desc : {kBinaryTree, kPolytomy}) {
            tree_test::TreePtr tree = tree_test::build(desc, 7, false, false);
            ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            const double expected = scoreTreeFixedLengths(tree.get(), group);
            for (TreeNode* v : edges(tree.get())) {
                if (v->firstChild == nullptr) continue;
                resetCLAs(group, tree.get(), true);
                ASSERT_GE(updateCLforEdge(v, group), 0);
                void* slot = nullptr;
                ASSERT_EQ(getCLAfromPool(&slot, group), 0);
                auto* full = static_cast<CondLikeArray*>(slot);
                std::copy(static_cast<CondLikeArray*>(v->downCLA)->data,
                          static_cast<CondLikeArray*>(v->downCLA)->data + group->claLength, full->data);
                ASSERT_EQ(clAddParentEdge(v, group, full), 0);
                EXPECT_NEAR(lnLFromFullArray(group, full), expected, 1e-9) << desc << " node " << v->number;
                returnCLAtoPool(&slot, group);

                resetCLAs(group, tree.get(), true);
                for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                    ASSERT_EQ(getCLAfromPool(&c->upCLA, group), 0);
                    auto* junk = static_cast<CondLikeArray*>(c->upCLA);
                    std::fill(junk->data, junk->data + group->claLength, 0.25);
                }
                ASSERT_GE(updateDownCLofChildren(v, group), 0);
                for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                    ASSERT_NE(c->upCLA, nullptr);
                    EXPECT_NEAR(evalLikeUnrooted(c, group), expected, 1e-9) << desc << " child " << c->number;
                }
            }
            resetCLAs(group, tree.get(), true);
            EXPECT_EQ(uint32_t(claPoolAvailable(group)), group->claPool->count);
        }
    }
}

TEST_F(LikelihoodRun, RootedTreeAtItsBasalNode) {
    // The likelihood of a rooted tree at its basal fork equals that of the
    // unrooted tree with the two basal branches joined (0.1 + 0.14 = 0.24,
    // kBinaryTree), and the evaluation across any branch of the rooted tree
    // (the special root's data are all missing).  Also with the constant
    // characters excluded, where the factory setting conditions the
    // likelihoods on variability: the probability of a variable site is then
    // found on the rooted tree too.
    struct Case {
        bool variableOnly;
        const char* settings;
    };
    const Case cases[] = {
        {false, "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.5 pinvar=0.2"},
        {true, "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.5 pinvar=0"},
        {true, "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        if (c.variableOnly) ASSERT_EQ(run("constant;", doExcludeCmd), 0) << output();
        ASSERT_EQ(lset(std::string("userbrlens=yes ") + c.settings), 0);
        tree_test::TreePtr unrooted = tree_test::build(kBinaryTree, 7, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, unrooted.get()), 0) << output();
        ASSERT_EQ(getActiveMLGroup()->condOnVar, c.variableOnly ? 1 : 0);
        const double expected = scoreTreeFixedLengths(unrooted.get(), getActiveMLGroup());
        ASSERT_GT(expected, 100.0);
        ASSERT_LT(expected, 1e4);
        // The unrooted tree is done with: its arrays go back to the pool.
        resetCLAs(getActiveMLGroup(), unrooted.get(), true);
        tree_test::TreePtr rooted = tree_test::build(
            "((0:0.46,1:0.40):0.1,(2:0.26,(3:0.19,(4:0.13,(5:0.15,6:0.10):0.05):0.055):0.086):0.14)", 7, true,
            false);
        ASSERT_EQ(initializeML(false, false, false, false, rooted.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        TreeNode* basal = rooted->root->firstChild;
        EXPECT_NEAR(evalLikeRooted(basal, group), expected, 1e-9) << output();
        for (TreeNode* v : edges(rooted.get())) {
            resetCLAs(group, rooted.get(), true);
            EXPECT_NEAR(evalLikeUnrooted(v, group), expected, 1e-9) << v->number;
        }
        resetCLAs(group, rooted.get(), true);
        if (c.variableOnly) ASSERT_EQ(run("all;", doIncludeCmd), 0) << output();
    }
}

TEST_F(LikelihoodRun, ConditioningFollowsLengthsTopologyAndModel) {
    // The probability of a variable site is kept between evaluations and
    // brought up to date where the tree changed: its terms across every
    // edge, after lengths changed one at a time (as the optimiser changes
    // them), after two subtrees traded places and after the model's rate
    // changed, equal those found afresh, to the last bit.
    ASSERT_EQ(run("constant;", doExcludeCmd), 0) << output();
    ASSERT_EQ(lset("userbrlens=yes nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.5 pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
    ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    ASSERT_EQ(group->condOnVar, 1);
    const std::vector<TreeNode*> nodes = edges(tree.get());
    auto terms = [&](TreeNode* v) {
        CondVarTerms t;
        EXPECT_TRUE(condVarTermsForEdge(v, group, 0, true, &t));
        return t;
    };
    auto fresh = [&](TreeNode* v) {
        releaseCondVarWork(group);
        return terms(v);
    };
    auto expectSame = [](const CondVarTerms& kept, const CondVarTerms& made, const std::string& where) {
        EXPECT_EQ(kept.D, made.D) << where;
        EXPECT_EQ(kept.T1, made.T1) << where;
        EXPECT_EQ(kept.T2, made.T2) << where;
    };
    // Lengths: before each evaluation the length of an edge elsewhere moves.
    struct Step {
        std::vector<double> lengths;
        size_t edge;
        CondVarTerms kept;
    };
    std::vector<Step> steps;
    std::mt19937 random(7);
    for (size_t round = 0; round < 3; ++round)
        for (size_t i = 0; i < nodes.size(); ++i) {
            TreeNode* moved = nodes[random() % nodes.size()];
            moved->brlen *= 0.5 + double(random() % 100) / 100.0;
            Step step{{}, i, terms(nodes[i])};
            for (TreeNode* v : nodes)
                step.lengths.push_back(v->brlen);
            steps.push_back(step);
        }
    for (const Step& step : steps) {
        for (size_t k = 0; k < nodes.size(); ++k)
            nodes[k]->brlen = step.lengths[k];
        expectSame(step.kept, fresh(nodes[step.edge]), "edge " + std::to_string(nodes[step.edge]->number));
    }
    auto everyEdge = [&](const std::string& what) {
        std::vector<CondVarTerms> kept;
        for (TreeNode* v : nodes)
            kept.push_back(terms(v));
        for (size_t k = 0; k < nodes.size(); ++k)
            expectSame(kept[k], fresh(nodes[k]), what + ", edge " + std::to_string(nodes[k]->number));
    };
    // Tips 1 (at the root) and 5 (deep inside) trade places, lengths with them.
    auto tip = [&](int32_t number) {
        return *std::find_if(nodes.begin(), nodes.end(), [&](TreeNode* v) { return v->number == number; });
    };
    everyEdge("before the trade");
    TreeNode* a = tip(1);
    TreeNode* b = tip(5);
    auto relink = [](TreeNode* parent, TreeNode* from, TreeNode* to) {
        TreeNode** link = &parent->firstChild;
        while (*link != from)
            link = &(*link)->nextSib;
        *link = to;
    };
    TreeNode* const aParent = a->anc;
    TreeNode* const bParent = b->anc;
    TreeNode* const aNext = a->nextSib;
    relink(aParent, a, b);
    relink(bParent, b, a);
    a->nextSib = b->nextSib;
    b->nextSib = aNext;
    a->anc = bParent;
    b->anc = aParent;
    everyEdge("after the trade");
    group->siteCatModel[0]->relRate *= 1.25;
    everyEdge("after the rate changed");
    group->siteCatModel[0]->relRate /= 1.25;
    // The tree as it was, for its release.
    relink(aParent, b, a);
    relink(bParent, a, b);
    b->nextSib = a->nextSib;
    a->nextSib = aNext;
    a->anc = aParent;
    b->anc = bParent;
    releaseCondVarWork(group);
    ASSERT_EQ(run("all;", doIncludeCmd), 0) << output();
}

TEST_F(LikelihoodRun, TreeOfTwoTaxa) {
    // Under JC a site of equal states has probability (1/4)(1/4 + 3/4 e),
    // of different states (1/4)(1/4 - 1/4 e), e = exp(-4t/3); a missing
    // cell leaves 1/4, an ambiguity code R = {A, G} against G the sum of
    // both.  Derivatives match finite differences.
    load("dimensions ntax=2 nchar=8; format datatype=dna missing=? gap=-; matrix\n"
         "a ACGTAC?R\nb ACGTTCGG\n;\nend;\n");
    ASSERT_EQ(lset("userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build("(0:0.1,1:0.2)", 2, false, false);
    ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    TreeNode* tip = tree->root->firstChild;
    ASSERT_EQ(tip->firstChild, nullptr);
    auto jc = [](double t) {
        const double e = std::exp(-4.0 * t / 3.0);
        const double same = 0.25 * (0.25 + 0.75 * e), diff = 0.25 * (0.25 - 0.25 * e);
        return -(5 * std::log(same) + std::log(diff) + std::log(0.25) + std::log(same + diff));
    };
    const double t = tip->brlen;
    ASSERT_GT(t, 0.0);
    EXPECT_NEAR(evalLikeUnrooted(tip, group), jc(t), 1e-10);
    const EvalResult d = evaluateDerivatives(tip, group, true);
    const double h = 1e-5;
    EXPECT_NEAR(d.negDeriv1, (jc(t + h) - jc(t - h)) / (2 * h), 1e-5);
    EXPECT_NEAR(d.negDeriv2, (jc(t + h) - 2 * jc(t) + jc(t - h)) / (h * h), 1e-3);
}

TEST_F(LikelihoodRun, TaxonWithoutDataIsRefused) {
    load("dimensions ntax=4 nchar=6; format datatype=dna missing=? gap=-; matrix\n"
         "a ACGTAC\nb ACGTTC\nc ?"
         "?-???\nd ACCTAC\n;\nend;\n");
    ASSERT_EQ(lset("userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build("(0:0.1,1:0.1,(2:0.1,3:0.1):0.1)", 4, false, false);
    EXPECT_EQ(initializeML(false, false, false, false, tree.get()), 1);
    EXPECT_NE(output().find("Taxon \"c\" (3) has no data."), std::string::npos) << output();
    EXPECT_EQ(getActiveML(), nullptr);
}

} // namespace

// ---- model partitions ------------------------------------------------------------------------------

// -lnL, its first and second derivatives across every edge of the tree.
std::vector<EvalResult> edgeResults(Tree* tree, ModelGroup* group) {
    std::vector<EvalResult> out;
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        resetCLAs(group, tree, true);
        out.push_back(evaluateEdge(v, group, 7));
    }
    return out;
}

TEST_F(LikelihoodRun, ModelPartitionSumsTheSubsetsUnderTheirOwnModels) {
    // Two halves of the alignment, each under its own model (different rate
    // categories, frequencies, invariable sites): the partitioned -lnL and
    // its derivatives at every edge are the sums of each half scored alone
    // with the other half excluded (empirical frequencies then come from the
    // half alone, as under the partition).  Columns that occur in both halves
    // stay two patterns.  A relative rate r of a subset is the same as its
    // branch lengths times r.  With and without rescaling, on one and on
    // four threads.
    const std::string first = "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.4 ncat=4 pinvar=0";
    const std::string second =
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.3 0.3 0.2) rates=equal pinvar=0.25";
    const double rate[2] = {1.6, 0.4};
    // Each half's few patterns spread over all four tasks.
    struct EveryTask {
        uint32_t previous = setMLMinPatternsPerTask(1);
        ~EveryTask() { setMLMinPatternsPerTask(previous); }
    } everyTask;
    for (const char* threads : {"1", "4"}) {
        for (const char* rescale : {"0", "0.9"}) {
            const std::string common =
                std::string("userbrlens=yes clrescale=") + rescale + " nthreads=" + threads;
            std::vector<EvalResult> alone[2];
            uint32_t patterns[2] = {0, 0};
            for (int half = 0; half < 2; ++half) {
                ASSERT_EQ(run(half == 0 ? "61-120;" : "1-60;", doExcludeCmd), 0) << output();
                ASSERT_EQ(lset(common + " " + (half == 0 ? first : second)), 0) << output();
                // The half's branch lengths scaled by its relative rate.
                std::string scaled = half == 0
                                         ? "(0:0.736,1:0.64,(2:0.416,(3:0.304,(4:0.208,(5:0.24,6:0.16):0.08):"
                                           "0.088):0.1376):0.384)"
                                         : "(0:0.184,1:0.16,(2:0.104,(3:0.076,(4:0.052,(5:0.06,6:0.04):0.02):"
                                           "0.022):0.0344):0.096)";
                tree_test::TreePtr tree = tree_test::build(scaled, 7, false, false);
                ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
                alone[half] = edgeResults(tree.get(), getActiveMLGroup());
                patterns[half] = getActiveMLGroup()->nPatterns;
                ASSERT_EQ(run("all;", doIncludeCmd), 0) << output();
                disposeML(false, true);
            }
            ASSERT_EQ(lset(common + " " + first + " model=first"), 0) << output();
            ASSERT_EQ(lset(common + " " + second + " model=second"), 0) << output();
            ASSERT_EQ(run("halves = first: 1-60, second: 61-120;", doModPartitionCmd), 0) << output();
            ASSERT_EQ(lset("mpartition=halves"), 0) << output();
            tree_test::TreePtr tree = tree_test::build(kBinaryTree, 7, false, false);
            ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            ASSERT_EQ(group->nSiteCats, 2u);
            ASSERT_EQ(numActiveModels(), 2u);
            EXPECT_EQ(group->nPatterns, patterns[0] + patterns[1]);
            EXPECT_EQ(group->siteCatStart[1], patterns[0]);
            EXPECT_EQ(group->siteCatModel[0], firstActiveModel());
            EXPECT_EQ(group->siteCatCats[0], 4u);
            EXPECT_EQ(group->siteCatCats[1], 1u);
            for (uint32_t g = 0; g < 2; ++g)
                group->siteCatModel[g]->relRate = rate[g];
            const std::vector<EvalResult> both = edgeResults(tree.get(), group);
            ASSERT_EQ(both.size(), alone[0].size());
            for (size_t e = 0; e < both.size(); ++e) {
                const std::string where =
                    std::string("threads ") + threads + " rescale " + rescale + " edge " + std::to_string(e);
                EXPECT_NEAR(both[e].negLnL, alone[0][e].negLnL + alone[1][e].negLnL, 1e-8) << where;
                // d/dt of the partitioned tree: each half's derivative with
                // respect to its scaled length times its rate.
                EXPECT_NEAR(both[e].negDeriv1,
                            rate[0] * alone[0][e].negDeriv1 + rate[1] * alone[1][e].negDeriv1,
                            1e-6 * (1.0 + std::fabs(both[e].negDeriv1)))
                    << where;
                EXPECT_NEAR(both[e].negDeriv2,
                            rate[0] * rate[0] * alone[0][e].negDeriv2 +
                                rate[1] * rate[1] * alone[1][e].negDeriv2,
                            1e-6 * (1.0 + std::fabs(both[e].negDeriv2)))
                    << where;
            }
            // The site likelihoods add up to the same score.
            std::vector<double> lnL(group->nPatterns);
            ASSERT_EQ(calcSiteLnLikes(group, tree.get(), nullptr, lnL.data(), nullptr), 0);
            double sum = 0.0;
            for (uint32_t p = 0; p < group->nPatterns; ++p)
                sum -= group->patterns->cpats->patWeights[p] * lnL[p];
            EXPECT_NEAR(sum, both[0].negLnL, 1e-8);
            ASSERT_EQ(lset("mpartition=none"), 0) << output();
            disposeML(false, true);
        }
    }
}
