// The parsimony search engine: stepwise addition and NNI, SPR and TBR branch
// swapping on unrooted binary trees, every rearrangement scored
// incrementally from precomputed directional state sets.
//
// Trees are held as an adjacency table over the packed node numbers of the
// parsimony data (pars_data.h): tips 1..n (active taxa 0..n-1), internal
// nodes n+1..2n-2, three neighbours per internal node, one per tip.
//
// Directional sets: for every node v and neighbour u, D(v,u) is the
// preliminary set of the part of the tree on v's side of the edge v-u.  With
// them the length of a tree is L = len(S) + len(T') + span(S-root, edge of
// T') for any split into a pruned subtree S and the rest T', so moving S to
// another edge (u,v) of T' (SPR), optionally re-rooted at one of its own
// edges (TBR), costs one span against the edge set combine(D(u,v), D(v,u)),
// and an NNI around an edge costs the difference of two quartet lengths.
// These identities are exact for the freely reversible classes (Fitch and
// Wagner); other character classes and alternative scores are scored by a
// full pass over each candidate (the slow path).
//
// All buffers are allocated when the engine is made: the swap loop
// allocates nothing.  The loops poll the abort flag and stop with 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DataInfo;
struct ParsSearch;
struct RNGState;
struct Tree;

// Swap kinds (the HSearch `swap` values).
constexpr int kSearchSwapNone = 0;
constexpr int kSearchSwapNNI = 1;
constexpr int kSearchSwapSPR = 2;
constexpr int kSearchSwapTBR = 3;
// Double-edge contract-and-refine: for every path x-y-z of three internal
// nodes, the four subtrees beside x and z and the rest of the tree beside y
// are resolved in each of the 14 other binary ways.
constexpr int kSearchSwapECR = 4;

// A new engine for the prepared parsimony data of data (prepareParsimony
// done): n = the packed tips.  Null on memory failure (reported) or when the
// data have fewer than 4 tips.
ParsSearch* createParsSearch(DataInfo* data);
// The same for rooted trees when rooted is set: the ancestor (node 0 of the
// parsimony data) joins the trees as tip 0, the tip they hang from, so that
// every rearrangement may move the root.  Internal nodes are then n+1..2n-1
// and the adjacency table has 3 * 2n entries.  Needs 3 taxa.
ParsSearch* createParsSearchRooted(DataInfo* data, bool rooted);
ParsSearch* destroyParsSearch(ParsSearch* ps); // null allowed; returns null

uint32_t parsSearchTips(const ParsSearch* ps);        // taxa (the ancestor not counted)
size_t parsSearchAdjacencySize(const ParsSearch* ps); // entries of the adjacency table
bool parsSearchRooted(const ParsSearch* ps);
// The adjacency table: 3 entries per node id 0..2n-2 (entry -1: none; tips
// use the first entry).  Writable for tests and loaders; call
// parsSearchTopologyChanged after writing it.
int32_t* parsSearchAdjacency(ParsSearch* ps);
void parsSearchTopologyChanged(ParsSearch* ps);

// The length of the current tree (full pass; the directional sets are
// brought up to date).  1e37 after an overflow (error reported).
double parsSearchLength(ParsSearch* ps);
// The length by the independent reference path (calcLengthOfOps over a
// parent array), for checks.
double parsSearchReferenceLength(ParsSearch* ps);

// Stepwise addition of the tips in order (packed tip ids 1..n, all of them),
// each at the edge where it adds least (the first such edge).  0, or 2 when
// stopped.
int parsSearchStepwise(ParsSearch* ps, const int32_t* order);
// Stepwise addition holding up to hold partial trees after every step (the
// best by length; equal lengths do not displace a held tree): held receives
// the adjacency tables of the finished trees, 3 * (2n-1) entries each, and
// the first of them is loaded.  0, or 2 when stopped.
int parsSearchStepwiseHold(ParsSearch* ps, const int32_t* order, uint32_t hold, std::vector<int32_t>* held);
// Addition orders: as-is (1..n); random (a permutation from seed, which the
// generator advances); simple (the reference tip first, then by increasing
// weighted difference from it); closest and furthest choose during
// addition and are done by parsSearchStepwiseGreedy.
void parsSearchOrderAsIs(const ParsSearch* ps, int32_t* order);
void parsSearchOrderRandom(const ParsSearch* ps, int32_t* order, RNGState* rng);
void parsSearchOrderSimple(ParsSearch* ps, int32_t refTip, int32_t* order);
// Greedy stepwise addition: it starts from the three tips (in a rooted
// search the ancestor and two tips) whose tree is shortest (closest) or
// longest (furthest), the first in index order on ties, which
// parsSearchFirstTips gives; then at each step the tip whose best insertion
// adds least (closest) or most (furthest) is added.  0, or 2 when stopped.
void parsSearchFirstTips(ParsSearch* ps, bool furthest, int32_t* tips);
int parsSearchStepwiseGreedy(ParsSearch* ps, bool furthest);
// Greedy stepwise addition holding up to hold partial trees after every
// step: closest collects the cheapest joins of every taxon not yet on each
// held tree, furthest the joins of each held tree's max-mini taxon; a
// topology is held once.  held receives the finished trees as
// parsSearchStepwiseHold does.  0, 1 when no join is admissible, or 2 when
// stopped.
int parsSearchStepwiseGreedyHold(ParsSearch* ps, bool furthest, uint32_t hold, std::vector<int32_t>* held);

