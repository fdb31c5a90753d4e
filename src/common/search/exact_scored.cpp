#include "src/common/search/exact_scored.h"

#include <algorithm>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Progress added by each finished join of levels 0 to 3 (945 in all).
constexpr uint32_t kLevelInc945[4] = {315, 63, 9, 1};

struct ScoredWalk {
    DataInfo* data = nullptr;
    ExactSearchParams prm{};
    ExactScoreFn score = nullptr;
    void* scoreContext = nullptr;
    // The working tree as an adjacency table (tips 0..n-1, internal nodes
    // n..2n-3) and the tree it is built into for scoring, held at taxon 0.
    DistSearch* ds = nullptr;
    TreeBuf* tb = nullptr;
    uint32_t n = 0;
    // Joins are tested against a positive constraint at every level (a
    // partial tree that breaks it cannot grow into one that keeps it); a
    // convexity constraint and a converse one judge only complete trees.
    bool conPartial = false;
    std::vector<std::vector<int32_t>> lvEdges; // per level: node, parent of each edge
    std::vector<int32_t> stack;
    double upperBound = kNoScore, bestScore = kNoScore, worstScore = -kNoScore;
    bool overflow = false, scoreFailed = false;
    uint32_t nEval = 0, progress = 0;

    int32_t* nb(int32_t v) { return ds->adj.data() + 3 * v; }
    // a is worse than the bound b beyond the scores' tolerance.
    bool exceeds(double a, double b) const { return b < kNoScore && better(b, a); }
    bool better(double a, double b) const {
        return prm.scoreBetter != nullptr ? prm.scoreBetter(a, b) : distScoreBetter(a, b);
    }
};

// The edges of the current tree in preorder from taxon 0, each as its lower
// node and that node's parent.
void listEdges(ScoredWalk& w, std::vector<int32_t>& edges) {
    edges.clear();
    w.stack.clear();
    w.stack.push_back(w.nb(0)[0]);
    w.stack.push_back(0);
    while (!w.stack.empty()) {
        const int32_t p = w.stack.back();
        w.stack.pop_back();
        const int32_t v = w.stack.back();
        w.stack.pop_back();
        edges.push_back(v);
        edges.push_back(p);
        if (uint32_t(v) < w.n) continue;
        const int32_t* a = w.nb(v);
        for (int k = 2; k >= 0; k--)
            if (a[k] >= 0 && a[k] != p) {
                w.stack.push_back(a[k]);
                w.stack.push_back(v);
            }
    }
}

// Whether the tree built into ds->tree may be kept going (partial) or
// kept (complete) under the constraint.
bool admitted(ScoredWalk& w, bool complete) {
    if (w.prm.constraint == nullptr) return true;
    if (!complete && !w.conPartial) return true;
    return treeSatisfiesConstraint(w.ds->tree, w.data, w.prm.constraint, complete && w.prm.converse);
}

// A complete tree of score S, built into ds->tree.  0 go on, 1 error, 3
// buffer full under keep.
int evaluate(ScoredWalk& w, double S) {
    if (countCompleteTree(w.prm, &w.nEval, &w.worstScore, S) != 0) return 1;
    if (w.exceeds(S, w.upperBound)) return 0;
    // Real-valued scores: every tree as good as the best (within the
    // tolerance) is kept, whatever mulTrees says.
    const bool better = w.bestScore >= kNoScore || w.better(S, w.bestScore);
    if (better) {
        w.bestScore = S;
        if (!w.prm.keep) {
            setNumTreesToZero(w.tb);
            w.upperBound = S;
        }
    }
    if (w.prm.bandb && w.prm.countOnly) return 0;
    // The fit left its branch lengths on the tree: the collapse rule reads
    // them.
    return storeExactTree(w.ds->tree, w.data, w.prm, &w.overflow);
}

