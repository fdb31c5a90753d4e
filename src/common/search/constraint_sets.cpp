/*
 * Tests trees and joins against the active constraint by packing each node's group membership into
 * bit sets, combining them from the tips to the root, and counting changes along the way. A
 * ConSlots block holds one slot per node record plus two scratch slots; tips are encoded first,
 * then conSetBin and conSetMulti fill parent slots from child slots, and conCompat closes the tree
 * across its last branch. Convexity constraints count changes against a threshold, whereas other
 * types allow each group one change. Searches keep the block on the tree and rebuild it when
 * stale. Neighbor joining uses a separate filter built on plain taxon sets.
 */
#include "src/common/search/constraint_sets.h"

#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/distance/clustering.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

inline bool isZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

inline int popcount128(__m128i v) {
    alignas(16) uint64_t w[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    return __builtin_popcountll(w[0]) + __builtin_popcountll(w[1]);
}

// Rounds up to a multiple of 16, the alignment that __m128i loads and stores need: 16 stays 16 and
// 17 becomes 32.
inline size_t alignUp(size_t n) {
    return (n + 15) & ~size_t(15);
}

// i must be below 128, as the vector has two 64-bit halves: bit 70 is bit 6 of the second half.
inline __m128i bitOf(uint32_t i) {
    alignas(16) uint64_t w[2] = {0, 0};
    w[i / 64] = uint64_t(1) << (i % 64);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(w));
}

inline bool testBit(__m128i v, uint32_t i) {
    alignas(16) uint64_t w[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    return (w[i / 64] >> (i % 64)) & 1;
}

// The number of groups encoded: a backbone's last entry is its taxon set.
uint32_t encodedGroups(const ConstraintDef* def) {
    if (def->type == kConBackbone) return def->nGroups > 0 ? def->nGroups - 1 : 0;
    return def->nGroups;
}

// t is a stored taxon number, not an active one. Groups lie in rows of def->words 64-bit words, so
// taxon 70 is bit 6 of word 1 in row g.
inline bool inGroup(const ConstraintDef* def, uint32_t g, uint32_t t) {
    return (def->groups[size_t(g) * def->words + t / 64] >> (t % 64)) & 1;
}

} // namespace

// Everything sits in one allocated block: the header, then the arrays for the constraint type, so
// a single deallocBlock frees it all. Returns null when the block is too large or cannot be
// allocated.
ConSlots* createConSlots(const ConstraintDef* def, uint32_t nSlots) {
    // The two extra slots, nSlots and nSlots + 1, are scratch space for sets that belong to no
    // node.
    const uint32_t total = nSlots + 2;
    const bool convex = def->type == kConConvexity;
    // For split constraints one vector word covers 128 groups, so 129 groups need two words per
    // slot. Convexity keeps one mask per slot and needs no words.
    const uint32_t words = convex ? 0 : (encodedGroups(def) + 127) / 128;
    // The 16 spare bytes pay for the shift that aligns the first array, in case the block itself
    // does not start on a multiple of 16.
    size_t size = alignUp(sizeof(ConSlots)) + 16;
    if (convex)
        size += alignUp(size_t(total) * 16) + alignUp(size_t(total) * sizeof(int32_t));
    else
        size += 3 * alignUp(size_t(total) * words * 16) + alignUp(total);
    // allocBlock takes a 32-bit size, so a larger total would be cut short by the cast and the
    // arrays would run past the block.
    if (size > UINT32_MAX) return nullptr;
    auto* raw = static_cast<unsigned char*>(allocBlock(uint32_t(size)));
    if (raw == nullptr) return nullptr;
    std::memset(raw, 0, size);
    auto* con = reinterpret_cast<ConSlots*>(raw);
    unsigned char* p = raw + alignUp(sizeof(ConSlots));
    p += (16 - reinterpret_cast<uintptr_t>(p) % 16) % 16;
    con->type = def->type;
    con->words = words;
    con->nSlots = nSlots;
    if (convex) {
        con->mask = reinterpret_cast<__m128i*>(p);
        p += alignUp(size_t(total) * 16);
        con->cnt = reinterpret_cast<int32_t*>(p);
        con->nDefined = def->nGroups;
        con->loose = srch.looseConvex;
        // Tests ask for a count strictly below this. Joining g separate groups takes at least g -
        // 1 changes, so with loose at 0 a count of g - 1 passes and g fails; each unit of loose
        // admits one change more.
        con->threshold = int32_t(def->nGroups) + con->loose;
    } else {
        con->v0 = reinterpret_cast<__m128i*>(p);
        p += alignUp(size_t(total) * words * 16);
        con->v1 = reinterpret_cast<__m128i*>(p);
        p += alignUp(size_t(total) * words * 16);
        con->ch = reinterpret_cast<__m128i*>(p);
        p += alignUp(size_t(total) * words * 16);
        con->sat = p;
        // A slot counts as satisfied until a combination finds a violation, since conSetBin and
        // conSetMulti only pass on or clear this flag.
        std::memset(con->sat, 1, total);
    }
    return con;
}

