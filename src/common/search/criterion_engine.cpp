/*
 * Fills one CriterionEngine row each for parsimony, distance, likelihood and quartet consistency,
 * and looks up the row for a criterion. Most entries are thin adapters that read the global
 * settings (pars, dist, ml) at the time of the call and pass the work to the parsimony, distance
 * or likelihood code, so the constant rows still follow option changes. Scoring one tree at a time
 * expects the row's prepareTreeScores first, then scoreOneTree per tree, then endTreeScores where
 * the row has one. Output trees instead go through prepareOutput, outputScore and
 * finishOutputTree, skipping null steps. Small shared stubs fill slots where a criterion has
 * nothing to refuse, add or score.
 */
#include "src/common/search/criterion_engine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/model_list.h"
#include "src/common/models/ml_settings.h"
#include "zek/io/user_activity.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/likelihood_search.h"
#include "src/common/search/sort_trees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"
#include "src/common/data/engine_calls.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"

namespace {

// ---- what every row may share -------------------------------------------------

int noRefusal() {
    // Zero means "go ahead" in the refuse slots; the adapters that do refuse report their own
    // error first and then return 1.
    return 0;
}
bool never() {
    return false;
}
bool always() {
    return true;
}
int anyRootedness(bool) {
    return 0;
}
// Leaves an empty string, so a caller can append rest without a test. With size 0 there is no room
// even for the terminator, and rest is not touched.
void noSettingsText(char* rest, size_t size) {
    if (size > 0) rest[0] = '\0';
}
void noSettingsBlock(int (*)(const char*, ...)) {}
// kNoScore is the value callers compare against to tell that no score exists. Scores are minimised
// here, so it also loses against any real score below it.
double noScore(Tree*, DataInfo*) {
    return kNoScore;
}
double noExactScore(void*, Tree*, double) {
    return kNoScore;
}
// The result of errorMsg is handed straight back as the status of the slot.
int scoresNotAvailable(DataInfo*, bool) {
    return errorMsg(0, kMsgScoresNotAvailable);
}
int noTreeScore(DataInfo*, Tree*, bool, double*) {
    return errorMsg(0, kMsgScoresNotAvailable);
}
int fiveDecimals() {
    return 5;
}
// Completes a sentence the caller has begun, hence the lower-case start and the newline at the
// end. The distance and quartet rows share it.
void zeroLengthRule() {
    myprintf("branch length is equal to zero\n");
}

// ---- parsimony -----------------------------------------------------------------

int parsimonyRootedness(bool rooted) {
    // Without active data there is nothing to object to. Otherwise the character status is checked
    // first, because the answer about directed characters depends on it; a failure there already
    // counts as a refusal.
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 0;
    if (checkCharStatusUpdate(data) != 0) return 1;
    // Directed characters have a different cost in each direction, so a length is defined only
    // once the tree has a root. Rooted trees pass whether or not directed characters are present.
    if (!rooted && haveDirectedChars(data)) {
        errorMsg(701, kMsg701);
        return 1;
    }
    return 0;
}

bool parsimonyRootedTrees() {
    const DataInfo* data = activeDataInfo();
    // Data without a character block cannot make trees rooted, so the flag is tested before the
    // characters are asked about.
    if (data == nullptr || !(data->blockFlags & kDataHasChars)) return false;
    return haveDirectedChars(data);
}

bool parsimonyRealValued() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr && parsimonyScoreIsRealValued(data);
}

// Every setting other than kCollapseNo counts as on; which rule applies is left to
// parsimonyCollapseRule.
bool parsimonyCollapseOn() {
    return pars.collapse != kCollapseNo;
}

// The last branch takes every remaining setting, kCollapseNo included, so the text is meaningful
// only while parsimonyCollapseOn returns true.
void parsimonyCollapseRule() {
    if (pars.collapse == kCollapseMinBrlen)
        myprintf("minimum branch length is zero (\"amb-\")\n");
    else if (pars.collapse == kCollapseAmbEqual)
        myprintf("MPR-sets of incident nodes are identical for all characters (\"amb=\")\n");
    else
        myprintf("maximum branch length is zero\n");
}

