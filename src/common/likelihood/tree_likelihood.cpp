#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/likelihood/length_pass_rejection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_pair_distance.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/minimize.h"

namespace {

// Newton iterations per edge and pass.
constexpr int kMaxNewtonIters = 10;
// A pass that makes -lnL worse by less than this ends the passes with the
// previous lengths; a worse pass continues.
constexpr double kPassWorseLimit = 0.001;
// The per-edge gradient tolerance starts here and tightens pass by pass to
// the largest gradient of the previous pass, never below kNewtonTolFloor.
constexpr double kNewtonTolStart = 100.0;
constexpr double kNewtonTolFloor = 1e-6;
// Per-edge tolerance and cycles of the three-edge score.
constexpr double kThreeEdgeTol = 0.001;
constexpr int kThreeEdgeCycles = 3;
// Length of the new tip's edge when the three-edge score starts.
constexpr double kThreeEdgeTipLen = 0.05;
// Brent: the growth limit of the bracketing step.
constexpr double kBrentGrowthLimit = 10.0;

// The edge-record slots that keep the standard error and the zero-length
// delta of a branch (they move with the edge on rerooting).
constexpr int kSlotStdErr = 0;
constexpr int kSlotZeroLenDelta = 1;

// The visit order of the current tree: per node record its key and its
// children in visit order; and the sequence itself.
struct VisitOrder {
    const Tree* tree = nullptr;
    std::vector<int32_t> sortKey;
    std::vector<TreeNode*> visitChild, visitSibling;
    std::vector<TreeNode*> seq;
};
VisitOrder gVisit;

bool gNeedStdErr = false;
// The last calcLikeForModelGroup ran to its end (lastTreeScoreComplete).
bool gLastScoreComplete = false;
int g_didZeroLenTest = 0;
uint32_t g_numLikeFxnEvals = 0;
// Passes of the branch-length optimisation of the last calcTreeLikelihood.
uint32_t gLastTreePasses = 0;
// setLengthPassRejection: 0, or the times a pass's gain is taken.
double gRejectionTimes = 0.0;
// setNearBranchPass.
const std::vector<uint8_t>* gNearBranches = nullptr;
double gNearTimes = 0.0;
double gNearScore = 0.0;

size_t rec(const TreeNode* v) {
    return size_t(v - gVisit.tree->nodes);
}

ActiveML* run() {
    return getActiveML();
}

double minBrLen() {
    return run() != nullptr ? run()->minBrLen : 1e-8;
}

double maxBrLen() {
    return run() != nullptr ? run()->maxBrLen : 10.0;
}

bool flagOn(uint32_t bit) {
    return run() != nullptr && (run()->flags & bit) != 0;
}

bool loggingIters() {
    return flagOn(kAMLLogIter);
}

// The interrupt protocol: true when the work is to stop.  Inside a long
// operation the user is asked first; declining clears the flag.
bool stopRequested() {
    if (!getAbortedStatus()) return false;
    return confirmAbortRequest();
}

// The unrooted evaluation as a score: zero likelihood (the evaluator's -2)
// becomes kLScoreZeroLike.
double edgeScore(TreeNode* node, ModelGroup* group) {
    const double s = evalLikeUnrooted(node, group);
    return s == -2.0 ? kLScoreZeroLike : s;
}

void printScore(double L) {
    if (L >= kLScoreZeroLike)
        myprintf("Infinite");
    else
        myprintf("%.8f", L);
}

// Saved branch lengths, in visit order.
void saveLengths(std::vector<double>& saved) {
    saved.clear();
    for (TreeNode* v : gVisit.seq)
        saved.push_back(v->brlen);
}

void restoreLengths(const std::vector<double>& saved) {
    for (size_t i = 0; i < gVisit.seq.size() && i < saved.size(); ++i)
        gVisit.seq[i]->brlen = saved[i];
}

bool hasGrandparent(const TreeNode* v) {
    return v->anc != nullptr && v->anc->anc != nullptr;
}

void returnSlot(void** slot, ModelGroup* group) {
    returnCLAtoPool(slot, group);
}

// Both slots of every node in the subtree of r (r excluded).
void releaseInsideSubtree(TreeNode* r, ModelGroup* group) {
    std::vector<TreeNode*> stack;
    for (TreeNode* c = r->firstChild; c != nullptr; c = c->nextSib)
        stack.push_back(c);
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        returnSlot(&v->downCLA, group);
        returnSlot(&v->upCLA, group);
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back(c);
    }
}

// An earlier sibling r of a finished child: its down array, with
// wholeSubtrees both slots inside its subtree, and its up array.
void releaseEarlierSibling(TreeNode* r, ModelGroup* group, bool wholeSubtrees) {
    if (r->firstChild != nullptr) returnSlot(&r->downCLA, group);
    if (wholeSubtrees) releaseInsideSubtree(r, group);
    returnSlot(&r->upCLA, group);
}

bool isLastVisitChild(const TreeNode* n) {
    return gVisit.visitSibling[rec(n)] == nullptr;
}

} // namespace

void releasePreorderCLAs(ModelGroup* group, TreeNode* n, bool wholeSubtrees) {
    TreeNode* p = n->anc;
    if (n->firstChild != nullptr)
        returnSlot(&n->downCLA, group);
    else if (p != nullptr && p->anc != nullptr)
        returnSlot(&n->upCLA, group);
    if (p == nullptr || p->anc == nullptr || !isLastVisitChild(n)) return;
    for (TreeNode* r = gVisit.visitChild[rec(p)]; r != nullptr && r != n; r = gVisit.visitSibling[rec(r)])
        releaseEarlierSibling(r, group, wholeSubtrees);
    if (p->anc->anc == nullptr) return;
    returnSlot(&p->upCLA, group);
    if (!wholeSubtrees) return;
    for (TreeNode* cur = p; isLastVisitChild(cur) && hasGrandparent(cur); cur = cur->anc) {
        TreeNode* q = cur->anc;
        returnSlot(&cur->upCLA, group);
        for (TreeNode* r = gVisit.visitChild[rec(q)]; r != nullptr && r != cur;
             r = gVisit.visitSibling[rec(r)])
            releaseEarlierSibling(r, group, true);
    }
}