// Returns null so that the caller can overwrite its pointer in the same statement.
ConSlots* destroyConSlots(ConSlots* con) {
    if (con != nullptr) deallocBlock(con);
    return nullptr;
}

// A full mask marks a taxon that belongs to no convexity group. Callers leave such masks out of
// the union of groups present, which would otherwise count 128 groups.
bool conMaskIsFull(__m128i mask) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(mask, _mm_set1_epi32(-1))) == 0xFFFF;
}

// Fills the slot of one tip. t indexes the constraint's own taxon numbering, so active taxa must
// be translated first, as encodeTips does.
void conEncodeTaxon(ConSlots* con, const ConstraintDef* def, uint32_t slot, uint32_t t) {
    if (con->type == kConConvexity) {
        __m128i m = _mm_setzero_si128();
        for (uint32_t g = 0; g < def->nGroups; g++)
            if (inGroup(def, g, t)) m = _mm_or_si128(m, bitOf(g));
        // A taxon in no group may take any state. The full mask always intersects its neighbour's
        // mask, so it never adds a change.
        con->mask[slot] = isZero(m) ? _mm_set1_epi32(-1) : m;
        con->cnt[slot] = 0;
        return;
    }
    const uint32_t groups = encodedGroups(def);
    // The last entry of a backbone lists the taxa it speaks of. A taxon missing from it has no
    // known side in any group.
    const bool outside = con->type == kConBackbone && def->nGroups > 0 && !inGroup(def, def->nGroups - 1, t);
    for (uint32_t w = 0; w < con->words; w++) {
        __m128i m = _mm_setzero_si128();
        for (uint32_t i = 0; i < 128 && w * 128 + i < groups; i++)
            if (outside || inGroup(def, w * 128 + i, t)) m = _mm_or_si128(m, bitOf(i));
        const size_t k = size_t(slot) * con->words + w;
        // The pair (v0, v1) is the state in a group: (0,0) is outside, (1,1) is inside and (0,1)
        // is either. A taxon the backbone does not cover gets (0,1) in every group and so can
        // never cause a change.
        con->v0[k] = outside ? _mm_setzero_si128() : m;
        con->v1[k] = m;
        con->ch[k] = _mm_setzero_si128();
    }
    con->sat[slot] = 1;
}

void conEncodeRoot(ConSlots* con, uint32_t slot) {
    if (con->type == kConConvexity) {
        // Under convexity the root belongs to no group and restricts nothing.
        con->mask[slot] = _mm_set1_epi32(-1);
        con->cnt[slot] = 0;
        return;
    }
    for (uint32_t w = 0; w < con->words; w++) {
        const size_t k = size_t(slot) * con->words + w;
        // The root stands outside every group as a definite 0. A group allowed one change must
        // then arise once below the root, so it has to be a clade and not merely one side of a
        // split.
        con->v0[k] = con->v1[k] = con->ch[k] = _mm_setzero_si128();
    }
    con->sat[slot] = 1;
}

// Counts only the groups that have a taxon present: if the constraint defines five and the tips
// show three, the limit is 3 + loose. Using all five would let two needless changes pass.
void conSetThresholdFromUnion(ConSlots* con, __m128i presentUnion) {
    con->threshold = popcount128(presentUnion) + con->loose;
}

