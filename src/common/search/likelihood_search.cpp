#include "src/common/search/likelihood_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/site_patterns.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/rearrangement_scores.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/likelihood/length_pass_rejection.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

namespace {

// Why the last scoring of the search that failed failed.
const char* gSearchFailure = nullptr;

} // namespace

namespace {

constexpr double kNone = 1e37;
// Arrays the join of a tip takes beyond those of the edge it joins: the
// edge's new up array, the tip's up array and the new node's down array.
constexpr int32_t kJoinArrays = 3;

// The tree the run was prepared with: every tree scored has the active
// taxa as tips numbered as this one's.
Tree* gScoringTree = nullptr;

// The trees scored to the end (lastTreeScoreComplete) with their scores and
// lengths: the searches score the same tree again with no target (the
// better tree they move to, each tree they store, a candidate met again
// that ties with the tree swapped), which then takes them from here instead
// of optimising again.  A tree is known by its node links, which the
// search's builder gives the same table every time, or as one of them with
// internal nodes in other records (renamedRecords).  With the model fixed
// the scoring of a tree depends on the tree alone, and the last kScoredKept
// trees are kept; with parameters estimated only the last tree scored, and
// only until the next scoring.
struct ScoredTree {
    const Tree* tree = nullptr;
    const TreeNode* root = nullptr;
    std::vector<int32_t> links; // per node record: anc, firstChild, nextSib (-1 none)
    std::vector<uint64_t> key;  // topologyKey
    std::vector<double> lengths;
    std::vector<double> params; // the estimates, when parameters are estimated
    bool hasParams = false;
    double score = 0.0;
};
struct ScoredTrees {
    bool on = false;               // reuse in force (reuseCompleteLikelihoodScores)
    std::vector<ScoredTree> trees; // oldest first
};
ScoredTrees gScored;
constexpr size_t kScoredKept = 16;

int32_t recordOf(const Tree* tree, const TreeNode* v) {
    return v == nullptr ? -1 : int32_t(v - tree->nodes);
}

void linksOf(const Tree* tree, std::vector<int32_t>* links) {
    links->resize(size_t(tree->capacityNodes) * 3);
    for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
        const TreeNode& v = tree->nodes[i];
        (*links)[3 * i] = recordOf(tree, v.anc);
        (*links)[3 * i + 1] = recordOf(tree, v.firstChild);
        (*links)[3 * i + 2] = recordOf(tree, v.nextSib);
    }
}

// Whether tree is the tree of links (linksOf) with some of its internal
// nodes held in other records: the same root, every tip in its own record
// and every node's children in the same order.  The scoring of a tree reads
// its shape, its tips and its lengths, never which record holds an internal
// node, so that both score alike.  records gets, per record of links, the
// record of tree holding its node (-1: none).
bool renamedRecords(const Tree* tree, const std::vector<int32_t>& links, std::vector<int32_t>* records) {
    records->assign(tree->capacityNodes, -1);
    if (links.size() != 3 * size_t(tree->capacityNodes)) return false;
    static std::vector<std::pair<int32_t, const TreeNode*>> stack;
    stack.clear();
    stack.push_back({recordOf(tree, tree->root), tree->root});
    while (!stack.empty()) {
        const auto [r, v] = stack.back();
        stack.pop_back();
        const int32_t at = recordOf(tree, v);
        if (r < 0 || (*records)[size_t(r)] >= 0) return false;
        (*records)[size_t(r)] = at;
        int32_t c = links[3 * size_t(r) + 1];
        const TreeNode* w = v->firstChild;
        // A tip (a node without children) keeps its record.
        if ((c < 0 || w == nullptr) && (c >= 0 || w != nullptr || r != at)) return false;
        for (; c >= 0 && w != nullptr; c = links[3 * size_t(c) + 2], w = w->nextSib) {
            if (uint32_t(c) >= tree->capacityNodes || links[3 * size_t(c)] != r) return false;
            stack.push_back({c, w});
        }
        if (c >= 0 || w != nullptr) return false;
    }
    return true;
}

// The tree scored t, stored under the records of tree when it is that tree
// with its internal nodes in other records (renamedRecords): the lengths
// follow their nodes, and the records off the tree and the root's keep the
// lengths tree gives them, as a scoring of tree leaves them.
bool takeRenamedScoredTree(ScoredTree* t, const Tree* tree, const std::vector<int32_t>& links) {
    static std::vector<int32_t> records;
    if (!renamedRecords(tree, t->links, &records)) return false;
    static std::vector<double> lengths;
    lengths.resize(tree->capacityNodes);
    for (uint32_t i = 0; i < tree->capacityNodes; ++i)
        lengths[i] = tree->nodes[i].brlen;
    const int32_t root = recordOf(tree, tree->root);
    for (uint32_t i = 0; i < tree->capacityNodes; ++i)
        if (records[i] >= 0 && records[i] != root) lengths[size_t(records[i])] = t->lengths[i];
    t->lengths.swap(lengths);
    t->links = links;
    return true;
}