namespace {

// After x's branch was optimised in a pass over the visit sequence.  The
// arrays that depend on a branch still to change in this pass go back to the
// pool: x's down array (its children come next) or a tip's up array, and the
// parent's up array once its last child has its own.  The down arrays of
// finished subtrees are kept; a down array that went back is computed again
// from its children's only when something asks for it: the up array of a
// later sibling in this pass, or the next pass.  So no array is computed
// twice in a pass (one up array per branch and at most one down array per
// fork), and the last pass computes no down array that only a next pass
// would read.  Every node holds at most one array at a time (a fork of the
// current path its up array, any other fork its down array), so at most
// ntax - 1 are in use.
void releasePassCLAs(ModelGroup* group, TreeNode* x) {
    TreeNode* p = x->anc;
    if (x->firstChild != nullptr)
        returnSlot(&x->downCLA, group);
    else if (hasGrandparent(x))
        returnSlot(&x->upCLA, group);
    if (p != nullptr && isLastVisitChild(x) && hasGrandparent(p)) returnSlot(&p->upCLA, group);
}

// ---- one edge ------------------------------------------------------------------------------------------

struct EdgeResult {
    double delta;  // |gradient| of the last Newton step, 0 when the step was a fallback
    double score;  // Brent: the minimum found; Newton: unused
    bool stopped;  // the user stopped
    bool spectral; // Newton: the steps used the edge's spectral form (still prepared)
};

// Newton iterations on node's length with the arrays at both ends in place.
EdgeResult newtonOnEdge(TreeNode* x, ModelGroup* group, double tol) {
    const bool logScale = flagOn(kAMLTransformBrlens);
    const bool tipLike = isTipLikeNode(x);
    EdgeResult out{0.0, 0.0, false, false};
    double prevDelta = 0.0;
    EvalResult firstEval{};
    const bool spectral = prepareEdgeSpectrum(x, group, &firstEval);
    out.spectral = spectral;
    for (int iter = 0; iter < kMaxNewtonIters; ++iter) {
        const double t = x->brlen;
        const EvalResult d = !spectral   ? evaluateDerivatives(x, group, true)
                             : iter == 0 ? firstEval
                                         : evaluateEdgeSpectrum(6);
        if (stopRequested()) {
            out.stopped = true;
            return out;
        }
        double g = d.negDeriv1, h = d.negDeriv2;
        if (g == DBL_MAX) {
            out.delta = 0.0;
            break;
        }
        if (logScale && t > 0.0) {
            // Coordinates y = ln t: dy = t dt.
            h = h * t * t + g * t;
            g = g * t;
        }
        if (h < 0.0) {
            // Not a minimum along t: move by halving or doubling.
            x->brlen = g > 0.0 ? std::max(t / 2.0, minBrLen()) : std::min(2.0 * t, maxBrLen());
            out.delta = 0.0;
            break;
        }
        if (h == 0.0) {
            out.delta = 0.0;
            break;
        }
        double next = logScale && t > 0.0 ? std::exp(std::log(t) - g / h) : t - g / h;
        const double delta = std::fabs(g);
        if (iter > 0 && delta > prevDelta) {
            // The step made the gradient grow: undo it (keeps the larger delta).
            out.delta = delta;
            break;
        }
        out.delta = delta;
        if (next < 0.0) {
            next = t / 2.0;
            if (tipLike) next = std::max(next, minBrLen());
            x->brlen = next;
            out.delta = 0.0;
            break;
        }
        if (next > maxBrLen()) {
            // Capped at the run's upper bound (not at a fixed larger value).
            x->brlen = maxBrLen();
            break;
        }
        x->brlen = next;
        if (delta < tol) break;
        prevDelta = delta;
    }
    return out;
}

EdgeResult brentOnEdge(TreeNode* x, ModelGroup* group) {
    const ActiveML* r = run();
    BranchLenObjective obj{group, x};
    double t = x->brlen;
    // Bracketing from two equal points cannot start: a zero length starts
    // from the smallest length instead.
    if (t <= 0.0) t = minBrLen();
    double xmin = t;
    const double best = minimizeBrent1D(t, 1.01 * t, r->brentEpsilon, r->brentTol, kBrentGrowthLimit,
                                        calcLForThisBranchLen, &obj, &xmin);
    EdgeResult out{0.0, best, false, false};
    if (best == 0.0 && getAbortedStatus() && stopRequested()) {
        out.stopped = true;
        return out;
    }
    if (best >= kLScoreNotScored) {
        // The bracketing failed: the length found last stays.
        out.score = edgeScore(x, group);
        return out;
    }
    double len = xmin;
    calcLForThisBranchLen(&len, &obj);
    return out;
}

bool usingBrent() {
    return run() != nullptr && run()->brLenOptimizer == 1;
}

// ---- starting lengths -----------------------------------------------------------------------------------

// The distances the least-squares starting lengths are fitted to, kept for
// the run: maximum-likelihood distances under the run's model with
// `mlDistforLS`, else p distances under conditioning on variability, else
// Jukes-Cantor distances.
struct StartDistances {
    bool valid = false;
    uint32_t type = 0;
    uint64_t generation = 0; // counts the computations of the distances
} gStartDists;

// The least-squares record of the starting distances, kept from one tree to
// the next: making one takes memory and work in the square of the taxa (the
// pair weights, the normal matrix, the fit statistics over every pair), which
// runs that score many small trees (every quartet of the data) would pay for
// each tree.  Made again when the distances are computed again or the
// distance settings it was made under change.
struct StartLS {
    LSData* ls = nullptr;
    double** matrix = nullptr;
    uint32_t ntax = 0;
    uint64_t generation = 0;
    int32_t objective = 0;
    int32_t negBrLen = 0;
} gStartLS;

LSData* startLSData(DataInfo* data) {
    StartLS& c = gStartLS;
    if (c.ls != nullptr && c.matrix == gDistancesForML->matrix && c.ntax == data->nActive &&
        c.generation == gStartDists.generation && c.objective == dist.objective &&
        c.negBrLen == dist.negBrLen)
        return c.ls;
    c.ls = destroyLSData(c.ls);
    LSData* ls = createLSData(gDistancesForML->matrix, nullptr, nullptr, data->nActive, true);
    if (ls == nullptr) return nullptr;
    if (prepLS(ls, false, false) != 0) {
        destroyLSData(ls);
        return nullptr;
    }
    c.ls = ls;
    c.matrix = gDistancesForML->matrix;
    c.ntax = data->nActive;
    c.generation = gStartDists.generation;
    c.objective = dist.objective;
    c.negBrLen = dist.negBrLen;
    return ls;
}

int startDistances(DataInfo* data, const ModelGroup* group) {
    const uint32_t type = ml.mlDistforLS ? kDistML : group->condOnVar ? kDistP : kDistJC;
    if (gStartDists.valid && gStartDists.type == type && gDistancesForML != nullptr &&
        gDistancesForML->ntax == data->nActive)
        return 0;
    gStartDists.valid = false;
    int result = 0;
    if (type == kDistML) {
        // Each pair under the run's own model and patterns.
        DMatrix* dm = checkDMatrixAlloc(&gDistancesForML, data->nActive);
        if (dm == nullptr) return 1;
        pushStatusText(false, "Calculating maximum-likelihood distances...");
        result = fillMLDistances(data, true, dm);
        popStatusText();
        if (result != 0) return result;
        dm->type = kDistML;
        if ((dm->nNoData + dm->nUndefined > 0 || dm->maxDist <= 0.0) &&
            doUndefinedDistances(dm, data, true) != 0)
            return 1;
    } else {
        // The validity of the distance commands' matrix stays as it was.
        const bool distancesValid = areDistancesValid();
        result = calcDistanceMatrix(data, type, true, true, true, nullptr, &gDistancesForML);
        setDistancesValid(distancesValid);
        if (result != 0) return result;
    }
    gStartDists = StartDistances{true, type, gStartDists.generation + 1};
    return 0;
}

// Least-squares lengths of the tree for the starting distances (the
// distance settings' fit); 0, or non-zero when they could not be had.
int lsStartingLengths(Tree* tree, const ModelGroup* group) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (const int r = startDistances(data, group); r != 0) return r;
    LSData* ls = startLSData(data);
    if (ls == nullptr) return 1;
    const double score = calcDistanceFitForTree(ls, tree, kLScoreNotScored, true);
    return score >= kLScoreNotScored || getAbortedStatus() ? 1 : 0;
}

