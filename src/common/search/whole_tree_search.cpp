#include "src/common/search/whole_tree_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/trees/refinement_table.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/search/constraint_sets.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

namespace {

constexpr double kWorst = 1e37;

int32_t* nbrs(DistSearch* ds, int32_t v) {
    return ds->adj.data() + 3 * size_t(v);
}

void replaceNbr(DistSearch* ds, int32_t v, int32_t old, int32_t neu) {
    int32_t* a = nbrs(ds, v);
    for (int k = 0; k < 3; ++k)
        if (a[k] == old) {
            a[k] = neu;
            return;
        }
}

void setNbrs(DistSearch* ds, int32_t v, int32_t a, int32_t b, int32_t c) {
    int32_t* p = nbrs(ds, v);
    p[0] = a;
    p[1] = b;
    p[2] = c;
}

bool isTipId(const DistSearch* ds, int32_t v) {
    return uint32_t(v) < ds->n;
}

// The two neighbours of internal node x other than y.
void otherTwo(DistSearch* ds, int32_t x, int32_t y, int32_t* a, int32_t* b) {
    const int32_t* p = nbrs(ds, x);
    int32_t out[2] = {-1, -1};
    int k = 0;
    for (int i = 0; i < 3; ++i)
        if (p[i] != y && k < 2) out[k++] = p[i];
    *a = out[0];
    *b = out[1];
}

bool userStopped() {
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

// An edge of one side of a cut, and its distance in edges from the edge
// where the side was joined before the cut.
struct SideEdge {
    int32_t a, b;
    uint32_t dist;
};

// The edges of the side around edge (a, b) (b = -1: the side is the single
// tip a), the start edge first with distance 0.
void sideEdges(DistSearch* ds, int32_t a, int32_t b, uint32_t limit, std::vector<SideEdge>* out) {
    out->clear();
    out->push_back({a, b, 0});
    if (b < 0) return;
    // Walk outward from both ends: edge (from, to) continues at to's other
    // neighbours.
    for (size_t i = 0; i < out->size(); ++i) {
        const SideEdge e = (*out)[i];
        if (limit != 0 && e.dist >= limit) continue;
        auto expand = [&](int32_t from, int32_t to) {
            if (isTipId(ds, to)) return;
            const int32_t* p = nbrs(ds, to);
            for (int k = 0; k < 3; ++k)
                if (p[k] != from && p[k] >= 0) out->push_back({to, p[k], e.dist + 1});
        };
        if (i == 0) {
            expand(b, a);
            expand(a, b);
        } else {
            expand(e.a, e.b);
        }
    }
}

// Joins node x into edge (a, b) (b = -1: x is the tip a itself, nothing to
// do), its third neighbour being other.
void insertInto(DistSearch* ds, int32_t x, int32_t a, int32_t b, int32_t other) {
    replaceNbr(ds, a, b, x);
    replaceNbr(ds, b, a, x);
    setNbrs(ds, x, other, a, b);
}

// Removes x from between its two neighbours other than keep.
void suppress(DistSearch* ds, int32_t x, int32_t keep, int32_t* a, int32_t* b) {
    otherTwo(ds, x, keep, a, b);
    replaceNbr(ds, *a, x, *b);
    replaceNbr(ds, *b, x, *a);
    setNbrs(ds, x, keep, -1, -1);
}

// ---------------------------------------------------------------------------
// ECR, double-edge contract-and-refine: around every internal node i (first
// child j, second child j2, parent s, s's other child u) up to three
// clusters of three internal nodes are contracted into a node with four
// subtrees and refined in the 14 other ways of refinementTable:
//   cluster 1 (j and j2 internal): j's children, j2's children; root i;
//   cluster 2 (j internal, s not the root tip): j's children, j2, u; root s;
//   cluster 3 (j2 internal, s not the root tip): j, j2's children, u; root s.
// A second phase moves each node x whose grandparent is internal to the
// edge of its parent's sibling and tries every NNI of that tree but those
// around x, reaching trees two NNIs away that no single cluster reaches.

// The tree seen from its root tip: the parent and the two children of every
// node (-1 for a tip's), the children in the order of the table, and the
// cut sequence, every node from the first fork on in preorder.
struct RootedView {
    std::vector<int32_t> parent, first, second, sequence;
    std::vector<int32_t> stack; // scratch
};

void rootedView(DistSearch* ds, RootedView* v) {
    const size_t nodes = 2 * size_t(ds->n) - 2;
    v->parent.assign(nodes, -1);
    v->first.assign(nodes, -1);
    v->second.assign(nodes, -1);
    v->sequence.clear();
    const int32_t firstFork = nbrs(ds, ds->rootTip)[0];
    v->parent[size_t(firstFork)] = ds->rootTip;
    v->stack.assign(1, firstFork);
    while (!v->stack.empty()) {
        const int32_t x = v->stack.back();
        v->stack.pop_back();
        v->sequence.push_back(x);
        if (isTipId(ds, x)) continue;
        int32_t c1 = -1, c2 = -1;
        otherTwo(ds, x, v->parent[size_t(x)], &c1, &c2);
        v->first[size_t(x)] = c1;
        v->second[size_t(x)] = c2;
        v->parent[size_t(c1)] = x;
        v->parent[size_t(c2)] = x;
        v->stack.push_back(c2);
        v->stack.push_back(c1);
    }
}

// The child of internal node p other than c.
int32_t otherChild(const RootedView& v, int32_t p, int32_t c) {
    return v.first[size_t(p)] == c ? v.second[size_t(p)] : v.first[size_t(p)];
}

// One cluster: its four subtrees (numbered as in refinementTable), its root
// r, the node above r, and the spare inner nodes t and p.
struct EcrCluster {
    int32_t sub[4];
    int32_t r, above, t, p;
};

// Refines the cluster as the row says: t gets subtrees a and b; balanced,
// r's children are t and p and p's are c and d; caterpillar, r's children
// are p and d and p's are t and c.  The node above keeps r.
void performEcrRow(DistSearch* ds, const EcrCluster& c, const RefinementRow& row) {
    const int32_t ta = c.sub[row.a], tb = c.sub[row.b], tc = c.sub[row.c], td = c.sub[row.d];
    auto attach = [&](int32_t sub, int32_t to) {
        int32_t* a = nbrs(ds, sub);
        for (int k = 0; k < 3; ++k)
            if (a[k] == c.r || a[k] == c.t || a[k] == c.p) {
                a[k] = to;
                return;
            }
    };
    attach(ta, c.t);
    attach(tb, c.t);
    attach(tc, c.p);
    if (row.shape == 1) {
        setNbrs(ds, c.r, c.above, c.t, c.p);
        setNbrs(ds, c.t, c.r, ta, tb);
        setNbrs(ds, c.p, c.r, tc, td);
        attach(td, c.p);
    } else {
        setNbrs(ds, c.r, c.above, c.p, td);
        setNbrs(ds, c.p, c.r, c.t, tc);
        setNbrs(ds, c.t, c.p, ta, tb);
        attach(td, c.r);
    }
}

// The clusters of internal node i that exist, in order 1, 2, 3; their
// numbers in kinds.  Returns how many.
int ecrClusters(DistSearch* ds, const RootedView& v, int32_t i, EcrCluster out[3], int kinds[3]) {
    const int32_t j = v.first[size_t(i)], j2 = v.second[size_t(i)], s = v.parent[size_t(i)];
    const bool jInner = !isTipId(ds, j), j2Inner = !isTipId(ds, j2), sInner = !isTipId(ds, s);
    const int32_t u = sInner ? otherChild(v, s, i) : -1, above = sInner ? v.parent[size_t(s)] : -1;
    int count = 0;
    if (jInner && j2Inner) {
        out[count] = {{v.first[size_t(j)], v.second[size_t(j)], v.first[size_t(j2)], v.second[size_t(j2)]},
                      i,
                      s,
                      j,
                      j2};
        kinds[count++] = 1;
    }
    if (jInner && sInner) {
        out[count] = {{v.first[size_t(j)], v.second[size_t(j)], j2, u}, s, above, i, j};
        kinds[count++] = 2;
    }
    if (j2Inner && sInner) {
        out[count] = {{j, v.first[size_t(j2)], v.second[size_t(j2)], u}, s, above, i, j2};
        kinds[count++] = 3;
    }
    return count;
}

// The NNI that moves a node with parent a and sibling sib to the edge of
// a's sibling g (g's parent gp): sib and g change places.  The same call
// with sib and g exchanged undoes it.
void moveToParentsSibling(DistSearch* ds, int32_t a, int32_t gp, int32_t g, int32_t sib) {
    replaceNbr(ds, a, sib, g);
    replaceNbr(ds, gp, g, sib);
    replaceNbr(ds, sib, a, gp);
    replaceNbr(ds, g, gp, a);
}

// The nodes around a moved node r whose NNIs the second phase skips, since
// they give trees of the first phase or undo the move: r, its sibling, its
// parent, the parent's sibling and its grandparent.
struct EcrRedundancy {
    int32_t node[5];
};

void setEcrRedundantEdges(const RootedView& v, int32_t r, EcrRedundancy* set) {
    const int32_t a = v.parent[size_t(r)], g = v.parent[size_t(a)];
    *set = {{r, otherChild(v, a, r), a, otherChild(v, g, a), g}};
}

bool isRedundantEcrNNI(const EcrRedundancy& set, int32_t x) {
    return std::find(std::begin(set.node), std::end(set.node), x) != std::end(set.node);
}

// The ECR neighbourhood, visited as enumerate does: the 14 refinements of
// every cluster of every internal node of the cut sequence, then the
// second phase.
template <typename Visit> int evaluateNeighbors_ECR(DistSearch* ds, Visit visit) {
    ds->move.none = true;
    RootedView view, moved;
    rootedView(ds, &view);
    const std::vector<int32_t> original = ds->adj;
    auto restore = [&]() { std::memcpy(ds->adj.data(), original.data(), original.size() * sizeof(int32_t)); };
    for (const int32_t i : view.sequence) {
        if (isTipId(ds, i)) continue;
        EcrCluster clusters[3];
        int kinds[3];
        const int count = ecrClusters(ds, view, i, clusters, kinds);
        for (int k = 0; k < count; ++k)
            for (const RefinementRow& row : refinementTable) {
                if (row.kind == kinds[k]) continue; // the cluster as it stands
                performEcrRow(ds, clusters[k], row);
                const int r = visit();
                if (r == 1) return 1;
                restore();
                if (r != 0) return r;
            }
    }
    const int32_t root = ds->rootTip;
    for (const int32_t x : view.sequence) {
        const int32_t a = view.parent[size_t(x)];
        if (a == root) continue;
        const int32_t g = view.parent[size_t(a)];
        if (g == root) continue;
        moveToParentsSibling(ds, a, g, otherChild(view, g, a), otherChild(view, a, x));
        rootedView(ds, &moved);
        EcrRedundancy redundant;
        setEcrRedundantEdges(moved, x, &redundant);
        for (const int32_t f : moved.sequence) {
            const int32_t fa = moved.parent[size_t(f)];
            if (fa == root) continue;
            const int32_t fg = moved.parent[size_t(fa)];
            if (fg == root) continue;
            const int32_t target = otherChild(moved, fg, fa), sib = otherChild(moved, fa, f);
            if (isRedundantEcrNNI(redundant, f) || isRedundantEcrNNI(redundant, target)) continue;
            moveToParentsSibling(ds, fa, fg, target, sib);
            const int r = visit();
            if (r == 1) return 1;
            moveToParentsSibling(ds, fa, fg, sib, target);
            if (r != 0) {
                restore();
                return r;
            }
        }
        restore();
    }
    return 0;
}

// The candidates of one kind.  visit(candidate) returns 0 to go on, 1 to
// keep the candidate as the current tree (enumeration ends with 1 and the
// table holds it), other values end the enumeration with that value and
// the table restored.
template <typename Visit> int enumerate(DistSearch* ds, int kind, uint32_t reconLimit, Visit visit) {
    if (kind == kDistSwapECR) return evaluateNeighbors_ECR(ds, visit);
    const uint32_t nodes = 2 * ds->n - 2;
    if (kind == kDistSwapNNI) {
        for (int32_t u = int32_t(ds->n); u < int32_t(nodes); ++u) {
            for (int k = 0; k < 3; ++k) {
                const int32_t v = nbrs(ds, u)[k];
                if (v < u || isTipId(ds, v)) continue;
                int32_t a1, a2, b1, b2;
                otherTwo(ds, u, v, &a1, &a2);
                otherTwo(ds, v, u, &b1, &b2);
                for (int32_t b : {b1, b2}) {
                    // a1 and b change sides of the edge u-v: a1 cut from
                    // u, u put into v's branch to the other of b1, b2.
                    {
                        int32_t o1 = -1, o2 = -1;
                        if (!isTipId(ds, a1)) otherTwo(ds, a1, u, &o1, &o2);
                        ds->move = DistMove{a1,
                                            u,
                                            isTipId(ds, a1) ? a1 : o1,
                                            isTipId(ds, a1) ? -1 : o2,
                                            v,
                                            b == b1 ? b2 : b1,
                                            false,
                                            true};
                    }
                    // a1 and b change sides of the edge u-v.
                    replaceNbr(ds, u, a1, b);
                    replaceNbr(ds, v, b, a1);
                    replaceNbr(ds, a1, u, v);
                    replaceNbr(ds, b, v, u);
                    const int r = visit();
                    if (r == 1) return 1;
                    replaceNbr(ds, u, b, a1);
                    replaceNbr(ds, v, a1, b);
                    replaceNbr(ds, a1, v, u);
                    replaceNbr(ds, b, u, v);
                    if (r != 0) return r;
                }
            }
        }
        return 0;
    }
    std::vector<SideEdge> xs, ys;
    const size_t cells = ds->adj.size();
    // Every edge (x, y) is cut once (x < y); SPR moves either side's
    // subtree over the other side, TBR reconnects any edge of one side with
    // any edge of the other.
    for (int32_t x = 0; x < int32_t(nodes); ++x) {
        for (int k = 0; k < 3; ++k) {
            const int32_t y = nbrs(ds, x)[k];
            if (y < x) continue;
            std::memcpy(ds->save.data(), ds->adj.data(), cells * sizeof(int32_t));
            int32_t x1 = -1, x2 = -1, y1 = -1, y2 = -1;
            if (!isTipId(ds, x)) suppress(ds, x, y, &x1, &x2);
            if (!isTipId(ds, y)) suppress(ds, y, x, &y1, &y2);
            if (isTipId(ds, x))
                sideEdges(ds, x, -1, reconLimit, &xs);
            else
                sideEdges(ds, x1, x2, reconLimit, &xs);
            if (isTipId(ds, y))
                sideEdges(ds, y, -1, reconLimit, &ys);
            else
                sideEdges(ds, y1, y2, reconLimit, &ys);
            auto tryPair = [&](const SideEdge& ex, const SideEdge& ey) {
                if (ex.dist == 0 && ey.dist == 0) return 0;
                if (kind == kDistSwapTBR && reconLimit != 0 && ex.dist + ey.dist > reconLimit) return 0;
                if (ex.b >= 0)
                    insertInto(ds, x, ex.a, ex.b, y);
                else
                    setNbrs(ds, x, y, -1, -1);
                if (ey.b >= 0)
                    insertInto(ds, y, ey.a, ey.b, x);
                else
                    setNbrs(ds, y, x, -1, -1);
                ds->move = DistMove{x, y, ex.a, ex.b, ey.a, ey.b, false, false};
                const int r = visit();
                if (r == 1) return 1;
                if (ex.b >= 0) {
                    replaceNbr(ds, ex.a, x, ex.b);
                    replaceNbr(ds, ex.b, x, ex.a);
                }
                if (ey.b >= 0) {
                    replaceNbr(ds, ey.a, y, ey.b);
                    replaceNbr(ds, ey.b, y, ey.a);
                }
                return r;
            };
            int r = 0;
            if (kind == kDistSwapTBR) {
                for (size_t i = 0; i < xs.size() && r == 0; ++i)
                    for (size_t j = 0; j < ys.size() && r == 0; ++j)
                        r = tryPair(xs[i], ys[j]);
            } else {
                // SPR: the subtree beyond y moves over x's side, then the
                // one beyond x over y's side.
                for (size_t i = 1; i < xs.size() && r == 0; ++i)
                    r = tryPair(xs[i], ys[0]);
                for (size_t j = 1; j < ys.size() && r == 0; ++j)
                    r = tryPair(xs[0], ys[j]);
            }
            if (r == 1) return 1;
            std::memcpy(ds->adj.data(), ds->save.data(), cells * sizeof(int32_t));
            if (r != 0) return r;
        }
    }
    return 0;
}

} // namespace

bool distScoresEqual(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

bool distScoreBetter(double a, double b) {
    return a < b && !distScoresEqual(a, b);
}

DistSearch* createDistSearch(LSData* ls, uint32_t n, uint32_t ntaxTotal) {
    auto* ds = new (std::nothrow) DistSearch{};
    if (ds == nullptr) {
        errorMsg(0, "Not enough memory for the search.");
        return nullptr;
    }
    ds->ls = ls;
    ds->n = n;
    ds->equal = distScoresEqual;
    ds->better = distScoreBetter;
    ds->tree = createTreeN(n, ntaxTotal, 0);
    try {
        ds->adj.assign(3 * size_t(2 * n), -1);
        ds->save.assign(ds->adj.size(), -1);
    } catch (...) {
        destroyTree(ds->tree, 0);
        ds->tree = nullptr;
    }
    if (ds->tree == nullptr) {
        delete ds;
        errorMsg(0, "Not enough memory for the search.");
        return nullptr;
    }
    return ds;
}

DistSearch* destroyDistSearch(DistSearch* ds) {
    if (ds != nullptr) {
        destroyConData(ds->tree);
        destroyTree(ds->tree, 0);
        delete ds;
    }
    return nullptr;
}

void distSearchToTree(DistSearch* ds) {
    Tree* tree = ds->tree;
    initNodes(tree, ds->n);
    for (uint32_t k = 0; k < tree->numNodes; ++k)
        tree->nodes[k].brlen = 0.0;
    TreeNode* base = tree->tips;
    // Depth-first from the root tip, children in table order.
    std::vector<std::pair<int32_t, int32_t>> stack; // node, parent
    const int32_t r = ds->rootTip;
    stack.push_back({nbrs(ds, r)[0], r});
    base[r].firstChild = nullptr;
    base[r].anc = nullptr;
    TreeNode* lastChildOf = nullptr;
    (void)lastChildOf;
    while (!stack.empty()) {
        const auto [v, p] = stack.back();
        stack.pop_back();
        TreeNode* node = base + v;
        TreeNode* parent = base + p;
        node->anc = parent;
        node->nextSib = parent->firstChild;
        parent->firstChild = node;
        node->firstChild = nullptr;
        if (isTipId(ds, v)) continue;
        const int32_t* a = nbrs(ds, v);
        for (int k = 0; k < 3; ++k)
            if (a[k] != p && a[k] >= 0) stack.push_back({a[k], v});
    }
    tree->root = base + r;
    tree->flags &= ~TREE_ROOTED;
    tree->flags |= TREE_BINARY;
    tree->tipsOnTree = ds->tipsOn;
    setTraversalSeq(tree);
}

int distSearchFromTree(DistSearch* ds, Tree* tree) {
    if (tree->flags & TREE_ROOTED) derootTree(tree, nullptr, 1);
    setTraversalSeq(tree);
    std::fill(ds->adj.begin(), ds->adj.end(), -1);
    const uint32_t n = ds->n;
    std::vector<int32_t> id(tree->capacityNodes, -1);
    int32_t next = int32_t(n);
    uint32_t tips = 0;
    auto idOf = [&](TreeNode* v) -> int32_t {
        const size_t rec = size_t(v - tree->nodes);
        if (id[rec] >= 0) return id[rec];
        const ptrdiff_t t = v - tree->tips;
        if (t >= 0 && uint32_t(t) < n && (v->firstChild == nullptr || v == tree->root)) {
            id[rec] = int32_t(t);
            ++tips;
        } else {
            if (uint32_t(next) >= 2 * n - 2) return -1;
            id[rec] = next++;
        }
        return id[rec];
    };
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        const int32_t a = idOf(v);
        if (a < 0) return 1;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const int32_t b = idOf(c);
            if (b < 0) return 1;
            int32_t* pa = nbrs(ds, a);
            int32_t* pb = nbrs(ds, b);
            int ka = 0, kb = 0;
            while (ka < 3 && pa[ka] >= 0)
                ++ka;
            while (kb < 3 && pb[kb] >= 0)
                ++kb;
            if (ka == 3 || kb == 3) return 1;
            if ((isTipId(ds, a) && ka > 0) || (isTipId(ds, b) && kb > 0)) return 1;
            pa[ka] = b;
            pb[kb] = a;
        }
    }
    if (tips != n || uint32_t(next) != 2 * n - 2) return 1;
    for (int32_t v = int32_t(n); v < next; ++v)
        if (nbrs(ds, v)[2] < 0) return 1;
    ds->tipsOn = n;
    ds->rootTip = 0;
    return 0;
}

