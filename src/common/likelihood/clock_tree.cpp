/*
 * Turns optimiser parameters into node ages and branch lengths on a rooted clock tree, and back
 * again. At initialisation, starting ages come from averaged tip distances, branch lengths follow
 * from the ages, and the parameter vector is then filled from those ages. On each store the path
 * runs the other way: entries give ages, then ages give lengths. Both directions walk the internal
 * nodes in the same preorder, which is what ties an entry to its node, so the two walks must stay
 * in step. Ages, increments and rate multipliers live on the tree nodes themselves.
 */
#include "src/common/likelihood/clock_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/numeric/safe_math.h"

namespace {

// Serves both as the untransformed lower bound of the root age and as the offset of its log
// transform, so the two scales agree on the limit.
constexpr double kRootAgeLower = 1e-6;
constexpr double kRelAgeUpper = 100.0;

bool isTipNode(const TreeNode* v) {
    return v->firstChild == nullptr;
}

// Holds a usable value only after initNodeTimesForClock or another writer has set it;
// setBrlensFromClockTimes multiplies by it unchecked.
double rateMultiplier(const TreeNode* v) {
    return v->nodeWorkVal[0];
}

// Internal nodes of the clock tree in preorder (the clock root first).
void internalPreorder(TreeNode* r, std::vector<TreeNode*>& out) {
    // An explicit stack keeps deep trees off the call stack. A tip as r leaves out empty.
    std::vector<TreeNode*> stack{r};
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        if (isTipNode(v)) continue;
        out.push_back(v);
        // Children pushed in reverse so that the first child comes first.
        std::vector<TreeNode*> kids;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(c);
        for (size_t i = kids.size(); i-- > 0;)
            stack.push_back(kids[i]);
    }
}

bool rootAgeFixed(const TreeNode* root) {
    return (root->flags & kNodeAgeFixed) != 0;
}

// Starts from 0, so a tip, or a node whose children all have age 0, gives 0. The children's ages
// must already be final when this is used to build a parent's age.
double oldestChildAge(const TreeNode* v) {
    double a = 0.0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        a = std::max(a, c->age);
    return a;
}

// Transforms of the three parameterisations.
double toEntry(double x, int32_t param, bool rootEntry, bool transformed, double maxBrLen) {
    if (!transformed) return x;
    // Rambaut is tested before rootEntry because its root entry is an increment like the others
    // and takes the same scale.
    if (param == kClockRambaut) return asinSqrtTransform(x, 0.0, maxBrLen);
    if (rootEntry) return logTransformForLB(x, kRootAgeLower);
    return param == kClockThorne ? asinSqrtTransform(x, 0.0, 1.0) : asinSqrtTransform(x, 1.0, kRelAgeUpper);
}

// Exact mirror of toEntry: the branches and ranges must match case by case, or a stored vector
// would not reproduce the ages it was made from.
double fromEntry(double y, int32_t param, bool rootEntry, bool transformed, double maxBrLen) {
    if (!transformed) return y;
    if (param == kClockRambaut) return asinSqrtBacktransform(y, 0.0, maxBrLen);
    if (rootEntry) return logBacktransformForLB(y, kRootAgeLower);
    return param == kClockThorne ? asinSqrtBacktransform(y, 0.0, 1.0)
                                 : asinSqrtBacktransform(y, 1.0, kRelAgeUpper);
}

// The p-distance of two tips over the run's patterns, corrected by Jukes and
// Cantor for the model's state count (a saturated pair gets 10).
struct PatternDistanceData {
    const ModelGroup* group;
};

// Compares the two code rows pattern by pattern, weighting by how often the pattern occurs. With n
// = 4 and a mismatch share p of 0.3, scale is 0.75, x is 1 - 0.3 / 0.75 = 0.6, and the distance is
// -0.75 ln 0.6, about 0.383.
double jcTipDistance(const TreeNode* a, const TreeNode* b, void* data) {
    const auto* d = static_cast<const PatternDistanceData*>(data);
    const ModelGroup* group = d->group;
    const uint8_t* ra = tipCodesForNode(a, group);
    const uint8_t* rb = tipCodesForNode(b, group);
    if (ra == nullptr || rb == nullptr || group->patterns == nullptr) return 0.0;
    const double* w = group->patterns->cpats->patWeights;
    const uint32_t n = group->nStates;
    double same = 0.0, total = 0.0;
    for (uint32_t p = 0; p < group->nPatterns; ++p) {
        // Codes from n upwards are not single states, so such a pattern counts neither as a match
        // nor in the total.
        if (ra[p] >= n || rb[p] >= n) continue;
        total += w[p];
        if (ra[p] == rb[p]) same += w[p];
    }
    // With no comparable pattern there is no estimate and the pair counts as distance 0; fewer
    // than two states would make scale 0 and the division below meaningless.
    if (total <= 0.0 || n < 2) return 0.0;
    const double p = 1.0 - same / total;
    const double scale = double(n - 1) / double(n);
    const double x = 1.0 - p / scale;
    // A mismatch share at or above scale makes x zero or negative, where the logarithm is
    // undefined, hence the test before it.
    return x <= 0.0 ? 10.0 : std::min(-scale * std::log(x), 10.0);
}

} // namespace

