// Generated trees: every possible tree on the active taxa (binary, or with
// polytomies too), random trees under the equiprobable or the Markovian
// model, and copies of a tree in memory with randomly permuted tip labels.
// The GenerateTrees command and the TREES-block RANDOM and ALL statements
// replace the trees in memory by them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct DataInfo;
struct ProgData;
struct RNGState;
struct Tree;

// A progress window for work of `amount` steps, or null when the work is
// too small to need one (below kProgressMinWork): the meter of a short job
// would only flash, and its loop polls the interrupt flag instead.
constexpr int kProgressMinWork = 500;
struct ProgData* createProgressForWork(int amount, const char* title);

// What generated trees must satisfy (GenerateTrees passes its topological
// constraint here).  admits(tree, false) is asked of the tree after each
// placement of a taxon, the last one included: a tree that fails is
// abandoned with all that would grow from it.  admits(tree, true) is asked
// once more of each finished tree before it is stored.  `text` follows
// "Generating all unrooted trees" in the report (" compatible with ...").
struct TreeCondition {
    std::function<bool(const Tree* tree, bool complete)> admits;
    std::string text;
};

// Largest number of trees the buffer can hold.
constexpr double kMaxStorableTrees = 2147483646.0;

// Number of distinct labelled trees on m leaves (an unrooted tree of m tips,
// or a rooted tree of m - 1 tips and its root): binary ones, the product
// 3 x 5 x ... x (2m - 5), or with nonbinary every tree with polytomies too.
// 1 for m of 3 or less.  Computed in double precision.
double countAllTrees(uint32_t m, bool nonbinary);

// Stores every tree on the active taxa in the main buffer (settings from
// treeGen; fromTreesBlock reads the ALL statement's options first).  With a
// condition only the trees it admits are stored.  0, 1 (error reported, or
// interrupted without a window), 2 (stopped, or the Maxtrees increase
// declined), -1 (the buffer became full).
int makeAllTrees(bool fromTreesBlock, DataInfo* data, ProgData* progress,
                 const TreeCondition* condition = nullptr);
// Random or permuted trees into the main buffer (fromTreesBlock reads the
// RANDOM statement's options first); with a condition, random trees it
// admits.  0, 1 or 2 as above.
int makeRandomTrees(bool fromTreesBlock, ProgData* progress, const TreeCondition* condition = nullptr);
// One tree on all n tips by equiprobable random addition: every labelled
// binary topology has the same probability.  With a condition each taxon is
// placed on a branch drawn again until the tree so far is admitted
// (admits(tree, false)).  0, or 2 when the interrupt flag was found set
// while drawing.
int makeRandomEqProbTree(Tree* tree, uint32_t n, bool rooted, RNGState* rng,
                         const TreeCondition* condition = nullptr);

// The limits on generating every tree of n taxa without a constraint: 0,
// or 1 after error 765 (too many taxa), 766 (more trees than can be
// stored) or the memory error.
int checkAllTreesLimits(uint32_t n, bool rooted, bool nonbinary);

// Refuses plainly a number of trees of n tips that cannot fit in the
// machine's memory: 0 when it may fit, else 1 after the error.
int checkMemoryForTrees(double count, uint32_t n);
// Gives tip k of tree the taxon perm[k], keeping the shape (a tip root
// included).
void permuteTreeTips(Tree* tree, const uint32_t* perm);

// One rooted tree of n tips with branch lengths, every tip at distance scale
// from the root: a Yule topology is drawn when the tree has no root yet;
// node times come from the pure-birth process, or with birthDeath from the
// birth-death process with sampling (lambda, mu, rho; times holds n entries).
int simulateYuleTree(Tree* tree, uint32_t n, bool birthDeath, RNGState* rng, double lambda, double mu,
                     double rho, double scale, double* times);