namespace {

// The score of ds->tree as built by distSearchToTree.
double scoreBuiltTree(DistSearch* ds, double bound) {
    if (ds->scoreFn != nullptr) {
        ds->failed = false;
        const double s = ds->scoreFn(ds->scoreContext, ds->tree, bound, &ds->failed);
        return ds->failed ? kWorst : s;
    }
    const double s = calcDistanceFitForTree(ds->ls, ds->tree, bound, false);
    return ds->ls->fitFailed ? kWorst : s;
}

} // namespace

bool distSearchFailed(const DistSearch* ds) {
    return ds->scoreFn != nullptr ? ds->failed : ds->ls->fitFailed;
}

double distSearchScore(DistSearch* ds, double bound) {
    distSearchToTree(ds);
    return scoreBuiltTree(ds, bound);
}

bool distSearchAdmits(DistSearch* ds) {
    if (!ds->enforce) return true;
    if (ds->converse && ds->tipsOn < ds->n) return true;
    distSearchToTree(ds);
    return constraintsSatisfied(ds->tree, ds->converse);
}

namespace {

// A candidate's score, or false when the constraint does not admit it
// (the tree is built once for both).  A converse constraint judges only the
// trees of swapping: stepwise addition may end in a tree that satisfies it,
// which swapping then leaves.
bool candidateScore(DistSearch* ds, double bound, double* score, bool swapping) {
    distSearchToTree(ds);
    if (ds->enforce && (swapping || !ds->converse) && !constraintsSatisfied(ds->tree, ds->converse))
        return false;
    *score = scoreBuiltTree(ds, bound);
    return true;
}

} // namespace

