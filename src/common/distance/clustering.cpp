#include "src/common/distance/clustering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

ClustData* createClustData(DataInfo* data, Tree* tree, bool isUPGMA, uint32_t n, bool bioNJ) {
    auto* cd = static_cast<ClustData*>(allocBlock(sizeof(ClustData)));
    if (cd == nullptr) return nullptr;
    cd->method = isUPGMA ? kClusterUPGMA : kClusterNJ;
    cd->data = data;
    cd->tree = tree;
    cd->n = n;
    cd->bioNJ = !isUPGMA && bioNJ;
    // Strict lower triangles: row a holds its a entries from rowStart(a).
    const size_t cells = std::max<size_t>(1, size_t(n) * (n - (n > 0 ? 1 : 0)) / 2);
    cd->index = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), n));
    cd->nodes = static_cast<TreeNode**>(allocArray(sizeof(TreeNode*), n));
    cd->matrix = static_cast<double*>(allocArray(sizeof(double), cells));
    if (isUPGMA)
        cd->tipCount = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), 2 * n + 1));
    else
        cd->rowSums = static_cast<double*>(allocArray(sizeof(double), n));
    if (cd->bioNJ) cd->variances = static_cast<double*>(allocArray(sizeof(double), cells));
    if (memoryErrorHasOccurred() || n == 0) return destroyClustData(cd);
    return cd;
}

ClustData* destroyClustData(ClustData* cd) {
    if (cd != nullptr) {
        deallocArray(cd->index);
        deallocArray(cd->nodes);
        deallocArray(cd->matrix);
        deallocArray(cd->variances);
        deallocArray(cd->rowSums);
        deallocArray(cd->tipCount);
        deallocBlock(cd);
    }
    return nullptr;
}

void loadClustDistances(ClustData* cd, double* const* lower) {
    const uint32_t n = cd->n;
    for (uint32_t i = 1; i < n; ++i)
        std::memcpy(cd->matrix + clustRowStart(i), lower[i], sizeof(double) * i);
}

