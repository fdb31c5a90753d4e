#include "src/common/likelihood/pars_approx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/large_blocks.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/linalg.h"
#include "zek/numeric/minimize.h"

// Megabytes of sets per node record: large blocks (zek/base/large_blocks.h),
// whose first filling faults once per 2 MB.  Filled through 4 KB faults,
// the 3,700 pages of a 500-taxon, 5,000-site run took the set-up 100 to
// 120 ms on the calling thread of a virtual machine (20 ms with large
// blocks), a tenth of the whole branch-length run on 8 threads.
template <typename T> using RecordSets = std::vector<T, LargeBlockAllocator<T>>;

// The workspace of one model group.  Sets are kept per node record of the
// tree's pool (index = record - tree->nodes), so that trees built without
// parsimony set data can be reconstructed too.
struct ParsApproxData {
    const ModelGroup* owner = nullptr;
    uint32_t n = 0;           // states
    uint32_t patsPerWord = 0; // 64 / n, at least 1
    uint32_t nWords = 0;
    uint32_t nPatterns = 0;
    uint32_t nRecords = 0; // node records covered
    uint64_t slotLowBits = 0;
    uint64_t slotFull = 0; // the n low bits
    // slotBelow[k]: the bits below position n - k of every slot (k < n).
    std::vector<uint64_t> slotBelow;
    // Per record: preliminary, from-above and final sets; fixed states and
    // the slots they cover.  Each nRecords x nWords.
    RecordSets<uint64_t> setU, setD, setM, fixedStates, fixedMask;
    std::vector<uint64_t> allStates, rootScratch; // nWords each
    std::vector<std::vector<uint64_t>> tipSets;   // per taxon, nWords
    std::vector<double> weights;                  // [nPatterns]
    std::vector<double> wordWeight;               // [nWords]
    // Whole-number pattern weights (the usual case: counts of sites): the
    // weights as integers and their sums per word, with which same-state
    // weights are summed exactly in any order.
    bool integerWeights = false;
    std::vector<int64_t> intWeights;    // [nPatterns]
    std::vector<int64_t> wordIntWeight; // [nWords]
    // With whole-number weights the patterns are held grouped by weight
    // (stably, so each weight keeps the data's order): most words then hold
    // patterns of one weight, whose sums are that weight times a count of
    // slots.  wordUniform[k] is the weight every pattern of word k has, or
    // -1 when they differ.  The sums and counts are exact integers, so the
    // order changes no result.
    std::vector<int64_t> wordUniform;                  // [nWords]
    uint8_t slotOfBit[64] = {};                        // the slot of each bit of a word
    std::vector<uint32_t> changeCount;                 // [nPatterns]
    std::vector<double> changeHist;                    // per taxon
    std::vector<double> pairCounts;                    // n x n
    std::vector<double> edgePairCounts, edgePairProps; // n x n, one edge of real weights
    std::vector<double> sameWeight, maybeSameWeight;   // per record
    std::vector<TreeNode*> nodeList;
    bool countingMode = false;
    // The reconstruction's rounds on the likelihood tasks: each task's
    // whole-number same-state sums (same, then maybe, one per node of
    // nodeList), its flags, and the edges in the order of the cuts with the
    // patterns already cut.
    std::vector<int64_t> taskSums;
    std::vector<uint8_t> taskResolved, taskCut;
    std::vector<TreeNode*> cutOrder;
    // An edge (the node below it) and its same-state weights: all of them,
    // and those of patterns that may show no change; cutOrder's sort keys.
    struct CutKey {
        double same, maybe;
        TreeNode* edge;
    };
    std::vector<CutKey> cutKeys;
    std::vector<uint64_t> cutDone; // [nWords]: the low bits of the slots cut this round
    // A round after the first changes only the sets of the patterns the
    // last round cut (every operation works on each pattern by itself, and
    // a pattern that no edge could cut stays uncuttable while its sets stay
    // as they were).  So with whole-number weights a round recomputes only
    // the words holding such a pattern (wordDirty), keeping each word's
    // same-state sums per node (wordSame, wordMaybe: node i of nodeList,
    // word k at i * nWords + k) and whether it is resolved; the node sums
    // are the exact integer sums over the words, as a full round makes them.
    // The node sums are kept too (nodeSame, nodeMaybe) and moved by what each
    // recomputed word changed: each task sums the changes of its own words
    // into its part of taskSums, so that no thread reads every word of every
    // node between rounds (megabytes a round on a large tree).  wordsFresh:
    // the first round, whose words hold nothing of this reconstruction yet.
    std::vector<uint8_t> wordDirty, wordUnresolved; // [nWords]
    RecordSets<int64_t> wordSame, wordMaybe;
    std::vector<int64_t> nodeSame, nodeMaybe; // per node of nodeList
    bool wordsFresh = false;
    uint32_t roundShares = 1; // the shares of the last such round (its share 0 tells)
    // The words of each share of a round over the dirty words only: share t
    // of T takes the words [dirtyBounds[t], dirtyBounds[t + 1]), which hold
    // an equal part of the dirty words.  The words a round changes lie
    // together (the patterns are grouped by weight), so equal ranges of
    // words left most of the work to one or two tasks.
    std::vector<uint32_t> dirtyBounds;
};

