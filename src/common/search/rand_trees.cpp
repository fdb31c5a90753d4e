#include "src/common/search/rand_trees.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/search/freq_dist.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/sort_trees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/io/front_end.h"
#include "zek/io/user_activity.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

struct EvalRun {
    DataInfo* data;
    FreqDist* tally;
    AuxOut* scoreFile;
    ProgData* progress;
    bool rooted;
    const CriterionEngine* engine; // the criterion the trees are scored under
};

// The score of the random tree under the criterion of the run: 0, or 1
// after a reported error.
int scoreRandomTree(EvalRun* run, Tree* tree, uint32_t number, double* score) {
    const int r = run->engine->scoreOneTree(run->data, tree, run->rooted, score);
    if (r >= 0) return r;
    char name[32];
    std::snprintf(name, sizeof name, "random tree %u", number);
    return errorMsg(0, run->engine->scoreFailure, name);
}

int32_t evalRandThreadProc(void* arg) {
    auto* run = static_cast<EvalRun*>(arg);
    startGlobalTimer();
    RNGSeed seed = evalRand.seed;
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 0x7FFFFFFE);
    RNGState rng = initRNG(seed);
    const uint32_t n = run->data->nActive;
    Tree* tree = createTreeN(n, run->data->ntax, 0);
    if (tree == nullptr) return 1;
    uint32_t done = 0;
    int result = 0;
    // With constraints enforced only admissible trees are sampled: compatible
    // ones branch by branch, incompatible ones (converse) by drawing whole
    // trees again.
    const ConstraintDef* def = srch.enforce ? getActiveConstraint() : nullptr;
    const bool converse = def != nullptr && srch.converse;
    TreeCondition compatible;
    compatible.admits = [def, data = run->data](const Tree* t, bool) {
        return treeSatisfiesConstraint(t, data, def, false);
    };
    const TreeCondition* condition = def != nullptr && !converse ? &compatible : nullptr;
    while (done < evalRand.nreps) {
        if (makeRandomEqProbTree(tree, n, run->rooted, &rng, condition) != 0) break;
        if (converse && treeSatisfiesConstraint(tree, run->data, def, false)) {
            if (getAbortedStatus() != 0) break;
            continue;
        }
        setTraversalSeq(tree);
        double score = 0;
        if (scoreRandomTree(run, tree, done + 1, &score) != 0) {
            result = 1;
            break;
        }
        if (getAbortedStatus() != 0) break;
        if (updateFreqDistData(run->tally, score) != 0) {
            result = 1;
            break;
        }
        done++;
        if (run->scoreFile != nullptr) auxPrintf("%u\t%s\n", done, treeScoreToString(score, 0));
        if (run->progress != nullptr ? setProgressValue(run->progress, int(done)) == kProgressStop
                                     : getAbortedStatus() != 0)
            break;
    }
    destroyTree(tree, 0);
    if (result != 0) return result;
    if (run->progress != nullptr) hideProgressWindow(run->progress);
    forceBlankLine();
    if (done < evalRand.nreps) myprintf("  Evaluation aborted after %d %s\n", int(done), tree_(done));
    showTimeUsed(nullptr, nullptr, 0, " for tree-score evaluation", nullptr);
    if (run->scoreFile != nullptr)
        myprintf("\nTree scores written to file: %s\n", auxPathnameForDisplay(run->scoreFile, 255));
    char title[128];
    std::snprintf(title, sizeof title,
                  "\nFrequency distribution of %s of %d random trees:", run->engine->scoresWord, int(done));
    return showFreqDist(run->tally, title, true);
}

} // namespace

int randTreesCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) {
        // From a menu the front end says what is missing.
        if (inMenuMode()) frontEnd().commandDialog(kListRandTrees);
        return 1;
    }
    sfopt.name[0] = '\0';
    fdopt.fdFile[0] = '\0';
    fdopt.saveToFile = false;
    gReplaceFile = false;
    // Chosen from a menu, the dialog sets the options (and the files it ticks).
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListRandTrees) : kNoCommandDialog;
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) return 1;
    } else if (getCmdParams(kListRandTrees, nullptr, nullptr) <= 0) {
        return 1;
    }
    const CriterionEngine& engine = currentEngine();
    if (!engine.available) return errorMsg(0, kMsgScoresNotAvailable);
    // Scores without a known integer range (distance fits) are real values;
    // parsimony scores are real under fit, profile or fractional weights.
    const bool realScores = !engine.integerScoreRange || areScoresFlt() || pars.realValued;
    if ((realScores || evalRand.fdType == kFdHistogram) && fdopt.fdClasses < 2) return errorMsg(539, kMsg539);
    // Trees are rooted at the ancestor when the criterion admits one and it
    // is included, or when the data need it (directed characters).
    const bool withAncestor = engine.ancestorRoots && srch.includeAnc;
    const bool rooted = withAncestor || criterionSpecifiesRootedTrees();
    if (data->nActive < (rooted ? 3u : 4u))
        return errorMsg(
            606,
            "Random-tree evaluation is not allowed when there are fewer than %u nondeleted taxa.\tIf "
            "you want to do this, you will have to include additional taxa in the analysis.",
            rooted ? 3u : 4u);
    if (engine.checkRootedness(rooted) != 0) return 1;
    const bool writeFd = fdopt.fdFile[0] != '\0';
    const bool writeScores = sfopt.name[0] != '\0';
    if (engine.prepareTreeScores(data, rooted) != 0) return 1;
    // What the preparation made is freed on every way out.
    struct EndScores {
        const CriterionEngine& engine;
        ~EndScores() {
            if (engine.endTreeScores != nullptr) engine.endTreeScores();
        }
    } endScores{engine};
    // The tally is made before anything is printed or opened, so that a
    // number of trees whose scores cannot be held is refused plainly.
    // Distance fits are real values of unknown range: every value is kept and
    // the classes follow the smallest and largest found.  Parsimony scores
    // lie within the length bounds of the characters.
    int32_t lowest = 0;
    int32_t highest = 0;
    if (engine.integerScoreRange) {
        const ParsData* pd = data->parsData;
        lowest = int32_t(std::floor(pd->sumMinSteps));
        highest = int32_t(std::floor(pd->sumMaxSteps + 0.5));
    }
    FreqDist* tally = !realScores && evalRand.fdType == kFdBarChart
                          ? createBarChart(lowest, highest)
                          : createHistogram(evalRand.nreps, realScores, lowest, highest, fdopt.fdClasses);
    if (tally == nullptr) return 1;
    AuxOut* scoreFile = nullptr;
    AuxOut* previous = nullptr;
    if (writeScores) {
        scoreFile = openAuxOutStream(sfopt.name, replaceChoice(&gReplaceFile), false);
        if (scoreFile == nullptr) {
            destroyHistogram(tally);
            return 1;
        }
        previous = setActiveAuxOut(scoreFile);
    }
    fdopt.saveToFile = writeFd;
    if (writeFd && openFreqDistFile(replaceChoice(&gReplaceFile)) != 0) {
        fdopt.saveToFile = false;
        if (scoreFile != nullptr) {
            setActiveAuxOut(previous);
            closeAuxOutStream(scoreFile);
        }
        destroyHistogram(tally);
        return 1;
    }
    myprintf("\nEvaluating %u trees sampled equiprobably from the set of all possible trees\n\n",
             evalRand.nreps);
    indentOutput(2);
    if (withAncestor) myprintf("Ancestor \"%s\" included in analysis\n", getCurrentAncStatesName());
    myprintf("Trees are %s\n", rooted ? "rooted" : "unrooted");
    RNGSeed seed = evalRand.seed;
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 0x7FFFFFFE);
    evalRand.seed = seed;
    myprintf("Starting seed = %s\n", seedString(seed));
    engine.showScoringHeading();
    indentOutput(-2);
    ProgData* progress = createProgressForWork(int(evalRand.nreps), "Evaluating random trees");
    EvalRun run{data, tally, scoreFile, progress, rooted, &engine};
    int result = runSecondaryThread(evalRandThreadProc, &run);
    destroyProgressWindow(progress);
    if (scoreFile != nullptr) {
        setActiveAuxOut(previous);
        if (closeAuxOutStream(scoreFile) != 0) result = 1;
    }
    closeFreqDistFile();
    fdopt.saveToFile = false;
    destroyHistogram(tally);
    return result;
}