// Joins two child sets into their parent's. All inputs of a word are read before out is written,
// so out may be one of the two slots.
void conSetBin(ConSlots* con, uint32_t left, uint32_t right, uint32_t out) {
    if (con->type == kConConvexity) {
        const __m128i l = con->mask[left], r = con->mask[right];
        const __m128i both = _mm_and_si128(l, r);
        const bool share = !isZero(both);
        // Fitch's rule: keep the shared states, or take the union and count one change. Masks {A}
        // and {B} give {A,B} with count 1; joining that to {A} gives {A}, still with count 1.
        con->mask[out] = share ? both : _mm_or_si128(l, r);
        con->cnt[out] = con->cnt[left] + con->cnt[right] + (share ? 0 : 1);
        return;
    }
    const uint32_t W = con->words;
    const __m128i* L0 = con->v0 + size_t(left) * W;
    const __m128i* L1 = con->v1 + size_t(left) * W;
    const __m128i* LC = con->ch + size_t(left) * W;
    const __m128i* R0 = con->v0 + size_t(right) * W;
    const __m128i* R1 = con->v1 + size_t(right) * W;
    const __m128i* RC = con->ch + size_t(right) * W;
    __m128i* O0 = con->v0 + size_t(out) * W;
    __m128i* O1 = con->v1 + size_t(out) * W;
    __m128i* OC = con->ch + size_t(out) * W;
    __m128i bad = _mm_setzero_si128();
    for (uint32_t w = 0; w < W; w++) {
        const __m128i a = _mm_or_si128(L0[w], R0[w]);
        const __m128i b = _mm_and_si128(L1[w], R1[w]);
        // A bit is set where one child is definitely inside the group and the other definitely
        // outside. If either child is (0,1), a and b agree or give a = 0, and no change is needed.
        const __m128i step = _mm_andnot_si128(b, a);
        const __m128i eitherCh = _mm_or_si128(LC[w], RC[w]);
        // A group may change only once in the tree. It fails when both children already hold a
        // change, or when one does and this join adds another.
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_and_si128(LC[w], RC[w]), _mm_and_si128(eitherCh, step)));
        // A change leaves the parent undecided: children (1,1) and (0,0) give a = 1 and b = 0,
        // hence (0,1). A definite child joined to an undecided one gives the definite state.
        O0[w] = _mm_and_si128(a, b);
        O1[w] = _mm_or_si128(a, b);
        OC[w] = _mm_or_si128(eitherCh, step);
    }
    con->sat[out] = uint8_t(con->sat[left] && con->sat[right] && isZero(bad));
}