namespace {

ParsApproxData* gWorkspace = nullptr;
// Rounds after the first redo only the words that changed, and patterns are
// held grouped by weight (off: every word every round, the patterns in the
// data's order; the same results, for tests).
bool gIncrementalRounds = true;

// ---- storage of the sets ----------------------------------------------------------------------

// Large blocks that the tasks back with pages before they are filled.
struct PopulateWork {
    std::vector<std::pair<char*, uint64_t>> blocks; // start and bytes
};

void populateShare(int task, int nTasks, void* context) {
    constexpr uint64_t kUnit = kLargeBlockMinBytes; // a huge page
    for (const auto& [block, bytes] : static_cast<const PopulateWork*>(context)->blocks) {
        const uint64_t units = (bytes + kUnit - 1) / kUnit;
        const uint64_t lo = units * uint64_t(task) / uint64_t(nTasks) * kUnit;
        const uint64_t hi = std::min(units * uint64_t(task + 1) / uint64_t(nTasks) * kUnit, bytes);
        if (hi > lo) populateLargeBlock(block, lo, hi);
    }
}

// Grows each vector to n elements, the new ones zero.  Storage taken anew
// is first backed by the system on the likelihood tasks, each its own huge
// pages of each vector: the system zeroes every page it backs, and on the
// calling thread alone the pages that this virtual machine had not backed
// before took the 500-taxon run's set-up 33 ms (at 0.6 GB/s).
template <typename T>
void growZeroFilled(const ModelGroup* group, size_t n, std::initializer_list<RecordSets<T>*> sets) {
    PopulateWork work;
    for (RecordSets<T>* v : sets) {
        if (v->capacity() >= n) continue;
        v->reserve(n);
        if (uint64_t(n) * sizeof(T) >= kLargeBlockMinBytes)
            work.blocks.emplace_back(reinterpret_cast<char*>(v->data()), uint64_t(n) * sizeof(T));
    }
    if (!work.blocks.empty()) runMLTasks(group, populateShare, &work);
    for (RecordSets<T>* v : sets)
        v->resize(n);
}

// ---- packed slots ------------------------------------------------------------------------------

struct Packing {
    const ParsApproxData* w;
    uint32_t word(uint32_t p) const { return p / w->patsPerWord; }
    uint32_t shift(uint32_t p) const { return w->n * (p % w->patsPerWord); }
    uint64_t get(const uint64_t* set, uint32_t p) const { return (set[word(p)] >> shift(p)) & w->slotFull; }
    void put(uint64_t* set, uint32_t p, uint64_t v) const {
        const uint32_t k = word(p), s = shift(p);
        set[k] = (set[k] & ~(w->slotFull << s)) | ((v & w->slotFull) << s);
    }
};

// A range [lo, hi) of words and the patterns [pLo, pHi) they hold.  Every
// operation of the reconstruction works on each pattern by itself, so the
// words can be split among the likelihood tasks: each task runs the passes
// over its own range, and a word is written only by the task that holds it.
struct Words {
    uint32_t lo, hi;
    uint32_t pLo, pHi;
};

Words allWords(const ParsApproxData* w) {
    return {0, w->nWords, 0, w->nPatterns};
}

// Task i's words of nTasks: equal shares, the last task the rest.
Words taskWords(const ParsApproxData* w, int task, int nTasks) {
    if (nTasks <= 1) return allWords(w);
    const uint32_t s = (w->nWords + uint32_t(nTasks) - 1) / uint32_t(nTasks);
    Words r{};
    r.lo = std::min(uint32_t(task) * s, w->nWords);
    r.hi = task == nTasks - 1 ? w->nWords : std::min(r.lo + s, w->nWords);
    r.pLo = std::min(r.lo * w->patsPerWord, w->nPatterns);
    r.pHi = std::min(r.hi * w->patsPerWord, w->nPatterns);
    return r;
}

// Splits the dirty words into nTasks shares of equal counts (dirtyBounds).
void splitDirtyWords(ParsApproxData* w, uint32_t nTasks) {
    w->dirtyBounds.assign(size_t(nTasks) + 1, w->nWords);
    w->dirtyBounds[0] = 0;
    uint64_t dirty = 0;
    for (uint32_t k = 0; k < w->nWords; ++k)
        dirty += w->wordDirty[k];
    // The first word of share t is the dirty word of rank t * dirty / nTasks.
    uint64_t rank = 0;
    uint32_t t = 1;
    for (uint32_t k = 0; k < w->nWords && t < nTasks; ++k) {
        if (!w->wordDirty[k]) continue;
        while (t < nTasks && rank == uint64_t(t) * dirty / nTasks)
            w->dirtyBounds[t++] = k;
        ++rank;
    }
}

// The words of share `task` of nTasks in a round over the dirty words.
Words dirtyWords(const ParsApproxData* w, int task, int nTasks) {
    if (nTasks <= 1 || w->dirtyBounds.size() != size_t(nTasks) + 1) return taskWords(w, task, nTasks);
    Words r{};
    r.lo = w->dirtyBounds[size_t(task)];
    r.hi = w->dirtyBounds[size_t(task) + 1];
    r.pLo = std::min(r.lo * w->patsPerWord, w->nPatterns);
    r.pHi = std::min(r.hi * w->patsPerWord, w->nPatterns);
    return r;
}

bool single(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t lowestState(uint64_t v) {
    return uint32_t(__builtin_ctzll(v));
}

size_t rec(const Tree* tree, const TreeNode* v) {
    return size_t(v - tree->nodes);
}

uint64_t* U(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return w->setU.data() + rec(tree, v) * w->nWords;
}
uint64_t* D(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return w->setD.data() + rec(tree, v) * w->nWords;
}
uint64_t* M(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return w->setM.data() + rec(tree, v) * w->nWords;
}
uint64_t* FS(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return w->fixedStates.data() + rec(tree, v) * w->nWords;
}
uint64_t* FM(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return w->fixedMask.data() + rec(tree, v) * w->nWords;
}

// Nucleotide words: sixteen slots of four bits.
constexpr uint64_t kNucLow = 0x1111111111111111ULL;

// Per slot: the low bit of every non-empty slot of x.
uint64_t nonEmptyLow(const ParsApproxData* w, uint64_t x) {
    if (w->n == 4) return (x | x >> 1 | x >> 2 | x >> 3) & kNucLow; // nucleotides, unrolled
    uint64_t t = x;
    for (uint32_t k = 1; k < w->n; ++k)
        t |= x >> k;
    return t & w->slotLowBits;
}

// Per slot: the low bit of every slot of x holding two or more states.  A
// state i with a higher state i + k in its slot shows in x & (x >> k) at
// bit i, which the mask keeps inside the slot.
uint64_t multiLow(const ParsApproxData* w, uint64_t x) {
    if (w->n == 4) {
        // Nucleotides: the states of each slot counted in place (two bits a
        // pair, then the slot); two or more sets bit 1 or 2 of the count.
        const uint64_t pairs = x - ((x >> 1) & 0x5555555555555555ULL);
        const uint64_t count = (pairs & 0x3333333333333333ULL) + ((pairs >> 2) & 0x3333333333333333ULL);
        return ((count >> 1) | (count >> 2)) & kNucLow;
    }
    uint64_t m = 0;
    for (uint32_t k = 1; k < w->n; ++k)
        m |= x & (x >> k) & w->slotBelow[k];
    return nonEmptyLow(w, m);
}

// Spreads each slot's low bit over its whole slot.
uint64_t spread(const ParsApproxData* w, uint64_t low) {
    if (w->n == 4) return low * 0xF;
    return low * w->slotFull;
}

// The two-set rule on whole words: the intersection where it is not empty,
// else the union.  emptyLow receives the low bits of the slots that took the
// union.
uint64_t fitch2(const ParsApproxData* w, uint64_t a, uint64_t b, uint64_t* emptyLow) {
    const uint64_t i = a & b;
    const uint64_t ne = nonEmptyLow(w, i);
    const uint64_t keep = spread(w, ne);
    if (emptyLow != nullptr) *emptyLow = (w->n == 4 ? kNucLow : w->slotLowBits) & ~ne;
    return (i & keep) | ((a | b) & ~keep);
}

// The states scoring highest over the sets, slot p; with firstBest the
// first such state is returned in *first.
uint64_t majority(const ParsApproxData* w, const std::vector<const uint64_t*>& sets, uint32_t p,
                  uint32_t* firstBest) {
    const Packing pk{w};
    uint32_t score[64] = {};
    for (const uint64_t* s : sets)
        for (uint64_t v = pk.get(s, p); v != 0; v &= v - 1)
            ++score[__builtin_ctzll(v)];
    uint32_t best = 0;
    for (uint32_t k = 0; k < w->n; ++k)
        best = std::max(best, score[k]);
    uint64_t out = 0;
    for (uint32_t k = 0; k < w->n; ++k)
        if (score[k] == best && best > 0) out |= uint64_t(1) << k;
    if (firstBest != nullptr) *firstBest = out != 0 ? lowestState(out) : 0;
    return out;
}

uint32_t childCount(const TreeNode* v) {
    uint32_t k = 0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        ++k;
    return k;
}

bool isTip(const TreeNode* v) {
    return v->firstChild == nullptr;
}

// Words with the fixed slots of v put in.
void applyFixed(ParsApproxData* w, const Tree* tree, const TreeNode* v, uint64_t* set, Words r) {
    const uint64_t* fs = FS(w, tree, v);
    const uint64_t* fm = FM(w, tree, v);
    for (uint32_t k = r.lo; k < r.hi; ++k)
        set[k] = (set[k] & ~fm[k]) | fs[k];
}

// The preliminary set of an interior node, words r.
void fitchSetUp(ParsApproxData* w, const Tree* tree, TreeNode* v, Words r) {
    uint64_t* out = U(w, tree, v);
    const uint32_t nKids = childCount(v);
    const Packing pk{w};
    if (nKids == 2) {
        const uint64_t* a = U(w, tree, v->firstChild);
        const uint64_t* b = U(w, tree, v->firstChild->nextSib);
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            uint64_t empty = 0;
            out[k] = fitch2(w, a[k], b[k], &empty);
            if (w->countingMode)
                for (uint64_t e = empty; e != 0; e &= e - 1) {
                    const uint32_t p = k * w->patsPerWord + uint32_t(__builtin_ctzll(e)) / w->n;
                    if (p < w->nPatterns) ++w->changeCount[p];
                }
        }
        if (!w->countingMode) applyFixed(w, tree, v, out, r);
        return;
    }
    std::vector<const uint64_t*> kids;
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        kids.push_back(U(w, tree, c));
    const uint64_t* fs = FS(w, tree, v);
    const uint64_t* fm = FM(w, tree, v);
    for (uint32_t p = r.pLo; p < r.pHi; ++p) {
        if (!w->countingMode && pk.get(fm, p) != 0) {
            pk.put(out, p, pk.get(fs, p));
            continue;
        }
        uint32_t first = 0;
        const uint64_t best = majority(w, kids, p, &first);
        pk.put(out, p, best);
        if (w->countingMode)
            for (const uint64_t* s : kids)
                if (!(pk.get(s, p) >> first & 1)) ++w->changeCount[p];
    }
}

// From-above sets of v's children, words r.
void fromAboveForChildren(ParsApproxData* w, const Tree* tree, TreeNode* v, Words r) {
    const uint64_t* up = D(w, tree, v);
    const uint32_t nKids = childCount(v);
    const Packing pk{w};
    if (nKids == 2) {
        TreeNode* a = v->firstChild;
        TreeNode* b = a->nextSib;
        uint64_t* da = D(w, tree, a);
        uint64_t* db = D(w, tree, b);
        const uint64_t* ua = U(w, tree, a);
        const uint64_t* ub = U(w, tree, b);
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            da[k] = fitch2(w, up[k], ub[k], nullptr);
            db[k] = fitch2(w, up[k], ua[k], nullptr);
        }
        applyFixed(w, tree, v, da, r);
        applyFixed(w, tree, v, db, r);
        return;
    }
    const uint64_t* fs = FS(w, tree, v);
    const uint64_t* fm = FM(w, tree, v);
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        std::vector<const uint64_t*> sets{up};
        for (TreeNode* o = v->firstChild; o != nullptr; o = o->nextSib)
            if (o != c) sets.push_back(U(w, tree, o));
        uint64_t* dc = D(w, tree, c);
        for (uint32_t p = r.pLo; p < r.pHi; ++p)
            pk.put(dc, p, pk.get(fm, p) != 0 ? pk.get(fs, p) : majority(w, sets, p, nullptr));
    }
}