void parsimonySettingsText(char* rest, size_t size) {
    // Starts from an empty string, so that plain parsimony, which matches none of the cases below,
    // adds nothing.
    noSettingsText(rest, size);
    // The first matching setting wins: threshold, then Goloboff, then profile. A threshold of 1
    // gives ": threshold = 1 extra step (= maximum compatibility)", and 3 gives ": threshold = 3
    // extra steps". snprintf cuts a text that does not fit in size.
    if (pars.threshold > 0)
        std::snprintf(rest, size, ": threshold = %d extra step%s%s", pars.threshold,
                      pars.threshold == 1 ? "" : "s",
                      pars.threshold == 1 ? " (= maximum compatibility)" : "");
    else if (pars.goloboff)
        std::snprintf(rest, size, " (Goloboff fit with k=%d%s)", pars.gK,
                      pars.gPeeWee ? "; emulating PeeWee" : "");
    else if (pars.profile)
        std::snprintf(rest, size, "%s", " (profile parsimony)");
}

void parsimonySettingsBlock(int (*print)(const char* format, ...)) {
    if (DataInfo* data = activeDataInfo(); data != nullptr) showParsSettings(data, false, print);
}

void parsimonyScoringHeading() {
    myprintf("Optimality criterion = parsimony\n");
}

// The threshold setting does not change the wording: without Goloboff or profile scoring the trees
// are still said to be sorted by tree length.
const char* parsimonySortedBy() {
    if (pars.goloboff) return "Goloboff fit";
    if (pars.profile) return "profile-parsimony score";
    return "tree length";
}

int parsimonyLengthDecimals() {
    return pars.lengthDecimals;
}

double parsimonyTreeScore(Tree* tree, DataInfo* data) {
    // The preparation has to succeed before data->parsData is read below, since the node count
    // comes from there. Missing data, a missing tree and a failed preparation all end in kNoScore.
    if (data == nullptr || tree == nullptr || prepareParsimony(data) != 0) return kNoScore;
    const ParsData* pd = data->parsData;
    // Record i of the working tree is packed node i.
    const std::vector<int32_t> parent = parentsOfTree(tree, pd->nNodes);
    // Under alternative scoring the length is gathered per character and then converted by
    // parsScoreFromCounts. kNoScore skips that conversion, so the mark for a failed length reaches
    // the caller unchanged.
    const bool perChar = altScoringOn();
    double len = lengthOfParents(data, parent.data(), pd->nNodes, perChar);
    if (len != kNoScore && perChar) len = parsScoreFromCounts(data, len);
    return len;
}

// Threshold and fit scores are measured from each character's minimum
// length, so the bounds must be current before any tree is scored.
int parsimonyPrepareScores(DataInfo* data, bool rooted) {
    // Raises the preparation level to at least 1 and never lowers it: 0 becomes 1, while 2 stays
    // 2. This comes before prepareParsimony so that the raised level is in place when the data are
    // prepared.
    gParsPrepLevel = std::max<uint32_t>(gParsPrepLevel, 1);
    // The order matters: the || stops at a failed preparation, so the bounds are not updated from
    // data that were not prepared.
    if (prepareParsimony(data) != 0 || updateLenBounds(data, rooted) != 0) return 1;
    return 0;
}

int parsimonyScoreOne(DataInfo* data, Tree* tree, bool rooted, double* score) {
    return parsimonyScoreOfTree(data, tree, rooted, score);
}

// ---- distance ------------------------------------------------------------------

