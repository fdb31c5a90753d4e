// Scores of rearranged trees from the arrays of the tree they come from:
// every NNI, SPR and TBR of a 12-taxon tree (within three branches of the
// cut) scored from the anchor's arrays equals the same tree built and
// scored whole with the lengths the scorer gives it, in double and single
// precision; the optimised joining branch never scores worse; the lengths
// a score leaves, handed to the candidate's tree as the search builds it,
// give that tree the same score; a pass over the branches a move changed,
// from those lengths, leaves arrays that score the tree as a whole scoring
// does; the anchor's arrays lent to the optimisation of a candidate score
// it as its own arrays do; a move that is not one of the anchor has no
// score, nor has a scorer without an anchor.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/likelihood/lik_case_data.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/common/search/whole_tree_search.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/length_pass_rejection.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/likelihood/rearrangement_scores.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "zek/base/processor.h"

namespace {

using status_test::StatusTest;

constexpr uint32_t kTaxa = 12;
constexpr const char* kGtrG4 =
    "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0";

using Edge = std::pair<int32_t, int32_t>;

Edge key(int32_t a, int32_t b) {
    return a < b ? Edge{a, b} : Edge{b, a};
}

class RearrangementScores : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(lik_test::dataBody("primates12.nex"));
    }
    void TearDown() override {
        scorer_ = destroyRearrScorer(scorer_);
        ds_ = destroyDistSearch(ds_);
        disposeML(true, true);
        StatusTest::TearDown();
    }
    // The run, the search table of the primate tree held at tip 0, its
    // lengths optimised, and the scorer anchored on it.
    void prepare(const std::string& settings) {
        ASSERT_EQ(run("userbrlens=no " + settings + ";", doLsetCmd), 0) << output();
        tree_ = tree_test::build(lik_test::kPrimatesTree, kTaxa, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        ds_ = createDistSearch(nullptr, kTaxa, kTaxa);
        ASSERT_NE(ds_, nullptr);
        ASSERT_EQ(distSearchFromTree(ds_, tree_.get()), 0);
        distSearchToTree(ds_);
        ASSERT_LT(calcTreeLikelihood(ds_->tree, kLScoreNotScored), kLScoreNotScored);
        anchor_ = ds_->adj;
        for (int32_t v = 0; v < int32_t(2 * kTaxa - 2); ++v) {
            const TreeNode* node = ds_->tree->tips + v;
            if (node->anc != nullptr) lengths_[key(v, int32_t(node->anc - ds_->tree->tips))] = node->brlen;
        }
        scorer_ = createRearrScorer(kTaxa);
        ASSERT_NE(scorer_, nullptr);
        ASSERT_EQ(rearrAnchor(scorer_, anchor_.data(), ds_->tree), 0);
    }
    std::vector<int32_t> neighbours(int32_t v) const {
        std::vector<int32_t> out;
        for (int k = 0; k < 3; ++k)
            if (anchor_[3 * size_t(v) + size_t(k)] >= 0) out.push_back(anchor_[3 * size_t(v) + size_t(k)]);
        return out;
    }
    // The branches of the side of e (f across the cut) within limit
    // branches of e's place, e's own place first (as its two neighbours).
    std::vector<Edge> sideBranches(int32_t e, int32_t f, int limit) const {
        if (e < int32_t(kTaxa)) return {{e, -1}};
        std::vector<int32_t> others;
        for (int32_t w : neighbours(e))
            if (w != f) others.push_back(w);
        std::vector<Edge> out{{others[0], others[1]}};
        // Outward from e's two other neighbours.
        struct Step {
            int32_t from, to;
            int depth;
        };
        std::vector<Step> steps{{e, others[0], 1}, {e, others[1], 1}};
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step st = steps[i];
            if (st.depth > limit) continue;
            for (int32_t w : neighbours(st.to))
                if (w != st.from) {
                    out.push_back({st.to, w});
                    steps.push_back({st.to, w, st.depth + 1});
                }
        }
        return out;
    }
    // -lnL of the move's tree built whole, with the lengths the scorer
    // says it gives the branches at the two joins.
    double wholeTreeScore(const RearrMove& m) {
        double xa, xb, ya, yb, xy;
        rearrJoinLengths(scorer_, m, &xa, &xb, &ya, &yb, &xy);
        std::map<Edge, double> len = lengths_;
        len.erase(key(m.x, m.y));
        auto takeOut = [&](int32_t e, int32_t f) {
            if (e < int32_t(kTaxa)) return;
            std::vector<int32_t> o;
            for (int32_t w : neighbours(e))
                if (w != f) o.push_back(w);
            const double joined = len[key(e, o[0])] + len[key(e, o[1])];
            len.erase(key(e, o[0]));
            len.erase(key(e, o[1]));
            len[key(o[0], o[1])] = joined;
        };
        auto putIn = [&](int32_t e, int32_t a, int32_t b, double la, double lb) {
            if (b < 0) return;
            len.erase(key(a, b));
            len[key(e, a)] = la;
            len[key(e, b)] = lb;
        };
        takeOut(m.x, m.y);
        takeOut(m.y, m.x);
        putIn(m.x, m.xa, m.xb, xa, xb);
        putIn(m.y, m.ya, m.yb, ya, yb);
        len[key(m.x, m.y)] = xy;
        std::fill(ds_->adj.begin(), ds_->adj.end(), -1);
        for (const auto& [e, t] : len) {
            for (int32_t v : {e.first, e.second}) {
                int32_t* p = ds_->adj.data() + 3 * size_t(v);
                int k = 0;
                while (p[k] >= 0)
                    ++k;
                p[k] = v == e.first ? e.second : e.first;
            }
        }
        distSearchToTree(ds_);
        Tree* t = ds_->tree;
        for (int32_t v = 0; v < int32_t(2 * kTaxa - 2); ++v) {
            TreeNode* node = t->tips + v;
            if (node->anc != nullptr) node->brlen = len.at(key(v, int32_t(node->anc - t->tips)));
        }
        return scoreTreeFixedLengths(t, getActiveMLGroup());
    }
    void checkEveryMove(double tolerance) {
        uint32_t moves = 0;
        for (int32_t x = 0; x < int32_t(2 * kTaxa - 2); ++x)
            for (int32_t y : neighbours(x)) {
                const std::vector<Edge> xs = sideBranches(x, y, 3), ys = sideBranches(y, x, 3);
                for (size_t i = 0; i < xs.size(); ++i)
                    for (size_t j = 0; j < ys.size(); ++j) {
                        if (i == 0 && j == 0) continue;
                        const RearrMove m{x, y, xs[i].first, xs[i].second, ys[j].first, ys[j].second};
                        const double fixed = rearrScoreFixed(scorer_, m);
                        const double whole = wholeTreeScore(m);
                        ASSERT_NEAR(fixed, whole, tolerance * whole)
                            << x << "-" << y << " into " << m.xa << "," << m.xb << " / " << m.ya << ","
                            << m.yb;
                        ASSERT_LE(rearrScore(scorer_, m), fixed + 1e-9 * fixed);
                        ++moves;
                    }
            }
        EXPECT_EQ(moves, 832u); // every cut, each side within three branches
    }
    // Each candidate of the swap (within three branches of the cut) as the
    // search meets it: scored from the anchor's arrays, its tree built from
    // its table and given the lengths that score left (taken false when the
    // tree did not take them).  visit returns non-zero to stop.  With
    // fixedAfter, the unoptimised look and its estimate follow the score,
    // as the search may ask for them.
    using CandidateVisit = std::function<int(const RearrMove& m, double score, Tree* tree, bool taken)>;
    int enumerateCandidates(int swap, const CandidateVisit& visit, bool fixedAfter = false) {
        struct Context {
            RearrScorer* scorer;
            const CandidateVisit* visit;
            bool fixedAfter;
        };
        Context context{scorer_, &visit, fixedAfter};
        return distSearchEnumerate(
            ds_, swap, 3,
            [](void* c, DistSearch* ds) {
                const auto* ctx = static_cast<Context*>(c);
                const DistMove& d = ds->move;
                const RearrMove m{d.x, d.y, d.xa, d.xb, d.ya, d.yb, d.renamed};
                const double score = rearrScore(ctx->scorer, m);
                if (ctx->fixedAfter) {
                    double estimate = 0.0, within = 0.0;
                    rearrScoreFixed(ctx->scorer, m);
                    rearrEstimateFixed(ctx->scorer, m, &estimate, &within);
                }
                distSearchToTree(ds);
                const bool taken = rearrLengthsOnTree(ctx->scorer, m, ds->tree);
                return (*ctx->visit)(m, score, ds->tree, taken);
            },
            &context);
    }
    tree_test::TreePtr tree_;
    DistSearch* ds_ = nullptr;
    RearrScorer* scorer_ = nullptr;
    std::vector<int32_t> anchor_;
    std::map<Edge, double> lengths_;
};