// The final set of an interior node, words r.
void finalSet(ParsApproxData* w, const Tree* tree, TreeNode* v, Words r) {
    const uint64_t* up = D(w, tree, v);
    uint64_t* out = M(w, tree, v);
    const Packing pk{w};
    if (childCount(v) == 2) {
        const uint64_t* a = U(w, tree, v->firstChild);
        const uint64_t* b = U(w, tree, v->firstChild->nextSib);
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            const uint64_t all3 = a[k] & b[k] & up[k];
            const uint64_t two = (a[k] & b[k]) | (a[k] & up[k]) | (b[k] & up[k]);
            const uint64_t any = a[k] | b[k] | up[k];
            const uint64_t m3 = spread(w, nonEmptyLow(w, all3));
            const uint64_t m2 = spread(w, nonEmptyLow(w, two)) & ~m3;
            out[k] = (all3 & m3) | (two & m2) | (any & ~(m3 | m2));
        }
        applyFixed(w, tree, v, out, r);
        return;
    }
    std::vector<const uint64_t*> sets{up};
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        sets.push_back(U(w, tree, c));
    const uint64_t* fs = FS(w, tree, v);
    const uint64_t* fm = FM(w, tree, v);
    for (uint32_t p = r.pLo; p < r.pHi; ++p)
        pk.put(out, p, pk.get(fm, p) != 0 ? pk.get(fs, p) : majority(w, sets, p, nullptr));
}

// The set a node shows in the reconstruction: final for interior nodes,
// the data for tips and the top node.
const uint64_t* shown(ParsApproxData* w, const Tree* tree, const TreeNode* v) {
    return isTip(v) || v == tree->root ? U(w, tree, v) : M(w, tree, v);
}

// Calls f(p, x, y) for every pattern p in order, x and y its slots of s and
// a: word by word, with no division per pattern.
template <typename F>
void forEachSlotPair(const ParsApproxData* w, const uint64_t* s, const uint64_t* a, F f) {
    uint32_t p = 0;
    for (uint32_t k = 0; p < w->nPatterns; ++k)
        for (uint32_t j = 0, sh = 0; j < w->patsPerWord && p < w->nPatterns; ++j, ++p, sh += w->n)
            f(p, (s[k] >> sh) & w->slotFull, (a[k] >> sh) & w->slotFull);
}

// Bottom-up order of the nodes below the top (the top's child last).
void collectNodes(ParsApproxData* w, Tree* tree, bool useVisitSeq) {
    w->nodeList.clear();
    uint32_t count = 0;
    const TreeNode* const* seq = visitSequence(&count);
    if (useVisitSeq && count > 0 && seq[0] == tree->root->firstChild) {
        for (uint32_t i = 0; i < count; ++i)
            w->nodeList.push_back(const_cast<TreeNode*>(seq[i]));
    } else {
        setTraversalSeq(tree);
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            w->nodeList.push_back(v);
    }
}

void topSets(ParsApproxData* w, Tree* tree, Words r) {
    TreeNode* top = tree->root;
    uint64_t* u = U(w, tree, top) + r.lo;
    const size_t bytes = size_t(r.hi - r.lo) * sizeof(uint64_t);
    if (bytes == 0) return;
    // The top node is a taxon holding the tree, or the special root (all states).
    if (top != tree->nodes && top->number >= 0 && size_t(top->number) < w->tipSets.size())
        std::memcpy(u, w->tipSets[size_t(top->number)].data() + r.lo, bytes);
    else
        std::memcpy(u, w->allStates.data() + r.lo, bytes);
    std::memcpy(D(w, tree, tree->root->firstChild) + r.lo, u, bytes);
}

void tipSetsOnTree(ParsApproxData* w, Tree* tree) {
    for (TreeNode* v : w->nodeList)
        if (isTip(v) && v->number >= 0 && size_t(v->number) < w->tipSets.size())
            std::memcpy(U(w, tree, v), w->tipSets[size_t(v->number)].data(), w->nWords * sizeof(uint64_t));
}

// Preliminary, from-above and final sets over the tree, words r.
void threePasses(ParsApproxData* w, Tree* tree, Words r) {
    for (size_t i = w->nodeList.size(); i-- > 0;)
        if (!isTip(w->nodeList[i])) fitchSetUp(w, tree, w->nodeList[i], r);
    topSets(w, tree, r);
    // Preorder: a node's from-above set is ready before its children's.
    for (TreeNode* v : w->nodeList)
        if (!isTip(v)) fromAboveForChildren(w, tree, v, r);
    for (TreeNode* v : w->nodeList)
        if (!isTip(v)) finalSet(w, tree, v, r);
}

// The low bits of the slots of word k that hold patterns (the last word
// may be partly empty).
uint64_t usedSlots(const ParsApproxData* w, uint32_t k) {
    const uint32_t used = w->nPatterns - k * w->patsPerWord;
    if (used >= w->patsPerWord) return w->slotLowBits;
    return w->slotLowBits & ((uint64_t(1) << (used * w->n)) - 1);
}

uint32_t bitCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return uint32_t((x * 0x0101010101010101ULL) >> 56);
}

// The number of slots whose low bit is set in low.  Nucleotide slots are
// four bits wide, so the product by kNucLow adds the slots above the first
// into the top four bits (at most fifteen of them, so nothing carries out).
uint32_t slotCount(const ParsApproxData* w, uint64_t low) {
    if (w->n == 4) return uint32_t(((low >> 4) * kNucLow) >> 60) + uint32_t(low & 1);
    return bitCount(low);
}

// The weights of the patterns of word k whose slots' low bits are set in
// low, added to *sum in pattern order.
void addSlotWeights(const ParsApproxData* w, uint32_t k, uint64_t low, double* sum) {
    const uint32_t p0 = k * w->patsPerWord;
    for (; low != 0; low &= low - 1)
        *sum += w->weights[p0 + w->slotOfBit[__builtin_ctzll(low)]];
}

// The same with whole-number weights: exact in any order, so a word whose
// slots are mostly in low is summed as its total less the others.
inline int64_t slotIntWeights(const ParsApproxData* w, uint32_t k, uint64_t low, uint64_t used) {
    if (const int64_t u = w->wordUniform[k]; u >= 0) return u * int64_t(slotCount(w, low));
    const uint32_t p0 = k * w->patsPerWord;
    const bool dense = 2 * bitCount(low) > bitCount(used);
    int64_t sum = 0;
    for (uint64_t b = dense ? used & ~low : low; b != 0; b &= b - 1)
        sum += w->intWeights[p0 + w->slotOfBit[__builtin_ctzll(b)]];
    return dense ? w->wordIntWeight[k] - sum : sum;
}

