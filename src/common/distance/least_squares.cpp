/*
 * Fits branch lengths to pairwise distances on a given tree and scores the fit by least squares,
 * minimum evolution or balanced minimum evolution. createLSData makes the workspace, prepLS fills
 * the weights and sums that depend on the distances, and calcDistanceFitForTree then runs once per
 * tree. Each fit starts with setUp, which numbers edges and tips in preorder; the helpers share
 * those numbers through work1, pos and edgeNode. Unweighted fits use a closed form and others
 * solve normal equations, with an active-set pass when negative lengths are prohibited.
 */
#include "src/common/distance/least_squares.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/distance/distance_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/linalg.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/safe_math.h"

// The workspace that calcDistanceFitForTree falls back on when it is called with null.
LSData* gLSData = nullptr;

namespace {

// Position of a taxon that is not in the current tree. As the largest uint32_t it cannot collide
// with a real position.
constexpr uint32_t kNoPos = ~0u;

// For a length of -0.2 this gives 0.2 or 0 under the two "set" rules and -0.2 otherwise. The
// stored length is not changed; scores and path lengths apply the rule when they read it.
double adjusted(double b) {
    switch (dist.negBrLen) {
    case kNegSetAbsVal:
        return std::fabs(b);
    case kNegSetZero:
        return b < 0.0 ? 0.0 : b;
    default:
        return b;
    }
}

// The distances are kept as a lower triangle, so the larger index must be the row.
double dAt(const LSData* ls, uint32_t i, uint32_t j) {
    return i >= j ? ls->distances[i][j] : ls->distances[j][i];
}

double wAt(const LSData* ls, uint32_t i, uint32_t j) {
    return i >= j ? ls->weights[i][j] : ls->weights[j][i];
}

bool isTip(const Tree* tree, const TreeNode* v) {
    return v >= tree->tips && v < tree->tips + tree->nTips;
}

uint32_t tipNumber(const Tree* tree, const TreeNode* v) {
    return uint32_t(v - tree->tips);
}

// Edge indices (work1) in preorder, the tips' positions and the counts.
void setUp(LSData* ls, Tree* tree) {
    setTraversalSeq(tree);
    // Clears the positions of the previous tree first; a taxon absent from the new tree would
    // otherwise keep a stale one.
    std::fill(ls->pos, ls->pos + ls->ntax, kNoPos);
    uint32_t tips = 0, edges = 0;
    TreeNode* root = tree->root;
    // A root tip takes position 0 and has no edge, since edges belong to the node below them.
    if (isTip(tree, root)) ls->pos[tipNumber(tree, root)] = tips++;
    for (TreeNode* p = root->next; p != nullptr; p = p->next) {
        p->work1 = int32_t(edges);
        ls->edgeNode[edges++] = p;
        if (p->firstChild == nullptr && isTip(tree, p) && tipNumber(tree, p) < ls->ntax)
            ls->pos[tipNumber(tree, p)] = tips++;
    }
    ls->nTreeTips = tips;
    ls->nEdges = edges;
    // sumWD2 and fitStats cover all taxa, so a tree with fewer tips cannot use them. This flag
    // makes lsqScore and percentSD compute over the tree's own pairs instead.
    ls->partialTree = tips < ls->ntax;
}

// Walks the tree from tip t, calling visit(u, pathLength, tau, bmeWeight,
// edges on the path) at every tip u whose position comes after t's.  Path
// lengths use the adjusted branch lengths; bmeWeight is the product of
// 1/(degree - 1) over the interior nodes of the path.
template <typename Visit> struct Walker {
    LSData* ls;
    Tree* tree;
    // Visiting only later positions yields each pair from one of its two ends, not from both.
    uint32_t fromPos;
    std::vector<uint32_t> path;
    // Held by reference, so the callable must outlive the walker.
    Visit& visit;

    void go(TreeNode* v, TreeNode* from, double len, int tau, double bw) {
        // The starting tip is itself a leaf, so the test for from keeps the walk from ending where
        // it begins.
        if (from != nullptr && v->firstChild == nullptr && isTip(tree, v)) {
            const uint32_t p = ls->pos[tipNumber(tree, v)];
            if (p != kNoPos && p > fromPos) visit(tipNumber(tree, v), len, tau, bw, path);
            return;
        }
        if (from != nullptr && v == tree->root) { // the root tip
            const uint32_t p = isTip(tree, v) ? ls->pos[tipNumber(tree, v)] : kNoPos;
            if (p != kNoPos && p > fromPos) visit(tipNumber(tree, v), len, tau, bw, path);
            return;
        }
        int degree = v->anc != nullptr ? 1 : 0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            ++degree;
        // The starting tip is an end of the path and does not divide the weight. Each binary
        // interior node has degree 3 and halves it, so a path through two of them gets 1/4.
        const double nextBw = from == nullptr ? bw : bw / (degree - 1);
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            if (c == from) continue;
            // The edge to a child carries the child's index, whereas the step up below crosses the
            // edge of v itself. Each push is undone after its call, so path holds exactly the
            // edges from the starting tip.
            path.push_back(uint32_t(c->work1));
            go(c, v, len + adjusted(c->brlen), tau + 1, nextBw);
            path.pop_back();
        }
        if (v->anc != nullptr && v->anc != from) {
            path.push_back(uint32_t(v->work1));
            go(v->anc, v, len + adjusted(v->brlen), tau + 1, nextBw);
            path.pop_back();
        }
    }
};