void setStartingLengths(Tree* tree, ModelGroup* group, bool* aborted) {
    ActiveML* r = run();
    int method = r->brLenMethod;
    if (method == 3) return; // keep the tree's lengths
    if (method == kInitBrLenLS) {
        if (lsStartingLengths(tree, group) != 0) {
            *aborted = getAbortedStatus() != 0;
            if (*aborted) return;
            // No least-squares fit: the parsimony approximation instead.
            method = kInitBrLenParsfit;
        }
    }
    if (method == kInitBrLenParsfit) {
        if (getParsApprox(group) == nullptr && allocInitParsApprox(group, tree) != 0) {
            method = kInitBrLenArbitrary;
        } else if (calcParsApprox(tree, group, false, true, true) != 0) {
            *aborted = getAbortedStatus() != 0;
            if (*aborted) return;
            method = kInitBrLenArbitrary;
        }
    }
    for (TreeNode* v : gVisit.seq) {
        if (method == kInitBrLenArbitrary)
            // A length outside the bounds of the optimisation would stay
            // there: the Newton steps are clamped to the bounds.
            v->brlen = std::clamp(r->arbBrLen, r->minBrLen, r->maxBrLen);
        else if (isTipLikeNode(v))
            v->brlen = std::max(v->brlen, r->minBrLen);
        else if (v->brlen < 0.0)
            v->brlen = 0.0;
    }
}

void checkFixedLengths(Tree* tree) {
    (void)tree;
    const double lo = minBrLen();
    bool tipNoted = false, internalNoted = false;
    for (TreeNode* v : gVisit.seq) {
        if (isTipLikeNode(v)) {
            if (v->brlen < lo) {
                v->brlen = lo;
                if (!tipNoted)
                    myprintf("\n  NOTE: \bOne or more terminal branch lengths < %g reset to %g\n", lo, lo);
                tipNoted = true;
            }
        } else if (v->brlen < 0.0) {
            v->brlen = 0.0;
            if (!internalNoted) myprintf("\n  NOTE: \bOne or more internal branch lengths < 0 reset to 0\n");
            internalNoted = true;
        }
    }
}

// ---- rooted trees -----------------------------------------------------------------------------------

// The links and edge records of a rooted tree, kept while it is scored in
// unrooted form.
struct RootedSnapshot {
    std::vector<TreeNode*> firstChild, nextSib, anc;
    std::vector<std::vector<char>> edge;
    TreeNode* root = nullptr;
    TreeNode* basal = nullptr;
    TreeNode* basalKids[2] = {nullptr, nullptr};
    uint32_t flags = 0;
};

void takeSnapshot(Tree* tree, RootedSnapshot* s) {
    const uint32_t n = tree->capacityNodes;
    s->firstChild.resize(n);
    s->nextSib.resize(n);
    s->anc.resize(n);
    s->edge.assign(n, std::vector<char>(kEdgeRecordSize));
    for (uint32_t i = 0; i < n; ++i) {
        TreeNode* v = &tree->nodes[i];
        s->firstChild[i] = v->firstChild;
        s->nextSib[i] = v->nextSib;
        s->anc[i] = v->anc;
        std::memcpy(s->edge[i].data(), reinterpret_cast<char*>(v) + kEdgeRecordOffset, kEdgeRecordSize);
    }
    s->root = tree->root;
    s->flags = tree->flags;
    s->basal = tree->root->firstChild;
    if (s->basal != nullptr && s->basal->firstChild != nullptr && s->basal->firstChild->nextSib != nullptr &&
        s->basal->firstChild->nextSib->nextSib == nullptr) {
        s->basalKids[0] = s->basal->firstChild;
        s->basalKids[1] = s->basal->firstChild->nextSib;
    }
}

struct EdgeValues {
    double brlen = 0.0, stdErr = -1.0, zeroDelta = 0.0;
    bool set = false;
};

