// The LScores command: the likelihood of the trees in memory under the
// current model (with their own or with optimised branch lengths),
// optionally for each subset of a character partition, with
// information criteria, site likelihoods, parameter estimates and a score
// file.  The output itself is lscores_output.cpp.
#include "src/common/ml_analyses/lscores.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/ml_analyses/tree_tests.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/error_count.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// doLScoresCmd clears this before the options are read, so a partition holds for one command. When
// it is set, lscoresThreadProc runs the whole scoring once per subset instead of once.
NexObj* gLScoresPartition = nullptr;

namespace {

LScoresData* g_lscd = nullptr;
// Trees (times subsets) from which the run shows a progress meter.
constexpr int kMeterMinTrees = 10;

// An unrooted tree held at a tip, as the evaluation reads it; the two
// edges at a rooted tree's base become one (the likelihood of a reversible
// model does not depend on the root).
void holdTreeAtTip(Tree* tree) {
    // The pointer comparison asks whether the root lies inside the tips array. Such a tree is
    // already in the form wanted and stays untouched, as does a tree without a root.
    TreeNode* r = tree->root;
    if (r == nullptr || (r >= tree->tips && r < tree->tips + tree->nTips)) return;
    derootTree(tree, nullptr, 1);
    // Derooting changes the links between nodes, so the traversal order has to be set again before
    // the tree is evaluated.
    setTraversalSeq(tree);
}

// What the scoring of trees cannot do yet.  0, or 1 after the message.
int checkFixedScoring() {
    // scoreSubset calls this for each subset before it allocates or prints anything. A null group
    // is refused too, which is why the code after the call can use the group without testing it.
    const ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->kernelTable == nullptr)
        return errorMsg(0,
                        "Likelihoods of models conditioned on character variability cannot be computed yet.");
    return 0;
}

// Fixed branch lengths without parameters to estimate are evaluated once on
// the tree held at a tip; other trees get their branch lengths or model
// parameters optimised.
double engineScorer(Tree* tree, ModelGroup* group) {
    // Either condition alone sends the tree to the optimiser: fixed lengths with a parameter still
    // to estimate are not enough for the single evaluation. The tree passed in may be rearranged,
    // so callers load it afresh for each score.
    if (!usingFixedMLBranchLengths() || paramEstimationWanted())
        return calcTreeLikelihood(tree, kLScoreNotScored);
    holdTreeAtTip(tree);
    return scoreTreeFixedLengths(tree, group);
}
// calcLScores scores trees only through this pointer. It is never null, because
// setLScoresTreeScorer puts engineScorer in place of a null argument.
LScoresTreeScorer gScorer = engineScorer;

// All cells sit in one zeroed block with a table of row pointers into it. With 3 rows and 4
// columns the block has 12 doubles and m[2] points at cell 8. At least one pointer and one cell
// are requested, so an empty matrix is not mistaken for a failed allocation.
double** allocMatrix(uint32_t rows, uint32_t cols) {
    auto** m = static_cast<double**>(std::calloc(std::max<uint32_t>(rows, 1), sizeof(double*)));
    if (m == nullptr) return nullptr;
    m[0] = static_cast<double*>(std::calloc(std::max<size_t>(size_t(rows) * cols, 1), sizeof(double)));
    if (m[0] == nullptr) {
        std::free(m);
        return nullptr;
    }
    // Row 0 already points at the block and is the pointer that freeMatrix releases, so the loop
    // starts at 1 and m[0] must never be redirected.
    for (uint32_t r = 1; r < rows; ++r)
        m[r] = m[0] + size_t(r) * cols;
    return m;
}
// Only for matrices from allocMatrix: the one block goes first, since m[0] can no longer be read
// once the row table is freed. Null is accepted, so tables that were never wanted need no test by
// the caller.
void freeMatrix(double** m) {
    if (m == nullptr) return;
    std::free(m[0]);
    std::free(m);
}
// All or nothing: if matrix i cannot be had, matrices 0 to i-1 and the array are released and null
// is returned, so a caller never holds a half-filled array.
double*** allocMatrices(uint32_t count, uint32_t rows, uint32_t cols) {
    auto*** a = static_cast<double***>(std::calloc(std::max<uint32_t>(count, 1), sizeof(double**)));
    if (a == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if ((a[i] = allocMatrix(rows, cols)) == nullptr) {
            for (uint32_t j = 0; j < i; ++j)
                freeMatrix(a[j]);
            std::free(a);
            return nullptr;
        }
    return a;
}
// count must be the number given to allocMatrices, as the array does not record its own length.
// For the estimates of a run that number is nModels in the record.
void freeMatrices(double*** a, uint32_t count) {
    if (a == nullptr) return;
    for (uint32_t i = 0; i < count; ++i)
        freeMatrix(a[i]);
    std::free(a);
}

// Works on a partly built record, because the record is allocated zeroed and the tables not yet
// made are null. The tree and the progress window are not released here; doLScoresCmd does that
// itself.
void freeRecord(LScoresData* lscd) {
    if (lscd == nullptr) return;
    freeLscParam(lscd);
    std::free(lscd->treeNumbers);
    std::free(lscd->order);
    std::free(lscd->scores);
    freeMatrix(lscd->siteLnL);
    freeMatrix(lscd->categContrib);
    std::free(lscd->aic);
    std::free(lscd->aicc);
    std::free(lscd->bic);
    std::free(lscd);
}

// Character weights := the pattern likelihoods of the tree.
void storeSiteLikesAsWeights(DataInfo* data, const ModelGroup* group, const double* siteL) {
    // siteL is indexed by pattern, so characters sharing a pattern get the same weight. The test
    // for a character without a pattern comes first: it gets weight 1 even if it is also excluded,
    // while an excluded character with a pattern gets 0.
    const CompressedPatterns* cp = group->patterns->cpats;
    double sum = 0.0;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const int p = c < cp->nchar ? cp->charToPattern[c] : -1;
        CharWeight& w = data->weights[c];
        if (p < 0) {
            w.wt = 1.0f;
            w.decimals = 0;
        } else if (data->charFlags[c] & kCharExcluded) {
            w.wt = 0.0f;
            w.decimals = 255;
        } else {
            w.wt = float(siteL[p]);
            w.decimals = 255;
        }
        sum += double(w.wt);
    }
    myprintf("\nCharacter weights set to site likelihoods (sum = %g)\n", sum);
}