// Adds to cells[i n + j] the whole-number weight of every pattern in which
// s holds the single state i and a the single state j: word by word,
// visiting only those slots, or, in a nucleotide word of one weight,
// counting the slots of each of the sixteen pairs at once.
void addSinglePairWeights(const ParsApproxData* w, const uint64_t* s, const uint64_t* a, int64_t* cells) {
    const uint32_t n = w->n;
    for (uint32_t k = 0; k < w->nWords; ++k) {
        const uint64_t x = s[k], y = a[k];
        uint64_t both = nonEmptyLow(w, x) & ~multiLow(w, x) & nonEmptyLow(w, y) & ~multiLow(w, y);
        if (both == 0) continue;
        if (const int64_t u = w->wordUniform[k]; u >= 0 && n == 4) {
            uint64_t ys[4];
            for (uint32_t j = 0; j < 4; ++j)
                ys[j] = (y >> j) & both;
            for (uint32_t i = 0; i < 4; ++i) {
                const uint64_t xi = (x >> i) & both;
                if (xi == 0) continue;
                for (uint32_t j = 0; j < 4; ++j)
                    cells[i * 4 + j] += u * int64_t(slotCount(w, xi & ys[j]));
            }
            continue;
        }
        const uint32_t p0 = k * w->patsPerWord;
        for (; both != 0; both &= both - 1) {
            const uint32_t sh = uint32_t(__builtin_ctzll(both));
            const uint32_t i = lowestState((x >> sh) & w->slotFull), j = lowestState((y >> sh) & w->slotFull);
            cells[size_t(i) * n + j] += w->intWeights[p0 + w->slotOfBit[sh]];
        }
    }
}

// The same-state weights of every edge over words r; 1 when every interior
// node holds exactly one state in every pattern of r.  Word by word: the
// slots of each kind are found with a few operations per word, and only
// their weights are visited.  Whole-number weights are summed as integers
// into sameInt[i] and maybeInt[i] (node i of nodeList): exact in any order,
// so the sums of several ranges can be added.  Real weights (ints null) are
// added in pattern order into the edge records; r must then be every word.
int countSameWords(ParsApproxData* w, Tree* tree, Words r, int64_t* sameInt, int64_t* maybeInt) {
    bool resolved = true;
    const bool ints = sameInt != nullptr;
    for (size_t i = 0; i < w->nodeList.size(); ++i) {
        TreeNode* v = w->nodeList[i];
        const uint64_t* s = shown(w, tree, v);
        const uint64_t* a = shown(w, tree, v->anc);
        double same = 0.0, maybe = 0.0;
        int64_t si = 0, mi = 0;
        const bool tip = isTip(v);
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            const uint64_t x = s[k], y = a[k], used = usedSlots(w, k);
            const uint64_t singleX = nonEmptyLow(w, x) & ~multiLow(w, x) & used;
            if (!tip && singleX != used) resolved = false;
            const uint64_t sameLow = singleX & ~nonEmptyLow(w, x ^ y);
            const uint64_t maybeLow = nonEmptyLow(w, x & y) & used & ~sameLow;
            if (ints) {
                si += slotIntWeights(w, k, sameLow, used);
                mi += slotIntWeights(w, k, maybeLow, used);
            } else {
                addSlotWeights(w, k, sameLow, &same);
                addSlotWeights(w, k, maybeLow, &maybe);
            }
        }
        if (ints) {
            sameInt[i] = si;
            maybeInt[i] = mi;
        } else {
            w->sameWeight[rec(tree, v)] = same;
            w->maybeSameWeight[rec(tree, v)] = maybe;
        }
    }
    return resolved ? 1 : 0;
}

// The same-state sums of every node of nodeList in each word of r, and
// whether the word is resolved, into the per-word records (whole-number
// weights only); what they changed added to dSame[i] and dMaybe[i] (node i
// of nodeList).
void countSameEachWord(ParsApproxData* w, Tree* tree, Words r, int64_t* dSame, int64_t* dMaybe) {
    const size_t nodes = w->nodeList.size();
    for (uint32_t k = r.lo; k < r.hi; ++k)
        w->wordUnresolved[k] = 0;
    for (size_t i = 0; i < nodes; ++i) {
        TreeNode* v = w->nodeList[i];
        const uint64_t* s = shown(w, tree, v);
        const uint64_t* a = shown(w, tree, v->anc);
        const bool tip = isTip(v);
        int64_t* same = w->wordSame.data() + i * w->nWords;
        int64_t* maybe = w->wordMaybe.data() + i * w->nWords;
        int64_t ds = 0, dm = 0;
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            const uint64_t x = s[k], y = a[k], used = usedSlots(w, k);
            const uint64_t singleX = nonEmptyLow(w, x) & ~multiLow(w, x) & used;
            if (!tip && singleX != used) w->wordUnresolved[k] = 1;
            const uint64_t sameLow = singleX & ~nonEmptyLow(w, x ^ y);
            const uint64_t maybeLow = nonEmptyLow(w, x & y) & used & ~sameLow;
            const int64_t sk = slotIntWeights(w, k, sameLow, used), mk = slotIntWeights(w, k, maybeLow, used);
            ds += w->wordsFresh ? sk : sk - same[k];
            dm += w->wordsFresh ? mk : mk - maybe[k];
            same[k] = sk;
            maybe[k] = mk;
        }
        dSame[i] += ds;
        dMaybe[i] += dm;
    }
}

// Clean words closer than this to the dirty words around them are redone
// with them.  A run costs a pass over every node's sets, a cache line of
// each set per eight words whatever the words it uses of them, so runs of a
// few words separated by one or two clean words cost a run each and almost
// nothing more when joined.  Redoing a clean word changes nothing: its sets
// come out as they were, and no edge can cut its patterns.
constexpr uint32_t kDirtyGapJoined = 8;

// Calls f on each run of dirty words of r, runs less than kDirtyGapJoined
// clean words apart joined with the clean words between them.
template <typename F> void forDirtyRuns(const ParsApproxData* w, Words r, F f) {
    for (uint32_t k = r.lo; k < r.hi;) {
        if (!w->wordDirty[k]) {
            ++k;
            continue;
        }
        uint32_t e = k + 1;
        for (uint32_t next = e; next < r.hi && next - e < kDirtyGapJoined; ++next)
            if (w->wordDirty[next]) e = next + 1;
        Words run{k, e, std::min(k * w->patsPerWord, w->nPatterns),
                  std::min(e * w->patsPerWord, w->nPatterns)};
        f(run);
        k = e;
    }
}

// The edges in the order of the cuts (into cutOrder) from the same-state
// weights, and no pattern cut yet: edges that may show no change and show
// it in most weight first.  The weights are looked up once per edge, not at
// every comparison (a round's sort of a 500-taxon tree made 10,000 of them).
void orderCuts(ParsApproxData* w, Tree* tree) {
    using CutKey = ParsApproxData::CutKey;
    std::vector<CutKey>& keys = w->cutKeys;
    keys.clear();
    for (TreeNode* v : w->nodeList) {
        const double maybe = w->maybeSameWeight[rec(tree, v)];
        keys.push_back(CutKey{w->sameWeight[rec(tree, v)] + maybe, maybe, v});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const CutKey& a, const CutKey& b) {
        if (a.maybe != 0.0 && b.maybe != 0.0 && a.same != b.same) return a.same > b.same;
        return a.maybe > b.maybe;
    });
    w->cutOrder.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        w->cutOrder[i] = keys[i].edge;
    w->cutDone.assign(w->nWords, 0);
}