// The distance fit of an unrooted tree, its fitted lengths left on the tree
// (held at a tip for the fit); kNoScore after a reported error.
double distanceFitOfTree(Tree* tree, DataInfo* data) {
    // The type of distance is checked against the data before the matrix is requested; a refusal
    // ends here without creating anything.
    if (checkDistType(kDistCurrent, false, data) != 0) return kNoScore;
    DMatrix* dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (dm == nullptr) return kNoScore;
    TreeNode* r = tree->root;
    // The root is a tip when its address falls inside the tips array. With 5 tips, tips + 4 is
    // accepted, while tips + 5 is past the tips and has the tree derooted. Derooting changes how
    // the nodes hang, so the traversal sequence is rebuilt before the fit uses it.
    if (r == nullptr || r < tree->tips || r >= tree->tips + tree->nTips) {
        derootTree(tree, nullptr, 1);
        setTraversalSeq(tree);
    }
    LSData* ls = createLSData(dm->matrix, dm->wts, tree, data->nActive, false);
    double score = kNoScore;
    // Comparing the matrix pointer with gUserDistances tells prepLS whether these are the
    // distances given by the user. When this step fails, score keeps its initial kNoScore.
    if (ls != nullptr && prepLS(ls, false, dm == gUserDistances) == 0) {
        // The bound of 1e37 is there so that no realistic fit is cut short; the caller wants the
        // actual value.
        score = calcDistanceFitForTree(ls, tree, 1e37, true);
        // A number may have come back even though the fit failed, so the flag decides and
        // overwrites the score with kNoScore.
        if (ls->fitFailed) {
            errorMsg(0, "The least-squares fit of the tree failed: its normal equations are singular.");
            score = kNoScore;
        }
    }
    destroyLSData(ls);
    return score;
}

// A tree flagged as rooted must first pass the rootedness check; if it does not, *score is left
// unwritten.
int distanceOutputScore(Tree* tree, DataInfo* data, double* score) {
    if (checkDistanceRootedness((tree->flags & TREE_ROOTED) != 0) != 0) return 1;
    *score = distanceFitOfTree(tree, data);
    // The stop is tested before the score, so that an interrupted fit returns 2 rather than being
    // taken for an error.
    if (getAbortedStatus()) return 2;
    return *score == kNoScore ? 1 : 0;
}

// Both conditions are needed. When negative lengths are allowed, a zero length is not the lower
// limit of the fit, and distanceCollapseIgnored tells the user that the option has no effect.
bool distanceCollapseOn() {
    return dist.dCollapse && dist.negBrLen == kNegProhibit;
}

// Negative lengths are kept: only a length of exactly zero is no support.
bool distanceLengthSupports(double brlen) {
    return brlen != 0;
}

// Uses the state set up by distancePrepareScores, which therefore has to run before branches are
// judged by length.
bool distanceRefit(Tree* tree) {
    return fitScoringLengths(tree);
}

// Prints nothing if the user did not ask for collapsing, since then no request is being ignored.
// The leading space joins it to the line already begun.
void distanceCollapseIgnored() {
    if (dist.dCollapse)
        myprintf(" (option to collapse zero-length branches is ignored unless branch lengths are "
                 "constrained to be nonnegative)");
}

void distanceSettingsText(char* rest, size_t size) {
    // Working space for distObjFxnStr. The pointer it returns is used within the same statement,
    // while the buffer is still alive.
    char objective[128];
    std::snprintf(rest, size, " (%s)", distObjFxnStr(objective, sizeof objective));
}

void distanceSettingsBlock(int (*print)(const char* format, ...)) {
    showDistSettings(false, true, true, print);
}

void fullCriterionHeading() {
    showCriterion(nullptr);
}

const char* distanceSortedBy() {
    return "score under distance criterion";
}

// The same precision setting also gives the decimals of the score in showDistanceScore, so lengths
// and fit are printed alike.
int distanceLengthDecimals() {
    return dist.precision;
}

// Distances that need site patterns resample patterns; the others resample
// characters.
bool distanceResamplesPatterns() {
    return distanceNeedsSitePatterns(kDistCurrent);
}

// The current distances; none fitted yet means no score.
double distanceTreeScore(Tree* tree, DataInfo*) {
    // gLSData serves here as the sign that distances have been set up. Unlike distanceFitOfTree,
    // this function creates no least-squares data of its own.
    if (gLSData == nullptr || tree == nullptr) return kNoScore;
    return calcDistanceFitForTree(nullptr, tree, kNoScore, false);
}