// Reusing a score needs the same tree and a scoring that depends on nothing
// else: no standard errors or reconstruction are asked for.
bool reusableScoring() {
    const ActiveML* run = getActiveML();
    return run != nullptr && run->brLenMethod != 3 && !needBrlenStdErr() && !reconstructingForML();
}

bool stopped() {
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

// The topology of tree as its splits, each the set of tips on the side
// without the lowest tip, in increasing order: equal for the same unrooted
// tree however it is held and numbered.
void topologyKey(const Tree* tree, std::vector<uint64_t>* key) {
    const size_t words = (size_t(tree->maxTips) + 63) / 64;
    static std::vector<uint64_t> below;
    static std::vector<const TreeNode*> order;
    below.assign(size_t(tree->capacityNodes) * words, 0);
    order.clear();
    order.push_back(tree->root);
    for (size_t i = 0; i < order.size(); ++i)
        for (const TreeNode* c = order[i]->firstChild; c != nullptr; c = c->nextSib)
            order.push_back(c);
    std::vector<uint64_t> all(words, 0);
    int32_t lowest = -1;
    for (size_t i = order.size(); i-- > 0;) {
        const TreeNode* v = order[i];
        uint64_t* b = below.data() + size_t(v - tree->nodes) * words;
        if (v->firstChild == nullptr || v->anc == nullptr) {
            const int64_t t = v - tree->tips;
            if (t >= 0 && t < int64_t(tree->maxTips)) {
                b[size_t(t) / 64] |= uint64_t(1) << (t % 64);
                all[size_t(t) / 64] |= uint64_t(1) << (t % 64);
                if (lowest < 0 || t < lowest) lowest = int32_t(t);
            }
        }
        if (v->anc != nullptr) {
            uint64_t* a = below.data() + size_t(v->anc - tree->nodes) * words;
            for (size_t w = 0; w < words; ++w)
                a[w] |= b[w];
        }
    }
    std::vector<std::vector<uint64_t>> splits;
    for (const TreeNode* v : order) {
        if (v->firstChild == nullptr || v->anc == nullptr) continue;
        std::vector<uint64_t> s(below.begin() + (v - tree->nodes) * ptrdiff_t(words),
                                below.begin() + (v - tree->nodes + 1) * ptrdiff_t(words));
        if (lowest >= 0 && (s[size_t(lowest) / 64] >> (lowest % 64)) & 1)
            for (size_t w = 0; w < words; ++w)
                s[w] = all[w] & ~s[w];
        splits.push_back(std::move(s));
    }
    std::sort(splits.begin(), splits.end());
    key->clear();
    for (const auto& s : splits)
        key->insert(key->end(), s.begin(), s.end());
}

bool prepared() {
    const ModelGroup* group = getActiveMLGroup();
    return gScoringTree != nullptr && ml.prepValid && getActiveML() != nullptr && group != nullptr &&
           group->kernelTable != nullptr;
}

} // namespace

