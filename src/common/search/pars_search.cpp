/*
 * Holds the tree being searched as a neighbour table, measures its length, applies rearrangements
 * and converts it to and from pointer trees. Passes over the tree start from preorder, which lists
 * parents before children; read backwards, the same list gives children first, as the state sets,
 * constraint sets and length need. The scratch arrays order, par and stack are shared, so a new
 * traversal destroys the previous one's result. After an edit of the neighbour table the
 * directional sets are stale until refresh runs. Constraint sets use the same slot numbers as the
 * state sets.
 */
#include "src/common/search/pars_search.h"

#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/constraints.h"
#include "src/common/search/pars_search_internal.h"
#include "src/common/trees/tree.h"
#include "src/common/parsimony/pars_data.h"
#include "zek/base/memory.h"

using namespace pars_search_detail;

namespace pars_search_detail {

// Preorder of the tree hanging from tip r: order and par filled; returns
// the number of nodes listed (r excluded).
uint32_t preorder(ParsSearch* ps, int32_t r) {
    uint32_t nOrder = 0, top = 0;
    // A tip keeps its only neighbour in entry 0, so the walk starts there; r itself gets no entry
    // in par.
    const int32_t c = nbOf(ps, r)[0];
    ps->par[c] = r;
    ps->stack[top++] = c;
    while (top > 0) {
        const int32_t v = ps->stack[--top];
        ps->order[nOrder++] = v;
        if (isTip(ps, v)) continue;
        const int32_t* a = nbOf(ps, v);
        // Pushed in reverse so that the neighbour in the lowest entry is popped first. Entries of
        // -1 are skipped, and the neighbour equal to par[v] is the way back up.
        for (int k = 2; k >= 0; k--)
            if (a[k] != ps->par[v] && a[k] >= 0) {
                ps->par[a[k]] = v;
                ps->stack[top++] = a[k];
            }
    }
    return nOrder;
}

// Every directional set of the tree hanging from tip r, and its length.
double computeDirSets(ParsSearch* ps, int32_t r) {
    // Two passes: the backward one fills the sets looking towards r, the forward one those looking
    // away from r. Only the first pass and the closing span add to the length; the second combines
    // the same tree from other directions, so its step counts are dropped.
    const uint32_t nOrder = preorder(ps, r);
    double steps = 0;
    for (uint32_t i = nOrder; i-- > 0;) {
        const int32_t v = ps->order[i];
        // Tip sets are copied in once when the engine is made and are never recomputed here.
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        steps += combine(ps, dirSlot(ps, v, ps->par[v]), dirSlot(ps, k1, v), dirSlot(ps, k2, v));
    }
    const int32_t c = nbOf(ps, r)[0];
    steps += span(ps, dirSlot(ps, r, c), dirSlot(ps, c, r));
    // Parents must come first here: the set D(par[v], v) used as up was written when par[v] was
    // handled, or is the tip set of r for the topmost node.
    for (uint32_t i = 0; i < nOrder; i++) {
        const int32_t v = ps->order[i];
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        const uint32_t up = dirSlot(ps, ps->par[v], v);
        combine(ps, dirSlot(ps, v, k1), up, dirSlot(ps, k2, v));
        combine(ps, dirSlot(ps, v, k2), up, dirSlot(ps, k1, v));
    }
    ps->setsValid = true;
    ps->rootTip = r;
    return ps->base + steps;
}

// Whether the tree (or partial tree) hanging from tip r satisfies the
// constraint, by a pass of constraint combinations alone (the slow path and
// checks; the preorder scratch is overwritten).
bool conTreeOk(ParsSearch* ps, int32_t r) {
    ConSlots* con = ps->con;
    const uint32_t nOrder = preorder(ps, r);
    // The tree may hold only some of the tips, so the convexity threshold is taken from the tips
    // actually present. Full masks are left out of the union, as in parsSearchSetConstraint.
    if (con->type == kConConvexity) {
        __m128i present = _mm_setzero_si128();
        // Runs one step past the list because preorder leaves out r, which is a tip of the tree
        // too.
        for (uint32_t i = 0; i <= nOrder; i++) {
            const int32_t v = i < nOrder ? ps->order[i] : r;
            if (isTip(ps, v) && !conMaskIsFull(conMask(con, uint32_t(3 * v))))
                present = _mm_or_si128(present, conMask(con, uint32_t(3 * v)));
        }
        conSetThresholdFromUnion(con, present);
    }
    for (uint32_t i = nOrder; i-- > 0;) {
        const int32_t v = ps->order[i];
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        conSetBin(con, dirSlot(ps, k1, v), dirSlot(ps, k2, v), dirSlot(ps, v, ps->par[v]));
    }
    const int32_t c = nbOf(ps, r)[0];
    const bool ok = conCompat(con, dirSlot(ps, r, c), dirSlot(ps, c, r));
    // Puts back the threshold for the complete taxon set, which other tests on these slots expect
    // after a partial tree lowered or changed it.
    if (con->type == kConConvexity) con->threshold = ps->conThreshold;
    return ok;
}

// The reference score: the parent array of the tree hanging from tip 1 and
// the full pass of the parsimony module (every class, alternative scores).
double fullScoreFrom(ParsSearch* ps, int32_t r) {
    const uint32_t nNodes = 2 * ps->n + 1;
    // Marks ids outside the tree with -2, distinct from the -1 that the root r receives; in an
    // unrooted search node 0 keeps the -2.
    for (uint32_t i = 0; i < nNodes; i++)
        ps->parent[i] = -2;
    const uint32_t nOrder = preorder(ps, r);
    ps->parent[r] = -1;
    for (uint32_t i = 0; i < nOrder; i++)
        ps->parent[ps->order[i]] = ps->par[ps->order[i]];
    ParsOpList ops{};
    // A parent array that cannot be turned into operations yields kNoScore instead of a length.
    if (opsFromParents(ps->parent, nNodes, &ops) != 0) return kNoScore;
    // Alternative scoring needs counts per character, from which the final score is then worked
    // out in place of the plain length.
    const bool perChar = altScoringOn();
    double len = calcLengthOfOps(ps->data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, perChar);
    freeParsOpList(&ops);
    if (perChar) len = parsScoreFromCounts(ps->data, len);
    return len;
}
double fullScore(ParsSearch* ps) {
    return fullScoreFrom(ps, ps->anchor);
}

// Swaps subtree b, attached to x, with subtree c, attached to y, across the edge x-y. Both ends of
// each broken link are rewritten, so the table stays symmetric. Calling it again with b and c
// exchanged restores the tree.
void applyNni(ParsSearch* ps, int32_t x, int32_t y, int32_t b, int32_t c) {
    replaceNb(ps, x, b, c);
    replaceNb(ps, y, c, b);
    replaceNb(ps, b, x, y);
    replaceNb(ps, c, y, x);
}

// Carries out one recorded move on the neighbour table: an optional preliminary NNI, then an ECR,
// an NNI, or a prune and regraft with optional re-rooting of the pruned part. The preliminary NNI
// must come first, since the other fields refer to the tree it leaves.
void applyMove(ParsSearch* ps, const Move& m) {
    if (m.pre) applyNni(ps, m.px, m.py, m.pb, m.pc);
    if (m.ecr) {
        applyEcr(ps, m);
        return;
    }
    if (m.nni) {
        applyNni(ps, m.x, m.y, m.b, m.c);
    } else {
        // Closes the gap left by p before the target edge is opened. With u equal to a, the other
        // order would leave a listing p twice, and the replacement could hit the wrong entry.
        replaceNb(ps, m.a, m.p, m.bb);
        replaceNb(ps, m.bb, m.p, m.a);
        // Re-roots the pruned subtree: s is taken out by joining its two other neighbours e and f,
        // then put into the edge qx-qy. A negative qx means the subtree keeps its rooting.
        if (m.qx >= 0) {
            int32_t e, f;
            others(ps, m.s, m.p, &e, &f);
            replaceNb(ps, e, m.s, f);
            replaceNb(ps, f, m.s, e);
            replaceNb(ps, m.qx, m.qy, m.s);
            replaceNb(ps, m.qy, m.qx, m.s);
            int32_t* a = nbOf(ps, m.s);
            a[0] = m.p;
            a[1] = m.qx;
            a[2] = m.qy;
        }
        replaceNb(ps, m.u, m.v, m.p);
        replaceNb(ps, m.v, m.u, m.p);
        // p now joins the subtree s to the two ends of the target edge; its old entries a and bb
        // are overwritten.
        int32_t* a = nbOf(ps, m.p);
        a[0] = m.s;
        a[1] = m.u;
        a[2] = m.v;
    }
    ps->setsValid = false;
}

// Recomputes the length of the current tree whatever setsValid says. The fast path also rebuilds
// the directional sets and sets the flag itself; the slow path has to set it here.
double refresh(ParsSearch* ps) {
    ps->length = ps->fast ? computeDirSets(ps, ps->anchor) : fullScore(ps);
    if (!ps->fast) ps->setsValid = true;
    return ps->length;
}

} // namespace pars_search_detail