// Rootedness is checked first, so a refused request prepares nothing that would have to be
// released.
int distancePrepareScores(DataInfo* data, bool rooted) {
    if (checkDistanceRootedness(rooted) != 0) return 1;
    return prepareDistanceScoring(data);
}

// The function that prepares the scoring also ends it when called with null data; the result is of
// no use at this point and is dropped.
void distanceEndScores() {
    prepareDistanceScoring(nullptr);
}

int distanceScoreOne(DataInfo*, Tree* tree, bool, double* score) {
    *score = calcDScore(tree, 1e37);
    // A score below 1e37 is valid: 0.25 returns 0, while 1e37 itself returns -1. A NaN also
    // returns -1, because its comparison is false. No error is reported here, as the caller names
    // the tree.
    return *score < 1e37 ? 0 : -1;
}

// The fit of the tree last optimised under the distance criterion, named
// by the objective.
void showDistanceScore(double score) {
    // Fixed decimals, as DScores prints the same fit (a perfect fit reads
    // 0.00000, not 0).
    char text[64];
    // The * in the format takes its argument as an int, so the precision is converted explicitly.
    // With a precision of 5, a score of 0.25 reads 0.25000.
    std::snprintf(text, sizeof text, "%.*f", int(dist.precision), score);
    if (dist.objective == kObjBME)
        myprintf("\nBalanced-minimum-evolution (BME) score = %s\n", text);
    else if (dist.objective == kObjME)
        myprintf("\nMinimum-evolution (OLS) score = %s\n", text);
    else
        myprintf("\n%sum-of-squares = %s\n", dist.power == 0 ? "S" : "Weighted s", text);
}

// The context pointer is part of the slot's signature and is not used. The bound is passed on,
// whereas distanceScoreOne passes 1e37 because it needs the score itself.
double distanceExactScore(void*, Tree* tree, double bound) {
    return calcDScore(tree, bound);
}

// The initial bound of branch-and-bound under distance: the fit of the
// neighbor-joining tree, joining only groups an enforced constraint allows.
// 1e37 (none) under a converse or convexity constraint, or when no tree
// that satisfies the constraint results.
double neighborJoiningBound(DataInfo* data, const ConstraintDef* constraint, bool converse,
                            double (*score)(void* context, Tree* tree, double bound)) {
    // The joining filter can keep the tree within an ordinary enforced constraint, but these two
    // cases are not attempted. Returning kNoScore just starts the search without a bound, which
    // costs time and not correctness.
    if (constraint != nullptr && (converse || constraint->type == kConConvexity)) return kNoScore;
    DMatrix* dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (dm == nullptr) return kNoScore;
    const uint32_t n = data->nActive;
    Tree* tree = createTreeN(n, data->ntax, 0);
    // Stays null when the tree could not be created, so the single test of cd below covers both
    // failures and leaves the bound at kNoScore.
    ClustData* cd = tree != nullptr ? createClustData(data, tree, false, n, false) : nullptr;
    double bound = kNoScore;
    if (cd != nullptr) {
        // The distances must be loaded before njFromMatrix starts to join, since the clusters are
        // chosen from them.
        loadClustDistances(cd, dm->matrix);
        // Without a constraint f is null and the joining below gets no filter. f has to outlive
        // the joining, because filter is made from it, so it is destroyed only afterwards.
        NJConstraintFilter* f = constraint != nullptr ? createNJConstraintFilter(data, tree) : nullptr;
        const JoinFilter filter = njConstraintJoinFilter(f);
        pushStatusText(false, "Getting initial upper bound...");
        const int r = njFromMatrix(cd, false, nullptr, f != nullptr ? &filter : nullptr);
        // Popped before the result is looked at, so the status text is taken down whether or not
        // the joining succeeded.
        popStatusText();
        destroyNJConstraintFilter(f);
        // The finished tree is checked again even after filtered joining. A bound from a tree
        // outside the constraint could be better than any permitted tree, and the search would
        // then discard every valid answer. A tree that passes is a real candidate, so the best
        // tree cannot score worse than it.
        if (r == 0 && (constraint == nullptr || treeSatisfiesConstraint(tree, data, constraint, false)))
            bound = score(nullptr, tree, kNoScore);
    }
    // Released after scoring, because score works on tree itself; the clustering data, which were
    // created from the tree, go first.
    destroyClustData(cd);
    destroyTree(tree, 0);
    return bound;
}