namespace {

// The first look at a swapping candidate (useLikelihoodSwapScreen): its
// score with only the branches at its joins optimised, from the arrays of
// the tree it comes from (rearrangement_scores.h).  A candidate whose first
// look misses the bound by more than the limit is turned away; the others
// are scored in full.  The error of a first look (its score minus the
// optimum of its tree) grows with the sites; the limit starts at
// kScreenStartPerSite times the sites' weight (at least kScreenStartMin)
// and is raised to twice the largest error seen: the first look of a
// candidate then scored to its optimum, minus that optimum.
//
// With the model fixed, the first look is preceded by a cheaper one: the
// candidate's score with the branches at its joins at the lengths the
// move gives them (halves of the branches entered, the joining branch at
// its length), not optimised.  Optimising them gains at most so much
// (fixedMargin); a candidate whose unoptimised score misses the bound by
// more than the limit plus that margin is turned away without its first
// look.  The margin starts at kFixedLookPerSite times the sites' weight
// (at least kFixedLookMin) and is raised to twice the largest gain seen
// in a candidate whose first look passed.
struct SwapScreen {
    RearrScorer* scorer = nullptr;
    double limit = 0.0;       // -ln L units
    double fixedMargin = 0.0; // -ln L units, 0: no unoptimised look
    double estimate = 0.0;    // the first look of the candidate being scored in full
    bool pending = false;     // that candidate's full score is still to come
    RearrMove move{};         // that candidate
};
SwapScreen gScreen;

// First looks on 80 taxa of 2,000 sites missed their trees' optima by up to
// 0.007 units per site; the start leaves four times that.  On a few taxa
// each branch is a larger share of the tree and a first look misses by more
// (0.05 units per site on 7 taxa), while a whole tree costs little to
// score: trees of fewer than kScreenMinTaxa taxa are scored whole.  On few
// sites the errors are larger still for their number: on 17 taxa of 100
// sites, first looks of candidates better than the bound missed it by up to
// 4.4 units (0.044 per site), which the start never below kScreenStartMin
// leaves room for.
constexpr double kScreenStartPerSite = 0.03;
constexpr double kScreenStartMin = 10.0;
// Of the first 30,000 TBR candidates on 80 taxa of 2,000 sites (GTR+G
// fixed), the optimisation of the branches at the joins gained up to 0.038
// units per site in those whose first look passed, 0.12 in the median
// candidate; a start of 0.1 per site turned away 84 % of the candidates
// without a first look and none that passed it.
constexpr double kFixedLookPerSite = 0.1;
constexpr double kFixedLookMin = 100.0;
constexpr uint32_t kScreenMinTaxa = 16;
// With parameters estimated for every tree a whole candidate costs a held
// look and often a refit: first looks pay from a few taxa (on 7, 9 and 12
// taxa with GTR+G estimated the searches examined the same candidates and
// kept the same trees with and without them).
constexpr uint32_t kHeldScreenMinTaxa = 7;

void endSwapScreen() {
    gScreen.scorer = destroyRearrScorer(gScreen.scorer);
    gScreen = SwapScreen{};
}

// The search whose model parameters are estimated for every tree it scores
// looks at each swapping candidate in three steps, each dearer than the one
// before, and estimates its parameters as every tree only when it can
// still beat the bound:
// - held: the parameters held at the estimates of the tree swapped (the
//   last tree scored with no bound), only the branch lengths optimised
//   (from the first look's lengths on a tree that has first looks) to
//   their optimum, which must come within a margin of the bound; the first
//   look itself turns away a candidate beyond its limit plus that margin.
//   A refit can only make the score better, by what the neighbouring
//   tree's estimates miss on this one; the margin starts at
//   kHeldStartPerSite times the sites' weight (at least kHeldStartMin) and
//   is raised to twice the largest gain of a refit seen.  The passes' rule
//   that stops an optimisation when it cannot reach a target is not used:
//   on 17 taxa of 50 sites it stopped held looks whose optimum was within
//   the margin, and such a candidate is lost.
// - refit: the parameters estimated from the estimates of the tree swapped
//   and the lengths of the held look, with no coarse pass: a candidate that
//   ends more than refitMargin above the bound is turned away.  The margin
//   starts at kRefitStart and is raised to twice the largest amount by
//   which the full estimation of a candidate beat its refit.
// - the full estimation, as for every tree.
struct HeldParamsCheck {
    bool on = false;
    double margin = 0.0;      // -ln L units
    double refitMargin = 0.0; // -ln L units
    // The coordinates estimated on the tree swapped, and whether the
    // models hold them now.
    std::vector<double> anchor;
    bool anchored = false;
    bool atAnchor = false;
};
HeldParamsCheck gHeld;

// A swapping candidate met again against the same bound from the same tree
// swapped counts with the score it had when that was its optimum from the
// starting lengths: TBR reaches many trees by more than one cut and join
// (the same tree 2-4 times among the candidates near the bound), and
// scoring one again gives the same.  A candidate turned away by a rule
// (from the first look's lengths, or by the passes' rule against the
// bound) is looked at again: another move's lengths may take it further.
// Whether a candidate beats the bound, the count of rearrangements tried
// and the order of the candidates are unchanged.  With parameters
// estimated for every tree, every score a candidate counted with is kept
// (HeldParamsCheck).
struct SeenCandidates {
    bool on = false;
    // The candidates scored against bound since the last tree scored with
    // no bound (the tree swapped), by topology (topologyKey), with their
    // scores.
    std::map<std::vector<uint64_t>, double> scores;
    double bound = 0.0;
};
SeenCandidates gSeen;
// More candidates than this against one bound are not remembered.
constexpr size_t kSeenMax = 200000;

// Near the bound, the estimates of the tree swapped missed the optimum of
// a candidate by at most 0.0001 units per site (12 primates of 898 sites,
// 17 vertebrates of 1,998, GTR+G); the start leaves forty times that.  A
// refit from them ended at most 0.03 units above the full estimation.  On
// few sites they miss by more for their number (0.26 units on 17 taxa of
// 50 sites).
constexpr double kHeldStartPerSite = 0.004;
constexpr double kHeldStartMin = 1.0;
constexpr double kRefitStart = 0.5;

// The models hold the estimates of the tree swapped again (when known).
void heldAtAnchor() {
    if (gHeld.anchored && !gHeld.atAnchor) {
        gHeld.anchored = restoreEstimatedParameters(gHeld.anchor);
        gHeld.atAnchor = gHeld.anchored;
    }
}

void anchorSwapScreen(void*, DistSearch* ds) {
    // Without arrays the candidates are all scored in full.
    if (gScreen.scorer != nullptr) rearrAnchor(gScreen.scorer, ds->adj.data(), ds->tree);
}

bool screenSwapCandidate(void*, DistSearch*, const DistMove& m, double bound, double* score) {
    gScreen.pending = false;
    if (!rearrAnchored(gScreen.scorer) || bound >= kNone) return true;
    // With parameters estimated for every tree the arrays are those of the
    // estimates of the tree swapped, and a refit may still gain the held
    // look's margin.
    if (gHeld.on) heldAtAnchor();
    const double limit = gScreen.limit + (gHeld.on ? gHeld.margin : 0.0);
    const RearrMove move{m.x, m.y, m.xa, m.xb, m.ya, m.yb, m.renamed};
    // The unoptimised look's score is needed only where an estimate of it
    // cannot tell on which side of the limit it lies, or whether it raises
    // the margin; elsewhere the estimate decides as the score would.
    double fixed = kNone, estimate = kNone, within = 0.0;
    bool estimated = false;
    if (gScreen.fixedMargin > 0.0) {
        const double beyond = bound + limit + gScreen.fixedMargin;
        estimated = rearrEstimateFixed(gScreen.scorer, move, &estimate, &within) &&
                    (estimate - within > beyond || estimate + within <= beyond);
        if (estimated && estimate - within > beyond) {
            *score = estimate;
            return false;
        }
        if (!estimated) {
            fixed = rearrScoreFixed(gScreen.scorer, move);
            if (fixed == 0.0) return true; // stopped
            if (fixed < kNone && fixed > beyond) {
                *score = fixed;
                return false;
            }
        }
    }
    const double e = rearrScore(gScreen.scorer, move);
    if (e == 0.0) return true; // stopped: the full scoring asks again
    if (e < kNone && e > bound + limit) {
        *score = e;
        return false;
    }
    if (estimated && e < kNone && estimate + within - e > gScreen.fixedMargin / 2.0)
        fixed = rearrScoreFixed(gScreen.scorer, move);
    if (fixed < kNone && e < kNone && fixed - e > gScreen.fixedMargin / 2.0)
        gScreen.fixedMargin = 2.0 * (fixed - e);
    gScreen.estimate = e;
    gScreen.pending = e < kNone;
    gScreen.move = move;
    return true;
}

// A full score of a candidate that passed: an optimum (the optimisation
// ran to its end) tells how far off its first look was.
void learnFromFullScore(double score) {
    if (score <= 0.0 || score >= kLScoreZeroLike || !lastTreeScoreComplete()) return;
    const double err = gScreen.estimate - score;
    if (err > gScreen.limit / 2.0) gScreen.limit = 2.0 * err;
}

} // namespace