// Lives on the stack of doLScoresCmd for one run. The pointers are borrowed; scoreFile is null
// when no file is written. siteL is filled by calcLScores through gRun.
struct RunState {
    DataInfo* data;
    AuxOut* scoreFile;
    RBSet* list;
    std::vector<double> siteL; // pattern likelihoods of the last tree scored
};

} // namespace

// Returns the scorer in force until now, so a caller can put it back afterwards. Passing null
// brings back engineScorer.
LScoresTreeScorer setLScoresTreeScorer(LScoresTreeScorer scorer) {
    const LScoresTreeScorer previous = gScorer;
    gScorer = scorer != nullptr ? scorer : engineScorer;
    return previous;
}

// Comparator in the form qsort expects, ascending, so the best score comes first. It compares
// rather than subtracts: 100.5 - 100.2 turned into an int would be 0 and make different scores
// look equal.
int compareLScores(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Makes tables only for the parameters that some active model estimates; a table left null means
// that nothing is estimated there. Each has one column per tree, and storeParamEstimatesForOutput
// is later called with the tree's index.
int allocLscParam(LScoresData* lscd, uint32_t nModels, uint32_t nColumns) {
    bool tratio = false, shape = false, pinv = false, freqs = false, rmatrix = false;
    uint32_t nStates = 0, nSiteRates = 0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        const bool siteRates = m->rateInfo != nullptr && (m->rateInfo->flags & kRateSiteSpecific);
        // An estimated parameter is marked by the value -1.0, or by kFreqsEstimate for the
        // frequencies. The flags are joined over all models, so one estimating model is enough for
        // a table that has room for every model.
        tratio = tratio || (m->kind == kModelNucleotide && m->nst == kNst2 && m->tratio == -1.0);
        shape = shape || m->shape == -1.0;
        pinv = pinv || m->pinv == -1.0;
        freqs = freqs || (m->freqs != nullptr && m->freqs[0] == kFreqsEstimate);
        rmatrix = rmatrix || (m->rmatrix != nullptr && m->rmatrix[0] == -1.0);
        if (siteRates) nSiteRates = std::max(nSiteRates, numRatesForModel(m));
        // The largest state count among the models sets the row counts below, so the tables fit
        // every model even when the models differ in states.
        nStates = std::max(nStates, numModelStates(m));
    }
    // Once one allocation fails, ok stops all later ones. What was already made stays in the
    // record and is released by freeLscParam.
    bool ok = true;
    auto need = [&](bool wanted, double**& store) {
        if (wanted && ok) ok = (store = allocMatrix(nModels, nColumns)) != nullptr;
    };
    need(tratio, lscd->tratioEst);
    need(shape, lscd->shapeEst);
    need(pinv, lscd->pinvEst);
    need(estimatingModelRates(), lscd->relRateEst);
    // The scaler belongs to the run as a whole and not to a model, hence a plain vector with one
    // value per tree.
    if (ok && estimatingGRateScaler())
        ok = (lscd->rateScalerEst = static_cast<double*>(std::calloc(nColumns, sizeof(double)))) != nullptr;
    if (ok && rmatrix) {
        // One row for each unordered pair of different states: 4 states give 4 * 3 / 2 = 6 rows,
        // 20 states give 190.
        lscd->nRmatrixRows = nStates * (nStates - 1) / 2;
        ok = (lscd->rmatrixEst = allocMatrices(nModels, lscd->nRmatrixRows, nColumns)) != nullptr;
    }
    if (ok && freqs) {
        lscd->nFreqRows = nStates;
        ok = (lscd->freqEst = allocMatrices(nModels, nStates, nColumns)) != nullptr;
    }
    if (ok && nSiteRates > 0) {
        lscd->nSiteRateRows = nSiteRates;
        ok = (lscd->siteRateEst = allocMatrices(nModels, nSiteRates, nColumns)) != nullptr;
    }
    // freeLscParam passes this number to freeMatrices, so it has to match the count the tables
    // above were made with.
    lscd->nModels = nModels;
    if (!ok) noteMemoryFailure();
    return checkMemoryError();
}

