// QAge: node ages of a rooted species tree under the multispecies coalescent
// from the site-pattern counts of its quartets of taxa (JC69 mutation).
#pragma once

#include <cstdint>
#include <vector>

#include "src/experimental/quartet_pattern_probs.h"

// The species tree as the estimator sees it: nodes by index, tips carrying
// their active taxon, internal nodes their age (coalescent units).
struct AgeTree {
    std::vector<int> parent;                // -1 for the root
    std::vector<std::vector<int>> children; // in child order
    std::vector<int> taxon;                 // active taxon of a tip, -1 for internal nodes
    std::vector<double> age;                // 0 at the tips
    std::vector<int> preorder;              // every node, root first
    int root = -1;
};

// One quartet of the species tree with the shape and taxon order the
// pattern probabilities expect: (a, b) a cherry; symmetric ((a,b),(c,d)) with
// n1 = mrca(a,b), n2 = mrca(c,d); asymmetric (((a,b),c),d) with n1 =
// mrca(a,b), n2 = mrca(a,b,c); n3 the quartet's root.  Taxa are tip nodes.
struct TreeQuartet {
    int n1, n2, n3;
    int a, b, c, d;
    bool symmetric;
};

// Every quartet of a rooted binary tree, each once: for every internal node
// (preorder backwards) and its two children, the quartets with a cherry on
// one side and a taxon on the other, then those with a cherry on the other
// side and a taxon outside the node.
std::vector<TreeQuartet> visitAllQuartets(const AgeTree& tree);

// The class counts (and total N) of one quartet's sites: taxonSets[t][c] is
// the set of DNA states (4 bits) of active taxon t at character c, weights
// the character weights (0 for excluded characters).  distribute spreads the
// weight of a site with ambiguous cells evenly over the state combinations
// it allows; otherwise such a site is skipped.  A site where one of the four
// has no state (an empty set: a missing cell) is always skipped.
void quartetPatternCounts(const std::vector<std::vector<uint8_t>>& taxonSets,
                          const std::vector<double>& weights, int a, int b, int c, int d, bool distribute,
                          double counts[kQuartetPatterns], double* N);

struct Tree;
// The tree's topology as an AgeTree (ages 0).  A tree hung from a tip (an
// unrooted tree) gets a root of its own above that tip and the rest, which
// leaves its quartets unchanged.  True when every internal node has two
// children.
bool treeToAgeTree(const Tree* tree, AgeTree& out);

// Ages of the internal nodes from the tree-wide parameter vector (root age
// e^x + 1e-6; every other internal node in preorder parent age * (1 -
// sin^2 x)), and back.
void agesFromParams(const double* x, AgeTree& tree);
void paramsFromAges(const AgeTree& tree, double* x);