TreeNode* clockRoot(Tree* tree) {
    if (tree == nullptr || tree->root == nullptr) return nullptr;
    TreeNode* r = tree->root;
    // Held at the special root (one child): the clock root is its child.
    if (r->firstChild != nullptr && r->firstChild->nextSib == nullptr) return r->firstChild;
    return r;
}

// The count must equal the number of entries initParamVecForClockOpt writes and
// setNodeAgesFromParamVec reads.
uint32_t numClockParams(Tree* tree, int32_t param) {
    TreeNode* root = clockRoot(tree);
    if (root == nullptr) return 0;
    std::vector<TreeNode*> nodes;
    internalPreorder(root, nodes);
    auto n = uint32_t(nodes.size());
    if (param != kClockRambaut && rootAgeFixed(root) && n > 0) --n;
    return n;
}

void setBrlensFromClockTimes(Tree* tree, double minLen) {
    TreeNode* root = clockRoot(tree);
    if (root == nullptr) return;
    root->brlen = 0.0;
    std::vector<TreeNode*> stack{root};
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            // Where the floor applies, the length no longer equals the age difference times the
            // rate: equal ages give minLen, not 0. The ages are left as they are.
            c->brlen = std::max((v->age - c->age) * rateMultiplier(c), minLen);
            stack.push_back(c);
        }
    }
}

// Ages change here but lengths do not, so setBrlensFromClockTimes has to follow before the lengths
// are used.
void setNodeAgesFromParamVec(const double* values, Tree* tree, int32_t param, bool transformed, bool print,
                             double maxBrLen) {
    TreeNode* root = clockRoot(tree);
    if (root == nullptr) return;
    std::vector<TreeNode*> nodes;
    internalPreorder(root, nodes);
    uint32_t k = 0;
    if (param == kClockRambaut) {
        for (TreeNode* v : nodes) {
            v->pathLen = fromEntry(values[k++], param, false, transformed, maxBrLen);
            v->age = -1.0;
            if (print) outputValueForLogIter(v->pathLen, false);
        }
        // Children first: every internal node is its increment above its
        // oldest child.
        for (size_t i = nodes.size(); i-- > 0;) {
            // Reversed preorder reaches children before their parent, so the -1 placeholders below
            // v have been replaced by the time they are read. Increments 0.2 at a node over tips
            // of age 0 and 0.3 at its parent give ages 0.2 and 0.5.
            TreeNode* v = nodes[i];
            v->age = v->pathLen + oldestChildAge(v);
        }
        return;
    }
    // With a fixed root age k stays 0, so the first entry belongs to nodes[1].
    if (!rootAgeFixed(root)) {
        root->age = fromEntry(values[k++], param, true, transformed, maxBrLen);
        if (print) outputValueForLogIter(root->age, false);
    }
    for (size_t i = 1; i < nodes.size(); ++i) {
        TreeNode* v = nodes[i];
        const double x = fromEntry(values[k++], param, false, transformed, maxBrLen);
        if (print) outputValueForLogIter(x, false);
        // Preorder guarantees that the parent's age is already the new one.
        const double parent = v->anc->age;
        // With a parent of age 2, a Thorne entry of 0.25 gives 1.5 and a relAge entry of 1.25
        // gives 1.6.
        v->age = param == kClockThorne ? parent - x * parent : parent / x;
    }
}

// Inverts setNodeAgesFromParamVec, reading the ages without changing the tree. The caller provides
// room for one value per internal node.
uint32_t initParamVecForClockOpt(Tree* tree, int32_t param, double* values, bool transformed,
                                 double maxBrLen) {
    TreeNode* root = clockRoot(tree);
    if (root == nullptr) return 0;
    std::vector<TreeNode*> nodes;
    internalPreorder(root, nodes);
    uint32_t k = 0;
    if (param == kClockRambaut) {
        for (TreeNode* v : nodes)
            values[k++] = toEntry(v->age - oldestChildAge(v), param, false, transformed, maxBrLen);
        return k;
    }
    if (!rootAgeFixed(root)) values[k++] = toEntry(root->age, param, true, transformed, maxBrLen);
    for (size_t i = 1; i < nodes.size(); ++i) {
        const TreeNode* v = nodes[i];
        const double parent = v->anc->age;
        double x;
        if (param == kClockThorne)
            x = parent > 0.0 ? 1.0 - v->age / parent : 0.0;
        else
            x = v->age > 0.0 ? std::min(parent / v->age, kRelAgeUpper) : kRelAgeUpper;
        values[k++] = toEntry(x, param, false, transformed, maxBrLen);
    }
    return k;
}

