/*
 * Computes the length of a tree and the scores derived from its per-character steps. A tree given
 * as a parent array is turned by opsFromParents into a children-first list of operations, and
 * calcLengthOfOps adds up the base score, the packed characters, the step matrices and the Dollo
 * characters over that list. With perChar it also fills ParsData::treeSteps, which thresholdScore,
 * goloboffFit and calcLengthForEnsembleFits read, so such a pass must come before them unless the
 * caller supplies its own counts where that is allowed.
 */
#include "src/common/parsimony/pars_length.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <initializer_list>

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"

namespace {

constexpr const char* kOverflowMsg = "Tree length overflow (character weights and/or stepmatrix costs too "
                                     "large, or impossible transformations "
                                     "required).\tIf the problem is *not* due to impossible transformations, "
                                     "consider using smaller integer values, "
                                     "or use decimal fractions to force slower floating-point calculations.";

// Reports the overflow, records it in lastLength and hands back kNoScore for the caller to return.
// treeSteps may be only partly filled at that point.
double overflow(ParsData* pd) {
    showErrorMsg(516, kOverflowMsg);
    pd->lastLength = kNoScore;
    return kNoScore;
}

bool counted(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & (kCharExcluded | kCharConstant | kCharEliminated));
}

// treeSteps of every exemplar from the per-column tallies of the pass.
void stepsFromColumns(DataInfo* data) {
    ParsData* pd = data->parsData;
    // An ordered character's tally is spread over its columns: with width 3 at position 10 its
    // steps are cols[10] + cols[11] + cols[12]. An unordered one has a single tally at its
    // position.
    for (const CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock}) {
        const float* cols = cls == &pd->ordBlock ? pd->ordColSteps : pd->unoColSteps;
        for (int32_t k = 0; k < cls->nChars; k++) {
            const int32_t c = cls->chars[k];
            if (pd->exemplar[c] != c) continue;
            const PackSpot* spot = pd->charSpot[c];
            float steps = 0;
            if (cls == &pd->ordBlock) {
                for (uint32_t j = 0; j < spot->width; j++)
                    steps += cols[spot->pos + j];
            } else {
                steps = cols[spot->pos];
            }
            pd->treeSteps[c] = steps;
        }
    }
}

} // namespace

// A threshold, Goloboff or profile setting has no effect unless the current traits say that
// parsimony settings apply to the score.
bool altScoringOn() {
    return currentTraits().parsimonySettingsScore && (pars.threshold > 0 || pars.goloboff || pars.profile);
}

// Each stage is checked before the next one starts, so an invalid partial sum ends the calculation
// with kNoScore. A negative connA means that there is no closing connection to add.
double calcLengthOfOps(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children,
                       int32_t connA, int32_t connB, bool perChar) {
    ParsData* pd = data->parsData;
    // Clearing treeSteps also gives 0 to characters that no stage writes, such as a Dollo
    // character of width 0.
    if (perChar) {
        std::memset(pd->treeSteps, 0, sizeof(float) * pd->nChars);
        std::memset(pd->ordColSteps, 0, sizeof(float) * size_t(pd->ordBlock.nBlocks) * 128);
        std::memset(pd->unoColSteps, 0, sizeof(float) * size_t(pd->unoBlock.nBlocks) * 128);
    }
    const ParsPassArrays pa = parsPassArrays(pd, kRoleU, perChar);
    double length = getBaseScore(data, true);
    length += parsDownPass(pa, ops, nOps, children);
    if (!lengthIsValid(length)) return overflow(pd);
    if (connA >= 0) length += parsSpan(pa, connA, connB);
    if (!lengthIsValid(length)) return overflow(pd);
    length += stmLength(data, ops, nOps, children, connA, connB, perChar);
    if (!lengthIsValid(length)) return overflow(pd);
    length += dolloLength(data, ops, nOps, children, connA, connB, perChar);
    if (!lengthIsValid(length)) return overflow(pd);
    if (perChar) {
        // This has to run before the corrections below, because it overwrites treeSteps instead of
        // adding to it.
        stepsFromColumns(data);
        for (uint32_t c = 0; c < pd->nChars; c++) {
            const int32_t ex = pd->exemplar[c];
            if (ex < 0 || !counted(data, c)) continue;
            if (uint32_t(ex) != c) continue;
            if ((data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix &&
                (data->charFlags[c] & kCharPackMark)) {
                // A binary step-matrix character counts its change's cost.
                const double w = data->weights[c].wt != 0 ? double(pd->charWt[c]) / data->weights[c].wt : 1.0;
                const double steps = double(pd->treeSteps[c]) * w;
                if (steps > kNoScore) return overflow(pd);
                pd->treeSteps[c] = float(steps);
            }
            // kNoScore in extraLen marks a character with no extra amount. The extra is added
            // after the scaling above, so it is not multiplied.
            if (pd->extraLen[c] != float(kNoScore)) pd->treeSteps[c] += pd->extraLen[c];
        }
        // Duplicates are copied last, once their exemplars hold final values.
        for (uint32_t c = 0; c < pd->nChars; c++) {
            const int32_t ex = pd->exemplar[c];
            if (ex >= 0 && uint32_t(ex) != c) pd->treeSteps[c] = pd->treeSteps[ex];
        }
    }
    pd->lastLength = length;
    return length;
}

// Caps each character's steps at the threshold plus its minimum, then applies its own weight:
// threshold 3, minimum 1 and 6 steps give 4, or 8 at weight 2. counts is indexed by exemplar, null
// means treeSteps, and fractions are cut off before the comparison.
double thresholdScore(const DataInfo* data, const float* counts) {
    const ParsData* pd = data->parsData;
    if (counts == nullptr) counts = pd->treeSteps;
    double score = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        if (!counted(data, c) || pd->exemplar[c] < 0) continue;
        const int32_t ex = pd->exemplar[c];
        const int64_t e = int64_t(pd->minStepsAlt[ex]), g = int64_t(counts[ex]);
        const int64_t capped = std::min<int64_t>(int64_t(pars.threshold) + e, g);
        score += double(data->weights[c].wt) * double(capped);
    }
    return score;
}

