// The LScores command: the likelihood of the trees in memory under the
// current model.  The trees are scored with their own branch lengths
// (`userBrLens`) or with optimised branch lengths, every model parameter
// fixed; parameter optimisation joins when its optimiser exists.
#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/site_patterns.h"
#include "src/common/exchange/score_file_settings.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_services.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

struct TreeScore {
    int32_t number; // tree number (from 1)
    double score;   // -lnL; kLScoreZeroLike for zero likelihood
    // Filled in by lscoresRun when at least one criterion is asked for and the likelihood is not
    // zero; 0 otherwise.
    double aic, aicc, bic;
};

// An unrooted tree held at a tip, as the evaluation reads it; the two
// edges at a rooted tree's base become one (the likelihood of a reversible
// model does not depend on the root).
void holdTreeAtTip(Tree* tree) {
    TreeNode* r = tree->root;
    // A root inside the tips array is already a tip, and a tree without a root has nothing to
    // change.
    if (r == nullptr || (r >= tree->tips && r < tree->tips + tree->nTips)) return;
    derootTree(tree, nullptr, 1);
    // Derooting alters the links between nodes, so the traversal order has to be made again before
    // an evaluation walks the tree.
    setTraversalSeq(tree);
}

// What the scoring of fixed trees cannot do yet: optimise.  0, or 1 after
// the message.
int checkFixedScoring() {
    const ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->kernelTable == nullptr)
        return errorMsg(0,
                        "Likelihoods of models conditioned on character variability cannot be computed yet.");
    if (estimatingMLParms())
        return errorMsg(
            0, "Estimation of model parameters is not available yet.\tFix every model parameter (e.g. "
               "'lset tratio=2 shape=0.5 pinvar=0.2 rmatrix=(1 2 1 1 2);' and base frequencies that are "
               "not estimated).");
    return 0;
}

// Prints one right-aligned cell. Scores from kLScoreZeroLike upwards are markers, not numbers, and
// appear as a word.
void scoreCell(double score, int digits, int width, int decimals) {
    char text[64];
    if (score >= kLScoreZeroLike)
        std::strcpy(text, "Infinite");
    else
        formatRealValueForOutput(score, digits, width, 1, decimals, 0, text, sizeof text);
    myprintf("%*s", width, text);
}

// The table of scores: blocks of as many tree columns as fit the line.
void showTreeScores(const std::vector<TreeScore>& rows, double worst) {
    pushStatusText(false, "Outputting likelihood scores...");
    const int labelWidth = 6;
    int digits = 0, decimals = 0;
    setLscoreDigits(&digits, &decimals);
    // The column width follows the longest score: a measured 14 characters gives 16 with the gap,
    // while 9 gives the minimum of 12. At least one column goes into a block even on a narrow
    // line, or the loop below would not advance.
    const int measured = formatRealValueForOutput(worst, digits, 0, 1, decimals, 0, nullptr, 0);
    const int columnWidth = std::max(12, measured + 2);
    const int perBlock = std::max(1, maxOutputColumns(columnWidth, labelWidth, nullptr));
    // With seven trees and three columns to a block, the blocks hold trees 0 to 2, 3 to 5 and 6.
    for (size_t first = 0; first < rows.size(); first += size_t(perBlock)) {
        const size_t last = std::min(rows.size(), first + size_t(perBlock));
        myprintf("\n%-*s", labelWidth, "Tree");
        for (size_t i = first; i < last; ++i)
            myprintf("%*d", columnWidth, rows[i].number);
        myprintf("\n");
        tableLine(labelWidth + columnWidth * int(last - first), 0);
        myprintf("%-*s", labelWidth, "-ln L");
        for (size_t i = first; i < last; ++i)
            scoreCell(rows[i].score, digits, columnWidth, decimals);
        myprintf("\n");
        // Each entry pairs an option's switch with a pointer to the TreeScore member it shows, so
        // that one loop prints whichever criteria are on.
        const struct {
            bool on;
            const char* label;
            double TreeScore::*value;
        } criteria[3] = {{lscOpt.AIC, "AIC", &TreeScore::aic},
                         {lscOpt.AICc, "AICc", &TreeScore::aicc},
                         {lscOpt.BIC, "BIC", &TreeScore::bic}};
        for (const auto& c : criteria) {
            if (!c.on) continue;
            myprintf("%-*s", labelWidth, c.label);
            for (size_t i = first; i < last; ++i)
                scoreCell(rows[i].*(c.value), digits, columnWidth, decimals);
            myprintf("\n");
        }
    }
    popStatusText();
}

