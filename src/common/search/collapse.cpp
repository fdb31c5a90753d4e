#include "src/common/search/collapse.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/state_sets.h"
#include "src/common/parsimony/step_count.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"

namespace {

// The nodes of tree in preorder (the node the tree is held at first).
std::vector<TreeNode*> preorderNodes(const Tree* tree) {
    std::vector<TreeNode*> order;
    order.reserve(tree->numNodes);
    std::vector<TreeNode*> stack{tree->root};
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        order.push_back(v);
        // The children go on the stack last first, so the first comes off first.
        const size_t at = stack.size();
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back(c);
        std::reverse(stack.begin() + ptrdiff_t(at), stack.end());
    }
    return order;
}

// Records 1..n are the tips (the tip a tree is held at has a child).
inline bool isTipRecord(const Tree* tree, const TreeNode* v) {
    const ptrdiff_t i = v - tree->nodes;
    return i >= 1 && i <= ptrdiff_t(tree->nTips);
}

// The set storage of the judgements, kept from one to the next on each
// thread: a search judges every tree it stores, and allocating and clearing
// the storage each time cost more than the judgement.  It only grows and is
// never cleared (every slot a judgement reads, it has written first).
struct SetScratch {
    std::vector<__m128i> uno, ord;
    std::vector<__m128i> unoWeighed, ordWeighed; // see SetWork
};
thread_local SetScratch gSetScratch;

// Set storage for one judgement: for each node record i three slots, the
// preliminary sets U(i) (the subtree below i), the sets D(i) of the rest of
// the tree seen from i's parent, and the final sets M(i).
struct SetWork {
    ParsPassArrays pa{};
    // The same arrays without the step weights, for computing sets alone:
    // the lengths of those passes are not used.
    ParsPassArrays setsOnly{};
    // Per block of each class, the bits whose steps weigh more than nothing
    // (unless weighedFast, the step weights weigh them).
    const __m128i* unoWeighed = nullptr;
    const __m128i* ordWeighed = nullptr;
    bool weighedFast = false;
    __m128i* uno = nullptr;
    __m128i* ord = nullptr;
    uint32_t nRec = 0;
    int32_t u(const Tree* t, const TreeNode* v) const { return int32_t(v - t->nodes); }
    int32_t d(const Tree* t, const TreeNode* v) const { return int32_t(nRec + (v - t->nodes)); }
    int32_t m(const Tree* t, const TreeNode* v) const { return int32_t(2 * nRec + (v - t->nodes)); }
};