// One round of cuts over words r, the edges in cutOrder; 1 when nothing was
// cut.  A slot is cut where the edge's two sets meet and one end holds a
// single state while the other holds several: the end with several takes
// the single state.  A pattern is cut once per round, at the first edge of
// the order that cuts it.  The slots that may be cut are found word by
// word; most words have none.
int cutWords(ParsApproxData* w, Tree* tree, Words r) {
    bool any = false;
    uint64_t* done = w->cutDone.data();
    for (TreeNode* v : w->cutOrder) {
        TreeNode* a = v->anc;
        const uint64_t* sv = shown(w, tree, v);
        const uint64_t* sa = shown(w, tree, a);
        uint64_t* fsa = FS(w, tree, a);
        uint64_t* fma = FM(w, tree, a);
        uint64_t* fsv = FS(w, tree, v);
        uint64_t* fmv = FM(w, tree, v);
        const bool cutAnc = a != tree->root, cutOwn = !isTip(v);
        for (uint32_t k = r.lo; k < r.hi; ++k) {
            const uint64_t x = sv[k], y = sa[k];
            const uint64_t meet = nonEmptyLow(w, x & y) & ~done[k];
            if (meet == 0) continue;
            const uint64_t mx = multiLow(w, x), my = multiLow(w, y);
            // Where they meet, both ends hold states: one end holds a single
            // state exactly where it does not hold several.  The slots of
            // each kind are cut together: every slot is a pattern of its own.
            const uint64_t toAnc = cutAnc ? my & ~mx & meet : 0;
            const uint64_t toOwn = cutOwn ? mx & ~my & meet : 0;
            if ((toAnc | toOwn) == 0) continue;
            const uint64_t ancSlots = spread(w, toAnc), ownSlots = spread(w, toOwn);
            fsa[k] = (fsa[k] & ~ancSlots) | (x & ancSlots);
            fma[k] |= ancSlots;
            fsv[k] = (fsv[k] & ~ownSlots) | (y & ownSlots);
            fmv[k] |= ownSlots;
            done[k] |= toAnc | toOwn;
            any = true;
        }
    }
    return any ? 0 : 1;
}

// The rounds of the reconstruction on the likelihood tasks, each over its
// own words: the three passes (with the whole-number same-state sums), or
// the cuts.
struct ReconstructionRound {
    ParsApproxData* w;
    Tree* tree;
    bool cuts;
    bool dirtyOnly; // only the dirty words, with the per-word sums
};

void reconstructionShare(int task, int nTasks, void* context) {
    const auto* round = static_cast<const ReconstructionRound*>(context);
    ParsApproxData* w = round->w;
    const Words r = round->dirtyOnly ? dirtyWords(w, task, nTasks) : taskWords(w, task, nTasks);
    if (round->cuts) {
        bool cut = false;
        if (round->dirtyOnly)
            forDirtyRuns(w, r, [&](Words run) { cut = cutWords(w, round->tree, run) == 0 || cut; });
        else
            cut = cutWords(w, round->tree, r) == 0;
        w->taskCut[size_t(task)] = uint8_t(cut);
        return;
    }
    if (round->dirtyOnly) {
        const size_t nodes = w->nodeList.size();
        int64_t* dSame = w->taskSums.data() + size_t(task) * 2 * nodes;
        std::fill(dSame, dSame + 2 * nodes, 0);
        if (task == 0) w->roundShares = uint32_t(nTasks);
        forDirtyRuns(w, r, [&](Words run) {
            threePasses(w, round->tree, run);
            countSameEachWord(w, round->tree, run, dSame, dSame + nodes);
        });
        return;
    }
    threePasses(w, round->tree, r);
    if (!w->integerWeights) return;
    int64_t* sums = w->taskSums.data() + size_t(task) * 2 * w->nodeList.size();
    w->taskResolved[size_t(task)] =
        uint8_t(countSameWords(w, round->tree, r, sums, sums + w->nodeList.size()));
}

// The three passes and the same-state weights of every edge; 1 when every
// interior node holds exactly one state in every pattern.
int passesAndSameWeights(ParsApproxData* w, Tree* tree, ModelGroup* group) {
    if (w->integerWeights && gIncrementalRounds) {
        const size_t nodes = w->nodeList.size();
        if (w->wordSame.size() < nodes * w->nWords)
            growZeroFilled(group, nodes * w->nWords, {&w->wordSame, &w->wordMaybe});
        const size_t T = std::max<uint32_t>(group->nThreads, 1);
        if (w->taskSums.size() < T * 2 * nodes) w->taskSums.resize(T * 2 * nodes);
        if (w->wordsFresh) {
            w->nodeSame.assign(nodes, 0);
            w->nodeMaybe.assign(nodes, 0);
        }
        ReconstructionRound round{w, tree, false, true};
        splitDirtyWords(w, uint32_t(T));
        runMLTasks(group, reconstructionShare, &round);
        w->wordsFresh = false;
        const size_t shares = std::min<size_t>(w->roundShares, T);
        for (size_t i = 0; i < nodes; ++i) {
            int64_t same = w->nodeSame[i], maybe = w->nodeMaybe[i];
            for (size_t t = 0; t < shares; ++t) {
                same += w->taskSums[t * 2 * nodes + i];
                maybe += w->taskSums[t * 2 * nodes + nodes + i];
            }
            w->nodeSame[i] = same;
            w->nodeMaybe[i] = maybe;
            w->sameWeight[rec(tree, w->nodeList[i])] = double(same);
            w->maybeSameWeight[rec(tree, w->nodeList[i])] = double(maybe);
        }
        for (uint32_t k = 0; k < w->nWords; ++k)
            if (w->wordUnresolved[k]) return 0;
        return 1;
    }
    const size_t T = std::max<uint32_t>(group->nThreads, 1), nodes = w->nodeList.size();
    w->taskSums.assign(T * 2 * nodes, 0);
    w->taskResolved.assign(T, 1);
    ReconstructionRound round{w, tree, false, false};
    runMLTasks(group, reconstructionShare, &round);
    if (!w->integerWeights) return countSameWords(w, tree, allWords(w), nullptr, nullptr);
    bool resolved = true;
    for (size_t t = 0; t < T; ++t)
        resolved = resolved && w->taskResolved[t];
    for (size_t i = 0; i < nodes; ++i) {
        int64_t same = 0, maybe = 0;
        for (size_t t = 0; t < T; ++t) {
            same += w->taskSums[t * 2 * nodes + i];
            maybe += w->taskSums[t * 2 * nodes + nodes + i];
        }
        w->sameWeight[rec(tree, w->nodeList[i])] = double(same);
        w->maybeSameWeight[rec(tree, w->nodeList[i])] = double(maybe);
    }
    return resolved ? 1 : 0;
}

// One round of cuts; 1 when nothing was cut.
int fixStates(ParsApproxData* w, Tree* tree, ModelGroup* group) {
    orderCuts(w, tree);
    w->taskCut.assign(std::max<uint32_t>(group->nThreads, 1), 0);
    const bool incremental = w->integerWeights && gIncrementalRounds;
    ReconstructionRound round{w, tree, true, incremental};
    if (incremental) splitDirtyWords(w, std::max<uint32_t>(group->nThreads, 1));
    runMLTasks(group, reconstructionShare, &round);
    bool any = false;
    for (uint8_t cut : w->taskCut)
        any = any || cut;
    if (any && incremental) {
        // The next round redoes the words holding a pattern cut now.
        for (uint32_t k = 0; k < w->nWords; ++k)
            w->wordDirty[k] = w->cutDone[k] != 0;
    }
    return any ? 0 : 1;
}

// The distance under the frequencies pi (and the gamma shape, 0 none) of an
// edge whose share of differing sites is p; -1 when undefined.
double correctedDistance(double p, const double* pi, uint32_t n, double shape) {
    double b = 1.0;
    for (uint32_t i = 0; i < n; ++i)
        b -= pi[i] * pi[i];
    if (b <= 0.0) return p == 0.0 ? 0.0 : -1.0;
    const double x = 1.0 - p / b;
    if (x <= 0.0) return -1.0;
    if (shape > 0.0) return b * shape * (std::pow(x, -1.0 / shape) - 1.0);
    return -b * std::log(x);
}

// How initial() turns an edge's pair counts into its length.
struct LengthRule {
    bool setLengths; // setBrLens and the lengths not kept
    bool onlyCount;  // alwaysCount or clock coordinates: only edges without data get a length
    double shape, minLen;
    const double* pi;
};