// Bound and search both score through distanceExactScore, so the starting value and the scores
// compared with it are on the same scale.
double distanceNJBound(DataInfo* data, const ConstraintDef* constraint, bool converse) {
    return neighborJoiningBound(data, constraint, converse, distanceExactScore);
}

// Branch-and-bound drops a partial tree once its score passes the bound, which is right only if
// adding taxa cannot bring the score down again. If both groups of settings apply, only the first
// error is reported.
int distanceRefuseBranchAndBound() {
    if (dist.objective == kObjBME || dist.objective == kObjME) {
        errorMsg(536, "The minimum evolution objective function (including BME) is not permitted with "
                      "branch-and-bound search.\tYou must change the objective function to least-squares for "
                      "distance-based branch-and-bound.");
        return 1;
    }
    if (dist.negBrLen == kNegSetZero || dist.negBrLen == kNegSetAbsVal) {
        errorMsg(538,
                 "The branch-and-bound method cannot be used with the \"set to zero\" or \"set to absolute "
                 "value\" options for negative-branch-length handling.");
        return 1;
    }
    return 0;
}

// ---- likelihood ------------------------------------------------------------------
// Every tree is scored whole, its branch lengths optimised under the model
// as set (likelihood_search.h).

int likelihoodRootedness(bool rooted) {
    // The check works in one direction: the clock demands rooted trees, but rooted trees are
    // accepted without the clock as well.
    if (rooted || !ml.clock) return 0;
    errorMsg(851, "Clock assumption requires rooted trees.\tYou must either turn off the clock assumption or "
                  "root the trees using the \"RootTrees\" command.");
    return 1;
}

bool likelihoodRootedTrees() {
    return ml.clock;
}

// The clock overrides the collapse option: with ml.clock set no branches are collapsed, whatever
// ml.lCollapse says.
bool likelihoodCollapseOn() {
    return ml.lCollapse && !ml.clock;
}

// The comparison is strict: a length equal to kMinLikeBrlen has no support, which agrees with the
// "less than or equal to" printed by likelihoodCollapseRule. The quartet row uses this test too.
bool likelihoodLengthSupports(double brlen) {
    return brlen > kMinLikeBrlen;
}

void likelihoodCollapseRule() {
    myprintf("branch length is less than or equal to %g\n", kMinLikeBrlen);
}

const char* likelihoodSortedBy() {
    return "score under likelihood criterion";
}

// Checks rootedness before preparing anything, and turns every nonzero result of the preparation
// into the single error value 1.
int likelihoodPrepareScores(DataInfo* data, bool rooted) {
    if (likelihoodRootedness(rooted) != 0) return 1;
    return prepareLikelihoodScoring(data) != 0 ? 1 : 0;
}

// A stopped optimisation is no failure: the caller sees the stop.
int likelihoodScoreOne(DataInfo*, Tree* tree, bool, double* score) {
    *score = likelihoodTreeScore(tree, kNoScore);
    // After a stop the function returns 0 even if *score is kNoScore, so a caller must test the
    // abort status before using the score. Without a stop, kNoScore gives -1.
    return *score < kNoScore || getAbortedStatus() != 0 ? 0 : -1;
}

bool likelihoodRefit(Tree* tree) {
    // Run for its effect on the branch lengths; the score only tells whether the optimisation
    // produced a usable result.
    return likelihoodTreeScore(tree, kNoScore) < kNoScore;
}

void likelihoodSettingsBlock(int (*print)(const char* format, ...)) {
    showMLSettings(true, print);
}