// What swapping reports back for each rearranged tree whose score equals
// the current one (within the data's scoring tolerance) and, with
// onBetter, for each better tree before the search moves to it.  The
// adjacency table holds the rearranged tree during the call.  A non-zero
// result stops swapping with that result.
struct SwapObserver {
    void* context;
    int (*onEqual)(void* context, ParsSearch* ps, double score);
    int (*onBetter)(void* context, ParsSearch* ps, double score);
    // Called between cuts (and NNI edges) when a status report is due; the
    // adjacency table holds the tree being swapped.  May be null.
    int (*onStatus)(void* context, ParsSearch* ps);
};

struct SwapStats {
    double tried;   // rearrangements scored
    uint32_t moves; // improvements taken
};

// Swaps on the current tree until no rearrangement of the kind (within
// reconLimit, 0 none) is better, moving to every better tree found at once.
// rearrLimit (0 none) bounds stats->tried.  0 done, 2 stopped by the user,
// 4 rearrangement limit, or an observer's result.
int parsSearchSwap(ParsSearch* ps, int kind, uint32_t reconLimit, double rearrLimit, const SwapObserver* obs,
                   SwapStats* stats);

// Steepest descent: swapping moves only after a whole round, to the best
// tree of the round (off: to the first better tree at once).
void parsSearchSetSteepest(ParsSearch* ps, bool steepest);
// Keeping trees worse than the current one: onEqual also receives every
// rearranged tree of score up to saveMax (default: none; -1e37 turns it
// off again).  With noMove, better trees are reported through onEqual too
// and swapping never moves (all trees within the bound are kept and swapped
// in their turn).
void parsSearchSetSaveBound(ParsSearch* ps, double saveMax, bool noMove);

// Every candidate of one swap kind on the current tree without moving: the
// callback receives the incremental score (and may read the adjacency
// table, which holds the rearranged tree).  For tests.
int parsSearchEnumerate(ParsSearch* ps, int kind, uint32_t reconLimit,
                        int (*visit)(void* context, ParsSearch* ps, double score), void* context);

// The second phase of an ECR swap (after the double-edge resolutions):
// every NNI of the current tree followed by every NNI of the result on an
// edge not touching the first one's.  The callback receives each tree's
// incremental score as parsSearchEnumerate's does; the current tree is
// unchanged on return.  For tests.
int parsSearchEnumerateEcrSecondPhase(ParsSearch* ps,
                                      int (*visit)(void* context, ParsSearch* ps, double score),
                                      void* context);

// Performs the ECR resolution `row` of the path x-y-z (x and z internal
// neighbours of internal node y): with a, b the neighbours of x other than
// y, c, d those of z and R the third neighbour of y (the rest), numbered
// 0..3 as a, b, c, d, row (a', b', c', d', shape) of the table below gives
// ((a',b'),R,(c',d')) for the balanced shape and ((a',b'),c',(d',R)) for
// the caterpillar; row 0 is the tree as it stands.  0, or 1 when the nodes
// do not form such a path.
//   row:  0 ((0,1),(2,3))   1 (((0,1),2),3)   2 (((0,1),3),2)   3 ((0,2),(1,3))
//         4 (((0,2),1),3)   5 (((0,2),3),1)   6 ((0,3),(1,2))   7 (((0,3),1),2)
//         8 (((0,3),2),1)   9 (((1,2),0),3)  10 (((1,2),3),0)  11 (((1,3),0),2)
//        12 (((1,3),2),0)  13 (((2,3),0),1)  14 (((2,3),1),0)
int parsSearchApplyEcr(ParsSearch* ps, int32_t x, int32_t y, int32_t z, int32_t row);

// Topological constraints: with def, stepwise addition keeps the growing
// tree compatible with def, and swapping moves only to trees that satisfy
// it (with converse: that violate it; a starting tree that satisfies it then
// counts as no result).  Each join is tested on constraint sets kept with
// the state sets.  Null def: none.  0, or 1 on memory failure.
struct ConstraintDef;
int parsSearchSetConstraint(ParsSearch* ps, const ConstraintDef* def, bool converse);
// Whether the current tree satisfies the constraint (true without one).
bool parsSearchConstraintSatisfied(ParsSearch* ps);

// The current tree into tree (created for the same n tips): unrooted,
// hanging from tip 0, every node binary.
void parsSearchToTree(const ParsSearch* ps, Tree* tree);
// The topology of tree (binary after dichotomising, unrooted or rooted; all
// n tips present) into the engine; 0, or 1 when the tree does not fit.
int parsSearchFromTree(ParsSearch* ps, const Tree* tree);