TEST_F(RearrangementScores, EveryMoveScoresAsItsTreeBuiltWhole) {
    prepare(std::string(kGtrG4) + " precision=double");
    ASSERT_FALSE(HasFatalFailure());
    checkEveryMove(1e-10);
}

TEST_F(RearrangementScores, SinglePrecisionMovesScoreAsTheirTreesBuiltWhole) {
    // The arrays of a move are made in another order than the whole tree's:
    // in floats the sums agree to the precision's rounding.
    prepare(std::string(kGtrG4) + " precision=single");
    ASSERT_FALSE(HasFatalFailure());
    checkEveryMove(1e-6);
}

TEST_F(RearrangementScores, LengthsOfAScoreGiveTheSearchsCandidateItsScore) {
    // Also when the unoptimised look and its estimate come after the
    // score: the lengths are those of the optimised look.
    prepare(std::string(kGtrG4) + " precision=double");
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* kind;
        int swap;
        uint32_t candidates;
        bool fixedAfter;
    };
    const Case cases[] = {
        {"NNI", kDistSwapNNI, 18, false},
        {"SPR", kDistSwapSPR, 0, false},
        {"TBR", kDistSwapTBR, 0, false},
        {"TBR, unoptimised look after", kDistSwapTBR, 0, true},
    };
    for (const Case& c : cases) {
        uint32_t candidates = 0, failures = 0;
        double worst = 0.0; // relative difference of the two scores
        const int result = enumerateCandidates(
            c.swap,
            [&](const RearrMove&, double score, Tree* tree, bool taken) {
                ++candidates;
                if (!taken) {
                    ++failures;
                    return 0;
                }
                // The candidate's tree as the search scores it.
                const double whole = scoreTreeFixedLengths(tree, getActiveMLGroup());
                worst = std::max(worst, std::abs(whole - score) / score);
                return 0;
            },
            c.fixedAfter);
        EXPECT_EQ(result, 0) << c.kind;
        if (c.candidates > 0) EXPECT_EQ(candidates, c.candidates) << c.kind;
        EXPECT_GT(candidates, 0u) << c.kind;
        EXPECT_EQ(failures, 0u) << c.kind << ": candidates whose tree did not take the lengths";
        EXPECT_LT(worst, 1e-10) << c.kind;
    }
}