int prepareLikelihoodScoring(DataInfo* data) {
    endLikelihoodScoring();
    gSearchFailure = nullptr;
    if (data == nullptr || !(data->blockFlags & kDataHasChars)) return errorMsg(754, kMsg754);
    if (ml.clock)
        return errorMsg(0, "Trees cannot be searched or scored under the molecular clock yet.\tTurn the "
                           "clock off ('lset clock=no;').");
    if (ml.userBrLens || ml.UCM)
        return errorMsg(0, "Trees cannot be searched or scored with fixed branch lengths.\tLet the branch "
                           "lengths be estimated ('lset userBrLens=no UCM=no;').");
    if (Model* def = getDefaultModel(); def != nullptr)
        applyCurrentSettingsToModel(def, data, data->dataType == INT32_MAX ? 1 : data->dataType);
    gScoringTree = createTreeN(data->nActive, data->ntax, 0);
    if (gScoringTree == nullptr) return 1;
    int result = prepareData(kCriterionLikelihood, 0, false);
    if (result == 0) result = initializeML(false, false, false, false, gScoringTree);
    if (result == 0) {
        const ModelGroup* group = getActiveMLGroup();
        if (group == nullptr || group->kernelTable == nullptr)
            result = errorMsg(0, "Likelihoods of models conditioned on character variability cannot be "
                                 "computed yet.");
    }
    if (result != 0) endLikelihoodScoring();
    return result;
}

void endLikelihoodScoring() {
    endSwapScreen();
    gHeld = HeldParamsCheck{};
    gSeen = SeenCandidates{};
    if (gScoringTree != nullptr) {
        ActiveML* run = getActiveML();
        if (run != nullptr && run->tree == gScoringTree) setActiveTreeForML(run, nullptr);
        if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
            resetCLAs(group, gScoringTree, true);
    }
    gScoringTree = destroyTree(gScoringTree, 0);
    gScored = ScoredTrees{};
}

void reuseCompleteLikelihoodScores(bool on) {
    gScored = ScoredTrees{};
    gScored.on = on;
}

namespace {

// The stored scoring of tree (ScoredTree), its lengths stored under tree's
// records; null when there is none.
ScoredTree* scoredTree(const Tree* tree) {
    static std::vector<int32_t> links;
    static std::vector<uint64_t> key;
    linksOf(tree, &links);
    bool keyMade = false;
    for (size_t i = gScored.trees.size(); i-- > 0;) {
        ScoredTree& t = gScored.trees[i];
        if (t.tree != tree || t.root != tree->root) continue;
        if (t.links == links) return &t;
        if (!keyMade) topologyKey(tree, &key);
        keyMade = true;
        // The search builds the tree it moves to or stores from its table,
        // which can hold a node or two of the tree it scored as a candidate
        // in other records.
        if (t.key == key && takeRenamedScoredTree(&t, tree, links)) return &t;
    }
    return nullptr;
}

} // namespace

