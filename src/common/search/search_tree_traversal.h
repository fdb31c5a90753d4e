// The walk of the exact searches over the tree of all ways to build a tree
// leaf by leaf.  Level L holds a working tree of L+3 leaves and joins one
// more leaf at each of its edges in turn; the last level completes the tree
// and evaluates it.  Branch-and-bound scores every join first and skips the
// joins whose lower bound exceeds the upper bound; the exhaustive search
// visits every join and scores only complete trees.
//
// Under parsimony the freely reversible classes (ordered and unordered
// characters) are scored from directional state sets: a join of leaf x on
// edge e costs the steps between x's set and e's edge set, exactly.  The
// lower bound of a join adds the steps that the leaves not yet placed must
// cost (a state new to the tree) and the partition bounds of the binary
// columns (partition_bounds.h).  Other classes (step matrices) and the
// alternative scores are scored by a full pass over each candidate.  The
// threshold and Goloboff scores of a partial tree bound its completions
// too: each character's term never falls as its steps grow, and joining a
// leaf never lowers a character's steps.
//
// One working tree is grown and shrunk in place; per-level arrays are
// allocated once.  The walk polls the user's stop request.
#pragma once

#include <cstdint>

struct ConstraintDef;
struct DataInfo;

// The figures of a running exact search, for its status lines.
struct ExactSearchStatus {
    uint32_t progress;  // of 945: each join of levels 0 to 3 finished adds 315, 63, 9 and 1
    uint32_t evaluated; // trees counted
    double upperBound;  // the current bound (1e37 none)
    double best;        // best score so far (1e37 none)
    bool boundLowered;  // the bound is one below an integer best score
};

// Addition sequences (BandB `addSeq`, ExactAddSeq).
// Results: 0 done, 1 error, 2 stopped by the user, 3 tree buffer full.
struct ExactSearchParams {
    bool bandb;           // branch-and-bound (else exhaustive)
    int32_t addSeq;       // ExactAddSeq in effect
    double upperBound;    // initial bound; 1e37: none (branch-and-bound computes one unless keep)
    bool keep;            // upperBound is a keep score: never lowered, every tree within it kept
    bool mulTrees;        // all equally good trees (else one, with integer scores)
    bool countOnly;       // branch-and-bound: trees within the bound are counted, none stored
    bool collapse;        // unsupported branches are collapsed before a tree is stored
    bool partitionBounds; // branch-and-bound may use the partition bounds
    bool useMasks;        // branch-and-bound may remember joins known to exceed the bound
    bool rooted;          // rooted trees: the ancestor (node 0) takes part as an extra leaf
    // Topological constraint (null: none): only trees that satisfy it, or
    // with converse only trees that violate it, are kept.
    const ConstraintDef* constraint;
    bool converse;
    // Every complete tree counted (exhaustive search; countOnly): a non-zero
    // result stops the search with 1.
    int (*onCounted)(void* context, uint32_t count, double score);
    void* context;
    // Called after a join when a status line is due (dStatusDue), or null.
    void (*onStatus)(void* context, const ExactSearchStatus& status);
    void* statusContext;
    // Whole-tree scores (runScoredExactSearch): a is better than b beyond
    // the criterion's tolerance (null: the distance tolerance).
    bool (*scoreBetter)(double a, double b);
};

struct ExactSearchOutcome {
    int result;
    double best;         // 1e37 none
    double worst;        // exhaustive search
    double upperBound;   // at the end
    double initialBound; // the bound the walk started with (1e37 none)
    uint32_t evaluated;  // trees counted
    bool overflow;       // some tree could not be stored (buffer full)
    bool boundLowered;
    uint32_t startTips[3]; // taxa (from 0; the ancestor -1 as unsigned) of the starting tree
};

// A complete tree of score S met by a walk: when every tree is counted
// (exhaustive search, or countOnly), counts it in *nEval, tells onCounted
// and raises *worst.  1 when onCounted asks to stop, else 0.
inline int countCompleteTree(const ExactSearchParams& params, uint32_t* nEval, double* worst, double S) {
    if (params.bandb && !params.countOnly) return 0;
    ++*nEval;
    if (params.onCounted != nullptr && params.onCounted(params.context, *nEval, S) != 0) return 1;
    if (S > *worst) *worst = S;
    return 0;
}

// Prepared parsimony data; the main tree buffer of data receives the trees
// (it is cleared first).  Searches over all active taxa; rooted trees are
// rooted at the ancestor.
int runExactSearch(DataInfo* data, const ExactSearchParams& params, ExactSearchOutcome* outcome);

// Stores a complete tree of a walk in the main tree buffer of data:
// collapsed first when params ask (keeping the groups of a positive
// constraint), tested for duplicates only when collapsed.  Under keep a buffer
// that is full and may not grow ends the walk.  0, 1 error, 3 buffer full
// under keep (reported); *overflow is set when the buffer refused the tree.
struct Tree;
int storeExactTree(Tree* tree, DataInfo* data, const ExactSearchParams& params, bool* overflow);

// The number of unrooted binary trees of n taxa: 3 x 5 x ... x (2n-5) (1
// below 4 taxa).
double numberOfUnrootedTrees(uint32_t n);