TEST_F(RearrangementScores, PassOverTheChangedBranchesScoresAsTheWholeTree) {
    // The pass optimises branches out of the visit order from the arrays
    // in place: the arrays it keeps must still hold for the lengths it
    // changed, and on 12 taxa the pool has two arrays more than the tips.
    prepare(std::string(kGtrG4) + " precision=double");
    ASSERT_FALSE(HasFatalFailure());
    ActiveML* run = getActiveML();
    ASSERT_NE(run, nullptr);
    const int32_t method = run->brLenMethod;
    const double factor = run->targetThreshFactor;
    const uint32_t flags = run->flags;
    run->brLenMethod = 3; // the lengths the tree has
    // The score of the starting lengths is taken (the pass's gain is
    // judged from it), and no tree is turned away by it alone.
    setAMLFlag(run, kAMLApproxLimit, true);
    run->targetThreshFactor = 1e9;
    struct Case {
        const char* kind;
        int swap;
    };
    const Case cases[] = {{"NNI", kDistSwapNNI}, {"SPR", kDistSwapSPR}, {"TBR", kDistSwapTBR}};
    for (const Case& c : cases) {
        uint32_t candidates = 0, turnedAway = 0, notRun = 0, marked = 0;
        double worst = 0.0; // relative difference of the two scores
        const int result =
            enumerateCandidates(c.swap, [&](const RearrMove& m, double, Tree* tree, bool taken) {
                if (!taken) return 1;
                static std::vector<uint8_t> near;
                rearrChangedBranches(scorer_, m, tree, &near);
                for (uint8_t b : near)
                    marked += b;
                // Any target turns the tree away after the pass, unless the
                // pass made the score worse (a Newton step from far off can
                // overshoot): then the passes over every branch go on.
                setNearBranchPass(&near, 0.0);
                const double score = calcTreeLikelihood(tree, 1.0);
                setNearBranchPass(nullptr, 0.0);
                ++candidates;
                if (lastNearPassScore() == 0.0) ++notRun;
                if (score == lastNearPassScore() && !lastTreeScoreComplete()) ++turnedAway;
                const double whole = scoreTreeFixedLengths(tree, getActiveMLGroup());
                worst = std::max(worst, std::abs(whole - score) / whole);
                return 0;
            });
        EXPECT_EQ(result, 0) << c.kind;
        EXPECT_GT(candidates, 0u) << c.kind;
        EXPECT_GT(marked, 5 * candidates) << c.kind;
        EXPECT_EQ(notRun, 0u) << c.kind;
        EXPECT_GT(turnedAway, candidates / 2) << c.kind;
        EXPECT_LT(worst, 1e-9) << c.kind;
    }
    run->brLenMethod = method;
    run->targetThreshFactor = factor;
    run->flags = flags;
}

