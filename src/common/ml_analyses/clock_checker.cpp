// ClockChecker: for each tree (or each subset of a character partition on
// one tree) the current model is fitted with and without a molecular clock;
// the rows give the likelihood-ratio test and the information criteria of
// both fits, and with `exclude` the characters of failing subsets are
// excluded at the end.
#include "src/common/ml_analyses/clock_checker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"
#include "zek/thread/command_thread.h"

// Compares a clock with a non-clock fit by fitting the current model twice to the same tree and
// the same included characters, then testing the two scores against each other. The command
// routine gathers options, trees and partition into one zeroed record and hands it to a worker
// thread, which prints a table per tree, or one table for all trees when there is no partition.
// With a partition, each subset in turn becomes the included data, so the starting exclusions are
// copied first and put back after the last row. Subset rows must come before the total rows,
// because the unlinked total is the sum of their scores.
KeptOptionText gClockTrees{"all", "all"};
KeptOptionText gClockPartition;

// A rooted tree has taxa + nTimes - 1 branches. When the basal fork has exactly two children,
// their branches act as one length without a clock, so r takes one off. With 5 taxa, 4 internal
// nodes and a two-way root, nBrlens is 5 + 4 - 1 - 1 = 7 and df is 7 - 4 = 3; a three-way root
// over 3 internal nodes also gives 7 lengths, but df is 4.
ClockParamCounts clockParamCounts(Tree* tree, int taxa) {
    ClockParamCounts c{};
    c.nTimes = int(countInternalNodes(tree));
    int children = 0;
    // A tree without a fork leaves children at 0, so r is 0 as for a polytomy.
    if (const TreeNode* basal = getFirstFork(tree); basal != nullptr)
        for (const TreeNode* k = basal->firstChild; k != nullptr; k = k->nextSib)
            ++children;
    const int r = children == 2 ? 1 : 0;
    c.nBrlens = taxa + c.nTimes - r - 1;
    c.df = c.nBrlens - c.nTimes;
    return c;
}

// Code 1 tests the P-value, and codes 2 to 4 index xicDiff as AIC, AICc and BIC, so 3 reads
// xicDiff[1]. Both comparisons are strict: a value equal to its threshold does not fail. Code 0
// fails nothing. The differences are clock minus non-clock, so a large positive one speaks against
// the clock.
bool clockSubsetFails(int exclude, double pValue, const double xicDiff[3], double lrtThreshold,
                      double xicThreshold) {
    if (exclude == 1) return pValue < lrtThreshold;
    if (exclude >= 2 && exclude <= 4) return xicDiff[exclude - 2] > xicThreshold;
    return false;
}