namespace {

// Tips a, b, c joined at the first internal node.
void startTriple(DistSearch* ds, int32_t a, int32_t b, int32_t c) {
    std::fill(ds->adj.begin(), ds->adj.end(), -1);
    const int32_t u = int32_t(ds->n);
    setNbrs(ds, u, a, b, c);
    nbrs(ds, a)[0] = u;
    nbrs(ds, b)[0] = u;
    nbrs(ds, c)[0] = u;
    ds->tipsOn = 3;
    ds->rootTip = std::min({a, b, c});
}

// The current edges (a, b) with a < b.
void currentEdges(DistSearch* ds, std::vector<std::pair<int32_t, int32_t>>* edges) {
    edges->clear();
    const int32_t internal = int32_t(ds->n + ds->tipsOn - 2);
    for (int32_t v = 0; v < internal; ++v) {
        if (isTipId(ds, v) && nbrs(ds, v)[0] < 0) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t w = nbrs(ds, v)[k];
            if (w > v) edges->push_back({v, w});
        }
    }
}

// The best insertion of tip t: its edge index and score (1e37 when a fit
// failed).  0, 1 a fit failed, 2 stopped, 3 no edge admitted.
int bestInsertion(DistSearch* ds, int32_t t, const std::vector<std::pair<int32_t, int32_t>>& edges,
                  size_t* where, double* score) {
    const int32_t u = int32_t(ds->n + ds->tipsOn - 2);
    *score = kWorst;
    *where = 0;
    bool any = false;
    ++ds->tipsOn;
    for (size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = edges[e];
        insertInto(ds, u, a, b, t);
        nbrs(ds, t)[0] = u;
        double s = kWorst;
        const bool admitted = candidateScore(ds, kWorst, &s, false);
        replaceNbr(ds, a, u, b);
        replaceNbr(ds, b, u, a);
        setNbrs(ds, u, -1, -1, -1);
        nbrs(ds, t)[0] = -1;
        if (admitted && distSearchFailed(ds)) {
            --ds->tipsOn;
            return 1;
        }
        // A score function stopped by the user returns no score.
        if (getAbortedStatus() != 0 && userStopped()) {
            --ds->tipsOn;
            return 2;
        }
        if (admitted && (!any || ds->better(s, *score))) {
            *score = s;
            *where = e;
            any = true;
        }
        if (userStopped()) {
            --ds->tipsOn;
            return 2;
        }
    }
    --ds->tipsOn;
    return any ? 0 : 3;
}