TEST_F(RearrangementScores, LentArraysScoreCandidatesAsTheirOwnArraysDo) {
    // A candidate optimised from the lengths its first look left takes the
    // anchor's arrays of the parts the move and the passes left alone: its
    // score, its passes and its lengths must be those of its own arrays to
    // the last bit, the pool must get back exactly its own arrays, and the
    // anchor's arrays must stay as they were.
    struct Case {
        const char* precision;
        int swap;
    };
    const Case cases[] = {{"double", kDistSwapSPR},
                          {"double", kDistSwapTBR},
                          {"single", kDistSwapNNI},
                          {"single", kDistSwapSPR},
                          {"single", kDistSwapTBR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + " swap " + std::to_string(c.swap));
        prepare(std::string(kGtrG4) + " precision=" + c.precision);
        ASSERT_FALSE(HasFatalFailure());
        ActiveML* run = getActiveML();
        ModelGroup* group = getActiveMLGroup();
        ASSERT_NE(run, nullptr);
        const int32_t method = run->brLenMethod;
        run->brLenMethod = 3; // the lengths the tree has
        const double anchorScore = calcLForCurBranchLens(ds_->tree, false);
        // A move whose arrays the candidates' do not share.
        const int32_t y = anchor_[3 * 2];
        const std::vector<Edge> ys = sideBranches(y, 2, 2);
        const RearrMove probe{2, y, 2, -1, ys[1].first, ys[1].second};
        const double probeScore = rearrScoreFixed(scorer_, probe);
        const int32_t pool = claPoolAvailable(group);
        uint32_t candidates = 0, mismatches = 0;
        const uint64_t lentBefore = claLentCount();
        std::vector<double> start, own;
        const int result =
            enumerateCandidates(c.swap, [&](const RearrMove& m, double, Tree* tree, bool taken) {
                if (!taken) return 1;
                static std::vector<uint8_t> near;
                rearrChangedBranches(scorer_, m, tree, &near);
                auto lengths = [&](std::vector<double>* out) {
                    out->clear();
                    for (uint32_t i = 0; i < tree->capacityNodes; ++i)
                        out->push_back(tree->nodes[i].brlen);
                };
                auto score = [&](bool lend) {
                    for (uint32_t i = 0; i < tree->capacityNodes; ++i)
                        tree->nodes[i].brlen = start[i];
                    setNearBranchPass(&near, 3.0);
                    setLengthPassRejection(3.0);
                    rearrLendArrays(scorer_, m, tree, lend);
                    // Turned away after the near pass, after some passes or
                    // converged, as the target falls.
                    const double s = calcTreeLikelihood(tree, anchorScore + 0.5);
                    rearrLendArrays(scorer_, m, tree, false);
                    setLengthPassRejection(0.0);
                    setNearBranchPass(nullptr, 0.0);
                    return std::make_pair(s, lastTreeLengthPasses());
                };
                lengths(&start);
                const auto a = score(false);
                lengths(&own);
                const auto b = score(true);
                std::vector<double> lent;
                lengths(&lent);
                mismatches += a != b || own != lent;
                ++candidates;
                return 0;
            });
        EXPECT_EQ(result, 0);
        EXPECT_GT(candidates, 0u);
        EXPECT_EQ(mismatches, 0u) << "of " << candidates << " candidates";
        EXPECT_GT(claLentCount() - lentBefore, uint64_t(candidates));
        EXPECT_EQ(claPoolAvailable(group), pool);
        // The anchor's arrays still give its moves their scores.
        EXPECT_EQ(rearrScoreFixed(scorer_, probe), probeScore);
        run->brLenMethod = method;
        scorer_ = destroyRearrScorer(scorer_);
        ds_ = destroyDistSearch(ds_);
        disposeML(true, true);
    }
}