uint32_t initNodeTimesForClock(Tree* tree, int32_t param, bool transformed, double minBrLen, double maxBrLen,
                               TipDistanceFxn dist, void* data, double* values) {
    TreeNode* root = clockRoot(tree);
    if (root == nullptr) return 0;
    std::vector<TreeNode*> nodes;
    internalPreorder(root, nodes);
    // Tips under every node, built children first.
    std::vector<std::vector<const TreeNode*>> under(tree->capacityNodes);
    // Relies on nodes lying in the tree's own array; the offset indexes under, which is sized by
    // that array's capacity.
    auto idx = [&](const TreeNode* v) { return size_t(v - tree->nodes); };
    double largest = 0.0;
    for (size_t i = nodes.size(); i-- > 0;) {
        TreeNode* v = nodes[i];
        double sum = 0.0, pairs = 0.0;
        std::vector<const TreeNode*>& mine = under[idx(v)];
        mine.clear();
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            // Set here because setBrlensFromClockTimes below reads the multiplier of every child;
            // the root is handled after the loop.
            c->nodeWorkVal[0] = 1.0;
            if (isTipNode(c)) {
                c->age = 0.0;
                under[idx(c)].assign(1, c);
            }
            const std::vector<const TreeNode*>& kids = under[idx(c)];
            // mine holds the tips of the children already visited, so each pair is taken once and
            // always spans two children. Three single-tip children give 3 pairs. Adding kids
            // before this loop would pair tips with themselves.
            for (const TreeNode* a : mine)
                for (const TreeNode* b : kids) {
                    // Half the distance, since the path between two tips climbs to their common
                    // ancestor and descends again.
                    sum += 0.5 * dist(a, b, data);
                    pairs += 1.0;
                }
            mine.insert(mine.end(), kids.begin(), kids.end());
        }
        const double mean = pairs > 0.0 ? sum / pairs : 0.0;
        largest = std::max(largest, mean);
        // A mean of 0.10 above a child of age 0.12 with minBrLen 0.001 becomes 0.121, which keeps
        // a parent from being younger than its children.
        v->age = std::max(mean, oldestChildAge(v) + minBrLen);
    }
    root->nodeWorkVal[0] = 1.0;
    setBrlensFromClockTimes(tree, minBrLen);
    // The ages and lengths are already set at this point, but values stays unwritten.
    if (largest < DBL_EPSILON) return 0;
    return initParamVecForClockOpt(tree, param, values, transformed, maxBrLen);
}

void initNodeTimesForClockOpt(Tree* tree, ActiveML* run) {
    ParamVector* pv = getRunParamVector();
    ModelGroup* group = getActiveMLGroup();
    PatternDistanceData data{group};
    const bool transformed = (run->flags & kAMLTransformTimes) != 0;
    double* values = pv->values != nullptr ? pv->values + pv->nModelParams : nullptr;
    std::vector<double> scratch;
    // Without a parameter vector the ages are still wanted, so the entries go to a temporary
    // buffer; a tree has no more internal nodes than its capacity.
    if (values == nullptr) {
        scratch.resize(tree->capacityNodes);
        values = scratch.data();
    }
    const uint32_t n = initNodeTimesForClock(tree, run->clockParam, transformed, run->minBrLen, run->maxBrLen,
                                             jcTipDistance, &data, values);
    // Later bound and store calls take their entry count from here.
    pv->nTreeParams = int32_t(n);
}

// Dispatches on op; the return value carries information for paramStep, while the other operations
// return 0.
double setClockTimesForMLOptimizer(double* values, Model*, int op, bool print) {
    ActiveML* run = getActiveML();
    ParamVector* pv = getRunParamVector();
    Tree* tree = paramEstimationTree();
    if (run == nullptr || tree == nullptr) return 0.0;
    const int32_t n = pv->nTreeParams;
    const int32_t param = run->clockParam;
    const bool transformed = (run->flags & kAMLTransformTimes) != 0;
    switch (op) {
    case paramLowerBound:
        // On the transformed scale no bounds are written and values keeps what the caller put
        // there.
        if (transformed) break;
        for (int32_t i = 0; i < n; ++i)
            values[i] = param == kClockThorne ? 0.0 : param == kClockRelAge ? 1.0 : run->minBrLen;
        if (param != kClockRambaut && n > 0) values[0] = kRootAgeLower;
        break;
    case paramUpperBound:
        if (transformed) break;
        for (int32_t i = 1; i < n; ++i)
            values[i] = param == kClockThorne ? 1.0 : param == kClockRelAge ? kRelAgeUpper : run->maxBrLen;
        if (param == kClockRambaut && n > 0) values[0] = run->maxBrLen;
        break;
    case paramInit:
        // The flag must be set before the call, which reads run->flags afresh; the local
        // transformed was taken earlier and may be out of date.
        if (!(run->flags & kAMLBoundedParams)) setAMLFlag(run, kAMLTransformTimes, true);
        initNodeTimesForClockOpt(tree, run);
        break;
    case paramStore:
        setNodeAgesFromParamVec(values, tree, param, transformed, print, run->maxBrLen);
        setBrlensFromClockTimes(tree, run->minBrLen);
        break;
    case paramStep:
        return 1.1 * values[0];
    default:
        break;
    }
    return 0.0;
}
