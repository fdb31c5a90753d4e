// Trees by agglomerative clustering of a distance matrix: neighbor joining
// (with the optional BioNJ variance reduction) and UPGMA.  One work record
// (`ClustData`) is made per command or search and reused for every tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;
struct RBSet;
struct RNGState;
struct Tree;
struct TreeNode;

enum ClusterMethod : int32_t { kClusterNJ = 3, kClusterUPGMA = 4 };

// Where row a of a ClustData matrix starts.
inline size_t clustRowStart(uint32_t a) {
    return size_t(a) * (a > 0 ? a - 1 : 0) / 2;
}

struct ClustData {
    int32_t method;     // ClusterMethod
    DataInfo* data;     // not owned
    Tree* tree;         // working tree the results are built into (not owned)
    double* rowSums;    // NJ: each active group's summed distances (n)
    uint32_t* index;    // positions 0..m-1 of the active groups -> rows of the matrix, increasing
    double* matrix;     // working distances, strict lower triangle: d(a, b), a > b, at [clustRowStart(a) + b]
    double* variances;  // BioNJ: the same layout for the variances, else null
    TreeNode** nodes;   // node of each active group, parallel to index
    uint32_t* tipCount; // UPGMA: tips below each node, by record
    uint32_t n;         // taxa the record was sized for
    uint8_t ties;       // some joining step had more than one best pair
    uint8_t bioNJ;      // BioNJ variances are kept
};

// Null on memory failure (everything freed).
ClustData* createClustData(DataInfo* data, Tree* tree, bool isUPGMA, uint32_t n, bool bioNJ);
ClustData* destroyClustData(ClustData* cd); // null allowed; returns null

// Copies the strict lower triangle of a distance matrix (lower[i][j], j < i,
// over the first n rows) into the working matrix.
void loadClustDistances(ClustData* cd, double* const* lower);

// A test of candidate joins (topological constraints): admissible says
// whether the groups of nodes a and b may be joined; joined tells that they
// were, into node u.  A rejected pair is skipped and does not count as a tie.
struct JoinFilter {
    void* context;
    bool (*admissible)(void* context, const TreeNode* a, const TreeNode* b);
    void (*joined)(void* context, const TreeNode* u, const TreeNode* a, const TreeNode* b);
};

// Builds an unrooted NJ (BioNJ with bioNJ) tree of the n groups from the
// working matrix into cd's tree, held at its first tip.  rng: the tie
// generator for random ties, null for systematic ones; filter (may be null)
// restricts the joins.  0 done, 2 stopped by the user, 3 some step had no
// admissible pair (nothing reported).
int njFromMatrix(ClustData* cd, bool bioNJ, RNGState* rng, const JoinFilter* filter = nullptr);

// Clusters the first m rows named by cd's index array (increasing) with
// UPGMA into a rooted tree with node heights (TreeNode::age); the working
// matrix is overwritten.  0 done, 2 stopped by the user.
int upgma(ClustData* cd, uint32_t m, RNGState* rng);
// Branch lengths of a UPGMA tree from the node heights (root child 0).
void setUPGMABranchLengths(Tree* tree);

// The NJ and UPGMA trees of the active taxa from the distance matrix that
// the distance criterion uses, stored in the tree buffer.  useCriterion:
// the matrix of the current criterion and systematic ties (starting trees).
// NJ joins only the pairs filter admits (null: all).  0 done, 1 error
// reported, 2 stopped, 3 some step had no admissible pair (nothing
// reported).
int makeNJTree(ClustData* cd, bool useCriterion, bool bioNJ, const JoinFilter* filter = nullptr);
int makeUPGMATree(ClustData* cd, const RBSet* taxonSet, bool useCriterion);

// Star decomposition: from the star of the n tips (rooted at the special
// root with rooted, else held at the first tip), joins at every step the
// pair of basal groups whose join gives the best score, until the tree is
// fully resolved.  Group 0 is the centre's own edge to its parent.  Scores
// are compared with a relative tolerance of 1e-10 (smaller is better);
// rng: random ties, null systematic.  trial: a tree of the same size that
// keeps the current tree while candidates are scored.  0 done, 2 stopped
// (score returned a negative value or the user stopped).
using TrialScoreFxn = double (*)(Tree* tree, void* arg);
struct StarDecompResult {
    uint64_t trials; // trees scored
    double score;    // score of the final tree
    bool ties;       // some step had more than one best join
};
int starDecompose(Tree* tree, Tree* trial, uint32_t n, bool rooted, TrialScoreFxn score, void* arg,
                  RNGState* rng, StarDecompResult* result);
// Trees scored by a full run on n taxa: C(n + 1, 3) - 7 unrooted.
uint64_t starDecompTrialCount(uint32_t n);