TEST_F(RearrangementScores, TipArraysLeftUnscaledOptimiseAsScaledOnesDo) {
    // The passes leave the up array of a tip unscaled when they do not take
    // the score at its edge: with every array rescaled (a threshold above
    // most values), the lengths, passes and scores must be those of arrays
    // each rescaled after its kernel, to the last bit.
    const char* const settings[] = {"precision=single", "precision=double"};
    for (const char* extra : settings) {
        SCOPED_TRACE(extra);
        prepare(std::string(kGtrG4) + " clRescale=0.9 " + extra);
        ASSERT_FALSE(HasFatalFailure());
        ActiveML* run = getActiveML();
        ASSERT_NE(run, nullptr);
        const int32_t method = run->brLenMethod;
        const double anchorScore = calcLForCurBranchLens(ds_->tree, false);
        uint32_t candidates = 0, mismatches = 0;
        std::vector<double> start;
        auto lengths = [](const Tree* tree, std::vector<double>* out) {
            out->clear();
            for (uint32_t i = 0; i < tree->capacityNodes; ++i)
                out->push_back(tree->nodes[i].brlen);
        };
        // The whole tree from the run's starting lengths, then each SPR
        // candidate from its first look's lengths (near pass, passes turned
        // away or converged).
        auto score = [&](Tree* tree, const std::vector<uint8_t>* near, bool asRuns,
                         std::vector<double>* out) {
            const bool was = setRescaleAsKernelRuns(asRuns);
            for (uint32_t i = 0; i < tree->capacityNodes; ++i)
                tree->nodes[i].brlen = start[i];
            setNearBranchPass(near, 3.0);
            setLengthPassRejection(near != nullptr ? 3.0 : 0.0);
            const double s = calcTreeLikelihood(tree, near != nullptr ? anchorScore + 0.5 : kLScoreNotScored);
            setLengthPassRejection(0.0);
            setNearBranchPass(nullptr, 0.0);
            setRescaleAsKernelRuns(was);
            lengths(tree, out);
            return std::make_pair(s, lastTreeLengthPasses());
        };
        std::vector<double> unscaled, scaled;
        lengths(ds_->tree, &start);
        const auto whole = score(ds_->tree, nullptr, true, &unscaled);
        EXPECT_EQ(whole, score(ds_->tree, nullptr, false, &scaled));
        EXPECT_EQ(unscaled, scaled);
        EXPECT_GT(whole.second, 1u);
        run->brLenMethod = 3; // the lengths the tree has
        const int result =
            enumerateCandidates(kDistSwapSPR, [&](const RearrMove& m, double, Tree* tree, bool taken) {
                if (!taken) return 1;
                static std::vector<uint8_t> near;
                rearrChangedBranches(scorer_, m, tree, &near);
                lengths(tree, &start);
                const auto a = score(tree, &near, true, &unscaled);
                const auto b = score(tree, &near, false, &scaled);
                mismatches += a != b || unscaled != scaled;
                ++candidates;
                return 0;
            });
        EXPECT_EQ(result, 0);
        EXPECT_GT(candidates, 0u);
        EXPECT_EQ(mismatches, 0u) << "of " << candidates << " candidates";
        run->brLenMethod = method;
        scorer_ = destroyRearrScorer(scorer_);
        ds_ = destroyDistSearch(ds_);
        disposeML(true, true);
    }
}