// Joins k children at one node, treating a polytomy as a real simultaneous split rather than an
// unresolved one. Returns false when the node breaks the constraint; out is filled in either case.
bool conSetMulti(ConSlots* con, const uint32_t* kids, uint32_t k, uint32_t out) {
    if (k == 2) {
        conSetBin(con, kids[0], kids[1], out);
        return con->type == kConConvexity ? con->cnt[out] < con->threshold : con->sat[out] != 0;
    }
    if (con->type == kConConvexity) {
        int32_t total = 0;
        uint32_t best = 0;
        for (uint32_t i = 0; i < k; i++)
            total += con->cnt[kids[i]];
        std::vector<uint32_t> holding(128, 0);
        for (uint32_t j = 0; j < 128; j++) {
            for (uint32_t i = 0; i < k; i++)
                holding[j] += testBit(con->mask[kids[i]], j) ? 1 : 0;
            if (holding[j] > best) best = holding[j];
        }
        __m128i m = _mm_setzero_si128();
        for (uint32_t j = 0; j < 128; j++)
            if (holding[j] == best) m = _mm_or_si128(m, bitOf(j));
        // The state held by most children is the cheapest for the node, and each child without it
        // costs a change. Four children {A}, {A}, {B}, {C} give best = 2, mask {A} and two
        // changes.
        total += int32_t(k - best);
        con->mask[out] = m;
        con->cnt[out] = total;
        return total < int32_t(con->nDefined) + con->loose;
    }
    const uint32_t W = con->words;
    // A violation in a child is final, since changes are never taken back higher up.
    bool ok = true;
    for (uint32_t i = 0; i < k; i++)
        ok = ok && con->sat[kids[i]] != 0;
    for (uint32_t w = 0; w < W; w++) {
        alignas(16) uint64_t o0[2] = {0, 0}, o1[2] = {0, 0}, oc[2] = {0, 0};
        for (uint32_t h = 0; h < 2; h++) {
            for (uint32_t bit = 0; bit < 64; bit++) {
                uint32_t s = 0;
                for (uint32_t i = 0; i < k; i++) {
                    const size_t at = size_t(kids[i]) * W + w;
                    s += uint32_t((reinterpret_cast<const uint64_t*>(&con->v0[at])[h] >> bit) & 1);
                    s += uint32_t((reinterpret_cast<const uint64_t*>(&con->v1[at])[h] >> bit) & 1);
                }
                // An inside child adds 2 to s, an undecided one 1 and an outside one 0, so
                // comparing s with k finds the majority and undecided children do not sway it.
                // States 1,1,0 give s = 4 > 3, hence inside; 1,1,0,0 give s = 4 = k, hence
                // undecided.
                const bool r0 = s > k, r1 = s >= k;
                uint32_t changes = 0;
                for (uint32_t i = 0; i < k; i++) {
                    const size_t at = size_t(kids[i]) * W + w;
                    const bool c0 = (reinterpret_cast<const uint64_t*>(&con->v0[at])[h] >> bit) & 1;
                    const bool c1 = (reinterpret_cast<const uint64_t*>(&con->v1[at])[h] >> bit) & 1;
                    const bool cc = (reinterpret_cast<const uint64_t*>(&con->ch[at])[h] >> bit) & 1;
                    changes += cc ? 1 : 0;
                    // Counts a child whose definite state differs from the node's. On a tie only
                    // the inside children are counted, which is enough because there are as many
                    // outside ones: 1,1,0,0 gives two changes and fails.
                    if ((r0 && !c1) || (c0 && !r0)) changes++;
                }
                if (changes > 1) ok = false;
                if (r0) o0[h] |= uint64_t(1) << bit;
                if (r1) o1[h] |= uint64_t(1) << bit;
                if (changes > 0) oc[h] |= uint64_t(1) << bit;
            }
        }
        const size_t at = size_t(out) * W + w;
        con->v0[at] = _mm_load_si128(reinterpret_cast<const __m128i*>(o0));
        con->v1[at] = _mm_load_si128(reinterpret_cast<const __m128i*>(o1));
        con->ch[at] = _mm_load_si128(reinterpret_cast<const __m128i*>(oc));
    }
    con->sat[out] = uint8_t(ok);
    return ok;
}

// Tests the branch that joins two finished parts of a tree, as if a and b were its ends. It writes
// no slot, so it can be repeated for many candidate pairs.
bool conCompat(const ConSlots* con, uint32_t a, uint32_t b) {
    if (con->type == kConConvexity) {
        const bool share = !isZero(_mm_and_si128(con->mask[a], con->mask[b]));
        // The changes of both parts are added, plus one if the ends share no state across the
        // branch.
        return con->cnt[a] + con->cnt[b] + (share ? 0 : 1) < con->threshold;
    }
    if (!con->sat[a] || !con->sat[b]) return false;
    const uint32_t W = con->words;
    const __m128i* A0 = con->v0 + size_t(a) * W;
    const __m128i* A1 = con->v1 + size_t(a) * W;
    const __m128i* AC = con->ch + size_t(a) * W;
    const __m128i* B0 = con->v0 + size_t(b) * W;
    const __m128i* B1 = con->v1 + size_t(b) * W;
    const __m128i* BC = con->ch + size_t(b) * W;
    for (uint32_t w = 0; w < W; w++) {
        // Both bits differ only between (0,0) and (1,1); an undecided end differs from a definite
        // one in a single bit, so it costs nothing.
        const __m128i change = _mm_and_si128(_mm_xor_si128(A0[w], B0[w]), _mm_xor_si128(A1[w], B1[w]));
        const __m128i bad =
            _mm_or_si128(_mm_and_si128(change, _mm_or_si128(AC[w], BC[w])), _mm_and_si128(AC[w], BC[w]));
        if (!isZero(bad)) return false;
    }
    return true;
}

// Tests the tree that has a and b on one side of the middle branch and c and d on the other. It
// overwrites both scratch slots, so nothing kept there survives the call.
bool conQuartetCompat(ConSlots* con, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t s1 = con->nSlots, s2 = con->nSlots + 1;
    conSetBin(con, a, b, s1);
    conSetBin(con, c, d, s2);
    return conCompat(con, s1, s2);
}

