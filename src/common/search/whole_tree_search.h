// The heuristic search under the distance criterion: starting trees by
// neighbor joining, stepwise addition or from memory, NNI, SPR, TBR and ECR
// branch swapping on unrooted binary trees with every candidate scored by a
// full least-squares or minimum-evolution fit, the exact search's score
// function, and the collapse of zero-length branches.
//
// Trees are held as an adjacency table: tips 0..n-1 (the active taxa),
// internal nodes n..2n-3, three neighbours per internal node, one per tip
// (entry -1: none).  A candidate is scored by building it into a Tree held
// at its first tip and fitting that tree to the distances, or by the score
// function of another criterion that scores whole trees (likelihood).
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct LSData;
struct RNGState;
struct Tree;

// Swap kinds: the HSearch `swap` values, and ECR (double-edge
// contract-and-refine, the `ecr` option in place of `swap`).
enum DistSwapKind : int {
    kDistSwapNone = 0,
    kDistSwapNNI = 1,
    kDistSwapSPR = 2,
    kDistSwapTBR = 3,
    kDistSwapECR = 4
};

// A swapping candidate as a cut and two joins: the branch x-y is cut, x
// enters the branch (xa, xb) of its side (its own place: its two other
// neighbours; a tip: xa = x, xb = -1) and y the branch (ya, yb) of its
// side, both of the current table (before the candidate).  none: the
// candidate is not of this form (ECR).  renamed: the candidate's table is
// that tree with the ids of y and ya exchanged (an NNI exchanges two
// subtrees across the middle branch, which names its ends the other way).
struct DistMove {
    int32_t x, y, xa, xb, ya, yb;
    bool none;
    bool renamed;
};

struct DistSearch {
    LSData* ls;                // the fit of the distances (not owned)
    Tree* tree;                // scoring tree of n tips (owned)
    std::vector<int32_t> adj;  // 3 per node
    std::vector<int32_t> save; // the table before a rearrangement
    uint32_t n;                // tips of a full tree
    uint32_t tipsOn;           // tips on the current tree
    int32_t rootTip;           // tip the scoring tree is held at
    double score;              // score of the current tree
    double tried;              // rearrangements scored
    bool steepest;             // move to the best of a whole round
    bool enforce;              // only trees compatible with the active constraint are scored
    bool converse;             // with enforce: only trees that violate it (swapping only)
    double keep;               // swapping also reports trees up to this score (0 none)
    // The score of a whole tree under another criterion: tree is ds->tree
    // (held at a tip, every length 0) and bound the score it must beat (1e37
    // none).  It sets *failed when the tree could not be scored.  Null: the
    // fit of ls.
    double (*scoreFn)(void* context, Tree* tree, double bound, bool* failed);
    void* scoreContext;
    bool failed; // the last score of scoreFn could not be computed
    // A cheaper first look at each swapping candidate (null: none): false
    // when the candidate cannot reach bound and need not be scored; then
    // *score is the score it counts with (worse than bound).  anchorFn is
    // told each time the current tree was scored (its lengths on tree).
    bool (*screenFn)(void* context, DistSearch* ds, const DistMove& move, double bound, double* score);
    void (*anchorFn)(void* context, DistSearch* ds);
    DistMove move; // the candidate being scored
    // Equal and better scores within the criterion's tolerance
    // (distScoresEqual and distScoreBetter unless set).
    bool (*equal)(double a, double b);
    bool (*better)(double a, double b);
};

// Null on memory failure (reported).  n >= 3.
DistSearch* createDistSearch(LSData* ls, uint32_t n, uint32_t ntaxTotal);
DistSearch* destroyDistSearch(DistSearch* ds); // null allowed; returns null

// The score of the current adjacency table (the fitted lengths are left on
// ds->tree); 1e37 when the fit failed (distSearchFailed).
double distSearchScore(DistSearch* ds, double bound);
// The last score could not be computed (a fit failed, or scoreFn said so).
bool distSearchFailed(const DistSearch* ds);
// Whether the current table is a tree the search may consider: with
// enforce, one compatible with the active constraint (among the tips on it),
// or with converse a whole tree that violates it (partial trees all are).
bool distSearchAdmits(DistSearch* ds);
// Joins tip t (not on the tree) on the edge between the neighbours a and b
// through the next free internal node; distSearchRemoveTip takes the tip
// joined last out again (tips leave in the reverse order of joining).
void distSearchJoinTip(DistSearch* ds, int32_t t, int32_t a, int32_t b);
void distSearchRemoveTip(DistSearch* ds, int32_t t);
// The current tree into ds->tree, held at its first tip, every node binary.
void distSearchToTree(DistSearch* ds);
// The topology of tree (unrooted or rooted, binary, every tip present) into
// the table; 0, or 1 when the tree does not fit.
int distSearchFromTree(DistSearch* ds, Tree* tree);