// Sets v's length from its edge's pair counts (n x n, summing to total) by
// the rule; props is scratch of n x n.
void setEdgeLength(TreeNode* v, const double* counts, double total, uint32_t n, const LengthRule& rule,
                   double* props) {
    if (!rule.setLengths) return;
    if (total == 0.0) {
        v->brlen = kParsApproxNoDataLen;
        return;
    }
    if (rule.onlyCount) return;
    double same = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j)
            props[i * n + j] = counts[i * n + j] / total;
        same += props[i * n + i];
    }
    const double d = correctedDistance(1.0 - same, rule.pi, n, rule.shape);
    if (d >= 4.0 * rule.minLen && d <= kParsApproxMaxLen)
        v->brlen = d;
    else if (d >= 0.0 && d < 4.0 * rule.minLen)
        v->brlen = 4.0 * rule.minLen;
    else
        v->brlen = kParsApproxMaxLen;
}

bool skippedEdge(const Tree* tree, const TreeNode* v) {
    return (tree->flags & TREE_ROOTED) && v->anc == tree->root;
}

// With whole-number weights the edges are counted on the likelihood tasks,
// each over its own run of nodeList: an edge's counts and length depend on
// its two sets alone, and each task sums its edges' counts as integers
// (sums[task n^2 ...]), whose total is the same in any order.
struct EdgeRound {
    ParsApproxData* w;
    Tree* tree;
    const LengthRule* rule;
    bool counting;
    std::vector<int64_t> sums;
};

void edgeShare(int task, int nTasks, void* context) {
    auto* round = static_cast<EdgeRound*>(context);
    ParsApproxData* w = round->w;
    const uint32_t n = w->n;
    const size_t cellCount = size_t(n) * n, nodes = w->nodeList.size();
    std::vector<int64_t> cells(cellCount);
    std::vector<double> counts(cellCount), props(cellCount);
    int64_t* sums = round->sums.data() + size_t(task) * cellCount;
    const size_t lo = nodes * size_t(task) / size_t(nTasks), hi = nodes * size_t(task + 1) / size_t(nTasks);
    for (size_t idx = lo; idx < hi; ++idx) {
        TreeNode* v = w->nodeList[idx];
        if (skippedEdge(round->tree, v)) continue;
        std::fill(cells.begin(), cells.end(), 0);
        addSinglePairWeights(w, shown(w, round->tree, v), shown(w, round->tree, v->anc), cells.data());
        int64_t total = 0;
        for (size_t c = 0; c < cellCount; ++c) {
            counts[c] = double(cells[c]);
            total += cells[c];
            if (round->counting) sums[c] += cells[c];
        }
        setEdgeLength(v, counts.data(), double(total), n, *round->rule, props.data());
    }
}

// Pair counts and branch lengths.
void initial(ParsApproxData* w, Tree* tree, ModelGroup* group, bool alwaysCount, bool setBrLens) {
    ActiveML* run = getActiveML();
    const bool arbitraryStart = run != nullptr && (run->flags & kAMLNotParsApprox);
    const bool counting = alwaysCount || !arbitraryStart;
    const uint32_t n = w->n;
    if (counting) std::fill(w->pairCounts.begin(), w->pairCounts.end(), 0.0);
    Model* model = firstActiveModel();
    double shape = 0.0;
    if (model != nullptr && !(run != nullptr && (run->flags & kAMLPartitioned)) && setBrLens &&
        model->shape != 0.0)
        shape = model->shape == -1.0 ? 0.5 : std::max(model->shape, 0.1);
    std::vector<double> equal(n, 1.0 / n);
    LengthRule rule{};
    rule.setLengths = setBrLens && !(run != nullptr && run->brLenMethod == 3);
    rule.onlyCount = alwaysCount || clockModelInEffect();
    rule.shape = shape;
    rule.minLen = run != nullptr ? run->minBrLen : 1e-8;
    rule.pi = model != nullptr && model->pi != nullptr ? model->pi : equal.data();
    if (w->integerWeights) {
        // Whole numbers: summed as integers, which equal the ordered double
        // sums exactly.
        const size_t cellCount = size_t(n) * n;
        const size_t T = std::max<uint32_t>(group->nThreads, 1);
        EdgeRound round{w, tree, &rule, counting, std::vector<int64_t>(T * cellCount, 0)};
        runMLTasks(group, edgeShare, &round);
        if (counting)
            for (size_t c = 0; c < cellCount; ++c) {
                int64_t sum = 0;
                for (size_t t = 0; t < T; ++t)
                    sum += round.sums[t * cellCount + c];
                w->pairCounts[c] = double(sum);
            }
        return;
    }
    for (size_t idx = w->nodeList.size(); idx-- > 0;) {
        TreeNode* v = w->nodeList[idx];
        if (skippedEdge(tree, v)) continue;
        double total = 0.0;
        std::fill(w->edgePairCounts.begin(), w->edgePairCounts.end(), 0.0);
        forEachSlotPair(w, shown(w, tree, v), shown(w, tree, v->anc),
                        [&](uint32_t p, uint64_t x, uint64_t y) {
                            if (!single(x) || !single(y)) return;
                            const size_t cell = size_t(lowestState(x)) * n + lowestState(y);
                            w->edgePairCounts[cell] += w->weights[p];
                            total += w->weights[p];
                            if (counting) w->pairCounts[cell] += w->weights[p];
                        });
        setEdgeLength(v, w->edgePairCounts.data(), total, n, rule, w->edgePairProps.data());
    }
}

// ---- shape estimates ----------------------------------------------------------------------------------

struct ShapeFitData {
    double mean;
    uint32_t K;      // largest count with weight
    uint32_t nEdges; // N
    Model* model;
    const double* hist;
};

double negBinomLike(double* y, void* data) {
    const auto* d = static_cast<const ShapeFitData*>(data);
    const double a = std::min(std::exp(*y), kShapeInfinity);
    const double m = d->mean;
    double sum = 0.0;
    for (uint32_t k = 0; k <= d->K; ++k) {
        if (d->hist[k] == 0.0) continue;
        double lg = 0.0;
        for (uint32_t i = 1; i <= k; ++i)
            lg += std::log(a + double(k) - double(i));
        const double logP = lg - std::lgamma(double(k) + 1.0) + a * std::log(a / (a + m)) +
                            (k > 0 ? double(k) * std::log(m / (a + m)) : 0.0);
        sum -= d->hist[k] * logP;
    }
    return sum;
}

double yangKumarLike(double* y, void* data) {
    const auto* d = static_cast<const ShapeFitData*>(data);
    const double a = std::min(std::exp(*y), kShapeInfinity);
    MLRateInfo* info = d->model != nullptr ? d->model->rateInfo : nullptr;
    std::vector<double> rates{1.0}, probs{1.0};
    if (info != nullptr && info->nCategs > 1) {
        initRateDistribution(0.0, a, false, info);
        rates.assign(info->rates, info->rates + info->nRates);
        probs.assign(info->probs, info->probs + info->nRates);
    } else {
        rates.assign(4, 0.0);
        probs.assign(4, 0.25);
        discretizeGammaDistrib(a, 0.0, 4, false, rates.data(), probs.data(), nullptr);
    }
    const double N = double(d->nEdges);
    double sum = 0.0;
    for (uint32_t k = 0; k <= d->K; ++k) {
        if (d->hist[k] == 0.0) continue;
        double L = 0.0;
        for (size_t c = 0; c < rates.size(); ++c) {
            const double pc = 0.25 + 0.75 * std::exp(-(4.0 / 3.0) * rates[c] * d->mean / N);
            L += probs[c] * std::pow(pc, N - double(k)) * std::pow(1.0 - pc, double(k));
        }
        sum -= d->hist[k] * std::log(std::max(L, DBL_MIN));
    }
    return sum;
}

const char* shapeText(double a, char* buf, size_t size) {
    if (a >= kShapeInfinity) return "infinity";
    std::snprintf(buf, size, "%f", a);
    return buf;
}

ParsApproxData* workspaceFor(const ModelGroup* group) {
    return gWorkspace != nullptr && gWorkspace->owner == group ? gWorkspace : nullptr;
}