TEST_F(RearrangementScores, JoinArraysKeptForTheNextMoveScoreAsMadeAnew) {
    // TBR tries every join of y's side with one join of x's side in turn,
    // and the fork at x's join is kept from one move to the next: each
    // move's looks, after the looks of the moves before it (the optimised
    // look of a move refits x's join into an array of its own), must give
    // what they give when the array is made anew.
    prepare(std::string(kGtrG4) + " precision=single");
    ASSERT_FALSE(HasFatalFailure());
    // A move of another cut, whose scoring makes the scorer drop what it
    // kept.
    const int32_t y2 = anchor_[3 * 2];
    const std::vector<Edge> y2s = sideBranches(y2, 2, 2);
    const RearrMove other{2, y2, 2, -1, y2s[1].first, y2s[1].second};
    uint32_t moves = 0, mismatches = 0;
    for (const bool optimised : {false, true})
        for (int32_t x = int32_t(kTaxa); x < int32_t(2 * kTaxa - 2); ++x)
            for (int32_t y : neighbours(x)) {
                const std::vector<Edge> xs = sideBranches(x, y, 2), ys = sideBranches(y, x, 2);
                for (size_t i = 1; i < xs.size(); ++i)
                    for (size_t j = 0; j < ys.size(); ++j) {
                        const RearrMove m{x, y, xs[i].first, xs[i].second, ys[j].first, ys[j].second};
                        const double kept = rearrScoreFixed(scorer_, m);
                        const double keptOptimised = optimised ? rearrScore(scorer_, m) : 0.0;
                        rearrScoreFixed(scorer_, other);
                        const double anewOptimised = optimised ? rearrScore(scorer_, m) : 0.0;
                        rearrScoreFixed(scorer_, other);
                        const double anew = rearrScoreFixed(scorer_, m);
                        mismatches += kept != anew || keptOptimised != anewOptimised;
                        ++moves;
                        // The next move of this cut finds what m left.
                        rearrScoreFixed(scorer_, m);
                        if (optimised) rearrScore(scorer_, m);
                    }
            }
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(mismatches, 0u) << "of " << moves << " moves";
}

// The forced levels whose single-precision nucleotide family has the
// estimate of an edge to a fork, each with its own logarithms.
std::vector<int> estimatingLevels() {
    initProcessorFeatures(nullptr);
    const int top = initMLKernelIsa();
    std::vector<int> out;
    for (int isa : {kIsaAVX2, kIsaAVX512})
        if (isa <= top) out.push_back(isa);
    return out;
}

TEST_F(RearrangementScores, EdgeToAForkIsEstimatedWithinItsBound) {
    // Across the branch above each internal node of the tree, from the
    // array on the far side (or the tip at the top), the estimate of the
    // edge to the fork of the node's children against the evaluation of
    // the node's own array, which is that fork: with the threshold that
    // rescales arrays now and then and with one that rescales every array.
    for (const int isa : estimatingLevels())
        for (const char* rescale : {"", " clRescale=0.9"}) {
            SCOPED_TRACE("level " + std::to_string(isa) + rescale);
            const int was = setMLKernelIsa(isa);
            prepare(std::string(kGtrG4) + " precision=single nthreads=1" + rescale);
            ASSERT_FALSE(HasFatalFailure());
            ModelGroup* group = getActiveMLGroup();
            ASSERT_TRUE(forkEdgeEstimable(group));
            auto input = [&](TreeNode* c) {
                return c->firstChild == nullptr
                           ? ForkInput{c, nullptr, c}
                           : ForkInput{c, static_cast<CondLikeArray*>(c->downCLA), nullptr};
            };
            uint32_t edges = 0;
            for (TreeNode* v = ds_->tree->root->firstChild; v != nullptr; v = v->next) {
                if (v->firstChild == nullptr) continue;
                resetCLAs(group, ds_->tree, true);
                ASSERT_GE(updateCLforEdge(v, group), 0);
                const double exact = evalLikeUnrooted(v, group);
                const ForkInput near = v->anc->anc == nullptr
                                           ? ForkInput{v, nullptr, v->anc}
                                           : ForkInput{v, static_cast<CondLikeArray*>(v->upCLA), nullptr};
                EdgeNearForm form;
                ASSERT_TRUE(makeEdgeNearForm(group, near, &form));
                double estimate = 0.0, bound = 0.0;
                ASSERT_TRUE(estimateForkEdge(group, form, input(v->firstChild), input(v->firstChild->nextSib),
                                             &estimate, &bound));
                EXPECT_LE(std::abs(estimate - exact), bound) << "node " << v->number;
                EXPECT_LT(bound, 1e-5 * exact) << "node " << v->number;
                ++edges;
            }
            EXPECT_EQ(edges, kTaxa - 2);
            setMLKernelIsa(was);
            scorer_ = destroyRearrScorer(scorer_);
            ds_ = destroyDistSearch(ds_);
            disposeML(true, true);
        }
}