EdgeValues valuesOf(const TreeNode* v) {
    return EdgeValues{v->brlen, v->edgeData[kSlotStdErr].real, v->edgeData[kSlotZeroLenDelta].real, true};
}

// Re-roots the tree as the snapshot had it, carrying the lengths (unless
// fixed), standard errors and zero-length deltas of the unrooted form.
void restoreRooted(Tree* tree, const RootedSnapshot& s, bool fixedLengths) {
    const uint32_t n = tree->capacityNodes;
    std::vector<EdgeValues> vals(n);
    TreeNode* const* anc = s.anc.data();
    for (uint32_t i = 0; i < n; ++i) {
        TreeNode* v = &tree->nodes[i];
        TreeNode* pv = anc[i];
        if (pv == nullptr || pv == s.root) continue;
        if (v->anc == pv)
            vals[i] = valuesOf(v);
        else if (pv->anc == v)
            vals[i] = valuesOf(pv);
    }
    if (s.basalKids[0] != nullptr) {
        TreeNode* a = s.basalKids[0];
        TreeNode* b = s.basalKids[1];
        TreeNode* child = a->anc == b ? a : b;
        TreeNode* parent = child == a ? b : a;
        const EdgeValues joined = valuesOf(child);
        double partChild = joined.brlen / 2.0, partParent = joined.brlen / 2.0;
        if (!fixedLengths) distributeBasalBranchLength(joined.brlen, child, parent, &partChild, &partParent);
        vals[rec(child)] = EdgeValues{partChild, joined.stdErr, joined.zeroDelta, true};
        vals[rec(parent)] = EdgeValues{partParent, joined.stdErr, joined.zeroDelta, true};
    }
    for (uint32_t i = 0; i < n; ++i) {
        TreeNode* v = &tree->nodes[i];
        v->firstChild = s.firstChild[i];
        v->nextSib = s.nextSib[i];
        v->anc = s.anc[i];
        std::memcpy(reinterpret_cast<char*>(v) + kEdgeRecordOffset, s.edge[i].data(), kEdgeRecordSize);
        if (vals[i].set) {
            if (!fixedLengths) v->brlen = vals[i].brlen;
            v->edgeData[kSlotStdErr].real = vals[i].stdErr;
            v->edgeData[kSlotZeroLenDelta].real = vals[i].zeroDelta;
        }
    }
    if (s.basal != nullptr && !fixedLengths) s.basal->brlen = 0.0;
    tree->root = s.root;
    tree->flags = s.flags & ~TREE_SEQ_VALID;
    setTraversalSeq(tree);
    repointSetRecords(tree);
}

// ---- standard errors and the zero-length test ----------------------------------------------------------

void zeroLengthTest(Tree* tree, ModelGroup* group, double optimal, int mode) {
    const bool full = mode == kZeroLenFull && !usingFixedMLBranchLengths();
    std::vector<double> saved;
    for (TreeNode* x : gVisit.seq) {
        double l0;
        if (!full) {
            const double t = x->brlen;
            x->brlen = 0.0;
            updateCLforEdge(x, group);
            l0 = edgeScore(x, group);
            x->brlen = t;
            releasePreorderCLAs(group, x, false);
        } else {
            releaseAllCLAs(tree, group);
            saveLengths(saved);
            TreeNode* p = x->anc;
            // The length taken from x's branch goes to the branches that meet
            // it: x's children and, on the parent's side, x's siblings and the
            // parent's branch.  A tip has no children: its share goes to the
            // parent's side alone.
            std::vector<TreeNode*> lower, upper;
            for (TreeNode* c = x->firstChild; c != nullptr; c = c->nextSib)
                lower.push_back(c);
            if (hasGrandparent(x)) {
                for (TreeNode* c = p->firstChild; c != nullptr; c = c->nextSib)
                    upper.push_back(c);
                upper.push_back(p);
            }
            if (!lower.empty()) {
                const double d = x->brlen / double(lower.size());
                for (TreeNode* c : lower)
                    c->brlen += d;
                for (TreeNode* c : upper)
                    c->brlen += d;
            } else if (upper.size() > 1) {
                const double d = x->brlen / double(upper.size() - 1);
                for (TreeNode* c : upper)
                    if (c != x) c->brlen += d;
            }
            l0 = optimizeBranchLensOneDim(tree, group, kLScoreNotScored, optimal, x->number, nullptr, nullptr,
                                          nullptr, nullptr);
            restoreLengths(saved);
            releaseAllCLAs(tree, group);
        }
        x->edgeData[kSlotZeroLenDelta].real = l0 - optimal;
        if (getAbortedStatus() && stopRequested()) break;
    }
    releaseAllCLAs(tree, group);
}

void computeStdErrs(Tree* tree, ModelGroup* group, double optimal) {
    if (ml.zeroLenTest == kZeroLenFull || ml.zeroLenTest == kZeroLenCrude) {
        zeroLengthTest(tree, group, optimal, ml.zeroLenTest);
        g_didZeroLenTest = ml.zeroLenTest;
    }
    releaseAllCLAs(tree, group);
    for (TreeNode* x : gVisit.seq) {
        updateCLforEdge(x, group);
        const EvalResult d = evaluateDerivatives(x, group, true);
        const double d2lnL = -d.negDeriv2;
        x->edgeData[kSlotStdErr].real =
            d.negDeriv1 != DBL_MAX && d2lnL < -1e-200 ? std::sqrt(-1.0 / d2lnL) : -1.0;
        releasePreorderCLAs(group, x, false);
        if (getAbortedStatus() && stopRequested()) break;
    }
    releaseAllCLAs(tree, group);
}

void recGetVisitSeq(TreeNode* v) {
    gVisit.seq.push_back(v);
    for (TreeNode* c = gVisit.visitChild[rec(v)]; c != nullptr; c = gVisit.visitSibling[rec(c)])
        recGetVisitSeq(c);
}

} // namespace

// ---- the visit order ------------------------------------------------------------------------------------