// Passes the starting tip as i. It comes first by position and not by number, so i may be larger
// than j and visitors have to order the indices themselves.
template <typename Visit> void forEachPair(LSData* ls, Tree* tree, Visit visit) {
    std::vector<TreeNode*> tips;
    if (isTip(tree, tree->root)) tips.push_back(tree->root);
    for (TreeNode* p = tree->root->next; p != nullptr; p = p->next)
        if (p->firstChild == nullptr && isTip(tree, p)) tips.push_back(p);
    for (TreeNode* t : tips) {
        const uint32_t ti = tipNumber(tree, t);
        auto bound = [&](uint32_t u, double len, int tau, double bw, const std::vector<uint32_t>& path) {
            visit(ti, u, len, tau, bw, path);
        };
        Walker<decltype(bound)> w{ls, tree, ls->pos[ti], {}, bound};
        w.go(t, nullptr, 0.0, 0, 1.0);
    }
}

// The normal matrix, made on first need.  False when memory ran out.
bool ensureNormal(LSData* ls) {
    // Made for the largest tree of ntax taxa, so it is kept and reused from one tree to the next.
    if (ls->normal == nullptr) ls->normal = allocMatrixOf<double>(2 * ls->ntax + 1, 2 * ls->ntax + 1);
    return ls->normal != nullptr;
}

// The normal equations of the tree with weights (null: 1 for every pair).
void buildNormalEquations(LSData* ls, Tree* tree, bool weightedPairs) {
    const uint32_t E = ls->nEdges;
    for (uint32_t e = 0; e < E; ++e) {
        ls->rhs[e] = 0.0;
        std::fill(ls->normal[e], ls->normal[e] + E, 0.0);
    }
    forEachPair(ls, tree,
                [&](uint32_t i, uint32_t j, double, int, double, const std::vector<uint32_t>& path) {
                    const double w = weightedPairs ? wAt(ls, i, j) : 1.0;
                    if (w == 0.0) return;
                    const double wd = w * dAt(ls, i, j);
                    for (uint32_t a : path) {
                        ls->rhs[a] += wd;
                        double* row = ls->normal[a];
                        for (uint32_t b : path)
                            row[b] += w;
                    }
                });
}

// Solves the normal equations restricted to the free edges (atZero clear);
// fixed edges get 0.  0, or 1 when the restricted matrix is not positive
// definite.
int solveRestricted(LSData* ls) {
    const uint32_t E = ls->nEdges;
    std::vector<uint32_t> freeEdges;
    for (uint32_t e = 0; e < E; ++e)
        if (!ls->atZero[e]) freeEdges.push_back(e);
    const uint32_t nf = uint32_t(freeEdges.size());
    for (uint32_t e = 0; e < E; ++e)
        if (ls->atZero[e]) ls->lengths[e] = 0.0;
    // With every edge fixed the lengths are all 0 and there is nothing to solve.
    if (nf == 0) return 0;
    // The free rows and columns are copied into a compact block, so normal and rhs stay intact for
    // the next set of free edges.
    std::vector<double> block(size_t(nf) * nf), b(nf), x(nf), diag(nf);
    std::vector<double*> rows(nf);
    for (uint32_t r = 0; r < nf; ++r) {
        rows[r] = block.data() + size_t(r) * nf;
        for (uint32_t c = 0; c < nf; ++c)
            rows[r][c] = ls->normal[freeEdges[r]][freeEdges[c]];
        b[r] = ls->rhs[freeEdges[r]];
    }
    if (solveCholeskyDecomp(rows.data(), nf, diag.data(), b.data(), x.data()) != 0) return 1;
    for (uint32_t r = 0; r < nf; ++r)
        ls->lengths[freeEdges[r]] = x[r];
    return 0;
}