TEST_F(RearrangementScores, RunsWithoutTheEstimateSayItHasNone) {
    const char* const settings[] = {"precision=double", "precision=single pinvar=0.2",
                                    "precision=single rates=equal"};
    for (const char* extra : settings) {
        SCOPED_TRACE(extra);
        prepare(std::string(kGtrG4) + " nthreads=1 " + extra);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(forkEdgeEstimable(getActiveMLGroup()));
        EdgeNearForm form;
        EXPECT_FALSE(makeEdgeNearForm(getActiveMLGroup(),
                                      ForkInput{ds_->tree->tips + 1, nullptr, ds_->tree->tips + 1}, &form));
        scorer_ = destroyRearrScorer(scorer_);
        ds_ = destroyDistSearch(ds_);
        disposeML(true, true);
    }
}

TEST_F(RearrangementScores, UnoptimisedLooksLieWithinTheirEstimatesDistance) {
    // Every move whose y enters a branch has an estimate of its
    // unoptimised look, and the look's score lies within the distance the
    // estimate gives; a move whose y stays or is a tip has none.  Every
    // third move also has its optimised look, which refits x's join: the
    // estimates after it must come from x's join as the move makes it.
    for (const int isa : estimatingLevels()) {
        SCOPED_TRACE("level " + std::to_string(isa));
        const int was = setMLKernelIsa(isa);
        prepare(std::string(kGtrG4) + " precision=single nthreads=1");
        ASSERT_FALSE(HasFatalFailure());
        uint32_t moves = 0, estimated = 0, expected = 0;
        double widest = 0.0;
        for (int32_t x = 0; x < int32_t(2 * kTaxa - 2); ++x)
            for (int32_t y : neighbours(x)) {
                const std::vector<Edge> xs = sideBranches(x, y, 3), ys = sideBranches(y, x, 3);
                for (size_t i = 0; i < xs.size(); ++i)
                    for (size_t j = 0; j < ys.size(); ++j) {
                        if (i == 0 && j == 0) continue;
                        const RearrMove m{x, y, xs[i].first, xs[i].second, ys[j].first, ys[j].second};
                        const double exact = rearrScoreFixed(scorer_, m);
                        double estimate = 0.0, within = 0.0;
                        const bool has = rearrEstimateFixed(scorer_, m, &estimate, &within);
                        // ys[0] is y's own place, or y itself when a tip.
                        expected += j > 0;
                        EXPECT_EQ(has, j > 0) << x << "-" << y << " into " << m.ya << "," << m.yb;
                        if (has) {
                            ++estimated;
                            EXPECT_LT(std::abs(estimate - exact), within / 2.0)
                                << x << "-" << y << " into " << m.xa << "," << m.xb << " / " << m.ya << ","
                                << m.yb;
                            widest = std::max(widest, within);
                        }
                        if (++moves % 3 == 0) rearrScore(scorer_, m);
                    }
            }
        EXPECT_EQ(moves, 832u);
        EXPECT_EQ(estimated, expected);
        EXPECT_LT(widest, 0.05);
        setMLKernelIsa(was);
        scorer_ = destroyRearrScorer(scorer_);
        ds_ = destroyDistSearch(ds_);
        disposeML(true, true);
    }
}

TEST_F(RearrangementScores, MovesOutsideTheAnchorHaveNoScore) {
    prepare(std::string(kGtrG4) + " precision=double");
    ASSERT_FALSE(HasFatalFailure());
    // Tip 2's neighbour, and a branch far from it on its own side.
    const int32_t y = anchor_[3 * 2];
    struct Case {
        const char* what;
        RearrMove move;
    };
    const Case cases[] = {
        {"not a branch", {2, 5, 2, -1, 0, 1}},
        {"a tip entering a branch", {2, y, 3, y, 0, -1}},
        {"the branch holding the cut", {2, y, 2, -1, 2, y}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rearrScoreFixed(scorer_, c.move), kLScoreNotScored) << c.what;
    rearrForget(scorer_);
    EXPECT_FALSE(rearrAnchored(scorer_));
    const std::vector<Edge> ys = sideBranches(y, 2, 2);
    EXPECT_EQ(rearrScore(scorer_, RearrMove{2, y, 2, -1, ys[1].first, ys[1].second}), kLScoreNotScored);
}

} // namespace
