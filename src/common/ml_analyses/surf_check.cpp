// The SurfCheck command: one tree's likelihood optimised many times from
// random starting branch lengths, with a line per replicate, a summary of the
// best and worst optima and, on request, a file with the distinct optima and
// how often each was reached.
#include "src/common/ml_analyses/surf_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/lscores.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_status.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// The true tree's nodes below its root, in traversal order.
std::vector<const TreeNode*> trueTreeNodes(Tree* tree) {
    std::vector<const TreeNode*> nodes;
    // A null or empty tree gives an empty list, so the heading and the line prefix then simply
    // have no node columns.
    if (tree == nullptr || tree->root == nullptr) return nodes;
    // The `next` chain is only meaningful while the traversal sequence is valid, so it is rebuilt
    // here first; this can change the tree passed in.
    if (!(tree->flags & TREE_SEQ_VALID)) setTraversalSeq(tree);
    for (const TreeNode* v = tree->root->next; v != nullptr; v = v->next)
        nodes.push_back(v);
    return nodes;
}

} // namespace

// Builds the heading used within simulations. The node columns come from `trueTreeNodes`, as do
// the branch lengths in `surfCheckSimLinePrefix`, so both must keep using that order or lengths
// end up under the wrong node. Tips show their taxon label, internal nodes "node" plus their
// number.
std::string surfCheckSimHeading(Tree* trueTree, const DataInfo* data) {
    std::string line = "simRep";
    char cell[64];
    for (const TreeNode* v : trueTreeNodes(trueTree)) {
        line += '\t';
        if (v->firstChild == nullptr) {
            line += getTaxLabelFxn() != nullptr || data == nullptr ? taxLabelForTip(data, v)
                                                                   : getTaxLabel(data, v->number);
        } else {
            std::snprintf(cell, sizeof cell, "node%d", int(nodeNum(trueTree, v)));
            line += cell;
        }
    }
    return line + "\ttree\tseed\t-lnL\ttimes found\n";
}

// Turns a generator state into a seed from which a later run can go on. Generators other than KISS
// need only `x`, and the other words are zero. For KISS all four words are kept; if `x` is 0, a
// copy is stepped once first, so the caller's state never changes.
RNGSeed surfCheckNextSeed(const RNGState& state) {
    if (state.kind != kRNGKiss) return RNGSeed{{state.x, 0, 0, 0}};
    RNGState s = state;
    if (s.x == 0) randUniRaw(&s);
    return RNGSeed{{s.x, s.y, s.z, s.carry}};
}

std::string surfCheckSimLinePrefix(Tree* trueTree, int simRep) {
    char cell[64];
    // Replicates are counted from 0 internally and printed from 1, so `simRep` 0 appears as "1".
    std::snprintf(cell, sizeof cell, "%d", simRep + 1);
    std::string prefix = cell;
    for (const TreeNode* v : trueTreeNodes(trueTree)) {
        std::snprintf(cell, sizeof cell, "\t%g", v->brlen);
        prefix += cell;
    }
    return prefix + "\t";
}

// Chooses the decimals that fit the significant digits available after the integer part of
// `value`, always between 1 and 5. With `digits` 12 in double precision, 1234567.8 has I = 7,
// giving 12 - 7 - 1 = 4. In single precision 1234.5 has I = 4 and the limit is 8, giving 8 - 4 - 1
// = 3.
int setDecimalsForML(int digits, double value) {
    const int D = digits == 0 ? 32 : digits;
    const int P = mlIsSinglePrecision() ? 7 : D;
    // The logarithm is taken only for positive values; zero or less counts as one integer digit.
    const int I = (value > 0.0 ? int(std::log10(value)) : 0) + 1;
    return std::clamp(std::min(D, P + 1) - I - 1, 1, 5);
}

// Groups scores that must already be in ascending order and passes one line per group to `write`,
// showing the group's smallest score and its size. Returns the number of groups, 0 for empty
// input.
uint32_t writeDistinctOptima(const double* sorted, uint32_t n, double toler, int treeNum,
                             void (*write)(const char* line, void* data), void* data) {
    uint32_t groups = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        // The distance is measured from the group's first score, not from its neighbour, so a
        // chain of close scores cannot stretch a group beyond `toler`. With `toler` 0.1, the
        // scores 10.00, 10.06 and 10.12 make two groups: the first two, then 10.12 alone.
        while (j < n && sorted[j] - sorted[i] <= toler)
            ++j;
        char line[128];
        std::snprintf(line, sizeof line, "%d\t%.8f\t%d\n", treeNum, sorted[i], int(j - i));
        write(line, data);
        ++groups;
        i = j;
    }
    return groups;
}