// One level: leaf level+3 joins every edge in turn.  0 go on, 1 error, 2
// stopped, 3 buffer full.
int traverse(ScoredWalk& w, uint32_t level) {
    const int32_t x = int32_t(level + 3);
    const bool last = uint32_t(x) + 1 == w.n;
    const bool bandb = w.prm.bandb;
    std::vector<int32_t>& edges = w.lvEdges[level];
    listEdges(w, edges);
    const size_t nEdges = edges.size() / 2;
    const uint32_t progressBase = w.progress;
    if (getAbortedStatus() != 0) return 2;
    for (size_t i = 0; i < nEdges; i++) {
        if (level < 4) w.progress = progressBase + uint32_t(i) * kLevelInc945[level];
        const int32_t v = edges[2 * i], p = edges[2 * i + 1];
        distSearchJoinTip(w.ds, x, v, p);
        int r = 0;
        const bool built = bandb || last || w.conPartial;
        if (built) distSearchToTree(w.ds);
        if (!built || admitted(w, last)) {
            if (bandb || last) {
                const double S =
                    w.score(w.scoreContext, w.ds->tree, bandb && !w.prm.countOnly ? w.upperBound : kNoScore);
                if (getAbortedStatus() != 0) {
                    distSearchRemoveTip(w.ds, x);
                    return 2;
                }
                if (S >= kNoScore) {
                    w.scoreFailed = true;
                    r = 1;
                } else if (bandb && w.exceeds(S, w.upperBound)) {
                    r = 0;
                } else {
                    r = last ? evaluate(w, S) : traverse(w, level + 1);
                }
            } else {
                r = traverse(w, level + 1);
            }
        }
        distSearchRemoveTip(w.ds, x);
        if (r > 0) return r;
        if (level < 4) w.progress = progressBase + uint32_t(i + 1) * kLevelInc945[level];
        if (w.prm.onStatus != nullptr && searchStatusDue())
            w.prm.onStatus(w.prm.statusContext,
                           ExactSearchStatus{w.progress, w.nEval, w.upperBound, w.bestScore, false});
        if (getAbortedStatus() != 0) return 2;
    }
    return 0;
}

} // namespace

int runScoredExactSearch(DataInfo* data, const ExactSearchParams& params, ExactScoreFn score,
                         void* scoreContext, ExactSearchOutcome* outcome, bool* scoreFailed) {
    *outcome =
        ExactSearchOutcome{1, kNoScore, -kNoScore, kNoScore, params.upperBound, 0, false, false, {0, 1, 2}};
    *scoreFailed = false;
    ScoredWalk w;
    w.data = data;
    w.prm = params;
    w.score = score;
    w.scoreContext = scoreContext;
    w.n = data->nActive;
    w.tb = getMainTreeBuffer(data);
    if (w.n < 4 || w.tb == nullptr) return 1;
    w.ds = createDistSearch(nullptr, w.n, data->ntax);
    if (w.ds == nullptr) return 1;
    try {
        w.lvEdges.assign(w.n - 3, {});
        for (auto& e : w.lvEdges)
            e.reserve(4 * size_t(w.n));
        w.stack.reserve(4 * size_t(w.n));
    } catch (...) {
        destroyDistSearch(w.ds);
        return 1;
    }
    w.conPartial =
        params.constraint != nullptr && !params.converse && params.constraint->type != kConConvexity;
    w.upperBound = params.upperBound;
    setNumTreesToZero(w.tb);
    // The starting tree (0, 1, 2) around the first internal node.
    const int32_t center = int32_t(w.n);
    int32_t* c = w.nb(center);
    for (int32_t t = 0; t < 3; t++) {
        c[t] = t;
        w.nb(t)[0] = center;
    }
    w.ds->tipsOn = 3;
    w.ds->rootTip = 0;
    const int r = traverse(w, 0);
    destroyDistSearch(w.ds);
    *scoreFailed = w.scoreFailed;
    outcome->result = r;
    outcome->best = w.bestScore;
    outcome->worst = w.worstScore;
    outcome->upperBound = w.upperBound;
    outcome->evaluated = w.nEval;
    outcome->overflow = w.overflow;
    return r;
}