bool allocSetWork(SetWork& w, const ParsData* pd, uint32_t nRec) {
    const ParsPassArrays src = parsPassArrays(pd, kRoleU, false);
    w.pa = src;
    w.nRec = nRec;
    const uint32_t nUno = src.unoClass.nBlocks, nOrd = src.ordBlocks, slots = 3 * nRec;
    w.pa.unoStride = nUno;
    w.pa.ordStride = 2 * nOrd;
    w.pa.unoColSteps = nullptr;
    w.pa.ordColSteps = nullptr;
    SetScratch& s = gSetScratch;
    try {
        if (s.uno.size() < size_t(nUno) * slots) s.uno.resize(size_t(nUno) * slots);
        if (s.ord.size() < size_t(2) * nOrd * slots) s.ord.resize(size_t(2) * nOrd * slots);
    } catch (const std::bad_alloc&) {
        return false;
    }
    w.uno = nUno > 0 ? s.uno.data() : nullptr;
    w.ord = nOrd > 0 ? s.ord.data() : nullptr;
    w.pa.uno = w.uno;
    w.pa.ord = w.ord;
    w.setsOnly = w.pa;
    w.setsOnly.unoLookup = nullptr;
    w.setsOnly.ordLookup = nullptr;
    // A branch has support when a step on it weighs anything: the bits of
    // fields of positive weight, found once per judgement from the weights.
    auto weighed = [](const StepCountLookup* lookup, uint32_t nBlocks, std::vector<__m128i>& out) {
        const float* wts = lookup != nullptr ? getBitWtMatrix(lookup) : nullptr;
        if (lookup != nullptr && wts == nullptr) return false;
        out.assign(nBlocks, _mm_set1_epi32(-1));
        if (wts == nullptr) return true;
        for (uint32_t k = 0; k < nBlocks; k++) {
            uint64_t lanes[2] = {0, 0};
            for (uint32_t bit = 0; bit < 128; bit++)
                if (wts[size_t(k) * 128 + bit] > 0) lanes[bit / 64] |= uint64_t(1) << (bit % 64);
            out[k] = _mm_set_epi64x(int64_t(lanes[1]), int64_t(lanes[0]));
        }
        return true;
    };
    try {
        const bool uno = nUno == 0 || weighed(src.unoLookup, nUno, s.unoWeighed);
        const bool ord = nOrd == 0 || weighed(src.ordLookup, nOrd, s.ordWeighed);
        w.weighedFast = uno && ord;
        w.unoWeighed = s.unoWeighed.data();
        w.ordWeighed = s.ordWeighed.data();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void copyTipSets(SetWork& w, const ParsData* pd, int32_t slot, uint32_t parsNode) {
    const ParsPassArrays src = parsPassArrays(pd, kRoleU, false);
    if (w.pa.unoClass.nBlocks > 0)
        std::memcpy(w.uno + size_t(slot) * w.pa.unoStride, src.uno + size_t(parsNode) * src.unoStride,
                    size_t(w.pa.unoClass.nBlocks) * 16);
    if (w.pa.ordBlocks > 0)
        std::memcpy(w.ord + size_t(slot) * w.pa.ordStride, src.ord + size_t(parsNode) * src.ordStride,
                    size_t(w.pa.ordBlocks) * 32);
}

// out = the combination of the listed slots (a copy of one slot alone).
void combineSlots(SetWork& w, int32_t out, std::vector<int32_t>& kids) {
    if (kids.empty()) return;
    const ParsOp op{out, int32_t(kids.size()), 0};
    parsDownPass(w.setsOnly, &op, 1, kids.data());
}

bool anyBitIn(const __m128i* a, const __m128i* mask, size_t n);

// Whether a step between the sets of slots a and b weighs anything.
bool weighedStep(const SetWork& w, int32_t a, int32_t b) {
    if (!w.weighedFast) return parsSpan(w.pa, a, b) > 0;
    if (parsSpan(w.setsOnly, a, b) == 0) return false;
    return anyBitIn(w.pa.unoMasks, w.unoWeighed, w.pa.unoClass.nBlocks) ||
           anyBitIn(w.pa.ordMasks, w.ordWeighed, w.pa.ordBlocks);
}

bool setsDiffer(const SetWork& w, int32_t a, int32_t b) {
    const uint32_t nUno = w.pa.unoClass.nBlocks, nOrd = w.pa.ordBlocks;
    if (nUno > 0 && std::memcmp(w.uno + size_t(a) * w.pa.unoStride, w.uno + size_t(b) * w.pa.unoStride,
                                size_t(nUno) * 16) != 0)
        return true;
    return nOrd > 0 && std::memcmp(w.ord + size_t(a) * w.pa.ordStride, w.ord + size_t(b) * w.pa.ordStride,
                                   size_t(nOrd) * 32) != 0;
}

// The characters the set arithmetic does not see (step matrices, Dollo and
// irreversible characters, and the per-character alternative scores).
bool otherClassesIncluded(const ParsData* pd) {
    return pd->stm.nChars != 0 || pd->dol.nChars != 0 || pd->dolBlock.nChars != 0 || pd->irrBlock.nChars != 0;
}

// The length of tree by the full pass, with node `skip` contracted (null:
// none).
double lengthWithContracted(DataInfo* data, const Tree* tree, const TreeNode* skip) {
    const uint32_t nRec = tree->numNodes;
    std::vector<int32_t> parent(nRec, -2);
    for (uint32_t i = 0; i < nRec; i++) {
        const TreeNode* v = tree->nodes + i;
        if (v == skip) continue;
        if (v == tree->root) {
            parent[i] = -1;
            continue;
        }
        if (v->anc == nullptr) continue;
        const TreeNode* a = v->anc == skip ? skip->anc : v->anc;
        parent[i] = int32_t(a - tree->nodes);
    }
    return lengthOfParents(data, parent.data(), nRec, false);
}

// Under compatibility (threshold 1) only characters compatible with the
// tree (no steps beyond their minimum) can support a branch: per block of
// each class the bits of their fields (all bits, for comparing sets) and
// their step bits (where a step of the field is marked).
struct CompatMasks {
    std::vector<__m128i> ordField, unoField, unoStep;
    bool any = false;
};

bool setBitIn(std::vector<__m128i>& v, uint32_t pos) {
    auto* words = reinterpret_cast<uint64_t*>(v.data());
    words[pos >> 6] |= uint64_t(1) << (pos & 63);
    return true;
}

// The masks of the characters compatible with tree; false after a memory
// failure or when the tree's length cannot be computed (error reported).
bool compatibleCharacters(DataInfo* data, const Tree* tree, CompatMasks* cm) {
    ParsData* pd = data->parsData;
    const bool rooted = (tree->flags & TREE_ROOTED) != 0;
    if (updateLenBounds(data, rooted) != 0) return false;
    const uint32_t nRec = tree->numNodes;
    const std::vector<int32_t> parent = parentsOfTree(tree, nRec);
    // The per-character steps of the tree; its length is not needed.
    ParsOpList ops{};
    if (opsFromParents(parent.data(), nRec, &ops) != 0) return false;
    const double length = calcLengthOfOps(data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, true);
    freeParsOpList(&ops);
    if (length == kNoScore) return false;
    cm->ordField.assign(size_t(pd->ordBlock.nBlocks), _mm_setzero_si128());
    cm->unoField.assign(size_t(pd->unoBlock.nBlocks), _mm_setzero_si128());
    cm->unoStep = cm->unoField;
    for (const CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock}) {
        for (int32_t k = 0; k < cls->nChars; k++) {
            const int32_t c = cls->chars[k];
            if (pd->exemplar[c] != c || (data->charFlags[c] & (kCharExcluded | kCharConstant))) continue;
            if (pd->exemplarWt[c] == 0) continue;
            if (pd->treeSteps[c] > pd->minStepsAlt[c] + float(pd->scoreEpsilon)) continue;
            const PackSpot* spot = pd->charSpot[c];
            if (spot == nullptr || spot->width == 0) continue;
            for (uint32_t j = 0; j < spot->width; j++)
                setBitIn(cls == &pd->ordBlock ? cm->ordField : cm->unoField, spot->pos + j);
            if (cls == &pd->unoBlock) setBitIn(cm->unoStep, spot->pos);
            cm->any = true;
        }
    }
    return true;
}

bool anyBitIn(const __m128i* a, const __m128i* mask, size_t n) {
    for (size_t b = 0; b < n; b++)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a[b], mask[b]), _mm_setzero_si128())) != 0xFFFF)
            return true;
    return false;
}

