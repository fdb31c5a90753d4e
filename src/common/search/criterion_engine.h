// The optimality criterion as an engine: one row per criterion of what the
// searches, the tree scorers and the describers need of it, filled from the
// functions its engine folder (parsimony/, distance/, later likelihood/)
// already has.  Callers ask the row of the current criterion instead of
// testing which criterion is set, so that a criterion joins by filling its
// row and changes no caller.
//
// The row is looked up from the criterion each time it is asked for (the
// `criterion` option, the factory settings, tempResetOptCrit and the work
// that scores under another criterion for a while all change it); callers
// ask per command, per search or per tree, never per site.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/common/data/criterion.h"

struct ConstraintDef;
struct DataInfo;
struct HSearchOutcome;
struct HSearchStart;
struct Tree;

struct CriterionEngine {
    int criterion;    // OptimalityCriterion, or kCriterionQuartet
    const char* name; // "parsimony", "likelihood", "distance", ...
    // What the data set, the trees and the parsimony engine ask of the
    // criterion (its MPR-sets, gap coding, likelihood run, ...).
    const CriterionTraits& traits;
    // Trees can be scored, searched and described under the criterion.  A
    // row whose engine has not landed says so here; the commands then report
    // that they are not available yet under the criterion.
    bool available;
    // Trees can be described (DescribeTrees: lengths, states, scores) from
    // the criterion's own estimates; without, only with user lengths.
    bool describesTrees;
    // Trees get branch lengths estimated from the data under the criterion
    // (fitted or optimised); parsimony lengths count the changes of one
    // reconstruction and estimate nothing.
    bool fitsBranchLengths;

    // ---- what the data must hold ------------------------------------------
    bool needsCharacters;         // trees are scored from a character matrix (error 754 without one)
    bool needsIncludedCharacters; // at least one character must be included (error 565)
    // The ancestor may root the trees searched (`includeAnc`), and directed
    // characters make them rooted.
    bool ancestorRoots;
    // Ancestral states can be reconstructed (Reconstruct).
    bool reconstructsStates;

    // ---- search -------------------------------------------------------------
    // Stepwise addition scores each join incrementally, so the criterion
    // follows `addSeq` (else the taxa join as-is unless the order is random).
    bool choosesAdditionOrder;
    // The HSearch `start` when none is given: "Stepwise" or "NJ".
    const char* defaultStart;
    // Scores lie between the summed length bounds of the characters in the
    // prepared parsimony data (the score distributions may then be bar
    // charts over that range); else they are real values of unknown range.
    bool integerScoreRange;
    // The heuristic search once the checks common to every criterion passed:
    // 0, 1 after an error, 2 when stopped.
    int (*heuristicSearch)(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);
    // Settings under which the branch-and-bound bound does not hold: 0, or
    // 1 after the error was reported.
    int (*refuseBranchAndBound)();
    // The score function of the exact searches, which score whole trees
    // (null: the criterion has its own exact search over its prepared data,
    // with incremental bounds).
    double (*exactScore)(void* context, Tree* tree, double bound);
    // The starting bound of branch-and-bound when none is given, for trees
    // satisfying constraint (null, or 1e37: none).
    double (*exactStartBound)(DataInfo* data, const ConstraintDef* constraint, bool converse);
    // Whole-tree scores: a is better than b beyond the criterion's
    // tolerance (null: the criterion compares scores itself).
    bool (*scoreBetter)(double a, double b);

    // ---- scoring --------------------------------------------------------------
    // "lengths" or "scores": what the score distributions count.
    const char* scoresWord;
    // Prepares the scoring of many trees of that rootedness one by one
    // (scoreOneTree): 0, or 1 after a reported error.  endTreeScores (null:
    // nothing to do) frees what the preparation made.
    int (*prepareTreeScores)(DataInfo* data, bool rooted);
    void (*endTreeScores)();
    // The score of tree (its traversal sequence set) into *score: 0, 1 after
    // a reported error, or -1 when the score could not be computed (not
    // reported: the caller names the tree in scoreFailure).
    int (*scoreOneTree)(DataInfo* data, Tree* tree, bool rooted, double* score);
    // The message of a score that could not be computed, naming the tree
    // ("tree 3", "random tree 3", "a tree").
    const char* scoreFailure;
    // The score of a working tree of data's active taxa from the prepared
    // data of the searches; 1e37 when none.
    double (*scoreTree)(Tree* tree, DataInfo* data);
    // Whether scores are real numbers.
    bool (*realValued)();
    // Whether trees of that rootedness may be scored: 0, or 1 after the error.
    int (*checkRootedness)(bool rooted);
    // Whether the data and settings make the trees rooted.
    bool (*specifiesRootedTrees)();