// Sets of tips and the top node for the tree's pool (the pool may be larger
// than the one the workspace was built for).
bool fitTree(ParsApproxData* w, const Tree* tree, const ModelGroup* group) {
    if (tree->capacityNodes <= w->nRecords) return true;
    w->nRecords = tree->capacityNodes;
    const size_t words = size_t(w->nRecords) * w->nWords;
    for (RecordSets<uint64_t>* sets : {&w->setU, &w->setD, &w->setM, &w->fixedStates, &w->fixedMask})
        sets->clear(); // nothing to keep
    growZeroFilled(group, words, {&w->setU, &w->setD, &w->setM, &w->fixedStates, &w->fixedMask});
    w->sameWeight.assign(w->nRecords, 0.0);
    w->maybeSameWeight.assign(w->nRecords, 0.0);
    return true;
}

} // namespace

ParsApproxData* getParsApprox(const ModelGroup* group) {
    return workspaceFor(group);
}

int allocInitParsApprox(ModelGroup* group, Tree* tree) {
    deallocParsApprox(group);
    if (group == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr ||
        tree == nullptr)
        return 1;
    const CompressedPatterns* cp = group->patterns->cpats;
    auto* w = new (std::nothrow) ParsApproxData;
    if (w == nullptr) return 1;
    w->owner = group;
    w->n = uint32_t(cp->nStates);
    if (w->n == 0 || w->n > 64) {
        delete w;
        return 1;
    }
    w->patsPerWord = std::max(1u, 64u / w->n);
    w->nPatterns = cp->nPatterns;
    w->nWords = w->nPatterns == 0 ? 0 : (w->nPatterns - 1) / w->patsPerWord + 1;
    w->slotFull = w->n == 64 ? ~uint64_t(0) : (uint64_t(1) << w->n) - 1;
    for (uint32_t s = 0; s < w->patsPerWord; ++s)
        w->slotLowBits |= uint64_t(1) << (s * w->n);
    w->slotBelow.assign(w->n, 0);
    for (uint32_t k = 1; k < w->n; ++k)
        w->slotBelow[k] = w->slotLowBits * ((uint64_t(1) << (w->n - k)) - 1);
    fitTree(w, tree, group);
    // Integer sums stay exact (and equal the ordered double sums) while
    // every weight is a whole number and the total stays below 2^53.
    double total = 0.0;
    w->integerWeights = true;
    for (uint32_t p = 0; p < w->nPatterns && w->integerWeights; ++p) {
        const double x = cp->patWeights[p];
        total += x;
        w->integerWeights = x >= 0.0 && x <= 4294967296.0 && x == std::floor(x) && total < 9.0e15;
    }
    // The data's pattern held at each place (grouped by weight when the
    // weights are whole numbers).
    std::vector<uint32_t> order(w->nPatterns);
    for (uint32_t p = 0; p < w->nPatterns; ++p)
        order[p] = p;
    if (w->integerWeights && gIncrementalRounds)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return cp->patWeights[a] < cp->patWeights[b]; });
    const Packing pk{w};
    w->allStates.assign(w->nWords, 0);
    w->rootScratch.assign(w->nWords, 0);
    for (uint32_t p = 0; p < w->nPatterns; ++p)
        pk.put(w->allStates.data(), p, cp->codeMasks[cp->nStates]);
    w->tipSets.assign(size_t(cp->ntax), std::vector<uint64_t>(w->nWords, 0));
    for (int32_t t = 0; t < cp->ntax; ++t)
        for (uint32_t p = 0; p < w->nPatterns; ++p)
            pk.put(w->tipSets[size_t(t)].data(), p, cp->codeMasks[cp->taxRows[t][order[p]]]);
    w->weights.resize(w->nPatterns);
    for (uint32_t p = 0; p < w->nPatterns; ++p)
        w->weights[p] = cp->patWeights[order[p]];
    w->wordWeight.assign(w->nWords, 0.0);
    for (uint32_t p = 0; p < w->nPatterns; ++p)
        w->wordWeight[p / w->patsPerWord] += w->weights[p];
    for (uint32_t b = 0; b < 64; ++b)
        w->slotOfBit[b] = uint8_t(b / w->n);
    if (w->integerWeights) {
        w->intWeights.resize(w->nPatterns);
        w->wordIntWeight.assign(w->nWords, 0);
        w->wordUniform.assign(w->nWords, -1);
        for (uint32_t p = 0; p < w->nPatterns; ++p) {
            w->intWeights[p] = int64_t(w->weights[p]);
            w->wordIntWeight[p / w->patsPerWord] += w->intWeights[p];
        }
        for (uint32_t k = 0; k < w->nWords; ++k) {
            const uint32_t lo = k * w->patsPerWord, hi = std::min(lo + w->patsPerWord, w->nPatterns);
            bool uniform = true;
            for (uint32_t p = lo + 1; p < hi; ++p)
                uniform = uniform && w->intWeights[p] == w->intWeights[lo];
            if (uniform && gIncrementalRounds) w->wordUniform[k] = w->intWeights[lo];
        }
    }
    w->changeCount.assign(w->nPatterns, 0);
    w->changeHist.assign(size_t(std::max(cp->ntax, 1)), 0.0);
    w->pairCounts.assign(size_t(w->n) * w->n, 0.0);
    w->edgePairCounts.assign(size_t(w->n) * w->n, 0.0);
    w->edgePairProps.assign(size_t(w->n) * w->n, 0.0);
    gWorkspace = w;
    return 0;
}

void deallocParsApprox(ModelGroup* group) {
    if (gWorkspace != nullptr && (group == nullptr || gWorkspace->owner == group)) {
        delete gWorkspace;
        gWorkspace = nullptr;
    }
}

const double* getParsApproxPairCounts(const ModelGroup* group, uint32_t* n) {
    ParsApproxData* w = workspaceFor(group);
    if (w == nullptr) return nullptr;
    *n = w->n;
    return w->pairCounts.data();
}

bool setParsApproxIncrementalRounds(bool on) {
    const bool was = gIncrementalRounds;
    gIncrementalRounds = on;
    return was;
}

int calcParsApprox(Tree* tree, ModelGroup* group, bool alwaysCount, bool setBrLens, bool useVisitSeq) {
    ParsApproxData* w = workspaceFor(group);
    if (w == nullptr || tree == nullptr || tree->root == nullptr || tree->root->firstChild == nullptr)
        return 1;
    if (w->nWords == 0) return 0;
    fitTree(w, tree, group);
    collectNodes(w, tree, useVisitSeq);
    std::fill(w->fixedStates.begin(), w->fixedStates.end(), 0);
    std::fill(w->fixedMask.begin(), w->fixedMask.end(), 0);
    tipSetsOnTree(w, tree);
    w->countingMode = false;
    if (ml.useAcctran) {
        // One pass: each interior node takes the lowest state it shares with
        // its ancestor's choice, else its own lowest state.
        for (size_t i = w->nodeList.size(); i-- > 0;)
            if (!isTip(w->nodeList[i])) fitchSetUp(w, tree, w->nodeList[i], allWords(w));
        topSets(w, tree, allWords(w));
        const Packing pk{w};
        for (TreeNode* v : w->nodeList) {
            if (isTip(v)) continue;
            const uint64_t* a = shown(w, tree, v->anc);
            const uint64_t* u = U(w, tree, v);
            uint64_t* m = M(w, tree, v);
            for (uint32_t p = 0; p < w->nPatterns; ++p) {
                const uint64_t own = pk.get(u, p), both = own & pk.get(a, p);
                const uint64_t from = both != 0 ? both : own;
                pk.put(m, p, from != 0 ? uint64_t(1) << lowestState(from) : 0);
            }
        }
    } else {
        w->wordDirty.assign(w->nWords, 1);
        w->wordsFresh = true;
        w->wordUnresolved.assign(w->nWords, 0);
        for (;;) {
            if (passesAndSameWeights(w, tree, group) == 1) break;
            if (fixStates(w, tree, group) == 1) break;
            if (getAbortedStatus() && confirmAbortRequest()) return 2;
        }
    }
    initial(w, tree, group, alwaysCount, setBrLens);
    return 0;
}