// Active-set non-negative least squares on the normal equations: negative
// free lengths are stepped back to the feasible point and fixed at zero;
// a fixed edge whose multiplier is below -1e-8 is released.  Ends with the
// exact constrained optimum.  0, 1 singular system, 2 stopped by the user.
int nonNegativeFit(LSData* ls) {
    const uint32_t E = ls->nEdges;
    std::fill(ls->atZero, ls->atZero + E, 0);
    bool first = true;
    // Caps the number of releases: 5 edges allow 200 rounds.
    const uint32_t maxRounds = 20 * E + 100;
    for (uint32_t round = 0; round < maxRounds; ++round) {
        // Make the solution feasible.
        for (;;) {
            // The first pass has no feasible earlier point to step back to. It fixes all negative
            // edges at once, and the clipped lengths become the first feasible point in prev.
            if (first) {
                bool fixed = false;
                for (uint32_t e = 0; e < E; ++e)
                    if (!ls->atZero[e] && ls->lengths[e] < 0.0) {
                        ls->atZero[e] = 1;
                        ls->lengths[e] = 0.0;
                        fixed = true;
                    }
                for (uint32_t e = 0; e < E; ++e)
                    ls->prev[e] = ls->lengths[e];
                first = false;
                if (!fixed) break;
            } else {
                // Larger than any ratio found below, which are less than 1 because prev is not
                // negative and the new length is.
                double alpha = 2.0;
                uint32_t which = E;
                for (uint32_t e = 0; e < E; ++e)
                    if (!ls->atZero[e] && ls->lengths[e] < 0.0) {
                        // The share of the step from prev to the new solution at which this edge
                        // reaches zero. From 0.3 to -0.1 it is 0.3 / 0.4 = 0.75. The smallest
                        // share wins, because going further would make that edge negative.
                        const double a = ls->prev[e] / (ls->prev[e] - ls->lengths[e]);
                        if (a < alpha) {
                            alpha = a;
                            which = e;
                        }
                    }
                if (which == E) break;
                for (uint32_t e = 0; e < E; ++e)
                    ls->prev[e] = (1.0 - alpha) * ls->prev[e] + alpha * ls->lengths[e];
                // Set outright, since the interpolation can leave a tiny rounding remainder.
                ls->prev[which] = 0.0;
                ls->atZero[which] = 1;
            }
            // Fixing an edge changes the optimum of the others, so they are solved again and may
            // turn negative in their turn.
            if (solveRestricted(ls) != 0) return 1;
        }
        // Multipliers of the fixed edges: the gradient M x - c.
        double lambdaMin = 1.0;
        uint32_t which = E;
        for (uint32_t m = 0; m < E; ++m) {
            if (!ls->atZero[m]) continue;
            // A negative gradient means that lengthening this edge from zero would lower the sum
            // of squares, so it should not stay fixed. The most negative one is chosen.
            double g = -ls->rhs[m];
            for (uint32_t o = 0; o < E; ++o)
                g += ls->normal[m][o] * ls->lengths[o];
            if (g < lambdaMin) {
                lambdaMin = g;
                which = m;
            }
        }
        // Also ends the fit when no edge is fixed, as lambdaMin is then still 1. The tolerance
        // keeps rounding noise from releasing edges again and again.
        if (lambdaMin >= -1e-8) return 0;
        // The current solution is feasible and must be saved before the release, because the next
        // solve may produce negative lengths that are stepped back toward it.
        for (uint32_t e = 0; e < E; ++e)
            ls->prev[e] = ls->lengths[e];
        ls->atZero[which] = 0;
        if (solveRestricted(ls) != 0) return 1;
        if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
    }
    return 0;
}

// Reads the lengths from the nodes, not from ls->lengths, so a fit must store them there before
// asking for the tree length.
double treeLength(const LSData* ls) {
    double sum = 0.0;
    for (uint32_t e = 0; e < ls->nEdges; ++e)
        sum += adjusted(ls->edgeNode[e]->brlen);
    return sum;
}