double likelihoodTreeScore(Tree* tree, double bound) {
    if (!prepared()) return kNone;
    const bool reusable = gScored.on && reusableScoring() && !(tree->flags & TREE_ROOTED);
    // The links are compared only for a scoring with no bound (a bounded
    // candidate is scored in any case).
    if (reusable && bound >= kNone) {
        // An estimation leaves its estimates in the models: they are put
        // back as it would leave them.
        if (const ScoredTree* t = scoredTree(tree);
            t != nullptr && (!t->hasParams || restoreEstimatedParameters(t->params))) {
            for (uint32_t i = 0; i < tree->capacityNodes; ++i)
                tree->nodes[i].brlen = t->lengths[i];
            setTraversalSeq(tree);
            return t->score;
        }
    }
    // Only the model held fixed keeps earlier trees.
    const bool fixedModel = !anyModelParamsEstimated();
    if (!fixedModel) gScored.trees.clear();
    const double s = calcTreeLikelihood(tree, bound);
    // A stopped optimisation returns no score of the tree.
    if (getAbortedStatus() != 0) return kNone;
    // An estimation of the parameters starts from values taken from the
    // tree and from starting lengths whatever the tree held, takes no
    // bound and ends at the same point for the same tree: its score,
    // lengths and estimates are those of any later estimation on it.
    const bool estimated = paramEstimationWanted();
    ScoredTree t;
    t.hasParams = estimated && s < kLScoreZeroLike && estimatedParameters(&t.params);
    if (reusable && s < kNone && (estimated ? t.hasParams : lastTreeScoreComplete())) {
        // calcTreeLikelihood may hold the tree at another node than it
        // came: the links are taken as it leaves it.
        linksOf(tree, &t.links);
        topologyKey(tree, &t.key);
        t.tree = tree;
        t.root = tree->root;
        t.lengths.resize(tree->capacityNodes);
        for (uint32_t i = 0; i < tree->capacityNodes; ++i)
            t.lengths[i] = tree->nodes[i].brlen;
        t.score = s;
        std::vector<ScoredTree>& kept = gScored.trees;
        for (size_t i = kept.size(); i-- > 0;)
            if (kept[i].tree == tree && kept[i].root == t.root && kept[i].links == t.links)
                kept.erase(kept.begin() + ptrdiff_t(i));
        if (kept.size() >= kScoredKept) kept.erase(kept.begin());
        kept.push_back(std::move(t));
    }
    return s;
}

double calcLScore(void*, Tree* tree, double bound) {
    // The margin keeps a partial tree whose optimisation is still short of
    // the bound from being rejected by its extrapolated score.
    return likelihoodTreeScore(tree, bound < kNone ? 1.1 * bound : kNone);
}

double scoreTreeByLikelihood(Tree* tree, DataInfo* data) {
    // The likelihood needs a tree of three taxa at least.
    if (checkMinTaxa(3, nullptr, nullptr) != 0) return kNone;
    if (!prepared() && prepareLikelihoodScoring(data) != 0) return kNone;
    return likelihoodTreeScore(tree, kNone);
}

bool likeScoresEqual(double a, double b) {
    return compareLikelihoodScores(a, b) == 0;
}

bool likeScoreBetter(double a, double b) {
    return compareLikelihoodScores(a, b) < 0;
}

void useLikelihoodSwapScreen(DistSearch* ds) {
    endSwapScreen();
    gHeld = HeldParamsCheck{};
    gSeen = SeenCandidates{};
    gSeen.on = true;
    ds->screenFn = nullptr;
    ds->anchorFn = nullptr;
    double sites = 0.0;
    if (const ModelGroup* g = getActiveMLGroup();
        g != nullptr && g->patterns != nullptr && g->patterns->cpats)
        for (uint32_t p = 0; p < g->nPatterns; ++p)
            sites += g->patterns->cpats->patWeights[p];
    // The arrays hold for one model: with parameters estimated for every
    // tree, the estimates of the tree swapped (HeldParamsCheck).
    if (anyModelParamsEstimated()) {
        gHeld.on = estimatingMLParms() && !optimizingBrlensMultiDim();
        gHeld.margin = std::max(kHeldStartPerSite * sites, kHeldStartMin);
        gHeld.refitMargin = kRefitStart;
    }
    if (anyModelParamsEstimated() ? !gHeld.on || ds->n < kHeldScreenMinTaxa : ds->n < kScreenMinTaxa) return;
    // The first look scores a candidate without conditioning on variability:
    // against a conditioned bound (lower by every site's share of the
    // probability of a variable pattern) it would turn every candidate away.
    if (const ModelGroup* g = getActiveMLGroup(); g != nullptr && g->condOnVar) return;
    gScreen.scorer = createRearrScorer(ds->n);
    if (gScreen.scorer == nullptr) return;
    gScreen.limit = std::max(kScreenStartPerSite * sites, kScreenStartMin);
    if (!gHeld.on) gScreen.fixedMargin = std::max(kFixedLookPerSite * sites, kFixedLookMin);
    ds->screenFn = screenSwapCandidate;
    ds->anchorFn = anchorSwapScreen;
}