// Sums weight times treeSteps afresh instead of using lastLength, because characters without a
// known minimum must stay out. Their number and weighted maximum steps go to the two outputs,
// either of which may be null.
double calcLengthForEnsembleFits(const DataInfo* data, int* omitted, double* omittedMax) {
    const ParsData* pd = data->parsData;
    double length = 0, unknownMax = 0;
    int unknown = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharConstant | kCharEliminated)) continue;
        const int32_t ex = pd->exemplar[c];
        if (ex < 0) continue;
        // An asymmetric step matrix that is not irreversible has no
        // minimum worked out (the length bounds skip it).
        if (pd->stm.asym != nullptr && pd->stm.asym[c] && !(pd->stm.irrev != nullptr && pd->stm.irrev[c])) {
            unknown++;
            unknownMax += double(data->weights[c].wt) * double(pd->maxSteps[c]);
            continue;
        }
        length += double(data->weights[c].wt) * double(pd->treeSteps[ex]);
    }
    if (omitted != nullptr) *omitted = unknown;
    if (omittedMax != nullptr) *omittedMax = unknownMax;
    return length;
}

// The fit is negated, so a better tree has a lower score. With gK 3, a character 2 steps above its
// minimum contributes 4 / (4 + 2), about 0.667 of its weight. The gPeeWee form uses whole numbers,
// 100 * 4 / 6 = 66, and scales the sum by 0.1 at the end.
double goloboffFit(const DataInfo* data, const float* counts) {
    const ParsData* pd = data->parsData;
    if (counts == nullptr) counts = pd->treeSteps;
    const double k = double(pars.gK) + 1;
    const int64_t ik = int64_t(pars.gK) + 1;
    double fit = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        if (!counted(data, c)) continue;
        if (pars.gUninf == 0 && (data->charFlags[c] & kCharUninformative)) continue;
        const int32_t ex = pd->exemplar[c];
        const double w = data->weights[c].wt;
        // A character without an exemplar counts as having no extra steps and gets full fit,
        // whereas thresholdScore skips it.
        const int64_t m = ex >= 0 ? int64_t(pd->minStepsAlt[ex]) : 0;
        const int64_t s = ex >= 0 ? int64_t(counts[ex]) : 0;
        const int64_t es = s - m;
        if (pars.gPeeWee) {
            const int64_t term = es > 0 ? 100 * ik / (ik + es) : 100;
            fit -= w * double(term);
        } else {
            fit -= es > 0 ? w * k / (k + double(es)) : w;
        }
    }
    return pars.gPeeWee ? fit * 0.1 : fit;
}

// kNoScore passes straight through, as treeSteps is not complete after an overflow. The threshold
// takes precedence when Goloboff fitting is also set.
double parsScoreFromCounts(DataInfo* data, double length) {
    if (!altScoringOn() || length == kNoScore) return length;
    if (pars.threshold > 0) return thresholdScore(data, nullptr);
    if (pars.goloboff) return goloboffFit(data, nullptr);
    return 0;
}