// The initial bound of branch-and-bound under likelihood: the score of the
// neighbor-joining tree of the current distances (as under distance).
double likelihoodNJBound(DataInfo* data, const ConstraintDef* constraint, bool converse) {
    // calcLScore is also the exactScore of the likelihood row, so the bound is a likelihood score
    // although the tree itself is built from distances.
    return neighborJoiningBound(data, constraint, converse, calcLScore);
}

int likelihoodRefuseBranchAndBound() {
    // Only kCondVarYes is refused; every other value of condVar lets the search go ahead.
    if (ml.condVar != kCondVarYes) return 0;
    errorMsg(537, "Branch-and-bound searches are not allowed when conditioning on character "
                  "variability.\tHeuristic or exhaustive searches may be used.");
    return 1;
}

int likelihoodRefuseResampling() {
    // The refusal concerns this one rate setting; under the others resampling goes ahead and, as
    // the row says, draws site patterns.
    if (ml.rates != kRatesSiteSpec) return 0;
    errorMsg(528, "Bootstrapping and jackknifing are not currently supported for likelihood analysis when "
                  "site-specific rates are in effect.");
    return 1;
}

// The likelihood of the tree with its branch lengths optimised (left on it).
int likelihoodOutputScore(Tree* tree, DataInfo* data, double* score) {
    // A nonzero result is passed on unchanged, before *score is written, so the caller gets the
    // same status as from the run itself.
    if (const int r = ensureLikelihoodRun(data); r != 0) return r;
    *score = calcTreeLikelihood(tree, kLScoreNotScored);
    // An interrupted optimisation may leave any value in *score, so the stop is tested before the
    // value is judged. After that, a score of kLScoreZeroLike or more counts as no valid score and
    // returns 1.
    if (getAbortedStatus()) return 2;
    return *score >= kLScoreZeroLike ? 1 : 0;
}

// The states of the tree as rooted for output: its root node gets the
// states at the root's place on the rooting edge.
int likelihoodFinishOutputTree(Tree* tree, DataInfo* data, bool wasRooted) {
    // A tree that came rooted is skipped, as rooting it for output added no new root node that
    // still needs states. The reconstruction uses the model group that is active at the time of
    // the call.
    if (reconstructingForML() && !wasRooted) findReconstruction(tree, getActiveMLGroup(), data);
    return 0;
}

// ---- the table -----------------------------------------------------------------

const CriterionEngine kParsimony{
    .criterion = kCriterionParsimony,
    .name = "parsimony",
    .traits = kParsimonyTraits,
    .available = true,
    .describesTrees = true,
    .fitsBranchLengths = false,
    .needsCharacters = true,
    .needsIncludedCharacters = true,
    .ancestorRoots = true,
    .reconstructsStates = true,
    .choosesAdditionOrder = true,
    .defaultStart = "Stepwise",
    .integerScoreRange = true,
    .heuristicSearch = runParsimonySearch,
    .refuseBranchAndBound = noRefusal,
    .exactScore = nullptr,
    .exactStartBound = nullptr,
    .scoreBetter = nullptr,
    .scoresWord = "lengths",
    .prepareTreeScores = parsimonyPrepareScores,
    .endTreeScores = nullptr,
    .scoreOneTree = parsimonyScoreOne,
    .scoreFailure = "",
    .scoreTree = parsimonyTreeScore,
    .realValued = parsimonyRealValued,
    .checkRootedness = parsimonyRootedness,
    .specifiesRootedTrees = parsimonyRootedTrees,
    .prepareOutput = prepareParsimonyOutput,
    .outputScore = parsimonyOutputScore,
    .finishOutputTree = keepParsimonyReconstruction,
    .collapseOn = parsimonyCollapseOn,
    .lengthSupports = nullptr,
    .refitLengths = nullptr,
    .showCollapseRule = parsimonyCollapseRule,
    .showCollapseIgnored = nullptr,
    .describeSettings = parsimonySettingsText,
    .showSettings = parsimonySettingsBlock,
    .showScoringHeading = parsimonyScoringHeading,
    .sortedBy = parsimonySortedBy,
    .showDescribedScore = nullptr,
    .lengthDecimals = parsimonyLengthDecimals,
    .rootedTreesAreClusterings = false,
    .scoresFromDistances = false,
    .resamplesSitePatterns = never,
    .refuseResampling = noRefusal,
    .permutationTests = true,
};