namespace {

// The starting-length method that keeps the lengths a tree has.
constexpr int32_t kBrLenKeep = 3;
// The optimisation from inherited lengths starts with one pass over the
// branches that meet the move's changed branches (setNearBranchPass), then
// passes over every branch.  After each of them a candidate is turned away
// when its score, less that pass's gain taken kInheritedPassRejection more
// times, still misses the bound by more than kInheritedMargin plus
// kInheritedMarginPerUnit times the bound.  The gains of the passes need
// not shrink: on 200 taxa of 2,000 sites (factory search, 1,681
// candidates optimised from inherited lengths to the end) the score still
// to come after a pass was up to 10 times that pass's gain, but never more
// than 3 times it plus 3.4 units; four candidates that a rule of the gain
// taken twice more with no margin turned away were 3.2 to 3.4 units better
// than their bound when scored in full.  The margin, 8.5 units there,
// leaves more than twice that.
constexpr double kInheritedPassRejection = 3.0;
constexpr double kInheritedMargin = 1.0;
constexpr double kInheritedMarginPerUnit = 5e-5;
// -ln L units: a candidate whose lengths converged from the inherited ones
// this near its bound is scored from the starting lengths all the same (a
// fit from other lengths ends a little off).
constexpr double kConvergedMargin = 0.05;

// A candidate that passed its first look has its branch lengths optimised
// from those the first look left (every other branch at the length of the
// tree it comes from), with the rules above against the bound: near its
// optimum from the start, it is turned away after a pass or two when it
// cannot reach the bound.  Only one whose lengths converged within
// kConvergedMargin of the bound is scored from the starting lengths, as
// every tree is, which gives the score the search goes on with (and the
// same score as before for every tree the search moves to or keeps).
// False when the candidate is to be scored that way; else *score is the
// score it counts with.
bool turnedAwayFromInheritedLengths(Tree* tree, double bound, double* score) {
    ActiveML* run = getActiveML();
    if (run == nullptr || !rearrLengthsOnTree(gScreen.scorer, gScreen.move, tree)) return false;
    const int32_t method = run->brLenMethod;
    run->brLenMethod = kBrLenKeep;
    static std::vector<uint8_t> near;
    rearrChangedBranches(gScreen.scorer, gScreen.move, tree, &near);
    setNearBranchPass(&near, kInheritedPassRejection);
    setLengthPassRejection(kInheritedPassRejection);
    // The parts of the tree the move and the passes left as they were keep
    // the arrays of the tree it comes from.
    rearrLendArrays(gScreen.scorer, gScreen.move, tree, true);
    const double t = calcTreeLikelihood(tree, bound + kInheritedMargin + kInheritedMarginPerUnit * bound);
    rearrLendArrays(gScreen.scorer, gScreen.move, tree, false);
    setLengthPassRejection(0.0);
    setNearBranchPass(nullptr, 0.0);
    run->brLenMethod = method;
    if (t == 0.0 || t >= kNone || getAbortedStatus() != 0) return false;
    learnFromFullScore(t);
    // Converged from the inherited lengths, the tree has its optimum: only
    // one that reaches the bound is scored again from the starting lengths.
    // One turned away misses the bound by more than the margin.
    if (t <= bound + kConvergedMargin) return false;
    *score = t;
    return true;
}

// The held look at a candidate (HeldParamsCheck): true when it
// is turned away, with *score the score it counts with; else *held is its
// score under the held parameters (kNone when that optimisation was cut
// short or failed).
bool turnedAwayUnderHeldParams(Tree* tree, double bound, bool screened, double* score, double* held) {
    *held = kNone;
    ActiveML* run = getActiveML();
    if (run == nullptr) return false;
    heldAtAnchor();
    // Only the optimisation of the lengths, to its end: no approximate
    // score to judge by or adjust, no iterations shown (the estimation
    // shows its own).  After a first look, from its lengths.
    const uint32_t flags = run->flags;
    const int32_t method = run->brLenMethod;
    const bool inherited = screened && rearrLengthsOnTree(gScreen.scorer, gScreen.move, tree);
    setAMLFlag(run, kAMLApproxLimit | kAMLAdjustApproxLimit | kAMLLogIter, false);
    if (inherited) run->brLenMethod = kBrLenKeep;
    holdEstimatedParameters(true);
    const double target = bound + gHeld.margin;
    const double s = calcTreeLikelihood(tree, kNone);
    const bool complete = lastTreeScoreComplete();
    holdEstimatedParameters(false);
    run->brLenMethod = method;
    run->flags = flags;
    if (s == 0.0 || getAbortedStatus() != 0 || s >= kLScoreZeroLike) return false;
    if (complete) {
        *held = s;
        if (screened) {
            const double err = gScreen.estimate - s;
            if (err > gScreen.limit / 2.0) gScreen.limit = 2.0 * err;
        }
    }
    if (s <= target) return false;
    *score = s;
    return true;
}

// The refit of a candidate that passed its held look (HeldParamsCheck).
// 0 when stopped.
double warmRefit(Tree* tree) {
    ActiveML* run = getActiveML();
    const int32_t method = run->brLenMethod;
    const uint32_t flags = run->flags;
    run->brLenMethod = kBrLenKeep;
    setAMLFlag(run, kAMLApproxLimit | kAMLAdjustApproxLimit | kAMLLogIter, false);
    startEstimationsFrom(&gHeld.anchor);
    const double s = calcTreeLikelihood(tree, kNone);
    startEstimationsFrom(nullptr);
    run->flags = flags;
    run->brLenMethod = method;
    gHeld.atAnchor = false;
    return s;
}

// The score a candidate counts with when parameters are estimated for
// every tree (HeldParamsCheck).
double estimatingCandidateScore(Tree* tree, double bound, bool screened, bool* failed) {
    double held = kNone, away = kNone;
    if (turnedAwayUnderHeldParams(tree, bound, screened, &away, &held)) return away;
    if (getAbortedStatus() != 0) return kNone;
    double w = kNone;
    if (gHeld.anchored) {
        w = warmRefit(tree);
        if (w == 0.0 || getAbortedStatus() != 0) return kNone;
        if (w < kLScoreZeroLike) {
            if (held < kNone && held - w > gHeld.margin / 2.0) gHeld.margin = 2.0 * (held - w);
            if (w > bound + gHeld.refitMargin) return w;
        }
    }
    const double s = likelihoodTreeScore(tree, bound);
    gHeld.atAnchor = false;
    if (s >= kNone && getAbortedStatus() == 0) *failed = true;
    if (w < kLScoreZeroLike && s < kLScoreZeroLike && s > 0.0 && w - s > gHeld.refitMargin / 2.0)
        gHeld.refitMargin = 2.0 * (w - s);
    return s;
}

} // namespace