// The pointers are cleared after the release, so a second call, such as the one from freeRecord,
// finds only nulls and does nothing. nModels must still hold its value from allocLscParam.
void freeLscParam(LScoresData* lscd) {
    freeMatrix(lscd->tratioEst);
    freeMatrix(lscd->shapeEst);
    freeMatrix(lscd->pinvEst);
    freeMatrix(lscd->relRateEst);
    std::free(lscd->rateScalerEst);
    freeMatrices(lscd->rmatrixEst, lscd->nModels);
    freeMatrices(lscd->freqEst, lscd->nModels);
    freeMatrices(lscd->siteRateEst, lscd->nModels);
    lscd->tratioEst = lscd->shapeEst = lscd->pinvEst = lscd->relRateEst = nullptr;
    lscd->rateScalerEst = nullptr;
    lscd->rmatrixEst = lscd->freqEst = lscd->siteRateEst = nullptr;
}

namespace {
// Set by doLScoresCmd only while lscoresThreadProc runs. With null here, calcLScores still scores
// the trees but keeps no pattern likelihoods and writes nothing to the score file.
RunState* gRun = nullptr; // the run the scoring loop reports into
} // namespace

// Scores the trees in list order and raises *nScored after each finished one; the caller must have
// set it to 0. Returns 0 when all are done, 1 on failure, 2 on a stop by the user, or the nonzero
// result of the progress update. The record needs its tree numbers, scores array and model group
// beforehand.
int calcLScores(LScoresData* lscd, DataInfo* data, Tree* tree, uint32_t nTrees, uint32_t* nScored) {
    ModelGroup* group = lscd->modelGroup;
    // The topology tests also need site values. They ask for them by having scoreSubset allocate
    // siteLnL, so the presence of that table counts as a request.
    const bool wantSites = lscOpt.siteLikes || lscOpt.storeAsWts || lscd->siteLnL != nullptr;
    std::vector<double> lnL(group->nPatterns), siteL(group->nPatterns);
    for (uint32_t t = 0; t < nTrees; ++t) {
        getTree(nullptr, uint32_t(lscd->treeNumbers[t]), tree);
        // Remembered so that the failure branch can tell whether the scorer has already shown an
        // error; only a silent failure gets the general message.
        const uint64_t errorsBefore = errorsShownCount();
        const double L = gScorer(tree, group);
        if (getAbortedStatus() || !isScoreValid(L) || L >= kLScoreNotScored) {
            // A failure the scoring did not explain itself is named here.
            if (!getAbortedStatus() && errorsShownCount() == errorsBefore)
                errorMsg(0, "The likelihood of tree %d could not be computed: %s.", lscd->treeNumbers[t],
                         L >= kLScoreNotScored ? "the calculation ended without a score"
                         : L < 0.0             ? "the score is out of range (a site likelihood above 1)"
                                               : "the score is not a finite number");
            // The trees scored so far are no complete ranking, so with sorting they are dropped:
            // the count of 0 makes scoreSubset return at once instead of showing them. Without
            // sorting they remain reportable after a stop.
            if (lscd->sortByScore) *nScored = 0;
            forgetLastTreeOptimized();
            return getAbortedStatus() ? 2 : 1;
        }
        // The record holds kLScoreZeroLike as well as ordinary scores, so later readers of the
        // array must check for it, as scoreSubset does.
        lscd->scores[t] = L;
        // A tree of zero likelihood is a valid result and not a failure, but it has no site values
        // or estimates worth keeping, so everything inside this branch is skipped and the tree is
        // still counted below.
        if (L < kLScoreZeroLike) {
            saveParamEstimates(getMLRateScaler());
            if (wantSites) {
                // Each tree's rate-category shares have rows of their own.
                double** categ = lscd->categContrib != nullptr
                                     ? lscd->categContrib + size_t(t) * group->nPatterns
                                     : nullptr;
                // The rows of a tree start at its index times the pattern count: with 50 patterns
                // the tree at index 2 uses rows 100 to 149. Without the table, null is passed and
                // only the pattern likelihoods are computed.
                if (calcSiteLikelihoods(group, tree, siteL.data(), lnL.data(), categ) != 0) {
                    forgetLastTreeOptimized();
                    return 1;
                }
                // Each tree overwrites the weights of the one before, so with several trees the
                // weights left at the end come from the last one that reached this step.
                if (lscOpt.storeAsWts) storeSiteLikesAsWeights(data, group, siteL.data());
                // A pattern likelihood below 1e-300 is recorded as kLScoreZeroLike, because the
                // logarithm of a value that has sunk to zero is not finite.
                if (lscd->siteLnL != nullptr)
                    for (uint32_t p = 0; p < group->nPatterns; ++p)
                        lscd->siteLnL[t][p] = siteL[p] < 1e-300 ? kLScoreZeroLike : lnL[p];
                // The local vector ends with this function, so a copy goes to the run, from where
                // the score-file lines below take it.
                if (gRun != nullptr) gRun->siteL = siteL;
            }
            if (lscOpt.estSiteRates) {
                if (const int r = estimateSiteRates(group, tree, data); r != 0) {
                    forgetLastTreeOptimized();
                    return getAbortedStatus() ? 2 : 1;
                }
            }
            storeParamEstimatesForOutput(lscd, t);
        }
        *nScored = t + 1;
        // With site likelihoods the file is written tree by tree, while the pattern values of this
        // tree are at hand. That fixes the order of the file to the list order, even when the
        // display is sorted. Without them scoreSubset writes the lines later.
        if (lscOpt.siteLikes && gRun != nullptr && gRun->scoreFile != nullptr) {
            writeTreeScoreLine(lscd, t);
            writeSiteLikesToFile(lscd, data, gRun->siteL.data(), t);
        }
        // The tree is stored and counted before this update, so a stop noticed here keeps it among
        // the results. Short runs have no meter, and the progress pointer passed is then null.
        if (const int r = incrementProgressValue(lscd->progress); r != 0) return r;
    }
    return 0;
}