// Whether a compatible character supports the branch: a step between the
// two sets of the rule (preliminary and from above for maxBrlen, the final
// sets otherwise), or under ambEqual final sets that differ.
bool compatKeepEdge(const SetWork& w, const CompatMasks& cm, int32_t a, int32_t b, bool differ) {
    if (!cm.any) return false;
    const uint32_t nUno = w.pa.unoClass.nBlocks, nOrd = w.pa.ordBlocks;
    if (differ) {
        std::vector<__m128i> x(std::max(nUno, 2 * nOrd));
        for (uint32_t k = 0; k < nUno; k++)
            x[k] =
                _mm_xor_si128(w.uno[size_t(a) * w.pa.unoStride + k], w.uno[size_t(b) * w.pa.unoStride + k]);
        if (anyBitIn(x.data(), cm.unoField.data(), nUno)) return true;
        for (uint32_t k = 0; k < nOrd; k++)
            x[k] = _mm_or_si128(_mm_xor_si128(w.ord[size_t(a) * w.pa.ordStride + 2 * k],
                                              w.ord[size_t(b) * w.pa.ordStride + 2 * k]),
                                _mm_xor_si128(w.ord[size_t(a) * w.pa.ordStride + 2 * k + 1],
                                              w.ord[size_t(b) * w.pa.ordStride + 2 * k + 1]));
        return anyBitIn(x.data(), cm.ordField.data(), nOrd);
    }
    if (parsSpan(w.pa, a, b) == 0) return false;
    return anyBitIn(w.pa.unoMasks, cm.unoStep.data(), nUno) ||
           anyBitIn(w.pa.ordMasks, cm.ordField.data(), nOrd);
}

// Marks every internal branch of tree supported (a judgement that failed).
void keepEveryBranch(Tree* tree, const std::vector<TreeNode*>& order) {
    for (TreeNode* v : order)
        if (!isTipRecord(tree, v) && v != tree->root && v->anc != tree->root) v->flags |= kNodeKeepEdge;
}