// Declared ahead because the function below uses it before its definition.
void tipRanges(LSData* ls, Tree* tree, std::vector<uint32_t>& first, std::vector<uint32_t>& count);

// Unweighted normal matrix from the split sizes alone: an edge above n_e
// tips is crossed by n_e (N - n_e) pairs; two nested edges (f below e) by
// n_f (N - n_e); two disjoint ones by n_e n_f.
void buildUnweightedNormalMatrix(LSData* ls, Tree* tree) {
    const uint32_t E = ls->nEdges;
    const double N = ls->nTreeTips;
    std::vector<uint32_t> first, count;
    tipRanges(ls, tree, first, count);
    // With 5 tips, an edge above 3 and one above 2 of those 3 share 2 * (5 - 3) = 4 pairs; two
    // disjoint edges above 2 tips each also share 4. The diagonal for 2 tips is 2 * 3 = 6.
    for (uint32_t e = 0; e < E; ++e) {
        ls->normal[e][e] = double(count[e]) * (N - count[e]);
        for (uint32_t f = e + 1; f < E; ++f) {
            // A later edge in preorder is never above an earlier one, so it is enough to test
            // whether f's first tip falls within e's range.
            const bool nested = first[f] >= first[e] && first[f] < first[e] + count[e];
            const double v = nested ? double(count[f]) * (N - count[e]) : double(count[e]) * count[f];
            ls->normal[e][f] = ls->normal[f][e] = v;
        }
    }
}

// Tips below each edge: their first position and count (preorder positions
// of a subtree's tips are contiguous).
void tipRanges(LSData* ls, Tree* tree, std::vector<uint32_t>& first, std::vector<uint32_t>& count) {
    const uint32_t E = ls->nEdges;
    first.assign(E, 0);
    count.assign(E, 0);
    // Runs the preorder backward so that the counts of the children are ready. The decrement
    // inside the condition lets the unsigned index reach 0 without wrapping.
    for (uint32_t e = E; e-- > 0;) {
        TreeNode* v = ls->edgeNode[e];
        if (v->firstChild == nullptr) {
            first[e] = isTip(tree, v) ? ls->pos[tipNumber(tree, v)] : kNoPos;
            count[e] = 1;
        } else {
            first[e] = first[uint32_t(v->firstChild->work1)];
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
                count[e] += count[uint32_t(c->work1)];
        }
    }
}

// Unweighted crossing sums G(e) = sum of d over the pairs with one tip below
// the edge, in O(N^2): the tips' row sums within the tree, less twice the
// pair sums inside each subtree (each pair added at its lowest common node).
void unweightedCrossingSums(LSData* ls, Tree* tree) {
    const uint32_t E = ls->nEdges, N = ls->nTreeTips;
    // The inverse of pos, needed to read distances for a range of tip positions.
    std::vector<uint32_t> taxonAt(N);
    for (uint32_t t = 0; t < ls->ntax; ++t)
        if (ls->pos[t] != kNoPos) taxonAt[ls->pos[t]] = t;
    std::vector<double> rowSum(N, 0.0);
    for (uint32_t a = 1; a < N; ++a)
        for (uint32_t b = 0; b < a; ++b) {
            const double v = dAt(ls, taxonAt[a], taxonAt[b]);
            rowSum[a] += v;
            rowSum[b] += v;
        }
    std::vector<uint32_t> first, count;
    tipRanges(ls, tree, first, count);
    std::vector<double> inside(E, 0.0), rows(E, 0.0);
    for (uint32_t e = E; e-- > 0;) {
        TreeNode* v = ls->edgeNode[e];
        if (v->firstChild == nullptr) {
            rows[e] = rowSum[first[e]];
            continue;
        }
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const uint32_t ce = uint32_t(c->work1);
            inside[e] += inside[ce];
            rows[e] += rows[ce];
            // Adds the pairs split between two child subtrees. Pairs within one child are already
            // in its inside sum, so none is counted twice.
            for (TreeNode* c2 = c->nextSib; c2 != nullptr; c2 = c2->nextSib) {
                const uint32_t de = uint32_t(c2->work1);
                for (uint32_t a = first[ce]; a < first[ce] + count[ce]; ++a)
                    for (uint32_t b = first[de]; b < first[de] + count[de]; ++b)
                        inside[e] += dAt(ls, taxonAt[a], taxonAt[b]);
            }
        }
    }
    for (uint32_t e = 0; e < E; ++e)
        ls->rhs[e] = rows[e] - 2.0 * inside[e];
}

