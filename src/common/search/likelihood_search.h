// What the searches and the tree scorers need of the likelihood criterion:
// the preparation of a likelihood run for scoring many trees, the score of
// one whole tree (every branch length optimised with the model held fixed),
// the scores' tolerance, and the fast stepwise addition that places each
// taxon by optimising only the three branches at its join.  Model
// parameters set to be estimated are estimated on every tree scored.
#pragma once

#include <cstdint>

struct DataInfo;
struct DistSearch;
struct Tree;

// Prepares the likelihood run of the active data set for scoring trees of
// its active taxa: the data, the model, the run.  Refuses (error reported)
// what the searches cannot use: a clock (its trees are rooted) and branch
// lengths held fixed.  0, 1 after an
// error, 2 when stopped.  endLikelihoodScoring frees what it made.
int prepareLikelihoodScoring(DataInfo* data);
void endLikelihoodScoring();

// -lnL of tree (unrooted, held at a tip or at an internal node, or
// rooted; possibly lacking taxa) with its branch lengths (and the model
// parameters to estimate) optimised;
// bound: a tree that cannot beat it may be rejected early with a worse
// score (1e37 none).  1e37 when the tree cannot be scored or the user
// stopped (the interrupt flag tells which).  The optimised lengths stay on
// the tree.
double likelihoodTreeScore(Tree* tree, double bound);

// While on (until endLikelihoodScoring), a tree scored again with no bound
// takes the score and lengths of the last tree scored to the end when it is
// the same tree (the same Tree and node links) instead of optimising again.
// For a search that scores each tree it moves to or stores a second time;
// the model must stay as it is meanwhile (parameters estimated per tree
// make no score reusable).
void reuseCompleteLikelihoodScores(bool on);

// The score function of the exact searches (exact_scored.h): the score of
// tree with the early rejection at 1.1 times the bound (1e37 none).
double calcLScore(void* context, Tree* tree, double bound);
// The score of a tree for the scoring commands: the run is prepared for
// data first when it is not (1e37 when that fails).
double scoreTreeByLikelihood(Tree* tree, DataInfo* data);

// Scores within the likelihood tolerance (relative to the second) are
// equal; a is better than b beyond it.
bool likeScoresEqual(double a, double b);
bool likeScoreBetter(double a, double b);

// The score function of the whole-tree search engine (DistSearch::scoreFn).
double likelihoodSearchScore(void* context, Tree* tree, double bound, bool* failed);
// Why the last scoring that failed failed (null when none did).
const char* likelihoodSearchFailure();

// Gives the swapping of ds a first look at each candidate before its full
// score (DistSearch::screenFn): the candidate's likelihood with only the
// branches at its joins optimised, from the arrays of the tree swapped.
// A candidate whose first look is worse than the bound by more than a limit
// is turned away; the limit starts at a small fraction of the bound and is
// raised to twice the largest error of a first look against the optimum of
// a candidate then scored in full.  When model parameters are estimated
// (each tree has its own model) the arrays are those of the estimates of
// the tree swapped; a candidate that passes is scored with the parameters
// held at those estimates, then refitted from them, and only one that comes
// near the bound has its parameters estimated as every tree.  Until
// endLikelihoodScoring.
void useLikelihoodSwapScreen(DistSearch* ds);

// Fast stepwise addition of the taxa in order (all of ds->n) into ds: the
// first three form a tree whose likelihood is optimised; each later taxon
// is tried on every edge with only the three branches at its join
// optimised, after one pass over the branch lengths of the tree so far, and
// joins the edge of the best such score (the first on ties).  0, 1 after an
// error, 2 when stopped.
int likelihoodFastStepwise(DistSearch* ds, const int32_t* order);
// Whether the fast addition is in use: `fastStep` on and no clock.
bool useFastStepwiseML();