// An entry of parent is a node index, -1 for the root, or another negative value for a node
// outside the tree. Without a root the result is 0 with an empty list; 1 means that memory ran
// out.
int opsFromParents(const int32_t* parent, uint32_t nNodes, ParsOpList* out) {
    *out = ParsOpList{nullptr, nullptr, 0, -1, -1};
    // Children lists in node order, then a post-order walk from the root.
    std::vector<int32_t> first(nNodes + 1, 0), kids(nNodes), order;
    int32_t root = -1;
    for (uint32_t i = 0; i < nNodes; i++) {
        if (parent[i] >= 0)
            first[size_t(parent[i]) + 1]++;
        else if (parent[i] == -1)
            root = int32_t(i);
    }
    if (root < 0) return 0;
    // Running sums turn the child counts into start positions: counts 2, 0, 1 give first = 0, 2,
    // 2, 3, so node 2 has its one child at kids[2].
    for (uint32_t i = 0; i < nNodes; i++)
        first[i + 1] += first[i];
    // Insertion positions advance in a copy, since first is still needed to delimit each node's
    // children.
    std::vector<int32_t> fill(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < nNodes; i++)
        if (parent[i] >= 0) kids[size_t(fill[size_t(parent[i])]++)] = int32_t(i);
    std::vector<int32_t> stack{root};
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (int32_t k = first[size_t(v)]; k < first[size_t(v) + 1]; k++)
            stack.push_back(kids[size_t(k)]);
    }
    uint32_t nOps = 0, nKids = 0;
    // A root with a single child gets no operation; it becomes the closing connection instead. The
    // filling loop below must apply the same test, or it would not match the sizes counted here.
    for (int32_t v : order) {
        const int32_t n = first[size_t(v) + 1] - first[size_t(v)];
        if (n >= 2 || (n == 1 && v != root)) {
            nOps++;
            nKids += uint32_t(n);
        }
    }
    // The extra element keeps both requests above zero when no node qualifies.
    out->ops = allocArrayOf<ParsOp>(nOps + 1);
    out->children = allocArrayOf<int32_t>(nKids + 1);
    if (out->ops == nullptr || out->children == nullptr) {
        freeParsOpList(out);
        return 1;
    }
    uint32_t kk = 0;
    // The walk put parents before their children, so reading it backwards gives the children-first
    // order that scoring needs.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t v = *it;
        const int32_t n = first[size_t(v) + 1] - first[size_t(v)];
        if (!(n >= 2 || (n == 1 && v != root))) continue;
        out->ops[out->nOps++] = ParsOp{v, n, int32_t(kk)};
        for (int32_t k = first[size_t(v)]; k < first[size_t(v) + 1]; k++)
            out->children[kk++] = kids[size_t(k)];
    }
    // For a root at node 0 with child 5 this sets connA 5 and connB 0, which dolloLength takes to
    // mean that node 5 lies directly below the ancestor.
    if (first[size_t(root) + 1] - first[size_t(root)] == 1) {
        out->connA = kids[size_t(first[size_t(root)])];
        out->connB = root;
    }
    return 0;
}

// Also called when only one of the two allocations succeeded. connA and connB keep their values.
void freeParsOpList(ParsOpList* list) {
    list->ops = static_cast<ParsOp*>(deallocArray(list->ops));
    list->children = static_cast<int32_t*>(deallocArray(list->children));
    list->nOps = 0;
}

// kNoScore can mean an overflow or a lack of memory for the operation list; in the second case
// lastLength is left unchanged.
double lengthOfParents(DataInfo* data, const int32_t* parent, uint32_t nNodes, bool perChar) {
    ParsOpList ops{};
    if (opsFromParents(parent, nNodes, &ops) != 0) return kNoScore;
    const double len = calcLengthOfOps(data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, perChar);
    freeParsOpList(&ops);
    return len;
}

// Nodes that are neither the root nor attached to an ancestor keep -2, which opsFromParents
// ignores. The root is tested first, so it gets -1 whatever its anc holds. Indexes come from
// pointer differences, so each anc must point into tree->nodes.
std::vector<int32_t> parentsOfTree(const Tree* tree, uint32_t nNodes) {
    std::vector<int32_t> parent(nNodes, -2);
    const uint32_t records = std::min(nNodes, tree->capacityNodes);
    for (uint32_t i = 0; i < records; i++) {
        const TreeNode* v = tree->nodes + i;
        if (v == tree->root)
            parent[i] = -1;
        else if (v->anc != nullptr)
            parent[i] = int32_t(v->anc - tree->nodes);
    }
    return parent;
}