ParsSearch* createParsSearch(DataInfo* data) {
    return createParsSearchRooted(data, false);
}

ParsSearch* createParsSearchRooted(DataInfo* data, bool rooted) {
    ParsData* pd = data->parsData;
    // The ancestor counts as a tip of a rooted tree, so three taxa are enough there, against four
    // in an unrooted search.
    if (pd == nullptr || pd->nTips + (rooted ? 1 : 0) < 4) return nullptr;
    ParsSearch* ps = static_cast<ParsSearch*>(allocBlock(sizeof(ParsSearch)));
    if (ps == nullptr) return nullptr;
    // Zeroing first lets destroyParsSearch take a half-built engine: pointers not yet allocated
    // are null.
    std::memset(static_cast<void*>(ps), 0, sizeof *ps);
    ps->data = data;
    ps->pd = pd;
    ps->n = pd->nTips;
    ps->rooted = rooted;
    ps->anchor = rooted ? 0 : 1;
    ps->nt = ps->n + (rooted ? 1 : 0);
    // With 5 taxa, an unrooted search has nt = 5 and ids = 9 (internal nodes 6 to 8); a rooted one
    // has nt = 6 and ids = 10 (internal nodes 6 to 9).
    ps->ids = ps->n + ps->nt - 1; // node 0, tips 1..n, nt-2 internal nodes
    const uint32_t n = ps->nt;    // sizes follow the tips of the trees
    // Slots are laid out end to end: three directional ones per node id, then the work areas. For
    // 5 unrooted taxa upT = 27, upS = 34, rSlot = 41, tmp1 = 42, tmp2 = 43, qBase = 44 and nSlots
    // = 56. A new area must be added to nSlots as well, since it sizes the set arrays.
    ps->upT = 3 * ps->ids;
    ps->upS = ps->upT + n + 2;
    ps->rSlot = ps->upS + n + 2;
    ps->tmp1 = ps->rSlot + 1;
    ps->tmp2 = ps->rSlot + 2;
    ps->qBase = ps->rSlot + 3;
    ps->nSlots = ps->qBase + 2 * n + 2;
    ps->pa = parsPassArrays(pd, kRoleU, false);
    // Keeps the source arrays and strides for copying the tips below, because ps->pa is about to
    // be redirected to the engine's own arrays.
    const ParsPassArrays src = ps->pa;
    const uint32_t nUno = src.unoClass.nBlocks, nOrd = src.ordBlocks;
    ps->pa.unoStride = nUno;
    ps->pa.ordStride = 2 * nOrd;
    ps->pa.unoColSteps = nullptr;
    ps->pa.ordColSteps = nullptr;
    if (nUno > 0) ps->uno = static_cast<__m128i*>(allocAlignedArray(16, nUno * ps->nSlots, 16));
    if (nOrd > 0) ps->ord = static_cast<__m128i*>(allocAlignedArray(16, 2 * nOrd * ps->nSlots, 16));
    ps->pa.uno = ps->uno;
    ps->pa.ord = ps->ord;
    ps->nb = allocArrayOf<int32_t>(3 * ps->ids);
    ps->saved = allocArrayOf<int32_t>(3 * ps->ids);
    ps->order = allocArrayOf<int32_t>(2 * n + 2);
    ps->par = allocArrayOf<int32_t>(2 * n + 2);
    ps->stack = allocArrayOf<int32_t>(2 * n + 2);
    ps->parent = allocArrayOf<int32_t>(2 * n + 2);
    ps->qx = allocArrayOf<int32_t>(2 * n + 2);
    ps->qy = allocArrayOf<int32_t>(2 * n + 2);
    ps->qd = allocArrayOf<int32_t>(2 * n + 2);
    ps->moves = allocArrayOf<Move>(3 * n);
    if ((nUno > 0 && ps->uno == nullptr) || (nOrd > 0 && ps->ord == nullptr) || ps->nb == nullptr ||
        ps->saved == nullptr || ps->order == nullptr || ps->par == nullptr || ps->stack == nullptr ||
        ps->parent == nullptr || ps->qx == nullptr || ps->qy == nullptr || ps->qd == nullptr ||
        ps->moves == nullptr)
        return destroyParsSearch(ps);
    // The set of tip t goes to slot 3t, the slot of its single neighbour entry. With nUno = 3, tip
    // 4 starts at vector 36. Ordered blocks take two 16-byte vectors each, hence the 32. Node 0 is
    // copied only in a rooted search, where it is the anchor.
    for (uint32_t t = uint32_t(ps->anchor); t <= ps->n; t++) {
        if (nUno > 0)
            std::memcpy(ps->uno + size_t(3 * t) * nUno, src.uno + size_t(t) * src.unoStride,
                        size_t(nUno) * 16);
        if (nOrd > 0)
            std::memcpy(ps->ord + size_t(3 * t) * 2 * nOrd, src.ord + size_t(t) * src.ordStride,
                        size_t(nOrd) * 32);
    }
    for (uint32_t i = 0; i < 3 * ps->ids; i++)
        ps->nb[i] = -1;
    ps->base = getBaseScore(data, true);
    ps->eps = pd->scoreEpsilon;
    ps->saveMax = -1e37;
    // Incremental scoring is used only when these four classes have no characters and alternative
    // scoring is off; otherwise refresh uses the full pass.
    ps->fast = pd->stm.nChars == 0 && pd->dol.nChars == 0 && pd->dolBlock.nChars == 0 &&
               pd->irrBlock.nChars == 0 && !altScoringOn();
    ps->length = kNoScore;
    return ps;
}