namespace {

// The rate categories whose shares of the site likelihoods are shown: the
// group's, and the invariable sites' first when the model has them.
void setCategorySlots(LScoresData* lscd, const ModelGroup* group) {
    // The slot exists when the first category model yields constant-site likelihoods. Four rate
    // categories with invariable sites give nCategories = 5, without them 4; with no group at all
    // it is 1.
    lscd->invarSlot = group != nullptr && group->clCatModel != nullptr &&
                      getConstLForSiteCateg(group->clCatModel[0], doingMLdistances()) != nullptr;
    lscd->nCategories = group != nullptr ? group->nClCats + (lscd->invarSlot ? 1 : 0) : 1;
}

// Scores the trees of one subset (or the data as they stand) and reports
// them.  stopped receives whether the user stopped after some trees.
int scoreSubset(LScoresData* lscd, RunState& run, bool* stopped) {
    // Runs in fixed phases: allocate the site tables, print the settings, score with calcLScores,
    // find the best and worst tree, show the table, write the file, run the topology tests. The
    // group is fetched anew each time, because initializeML has been run again for each subset.
    DataInfo* data = run.data;
    ModelGroup* group = getActiveMLGroup();
    lscd->modelGroup = group;
    if (const int r = checkFixedScoring(); r != 0) return r;
    myputs(lscd->subsetName != nullptr ? "" : "\nLikelihood scores of tree(s) in memory:\n");
    tableLine(INT_MAX, 0);
    // Every return between here and the matching indentOutput(-2) has to undo the indent itself,
    // or all later output stays shifted.
    indentOutput(2);
    // Subsets differ in their number of patterns, so tables of the previous subset cannot be
    // reused. The pointers must become null as well: calcLScores takes a non-null table as a wish
    // for site values.
    freeMatrix(lscd->siteLnL);
    lscd->siteLnL = nullptr;
    freeMatrix(lscd->categContrib);
    lscd->categContrib = nullptr;
    lscd->nPatterns = group->nPatterns;
    // runTests says that a test was asked for, runTestsOnTrees that there are also at least two
    // trees. The first stays true for a single tree so that the note at the end explains why no
    // test was done.
    bool runTests = !lscOpt.parsApprox && (lscOpt.KHTest != kKHTestNone || lscOpt.SHTest || lscOpt.AUTest);
    const bool runTestsOnTrees = runTests && lscd->nTrees > 1;
    if (lscOpt.siteLikes || runTestsOnTrees) {
        if ((lscd->siteLnL = allocMatrix(lscd->nTrees, group->nPatterns)) == nullptr) {
            indentOutput(-2);
            return 1;
        }
    }
    setCategorySlots(lscd, group);
    if (lscOpt.categLikes && lscOpt.siteLikes && lscd->nCategories > 1) {
        // One row for each pair of tree and pattern: 3 trees with 50 patterns need 150 rows, laid
        // out tree after tree as calcLScores expects.
        const uint32_t rows = lscd->nTrees * group->nPatterns;
        if ((lscd->categContrib = allocMatrix(rows, lscd->nCategories)) == nullptr) {
            indentOutput(-2);
            return 1;
        }
        // A likelihood contribution cannot be negative, so -1 marks cells that were never filled
        // and keeps them apart from a true zero.
        for (uint32_t p = 0; p < rows; ++p)
            for (uint32_t j = 0; j < lscd->nCategories; ++j)
                lscd->categContrib[p][j] = -1.0;
    }
    showMLSettings(false, nullptr);
    if (lscOpt.categLikes && (lscd->subsetName == nullptr || lscd->partition == nullptr)) {
        if (!lscOpt.siteLikes)
            myprintf(
                "\nNOTE: \bRate-category contributions are shown only when single-site likelihoods are also "
                "requested (SiteLikes=Yes)\n");
        else if (lscd->nCategories == 1)
            myprintf("\nNOTE: \bRate-category contributions are not output (current model has a single rate "
                     "category for each site)\n");
    }
    if (lscOpt.unconstr)
        myprintf("\nLikelihood score for unconstrained (multinomial) model = %s\n",
                 treeScoreToString(calcUnconstrLike(group->patterns->cpats), 0));
    lscd->nModelParams = (lscOpt.AIC || lscOpt.AICc || lscOpt.BIC) ? setModelParamCounts() : 0;
    indentOutput(-2);
    forceBlankLine();
    startGlobalTimer();
    uint32_t nScored = 0;
    int result = calcLScores(lscd, data, lscd->tree, lscd->nTrees, &nScored);
    // A stop after at least one tree still reports what was scored. The abort status is cleared so
    // that the output below is not cut short, and it is set again once the table is shown. The
    // tests are dropped, since they would cover only part of the list.
    if (result == 2 && nScored > 0) {
        setAbortedStatus(0);
        *stopped = true;
        runTests = false;
        result = 0;
    }
    if (result != 0) return result;

    // Smaller scores are better, so the best starts from kLScoreNotScored and the worst from 0.
    // Scores 1234, 1230 and 1240 give best 1230 at index 1 and worst 1240. The comparison is
    // strict, so the first of several equal trees is kept as best.
    lscd->zeroLikeFound = false;
    lscd->worstScore = 0.0;
    lscd->bestScore = kLScoreNotScored;
    lscd->bestTree = -1;
    const bool criteria = lscOpt.AIC || lscOpt.AICc || lscOpt.BIC;
    for (uint32_t t = 0; t < nScored; ++t) {
        const double s = lscd->scores[t];
        // Trees of zero likelihood take no part in best, worst or the criteria; if all trees are
        // like this, bestTree stays -1.
        if (s == kLScoreZeroLike) {
            lscd->zeroLikeFound = true;
            continue;
        }
        lscd->worstScore = std::max(lscd->worstScore, s);
        if (s < lscd->bestScore) {
            lscd->bestScore = s;
            lscd->bestTree = int32_t(t);
        }
        if (criteria) {
            // k: the free parameters of the models' families and, per model,
            // the edges of the tree; n: the characters behind the patterns.
            double k = double(lscd->nModelParams);
            // With a clock the node times are the free quantities, without it the branch lengths.
            // For nModelParams = 5 and one model, a tree with 7 edges gives k = 12 without a
            // clock; one with 4 internal nodes gives k = 9 with a clock.
            for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
                k += m->clock ? double(countInternalNodes(lscd->tree)) : double(countEdges(lscd->tree));
            const double n = group->patterns->totalCount;
            if (lscd->aic != nullptr) lscd->aic[t] = calcAIC(s, k);
            if (lscd->aicc != nullptr) lscd->aicc[t] = calcAICc(s, k, n);
            if (lscd->bic != nullptr) lscd->bic[t] = calcBIC(s, k, n);
        }
    }
    if (lscd->sortByScore || runTestsOnTrees) {
        std::free(lscd->order);
        lscd->order = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * std::max<uint32_t>(nScored, 1)));
        if (lscd->order == nullptr) return 1;
        for (uint32_t t = 0; t < nScored; ++t)
            lscd->order[t] = t;
        // Only the indices are sorted, while scores and treeNumbers keep the list order. Scores
        // 12, 10, 11 give the order 1, 2, 0. The stable sort leaves equal scores in the order of
        // the list.
        std::stable_sort(lscd->order, lscd->order + nScored,
                         [&](uint32_t a, uint32_t b) { return lscd->scores[a] < lscd->scores[b]; });
    }
    if (sfopt.displayOut && nScored > 0) {
        // With a partition the window stays, as the same meter goes on counting the trees of the
        // following subsets.
        if (lscd->partition == nullptr) hideProgressWindow(lscd->progress);
        if (showTreeScores(lscd, data, nScored, lscd->worstScore) != 0) return getAbortedStatus() ? 2 : 1;
    }
    forceBlankLine();
    showTimeUsed(nullptr, nullptr, 0, " to compute likelihoods", nullptr);
    // The status cleared earlier is set again, and the 2 returned ends the loop over the subsets
    // in lscoresThreadProc.
    if (*stopped) {
        setAbortedStatus(-1);
        myprintf("Calculation of likelihood scores canceled by user.\n");
        return 2;
    }
    // With site likelihoods calcLScores has already written these lines, and writing them here
    // would double them.
    if (run.scoreFile != nullptr && !lscOpt.siteLikes)
        for (uint32_t k = 0; k < nScored; ++k)
            writeTreeScoreLine(lscd, lscd->sortByScore ? lscd->order[k] : k);
    // The tests compare site log likelihoods between trees, which a tree of zero likelihood does
    // not have. Reaching skhTests takes two scored trees, so siteLnL and order were allocated
    // above under runTestsOnTrees.
    if (runTests) {
        if (lscd->zeroLikeFound) {
            myprintf(
                "\nNOTE: \bThe Kishino-Hasegawa test is not performed when one or more trees having zero "
                "likelihood is encountered.\n");
        } else if (nScored < 2) {
            myprintf("\nNote: Topology tests are not performed when only one tree is available.\n");
            forceBlankLine();
        } else {
            const int r = skhTests(lscd->tree, lscd->treeNumbers, lscd->scores, lscd->order, nScored,
                                   lscd->bestTree, lscd->bestScore, lscd->siteLnL, lscd->progress);
            if (r != 0) {
                std::free(lscd->order);
                lscd->order = nullptr;
                return r;
            }
        }
    }
    // The order belongs to this subset only. Clearing the pointer keeps the next subset and
    // freeRecord from releasing it a second time.
    std::free(lscd->order);
    lscd->order = nullptr;
    return 0;
}