uint32_t judgeParsimony(Tree* tree, DataInfo* data, int rule, const std::vector<TreeNode*>& order) {
    ParsData* pd = data->parsData;
    SetWork w;
    if (pd == nullptr || !allocSetWork(w, pd, tree->numNodes)) {
        keepEveryBranch(tree, order);
        return 0;
    }
    const TreeNode* root = tree->root;
    std::vector<int32_t> kids;
    // Preliminary sets, children before parents.
    for (size_t i = order.size(); i-- > 0;) {
        TreeNode* v = order[i];
        if (isTipRecord(tree, v)) {
            copyTipSets(w, pd, w.u(tree, v), uint32_t(v->number + 1));
            continue;
        }
        kids.clear();
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(w.u(tree, c));
        combineSlots(w, w.u(tree, v), kids);
    }
    // Sets of the rest of the tree, parents before children, and the final
    // sets of internal nodes.
    for (TreeNode* v : order) {
        if (v == root) continue;
        TreeNode* p = v->anc;
        kids.clear();
        for (TreeNode* s = p->firstChild; s != nullptr; s = s->nextSib)
            if (s != v) kids.push_back(w.u(tree, s));
        if (p != root)
            kids.push_back(w.d(tree, p));
        else if (isTipRecord(tree, p))
            kids.push_back(w.u(tree, p));
        if (kids.empty()) kids.push_back(w.u(tree, v));
        combineSlots(w, w.d(tree, v), kids);
    }
    for (TreeNode* v : order) {
        if (isTipRecord(tree, v)) continue;
        kids.clear();
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(w.u(tree, c));
        if (v != root) kids.push_back(w.d(tree, v));
        combineSlots(w, w.m(tree, v), kids);
    }
    const bool compat = pars.threshold == 1;
    CompatMasks cm;
    const bool others = !compat && otherClassesIncluded(pd);
    const double fullLength = others ? lengthWithContracted(data, tree, nullptr) : 0;
    // Nothing is judged from a failed computation: every branch stays.
    if ((compat && !compatibleCharacters(data, tree, &cm)) || fullLength == kNoScore) {
        keepEveryBranch(tree, order);
        return 0;
    }
    uint32_t unsupported = 0;
    for (TreeNode* v : order) {
        if (isTipRecord(tree, v) || v == root || v->anc == root) continue;
        bool keep;
        if (compat)
            keep = rule == kCollapseMaxBrlen
                       ? compatKeepEdge(w, cm, w.u(tree, v), w.d(tree, v), false)
                       : compatKeepEdge(w, cm, w.m(tree, v), w.m(tree, v->anc), rule == kCollapseAmbEqual);
        else if (rule == kCollapseMaxBrlen)
            keep = weighedStep(w, w.u(tree, v), w.d(tree, v));
        else if (rule == kCollapseMinBrlen)
            keep = weighedStep(w, w.m(tree, v), w.m(tree, v->anc));
        else
            keep = setsDiffer(w, w.m(tree, v), w.m(tree, v->anc));
        // The classes the set arithmetic does not cover: the branch is
        // supported when contracting it lengthens the tree.
        if (!keep && others) keep = lengthWithContracted(data, tree, v) > fullLength + pd->scoreEpsilon;
        if (keep)
            v->flags |= kNodeKeepEdge;
        else
            unsupported++;
    }
    return unsupported;
}

// Marks the internal branches of tree that form a group of def (monophyly:
// one of its groups among the taxa on the tree; backbone: among the
// backbone's taxa), which are kept whatever the data say.  Convexity has no
// groups: contracting a branch never breaks it.  Returns the number of
// branches newly marked.
uint32_t keepConstrainedGroups(Tree* tree, const DataInfo* data, const ConstraintDef* def,
                               const std::vector<TreeNode*>& order) {
    if (def == nullptr || def->type == kConConvexity || def->nGroups == 0) return 0;
    const uint32_t words = def->words;
    const bool backbone = def->type == kConBackbone;
    const uint32_t nGroups = backbone ? def->nGroups - 1 : def->nGroups;
    const uint64_t* scopeBits = backbone ? def->groups + size_t(def->nGroups - 1) * words : nullptr;
    const bool rooted = (tree->flags & TREE_ROOTED) != 0;
    std::vector<uint64_t> below(size_t(tree->numNodes) * words, 0);
    for (size_t i = order.size(); i-- > 0;) {
        TreeNode* v = order[i];
        uint64_t* bits = below.data() + size_t(v - tree->nodes) * words;
        if (isTipRecord(tree, v)) {
            const uint32_t stored = uint32_t(data->activeToStored[v->number]);
            if (stored / 64 < words) bits[stored / 64] |= uint64_t(1) << (stored % 64);
        }
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const uint64_t* cb = below.data() + size_t(c - tree->nodes) * words;
            for (uint32_t k = 0; k < words; k++)
                bits[k] |= cb[k];
        }
    }
    // The taxa the groups are compared over.
    std::vector<uint64_t> scope(below.begin() + (tree->root - tree->nodes) * words,
                                below.begin() + (tree->root - tree->nodes + 1) * words);
    if (scopeBits != nullptr)
        for (uint32_t k = 0; k < words; k++)
            scope[k] &= scopeBits[k];
    std::vector<uint64_t> side(words), rest(words);
    uint32_t marked = 0;
    for (TreeNode* v : order) {
        if (isTipRecord(tree, v) || v == tree->root || v->anc == tree->root) continue;
        if (v->flags & kNodeKeepEdge) continue;
        const uint64_t* bits = below.data() + size_t(v - tree->nodes) * words;
        for (uint32_t k = 0; k < words; k++) {
            side[k] = bits[k] & scope[k];
            rest[k] = scope[k] & ~side[k];
        }
        for (uint32_t g = 0; g < nGroups; g++) {
            const uint64_t* group = def->groups + size_t(g) * words;
            bool sameSide = true, sameRest = !rooted;
            uint32_t size = 0;
            for (uint32_t k = 0; k < words; k++) {
                const uint64_t gk = group[k] & scope[k];
                size += uint32_t(__builtin_popcountll(gk));
                sameSide = sameSide && gk == side[k];
                sameRest = sameRest && gk == rest[k];
            }
            if (size >= 2 && (sameSide || sameRest)) {
                v->flags |= kNodeKeepEdge;
                marked++;
                break;
            }
        }
    }
    return marked;
}