void insertTip(DistSearch* ds, int32_t t, std::pair<int32_t, int32_t> edge) {
    const int32_t u = int32_t(ds->n + ds->tipsOn - 2);
    insertInto(ds, u, edge.first, edge.second, t);
    nbrs(ds, t)[0] = u;
    ++ds->tipsOn;
    // Trees are held at their lowest-numbered tip, the form the tree buffer
    // compares.
    ds->rootTip = std::min(ds->rootTip, t);
}

} // namespace

void distSearchJoinTip(DistSearch* ds, int32_t t, int32_t a, int32_t b) {
    insertTip(ds, t, {a, b});
}

void distSearchRemoveTip(DistSearch* ds, int32_t t) {
    const int32_t u = nbrs(ds, t)[0];
    int32_t a = -1, b = -1;
    suppress(ds, u, t, &a, &b);
    setNbrs(ds, u, -1, -1, -1);
    nbrs(ds, t)[0] = -1;
    --ds->tipsOn;
}

int distSearchStepwise(DistSearch* ds, const int32_t* order) {
    startTriple(ds, order[0], order[1], order[2]);
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (uint32_t i = 3; i < ds->n; ++i) {
        currentEdges(ds, &edges);
        size_t where = 0;
        double s = 0;
        if (const int r = bestInsertion(ds, order[i], edges, &where, &s); r != 0) return r;
        insertTip(ds, order[i], edges[where]);
    }
    ds->score = distSearchScore(ds, kWorst);
    return distSearchFailed(ds) ? 1 : 0;
}