// The ordinary least-squares lengths in closed form, node by node from the
// tips up: at each node the lengths of its child edges follow from the
// crossing sums, the subtree sizes and the path sums S already known below
// (S(x) = sum over the tips below x of their path length to x).  A child
// or the side above holding exactly half of the tips is the pivot H.
void olsClosedForm(LSData* ls, Tree* tree) {
    const uint32_t E = ls->nEdges;
    const double N = ls->nTreeTips;
    std::vector<uint32_t> first, count;
    tipRanges(ls, tree, first, count);
    std::vector<double> S(E, 0.0);
    auto G = [&](const TreeNode* x) { return ls->rhs[uint32_t(x->work1)]; };
    auto nOf = [&](const TreeNode* x) { return double(count[uint32_t(x->work1)]); };
    // Let T be the summed path length from f to all tips and k = N - 2n for a side with n tips.
    // Each side obeys G = k * (its own part of T) + n * T. Dividing by k and adding the sides
    // gives T = A / V; a side with k = 0 gives T = G / n directly.
    auto solveAt = [&](TreeNode* f, double nf, double Gf) {
        double A = 0.0, V = 1.0;
        const TreeNode* H = nullptr;
        double GH = 0.0, nH = 0.0;
        for (TreeNode* c = f->firstChild; c != nullptr; c = c->nextSib) {
            const double k = N - 2.0 * nOf(c);
            if (k != 0.0) {
                A += G(c) / k;
                V += nOf(c) / k;
            } else {
                H = c;
                GH = G(c);
                nH = nOf(c);
            }
        }
        // This is k for the side above f, which has N - nf tips: N - 2(N - nf) = 2nf - N.
        const double above = 2.0 * nf - N;
        if (above != 0.0) {
            A += Gf / above;
            V += (N - nf) / above;
        } else {
            H = f;
            GH = Gf;
            nH = nf;
        }
        double sum = 0.0;
        for (TreeNode* c = f->firstChild; c != nullptr; c = c->nextSib) {
            const uint32_t ce = uint32_t(c->work1);
            const double nc = nOf(c);
            double b;
            if (c == H) {
                // The pivot's own equation holds no information about its part of T, so that part
                // is what remains of T after the other sides: T * V - A.
                b = (G(c) / nc * V - A - S[ce]) / nc;
            } else {
                const double R = H != nullptr ? GH / nH : A / V;
                b = (G(c) / nc - R) / (N - 2.0 * nc) - S[ce] / nc;
            }
            ls->lengths[ce] = b;
            sum += S[ce] + nc * b;
        }
        // The summed path length from the tips below f to f itself, which the caller stores as S
        // for use one level up.
        return sum;
    };
    for (uint32_t e = E; e-- > 0;) {
        TreeNode* v = ls->edgeNode[e];
        if (v->firstChild != nullptr) S[e] = solveAt(v, nOf(v), G(v));
    }
    // At the root nothing lies above, so all N tips count as below and the crossing sum of that
    // side is 0.
    solveAt(tree->root, N, 0.0);
}

} // namespace