void buildVisitSequence(Tree* tree) {
    setTraversalSeq(tree);
    gVisit.tree = tree;
    const size_t n = tree->capacityNodes;
    gVisit.sortKey.assign(n, INT32_MAX);
    gVisit.visitChild.assign(n, nullptr);
    gVisit.visitSibling.assign(n, nullptr);
    gVisit.seq.clear();
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        if (v->firstChild == nullptr) {
            gVisit.sortKey[rec(v)] = v->number;
            continue;
        }
        // Insertion sort of the children by key, linked through visitSibling.
        TreeNode* head = nullptr;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const int32_t key = gVisit.sortKey[rec(c)];
            TreeNode** at = &head;
            while (*at != nullptr && gVisit.sortKey[rec(*at)] <= key)
                at = &gVisit.visitSibling[rec(*at)];
            gVisit.visitSibling[rec(c)] = *at;
            *at = c;
        }
        gVisit.visitChild[rec(v)] = head;
        gVisit.sortKey[rec(v)] = gVisit.sortKey[rec(head)];
    }
    TreeNode* basal = tree->root->firstChild;
    if (basal == nullptr) return;
    gVisit.visitChild[rec(tree->root)] = basal;
    gVisit.visitSibling[rec(basal)] = nullptr;
    recGetVisitSeq(basal);
}

const TreeNode* const* visitSequence(uint32_t* count) {
    *count = uint32_t(gVisit.seq.size());
    return gVisit.seq.data();
}

// ---- scoring -----------------------------------------------------------------------------------------

double calcLForCurBranchLens(Tree* tree, bool keepCLAs) {
    ModelGroup* group = getActiveMLGroup();
    if (!keepCLAs) {
        setTraversalSeq(tree);
        resetCLAs(group, tree, false);
    }
    TreeNode* basal = tree->root->firstChild;
    updateCLforEdge(basal, group);
    // A tree held at the special root (a clock tree) is evaluated there.
    const bool rooted = tree->root->number < 0 && !doingMLdistances();
    const double score = rooted ? evalLikeRooted(basal, group) : edgeScore(basal, group);
    if (!keepCLAs) releaseAllCLAs(tree, group);
    if (stopRequested()) {
        releaseAllCLAs(tree, group);
        return 0.0;
    }
    ++g_numLikeFxnEvals;
    return score;
}

double calcLForThisBranchLen(double* brlen, void* data) {
    auto* obj = static_cast<BranchLenObjective*>(data);
    const double lo = isTipLikeNode(obj->node) ? minBrLen() : 0.0;
    if (*brlen < lo) *brlen = lo;
    obj->node->brlen = *brlen;
    return edgeScore(obj->node, obj->group);
}

namespace {

// Before the branch of x is optimised out of the visit order: only the
// arrays the edge reads stay, each still valid once x's branch changes.  A
// down array holds the branches below its node, an up array (at the
// parent of its node) every branch outside its node's subtree but the
// node's own.  So the down arrays of x's ancestors go (they hold x's
// branch), and the up arrays of every node but x and its ancestors (they
// hold it too, and the edge does not read them): what stays is at most one
// array per node, as a pass in visit order holds.
void releaseBeforeBranchOf(Tree* tree, ModelGroup* group, TreeNode* x, std::vector<uint8_t>& onPath) {
    onPath.assign(tree->capacityNodes, 0);
    for (TreeNode* a = x; a != nullptr; a = a->anc)
        onPath[size_t(a - tree->nodes)] = 1;
    for (TreeNode* a = x->anc; a != nullptr; a = a->anc)
        returnSlot(&a->downCLA, group);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next)
        if (!onPath[size_t(v - tree->nodes)]) returnSlot(&v->upCLA, group);
}

// Whether the Newton steps on a tip's edge may read its up array unscaled
// (setUnscaledTipUpArrays): without invariable sites or conditioning on
// variability their derivatives do not read the rescalers.
bool unscaledTipsServe(const ModelGroup* group) {
    return rescalingCLs() && !group->hasInvarSites && !group->condOnVar;
}

// One Newton pass over the branches marked near (setNearBranchPass), in
// visit order, from the arrays in place.  The score at the last of them;
// 0 when the user stopped; kLScoreNotScored after a failure or with no
// branch marked.  Leaves no array in use.
double nearBranchPass(Tree* tree, ModelGroup* group) {
    const std::vector<uint8_t>& near = *gNearBranches;
    size_t lastNear = gVisit.seq.size();
    for (size_t i = 0; i < gVisit.seq.size(); ++i)
        if (rec(gVisit.seq[i]) < near.size() && near[rec(gVisit.seq[i])]) lastNear = i;
    double L = kLScoreNotScored;
    static std::vector<uint8_t> onPath;
    const bool unscaledTips = unscaledTipsServe(group);
    for (size_t i = 0; i <= lastNear && lastNear < gVisit.seq.size(); ++i) {
        TreeNode* x = gVisit.seq[i];
        if (rec(x) >= near.size() || !near[rec(x)]) continue;
        releaseBeforeBranchOf(tree, group, x, onPath);
        setUnscaledTipUpArrays(unscaledTips && i != lastNear);
        const int updated = updateCLforEdgeQueued(x, group);
        setUnscaledTipUpArrays(false);
        if (updated < 0) {
            L = kLScoreNotScored;
            break;
        }
        const EdgeResult e = newtonOnEdge(x, group, kNewtonTolStart);
        if (e.stopped) {
            L = 0.0;
            break;
        }
        if (i == lastNear) L = edgeScore(x, group);
    }
    releaseAllCLAs(tree, group);
    return L;
}

} // namespace

void setNearBranchPass(const std::vector<uint8_t>* near, double times) {
    gNearBranches = near;
    gNearTimes = times;
}

double lastNearPassScore() {
    return gNearScore;
}