ParsSearch* destroyParsSearch(ParsSearch* ps) {
    if (ps == nullptr) return nullptr;
    deallocAlignedArray(ps->uno, 1);
    deallocAlignedArray(ps->ord, 1);
    deallocArray(ps->nb);
    deallocArray(ps->saved);
    deallocArray(ps->order);
    deallocArray(ps->par);
    deallocArray(ps->stack);
    deallocArray(ps->parent);
    deallocArray(ps->qx);
    deallocArray(ps->qy);
    deallocArray(ps->qd);
    deallocArray(ps->moves);
    destroyConSlots(ps->con);
    deallocBlock(ps);
    return nullptr;
}

uint32_t parsSearchTips(const ParsSearch* ps) {
    return ps->n;
}
size_t parsSearchAdjacencySize(const ParsSearch* ps) {
    return 3 * size_t(ps->ids);
}
bool parsSearchRooted(const ParsSearch* ps) {
    return ps->rooted;
}
int32_t* parsSearchAdjacency(ParsSearch* ps) {
    return ps->nb;
}
void parsSearchTopologyChanged(ParsSearch* ps) {
    // Leaves ps->length as it was; the new length is known only after the next refresh.
    ps->setsValid = false;
}

double parsSearchLength(ParsSearch* ps) {
    return refresh(ps);
}