int distSearchStepwiseHold(DistSearch* ds, const int32_t* order, uint32_t hold,
                           std::vector<std::vector<int32_t>>* held) {
    struct Held {
        std::vector<int32_t> adj;
        int32_t rootTip;
        double score;
    };
    startTriple(ds, order[0], order[1], order[2]);
    std::vector<Held> current{{ds->adj, ds->rootTip, 0.0}}, next;
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (uint32_t i = 3; i < ds->n; ++i) {
        const int32_t t = order[i];
        next.clear();
        for (const Held& h : current) {
            ds->adj = h.adj;
            ds->rootTip = h.rootTip;
            ds->tipsOn = i;
            currentEdges(ds, &edges);
            const int32_t u = int32_t(ds->n + i - 2);
            for (const auto& [a, b] : edges) {
                insertInto(ds, u, a, b, t);
                nbrs(ds, t)[0] = u;
                ds->tipsOn = i + 1;
                ds->rootTip = std::min(h.rootTip, t);
                double s = kWorst;
                if (candidateScore(ds, kWorst, &s, false)) {
                    if (distSearchFailed(ds)) return 1;
                    if (getAbortedStatus() != 0 && userStopped()) return 2;
                    next.push_back({ds->adj, ds->rootTip, s});
                }
                replaceNbr(ds, a, u, b);
                replaceNbr(ds, b, u, a);
                setNbrs(ds, u, -1, -1, -1);
                nbrs(ds, t)[0] = -1;
                ds->tipsOn = i;
                ds->rootTip = h.rootTip;
                if (userStopped()) return 2;
            }
        }
        if (next.empty()) return 3;
        // Trees from different held trees differ in the tips they had, so
        // every candidate is a distinct tree; equal scores keep their order.
        std::stable_sort(next.begin(), next.end(),
                         [](const Held& x, const Held& y) { return x.score < y.score; });
        if (next.size() > hold) next.resize(hold);
        current.swap(next);
    }
    held->clear();
    for (const Held& h : current)
        held->push_back(h.adj);
    ds->adj = current[0].adj;
    ds->rootTip = current[0].rootTip;
    ds->tipsOn = ds->n;
    ds->score = distSearchScore(ds, kWorst);
    return distSearchFailed(ds) ? 1 : 0;
}