// Designated initialisers must follow the order in which the struct declares its members, so a new
// member goes at the same place in every row. finishOutputTree is null because distanceOutputScore
// already leaves the fitted lengths on the tree. Its checkRootedness function is also called
// directly by distancePrepareScores and distanceOutputScore, so all three paths apply the same
// rule.
const CriterionEngine kDistance{
    .criterion = kCriterionDistance,
    .name = "distance",
    .traits = kDistanceTraits,
    .available = true,
    .describesTrees = true,
    .fitsBranchLengths = true,
    .needsCharacters = false,
    .needsIncludedCharacters = false,
    .ancestorRoots = false,
    .reconstructsStates = false,
    .choosesAdditionOrder = false,
    .defaultStart = "NJ",
    .integerScoreRange = false,
    .heuristicSearch = runDistanceSearch,
    .refuseBranchAndBound = distanceRefuseBranchAndBound,
    .exactScore = distanceExactScore,
    .exactStartBound = distanceNJBound,
    .scoreBetter = distScoreBetter,
    .scoresWord = "scores",
    .prepareTreeScores = distancePrepareScores,
    .endTreeScores = distanceEndScores,
    .scoreOneTree = distanceScoreOne,
    .scoreFailure = "The least-squares fit of %s failed: its normal equations are singular.",
    .scoreTree = distanceTreeScore,
    .realValued = always,
    .checkRootedness = checkDistanceRootedness,
    .specifiesRootedTrees = never,
    .prepareOutput = nullptr,
    .outputScore = distanceOutputScore,
    .finishOutputTree = nullptr,
    .collapseOn = distanceCollapseOn,
    .lengthSupports = distanceLengthSupports,
    .refitLengths = distanceRefit,
    .showCollapseRule = zeroLengthRule,
    .showCollapseIgnored = distanceCollapseIgnored,
    .describeSettings = distanceSettingsText,
    .showSettings = distanceSettingsBlock,
    .showScoringHeading = fullCriterionHeading,
    .sortedBy = distanceSortedBy,
    .showDescribedScore = showDistanceScore,
    .lengthDecimals = distanceLengthDecimals,
    .rootedTreesAreClusterings = true,
    .scoresFromDistances = true,
    .resamplesSitePatterns = distanceResamplesPatterns,
    .refuseResampling = noRefusal,
    .permutationTests = false,
};

// Unlike the distance row, this one has a finishOutputTree, because ancestral states depend on
// where the output root is placed. showCollapseIgnored is null, so no note explains why collapsing
// is off under the clock.
const CriterionEngine kLikelihood{
    .criterion = kCriterionLikelihood,
    .name = "likelihood",
    .traits = kLikelihoodTraits,
    .available = true,
    .describesTrees = true,
    .fitsBranchLengths = true,
    .needsCharacters = true,
    .needsIncludedCharacters = true,
    .ancestorRoots = false,
    .reconstructsStates = true,
    .choosesAdditionOrder = false,
    .defaultStart = "Stepwise",
    .integerScoreRange = false,
    .heuristicSearch = runLikelihoodSearch,
    .refuseBranchAndBound = likelihoodRefuseBranchAndBound,
    .exactScore = calcLScore,
    .exactStartBound = likelihoodNJBound,
    .scoreBetter = likeScoreBetter,
    .scoresWord = "scores",
    .prepareTreeScores = likelihoodPrepareScores,
    .endTreeScores = endLikelihoodScoring,
    .scoreOneTree = likelihoodScoreOne,
    .scoreFailure = "The likelihood of %s could not be computed.",
    .scoreTree = scoreTreeByLikelihood,
    .realValued = always,
    .checkRootedness = likelihoodRootedness,
    .specifiesRootedTrees = likelihoodRootedTrees,
    .prepareOutput = nullptr,
    .outputScore = likelihoodOutputScore,
    .finishOutputTree = likelihoodFinishOutputTree,
    .collapseOn = likelihoodCollapseOn,
    .lengthSupports = likelihoodLengthSupports,
    .refitLengths = likelihoodRefit,
    .showCollapseRule = likelihoodCollapseRule,
    .showCollapseIgnored = nullptr,
    .describeSettings = noSettingsText,
    .showSettings = likelihoodSettingsBlock,
    .showScoringHeading = fullCriterionHeading,
    .sortedBy = likelihoodSortedBy,
    .showDescribedScore = nullptr,
    .lengthDecimals = fiveDecimals,
    .rootedTreesAreClusterings = false,
    .scoresFromDistances = false,
    .resamplesSitePatterns = always,
    .refuseResampling = likelihoodRefuseResampling,
    .permutationTests = false,
};