namespace {

// The order must match xic[], the local arrays of doOneTest and the exclude codes, which are these
// indexes plus 2.
const char* const kXicName[3] = {"AIC", "AICc", "BIC"};
constexpr int kMeterMinSteps = 20;

// State of one run, shared by the command routine and the worker. The command routine creates and
// frees the tree, the UPGMA buffer and the two character sets; the worker creates and frees clust
// and progress. ptnObj, ptn and data are only borrowed. A null ptn means no partition and is
// tested throughout to choose the table layout.
struct ClockCheckData {
    NexObj* ptnObj;
    SetPtn* ptn;
    // The exclusions before the run: the baseline from which every subset is selected and to which
    // the data return.
    RBSet* excludedAtStart;
    // Collects characters of failing subsets during the run. They are excluded only at the end,
    // since the inclusion state changes with every subset until then.
    RBSet* toExclude;
    DataInfo* data;
    Tree* tree;
    ProgData* progress;
    ClustData* clust;     // UPGMA trees (with upgma)
    TreeBuf* upgmaBuffer; // where they are built, active during the run
    std::vector<int> treeNumbers;
    // Sums of the subset scores of the current tree, set to zero before its first subset row.
    double sumClock, sumNonclock;
    // Free parameters of the substitution model, counted once before the first tree and added to
    // both the clock and the non-clock count.
    int kModel;
    int notAnalyzed;
    // The number of separate models in the unlinked total, hence the multiplier of its parameter
    // counts.
    int nSubsetsWithChars;
    int nameWidth, treeNumWidth;
    int sitesAllSubsets;
    // someTaxaDropped is never cleared once set; it suppresses the unlinked total row.
    bool upgma, exclusionActive, lrt, xic[3], someTaxaDropped;
};

// With upgma, the taxa of the UPGMA tree of a subset (all: of every subset):
// those whose fraction of non-missing data among its included characters is
// above minMissing.  Without a partition every taxon.
std::vector<int> keptTaxaForSubset(const ClockCheckData* ccd, int subset, bool all, int sites) {
    const DataInfo* data = ccd->data;
    std::vector<int> kept;
    for (uint32_t i = 0; i < data->nActive; ++i) {
        if (ccd->ptn == nullptr) {
            kept.push_back(int(i));
            continue;
        }
        // Missing states are summed over all subsets for the total row, to match sites, which then
        // counts the included characters of the whole partition.
        uint32_t missing = 0;
        if (all) {
            for (uint32_t s = 0; s < numPtnSubsets(ccd->ptn); ++s)
                missing += countMissingStatesPtnSubset(data, int(i), ccd->ptn, s);
        } else {
            missing = countMissingStatesPtnSubset(data, int(i), ccd->ptn, uint32_t(subset));
        }
        // sites must not be zero; the caller returns earlier for an empty subset. The bound itself
        // is not enough: with minMissing 0.25 and 100 sites, a taxon with 75 missing has exactly
        // 0.25 and is dropped, while one with 74 missing is kept.
        if (1.0 - double(missing) / double(sites) > clkChkOpt.minMissing) kept.push_back(int(i));
    }
    return kept;
}

// The UPGMA tree of the kept taxa from the distances of the characters
// included now, into ccd->tree.
int buildUpgmaTree(ClockCheckData* ccd, const std::vector<int>& kept) {
    RBSet* keptSet = createSet(ccd->data->nActive);
    if (keptSet == nullptr) return 1;
    for (int k : kept)
        addItemToSet(keptSet, uint32_t(k));
    // Distances from the previous subset belong to other characters, so they are discarded before
    // clustering; the buffer is likewise emptied of the previous subset's tree.
    invalidateDistances();
    setNumTreesToZero(ccd->upgmaBuffer);
    // The result lands in ccd->tree because clust was created with that tree. The set is freed
    // before returning, whether or not the clustering worked.
    const int r = makeUPGMATree(ccd->clust, keptSet, false);
    destroySet(keptSet);
    return r;
}

// 16 is the length of "total (unlinked)", so the total rows fit even when all subset names are
// short. Header and rows both use this width and therefore stay aligned.
int rowNameWidth(const ClockCheckData* ccd) {
    return std::max(ccd->nameWidth, 16);
}

// The criteria of one row, the row itself and the exclusion decision of a
// subset row (subset >= 0).
void doOneTest(ClockCheckData* ccd, int nTimes, int nBrlens, double Lc, double Ln, int subset,
               const char* rowName, int sites, int taxa, bool unlinked, int treeNum) {
    // In the unlinked total every non-empty subset has its own model and its own times or lengths,
    // so all counts are multiplied. With kModel 5, 4 times, 7 lengths and 3 subsets, kClock is (4
    // + 5) * 3 = 27 and kNon is (5 + 7) * 3 = 36, which leaves 9 degrees of freedom.
    const int m = unlinked ? ccd->nSubsetsWithChars : 1;
    const int kClock = (nTimes + ccd->kModel) * m;
    const int kNon = (ccd->kModel + nBrlens) * m;
    // Lc and Ln are negative log-likelihoods, so the better fit has the smaller value and twice
    // this difference is the likelihood-ratio statistic.
    const double diff = Lc - Ln;
    // The model parameters cancel, leaving (nBrlens - nTimes) * m degrees of freedom. The clamp
    // comes before the cast because a negative int would wrap to a huge unsigned number.
    const double P = chiSquaredPvalue(2.0 * diff, uint32_t(std::max(kNon - kClock, 0)));
    double xc[3], xn[3], xd[3];
    for (int c = 0; c < 3; ++c) {
        const double n = double(sites);
        xc[c] = c == 0 ? calcAIC(Lc, kClock) : c == 1 ? calcAICc(Lc, kClock, n) : calcBIC(Lc, kClock, n);
        xn[c] = c == 0 ? calcAIC(Ln, kNon) : c == 1 ? calcAICc(Ln, kNon, n) : calcBIC(Ln, kNon, n);
        // Positive when the non-clock fit has the lower, and so better, criterion value.
        xd[c] = xc[c] - xn[c];
    }
    // One buffer per number, since up to three formatted strings are passed to the same print
    // call.
    char a[64], b[64], d[64];
    if (ccd->ptn != nullptr) {
        myprintf("%-*s%10d%8d%8d%8d", rowNameWidth(ccd), rowName, sites, taxa, nTimes * m, nBrlens * m);
        if (ccd->lrt)
            myprintf("%14s%14s%12s%10.5f", fltToStr(Lc, 13, 4, a), fltToStr(Ln, 13, 4, b),
                     fltToStr(diff, 13, 4, d), P);
        for (int c = 0; c < 3; ++c)
            if (ccd->xic[c])
                myprintf("%14s%14s%12s", fltToStr(xc[c], 13, 4, a), fltToStr(xn[c], 13, 4, b),
                         fltToStr(xd[c], 13, 4, d));
        // Total rows pass -1 and so never lead to an exclusion. At this point only the subset's
        // own characters are included, so collecting every character without an exclusion flag
        // collects exactly this subset.
        if (subset >= 0 && ccd->exclusionActive &&
            clockSubsetFails(clkChkOpt.exclude, P, xd, clkChkOpt.lrtThreshold, clkChkOpt.xicThreshold)) {
            const DataInfo* data = ccd->data;
            for (uint32_t ch = 0; ch < data->nchar; ++ch)
                if (!(data->charFlags[ch] & (kCharExcluded | kCharEliminated)))
                    addItemToSet(ccd->toExclude, ch);
            myprintf("   Y");
        }
        myprintf("\n");
        return;
    }
    indentOutput(4);
    myprintf("%*d%10d%10d", ccd->treeNumWidth, treeNum, nTimes, nBrlens);
    // The first criterion shown continues the line that starts with the tree number. Later ones
    // begin a new line and are padded by treeNumWidth + 32, that is 10 + 10 for the two counts and
    // 12 for the criterion name, so the names line up.
    bool firstLine = true;
    if (ccd->lrt) {
        myprintf("%12s%14s%14s%12s%10.5f\n", "-lnL", fltToStr(Lc, 15, 4, a), fltToStr(Ln, 13, 4, b),
                 fltToStr(diff, 13, 4, d), P);
        firstLine = false;
    }
    for (int c = 0; c < 3; ++c) {
        if (!ccd->xic[c]) continue;
        myprintf("%*s%14s%14s%12s\n", firstLine ? 12 : ccd->treeNumWidth + 32, kXicName[c],
                 fltToStr(xc[c], 13, 4, a), fltToStr(xn[c], 13, 4, b), fltToStr(xd[c], 13, 4, d));
        firstLine = false;
    }
    // With no criterion selected the row still needs its line end.
    if (firstLine) myprintf("\n");
    indentOutput(-4);
}

// One subset (subset >= 0) or, with all, the whole data (the tree's row
// without a partition, the total rows with one).
int testClockForSubset(ClockCheckData* ccd, int subset, bool all, int treeNum) {
    DataInfo* data = ccd->data;
    // The clock setting and the tree of the active likelihood state are borrowed for the two fits
    // and put back afterwards. Returns 0 when done or skipped, 1 on an error and 2 when stopped; a
    // clustering error is passed on as it is. Any non-zero result ends the whole run.
    const bool savedClock = ml.clock;
    ActiveML* aml = getActiveML();
    Tree* savedTree = aml != nullptr ? aml->tree : nullptr;
    int sites = 0;
    const char* name = "";
    if (ccd->ptn == nullptr) {
        sites = int(countIncludedChars(data, 0));
    } else {
        name = all ? "total (linked)  " : getPtnSubsetName(ccd->ptn, uint32_t(subset));
        // Selection starts from excludedAtStart and not from the previous subset, so characters
        // excluded before the run stay out and the subsets can follow one another without a
        // restore in between.
        sites = int(includeCharSubsetOnly(ccd->ptn, data, all ? -1 : subset, ccd->excludedAtStart));
    }
    // Leaves before the division by sites and before any fit. No progress step is taken, which
    // agrees with the meter's total, where only non-empty subsets are counted.
    if (sites == 0) {
        ++ccd->notAnalyzed;
        return 0;
    }
    // Whatever depends on the included characters must follow the new selection before a tree is
    // built or scored from it.
    if (ccd->ptn != nullptr && afterCharInclusionChange(data) != 0) return 1;
    if (ccd->upgma) {
        const std::vector<int> kept = keptTaxaForSubset(ccd, subset, all, sites);
        if (kept.size() < data->nActive) ccd->someTaxaDropped = true;
        // Below three taxa no comparison is made: the row shows only sites and taxa, and adds
        // nothing to the sums. With exclusion active the subset's characters are still marked for
        // exclusion, although no test was run.
        if (kept.size() < 3) {
            if (ccd->exclusionActive && !all)
                for (uint32_t ch = 0; ch < data->nchar; ++ch)
                    if (!(data->charFlags[ch] & (kCharExcluded | kCharEliminated)))
                        addItemToSet(ccd->toExclude, ch);
            if (ccd->ptn != nullptr) myprintf("%-*s%10d%8zu\n", rowNameWidth(ccd), name, sites, kept.size());
            if (ccd->progress != nullptr && incrementProgressValue(ccd->progress) == kProgressStop) return 2;
            return 0;
        }
        if (const int r = buildUpgmaTree(ccd, kept); r != 0) return r;
    }
    const int taxa = int(countTips(ccd->tree));
    int result = 0;
    double L[2] = {0.0, 0.0};
    // Pass 0 fits with the clock and pass 1 without, so L[0] is the clock score. The likelihood
    // setup is repeated in each pass because it has to see the changed ml.clock.
    for (int pass = 0; pass < 2 && result == 0; ++pass) {
        ml.clock = pass == 0;
        result = initializeML(true, false, false, true, ccd->tree);
        if (result != 0) break;
        L[pass] = calcTreeLikelihood(ccd->tree, kLScoreNotScored);
        // A score that reaches the not-scored value is no usable likelihood and is handled like a
        // user abort.
        if (L[pass] >= kLScoreNotScored || getAbortedStatus() != 0) result = 2;
    }
    // Reached from every exit of the loop, so a failed fit also leaves the user's clock setting
    // and the previous tree in place. ccd->tree is destroyed when the command ends and must not
    // remain the active tree.
    ml.clock = savedClock;
    if (ActiveML* now = getActiveML(); now != nullptr) setActiveTreeForML(now, savedTree);
    if (result != 0) return result;
    // Counted on the tree just scored: with UPGMA its taxa and nodes can differ from subset to
    // subset.
    const ClockParamCounts counts = clockParamCounts(ccd->tree, taxa);
    // Only partition subsets come here with all false. Scores of 100 and 200 for two subsets make
    // an unlinked total of 300.
    if (!all) {
        ccd->sumClock += L[0];
        ccd->sumNonclock += L[1];
        doOneTest(ccd, counts.nTimes, counts.nBrlens, L[0], L[1], subset, name, sites, taxa, false, treeNum);
    } else if (ccd->ptn != nullptr) {
        doOneTest(ccd, counts.nTimes, counts.nBrlens, L[0], L[1], -1, name, sites, taxa, false, treeNum);
        // If a UPGMA tree lost taxa, the subset scores come from different taxon sets, and their
        // sum could not be set beside parameter counts taken from a single tree.
        if (!ccd->someTaxaDropped)
            doOneTest(ccd, counts.nTimes, counts.nBrlens, ccd->sumClock, ccd->sumNonclock, -1,
                      "total (unlinked)", sites, taxa, true, treeNum);
    } else {
        doOneTest(ccd, counts.nTimes, counts.nBrlens, L[0], L[1], -1, name, sites, taxa, false, treeNum);
    }
    if (ccd->progress != nullptr && incrementProgressValue(ccd->progress) == kProgressStop) return 2;
    return 0;
}

// Prints the headings, then the subset rows, then the closing call that gives the total rows or,
// without a partition, the tree's only row. With UPGMA nothing is fetched from memory, because
// each test builds its own tree.
int clockCheckOneTree(ClockCheckData* ccd, int t, bool first) {
    if (!ccd->upgma) getTree(nullptr, uint32_t(t), ccd->tree);
    const char* suffix = "";
    if (ccd->upgma && ccd->ptn != nullptr) {
        myprintf(
            "\nComparison of clock and non-clock models for each subset on UPGMA tree constructed for each "
            "subset:\n\n ");
        suffix = " (per subset)";
    } else if (ccd->ptn != nullptr) {
        myprintf("\nComparison of clock and non-clock models for each subset on tree ");
        outputTreeNumAndName(uint32_t(t));
        myprintf(":\n\n");
        suffix = " (per subset)";
    }
    // Without a partition all trees share one table, so this line and the header below appear for
    // the first tree only.
    if (ccd->ptn != nullptr || first)
        myprintf("    Number of substitution-model parameters%s = %d\n", suffix, ccd->kModel);
    if (ccd->ptn != nullptr) {
        const int w = rowNameWidth(ccd);
        const int nx = (ccd->xic[0] ? 1 : 0) + (ccd->xic[1] ? 1 : 0) + (ccd->xic[2] ? 1 : 0);
        // Sums the column widths of the rows: 34 for sites, taxa, times and lengths (10 + 3 * 8),
        // 4 for the exclusion mark, 50 for the test (14 + 14 + 12 + 10) and 40 per criterion.
        // Names of width 16 with the test and one criterion need 16 + 34 + 50 + 40 = 140 columns.
        // A changed row format must be changed here too.
        const int width = w + 34 + 4 * (ccd->exclusionActive ? 1 : 0) + 50 * (ccd->lrt ? 1 : 0) + 40 * nx;
        if (width > getOutputLineLength())
            myprintf(
                "\nNote: \bTo avoid line wraparound in the following table, set output width to at least %d "
                "columns (resize output/terminal window, or issue the command \"set outwidth=%d;\")\n",
                width, width);
        static const char* const kHeads[3] = {"--------------- AIC -----------------",
                                              "-------------- AICc -----------------",
                                              "--------------- BIC -----------------"};
        myprintf("\n%*s%34s", w, "", "-----------number of-----------");
        if (ccd->lrt) myprintf("%50s", "------------------- -lnL -----------------------");
        for (int c = 0; c < 3; ++c)
            if (ccd->xic[c]) myprintf("%40s", kHeads[c]);
        myprintf("\n%-*s%10s%8s%8s%8s", w, "subset", "sites", "taxa", "times", "brlens");
        if (ccd->lrt) myprintf("%14s%14s%12s%10s", "clock", "non-clock", "diff", "P*");
        for (int c = 0; c < 3; ++c)
            if (ccd->xic[c]) myprintf("%14s%14s%12s", "clock", "non-clock", "diff");
        if (ccd->exclusionActive) myprintf("   X");
        myprintf("\n");
        tableLine(INT_MAX, 0);
        // The sums belong to one tree, so they start again before its subsets.
        ccd->sumClock = ccd->sumNonclock = 0.0;
        const uint32_t n = numPtnSubsets(ccd->ptn);
        for (uint32_t s = 0; s < n; ++s)
            if (const int r = testClockForSubset(ccd, int(s), false, t); r != 0) return r;
        tableLine(width, 0);
    } else if (first) {
        indentOutput(4);
        myprintf("\n%*s%10s%40s\n", ccd->treeNumWidth + 10, "# node", "# branch", "-------- score ---------");
        myprintf("%*s%10s%10s%12s%14s%14s%12s", ccd->treeNumWidth, "tree", "times", "lengths", "criterion",
                 "clock", "non-clock", "diff");
        if (ccd->lrt) myprintf("%10s", "P*");
        myprintf("\n");
        tableLine(INT_MAX, 0);
        indentOutput(-4);
    }
    return testClockForSubset(ccd, -1, true, t);
}

// Runs on the secondary thread and reports through its return value. Preparation or fitting may
// fail, yet the steps after the main block still run, so the character state is restored and clust
// and progress are released in every case.
int clockcheckerThreadProc(void* arg) {
    ClockCheckData* ccd = static_cast<ClockCheckData*>(arg);
    DataInfo* data = ccd->data;
    myprintf("\nClock vs. no-clock model comparison");
    if (ccd->ptn != nullptr) myprintf(" by subsets of partition '%s'", ccd->ptnObj->name);
    myprintf("\n");
    tableLine(INT_MAX, 0);
    const int ex = clkChkOpt.exclude;
    const char* exName = ex >= 2 ? kXicName[ex - 2] : "";
    if (ccd->exclusionActive) {
        if (ex == 1)
            myprintf("\n    Partition subsets with %s < %g will be excluded\n", "likelihood-ratio P-value",
                     clkChkOpt.lrtThreshold);
        else
            myprintf("\n    Partition subsets with %s(clock) - %s(non-clock) > %g will be excluded\n", exName,
                     exName, clkChkOpt.xicThreshold);
    }
    int result = prepareData(kCriterionLikelihood, 0, false);
    if (result == 0 && ccd->upgma) {
        // Binds the clustering to ccd->tree, which is how each UPGMA tree later reaches the
        // likelihood code.
        ccd->clust = createClustData(data, ccd->tree, true, data->nActive, false);
        if (ccd->clust == nullptr) result = 1;
    }
    // The criterion that decides the exclusion is shown even if it was not requested, so the table
    // contains the values behind each mark.
    ccd->lrt = clkChkOpt.lrt || ex == 1;
    ccd->xic[0] = clkChkOpt.aic || ex == 2;
    ccd->xic[1] = clkChkOpt.aicc || ex == 3;
    ccd->xic[2] = clkChkOpt.bic || ex == 4;
    bool pastFirst = false;
    if (result == 0) {
        uint32_t nonEmpty = 1;
        if (ccd->ptn != nullptr) countIncludedCharsInPtn(ccd->ptn, data, &nonEmpty);
        // Short runs show no meter (the console meter starts after a second,
        // which would make the output of alike runs differ).
        const int steps = int(ccd->treeNumbers.size() * (nonEmpty + (ccd->ptn != nullptr ? 1 : 0)));
        if (steps >= kMeterMinSteps)
            ccd->progress = createProgressWindow(steps, 0, "Doing clock-model comparisons");
        indentOutput(4);
        if (ccd->ptn != nullptr) {
            ccd->nameWidth = std::max(int(maxPtnSubsetNameLen(ccd->ptn, false)) + 2, 6);
            if (clkChkOpt.showPartition)
                showCharPtnSubsetMembership(data, ccd->ptnObj, ccd->nameWidth, 0, nullptr);
        } else {
            int digits = 1;
            // Takes the width from the last listed tree number: 12345 needs 5 digits, while 7
            // still gets the minimum of 4.
            for (int x = ccd->treeNumbers.empty() ? 1 : ccd->treeNumbers.back(); x >= 10; x /= 10)
                ++digits;
            ccd->treeNumWidth = std::max(digits, 4);
        }
        // The current settings have to be applied before the parameters are counted, or kModel
        // would describe an earlier model.
        Model* def = getDefaultModel();
        if (def != nullptr) applyCurrentSettingsToModel(def, data, data->dataType);
        ccd->kModel = def != nullptr ? countModelParams(def) : 0;
        if (def != nullptr) showModel(def, getActiveMLGroup(), true, false, false, nullptr);
        myprintf("\n");
        indentOutput(-4);
        result = beginMLMultithreading();
        // Stops at the first non-zero result. The notes below and the end of multithreading are
        // still reached.
        for (size_t t = 0; t < ccd->treeNumbers.size() && result == 0; ++t) {
            result = clockCheckOneTree(ccd, ccd->treeNumbers[t], t == 0);
            if (result == 0) pastFirst = true;
        }
        forceBlankLine();
        indentOutput(4);
        if ((pastFirst || ccd->upgma) && ccd->lrt)
            myprintf(
                "* \bP value for likelihood ratio test of rejection of clock model in favor of non-clock "
                "model\n");
        if (ccd->notAnalyzed > 0)
            myprintf("%d subset%s not analyzed due to prior exclusion of all characters.\n", ccd->notAnalyzed,
                     ccd->notAnalyzed == 1 ? "" : "s");
        indentOutput(-4);
        endMLMultithreading();
    }
    // The last subset tested would otherwise stay the only included data. This comes before the
    // exclusion step so that failing characters are removed from the user's original selection.
    if (ccd->ptn != nullptr) {
        restoreExclusionStatus(ccd->excludedAtStart, data);
        afterCharInclusionChange(data);
    }
    if (ccd->exclusionActive) {
        if (isSetEmpty(ccd->toExclude)) {
            myprintf("\nNo partition subsets reached the %s exclusion threshold of %g\n",
                     ex == 1 ? "LRT" : exName, ex == 1 ? clkChkOpt.lrtThreshold : clkChkOpt.xicThreshold);
        } else {
            if (ex == 1)
                myprintf("\n%u sites excluded due to P < %g (likelihood-ratio test)\n",
                         getSetSize(ccd->toExclude), clkChkOpt.lrtThreshold);
            else
                myprintf("\n%u sites excluded due to %s difference > %g\n", getSetSize(ccd->toExclude),
                         exName, clkChkOpt.xicThreshold);
            excludeCharacters(ccd->toExclude, ccd->excludedAtStart, data, false);
        }
        afterCharInclusionChange(data);
        if (const uint32_t left = countIncludedChars(data, 0); left > 0)
            myprintf("%u sites remain included\n", left);
        else
            warningMsg(0, "All characters are now excluded!");
    }
    // Prepared likelihood data still reflect the run's own character selections and are marked
    // invalid, so that later work prepares them afresh.
    afterCharInclusionChange(data);
    invalidateMLprep();
    destroyProgressWindow(ccd->progress);
    ccd->progress = nullptr;
    ccd->clust = destroyClustData(ccd->clust);
    return result;
}

} // namespace