LSData* createLSData(double** distances, double** userWts, Tree* tree, uint32_t n, bool forceUnweighted) {
    auto* ls = static_cast<LSData*>(allocBlock(sizeof(LSData)));
    if (ls == nullptr) return nullptr;
    ls->distances = distances;
    ls->tree = tree;
    ls->ntax = n;
    ls->nTreeTips = n;
    ls->nPairs = n * (n - 1) / 2;
    // Weights belong to the least-squares objective; minimum evolution fits its lengths unweighted
    // even when a weighting is set.
    ls->weighted = dist.objective == kObjLsFit && !forceUnweighted &&
                   (dist.lsWts == kLsWtsExpo || dist.lsWts == kLsWtsUser ||
                    (dist.lsWts == kLsWtsStd && dist.power != 0.0));
    ls->bme = dist.objective == kObjBME;
    ls->nonNeg = dist.negBrLen == kNegProhibit;
    // The quick score of lsqScore assumes the fitted lengths are used as they are. Taking absolute
    // values or zeros for negative lengths breaks that, so those rules get the full sum.
    ls->fastScore = !ls->bme && (dist.negBrLen == kNegProhibit || dist.negBrLen == kNegAllow);
    // Room for the edges of any tree of n tips, resolved or not.
    const uint32_t E = 2 * n + 1;
    // User weights are borrowed from the caller, and userWeights keeps destroyLSData from freeing
    // them. Otherwise the workspace owns its weight matrix.
    if (ls->weighted && dist.lsWts == kLsWtsUser && userWts != nullptr) {
        ls->weights = userWts;
        ls->userWeights = true;
    } else {
        ls->weights = allocHalfMatrixOf<double>(n, 1);
    }
    ls->rhs = static_cast<double*>(allocArray(sizeof(double), E));
    ls->lengths = static_cast<double*>(allocArray(sizeof(double), E));
    ls->prev = static_cast<double*>(allocArray(sizeof(double), E));
    ls->cholDiag = static_cast<double*>(allocArray(sizeof(double), E));
    ls->atZero = static_cast<uint8_t*>(allocArray(1, E));
    ls->edgeNode = static_cast<TreeNode**>(allocArray(sizeof(TreeNode*), 2 * n + 1));
    ls->pos = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), n));
    // The normal matrix ((2n)^2 doubles) only where a fit needs it.
    if (ls->weighted || ls->bme || ls->nonNeg) ls->normal = allocMatrixOf<double>(E, E);
    // destroyLSData returns null, so failure frees what was made and reports it in one step. Zero
    // taxa counts as failure too.
    if (memoryErrorHasOccurred() || n == 0) return destroyLSData(ls);
    return ls;
}

// Leaves distances, the tree and borrowed weights alone, as they belong to the caller. Returning
// null lets the caller clear its pointer in the same statement.
LSData* destroyLSData(LSData* ls) {
    if (ls != nullptr) {
        if (!ls->userWeights) deallocHalfMatrixOf(ls->weights);
        deallocArray(ls->rhs);
        deallocArray(ls->lengths);
        deallocArray(ls->prev);
        deallocArray(ls->cholDiag);
        deallocArray(ls->atZero);
        deallocArray(ls->edgeNode);
        deallocArray(ls->pos);
        deallocMatrixOf(ls->normal);
        deallocBlock(ls);
    }
    return nullptr;
}

int prepLS(LSData* ls, bool weightsOnly, bool haveUserMatrix) {
    if (!weightsOnly && ls->weighted && dist.lsWts == kLsWtsUser) {
        if (!haveUserMatrix)
            return errorMsg(0,
                            "User-supplied least-square weights may only be used with a user-input distance "
                            "matrix.\tUser-supplied weights would normally not be meaningful for newly "
                            "calculated distances.");
        if (!ls->userWeights)
            return errorMsg(0,
                            "User-supplied least-square weights requested but none have been provided.\tYou "
                            "must define the weights using a 'DistanceWts' command in the Distances block.");
    }
    // Balanced minimum evolution takes its weights from the shape of each tree, in calcBMEscore,
    // so there is nothing to prepare.
    if (ls->bme) return 0;
    ls->sumWD2 = 0.0;
    for (uint32_t i = 1; i < ls->ntax; ++i)
        for (uint32_t j = 0; j < i; ++j) {
            const double d = ls->distances[i][j];
            // A zero distance adds nothing to the sum, and a negative power of it would have no
            // finite value.
            if (d <= 0.0) continue;
            double w = 1.0;
            if (ls->weighted) {
                // With power 2 a distance of 4 gets weight 1/16 and adds 1 to sumWD2.
                if (dist.lsWts == kLsWtsStd)
                    ls->weights[i][j] = w = pow_safe(d, -dist.power);
                else if (dist.lsWts == kLsWtsExpo)
                    ls->weights[i][j] = w = exp_safe(-dist.pexp * d);
                else
                    w = ls->weights[i][j];
            }
            ls->sumWD2 += w * d * d;
        }
    if (weightsOnly) return 0;
    calcNormalizers(ls, nullptr, ls->fitStats);
    return 0;
}