double parsSearchReferenceLength(ParsSearch* ps) {
    // Does not store the result in ps->length, but does overwrite the traversal scratch.
    return fullScore(ps);
}

// ---------------------------------------------------------------------------
// Conversion to and from working trees

void parsSearchToTree(const ParsSearch* ps, Tree* tree) {
    initNodes(tree, ps->n);
    TreeNode* nodes = tree->nodes;
    // Records: tip id t is record t (tips[t-1]), internal id v record v; the
    // ancestor of a rooted search (id 0) is the special root, record 0.
    const int32_t anchor = ps->anchor;
    std::vector<int32_t> stack{anchor};
    std::vector<int32_t> parent(ps->ids, -1);
    // Anchor 0 gets -2, which no neighbour id can equal. In an unrooted search, tip 1 gets 0, an
    // id absent from its trees.
    parent[size_t(anchor)] = anchor == 0 ? -2 : 0;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        TreeNode* node = nodes + v;
        TreeNode* last = nullptr;
        const int32_t* a = ps->nb + 3 * v;
        for (int k = 0; k < 3; k++) {
            const int32_t c = a[k];
            if (c < 0 || c == parent[size_t(v)]) continue;
            parent[size_t(c)] = v;
            TreeNode* child = nodes + c;
            child->anc = node;
            child->nextSib = nullptr;
            if (last == nullptr)
                node->firstChild = child;
            else
                last->nextSib = child;
            last = child;
            stack.push_back(c);
        }
    }
    tree->root = nodes + anchor;
    nodes[anchor].anc = nullptr;
    if (ps->rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    tree->flags |= TREE_BINARY;
    tree->lastRearrNode = nullptr;
    // Must follow the linking, as the traversal order is derived from the finished pointers.
    setTraversalSeq(tree);
}