// The parsimony-based approximations alone, tree by tree: the starting
// branch lengths, the gamma-shape estimates and, for nucleotides, the rate
// matrix.  The model's rate categories are replaced for the run by ncat
// gamma categories (the Yang-Kumar fit discretises into them).
int runParsApprox(LScoresData* lscd, RunState& run) {
    // Failures only set result, and the steps guarded by it are then skipped, so the cleanup at
    // the end is reached on every path. No scores are stored, so none of the score arrays of the
    // record are needed here.
    pushStatusText(false, "Calculating parsimony approximations for likelihood...");
    ModelGroup* group = lscd->modelGroup;
    Model* model = getModel0();
    Tree* tree = lscd->tree;
    int result = group == nullptr || model == nullptr ? 1 : 0;
    MLRateInfo* savedRates = model != nullptr ? model->rateInfo : nullptr;
    MLRateInfo* rates = nullptr;
    if (result == 0) {
        const uint32_t ncat = uint32_t(std::max(ml.ncat, 1));
        rates = createMLRateInfo(ncat, ncat, kRateGamma | (ml.repRate == 1 ? kRateMedian : 0u));
        if (rates == nullptr) result = 1;
    }
    if (result == 0 && getParsApprox(group) == nullptr && allocInitParsApprox(group, tree) != 0) result = 1;
    // Done only after the new rates and the approximation storage exist. From here on the model
    // points at rates owned by this function, so there must be no return before the original is
    // put back.
    if (result == 0) model->rateInfo = rates;
    // The criterion from before the command is asked, because doLScoresCmd has already switched
    // the current one to likelihood.
    if (result == 0 && criterionTraits(lscd->prevCriterion).parsimonySettingsScore) setNeedParsPrep(2);
    uint32_t listed = 0;
    int32_t* numbers = result == 0 ? createItemListFromSet(run.list, 1, &listed) : nullptr;
    if (result == 0 && numbers == nullptr) result = 1;
    for (uint32_t t = 0; t < listed && result == 0; ++t) {
        myprintf("\nTree number %d:\n", numbers[t]);
        getTree(nullptr, uint32_t(numbers[t]), tree);
        // Must come before calcParsApprox, which gets the same tree object; the trees in memory
        // may be rooted.
        holdTreeAtTip(tree);
        const int r = calcParsApprox(tree, group, true, true, false);
        // A stop by the user becomes 2 and any other failure 1. doLScoresCmd relies on the
        // difference: only a result of 1 can lead to its general failure message.
        if (r == 2 || getAbortedStatus()) {
            result = 2;
            break;
        }
        if (r != 0) {
            result = 1;
            break;
        }
        approxGammaShape(tree, group, model, true);
        if (getAbortedStatus()) {
            result = 2;
            break;
        }
        uint32_t n = 0;
        const double* pairs = getParsApproxPairCounts(group, &n);
        // The rate matrix step is written for four states, so pair counts of any other size are
        // left alone.
        if (n == 4 && pairs != nullptr) approxSubstPattern_Dna(model, pairs, true, nullptr);
    }
    std::free(numbers);
    if (model != nullptr && rates != nullptr) {
        // The model gets its own rates back before the temporary ones are destroyed; in the other
        // order it would briefly point at freed memory.
        model->rateInfo = savedRates;
        destroyMLRateInfo(rates);
    }
    popStatusText();
    return result;
}