uint32_t checkCollapseKeeping(Tree* tree, DataInfo* data, const ConstraintDef* keep, int rule) {
    if (tree == nullptr || tree->root == nullptr) return 0;
    const std::vector<TreeNode*> order = preorderNodes(tree);
    for (TreeNode* v : order)
        v->flags &= ~kNodeKeepEdge;
    uint32_t unsupported = 0;
    const CriterionEngine& engine = currentEngine();
    if (engine.lengthSupports == nullptr) {
        unsupported = judgeParsimony(tree, data, rule, order);
    } else {
        for (TreeNode* v : order) {
            if (isTipRecord(tree, v) || v == tree->root || v->anc == tree->root) continue;
            if (engine.lengthSupports(v->brlen))
                v->flags |= kNodeKeepEdge;
            else
                unsupported++;
        }
    }
    const uint32_t marked = keepConstrainedGroups(tree, data, keep, order);
    return unsupported - std::min(unsupported, marked);
}

// The positive constraint of the search settings, or null.
const ConstraintDef* positiveConstraintInForce(bool positiveConstraint) {
    return positiveConstraint && srch.enforce && !srch.converse ? getActiveConstraint() : nullptr;
}

} // namespace

bool isCollapseOnForCriterion() {
    return currentEngine().collapseOn();
}

uint32_t checkCollapse(Tree* tree, DataInfo* data, bool positiveConstraint, bool recompute, int rule) {
    (void)recompute; // the sets are always computed afresh
    return checkCollapseKeeping(tree, data, positiveConstraintInForce(positiveConstraint), rule);
}

bool collapseUnsupportedEdgesWithRule(Tree* tree, DataInfo* data, bool positiveConstraint, bool reestimate,
                                      int rule) {
    return collapseKeeping(tree, data, positiveConstraintInForce(positiveConstraint), reestimate, rule);
}

bool collapseKeeping(Tree* tree, DataInfo* data, const ConstraintDef* keep, bool reestimate, int rule) {
    if (tree == nullptr || tree->root == nullptr) return false;
    const CriterionEngine& engine = currentEngine();
    // Lengths that could not be fitted judge nothing: every branch stays.
    if (reestimate && engine.refitLengths != nullptr && !engine.refitLengths(tree)) return false;
    // Only the parsimony rule judges branches by the rule asked for.
    if (engine.lengthSupports != nullptr)
        rule = kCollapseNo;
    else if (rule == kCollapseNo)
        return false;
    if (checkCollapseKeeping(tree, data, keep, rule) == 0) return false;
    const std::vector<TreeNode*> order = preorderNodes(tree);
    bool any = false;
    for (TreeNode* v : order) {
        if (isTipRecord(tree, v) || v == tree->root || v->anc == tree->root) continue;
        if (v->flags & kNodeKeepEdge) continue;
        contractInternalEdge(tree, v);
        any = true;
    }
    if (any) {
        tree->flags &= ~(TREE_LEAFSETS_VALID | TREE_DECOMP_VALID | TREE_SEQ_VALID);
        setTraversalSeq(tree);
    }
    forgetLastTreeOptimized();
    return any;
}

bool collapseUnsupportedEdges(Tree* tree, DataInfo* data, bool positiveConstraint, bool recompute,
                              bool reestimate) {
    (void)recompute;
    return collapseUnsupportedEdgesWithRule(tree, data, positiveConstraint, reestimate, pars.collapse);
}