int parsSearchFromTree(ParsSearch* ps, const Tree* tree) {
    const uint32_t n = ps->n, nRec = 2 * n + 1;
    if (tree->maxTips < n) return 1;
    std::vector<std::vector<int32_t>> adj(nRec);
    for (uint32_t i = 0; i < nRec; i++) {
        const TreeNode* v = tree->nodes + i;
        // Each edge is entered once, from its lower node, and recorded at both ends; a node
        // without an ancestor gets edges only from its children.
        if (v->anc == nullptr) continue;
        const int32_t a = int32_t(v->anc - tree->nodes);
        if (a < 0 || uint32_t(a) >= nRec) return 1;
        adj[i].push_back(a);
        adj[size_t(a)].push_back(int32_t(i));
    }
    // A rooted search takes rooted trees only: the special root (the
    // ancestor) is then a tip.
    if (ps->rooted && !(tree->flags & TREE_ROOTED)) return 1;
    // Suppress nodes of degree 2 (the special root of an unrooted search,
    // unary internal nodes).
    for (uint32_t i = 0; i < nRec; i++) {
        // Joins the two neighbours directly: an unrooted tree whose node 0 has children 1 and 7
        // gets the edge 1-7. Chains of such nodes also collapse, since each step updates the lists
        // that later steps read.
        if ((i >= 1 && i <= n) || (i == 0 && ps->rooted) || adj[i].size() != 2) continue;
        const int32_t x = adj[i][0], y = adj[i][1];
        for (int32_t& e : adj[size_t(x)])
            if (e == int32_t(i)) e = y;
        for (int32_t& e : adj[size_t(y)])
            if (e == int32_t(i)) e = x;
        adj[i].clear();
    }
    std::vector<int32_t> map(nRec, -1);
    int32_t next = int32_t(n + 1);
    for (uint32_t i = uint32_t(ps->anchor); i <= n; i++) {
        if (adj[i].size() != 1) return 1;
        map[i] = int32_t(i);
    }
    for (uint32_t i = 0; i < nRec; i++) {
        // In an unrooted search node 0 is not skipped: with three neighbours it becomes an
        // ordinary internal node.
        if (i <= n && i >= uint32_t(ps->anchor)) continue;
        if (adj[i].empty()) continue;
        // Rejects polytomies and surplus nodes. Internal nodes are renumbered without gaps from n
        // + 1, so 5 unrooted taxa must use exactly 6, 7 and 8 and leave next at 9.
        if (adj[i].size() != 3 || next >= int32_t(ps->ids)) return 1;
        map[i] = next++;
    }
    if (next != int32_t(ps->ids)) return 1;
    // The table is first touched here, after the last check, so a rejected tree leaves the
    // engine's current one intact.
    for (uint32_t i = 0; i < 3 * ps->ids; i++)
        ps->nb[i] = -1;
    for (uint32_t i = 0; i < nRec; i++)
        for (size_t k = 0; k < adj[i].size(); k++)
            if (map[i] >= 0) ps->nb[3 * map[i] + int32_t(k)] = map[size_t(adj[i][k])];
    ps->setsValid = false;
    ps->length = kNoScore;
    return 0;
}

// ---------------------------------------------------------------------------
// Topological constraints

int parsSearchSetConstraint(ParsSearch* ps, const ConstraintDef* def, bool converse) {
    // The old constraint goes first, so a failed allocation leaves the engine with none.
    ps->con = destroyConSlots(ps->con);
    ps->conConverse = false;
    ps->conUnqualified = false;
    if (def == nullptr) return 0;
    ps->con = createConSlots(def, ps->nSlots);
    if (ps->con == nullptr) return 1;
    const DataInfo* data = ps->data;
    __m128i present = _mm_setzero_si128();
    for (uint32_t t = 1; t <= ps->n; t++) {
        // Tip ids count active taxa from 1, while the constraint refers to stored taxa, so the id
        // is translated; past the active list, t - 1 is used directly.
        const uint32_t stored = t - 1 < data->nActive ? uint32_t(data->activeToStored[t - 1]) : t - 1;
        conEncodeTaxon(ps->con, def, 3 * t, stored);
        const __m128i m = ps->con->type == kConConvexity ? conMask(ps->con, 3 * t) : _mm_setzero_si128();
        if (ps->con->type == kConConvexity && !conMaskIsFull(m)) present = _mm_or_si128(present, m);
    }
    // The ancestor of a rooted search is outside every group.
    if (ps->rooted) conEncodeRoot(ps->con, 0);
    if (ps->con->type == kConConvexity) conSetThresholdFromUnion(ps->con, present);
    // Remembered so that conTreeOk can restore it after testing a tree with its own threshold.
    ps->conThreshold = ps->con->threshold;
    ps->conConverse = converse;
    ps->setsValid = false;
    return 0;
}

bool parsSearchConstraintSatisfied(ParsSearch* ps) {
    if (ps->con == nullptr) return true;
    // Tests the constraint itself, ignoring conConverse. The pass rewrites only the constraint
    // slots facing the anchor, so the sets are marked stale afterwards.
    const bool ok = conTreeOk(ps, ps->anchor);
    ps->setsValid = false;
    return ok;
}