const char* likelihoodSearchFailure() {
    return gSearchFailure;
}

namespace {

// No score, a likelihood of zero (beneath the range of the precision
// without rescaling) or a score out of range ends the search: a tree kept
// with it would have no score.
void checkFixedModelScore(double s, bool* failed) {
    if (getAbortedStatus() == 0 && !(s >= 0.0 && s < kLScoreZeroLike)) {
        *failed = true;
        gSearchFailure = s >= kLScoreNotScored ? "the calculation ended without a score"
                         : s >= kLScoreZeroLike
                             ? "a site's likelihood is zero in the precision used.\tTurn the rescaling of "
                               "conditional likelihoods on ('lset clRescale=1e-20;') or use double precision "
                               "('lset precision=double;')"
                         : s < 0.0 ? "the score is out of range (a site likelihood above 1)"
                                   : "the score is not a finite number";
    }
}

// The score a swapping candidate counts with; *kept when that score is
// the one any later scoring of the same tree against the same bound gives
// (an optimum from the starting lengths).
double candidateScore(Tree* tree, double bound, bool screened, bool* failed, bool* kept) {
    *kept = false;
    if (gHeld.on) {
        *kept = true;
        return estimatingCandidateScore(tree, bound, screened, failed);
    }
    if (double inherited = 0.0; screened && turnedAwayFromInheritedLengths(tree, bound, &inherited))
        return inherited;
    const double s = likelihoodTreeScore(tree, bound);
    checkFixedModelScore(s, failed);
    *kept = lastTreeScoreComplete();
    if (screened) learnFromFullScore(s);
    return s;
}

} // namespace

double likelihoodSearchScore(void*, Tree* tree, double bound, bool* failed) {
    const bool screened = gScreen.pending;
    gScreen.pending = false;
    if (bound >= kNone) {
        gSeen.scores.clear();
        const double s = likelihoodTreeScore(tree, bound);
        if (!gHeld.on) {
            checkFixedModelScore(s, failed);
            return s;
        }
        if (s >= kNone && getAbortedStatus() == 0) *failed = true;
        // A tree scored with no bound is the tree swapped (or one on the
        // way to it): its estimates are those the candidates are held at.
        gHeld.anchored = s < kLScoreZeroLike && getAbortedStatus() == 0 && estimatedParameters(&gHeld.anchor);
        gHeld.atAnchor = gHeld.anchored;
        return s;
    }
    bool kept = false;
    if (!gSeen.on) return candidateScore(tree, bound, screened, failed, &kept);
    static std::vector<uint64_t> key;
    topologyKey(tree, &key);
    if (bound != gSeen.bound || gSeen.scores.size() >= kSeenMax) {
        gSeen.scores.clear();
        gSeen.bound = bound;
    }
    if (const auto it = gSeen.scores.find(key); it != gSeen.scores.end()) return it->second;
    const double s = candidateScore(tree, bound, screened, failed, &kept);
    if (kept && !*failed && getAbortedStatus() == 0 && s < kNone) gSeen.scores.emplace(key, s);
    return s;
}