namespace {

struct Replicate {
    double lnL;
    RNGState rng; // the generator before the replicate's starting point was drawn
};

// The file of distinct optima; inside a simulation each line starts with the
// replicate and the true tree's branch lengths.
struct OptimaFile {
    Stream* file;
    std::string prefix;
};

// Callback for `writeDistinctOptima`; `data` must point to an `OptimaFile`. The prefix is empty
// outside a simulation, so the line then goes out unchanged.
void writeToStream(const char* line, void* data) {
    auto* sink = static_cast<OptimaFile*>(data);
    std::fputs(sink->prefix.c_str(), sink->file->file);
    std::fputs(line, sink->file->file);
}

// The simulation replicate SurfCheck runs in, or -1 outside a simulation
// loop.
int simulationReplicate() {
    return inSimulationBlock() ? getCurrentSimRep() : -1;
}

// Runs all replicates on the chosen tree and prints the table and summary. Returns 0 on success, 1
// on a failed allocation or an unusable score, and 2 when the user aborts. `records` may be null;
// otherwise it needs nreps + 1 entries.
int surfCheckThreadProc(DataInfo* data, Tree* tree, Replicate* records, Stream* file) {
    ActiveML* run = getActiveML();
    LScoresData store{};
    const bool showEstimates = surfChk.showparam && anyModelParamsEstimated();
    // One slot is enough, because each replicate's estimates are stored at index 0 and printed
    // before the next replicate overwrites them.
    if (showEstimates && allocLscParam(&store, numActiveModels(), 1) != 0) return 1;
    setOutputActive(true);
    myprintf("\nChecking likelihood surface for tree %d\n\n", surfChk.treeNum);
    showMLSettings(false, nullptr);
    setStatusText("Checking likelihood surface for tree #%d...", surfChk.treeNum);
    getTree(nullptr, uint32_t(surfChk.treeNum), tree);
    if (!surfChk.brLens) {
        myprintf("\n%10s%16s%10s", "Replicate", "-ln L", "  Passes");
        if (showEstimates) myprintf("    Parameter estimates");
        myprintf("\n");
        tableLine(INT_MAX, 0);
    }
    RNGState rng = initRNG(surfChk.seed);
    int result = 0;
    int D = 5;
    double first = 0.0, best = 0.0, worst = 0.0;
    const auto nreps = uint32_t(std::max(surfChk.nreps, 0));
    // Kept because the random replicates change this setting in the shared `ActiveML`; it is put
    // back after the loop, also after an abort or failure.
    const int32_t usualMethod = run->brLenMethod;
    // Runs nreps + 1 optimisations: replicate 0 starts with the usual branch-length method and
    // serves as the reference, and replicates 1 to nreps start from random lengths.
    for (uint32_t r = 0; r <= nreps; ++r) {
        const RNGState before = rng;
        if (r >= 1) {
            run->brLenMethod = 3;
            for (TreeNode* v = tree->root->next; v != nullptr; v = v->next) {
                // Draws an exponential length with mean 0.25 by inverting the distribution; a
                // uniform draw of 0.5 gives about 0.173. The limits below then cut it to the
                // permitted range, so even a draw of 0, whose length would be infinite, ends at
                // the maximum.
                double len = -0.25 * std::log(randUni(&rng));
                len = std::min(len, getMaxMLBranchLen());
                v->brlen = std::max(len, getMinMLBranchLen());
            }
        } else {
            run->brLenMethod = usualMethod;
        }
        const double L = calcTreeLikelihood(tree, kLScoreNotScored);
        surfChk.passes = int32_t(lastTreeLengthPasses());
        if (showEstimates) {
            saveParamEstimates(getMLRateScaler());
            storeParamEstimatesForOutput(&store, 0);
        }
        // Tested before the score, so that an interrupted optimisation is reported as an abort (2)
        // rather than as a bad score (1).
        if (getAbortedStatus()) {
            result = 2;
            break;
        }
        if (!isScoreValid(L) || L >= kLScoreNotScored) {
            result = 1;
            break;
        }
        if (surfChk.brLens) {
            myprintf("\nBranch-lengths for replicate %u:\n\n", r);
            showLinks(tree, data, -1, false, 1.0, kCriterionLikelihood);
        }
        if (r == 0) {
            // The decimals are fixed from replicate 0, which keeps the whole table and the summary
            // in one format.
            D = setDecimalsForML(12, L);
            first = best = worst = L;
        } else {
            // Scores are negative log likelihoods, so the smallest is the best.
            best = std::min(best, L);
            worst = std::max(worst, L);
        }
        const bool passesShown = getRunParamVector()->nModelParams == 0 && !clockModelInEffect();
        if (!surfChk.brLens) {
            myprintf("%10u%16.*f", r, D, L);
            if (passesShown)
                myprintf("%10d\n", surfChk.passes);
            else
                myprintf("%10c\n", '-');
        } else {
            myprintf("\n-Ln likelihood for replicate %u = %.*f (%d passes)\n", r, D, L, surfChk.passes);
        }
        if (showEstimates) {
            indentOutput(52);
            outputParamEstimates(&store, true, false, 0);
            indentOutput(-52);
        }
        if (records != nullptr) records[r] = Replicate{L, before};
    }
    run->brLenMethod = usualMethod;
    // Leaves the advanced generator state for the next simulation replicate, which would otherwise
    // repeat the same random starting points.
    if (simulationReplicate() >= 0) surfChk.seed = surfCheckNextSeed(rng);
    if (result == 0) {
        // The improvement is replicate 0's score minus the best one. It is never negative, since
        // replicate 0 takes part in the minimum, and it is 0 if no random start did better.
        myprintf("\n  Best=%.*f worst=%.*f (range = %.*f): improvement = %.*f\n", D, best, D, worst, D,
                 worst - best, D, first - best);
        if (records != nullptr && file != nullptr && nreps > 0) {
            std::vector<double> sorted;
            // Replicate 0 is left out, so the counts cover only the random starts and add up to
            // nreps.
            for (uint32_t r = 1; r <= nreps; ++r)
                sorted.push_back(records[r].lnL);
            std::sort(sorted.begin(), sorted.end());
            OptimaFile sink{file, {}};
            if (const int rep = simulationReplicate(); rep >= 0)
                sink.prefix = surfCheckSimLinePrefix(getSimTrueTree(), rep);
            writeDistinctOptima(sorted.data(), uint32_t(sorted.size()), surfChk.toler, surfChk.treeNum,
                                writeToStream, &sink);
        }
    }
    setOutputActive(false);
    forgetLastTreeOptimized();
    freeLscParam(&store);
    return result;
}

} // namespace