namespace {

// Pair choice with ties: the first best pair in scan order, or with rng a
// uniform choice among the tied ones.  Values within a relative 1e-10 of the
// best tie.
struct TieChooser {
    double best;
    uint32_t count = 0;
    RNGState* rng;
    TieChooser(double sentinel, RNGState* r) : best(sentinel), rng(r) {}
    // True when v becomes the chosen value.
    bool offer(double v) {
        const double tol = 1e-10 * std::max(std::fabs(v), std::fabs(best));
        if (v - best > tol) return false;
        if (v - best < -tol)
            count = 1;
        else
            ++count;
        if (count == 1 || (rng != nullptr && shouldSwapTie(rng, count))) {
            best = v;
            return true;
        }
        return false;
    }
};

bool userStopped() {
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

void linkChildren(TreeNode* u, TreeNode* a, TreeNode* b) {
    u->firstChild = a;
    a->nextSib = b;
    b->nextSib = nullptr;
    a->anc = u;
    b->anc = u;
}

void clearTreeNodes(Tree* tree, uint32_t n) {
    initNodes(tree, n);
    for (uint32_t k = 0; k < tree->numNodes; ++k) {
        tree->nodes[k].brlen = 0.0;
        tree->nodes[k].age = 0.0;
    }
}

} // namespace

int njFromMatrix(ClustData* cd, bool bioNJ, RNGState* rng, const JoinFilter* filter) {
    const uint32_t n = cd->n;
    Tree* tree = cd->tree;
    double* S = cd->rowSums;
    uint32_t* idx = cd->index;
    TreeNode** node = cd->nodes;
    bioNJ = bioNJ && cd->variances != nullptr;
    // The groups' distances by position: row X holds d(X, Y) for Y < X.
    // Removing a position shifts the later rows' entries left, so that the
    // scan reads contiguous rows (the index array keeps the taxa's rows).
    std::vector<double*> dRow(n), vRow(bioNJ ? n : 0);
    for (uint32_t a = 0; a < n; ++a) {
        dRow[a] = cd->matrix + clustRowStart(a);
        if (bioNJ) vRow[a] = cd->variances + clustRowStart(a);
    }
    auto d = [&dRow](uint32_t a, uint32_t b) -> double& { return a > b ? dRow[a][b] : dRow[b][a]; };
    auto v = [&vRow](uint32_t a, uint32_t b) -> double& { return a > b ? vRow[a][b] : vRow[b][a]; };
    clearTreeNodes(tree, n);
    uint32_t m = n;
    for (uint32_t p = 0; p < n; ++p) {
        idx[p] = p;
        node[p] = tree->tips + p;
    }
    for (uint32_t a = 0; a < n; ++a) {
        double sum = 0.0;
        for (uint32_t b = 0; b < n; ++b)
            if (a != b) sum += d(a, b);
        S[a] = sum;
    }
    if (bioNJ)
        for (uint32_t a = 1; a < n; ++a)
            for (uint32_t b = 0; b < a; ++b)
                v(a, b) = d(a, b);
    std::vector<double> q(n);
    // A lower bound of each row's distances (the row's own entries, to the
    // left of the diagonal): a row whose smallest possible value
    // rowMin * (m - 2) - S[X] - max S is above the current threshold holds
    // no candidate and is skipped whole.  Rounding is monotone, so the
    // computed bound never exceeds a computed value of the row, and the
    // pairs offered to the tie rule are exactly those of a full scan.
    std::vector<double> rowMin(n, DBL_MAX);
    for (uint32_t a = 1; a < n; ++a)
        rowMin[a] = *std::min_element(dRow[a], dRow[a] + a);
    // Positions that left are only marked (row sum -1e300, so that every
    // value against them is far above the best) and squeezed out in one
    // pass once they make up an eighth of the rows: the scan then reads
    // contiguous rows without shifting them at every join.
    std::vector<uint8_t> alive(n, 1);
    uint32_t P = n, dead = 0;
    constexpr double kGone = -1e300;
    auto compact = [&]() {
        uint32_t to = 0;
        std::vector<uint32_t> keep;
        for (uint32_t X = 0; X < P; ++X)
            if (alive[X]) keep.push_back(X);
        for (uint32_t t = 0; t < keep.size(); ++t) {
            const uint32_t X = keep[t];
            double* row = dRow[X];
            double* vr = bioNJ ? vRow[X] : nullptr;
            double lo = DBL_MAX;
            for (uint32_t c = 0; c < t; ++c) {
                row[c] = row[keep[c]];
                lo = std::min(lo, row[c]);
                if (vr != nullptr) vr[c] = vr[keep[c]];
            }
            rowMin[to] = lo;
            dRow[to] = row;
            if (bioNJ) vRow[to] = vr;
            idx[to] = idx[X];
            node[to] = node[X];
            S[to] = S[X];
            alive[to] = 1;
            ++to;
        }
        P = to;
        dead = 0;
    };
    uint32_t nextNode = n; // node numbers of the joins
    while (m > 2) {
        if (dead > 0 && (m <= 4 || dead * 8 > m)) compact();
        uint32_t bi = 0, bj = 1;
        if (m > 3) {
            TieChooser choose(1e37, rng);
            const double mm2 = double(m - 2);
            // A value above hi is worse than the best beyond the tie
            // tolerance; only rows with a value up to hi go through the tie
            // rule, in scan order.
            double hi = choose.best + 1e-9 * std::fabs(choose.best);
            double maxS = -DBL_MAX;
            for (uint32_t X = 0; X < P; ++X)
                if (alive[X]) maxS = std::max(maxS, S[X]);
            const bool prune = m > 4;
            if (prune && rng == nullptr && filter == nullptr) {
                // Systematic ties: the threshold starts at the best value of
                // the most promising row, so that the rows before the best
                // pair are skipped too.  A value above it is never the choice,
                // and without a tie generator the order of worse offers does
                // not matter.  Under a join filter that value may belong to a
                // rejected pair, so the threshold starts open there.
                uint32_t top = 0;
                double topBound = DBL_MAX;
                for (uint32_t X = 1; X < P; ++X) {
                    if (!alive[X]) continue;
                    const double b = rowMin[X] * mm2 - S[X];
                    if (b < topBound) {
                        topBound = b;
                        top = X;
                    }
                }
                if (top > 0) {
                    double c0 = DBL_MAX;
                    const double* row = dRow[top];
                    for (uint32_t Y = 0; Y < top; ++Y)
                        c0 = std::min(c0, row[Y] * mm2 - S[top] - S[Y]);
                    if (c0 < hi) hi = c0 + 1e-9 * std::fabs(c0);
                }
            }
            for (uint32_t X = 1; X < P; ++X) {
                if (!alive[X]) continue;
                const double* row = dRow[X];
                const double sx = S[X];
                if (prune && rowMin[X] * mm2 - sx - maxS > hi) continue;
                // Four groups give three trees, one per pair (X, 0).  Under a
                // filter a tree is also reached by joining the other two
                // groups first (the same value), so it is offered once,
                // through whichever of its two pairs is admissible.
                const uint32_t last = m == 4 ? 1 : X;
                int reach = 0;
                for (uint32_t Y = 0; Y < last; ++Y) {
                    q[Y] = row[Y] * mm2 - sx - S[Y];
                    reach |= q[Y] <= hi;
                }
                if (!reach) continue;
                if (m == 4 && filter != nullptr) {
                    uint32_t a = 0, b = X;
                    if (!filter->admissible(filter->context, node[0], node[X])) {
                        a = X == 1 ? 2 : 1;
                        b = X == 3 ? 2 : 3;
                        if (!filter->admissible(filter->context, node[a], node[b])) continue;
                    }
                    if (choose.offer(q[0])) {
                        bi = a;
                        bj = b;
                        hi = choose.best + 1e-9 * std::fabs(choose.best);
                    }
                    continue;
                }
                for (uint32_t Y = 0; Y < last; ++Y) {
                    if (q[Y] > hi) continue;
                    if (filter != nullptr && !filter->admissible(filter->context, node[Y], node[X])) continue;
                    if (choose.offer(q[Y])) {
                        bi = Y;
                        bj = X;
                        hi = choose.best + 1e-9 * std::fabs(choose.best);
                    }
                }
            }
            if (choose.count == 0 && filter != nullptr) return 3;
            if (choose.count > 1) cd->ties = 1;
        }
        // Join positions bi < bj into node u at position bi.
        const double dij = d(bi, bj);
        const double bli = dij / 2.0 + (S[bi] - S[bj]) / (2.0 * m - 4.0);
        const double blj = dij - bli;
        TreeNode* u = tree->tips + nextNode++;
        node[bi]->brlen = bli;
        node[bj]->brlen = blj;
        linkChildren(u, node[bi], node[bj]);
        if (filter != nullptr && filter->joined != nullptr)
            filter->joined(filter->context, u, node[bi], node[bj]);
        double lambda = 0.5;
        if (bioNJ) {
            const double vij = v(bi, bj);
            if (vij != 0.0) {
                double sum = 0.0;
                for (uint32_t k = 0; k < P; ++k)
                    if (alive[k] && k != bi && k != bj) sum += v(bi, k) - v(bj, k);
                lambda = 0.5 + sum / (2.0 * (m - 2) * vij);
            }
            lambda = std::clamp(lambda, 0.0, 1.0);
        }
        double su = 0.0;
        double minBi = DBL_MAX;
        for (uint32_t k = 0; k < P; ++k) {
            if (!alive[k] || k == bi || k == bj) continue;
            const double dik = d(bi, k), djk = d(bj, k);
            double du;
            if (bioNJ) {
                du = (1.0 - lambda) * (dik - bli) + lambda * (djk - blj);
                v(bi, k) =
                    (1.0 - lambda) * v(bi, k) + lambda * v(bj, k) - lambda * (1.0 - lambda) * v(bi, bj);
            } else {
                du = (dik + djk - dij) / 2.0;
            }
            d(bi, k) = du;
            if (k > bi)
                rowMin[k] = std::min(rowMin[k], du);
            else
                minBi = std::min(minBi, du);
            S[k] += du - dik - djk;
            su += du;
        }
        S[bi] = su;
        rowMin[bi] = minBi;
        node[bi] = u;
        alive[bj] = 0;
        S[bj] = kGone;
        ++dead;
        --m;
        if (userStopped()) return 2;
    }
    if (dead > 0) compact();
    // The last two groups hang from one more node below the special root;
    // derooting merges their edges into one of the whole distance.
    TreeNode* last = tree->tips + nextNode;
    node[0]->brlen = d(1, 0);
    node[1]->brlen = 0.0;
    last->brlen = 0.0;
    linkChildren(last, node[0], node[1]);
    TreeNode* root = tree->nodes;
    root->firstChild = last;
    last->anc = root;
    last->nextSib = nullptr;
    tree->root = root;
    tree->flags |= TREE_BINARY | TREE_ROOTED;
    derootTree(tree, tree->tips, 1);
    setTraversalSeq(tree);
    return 0;
}

int upgma(ClustData* cd, uint32_t m, RNGState* rng) {
    const uint32_t n = cd->n;
    Tree* tree = cd->tree;
    double* D = cd->matrix;
    uint32_t* idx = cd->index;
    TreeNode** node = cd->nodes;
    uint32_t* count = cd->tipCount;
    auto d = [D](uint32_t a, uint32_t b) -> double& {
        return a > b ? D[clustRowStart(a) + b] : D[clustRowStart(b) + a];
    };
    auto cnt = [count, tree](const TreeNode* x) -> uint32_t& { return count[x - tree->nodes]; };
    clearTreeNodes(tree, n);
    for (uint32_t p = 0; p < m; ++p) {
        node[p] = tree->tips + idx[p];
        cnt(node[p]) = 1;
    }
    uint32_t nextNode = n;
    while (m > 2) {
        TieChooser choose(DBL_MAX, rng);
        uint32_t K = 0, J = 1;
        for (uint32_t x = 1; x < m; ++x) {
            const double* row = D + clustRowStart(idx[x]);
            for (uint32_t y = 0; y < x; ++y)
                if (choose.offer(row[idx[y]])) {
                    K = y;
                    J = x;
                }
        }
        if (choose.count > 1) cd->ties = 1;
        const double dkj = d(idx[K], idx[J]);
        TreeNode* u = tree->tips + nextNode++;
        u->age = dkj / 2.0;
        const double ck = cnt(node[K]), cj = cnt(node[J]);
        cnt(u) = cnt(node[K]) + cnt(node[J]);
        linkChildren(u, node[K], node[J]);
        for (uint32_t p = 0; p < m; ++p) {
            if (p == K || p == J) continue;
            d(idx[K], idx[p]) = (d(idx[K], idx[p]) * ck + d(idx[J], idx[p]) * cj) / (ck + cj);
        }
        node[K] = u;
        for (uint32_t p = J; p + 1 < m; ++p) {
            idx[p] = idx[p + 1];
            node[p] = node[p + 1];
        }
        --m;
        if (userStopped()) return 2;
    }
    TreeNode* r = tree->tips + nextNode;
    r->age = d(idx[0], idx[1]) / 2.0;
    linkChildren(r, node[0], node[1]);
    TreeNode* root = tree->nodes;
    root->firstChild = r;
    r->anc = root;
    r->nextSib = nullptr;
    tree->root = root;
    tree->flags |= TREE_ROOTED | TREE_BINARY;
    setTraversalSeq(tree);
    return 0;
}

void setUPGMABranchLengths(Tree* tree) {
    for (TreeNode* p = tree->root->firstChild; p != nullptr; p = p->next)
        if (p->anc != nullptr) p->brlen = p->anc == tree->root ? 0.0 : p->anc->age - p->age;
}

uint64_t starDecompTrialCount(uint32_t n) {
    if (n < 4) return 0;
    const uint64_t m = n + 1;
    return m * (m - 1) * (m - 2) / 6 - 7;
}

int starDecompose(Tree* tree, Tree* trial, uint32_t n, bool rooted, TrialScoreFxn score, void* arg,
                  RNGState* rng, StarDecompResult* result) {
    *result = StarDecompResult{};
    makeStarTree(tree, n, rooted ? 1 : 0, int32_t(n), nullptr);
    for (uint32_t k = 0; k < tree->numNodes; ++k)
        tree->nodes[k].brlen = 0.0;
    TreeNode* centre = tree->tips + n;
    uint32_t g = 0;
    uint32_t nextNode = n + 1;
    std::vector<TreeNode*> groups;
    double best = 1e37;
    do {
        groups.assign(1, centre);
        for (TreeNode* c = centre->firstChild; c != nullptr; c = c->nextSib)
            groups.push_back(c);
        g = uint32_t(groups.size());
        if (g <= 3) break;
        shallowCopyTree(tree, trial);
        TreeNode* join = tree->tips + nextNode++;
        TieChooser choose(1e37, rng);
        uint32_t bi = 1, bj = 0;
        for (uint32_t i = 1; i < g; ++i) {
            const uint32_t lastJ = g == 4 ? 1 : i;
            for (uint32_t j = 0; j < lastJ; ++j) {
                shallowCopyTree(trial, tree);
                pruneChildSubtreeOfBasalNode(tree, groups[i]);
                graftSubtreeToEdge(tree, groups[i], groups[j], join);
                if (g == 4)
                    tree->flags |= TREE_BINARY;
                else
                    tree->flags &= ~TREE_BINARY;
                const double s = score(tree, arg);
                ++result->trials;
                if (s < 0.0 || userStopped()) {
                    shallowCopyTree(trial, tree);
                    return 2;
                }
                if (choose.offer(s)) {
                    bi = i;
                    bj = j;
                }
            }
        }
        if (choose.count > 1) result->ties = true;
        best = choose.best;
        shallowCopyTree(trial, tree);
        pruneChildSubtreeOfBasalNode(tree, groups[bi]);
        graftSubtreeToEdge(tree, groups[bi], groups[bj], join);
    } while (g > 4);
    tree->flags |= TREE_BINARY;
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    setTraversalSeq(tree);
    result->score = best;
    return 0;
}

namespace {

RNGState tieGenerator(bool random, RNGState* state) {
    if (!random) return RNGState{};
    clust.savedTieSeed = clust.tieSeed;
    *state = initRNG(clust.tieSeed);
    return *state;
}

DMatrix* criterionMatrix(ClustData* cd, bool useCriterion) {
    (void)useCriterion;
    return getDMatrix(false, kDistCurrent, cd->data, false, nullptr);
}

} // namespace

namespace {

// Loads the distances of the current setting into cd: from the user matrix
// as read when that can be done (no copy of it is made for the active
// taxa), else from the matrix an analysis gets.  0, or 1 after an error.
int loadCriterionDistances(ClustData* cd, bool useCriterion) {
    if (const UserDistances* u = cd->n > 0 ? userDistancesAsRead(cd->data) : nullptr) {
        copyUserDistances(u, cd->matrix); // the same strict lower triangle
        return 0;
    }
    DMatrix* dm = criterionMatrix(cd, useCriterion);
    if (dm == nullptr) return 1;
    loadClustDistances(cd, dm->matrix);
    return 0;
}

} // namespace

int makeNJTree(ClustData* cd, bool useCriterion, bool bioNJ, const JoinFilter* filter) {
    if (loadCriterionDistances(cd, useCriterion) != 0) return 1;
    RNGState state{};
    const bool random = !useCriterion && clust.breakTies == kTiesRandom;
    tieGenerator(random, &state);
    const int result = njFromMatrix(cd, bioNJ, random ? &state : nullptr, filter);
    if (result != 0) return result;
    putTree(cd->tree, nullptr, 0);
    setTraversalSeq(cd->tree);
    return 0;
}

int makeUPGMATree(ClustData* cd, const RBSet* taxonSet, bool useCriterion) {
    if (loadCriterionDistances(cd, useCriterion) != 0) return 1;
    uint32_t m = 0;
    for (uint32_t k = 0; k < cd->n; ++k)
        if (taxonSet == nullptr || isItemInSet(taxonSet, k)) cd->index[m++] = k;
    RNGState state{};
    const bool random = !useCriterion && clust.breakTies == kTiesRandom;
    tieGenerator(random, &state);
    const int result = upgma(cd, m, random ? &state : nullptr);
    if (result != 0) return result;
    putTree(cd->tree, nullptr, 0);
    setTraversalSeq(cd->tree);
    setUPGMABranchLengths(cd->tree);
    return 0;
}