const char* quartetSortedBy() {
    return "score under quartet consistency criterion";
}

// Returns 1, the value for a reported error, and leaves outcome untouched, so a caller must not
// read it after this result.
int noHeuristicSearch(DataInfo*, const HSearchStart&, HSearchOutcome*) {
    errorMsg(0, kMsgScoresNotAvailable);
    return 1;
}

// Quartet consistency is named and compared by the quartet analyses, never
// a criterion trees are scored or searched under here.
const CriterionEngine kQuartet{
    .criterion = kCriterionQuartet,
    .name = "quartet consistency",
    .traits = kQuartetTraits,
    .available = false,
    .describesTrees = false,
    .fitsBranchLengths = false,
    .needsCharacters = true,
    .needsIncludedCharacters = false,
    .ancestorRoots = false,
    .reconstructsStates = false,
    .choosesAdditionOrder = false,
    .defaultStart = "Stepwise",
    .integerScoreRange = false,
    .heuristicSearch = noHeuristicSearch,
    .refuseBranchAndBound = noRefusal,
    .exactScore = noExactScore,
    .exactStartBound = nullptr,
    .scoreBetter = nullptr,
    .scoresWord = "scores",
    .prepareTreeScores = scoresNotAvailable,
    .endTreeScores = nullptr,
    .scoreOneTree = noTreeScore,
    .scoreFailure = "",
    .scoreTree = noScore,
    .realValued = always,
    .checkRootedness = anyRootedness,
    .specifiesRootedTrees = never,
    .prepareOutput = nullptr,
    .outputScore = nullptr,
    .finishOutputTree = nullptr,
    .collapseOn = never,
    .lengthSupports = likelihoodLengthSupports,
    .refitLengths = nullptr,
    .showCollapseRule = zeroLengthRule,
    .showCollapseIgnored = nullptr,
    .describeSettings = noSettingsText,
    .showSettings = noSettingsBlock,
    .showScoringHeading = fullCriterionHeading,
    .sortedBy = quartetSortedBy,
    .showDescribedScore = nullptr,
    .lengthDecimals = fiveDecimals,
    .rootedTreesAreClusterings = false,
    .scoresFromDistances = false,
    .resamplesSitePatterns = never,
    .refuseResampling = noRefusal,
    .permutationTests = false,
};

// Indexed by OptimalityCriterion (and kCriterionQuartet).
const CriterionEngine* const kEngines[] = {&kParsimony, &kLikelihood, &kDistance, &kQuartet};

} // namespace

const CriterionEngine& criterionEngine(int criterion) {
    // Resolves the request for the current criterion to an actual one; this has to come before the
    // range test and the table lookup.
    criterion = getActiveCriterion(criterion);
    // Guards the index into kEngines. kCriterionQuartet itself passes and finds its row in the
    // table; negative or larger values get that same row, so a caller always receives a valid
    // reference.
    if (criterion < 0 || criterion > kCriterionQuartet) return kQuartet;
    return *kEngines[criterion];
}

// The row is a constant with static storage, so the reference stays valid, but it does not follow
// a later change of criterion. Code that switches the criterion must ask again.
const CriterionEngine& currentEngine() {
    return criterionEngine(kCurrentCriterion);
}