// Without a tree every taxon takes part; with one, only its tips do. Pairs without a positive
// distance are left out because their logarithm is not defined.
void calcNormalizers(const LSData* ls, Tree* tree, double out[7]) {
    std::vector<bool> in(ls->ntax, tree == nullptr);
    if (tree != nullptr) {
        setTraversalSeq(tree);
        if (isTip(tree, tree->root)) in[tipNumber(tree, tree->root)] = true;
        for (TreeNode* p = tree->root->next; p != nullptr; p = p->next)
            if (p->firstChild == nullptr && isTip(tree, p) && tipNumber(tree, p) < ls->ntax)
                in[tipNumber(tree, p)] = true;
    }
    double SD = 0, SlnD = 0, SW = 0, SlnW = 0, m = 0;
    const bool useWeights = ls->weights != nullptr && (ls->weighted || ls->bme);
    for (uint32_t i = 1; i < ls->ntax; ++i)
        for (uint32_t j = 0; j < i; ++j) {
            const double d = ls->distances[i][j];
            if (d <= 0.0 || !in[i] || !in[j]) continue;
            m += 1;
            SD += d;
            SlnD += std::log(d);
            const double w = useWeights ? ls->weights[i][j] : 0.0;
            // A pair without a positive weight counts as weight 1, which adds nothing to the sum
            // of logarithms. In an unweighted fit this applies to all pairs.
            if (w > 0.0) {
                SW += w;
                SlnW += std::log(w);
            } else {
                SW += 1.0;
            }
        }
    for (int k = 0; k < 7; ++k)
        out[k] = 0.0;
    out[kNPosPairs] = m;
    if (m == 0) return; // no positive distance: every statistic 0
    out[kMeanD] = SD / m;
    out[kGeoMeanD] = std::exp(SlnD / m);
    out[kMeanW] = SW / m;
    out[kGeoMeanW] = std::exp(SlnW / m);
    const bool byWeights = (ls->weighted && (dist.lsWts == kLsWtsExpo || dist.lsWts == kLsWtsUser)) ||
                           (!ls->weighted && ls->bme);
    if (byWeights) {
        // Both branches express sqrt(1/w) / d at the mean distance. For power weights w = d^-P
        // this is d^(P/2 - 1): power 2 gives a scale of 1, and no weighting gives 1/d.
        out[kPsdScale] = std::sqrt(1.0 / out[kMeanW]) / out[kMeanD];
        out[kGpsdScale] = std::sqrt(1.0 / out[kGeoMeanW]) / out[kGeoMeanD];
    } else {
        const double power = ls->weighted ? dist.power : 0.0;
        out[kPsdScale] = std::pow(out[kMeanD], power / 2.0 - 1.0);
        out[kGpsdScale] = std::pow(out[kGeoMeanD], power / 2.0 - 1.0);
    }
}

// On a resolved four-tip tree the two neighbor pairs weigh 1/2 and the four others 1/4. The
// weights can be stored for a later fit, which then uses them like any pair weights.
double calcBMEscore(LSData* ls, Tree* tree, bool writeWeights) {
    double sum = 0.0;
    forEachPair(ls, tree, [&](uint32_t i, uint32_t j, double, int, double bw, const std::vector<uint32_t>&) {
        sum += bw * dAt(ls, i, j);
        if (writeWeights && ls->weights != nullptr) (i >= j ? ls->weights[i][j] : ls->weights[j][i]) = bw;
    });
    return sum;
}

double lsqScore(LSData* ls, bool shortcut) {
    Tree* tree = ls->tree;
    // At the least-squares optimum the residual equals the sum of w*d*d minus the sum of rhs times
    // length, so no pairs need be walked. This also holds with edges fixed at zero, since they
    // contribute nothing.
    if (shortcut && ls->fastScore && !ls->partialTree) {
        double s = ls->sumWD2;
        for (uint32_t e = 0; e < ls->nEdges; ++e)
            s -= ls->rhs[e] * ls->edgeNode[e]->brlen;
        // Rounding in the subtraction can give a slightly negative result for a perfect fit.
        return std::max(s, 0.0);
    }
    const bool useWeights = ls->weighted || ls->bme;
    double s = 0.0;
    forEachPair(ls, tree, [&](uint32_t i, uint32_t j, double len, int, double, const std::vector<uint32_t>&) {
        const double r = dAt(ls, i, j) - len;
        s += (useWeights ? wAt(ls, i, j) : 1.0) * r * r;
    });
    return std::max(s, 0.0);
}