int distSearchEnumerate(DistSearch* ds, int kind, uint32_t reconLimit,
                        int (*visit)(void* context, DistSearch* ds), void* context) {
    const int r = enumerate(ds, kind, reconLimit, [&]() { return visit(context, ds) != 0 ? 2 : 0; });
    return r == 2 ? 0 : r;
}

int distSearchSwap(DistSearch* ds, int kind, uint32_t reconLimit, double rearrLimit,
                   const DistSwapObserver* obs) {
    if (kind == kDistSwapNone) return 0;
    ds->score = distSearchScore(ds, kWorst);
    if (distSearchFailed(ds)) return 1;
    if (ds->anchorFn != nullptr) ds->anchorFn(ds->scoreContext, ds);
    if (getAbortedStatus() != 0 && userStopped()) return 2;
    // A tree the converse constraint does not admit is no result: any
    // admitted rearrangement of it is better.
    if (ds->enforce && ds->converse && !distSearchAdmits(ds)) ds->score = kWorst;
    std::vector<int32_t> bestTable;
    for (;;) {
        double roundBest = ds->score;
        bool found = false;
        int stop = 0;
        const int r = enumerate(ds, kind, reconLimit, [&]() -> int {
            if (rearrLimit > 0 && ds->tried >= rearrLimit) {
                stop = 4;
                return 3;
            }
            double s = kWorst;
            const bool keeping = ds->keep != 0 && ds->keep > ds->score;
            const double bound = keeping ? ds->keep : ds->score;
            if (ds->screenFn != nullptr && !ds->enforce && !ds->move.none &&
                !ds->screenFn(ds->scoreContext, ds, ds->move, bound, &s)) {
                ds->tried += 1;
                if (getAbortedStatus() != 0 && userStopped()) {
                    stop = 2;
                    return 3;
                }
                return 0;
            }
            if (!candidateScore(ds, bound, &s, true)) return userStopped() ? (stop = 2, 3) : 0;
            ds->tried += 1;
            if (distSearchFailed(ds)) {
                stop = 1;
                return 3;
            }
            // A score function stopped by the user returns no score.
            if (getAbortedStatus() != 0 && userStopped()) {
                stop = 2;
                return 3;
            }
            if (ds->better(s, ds->score)) {
                if (!ds->steepest) {
                    ds->score = s;
                    return 1;
                }
                if (ds->better(s, roundBest)) {
                    roundBest = s;
                    bestTable = ds->adj;
                    found = true;
                }
            } else if ((ds->equal(s, ds->score) || (keeping && !ds->better(ds->keep, s))) && obs != nullptr &&
                       obs->onEqual != nullptr) {
                if (const int o = obs->onEqual(obs->context, ds, s); o != 0) {
                    stop = o;
                    return 3;
                }
            }
            if (userStopped()) {
                stop = 2;
                return 3;
            }
            return 0;
        });
        if (r == 3) {
            distSearchToTree(ds);
            return stop;
        }
        if (r == 1) {
            found = true;
        } else if (found) {
            ds->adj = bestTable;
            ds->score = roundBest;
        }
        if (!found) break;
        // The better tree is scored again (its fit left on the tree); when
        // the user stops meanwhile it is still reported with the score it
        // was found with, and swapping ends.
        const double foundScore = ds->score;
        ds->score = distSearchScore(ds, kWorst);
        if (ds->anchorFn != nullptr && !distSearchFailed(ds)) ds->anchorFn(ds->scoreContext, ds);
        const bool stopped = getAbortedStatus() != 0 && userStopped();
        if (stopped) ds->score = foundScore;
        if (obs != nullptr && obs->onBetter != nullptr)
            if (const int o = obs->onBetter(obs->context, ds, ds->score); o != 0) return o;
        if (stopped) return 2;
    }
    distSearchToTree(ds);
    return 0;
}