// Checks everything that can be refused before it allocates or changes global state. Errors in the
// combination of options therefore return directly, while from the first allocation on all paths
// meet in the frees at the end.
int doClockCheckerCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    if (checkMinTaxa(3, "Clock-model comparison", "") != 0) return 1;
    // Reading the options overwrites these texts, so copies are kept and put back when the options
    // or the tree list text cannot be read.
    const KeptOptionText previousTrees = gClockTrees;
    const KeptOptionText previousPartition = gClockPartition;
    auto restoreOptions = [&] {
        gClockTrees = previousTrees;
        gClockPartition = previousPartition;
    };
    // Chosen from a menu, the dialog sets the trees and the options; typed,
    // they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListClockChecker) : kNoCommandDialog;
    // The two sources report differently: the dialog succeeds with 0, the option reader with a
    // positive value.
    if (dialog != kNoCommandDialog ? dialog != 0 : getCmdParams(kListClockChecker, nullptr, nullptr) <= 0) {
        restoreOptions();
        return 1;
    }
    RBSet* trees = nullptr;
    int result = 0;
    // With no trees in memory the list stays empty, which is accepted only when UPGMA trees are
    // requested. The text "all" is not parsed; the set is then used as initialised.
    if (numTreesInMainBuffer(data) > 0) {
        if (initTreeListSet(&trees, nullptr, true) != 0) return 1;
        if (std::strcmp(gClockTrees.text, "all") != 0 && readTreeListFromText(gClockTrees.text, trees) != 0)
            result = 1;
    }
    // Zeroing matters: counters start at 0, and pointers not needed for this run stay null, which
    // is what the worker tests.
    ClockCheckData ccd{};
    ccd.data = data;
    if (result == 0 && trees != nullptr) {
        uint32_t listed = 0;
        int32_t* numbers = createItemListFromSet(trees, 1, &listed);
        for (uint32_t t = 0; t < listed; ++t)
            ccd.treeNumbers.push_back(numbers[t]);
        std::free(numbers);
    }
    destroySet(trees);
    if (result != 0) {
        restoreOptions();
        return 1;
    }
    ccd.upgma = clkChkOpt.upgma;
    // With upgma the trees are built here: one pass, whatever trees memory holds.
    if (ccd.upgma) ccd.treeNumbers.assign(1, 1);
    if (ccd.treeNumbers.empty())
        return errorMsg(
            0,
            "You must either request the '%s' option, or select one or more trees from trees already "
            "in memory.",
            optionName(kListClockChecker, &clkChkOpt.upgma));
    // Node times exist only relative to a root. UPGMA trees are rooted by construction and skip
    // this check.
    if (!ccd.upgma && !areTreesRooted(nullptr))
        return errorMsg(
            0, "Tree(s) must be rooted for clock checking, but trees in memory are unrooted.\tYou can use "
               "the \"RootTrees\" command (or \"Root Trees\" menu command) to convert the trees "
               "currently in memory from unrooted to rooted.  Take care that the rooting options "
               "available on this command are set appropriately (e.g., rooting with a basal polytomy is "
               "probably a bad idea).");
    const char* ptnName = gClockPartition.text;
    // An empty name and "none", compared with stringCompare, both mean that the data are tested as
    // a whole.
    const bool havePtn = ptnName[0] != '\0' && stringCompare(ptnName, "none", 0) != 0;
    if (clkChkOpt.exclude != 0 && !havePtn)
        return errorMsg(
            0,
            "Excluding subsets based on LRT/AIC/BIC scores is only allowed when a character partition "
            "is used.\tThe '%s' option can be used to specify the name of the character partition, "
            "which must be defined prior to invoking the '%s' command.",
            optionName(kListClockChecker, &gClockPartition), "ClockChecker");
    if (havePtn) {
        ccd.ptnObj = findMatchingCharPartition(ptnName);
        if (ccd.ptnObj == nullptr) return errorMsg(844, kMsg844, ptnName);
        ccd.ptn = getNexPtn(ccd.ptnObj);
        uint32_t nonEmpty = 0;
        countIncludedCharsInPtn(ccd.ptn, data, &nonEmpty);
        ccd.nSubsetsWithChars = int(nonEmpty);
    }
    ccd.exclusionActive = clkChkOpt.exclude != 0 && havePtn;
    // Marks from several trees would mix in one exclusion set, so a single tree must decide. UPGMA
    // passes because it makes only one pass.
    if (ccd.exclusionActive && !ccd.upgma && ccd.treeNumbers.size() != 1)
        return errorMsg(
            0, "A single tree must be requested if partition subsets are being excluded based on LRT, "
               "AIC(c), or BIC");
    // Must be copied before the worker starts, since the first subset already changes the
    // exclusions.
    ccd.excludedAtStart = createExcludedCharsetCopy(data);
    if (ccd.exclusionActive) ccd.toExclude = createSet(data->nchar);
    ccd.tree = createTreeN(data->nActive, data->ntax, 0);
    if (ccd.upgma) ccd.upgmaBuffer = createTreeBuffer(data->nActive, 1, 0);
    if (ccd.excludedAtStart == nullptr || ccd.tree == nullptr ||
        (ccd.exclusionActive && ccd.toExclude == nullptr) || (ccd.upgma && ccd.upgmaBuffer == nullptr)) {
        result = 1;
    } else {
        const int previousCriterion = getOptimalityCriterion();
        setBusyMode(1);
        // Scoring runs under the likelihood criterion; the previous one is kept and set again
        // after the run.
        setOptimalityCriterion(kCriterionLikelihood, false);
        // The UPGMA trees go to a buffer of their own: the trees in memory stay.
        if (ccd.upgma) setActiveTreeBuffer(ccd.upgmaBuffer);
        setLongOperationStatus(-2);
        // ccd lives on this stack frame, and the result and the cleanup below depend on the worker
        // having finished with it.
        result = runSecondaryThread(clockcheckerThreadProc, &ccd);
        setLongOperationStatus(0);
        // The main buffer becomes active again before the UPGMA buffer is destroyed, so the active
        // buffer never refers to freed trees.
        if (ccd.upgma) setActiveTreeBuffer(getMainTreeBuffer(data));
        // Needs ccd.tree and therefore comes before the tree is destroyed.
        if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
            resetCLAs(group, ccd.tree, true);
        setOptimalityCriterion(previousCriterion, false);
        // Likelihood structures are kept only if the restored criterion itself uses them.
        if (!criterionTraits(previousCriterion).likelihoodRun) disposeML(false, true);
        setBusyMode(0);
    }
    destroyTree(ccd.tree, 0);
    destroyTreeBuffer(ccd.upgmaBuffer);
    destroySet(ccd.excludedAtStart);
    destroySet(ccd.toExclude);
    return result;
}