int estimateShapes(const double* hist, uint32_t K, uint32_t nEdges, Model* model, bool withYangKumar,
                   ShapeEstimates* out) {
    double total = 0.0, sum = 0.0;
    for (uint32_t k = 0; k <= K; ++k) {
        total += hist[k];
        sum += double(k) * hist[k];
    }
    *out = ShapeEstimates{};
    if (total <= 0.0) return 1;
    const double m = sum / total;
    double v = 0.0;
    for (uint32_t k = 0; k <= K; ++k)
        v += (double(k) - m) * (double(k) - m) * hist[k];
    v /= total;
    out->mean = m;
    out->variance = v;
    out->moments = v <= m ? kShapeMomentsUndefined : m * m / (v - m);
    ShapeFitData fit{m, K, nEdges, model, hist};
    const double tolT = ml.brentT;
    double y0 = std::log(out->moments), y = y0;
    double best = minimizeBrent1D(y0, std::log(0.75 * out->moments), 0.0, tolT, 10.0, negBinomLike, &fit, &y);
    if (best == 0.0 && getAbortedStatus()) return 2;
    out->sullivan = best >= 1e37 ? kShapeInfinity : std::min(std::exp(y), kShapeInfinity);
    if (withYangKumar) {
        const double start = out->sullivan < kShapeInfinity ? out->sullivan : 0.5;
        double yk = std::log(start);
        best = minimizeBrent1D(yk, std::log(0.75 * start), 0.0, tolT, 10.0, yangKumarLike, &fit, &yk);
        if (best == 0.0 && getAbortedStatus()) return 2;
        out->yangKumar = best >= 1e37 ? kShapeInfinity : std::min(std::exp(yk), kShapeInfinity);
    }
    return 0;
}

double approxGammaShape(Tree* tree, ModelGroup* group, Model* model, bool print) {
    ParsApproxData* w = workspaceFor(group);
    if (w == nullptr || w->nWords == 0 || tree == nullptr || tree->root == nullptr) return 0.0;
    fitTree(w, tree, group);
    collectNodes(w, tree, false);
    tipSetsOnTree(w, tree);
    std::fill(w->changeCount.begin(), w->changeCount.end(), 0u);
    std::fill(w->changeHist.begin(), w->changeHist.end(), 0.0);
    w->countingMode = true;
    for (size_t i = w->nodeList.size(); i-- > 0;)
        if (!isTip(w->nodeList[i])) fitchSetUp(w, tree, w->nodeList[i], allWords(w));
    w->countingMode = false;
    const uint32_t nEdges = uint32_t(w->nodeList.size());
    topSets(w, tree, allWords(w));
    const uint64_t* top = U(w, tree, tree->root);
    const uint64_t* child = U(w, tree, tree->root->firstChild);
    const Packing pk{w};
    for (uint32_t k = 0; k < w->nWords; ++k)
        w->rootScratch[k] = top[k] & child[k];
    uint32_t K = 0;
    for (uint32_t p = 0; p < w->nPatterns; ++p) {
        if (pk.get(w->rootScratch.data(), p) == 0) ++w->changeCount[p];
        const uint32_t c = std::min<uint32_t>(w->changeCount[p], uint32_t(w->changeHist.size() - 1));
        w->changeHist[c] += w->weights[p];
        if (w->weights[p] != 0.0) K = std::max(K, c);
    }
    ShapeEstimates est{};
    const int r = estimateShapes(w->changeHist.data(), K, nEdges, model, print, &est);
    if (r != 0) return 0.0;
    if (print) {
        char b1[64], b2[64];
        myprintf("\nParsimony-based estimators of gamma shape parameter (alpha)\n");
        myprintf("\n   Distribution of parsimony change counts (mean=%f, variance=%f)\n", est.mean,
                 est.variance);
        for (uint32_t k = 0; k <= K; ++k)
            myprintf("%8u%12g\n", k, w->changeHist[k]);
        if (est.moments == kShapeMomentsUndefined && est.variance <= est.mean)
            myprintf("\n   method-of-moments = undefined\n");
        else
            myprintf("   method-of-moments = %f\n", est.moments);
        myprintf("   Sullivan et al.   = %s\n", shapeText(est.sullivan, b1, sizeof b1));
        myprintf("   Yang-Kumar        = %s\n", shapeText(est.yangKumar, b2, sizeof b2));
    }
    return est.sullivan;
}

int approxSubstPattern_Dna(Model* model, const double* C, bool print, double* rates) {
    constexpr int n = 4;
    double T = 0.0;
    for (int i = 0; i < n * n; ++i)
        T += C[i];
    double F[n][n] = {}, pi[n] = {};
    bool ok = T > 0.0;
    for (int i = 0; ok && i < n; ++i)
        for (int j = 0; j < n; ++j)
            F[i][j] = i == j ? C[i * n + i] / T : (C[i * n + j] + C[j * n + i]) * 0.5 / T;
    for (int i = 0; ok && i < n; ++i) {
        for (int j = 0; j < n; ++j)
            pi[i] += F[i][j];
        if (pi[i] <= 0.0) ok = false;
    }
    // log(Pi^-1 F) = Pi^-1/2 log(S) Pi^1/2 with S = Pi^-1/2 F Pi^-1/2 symmetric.
    double Q[n][n] = {};
    if (ok) {
        double S[n * n], eval[n];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                S[j * n + i] = F[i][j] / std::sqrt(pi[i] * pi[j]);
        double work[64];
        int32_t iwork[32];
        if (zek_lapack_dsyevd("V", "U", n, S, n, eval, work, 64, iwork, 32) != 0) ok = false;
        for (int k = 0; ok && k < n; ++k)
            if (!(eval[k] > 0.0)) ok = false;
        for (int i = 0; ok && i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k)
                    s += S[k * n + i] * std::log(eval[k]) * S[k * n + j];
                Q[i][j] = s * std::sqrt(pi[j] / pi[i]);
            }
    }
    double R[n][n] = {};
    double five[5] = {1, 1, 1, 1, 1};
    if (ok) {
        for (int i = 0; i < n; ++i) {
            double off = 0.0;
            for (int j = 0; j < n; ++j)
                if (j != i) off += Q[i][j];
            Q[i][i] = -off;
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && Q[i][j] < 0.0) Q[i][j] = 0.0;
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += pi[i] * -Q[i][i];
        if (s >= 2.220446049250313e-16)
            for (auto& row : Q)
                for (double& q : row)
                    q /= s;
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                R[i][j] = R[j][i] = Q[i][j] / pi[j];
                largest = std::max(largest, R[i][j]);
            }
        if (R[2][3] <= 1e-10) R[2][3] = R[3][2] = largest < 1e-10 ? 1e10 : largest / 10000.0;
        const double f = 1.0 / R[2][3];
        five[0] = R[0][1] * f;
        five[1] = R[0][2] * f;
        five[2] = R[0][3] * f;
        five[3] = R[1][2] * f;
        five[4] = R[1][3] * f;
        if (print) {
            myprintf("\nParsimony-based estimate of substition rate matrix\n");
            myprintf("\n   Approximated Q matrix:\n");
            for (auto& row : Q) {
                myprintf("   ");
                for (double q : row)
                    myprintf("%14.8g", q);
                myprintf("\n");
            }
            myprintf("\n   Corresponding R matrix:\n");
            for (int i = 0; i < n; ++i) {
                myprintf("   ");
                for (int j = 0; j < n; ++j)
                    if (i == j)
                        myprintf("%14c", '-');
                    else
                        myprintf("%14.8g", R[i][j] * f);
                myprintf("\n");
            }
        }
    } else if (print) {
        myprintf("\n   Rate matrix Q could not be estimated due to numerical problems.\n");
    } else if (model != nullptr && model->rmatrix != nullptr && model->rmatrix[0] == -1.0) {
        myprintf("Note: starting point for rate-matrix optimization was reset to all 1's due to numerical "
                 "problems.\n");
    }
    if (rates != nullptr &&
        (ok || (model != nullptr && model->rmatrix != nullptr && model->rmatrix[0] == -1.0)))
        for (int k = 0; k < 5; ++k)
            rates[k] = five[k];
    return ok ? 0 : 1;
}