// ---------------------------------------------------------------------------
// Working trees

namespace {

// A node's slot is its index in the tree's node records, which is why the block is sized by
// records and not by the nodes in use.
uint32_t slotOf(const Tree* tree, const TreeNode* v) {
    return uint32_t(v - tree->nodes);
}

bool isSpecialRoot(const Tree* tree, const TreeNode* v) {
    return v == tree->nodes;
}

// Encodes the tips of tree into con (and the special root); returns the
// union of the convexity masks of the tips present.
__m128i encodeTips(ConSlots* con, const ConstraintDef* def, const Tree* tree, const DataInfo* data) {
    __m128i present = _mm_setzero_si128();
    conEncodeRoot(con, 0);
    for (uint32_t k = 0; k < tree->nTips; k++) {
        const TreeNode* tip = tree->tips + k;
        // Groups are stored by stored taxon number while tips follow the active order, so the
        // number is translated. Without data, or past the active taxa, the tip number is used as
        // it is.
        const uint32_t stored = data != nullptr && k < data->nActive ? uint32_t(data->activeToStored[k]) : k;
        conEncodeTaxon(con, def, slotOf(tree, tip), stored);
        // Every tip is encoded, but only those attached to the tree, or serving as its root, count
        // as present. A detached tip would raise the threshold for a group the tree lacks.
        if (con->type == kConConvexity && (tip->anc != nullptr || tip == tree->root) &&
            !conMaskIsFull(con->mask[slotOf(tree, tip)]))
            present = _mm_or_si128(present, con->mask[slotOf(tree, tip)]);
    }
    return present;
}

// Post-order combination below v; false when some node is violated.
bool combineBelow(ConSlots* con, const Tree* tree, const TreeNode* v) {
    std::vector<const TreeNode*> order;
    std::vector<const TreeNode*> stack{v};
    while (!stack.empty()) {
        const TreeNode* x = stack.back();
        stack.pop_back();
        order.push_back(x);
        for (const TreeNode* c = x->firstChild; c != nullptr; c = c->nextSib)
            if (c->firstChild != nullptr) stack.push_back(c);
    }
    bool ok = true;
    std::vector<uint32_t> kids;
    // The order lists parents before their children, so walking it backwards has every child's
    // slot ready. The walk goes on after a violation, so all the slots below v are filled.
    for (size_t i = order.size(); i-- > 0;) {
        const TreeNode* x = order[i];
        kids.clear();
        for (const TreeNode* c = x->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(slotOf(tree, c));
        if (kids.size() == 1) {
            // A node of one child passes its child's set on.
            const uint32_t from = kids[0], to = slotOf(tree, x);
            if (con->type == kConConvexity) {
                con->mask[to] = con->mask[from];
                con->cnt[to] = con->cnt[from];
            } else {
                for (uint32_t w = 0; w < con->words; w++) {
                    const size_t a = size_t(from) * con->words + w, b = size_t(to) * con->words + w;
                    con->v0[b] = con->v0[a];
                    con->v1[b] = con->v1[a];
                    con->ch[b] = con->ch[a];
                }
                con->sat[to] = con->sat[from];
            }
            // No check is needed here: the copied set was already judged at the child.
            continue;
        }
        if (!conSetMulti(con, kids.data(), uint32_t(kids.size()), slotOf(tree, x))) ok = false;
    }
    return ok;
}

// Combines everything below the root, then tests the result against the root's own slot, which
// holds a tip's set or that of the special root. An empty tree fails and a lone root passes.
bool wholeTreeSatisfied(ConSlots* con, const Tree* tree) {
    const TreeNode* root = tree->root;
    if (root == nullptr) return false;
    if (root->firstChild == nullptr) return true;
    const uint32_t rootSlot = slotOf(tree, root);
    if (root->firstChild->nextSib == nullptr) {
        const TreeNode* c = root->firstChild;
        if (c->firstChild != nullptr && !combineBelow(con, tree, c)) return false;
        return conCompat(con, slotOf(tree, c), rootSlot);
    }
    // A root with several children: they form one node below the root's own set.
    std::vector<uint32_t> kids;
    bool ok = true;
    for (const TreeNode* c = root->firstChild; c != nullptr; c = c->nextSib) {
        if (c->firstChild != nullptr && !combineBelow(con, tree, c)) ok = false;
        kids.push_back(slotOf(tree, c));
    }
    if (!ok) return false;
    // The children are joined in a scratch slot because the root's own slot is still needed for
    // the final test and must not be overwritten.
    const uint32_t scratch = con->nSlots;
    if (!isSpecialRoot(tree, root) && root->firstChild != nullptr) {
        // An unrooted tree hanging from a tip of several children.
        if (!conSetMulti(con, kids.data(), uint32_t(kids.size()), scratch)) return false;
        return conCompat(con, scratch, rootSlot);
    }
    if (!conSetMulti(con, kids.data(), uint32_t(kids.size()), scratch)) return false;
    return conCompat(con, scratch, rootSlot);
}

ConSlots* buildFor(const Tree* tree, const DataInfo* data, const ConstraintDef* def) {
    // Sized by capacity where it is known, so that nodes added later still have slots.
    ConSlots* con = createConSlots(def, tree->capacityNodes > 0 ? tree->capacityNodes : tree->numNodes);
    if (con == nullptr) return nullptr;
    const __m128i present = encodeTips(con, def, tree, data);
    if (con->type == kConConvexity) conSetThresholdFromUnion(con, present);
    // Kept so that constraintsAreStale can notice when the tree's node count changes.
    con->nodes = tree->numNodes;
    return con;
}

} // namespace

// Returns 0 when the tree now holds fresh data, and 1 when no constraint is active or memory ran
// out. The old data are freed first in every case.
int initConstraints(Tree* tree, DataInfo* data, bool showStatus) {
    ConstraintDef* def = getActiveConstraint();
    destroyConData(tree);
    if (def == nullptr) return 1;
    if (showStatus) setStatusText("Initializing constraints...");
    ConSlots* con = buildFor(tree, data, def);
    if (showStatus) clearStatusText();
    if (con == nullptr) return 1;
    def->nConWords = con->words;
    tree->conData = con;
    conInfo.builtFor = def;
    return 0;
}

void destroyConData(Tree* tree) {
    if (tree == nullptr || tree->conData == nullptr) return;
    deallocBlock(tree->conData);
    tree->conData = nullptr;
}

// Data are current only if they were built for the constraint now active and the tree's node count
// is unchanged. The constraint is compared by address, not by content.
bool constraintsAreStale(const Tree* tree) {
    const auto* con = static_cast<const ConSlots*>(tree->conData);
    return con == nullptr || conInfo.active == nullptr || conInfo.builtFor != conInfo.active ||
           con->nodes != tree->numNodes;
}

// With converse set, the answer is true for a tree that breaks the constraint. If the sets cannot
// be built the answer is false either way.
bool constraintsSatisfied(Tree* tree, bool converse) {
    if (constraintsAreStale(tree) && initConstraints(tree, activeDataInfo(), false) != 0) return false;
    auto* con = static_cast<ConSlots*>(tree->conData);
    if (con->type == kConConvexity) {
        // The tip masks do not depend on the tree's shape and can be reused, but the tips attached
        // may have changed since the build, so the threshold is worked out again.
        __m128i present = _mm_setzero_si128();
        for (uint32_t k = 0; k < tree->nTips; k++) {
            const TreeNode* tip = tree->tips + k;
            const __m128i m = con->mask[slotOf(tree, tip)];
            if ((tip->anc != nullptr || tip == tree->root) && !conMaskIsFull(m))
                present = _mm_or_si128(present, m);
        }
        conSetThresholdFromUnion(con, present);
    }
    return wholeTreeSatisfied(con, tree) != converse;
}

// Judges a tree against any given constraint with a temporary block, leaving the tree's stored
// data alone. With no constraint every tree complies, so only the converse question fails.
bool treeSatisfiesConstraint(const Tree* tree, const DataInfo* data, const ConstraintDef* def,
                             bool converse) {
    if (def == nullptr) return !converse;
    ConSlots* con = buildFor(tree, data, def);
    if (con == nullptr) return false;
    const bool ok = wholeTreeSatisfied(con, tree);
    destroyConSlots(con);
    return ok != converse;
}

// Prepares the tree for a search and catches constraints that exclude nothing. Returns 0 to go on,
// 1 on an error and -1 when the user declines; the last leaves no constraint data on the tree.
int initSearchConstraints(Tree* tree, DataInfo* data, bool converse, bool check, bool rooted) {
    if (checkConstraintOptions(false, converse, check) != 0) return 1;
    ConstraintDef* def = getActiveConstraint();
    if (def == nullptr) return check ? 1 : 0;
    if (constraintsAreStale(tree) && initConstraints(tree, data, true) != 0) return 1;
    auto* con = static_cast<ConSlots*>(tree->conData);
    // The star tree of the nondeleted taxa: one polytomy below the root.
    const uint32_t n = data->nActive;
    std::vector<uint32_t> kids;
    __m128i present = _mm_setzero_si128();
    // In an unrooted search the first taxon plays the root, so it is left out of the children and
    // becomes rootSlot below.
    for (uint32_t k = rooted ? 0 : 1; k < n; k++)
        kids.push_back(slotOf(tree, tree->tips + k));
    // The union is taken over all active taxa, whether attached or not, because the star stands
    // for the complete trees of the search.
    for (uint32_t k = 0; k < n; k++)
        if (con->type == kConConvexity && !conMaskIsFull(con->mask[slotOf(tree, tree->tips + k)]))
            present = _mm_or_si128(present, con->mask[slotOf(tree, tree->tips + k)]);
    if (con->type == kConConvexity) conSetThresholdFromUnion(con, present);
    const uint32_t rootSlot = rooted ? 0 : slotOf(tree, tree->tips);
    bool starOk = false;
    if (kids.size() >= 2) {
        const uint32_t scratch = con->nSlots + 1;
        // If even the star satisfies the constraint, no group can be broken by any tree. With five
        // taxa and a group of one, the star has one change and passes; with a group of two it
        // needs two and fails.
        starOk = conSetMulti(con, kids.data(), uint32_t(kids.size()), scratch) &&
                 conCompat(con, scratch, rootSlot);
    } else {
        starOk = true;
    }
    if (!converse) {
        if (!starOk) return 0;
        if (userQuery(true,
                      "Constraint tree \"%s\" is compatible with all possible trees.  Do you want to proceed "
                      "anyway?",
                      def->name))
            return 0;
        destroyConData(tree);
        return -1;
    }
    // A converse search needs some tree that breaks the constraint, so a failing star lets it go
    // on and a passing one leaves it nothing to find.
    if (!starOk) return 0;
    errorMsg(714,
             "Cannot search for trees incompatible with constraint tree \"%s\" which is compatible with all "
             "possible trees.",
             def->name);
    destroyConData(tree);
    return 1;
}

// The constraint groups as sets of active taxa, and the taxon set of every
// node's group, one row of words per node record.
struct NJConstraintFilter {
    // Gives the base for indexing rows in sets, so the tree's node records must stay in place
    // while the filter is in use.
    const Tree* tree;
    uint32_t W;                   // 64-bit words per set
    uint32_t nGroups;             // groups in `groups`
    std::vector<uint64_t> groups; // nGroups x W
    std::vector<uint64_t> univ;   // the taxa the groups speak of (a backbone's taxa, else all)
    std::vector<uint64_t> sets;   // node records x W
    std::vector<uint64_t> joined; // scratch: the candidate's taxa
};

namespace {

// Rows of tips are set at creation; an internal node's row is empty until filterJoined fills it.
uint64_t* nodeSet(NJConstraintFilter* f, const TreeNode* x) {
    return f->sets.data() + size_t(x - f->tree->nodes) * f->W;
}

// Tells whether a and b may be joined without splitting a group. Each join is tested only on its
// own, so every accepted join must be recorded through filterJoined before the next test.
bool filterAdmissible(void* context, const TreeNode* a, const TreeNode* b) {
    auto* f = static_cast<NJConstraintFilter*>(context);
    const uint32_t W = f->W;
    const uint64_t* sa = nodeSet(f, a);
    const uint64_t* sb = nodeSet(f, b);
    uint64_t* u = f->joined.data();
    for (uint32_t w = 0; w < W; ++w)
        u[w] = (sa[w] | sb[w]) & f->univ[w];
    for (uint32_t g = 0; g < f->nGroups; ++g) {
        const uint64_t* G = f->groups.data() + size_t(g) * W;
        // Compatible: the group lies inside the joined taxa or outside them,
        // or the joined taxa hold the group or all the taxa outside it.
        bool inside = false, outside = false, holdsGroup = true, holdsRest = true;
        for (uint32_t w = 0; w < W; ++w) {
            inside |= (u[w] & G[w]) != 0;
            outside |= (u[w] & ~G[w]) != 0;
            holdsGroup &= (G[w] & ~u[w]) == 0;
            holdsRest &= (f->univ[w] & ~G[w] & ~u[w]) == 0;
        }
        // The join is refused only when all four overlaps of the two splits are non-empty. With
        // group {A,B} among A to E, joining A and C mixes both sides while B, D and E stay out, so
        // it fails; joining C and D lies wholly outside and passes.
        if (inside && outside && !holdsGroup && !holdsRest) return false;
    }
    return true;
}

// Records the taxa below the new node u, without the backbone mask, which filterAdmissible applies
// on each test.
void filterJoined(void* context, const TreeNode* u, const TreeNode* a, const TreeNode* b) {
    auto* f = static_cast<NJConstraintFilter*>(context);
    uint64_t* su = nodeSet(f, u);
    const uint64_t* sa = nodeSet(f, a);
    const uint64_t* sb = nodeSet(f, b);
    for (uint32_t w = 0; w < f->W; ++w)
        su[w] = sa[w] | sb[w];
}

} // namespace

// Returns null when there is no active constraint or it is a convexity constraint, which this
// filter does not handle. Sets are kept in active taxon order, so the groups are translated from
// stored numbers here.
NJConstraintFilter* createNJConstraintFilter(const DataInfo* data, const Tree* tree) {
    const ConstraintDef* def = getActiveConstraint();
    if (def == nullptr || def->type == kConConvexity) return nullptr;
    auto* f = new NJConstraintFilter{};
    const uint32_t n = data->nActive;
    f->tree = tree;
    f->W = (n + 63) / 64;
    const uint32_t W = f->W;
    auto member = [def](uint32_t entry, int32_t stored) {
        return ((def->groups[size_t(entry) * def->words + uint32_t(stored) / 64] >> (uint32_t(stored) % 64)) &
                1) != 0;
    };
    const bool backbone = def->type == kConBackbone && def->nGroups > 0;
    // For a backbone this is also the index of its last entry, the taxon set, which defines univ
    // and is not tested as a group.
    const uint32_t nDefined = backbone ? def->nGroups - 1 : def->nGroups;
    f->univ.assign(W, 0);
    for (uint32_t k = 0; k < n; ++k)
        if (!backbone || member(nDefined, data->activeToStored[k]))
            f->univ[k / 64] |= uint64_t(1) << (k % 64);
    for (uint32_t g = 0; g < nDefined; ++g) {
        std::vector<uint64_t> G(W, 0);
        for (uint32_t k = 0; k < n; ++k)
            if (member(g, data->activeToStored[k])) G[k / 64] |= uint64_t(1) << (k % 64);
        // Group members outside univ are cleared because joined sets are masked the same way; left
        // in, they could never be held and holdsGroup would stay false.
        for (uint32_t w = 0; w < W; ++w)
            G[w] &= f->univ[w];
        f->groups.insert(f->groups.end(), G.begin(), G.end());
        ++f->nGroups;
    }
    const uint32_t records = tree->capacityNodes > 0 ? tree->capacityNodes : tree->numNodes;
    f->sets.assign(size_t(records) * W, 0);
    for (uint32_t k = 0; k < n; ++k)
        nodeSet(f, tree->tips + k)[k / 64] |= uint64_t(1) << (k % 64);
    f->joined.assign(W, 0);
    return f;
}

NJConstraintFilter* destroyNJConstraintFilter(NJConstraintFilter* f) {
    delete f;
    return nullptr;
}

// The returned filter only points to f, so f must outlive the clustering that uses it.
JoinFilter njConstraintJoinFilter(NJConstraintFilter* f) {
    return JoinFilter{f, filterAdmissible, filterJoined};
}