int doSurfCheckCmd() {
    DataInfo* data = activeDataInfo();
    const int previousCriterion = getOptimalityCriterion();
    const int32_t savedInitBrLen = ml.initBrLenMethod;
    setBusyMode(1);
    setFltScore(getOptimalityCriterion());
    int result = 0;
    const bool rooted = areTreesRooted(nullptr);
    if (data == nullptr || requireCharData(data) != 0 || noTreesAvailable(true, 0, nullptr) != 0 ||
        checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) {
        result = 1;
    } else if (ml.clock) {
        result = errorMsg(825, "Likelihood surface check is not allowed with clock assumption.");
    }
    Stream* file = nullptr;
    const int simRep = simulationReplicate();
    // Saved before the command is parsed, because parsing may overwrite the seed left by the
    // previous simulation replicate.
    const RNGSeed carriedSeed = surfChk.seed;
    if (result == 0) {
        // The file name and both file flags are cleared so that settings from an earlier command
        // do not carry over into this one.
        surfChk.file[0] = '\0';
        gAppendToFile = false;
        gReplaceFile = false;
        if (getCmdParams(kListSurfCheck, nullptr, nullptr) <= 0) {
            result = 1;
        } else {
            const auto nTrees = int32_t(numTreesInMainBuffer(data));
            if (surfChk.nreps < 1)
                result = errorMsg(0, "The number of replicates (nreps) must be at least 1.");
            else if (surfChk.treeNum < 1 || surfChk.treeNum > nTrees)
                result = errorMsg(749, "You must specify a tree number between %d and %d", 1, nTrees);
        }
        // A later simulation replicate goes on from the generator state the
        // previous one left, whatever seed the command repeats.
        if (simRep > 0) surfChk.seed = carriedSeed;
    }
    if (result == 0 && surfChk.file[0] != '\0') {
        // Later simulation replicates add to the file begun by the first one, whatever replace or
        // append option the command gives.
        if (simRep > 0) {
            gReplaceFile = false;
            gAppendToFile = true;
        }
        result =
            openOutputStream(surfChk.file, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile, &file);
        // The first simulation replicate writes the long heading and later ones write none.
        // Outside a simulation the short heading is written unless the file is being appended to.
        if (result == 0 && simRep == 0)
            std::fputs(surfCheckSimHeading(getSimTrueTree(), data).c_str(), file->file);
        else if (result == 0 && !gAppendToFile)
            std::fputs("tree\tseed\t-lnL\ttimes found\n", file->file);
    }
    Tree* tree = nullptr;
    std::vector<Replicate> records;
    if (result == 0) {
        setOptimalityCriterion(kCriterionLikelihood, false);
        setLongOperationStatus(-2);
        tree = createTreeN(data->nActive, data->ntax, 0);
        if (tree == nullptr)
            result = 1;
        else if ((result = prepareData(kCriterionLikelihood, 0, false)) == 0)
            result = initializeML(false, false, false, false, tree);
        // Scores are recorded only when a file is wanted; the extra entry is for replicate 0.
        if (result == 0 && file != nullptr) records.resize(size_t(std::max(surfChk.nreps, 0)) + 1);
        if (result == 0)
            result = surfCheckThreadProc(data, tree, records.empty() ? nullptr : records.data(), file);
        clearStatusText();
        setOptimalityCriterion(previousCriterion, false);
        setFltScore(getOptimalityCriterion());
        setLongOperationStatus(0);
    }
    if (tree != nullptr) {
        // Must come before `destroyTree`, since it works on the tree's nodes.
        if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
            resetCLAs(group, tree, true);
        destroyTree(tree, 0);
    }
    // The likelihood data stay in place if the criterion in force before the command needs them
    // itself.
    if (!criterionTraits(previousCriterion).likelihoodRun) disposeML(false, true);
    setBusyMode(0);
    ml.initBrLenMethod = savedInitBrLen;
    // Combined with OR so that a failure to close is reported without hiding an earlier error.
    if (file != nullptr) result |= closeStream(&file);
    return result;
}