// Scores the listed trees one after another in a single work tree and prints the table at the end.
// Returns 0, 1 after a failure or 2 when the user cancels; rows finished before a stop are still
// printed.
int lscoresRun(DataInfo* data, RBSet* list) {
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = initializeML(false, false, false, false, tree);
    if (result == 0) result = checkFixedScoring();
    // Nothing has been printed or timed yet, so the work tree is all there is to give back here.
    if (result != 0) {
        destroyTree(tree, 0);
        return result;
    }
    ModelGroup* group = getActiveMLGroup();
    myprintf("\nLikelihood scores of tree(s) in memory:\n");
    tableLine(INT_MAX, 0);
    indentOutput(2);
    showMLSettings(false, nullptr);
    indentOutput(-2);
    forceBlankLine();
    startGlobalTimer();
    pushStatusText(false, "Computing likelihood scores...");
    std::vector<TreeScore> rows;
    const uint32_t nTrees = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < nTrees && result == 0; ++i) {
        // The set counts trees from 0, while getTree and the printed number count from 1.
        if (!isItemInSet(list, i)) continue;
        getTree(nullptr, i + 1, tree);
        double score;
        // Fixed lengths are evaluated as they stand, which needs the tree held at a tip; the other
        // path goes through calcTreeLikelihood, which scores with optimised branch lengths.
        if (usingFixedMLBranchLengths()) {
            holdTreeAtTip(tree);
            score = scoreTreeFixedLengths(tree, group);
        } else {
            score = calcTreeLikelihood(tree, kLScoreNotScored);
        }
        TreeScore row{int32_t(i + 1), score, 0.0, 0.0, 0.0};
        if (getAbortedStatus() && confirmAbortRequest()) result = 2;
        if (row.score >= kLScoreNotScored) result = 1;
        // Leaves before the row is stored, so a score cut short by the user does not reach the
        // table.
        if (result != 0) break;
        if (row.score < kLScoreZeroLike && (lscOpt.AIC || lscOpt.AICc || lscOpt.BIC)) {
            // k: the free parameters of the models' families and, per model,
            // the edges of the tree; n: the characters behind the patterns.
            const double k = double(setModelParamCounts()) + double(numActiveModels()) * countEdges(tree);
            const double n = group->patterns->totalCount;
            row.aic = calcAIC(row.score, k);
            row.aicc = calcAICc(row.score, k, n);
            row.bic = calcBIC(row.score, k, n);
        }
        rows.push_back(row);
    }
    popStatusText();
    if (!rows.empty() && sfopt.displayOut) {
        // Markers for zero likelihood are left out of the maximum, because they are printed as a
        // word and would stretch each column to the width of a huge number.
        double worst = 0.0;
        for (const TreeScore& r : rows)
            if (r.score < kLScoreZeroLike) worst = std::max(worst, r.score);
        showTreeScores(rows, worst);
        forceBlankLine();
        showTimeUsed(nullptr, nullptr, 0, " to compute likelihoods", nullptr);
    }
    if (result == 2) myprintf("Calculation of likelihood scores canceled by user.\n");
    forgetLastTreeOptimized();
    // The tree's arrays go back to the pool before the tree goes.
    resetCLAs(group, tree, true);
    destroyTree(tree, 0);
    return result;
}

} // namespace

// Runs the command in a fixed order: tree list, options, checks, data preparation, scoring. Once
// the criterion has been switched to likelihood, control passes through the clean-up at the end
// whatever the result, so new steps should set result and not return.
int doLScoresCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    // A rooted tree is possible from two taxa, an unrooted one from three.
    const bool rooted = areTreesRooted(nullptr);
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetScores];
    RBSet* kept = nullptr;
    // A negative result is passed on as the plain error code 1. kept receives the set that is put
    // back if parsing fails.
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r < 0 ? 1 : r;
    const int previousCriterion = setOptimalityCriterion(kCriterionLikelihood, false);
    setBusyMode(1);
    // These settings hold for one command: they are reset here, before getCmdParams reads what was
    // typed.
    lscOpt.parsApprox = false;
    gSortTreesByScore = false;
    gReplaceFile = false;
    gAppendToFile = false;
    sfopt.displayOut = true;
    int result = 0;
    // The tree list comes before the options on the command line, and the options are not read
    // when the list fails.
    if (getTreeList(*listVar, true, false) != 0 ||
        getCmdParams(countModels() == 1 ? kListLScoresOneModel : kListLScores, nullptr, nullptr) <= 0) {
        if (kept != nullptr) copySet(kept, *listVar);
        result = 1;
    }
    if (result == 0 && !sfopt.displayOut) result = errorMsg(920, kMsg920);
    if (result == 0 && checkUserBranchLens() != 0) result = 2;
    if (result == 0) {
        // The default model takes up the current settings before prepareData runs, so the
        // preparation works with what this command just set.
        if (Model* def = getDefaultModel(); def != nullptr)
            applyCurrentSettingsToModel(def, data, data->dataType == INT32_MAX ? 1 : data->dataType);
        if (prepareData(kCriterionLikelihood, 0, false) != 0) {
            myprintf("\nCalculation of likelihood scores abandoned.\n");
            result = 1;
        }
    }
    if (result == 0) result = lscoresRun(data, *listVar);
    // From here on success and failure share the same path, which ends with the previous criterion
    // in force again.
    destroySet(kept);
    setBusyMode(0);
    setOptimalityCriterion(previousCriterion, false);
    return result;
}