// Leaves the lengths in the nodes' brlen and returns the score. Failure sets fitFailed and returns
// 1e37, which ranks behind any usual score.
double calcDistanceFitForTree(LSData* ls, Tree* tree, double bound, bool wantLengths) {
    if (ls == nullptr) ls = gLSData;
    ls->tree = tree;
    ls->fitFailed = false;
    setUp(ls, tree);
    const uint32_t E = ls->nEdges;
    bool weightedFit = ls->weighted;
    if (ls->bme) {
        // When negative lengths are allowed and no lengths are wanted, the weighted sum of
        // distances is already the score. Otherwise the lengths are fitted with the pair weights
        // that calcBMEscore has just stored.
        const bool needLengths = wantLengths || dist.negBrLen != kNegAllow;
        const double s = calcBMEscore(ls, tree, needLengths);
        if (!needLengths) return s;
        weightedFit = true;
    }
    std::fill(ls->atZero, ls->atZero + E, 0);
    if (weightedFit) {
        if (!ensureNormal(ls)) {
            ls->fitFailed = true;
            return 1e37;
        }
        buildNormalEquations(ls, tree, true);
        if (solveRestricted(ls) != 0) {
            ls->fitFailed = true;
            return 1e37;
        }
    } else {
        // The order matters: the first call fills rhs, from which the second computes the lengths.
        unweightedCrossingSums(ls, tree);
        olsClosedForm(ls, tree);
    }
    bool negative = false;
    for (uint32_t e = 0; e < E; ++e) {
        // Must come before score(), which reads the lengths from the nodes.
        ls->edgeNode[e]->brlen = ls->lengths[e];
        negative |= ls->lengths[e] < 0.0;
    }
    auto score = [&]() {
        if (ls->bme || dist.objective == kObjME) return treeLength(ls);
        return lsqScore(ls, true);
    };
    if (dist.negBrLen == kNegProhibit && negative) {
        // For least squares the constraint can only raise the sum, so a tree already worse than
        // bound need not be refined. The nodes then keep their unconstrained lengths, negative
        // ones included.
        if (dist.objective == kObjLsFit || ls->bme) {
            const double provisional = score();
            if (compareDoubles(provisional, bound, 1e-10) > 0) return provisional;
        }
        if (!ensureNormal(ls)) {
            ls->fitFailed = true;
            return 1e37;
        }
        // The closed form has filled only rhs, while a weighted fit has its matrix already.
        if (!weightedFit) buildUnweightedNormalMatrix(ls, tree);
        const int result = nonNegativeFit(ls);
        // A stop by the user returns 0 without setting fitFailed, so callers cannot recognize it
        // from that flag.
        if (result == 2) return 0.0;
        if (result == 1) {
            ls->fitFailed = true;
            return 1e37;
        }
        for (uint32_t e = 0; e < E; ++e)
            ls->edgeNode[e]->brlen = ls->lengths[e];
    }
    return score();
}

// Scales the score to a percentage of the mean distance, using the normalizers of prepLS or, for a
// partial tree, fresh ones for its own pairs.
double percentSD(const LSData* ls, Tree* tree, double score, int* k, double* gpsd, double* iblp) {
    double stats[7];
    const double* s = ls->fitStats;
    if (ls->partialTree) {
        calcNormalizers(ls, tree, stats);
        s = stats;
    }
    int kk = 1;
    double internal = 0.0, total = 0.0;
    if (dist.psdk == kPsdKNBranches) {
        kk = 0;
        setTraversalSeq(tree);
        for (TreeNode* p = tree->root->next; p != nullptr; p = p->next) {
            const double b = adjusted(p->brlen);
            if (b > 0.0) ++kk;
            total += b;
            // The edge next to the root is left out of the internal lengths: when the root is a
            // tip, that edge is a terminal one.
            if (p->firstChild != nullptr && p->anc != tree->root) internal += b;
        }
        kk += dist.psdAddK;
    }
    if (k != nullptr) *k = kk;
    // The branch sums are gathered only when k counts the branches, so under the other rule this
    // is 0.
    if (iblp != nullptr) *iblp = total > 0.0 ? internal / total : 0.0;
    const double dof = s[kNPosPairs] - kk;
    // With 10 positive pairs, k = 1 and a score of 0.09, this is 100 * sqrt(0.09 / 9) = 10. Too
    // few pairs or a zero score give 0 in place of an invalid division or root.
    const double f = dof > 0.0 && score > 0.0 ? 100.0 * std::sqrt(score / dof) : 0.0;
    if (gpsd != nullptr) *gpsd = s[kGpsdScale] * f;
    return s[kPsdScale] * f;
}