    // ---- trees optimised for output -------------------------------------------
    // Before a tree is optimised for output: the data prepared and the score
    // bounds of that rootedness brought up to date (null: nothing to do).
    // 0, or 1 after an error.
    int (*prepareOutput)(DataInfo* data, bool rooted);
    // The score of the tree as it hangs, before it is rooted for output;
    // lengths the criterion fits stay on the tree.  0 with *score, 1 after an
    // error (reported) or without a valid score, 2 when stopped (null: trees
    // are not scored for output under the criterion).
    int (*outputScore)(Tree* tree, DataInfo* data, double* score);
    // After the tree was rooted for output (wasRooted: it came rooted): the
    // criterion's reconstruction of it, its lengths written on the tree
    // (null: nothing more).  0, or 1 after an error.
    int (*finishOutputTree)(Tree* tree, DataInfo* data, bool wasRooted);

    // ---- collapse rule --------------------------------------------------------
    // Branches without support are collapsed before trees are stored.
    bool (*collapseOn)();
    // Whether a branch of that length has support (null: judged from the
    // state sets of its ends, the parsimony rule).
    bool (*lengthSupports)(double brlen);
    // Refits the branch lengths before branches are judged by length, with
    // the scoring of single trees prepared (prepareTreeScores); false when no
    // lengths could be fitted (null: the lengths on the tree are used).
    bool (*refitLengths)(Tree* tree);
    // The end of the "Branches collapsed (creating polytomies) if " line.
    void (*showCollapseRule)();
    // The note after "Zero-length branches not collapsed" (null: none).
    void (*showCollapseIgnored)();

    // ---- description ----------------------------------------------------------
    // What follows the criterion's name in the full criterion description
    // (threshold, fit or objective), into rest; nothing when the settings
    // add nothing.
    void (*describeSettings)(char* rest, size_t size);
    // The criterion's settings block under "Optimality criterion = ...".
    void (*showSettings)(int (*print)(const char* format, ...));
    // The criterion lines before trees are scored (SortTrees, RandTrees).
    void (*showScoringHeading)();
    // What SortTrees ordered the trees by ("tree length", "score under
    // distance criterion", ...).
    const char* (*sortedBy)();
    // The score line of a tree described from the last optimisation (null:
    // the description shows its own score).
    void (*showDescribedScore)(double score);
    // Branch lengths of trees described from the criterion's own estimates
    // are printed with this many decimals.
    int (*lengthDecimals)();
    // Rooted trees are clusterings (UPGMA): their branch tables list the
    // clustering levels and the distances from the root.
    bool rootedTreesAreClusterings;

    // ---- resampling and randomisation tests ------------------------------------
    // Trees are scored from a distance matrix computed from the characters:
    // resampled replicates recompute it, user-given distances cannot be
    // resampled, and the clustering methods may search the replicates.
    bool scoresFromDistances;
    // Resampling draws site patterns rather than characters.
    bool (*resamplesSitePatterns)();
    // Settings under which the characters cannot be resampled: 0, or 1
    // after the error was reported.
    int (*refuseResampling)();
    // The permutation tests (PTP and partition homogeneity) can run: their
    // replicates are searched and compared by length under the criterion.
    bool permutationTests;
};

// The row of criterion (4: the current one).  Values without a row get the
// quartet-consistency row, which scores nothing.
const CriterionEngine& criterionEngine(int criterion);
// The row of the current criterion.
const CriterionEngine& currentEngine();