// Prepares the record, then calls scoreSubset once for the data as they stand or once per
// partition subset, and finally restores the character status. The parsimony approximations branch
// off first and ignore any partition.
int lscoresThreadProc(LScoresData* lscd, RunState& run) {
    DataInfo* data = run.data;
    if (lscOpt.parsApprox) return runParsApprox(lscd, run);
    SetPtn* ptn = gLScoresPartition != nullptr ? getNexPtn(gLScoresPartition) : nullptr;
    lscd->partition = ptn;
    RBSet* savedExcluded = nullptr;
    // Copy of the exclusions as the user set them. It is the base for every subset and is put back
    // at the end, so the command leaves the included characters as it found them.
    if (ptn != nullptr && (savedExcluded = createExcludedCharsetCopy(data)) == nullptr) return 1;
    // These tables depend on models and trees but not on patterns, so they are made once and each
    // subset overwrites the values of the last.
    int result = allocLscParam(lscd, lscd->nModels, lscd->nTrees);
    uint32_t listed = 0;
    if (result == 0) {
        lscd->scores = static_cast<double*>(std::calloc(lscd->nTrees, sizeof(double)));
        lscd->treeNumbers = createItemListFromSet(run.list, 1, &listed);
        if (lscOpt.AIC) lscd->aic = static_cast<double*>(std::calloc(lscd->nTrees, sizeof(double)));
        if (lscOpt.AICc) lscd->aicc = static_cast<double*>(std::calloc(lscd->nTrees, sizeof(double)));
        if (lscOpt.BIC) lscd->bic = static_cast<double*>(std::calloc(lscd->nTrees, sizeof(double)));
        // A criterion array counts as missing only if that criterion was asked for; null otherwise
        // tells scoreSubset not to compute it.
        if (lscd->scores == nullptr || lscd->treeNumbers == nullptr || (lscOpt.AIC && lscd->aic == nullptr) ||
            (lscOpt.AICc && lscd->aicc == nullptr) || (lscOpt.BIC && lscd->bic == nullptr))
            result = 1;
    }
    pushStatusText(false, "Computing likelihood scores...");
    if (result == 0 && run.scoreFile != nullptr) {
        // The headings name the rate categories of the prepared run.
        setCategorySlots(lscd, getActiveMLGroup());
        result = scoreFileHeadings(lscd);
    }
    if (result == 0 && !sfopt.displayOut)
        myprintf("Output to main window suppressed (results sent only to file)\n");
    bool stopped = false;
    const uint32_t nSubsets = ptn != nullptr ? numPtnSubsets(ptn) : 1;
    for (uint32_t s = 0; s < nSubsets && result == 0; ++s) {
        if (ptn != nullptr) {
            // The previous subset left only its own characters included, so the user's status has
            // to return before the next subset is selected, or the selection would start from the
            // wrong characters.
            restoreExclusionStatus(savedExcluded, data);
            // A subset with no included characters is passed over without a message. The progress
            // maximum in doLScoresCmd counts only the nonempty subsets for the same reason.
            if (includeCharSubsetOnly(ptn, data, int32_t(s), savedExcluded) == 0) continue;
            // The order matters: the data must take in the new selection before initializeML sets
            // up the likelihood for it, and scoreSubset then reads the group that results.
            if ((result = afterCharInclusionChange(data)) != 0) break;
            if ((result = initializeML(true, false, false, false, lscd->tree)) != 0) break;
            lscd->subsetName = getPtnSubsetName(ptn, s);
            myprintf(
                "\nLikelihood scores of tree(s) in memory for subset '%s' of character partition '%s':\n",
                lscd->subsetName, gLScoresPartition->name);
        }
        result = scoreSubset(lscd, run, &stopped);
    }
    popStatusText();
    if (result == 0 && sfopt.saveToFile) {
        myprintf("\nTree scores (and parameter estimates) written to file: %.255s\n",
                 auxPathnameForDisplay(run.scoreFile, 255));
        if (lscOpt.siteLikes && lscd->sortByScore)
            myprintf("    Note: \bScores are not written to score-file in sorted order when single-site "
                     "likelihoods "
                     "are requested.\n");
    }
    // Runs after a failure or stop as well, since weights may have been overwritten by trees
    // scored before it.
    if (lscOpt.storeAsWts) afterWtsChange(nullptr, data);
    // Also reached when a subset failed or the user stopped, so the temporary selection never
    // outlives the command.
    if (ptn != nullptr) {
        restoreExclusionStatus(savedExcluded, data);
        afterCharInclusionChange(data);
        destroySet(savedExcluded);
    }
    forgetLastTreeOptimized();
    return result;
}

} // namespace