double optimizeBranchLensOneDim(Tree* tree, ModelGroup* group, double target, double currentL,
                                int32_t fixedNode, uint32_t* passesOut, uint8_t* rejected1,
                                uint8_t* rejected2, double* minLenOut) {
    ActiveML* r = run();
    const bool logging = loggingIters();
    const bool brent = usingBrent();
    double prevL = currentL, L = 0.0;
    double tol = kNewtonTolStart;
    double minLen = DBL_MAX;
    uint32_t pass = 0;
    bool rejected = false;
    std::vector<double> saved;
    const int32_t maxPasses = r != nullptr ? r->maxPasses : 0;
    gNearScore = 0.0;
    if (gNearBranches != nullptr && target < kLScoreNotScored && currentL < kLScoreNotScored &&
        maxPasses > 0 && fixedNode < 0 && !brent && !logging) {
        const double nearL = nearBranchPass(tree, group);
        if (nearL == 0.0) return 0.0;

        gNearScore = nearL;
        const double gain = currentL - nearL;
        if (nearL < kLScoreNotScored && gain > -kPassWorseLimit && nearL - gain * gNearTimes > target) {
            if (passesOut != nullptr) *passesOut = 0;
            if (rejected1 != nullptr) *rejected1 = true;
            if (rejected2 != nullptr) *rejected2 = true;
            if (minLenOut != nullptr) *minLenOut = DBL_MAX;
            return nearL;
        }
    }
    // Arrays lent to a scoring (setClaLender) serve its starting score, the
    // pass over the branches near a change and the first edge of the first
    // pass over every branch: that edge asks for the down array of every
    // subtree, and no branch below any of them has changed in this pass
    // yet, so each subtree the move and the near pass left alone is the
    // tree's it comes from.  Every later edge changes a length first, and
    // the down arrays the first one made stay for their subtrees.
    struct Resume {
        ~Resume() { suspendClaLender(false); }
    } resume;
    const bool unscaledTips = unscaledTipsServe(group) && !brent;
    for (pass = 1; int32_t(pass) <= maxPasses; ++pass) {
        saveLengths(saved);
        double maxDelta = 0.0;
        minLen = DBL_MAX;
        for (size_t i = 0; i < gVisit.seq.size(); ++i) {
            TreeNode* x = gVisit.seq[i];
            const bool last = i + 1 == gVisit.seq.size();
            suspendClaLender(pass > 1 || i > 0);
            // The last fork steps wait to run in one round with the
            // preparation of the edge's Newton steps.
            setUnscaledTipUpArrays(unscaledTips && !last);
            const int updated = updateCLforEdgeQueued(x, group);
            setUnscaledTipUpArrays(false);
            if (updated < 0) {
                releaseAllCLAs(tree, group);
                return kLScoreNotScored;
            }
            double delta = 0.0;
            if (x->number == fixedNode && fixedNode >= 0) {
                x->brlen = 0.0;
                if (last) L = edgeScore(x, group);
            } else if (brent) {
                const EdgeResult e = brentOnEdge(x, group);
                if (e.stopped) {
                    releaseAllCLAs(tree, group);
                    return 0.0;
                }
                if (last) L = e.score;
            } else {
                const EdgeResult e = newtonOnEdge(x, group, tol);
                if (e.stopped) {
                    releaseAllCLAs(tree, group);
                    return 0.0;
                }
                delta = e.delta;
                if (last) L = edgeScore(x, group);
            }
            maxDelta = std::max(maxDelta, delta);
            minLen = std::min(minLen, x->brlen);
            releasePassCLAs(group, x);
        }
        ++g_numLikeFxnEvals;
        const double improvement = prevL - L;
        const bool known = prevL < kLScoreNotScored;
        if (logging) {
            myprintf("%*spass %u:", int(pass % 50) + 1, " ", pass);
            printScore(L);
            if (known) myprintf(" (delta=%.4e", improvement);
        }
        const char* status = nullptr;
        bool stop = false;
        if (improvement > -kPassWorseLimit && improvement < prevL * r->brlenToler) {
            status = "converged";
            if (improvement < 0.0) {
                L = prevL;
                restoreLengths(saved);
            }
            stop = true;
        } else if (improvement > -kPassWorseLimit && int32_t(pass) == maxPasses) {
            status = "pass-limit reached";
            stop = true;
        } else if (improvement > -kPassWorseLimit && target < kLScoreNotScored &&
                   L - improvement *
                               (gRejectionTimes > 0.0 ? gRejectionTimes : double(maxPasses - int32_t(pass))) >
                       target) {
            status = "rejected";
            rejected = true;
            stop = true;
        } else if (improvement <= -kPassWorseLimit && int32_t(pass) == maxPasses) {
            status = "pass-limit reached";
            stop = true;
        }
        if (logging) {
            if (status != nullptr) myprintf("%s%s", known ? ", " : " (", status);
            if (known || (status != nullptr && std::strcmp(status, "pass-limit reached") == 0)) myprintf(")");
            myprintf("\n");
        }
        if (stop) break;
        prevL = L;
        tol = std::max(std::min(tol, maxDelta), kNewtonTolFloor);
    }
    if (maxPasses <= 0) {
        pass = 0;
        L = 0.0;
    }
    releaseAllCLAs(tree, group);
    if (passesOut != nullptr) *passesOut = std::min<uint32_t>(pass, uint32_t(std::max(maxPasses, 0)));
    if (rejected1 != nullptr) *rejected1 = rejected;
    if (rejected2 != nullptr) *rejected2 = rejected;
    if (minLenOut != nullptr) *minLenOut = minLen;
    return L;
}