// ---------------------------------------------------------------------------
// The exact search's score function and the collapse rule

namespace {

LSData* sScoringLS = nullptr;
Tree* sScoringTree = nullptr;

// tree held at a tip (the form the fit reads), on a copy when it is not.
Tree* heldAtTip(Tree* tree) {
    TreeNode* r = tree->root;
    if (r != nullptr && r >= tree->tips && r < tree->tips + tree->nTips && !(tree->flags & TREE_ROOTED))
        return tree;
    if (sScoringTree == nullptr || sScoringTree->capacityNodes < tree->capacityNodes) {
        sScoringTree = destroyTree(sScoringTree, 0);
        sScoringTree = createTreeN(tree->maxTips, tree->ntaxTotal, 0);
        if (sScoringTree == nullptr) return nullptr;
    }
    copyTree(tree, sScoringTree);
    derootTree(sScoringTree, nullptr, 1);
    setTraversalSeq(sScoringTree);
    return sScoringTree;
}

} // namespace

double calcDScore(Tree* tree, double bound) {
    if (sScoringLS == nullptr) return kWorst;
    Tree* t = heldAtTip(tree);
    if (t == nullptr) return kWorst;
    const double s = calcDistanceFitForTree(sScoringLS, t, bound, false);
    return sScoringLS->fitFailed ? kWorst : s;
}