bool useFastStepwiseML() {
    return ml.fastStep && !ml.clock;
}

namespace {

// The down arrays missing in the subtree of d.
int32_t missingDownArrays(const TreeNode* d) {
    if (isTipLikeNode(d) || d->downCLA != nullptr) return 0;
    int32_t n = 1;
    for (const TreeNode* c = d->firstChild; c != nullptr; c = c->nextSib)
        n += missingDownArrays(c);
    return n;
}

// The arrays updateCLforEdge takes from the pool for edge x: its missing
// down arrays, and the up arrays missing on its path to the root with the
// down arrays of the subtrees beside that path.  The up arrays of the edges
// already scored stay, so an edge far from the last one can need a whole
// path of them.
int32_t arraysForEdge(const TreeNode* x) {
    int32_t n = missingDownArrays(x);
    for (const TreeNode* q = x; q->anc != nullptr && q->anc->anc != nullptr && q->upCLA == nullptr;
         q = q->anc) {
        ++n;
        for (const TreeNode* y = q->anc->firstChild; y != nullptr; y = y->nextSib)
            if (y != q) n += missingDownArrays(y);
    }
    return n;
}

// The edge of tree above which tip joins best by the three-edge score
// (the first on ties), scored in the engine's visit order.  0, 1 after an
// error, 2 when stopped.
int bestJoin(Tree* tree, TreeNode* tip, TreeNode* spare, TreeNode** where) {
    ModelGroup* group = getActiveMLGroup();
    uint32_t count = 0;
    const TreeNode* const* seq = visitSequence(&count);
    const std::vector<TreeNode*> edges(const_cast<TreeNode* const*>(seq),
                                       const_cast<TreeNode* const*>(seq) + count);
    releaseAllCLAs(tree, group);
    double best = kNone;
    *where = edges.empty() ? nullptr : edges[0];
    for (TreeNode* x : edges) {
        // The arrays of passed edges stay until the pool has too few left
        // for this edge and its join; then every array is recomputed on
        // demand from this edge on (a tree of fewer tips than the data set
        // never needs more than the pool holds).
        if (claPoolAvailable(group) < arraysForEdge(x) + kJoinArrays) releaseAllCLAs(tree, group);
        if (updateCLforEdge(x, group) < 0) {
            releaseAllCLAs(tree, group);
            return 1;
        }
        const double s = calcLScoreWith3EdgeOpt(tip, x, spare);
        if (stopped()) {
            releaseAllCLAs(tree, group);
            return 2;
        }
        if (s < best) {
            best = s;
            *where = x;
        }
    }
    releaseAllCLAs(tree, group);
    return 0;
}

} // namespace

int likelihoodFastStepwise(DistSearch* ds, const int32_t* order) {
    const uint32_t n = ds->n;
    ActiveML* run = getActiveML();
    if (!prepared() || run == nullptr || gScoringTree->maxTips < n) return 1;
    Tree* tree = gScoringTree;
    Tree* const previous = run->tree;
    setActiveTreeForML(run, tree);
    auto finish = [&](int result) {
        resetCLAs(getActiveMLGroup(), tree, true);
        setActiveTreeForML(run, previous);
        return result;
    };
    make3Tree(tree, n, order[0], order[1], order[2]);
    setTraversalSeq(tree);
    calcTreeLikelihood(tree, kNone);
    if (stopped()) return finish(2);
    int32_t spare = int32_t(n) + 1;
    const double minLen = getMinMLBranchLen();
    for (uint32_t k = 3; k < n; ++k) {
        // The branch lengths of the tree so far get one improvement (those
        // of the first three taxa are optimal already).
        if (k > 3)
            improveBranchLens(tree);
        else
            buildVisitSequence(tree);
        if (stopped()) return finish(2);
        TreeNode* tip = nodeByNumber(tree, order[k]);
        TreeNode* w = nodeByNumber(tree, spare);
        TreeNode* x = nullptr;
        if (const int r = bestJoin(tree, tip, w, &x); r != 0) return finish(r);
        const double len = x->brlen;
        binConnectLeaf(tip, x, w);
        x->brlen = w->brlen = std::max(len / 2.0, minLen);
        tip->brlen = std::max(ml.initArbBrLen, minLen);
        ++spare;
    }
    setTraversalSeq(tree);
    if (distSearchFromTree(ds, tree) != 0) return finish(errorMsg(0, "Stepwise addition lost a taxon."));
    return finish(0);
}