double calcLikeForModelGroup(Tree* tree, ModelGroup* group, double target) {
    ActiveML* r = run();
    const bool logging = loggingIters();
    const bool approxLimit = flagOn(kAMLApproxLimit);
    const bool approxTest = logging || approxLimit;
    group->approxLScore = kLScoreNotScored;
    gLastScoreComplete = false;
    double score0;
    const bool freeLengths = !usingFixedMLBranchLengths() && !clockModelInEffect() && !doingMLdistances();
    if (freeLengths) {
        const bool needEval = approxTest || r->maxPasses == 0;
        bool aborted = false;
        setStartingLengths(tree, group, &aborted);
        if (aborted) {
            releaseAllCLAs(tree, group);
            return kLScoreNotScored;
        }
        if (needEval) {
            // The arrays of the starting lengths stay for the first pass
            // of the optimisation, whose first edge (the basal one) needs
            // exactly them; every other way on returns them.
            setTraversalSeq(tree);
            resetCLAs(group, tree, false);
            score0 = calcLForCurBranchLens(tree, true);
        } else {
            score0 = kLScoreNotScored;
        }
    } else {
        if (usingFixedMLBranchLengths() && ml.UCM) {
            for (TreeNode* v : gVisit.seq)
                v->brlen = 1.0;
        } else if (usingFixedMLBranchLengths()) {
            checkFixedLengths(tree);
        }
        if ((r->flags & kAMLNeedParsApprox) && getParsApprox(group) != nullptr)
            calcParsApprox(tree, group, false, false, true);
        score0 = 0.0;
    }
    // Parameters still to be estimated can leave the starting lengths
    // without a score: then there is no approximation to judge by.
    const bool approx = freeLengths && approxTest && score0 < kLScoreZeroLike;
    // Only the branch-length passes start from the arrays in place.
    const bool passesNext = freeLengths && !paramEstimationWanted() && r->maxPasses > 0;
    group->approxLScore = score0;
    if (getAbortedStatus() && stopRequested()) {
        releaseAllCLAs(tree, group);
        return kLScoreNotScored;
    }
    if (logging) {
        myprintf("\nMaximum-likelihood iterations (target=");
        printScore(target);
        myprintf("):\n");
    }
    if (approx) {
        if (logging) {
            myprintf(" pass 0:");
            printScore(score0);
        }
        if (approxLimit) {
            if (target < kLScoreNotScored && score0 > r->targetThreshFactor * target) {
                if (logging) myprintf(" (rejected)\n");
                releaseAllCLAs(tree, group);
                group->lastLScore = score0;
                return score0;
            }
            if (r->approxLimit == 0.0) {
                releaseAllCLAs(tree, group);
                group->lastLScore = score0;
                return score0;
            }
        }
        if (logging) myprintf("\n");
    }
    if (!passesNext) releaseAllCLAs(tree, group);
    double score = score0;
    uint32_t passes = 0;
    uint8_t rej1 = 0, rej2 = 0;
    if (paramEstimationWanted()) {
        // Model parameters (and joint branch lengths or clock times) are
        // estimated, with the branch lengths re-optimised inside.
        score = calcLWithParamEst(getRunParamVector(), tree, group);
        if (score >= kLScoreNotScored) {
            group->lastLScore = score;
            return score;
        }
    } else if (freeLengths) {
        if (r->maxPasses > 0) {
            double minLen = DBL_MAX;
            score = optimizeBranchLensOneDim(tree, group, target, score0, -1, &passes, &rej1, &rej2, &minLen);
            gLastTreePasses = passes;
            const double snap = 2.0 * r->minBrLen;
            if (score != 0.0 && score < kLScoreZeroLike && minLen < snap && !getAbortedStatus()) {
                std::vector<double> saved;
                saveLengths(saved);
                for (TreeNode* v : gVisit.seq)
                    if (v->brlen < snap) v->brlen = 0.0;
                const double score1 = calcLForCurBranchLens(tree, false);
                if (score1 == 0.0 || score < score1)
                    restoreLengths(saved);
                else
                    score = score1;
            }
        }
    } else {
        score = calcLForCurBranchLens(tree, false);
    }
    if ((getAbortedStatus() && score == 0.0) || score >= kLScoreZeroLike) {
        group->lastLScore = score;
        return score;
    }
    if (approx) {
        const double err = std::fabs(score - group->approxLScore) / score;
        if (logging) {
            if (flagOn(kAMLApproxStartLens) && passes > 0 && !rej1)
                myprintf("%*s approximation error=%.2f%%", int(passes % 50) + 1, " ", 100.0 * err);
            myprintf("\n");
            forceBlankLine();
        }
        if (!rej1 && flagOn(kAMLAdjustApproxLimit) && getLongOperationStatus() > 0 &&
            err > r->targetThreshFactor - 1.0) {
            r->targetThreshFactor = 1.0 + 2.0 * err;
            myprintf("Note: Approximation limit dynamically readjusted to %g%%\n", 200.0 * err);
        }
    }
    if (logging) myprintf("\n");
    gLastScoreComplete = !rej1 && !paramEstimationWanted() && !getAbortedStatus();
    group->lastLScore = score;
    return score;
}

bool lastTreeScoreComplete() {
    return gLastScoreComplete;
}

void setLengthPassRejection(double times) {
    gRejectionTimes = times;
}

uint32_t lastTreeLengthPasses() {
    return gLastTreePasses;
}

double optimizeTreeLikelihood(Tree* tree, ActiveML*, double target) {
    return calcLikeForModelGroup(tree, getActiveMLGroup(), target);
}

double calcTreeLikelihood(Tree* tree, double target) {
    ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || run() == nullptr || tree == nullptr || tree->root == nullptr)
        return kLScoreNotScored;
    const bool fixed = usingFixedMLBranchLengths();
    const bool rooted = (tree->flags & TREE_ROOTED) != 0 && !clockModelInEffect();
    RootedSnapshot snap;
    resetCLAs(group, tree, true);
    if (rooted) {
        setTraversalSeq(tree);
        takeSnapshot(tree, &snap);
        derootTree(tree, nullptr, 1);
    } else if (tree->root->firstChild != nullptr && tree->root->firstChild->nextSib != nullptr) {
        // Held at an internal node: held at a tip instead (the same unrooted tree).
        derootTree(tree, nullptr, 1);
    }
    g_didZeroLenTest = 0;
    g_numLikeFxnEvals = 0;
    gLastTreePasses = 0;
    buildVisitSequence(tree);
    for (TreeNode* v : gVisit.seq) {
        v->edgeData[kSlotStdErr].real = -1.0;
        v->edgeData[kSlotZeroLenDelta].real = 0.0;
    }
    double score = calcLikeForModelGroup(tree, group, target);
    const bool stopped = getAbortedStatus() != 0 && score == 0.0;
    if (!stopped && score < kLScoreNotScored && score < kLScoreZeroLike) {
        if (gNeedStdErr) computeStdErrs(tree, group, score);
    } else {
        releaseAllCLAs(tree, group);
    }
    releaseAllCLAs(tree, group);
    if (rooted) restoreRooted(tree, snap, fixed);
    gVisit.tree = nullptr;
    // The ancestral states of the optimised tree, as the caller holds it.
    if (reconstructingForML() && !stopped && score < kLScoreZeroLike)
        findReconstruction(tree, group, activeDataInfo());
    return score;
}