// Reads trees and options, opens the score file, prepares the data, builds the record and hands
// over to lscoresThreadProc. After the criterion is switched there is no early return: errors set
// result, later steps test it, and the release and restoring at the end run on every path. Returns
// 0 on success.
int doLScoresCmd() {
    const uint64_t errorsBefore = errorsShownCount();
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    const bool rooted = areTreesRooted(nullptr);
    // A rooted tree needs two taxa, an unrooted one three, before it has a shape that can be
    // scored.
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetScores];
    // Holds the earlier tree list, which is copied back if reading the trees or options fails, so
    // a mistyped command does not change the list for later ones.
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r < 0 ? 1 : r;
    char savedName[kScoreFileNameSize];
    if (initScoreFilename(savedName) != 0) {
        destroySet(kept);
        return 1;
    }
    // The earlier criterion is kept for two uses: it is set again at the end, and runParsApprox
    // consults it through the record.
    const int previousCriterion = setOptimalityCriterion(kCriterionLikelihood, false);
    setBusyMode(1);
    // These settings are reset for every command and do not carry over from the last; other fields
    // of lscOpt are not touched here.
    gSortTreesByScore = false;
    lscOpt.parsApprox = false;
    gAppendToFile = false;
    gReplaceFile = false;
    sfopt.saveToFile = false;
    sfopt.displayOut = true;
    gLScoresPartition = nullptr;
    int result = 0;
    // Chosen from a menu, the dialog sets the trees and the options; typed,
    // they are read.
    const bool menu = inMenuMode() != 0;
    if (menu) sfopt.name[0] = '\0';
    const int dialog = menu ? frontEnd().commandDialog(kListLScores) : kNoCommandDialog;
    if (dialog == kNoCommandDialog && getTreeList(*listVar, true, false) != 0) {
        result = 1;
    } else {
        // Emptied before the options are read, so that a name found afterwards must come from this
        // command. That is what turns on writing to a file; otherwise the default name is put
        // back.
        if (dialog == kNoCommandDialog) sfopt.name[0] = '\0';
        if (dialog != kNoCommandDialog
                ? dialog != 0
                : getCmdParams(countModels() == 1 ? kListLScoresOneModel : kListLScores, nullptr, nullptr) <=
                      0)
            result = 1;
        sfopt.saveToFile = sfopt.name[0] != '\0';
        if (!sfopt.saveToFile) strcpy_n(sfopt.name, savedName, sizeof sfopt.name);
    }
    if (result != 0 && kept != nullptr) copySet(kept, *listVar);
    // With neither display nor file the scores would go nowhere, so this is refused before any
    // computing. The parsimony approximations print directly and are exempt.
    if (result == 0 && !lscOpt.parsApprox && !sfopt.displayOut && !sfopt.saveToFile)
        result = errorMsg(920, kMsg920);
    RunState run{data, nullptr, *listVar, {}};
    if (result == 0 && sfopt.saveToFile) {
        run.scoreFile = openAuxOutStream(sfopt.name, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile);
        if (run.scoreFile == nullptr)
            result = 1;
        else
            sfopt.stream = run.scoreFile->stream;
    }
    if (result == 0 && ml.clock && !rooted)
        result = errorMsg(851, "Clock assumption requires rooted trees.\tYou must either turn off the clock "
                               "assumption or root the trees using the \"RootTrees\" command.");
    if (result == 0 && checkUserBranchLens() != 0) result = 2;
    Tree* tree = nullptr;
    LScoresData* lscd = nullptr;
    if (result == 0) {
        if (Model* def = getDefaultModel(); def != nullptr)
            applyCurrentSettingsToModel(def, data, data->dataType == INT32_MAX ? 1 : data->dataType);
        // Zeroed, so that freeRecord can release the record at whatever stage the command ends.
        lscd = static_cast<LScoresData*>(std::calloc(1, sizeof(LScoresData)));
        tree = createTreeN(data->nActive, data->ntax, 0);
        if (lscd == nullptr || tree == nullptr) {
            result = 1;
        } else if (prepareData(kCriterionLikelihood, 0, false) != 0) {
            myprintf("\nCalculation of likelihood scores abandoned.\n");
            result = 1;
        } else {
            result = initializeML(false, false, false, false, tree);
        }
    }
    if (result == 0) {
        g_lscd = lscd;
        lscd->tree = tree;
        lscd->modelGroup = getActiveMLGroup();
        lscd->prevCriterion = previousCriterion;
        lscd->nTrees = getSetSize(*listVar);
        lscd->nModels = numActiveModels();
        lscd->sortByScore = gSortTreesByScore;
        int maximum = int(lscd->nTrees);
        // The meter counts one step per tree and nonempty subset. Four trees alone give 4 and no
        // meter, while four trees over three nonempty subsets give 12 and open one.
        if (gLScoresPartition != nullptr) {
            uint32_t nonEmpty = 0;
            countIncludedCharsInPtn(getNexPtn(gLScoresPartition), data, &nonEmpty);
            maximum *= int(std::max<uint32_t>(nonEmpty, 1));
        }
        // A few trees are scored before a meter would tell anything; the
        // user's stop is then seen after each tree.
        if (maximum >= kMeterMinTrees)
            lscd->progress = createProgressWindow(maximum, kProgressShowNow, "Computing likelihood scores");
        if (maximum >= kMeterMinTrees && lscd->progress == nullptr) {
            result = 1;
        } else {
            setActiveAuxOut(run.scoreFile);
            // Points at a local variable, so it must be cleared again as soon as the run returns.
            gRun = &run;
            setLongOperationStatus(-2);
            result = lscoresThreadProc(lscd, run);
            setLongOperationStatus(0);
            gRun = nullptr;
            destroyProgressWindow(lscd->progress);
        }
    }
    if (run.scoreFile != nullptr) {
        // Cleared before the file is closed, so that the shared settings never hold a stream that
        // is gone.
        sfopt.stream = nullptr;
        result |= closeAuxOutStream(run.scoreFile) != 0 ? 1 : 0;
    }
    if (tree != nullptr) {
        // The tree's arrays go back to the pool before the tree goes.
        if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
            resetCLAs(group, tree, true);
        destroyTree(tree, 0);
    }
    // The record still holds a pointer to the destroyed tree, but freeRecord does not follow it.
    freeRecord(lscd);
    g_lscd = nullptr;
    destroySet(kept);
    // A name given with this command does not carry over to the next.
    strcpy_n(sfopt.name, savedName, sizeof sfopt.name);
    clearStatusText();
    setBusyMode(0);
    setOptimalityCriterion(previousCriterion, false);
    // Every failure but a stop by the user (or a dialog cancelled) says why.
    if (result == 1 && getAbortedStatus() == 0 && dialog != 1 && dialog != -1 &&
        errorsShownCount() == errorsBefore)
        errorMsg(0, "Likelihood scores could not be computed.");
    return result;
}
