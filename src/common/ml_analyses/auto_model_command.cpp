// The AutoModel command: every candidate model fitted on each tree of the
// list, the criteria tables, the summary over trees, and the LSet command of
// the chosen model printed and (for the criterion named by `lset`) applied.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "zek/base/int_set.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "zek/io/front_end.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Runs model selection on trees in memory, prints the winning model for each criterion and can
// apply one of them. The command checks the data and trees, reads the options, then gathers tree
// numbers and an evaluation record in one run object, which it hands to a worker on the output
// thread. The worker prepares the data once, fits the candidates tree by tree, and finishes with a
// summary and the LSet commands. The fits overwrite the shared likelihood settings, so the command
// saves them beforehand and puts them back unless a model was applied.
KeptOptionText gAutoModelTrees{"1", "1"};

namespace {

constexpr int kMeterMinFits = 100;

struct AutoModelRun {
    EvalModData* emd;
    std::vector<int> treeNumbers;
    // Slot whose best model is written into the settings at the end; -1 when no criterion was
    // named, and then nothing is applied.
    int lsetSlot;
};

// The result gates each later stage, so after an error or a stop only the time line and the
// restoring of the two flags still run.
int autoModelThreadProc(void* arg) {
    AutoModelRun* run = static_cast<AutoModelRun*>(arg);
    EvalModData* emd = run->emd;
    const bool savedUserBrLens = ml.userBrLens;
    const bool savedEstRateScaler = ml.estRateScaler;
    // Both flags are cleared so that values left on by the user do not enter the fits. They are
    // put back at the end of this function because the command skips its own restore when a model
    // is applied.
    ml.userBrLens = false;
    ml.estRateScaler = false;
    startGlobalTimer();
    invalidateMLprep();
    int result = prepareData(kCriterionLikelihood, 0, false);
    if (result == 0) {
        emd->nSites = double(countIncludedChars(emd->data, 0));
        // The best over the trees starts at the largest double, so that a lower value from the
        // first tree can replace it.
        for (int s = 0; s < emd->nSlots; ++s)
            emd->bestValue[s] = DBL_MAX;
        for (size_t t = 0; t < run->treeNumbers.size() && result == 0; ++t) {
            getTree(nullptr, uint32_t(run->treeNumbers[t]), emd->tree);
            myprintf("\nEvaluating models for tree %d:\n", run->treeNumbers[t]);
            // Each tree is evaluated on row 0, which is why the command asks for a record with a
            // single row.
            result = evaluateEvalModData(emd, int(t), 0, emd->nSites, autoMod.showModelScores, true);
        }
    }
    if (result == 0 && run->treeNumbers.size() > 1) result = showSummaryOverTrees(emd, run->treeNumbers);
    if (result == 0) {
        // The applied criterion comes last, so no other slot is handled after its model has been
        // written into the settings.
        for (int s = 0; s < emd->nSlots; ++s)
            if (s != run->lsetSlot) showLSetCmd(emd, s, false);
        if (run->lsetSlot >= 0) showLSetCmd(emd, run->lsetSlot, true);
    }
    forceBlankLine();
    showTimeUsed(nullptr, nullptr, 0, " for model selection", nullptr);
    ml.userBrLens = savedUserBrLens;
    ml.estRateScaler = savedEstRateScaler;
    return result;
}

} // namespace

int doAutoModelCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || numTreesInMainBuffer(data) == 0) return noTreeForModelSelection();
    if (requireCharData(data) != 0) return 1;
    if (ml.mpartition != nullptr) {
        errorMsg(0,
                 "Automated model selection is currently limited to unpartitioned models, but a model "
                 "partition is now in effect.\tNote that automated partitioning (Autopartition command) also "
                 "does model selection.  You can issue the command '%s %s=none' to turn off model "
                 "partitioning.",
                 "LSet", optionName(kListLikelihoodSettings, &ml.mpartition));
        return 1;
    }
    // The candidates are nucleotide models.
    if (!isDataTypeNucleotide(data->dataType))
        return errorMsg(0, "Automated model selection is available only for nucleotide data.");
    const bool rooted = areTreesRooted(nullptr);
    if (checkMinTaxa(rooted ? 2 : 3, "Automated model-selection for ",
                     rooted ? "rooted tree(s) " : "unrooted tree(s) ") != 0)
        return 1;
    KeptOptionText previous = gAutoModelTrees;
    // Chosen from a menu, the dialog sets the options; typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListAutoModel) : kNoCommandDialog;
    // The two tests point opposite ways: the dialog reports success with 0, while the command
    // reader must return more than 0 to go on.
    if (dialog != kNoCommandDialog ? dialog != 0 : getCmdParams(kListAutoModel, nullptr, nullptr) <= 0) {
        gAutoModelTrees = previous;
        return 1;
    }
    RBSet* trees = nullptr;
    if (initTreeListSet(&trees, nullptr, false) != 0) return 1;
    // The factory list is the first tree that the tree filter lets through.
    if (std::strcmp(gAutoModelTrees.text, "1") != 0) {
        if (readTreeListFromText(gAutoModelTrees.text, trees) != 0) {
            destroySet(trees);
            gAutoModelTrees = previous;
            return 1;
        }
    }
    AutoModelRun run{nullptr, {}, -1};
    uint32_t listed = 0;
    int32_t* numbers = createItemListFromSet(trees, 1, &listed);
    for (uint32_t t = 0; t < listed; ++t)
        run.treeNumbers.push_back(numbers[t]);
    std::free(numbers);
    destroySet(trees);
    if (run.treeNumbers.empty()) return noTreeForModelSelection();

    // lset: 0 none, then the criterion codes from 1.
    const int lsetCriterion = autoMod.lset == 0 ? kXicNone : autoMod.lset - 1;
    // An lset of 3 becomes code 2 (BIC), and that criterion gets a slot even when its own flag is
    // off.
    EvalModData* emd =
        createEvalModData(autoMod.modelset, autoMod.AIC, autoMod.AICc, autoMod.BIC, autoMod.DT, lsetCriterion,
                          int(run.treeNumbers.size()), 1, autoMod.stateFreq == 0);
    if (emd == nullptr) return 1;
    emd->penTopology = autoMod.penTopology;
    emd->showParamEst = autoMod.showParamEst;
    run.emd = emd;
    // Slots are packed over the criteria in use, so code and slot can differ: with only BIC and DT
    // on, BIC (code 2) sits in slot 0.
    for (int s = 0; s < emd->nSlots; ++s)
        if (emd->code[s] == lsetCriterion) run.lsetSlot = s;
    // This must come before the worker starts, because the fits write candidate models into the
    // same settings.
    SavedModelSettings* saved = saveModelSettings();
    const int previousCriterion = getOptimalityCriterion();
    setBusyMode(1);
    setOptimalityCriterion(kCriterionLikelihood, false);
    // The rows of the candidate table show the progress; without them a
    // meter is shown for runs long enough to need one (the console meter
    // starts after a second, which would make short runs print alike
    // output differently).
    const int fits = int(run.treeNumbers.size()) * emd->nCand;
    // One tree with 22 schemes and 4 rate variants makes 88 fits and shows no meter; two such
    // trees make 176 and do.
    if (!autoMod.showModelScores && fits >= kMeterMinFits)
        emd->progress = createProgressWindow(fits, 0, "Automated model selection");
    pushStatusText(false, "Doing automated model selection...");
    setLongOperationStatus(-2);
    int result = runOutputThread(autoModelThreadProc, &run);
    setLongOperationStatus(0);
    // The settings stay as the worker left them only when the run succeeded and had a slot to
    // apply.
    if (result != 0 || run.lsetSlot < 0) restoreModelSettings(saved);
    destroyProgressWindow(emd->progress);
    destroySaveModelObject(saved);
    destroyEvalModData(emd);
    clearStatusText();
    setOptimalityCriterion(previousCriterion, false);
    // The likelihood storage is released if the criterion now back in force is not a likelihood
    // one.
    if (!criterionTraits(previousCriterion).likelihoodRun) disposeML(false, true);
    invalidateMLprep();
    setBusyMode(0);
    return result;
}