void improveBranchLens(Tree* tree) {
    ModelGroup* group = getActiveMLGroup();
    buildVisitSequence(tree);
    if (loggingIters()) myprintf("\nMaximum-likelihood iterations (target=Infinite):\n");
    optimizeBranchLensOneDim(tree, group, kLScoreNotScored, kLScoreNotScored, -1, nullptr, nullptr, nullptr,
                             nullptr);
}

double calcLScoreWith3EdgeOpt(TreeNode* tip, TreeNode* x, TreeNode* spare) {
    ModelGroup* group = getActiveMLGroup();
    Tree* tree = run() != nullptr ? run()->tree : nullptr;
    // Every slot of the tree as it is: whatever this call fills in a slot
    // that was empty goes back to the pool at the end.
    std::vector<std::pair<void**, void*>> slots;
    if (tree != nullptr)
        for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
            TreeNode* v = &tree->nodes[i];
            slots.emplace_back(&v->downCLA, v->downCLA);
            slots.emplace_back(&v->upCLA, v->upCLA);
        }
    TreeNode* p = x->anc;
    const double xLen = x->brlen, pLen = p->brlen, tipLen = tip->brlen, spareLen = spare->brlen;
    void* const xUp = x->upCLA;
    void* const spareUp = spare->upCLA;
    void* const spareDown = spare->downCLA;
    void* const tipUp = tip->upCLA;
    binConnectLeaf(tip, x, spare);
    x->brlen = spare->brlen = std::max(xLen / 2.0, minBrLen());
    tip->brlen = kThreeEdgeTipLen;
    // X's up array is the spare node's up array after the join.
    spare->upCLA = xUp;
    x->upCLA = nullptr;
    spare->downCLA = nullptr;
    tip->upCLA = nullptr;
    const bool brent = usingBrent();
    double score = 0.0;
    bool stopped = false;
    for (int cycle = 0; cycle < kThreeEdgeCycles && !stopped; ++cycle) {
        double maxDelta = 0.0;
        TreeNode* const order[3] = {x, tip, spare};
        for (TreeNode* e : order) {
            // The array at the far end of e depends on the other two lengths.
            if (e == spare)
                returnCLAtoPool(&spare->downCLA, group);
            else
                returnCLAtoPool(&e->upCLA, group);
            if (updateCLforEdge(e, group) < 0) {
                stopped = true;
                break;
            }
            EdgeResult r = brent ? brentOnEdge(e, group) : newtonOnEdge(e, group, kThreeEdgeTol);
            if (r.stopped) {
                stopped = true;
                break;
            }
            maxDelta = std::max(maxDelta, r.delta);
            if (e == spare) score = brent ? r.score : edgeScore(spare, group);
        }
        if (stopped || maxDelta <= kThreeEdgeTol) break;
    }
    if (stopped) score = 0.0;
    returnCLAtoPool(&x->upCLA, group);
    returnCLAtoPool(&tip->upCLA, group);
    returnCLAtoPool(&spare->downCLA, group);
    binPruneLeaf(tip);
    x->upCLA = xUp;
    spare->upCLA = spareUp;
    spare->downCLA = spareDown;
    tip->upCLA = tipUp;
    x->brlen = xLen;
    p->brlen = pLen;
    tip->brlen = tipLen;
    spare->brlen = spareLen;
    for (auto& [slot, before] : slots)
        if (before == nullptr && *slot != nullptr) returnCLAtoPool(slot, group);
    return score;
}

double scoreBranchBetween(ModelGroup* group, const ForkInput& a, const ForkInput& b, double* length,
                          bool optimise, double tol, bool wantScore) {
    // The branch is the edge of node e, whose two slots hold the arrays:
    // e hangs below p, which hangs below a root q, so that neither end is
    // taken for the root's tip; e carries two empty children when it holds
    // an array (a node with fewer is tip-like and reads its codes).
    static TreeNode e, p, q, c1, c2;
    const bool aTip = a.cla == nullptr, bTip = b.cla == nullptr;
    if ((aTip && (a.tip == nullptr || bTip)) || (bTip && b.tip == nullptr)) return kLScoreNotScored;
    e = p = q = c1 = c2 = TreeNode{};
    e.anc = &p;
    p.firstChild = &e;
    p.anc = &q;
    q.firstChild = &p;
    p.number = q.number = c1.number = c2.number = -1;
    const ForkInput& tip = aTip ? a : b;
    const ForkInput& other = aTip ? b : a;
    if (aTip || bTip) {
        e.number = tip.tip->number;
        e.upCLA = other.cla;
    } else {
        e.number = -1;
        e.firstChild = &c1;
        c1.nextSib = &c2;
        c1.anc = c2.anc = &e;
        e.upCLA = a.cla;
        e.downCLA = b.cla;
    }
    e.brlen = *length;
    double score = kLScoreNotScored;
    bool spectral = false;
    if (optimise) {
        const EdgeResult r = newtonOnEdge(&e, group, tol);
        if (r.stopped) score = 0.0;
        spectral = r.spectral;
    }
    if (score != 0.0 && !wantScore) {
        score = 1.0;
    } else if (score != 0.0) {
        // The spectral form of the Newton steps gives -ln L at the length
        // reached without going over the arrays again.
        const EvalResult r = spectral ? evaluateEdgeSpectrum(1) : EvalResult{-2.0, 0.0, 0.0};
        score = r.negLnL >= 0.0 ? r.negLnL : edgeScore(&e, group);
    }
    *length = e.brlen;
    // Nothing of the scratch nodes may stay where the engine looks.
    flushForkRounds(group);
    e.upCLA = e.downCLA = nullptr;
    return score;
}

void setNeedBrlenStdErr(bool on) {
    gNeedStdErr = on;
}

bool needBrlenStdErr() {
    return gNeedStdErr;
}

double getBrLenStdErr(const TreeNode* node) {
    return node->edgeData[kSlotStdErr].real;
}

double getZeroLenDelta(const TreeNode* node) {
    return node->edgeData[kSlotZeroLenDelta].real;
}

int didZeroLenTest() {
    return g_didZeroLenTest;
}

uint32_t numLikeFxnEvals() {
    return g_numLikeFxnEvals;
}

void forgetStartingDistances() {
    gStartDists.valid = false;
    gStartLS.ls = destroyLSData(gStartLS.ls);
}