// Stepwise addition of the tips in order (all n of them), each at the edge
// where the tree scores best (the first such edge; with enforce, the best
// admitted one).  0, 1 fit failed, 2 stopped by the user, 3 some tip had no
// admitted edge.
int distSearchStepwise(DistSearch* ds, const int32_t* order);
// Stepwise addition holding the hold best trees at every step: each held
// tree gets the next tip at every (admitted) edge, and the hold best of all
// those trees go on.  held receives the finished tables, best first; the
// table is left at the best one.  Results as distSearchStepwise.
int distSearchStepwiseHold(DistSearch* ds, const int32_t* order, uint32_t hold,
                           std::vector<std::vector<int32_t>>* held);

// What swapping reports for every candidate whose score equals the current
// one (within the tolerance) or, with a keep score, is not worse than it,
// and for every better tree it moves to.  The
// table holds the candidate during the call.  A non-zero result stops
// swapping with that result.
struct DistSwapObserver {
    void* context;
    int (*onEqual)(void* context, DistSearch* ds, double score);
    int (*onBetter)(void* context, DistSearch* ds, double score);
};

// Swaps on the current tree until no rearrangement of the kind (within
// reconLimit edges of the original position, 0 none; ECR takes no limit)
// scores better; with enforce, rearrangements the constraint does not admit
// are skipped, and a start it does not admit (converse) counts as worse
// than any admitted one.
// rearrLimit (0 none) bounds the candidates scored.  0 done, 1 a fit failed,
// 2 stopped by the user, 4 rearrangement limit, or an observer's result.
int distSearchSwap(DistSearch* ds, int kind, uint32_t reconLimit, double rearrLimit,
                   const DistSwapObserver* obs);
// Every candidate of one kind on the current tree, without moving; for
// tests.  visit returns non-zero to stop.
int distSearchEnumerate(DistSearch* ds, int kind, uint32_t reconLimit,
                        int (*visit)(void* context, DistSearch* ds), void* context);

// Scores within this tolerance of each other are equal.
bool distScoresEqual(double a, double b);
// a is better than b beyond the tolerance.
bool distScoreBetter(double a, double b);

// The score function of the exact search under the distance criterion: the
// fit of tree (unrooted, held at a tip or at an internal node, or rooted)
// to the current distances with the cut-off bound.  The fit set up by
// prepareDistanceScoring; 1e37 when none is or the fit failed.
double calcDScore(Tree* tree, double bound);
// Sets up (or, with data null, frees) the fit behind calcDScore for the
// active taxa of data.  0, or 1 after a reported error.
int prepareDistanceScoring(DataInfo* data);

// Trees scored under the distance criterion are unrooted: 0, or 1 after
// error 850 when rooted.
int checkDistanceRootedness(bool rooted);

// What the distance search calls above it (search/constraint_sets.cpp):
// whether the tree satisfies the active constraint or, with converse,
// violates it (the test keeps its data on the tree), and the freeing of
// those data before the tree goes.
// (constraintsSatisfied and destroyConData of constraint_sets.h)

// Branch collapsing is in force for distance searches: `dCollapse` on and
// negative lengths prohibited.
bool distanceCollapseInForce();
// Contracts every internal branch of length exactly 0 (negative ones are
// kept, the basal branch never); with refit the lengths are first fitted
// to the distances of ls (or of the calcDScore fit when ls is null).
// Whether a branch was contracted.
bool collapseZeroLengthBranches(Tree* tree, LSData* ls, bool refit);
// Fits the branch lengths of tree (unrooted, held at a tip) to the distances
// prepared for scoring (prepareDistanceScoring), the final lengths of the
// fit on the tree.  False when nothing is prepared or the fit failed.
bool fitScoringLengths(Tree* tree);