int prepareDistanceScoring(DataInfo* data) {
    sScoringLS = destroyLSData(sScoringLS);
    sScoringTree = destroyTree(sScoringTree, 0);
    if (data == nullptr) return 0;
    if (checkDistType(kDistCurrent, false, data) != 0) return 1;
    DMatrix* dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (dm == nullptr) return 1;
    sScoringLS = createLSData(dm->matrix, dm->wts, nullptr, data->nActive, false);
    if (sScoringLS == nullptr || prepLS(sScoringLS, false, dm == gUserDistances) != 0) {
        sScoringLS = destroyLSData(sScoringLS);
        return 1;
    }
    return 0;
}

int checkDistanceRootedness(bool rooted) {
    if (!rooted) return 0;
    errorMsg(850, "Trees must be unrooted for distance analysis.");
    return 1;
}

bool distanceCollapseInForce() {
    return dist.dCollapse && dist.negBrLen == kNegProhibit;
}

bool fitScoringLengths(Tree* tree) {
    if (sScoringLS == nullptr) return false;
    Tree* t = heldAtTip(tree);
    if (t == nullptr) return false;
    calcDistanceFitForTree(sScoringLS, t, kWorst, true);
    if (sScoringLS->fitFailed) return false;
    if (t != tree) copyTree(t, tree);
    setTraversalSeq(tree);
    return true;
}

bool collapseZeroLengthBranches(Tree* tree, LSData* ls, bool refit) {
    if (ls == nullptr) ls = sScoringLS;
    if (refit && ls != nullptr) {
        Tree* t = heldAtTip(tree);
        if (t == nullptr) return false;
        calcDistanceFitForTree(ls, t, kWorst, true);
        if (ls->fitFailed) return false;
        if (t != tree) {
            // The lengths were fitted on a held copy: fit the tree itself
            // when it is held at a tip, else judge the copy's lengths.
            copyTree(t, tree);
        }
    }
    setTraversalSeq(tree);
    TreeNode* basal = tree->root->firstChild;
    if (basal == nullptr) return false;
    std::vector<TreeNode*> drop;
    for (TreeNode* v = basal->next; v != nullptr; v = v->next)
        if (v->firstChild != nullptr && v->brlen == 0.0) drop.push_back(v);
    for (TreeNode* v : drop)
        contractInternalEdge(tree, v);
    if (!drop.empty()) setTraversalSeq(tree);
    return !drop.empty();
}
