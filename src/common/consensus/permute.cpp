/*
 * Runs the permutation test command, from reading its request to printing the table and the tail
 * probability. doPermuteCmd copies the original cells aside, then runReplicates loops over the
 * searches: it shuffles the matrix when a new replicate starts, installs a constraint if the test
 * needs one, searches, and hands the score to storePermTestResults. The real data must go first,
 * because the first value stored becomes the one that the others are measured against. The
 * searches work through shared global settings (srch, hs, treeInfo) and the live data set, so
 * whatever is changed there is put back before the command ends.
 */
#include "src/common/consensus/permute.h"

#include <cstdio>
#include <cstring>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/search/freq_dist.h"
#include "src/common/consensus/replicate_request.h"
#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/bandb.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/log_file.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

// ---- the matrix --------------------------------------------------------------------

namespace {

// A null activeToStored means that active and stored indices coincide. Rows, the outgroup set and
// the saved cells are addressed by stored index, so active indices must pass through here first.
int32_t storedOf(const DataInfo* data, uint32_t active) {
    return data->activeToStored != nullptr ? data->activeToStored[active] : int32_t(active);
}

// Full storage for a data set kept compact: every cell copied into rows.
int makeFullRows(DataInfo* data) {
    const uint32_t ntax = data->ntax, nchar = data->nchar;
    auto** rows = allocArrayOf<uint8_t*>(ntax);
    auto* block = rows != nullptr ? static_cast<uint8_t*>(allocArray(nchar, ntax)) : nullptr;
    // Covers the failure of either allocation; data has not been touched yet, so the caller can
    // simply give up.
    if (block == nullptr) {
        deallocArray(rows);
        return 1;
    }
    for (uint32_t t = 0; t < ntax; t++) {
        // The rows are slices of one block: with nchar 10, taxon 2 starts at byte 20. freeFullRows
        // relies on this layout.
        rows[t] = block + size_t(t) * nchar;
        for (uint32_t c = 0; c < nchar; c++)
            rows[t][c] = uint8_t(getXijStored(data, int(t), int(c)));
    }
    // Attached only after the last cell has been read, so that data never shows a half-filled
    // matrix.
    data->rows = rows;
    return 0;
}

// Undoes makeFullRows. Freeing rows[0] releases the cells of all taxa, since they share one block,
// so this must not be used on rows allocated one by one.
void freeFullRows(DataInfo* data) {
    if (data->rows == nullptr) return;
    deallocBlock(data->rows[0]);
    data->rows = static_cast<uint8_t**>(deallocArray(data->rows));
}

} // namespace

// Switches a compact data set to full rows, then copies the cells and polymorphism marks that
// permuteMatrix draws from. While pm->active is false endPermutedMatrix does nothing, so a failure
// before the storage switch needs no undoing. Each successful call must be paired with
// endPermutedMatrix, or the data set stays shuffled.
int beginPermutedMatrix(PermutedMatrix* pm, DataInfo* data) {
    *pm = PermutedMatrix{};
    pm->data = data;
    pm->wasCompact = data->compact != 0;
    if (pm->wasCompact) {
        // The copy has to be made while patData is still attached, because the cells are read from
        // the compact store. Rows already present in compact mode are refused rather than
        // overwritten.
        if (data->rows != nullptr || makeFullRows(data) != 0) return 1;
        pm->compactStore = data->patData;
        data->patData = nullptr;
        data->compact = 0;
    }
    if (data->rows == nullptr) return 1;
    const uint32_t ntax = data->ntax, nchar = data->nchar;
    // Cell (t, c) is kept at t * nchar + c, the same formula that permuteMatrix uses for reading:
    // with nchar 10, character 4 of taxon 2 is at 24.
    pm->original.resize(size_t(ntax) * nchar);
    for (uint32_t t = 0; t < ntax; t++)
        std::memcpy(pm->original.data() + size_t(t) * nchar, data->rows[t], nchar);
    if (data->hasPolyCells && data->polyCells != nullptr) {
        pm->originalPoly = cloneSet(data->polyCells);
        if (pm->originalPoly == nullptr) {
            // Marked active early so that endPermutedMatrix does not return at its first test and
            // does undo the switch from compact storage.
            pm->active = true;
            endPermutedMatrix(pm);
            return 1;
        }
    }
    pm->active = true;
    return 0;
}

// Can be called again or after a failed begin, since it acts only while pm->active is set.
void endPermutedMatrix(PermutedMatrix* pm) {
    if (!pm->active) return;
    DataInfo* data = pm->data;
    const uint32_t nchar = data->nchar;
    // Shuffling writes to the temporary rows and never to the compact store, so dropping the rows
    // and attaching the store again brings back the original cells without copying them.
    if (pm->wasCompact) {
        freeFullRows(data);
        data->patData = pm->compactStore;
        data->compact = 1;
    } else {
        for (uint32_t t = 0; t < data->ntax; t++)
            std::memcpy(data->rows[t], pm->original.data() + size_t(t) * nchar, nchar);
    }
    // The marks are copied back into the existing polyCells set rather than swapping the pointer,
    // so data keeps the same set object.
    if (pm->originalPoly != nullptr) {
        copySet(pm->originalPoly, data->polyCells);
        pm->originalPoly = destroySet(pm->originalPoly);
    }
    pm->original.clear();
    pm->active = false;
    // The last searches left derived character data that belongs to shuffled cells; it has to be
    // rebuilt from the restored ones.
    forceCharInitialization(data);
}

// Needs pd->taxa filled by chooseTaxa and an active pm. States are drawn from pm->original and not
// from the current rows, so each call gives a fresh shuffle of the real data instead of shuffling
// the previous replicate further.
void permuteMatrix(PermuteData* pd, PermutedMatrix* pm) {
    DataInfo* data = pm->data;
    const uint32_t n = uint32_t(pd->taxa.size()), nchar = data->nchar;
    pd->perm.resize(n);
    const bool poly = pm->originalPoly != nullptr;
    for (uint32_t c = 0; c < nchar; c++) {
        // Skipped before a random order is drawn, so these characters use up no random numbers;
        // which characters are excluded therefore affects the shuffles of those after them.
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated | kCharConstant)) continue;
        randIntegerPerm(&pd->rng, pd->perm.data(), n);
        for (uint32_t i = 0; i < n; i++) {
            // perm holds positions in pd->taxa, not taxon numbers. With taxa {2, 5, 7} and perm
            // {2, 0, 1}, taxon 2 receives the state of 7, taxon 5 that of 2, and taxon 7 that of
            // 5.
            const auto to = uint32_t(pd->taxa[i]), from = uint32_t(pd->taxa[pd->perm[i]]);
            data->rows[to][c] = pm->original[size_t(from) * nchar + c];
            if (!poly) continue;
            // The polymorphism mark must travel with its state. Set items are numbered c + nchar *
            // taxon, so with nchar 10 character 4 of taxon 3 is item 34. The source is looked up
            // in the saved set, because polyCells is being changed in this loop.
            const uint32_t cell = c + nchar * to;
            if (isItemInSet(pm->originalPoly, c + nchar * from))
                addItemToSet(data->polyCells, cell);
            else
                removeItemFromSet(data->polyCells, cell);
        }
    }
    // Without this the next search would use character data derived from the previous cells.
    forceCharInitialization(data);
}

// ---- the statistic ------------------------------------------------------------------

int storePermTestResults(PermuteData* pd, uint32_t r, double score) {
    double value = score;
    if (pd->test != kPermTestPTP) {
        // The first search of a pair has no value of its own yet; its score waits in
        // pd->remembered, so r must arrive in order, even before odd.
        if (r % 2 == 0) {
            pd->remembered = score;
            return 0;
        }
        // Scores 100 for r = 0 and 107 for r = 1 give -7. The more the second search costs over
        // the first, the smaller the value, so small values are the extreme ones here just as
        // short trees are for PTP.
        value = pd->remembered - score;
    }
    // Replicate 0 is the unshuffled data, which makes the first value stored the reference for the
    // tail count.
    if (pd->values.empty()) pd->real = value;
    pd->values.push_back(value);
    return pd->distrib != nullptr ? addScoreToDistrib(pd->distrib, value) : 0;
}

// The real value is itself in pd->values and compares equal to pd->real, so the count is at least
// 1 once something is stored.
uint32_t permTailCount(const PermuteData* pd) {
    uint32_t k = 0;
    for (double v : pd->values)
        if (gCompareScoresFxn(v, pd->real) <= 0) k++;
    return k;
}

// Divides by the values stored, not by the replicates requested, so a stopped test still gives a
// proper fraction. If 100 values are stored and only the real one is in the tail, the result is
// 0.01.
double permTailProbability(const PermuteData* pd) {
    if (pd->values.empty()) return 0;
    return double(permTailCount(pd)) / double(pd->values.size());
}

// Prints nothing and succeeds when no value was stored, as when the user stops during the first
// replicate. The legend has to follow `converse`, because installConstraint then swaps the two
// searches of a pair and with them the sign of the difference.
int showPermTestResults(PermuteData* pd, bool converse, const char* first, const char* second) {
    if (pd->distrib == nullptr || pd->values.empty()) return 0;
    if (sortScoreDistrib(pd->distrib) != 0) return 1;
    const bool ptp = pd->test == kPermTestPTP;
    if (ptp) {
        myprintf("\nResults of PTP test:\n\n");
        myprintf("                  Number of\n");
        myprintf("  Tree length    replicates\n");
    } else {
        myprintf(pd->test == kPermTestTPTP ? "\nResults of T-PTP test:\n\n"
                                           : "\nResults of \"compare-2\" T-PTP test:\n\n");
        myprintf("  Tree length     Number of\n");
        myprintf("   difference**  replicates\n");
    }
    myprintf("  -------------------------\n");
    const ScoreDistrib& d = *pd->distrib;
    for (uint32_t i = 0; i < d.n; i++) {
        // The T-PTP values are stored as first minus second; the sign is turned for display, so a
        // stored -7 is shown as 7, matching the "second minus first" wording of the legend.
        const double shown = ptp ? d.scores[i] : -d.scores[i];
        myprintf("%13s%c%13d\n", scoreToString(shown, 4, 12, 5),
                 gCompareScoresFxn(d.scores[i], pd->real) == 0 ? '*' : ' ', int(d.counts[i]));
    }
    if (ptp) {
        myprintf("          * = length for original (unpermuted) data\n");
    } else {
        myprintf("          * = length difference for original (unpermuted) data\n");
        if (pd->test == kPermTestTPTP)
            myprintf("         ** = \blength of shortest tree %scompatible with constraints minus length of "
                     "shortest tree %scompatible with constraints\n",
                     converse ? "" : "not ", converse ? "not " : "");
        else
            myprintf("         ** = \blength of shortest tree compatible with constraint tree \"%s\" minus "
                     "length of shortest tree compatible with constraint tree \"%s\"\n",
                     converse ? first : second, converse ? second : first);
    }
    myprintf("\n  P = %f\n", permTailProbability(pd));
    return 0;
}

// ---- the command --------------------------------------------------------------------------

namespace {

// Runs of fewer replicates show no progress meter (the console meter starts
// once a second has passed, which would make the output of short runs vary).
constexpr uint32_t kMeterReplicates = 50;

// What the command keeps while it runs, beyond the work record.
struct PermuteRun {
    DataInfo* data = nullptr;
    HSearchStart start{};
    RNGState additionRng{}; // seeds of the random addition sequences
    bool rooted = false;    // the searches are rooted (ancestral states are not shuffled)
    bool muted = false;
    // Both saved values are meaningful only while `muted` is true.
    bool savedMonitor = true;
    bool savedLogging = false;
    // The constraint settings before the command.
    ConstraintDef* savedActive = nullptr;
    bool savedEnforce = false;
    bool savedConverse = false;
};

// The early return matters: a second call would save the already silenced state, and unmute would
// then leave output off for good.
void mute(PermuteRun* run) {
    if (run->muted) return;
    run->savedMonitor = setOutputMonitoring(false);
    run->savedLogging = logFile.logging;
    logFile.logging = false;
    run->muted = true;
}
void unmute(PermuteRun* run) {
    if (!run->muted) return;
    // Done while monitoring is still off, before the saved output state returns.
    cancelPendingOutput();
    setOutputMonitoring(run->savedMonitor);
    // Logging resumes only if there is still a log stream to write to.
    logFile.logging = run->savedLogging && logFile.stream != nullptr;
    run->muted = false;
}

// Reads the command's options and, after "/", those of the search.  0, -1
// when only help was asked for, or 1 after an error; the settings in force
// before stay when reading fails.
int readRequest(PermuteRun* run) {
    // A copy taken before parsing, since reading options writes straight into permOpt; the lambda
    // below puts it back on failure.
    const PermuteOptions options = permOpt;
    return readReplicateSearchRequest(kListPermute, permOpt.search, "permutation test", &run->start,
                                      [&]() { permOpt = options; });
}

// The checks after the options were read: 0, or 1 after an error.
int checkRequest() {
    if (permOpt.nreps < 1)
        return errorMsg(509, "The value specified for the number of replicates is invalid.");
    if (hs.nbest != 0)
        return errorMsg(547,
                        "Saving the N best trees is not allowed with replicated searches.\tYou must turn off "
                        "previous request to save N best trees (e.g., \"defaults hsearch nbest=0;\" or "
                        "\"permute/nbest=0;\")");
    if (permOpt.test != kPermTestPTP && checkConstraintOptions(true, false, false) != 0) return 1;
    // Search 1 is branch and bound, which the current engine may refuse for itself.
    if (permOpt.search == 1 && currentEngine().refuseBranchAndBound() != 0) return 1;
    return 0;
}

// The taxa whose states are shuffled: the active taxa, or with `randomize`
// ingroup those outside the outgroup.  Whether the ingroup was asked for
// but every taxon is shuffled.
bool chooseTaxa(const DataInfo* data, PermuteData* pd) {
    // Also settles the row order that the positions in pd->perm refer to.
    pd->taxa.clear();
    for (uint32_t i = 0; i < data->nActive; i++) {
        const int32_t t = storedOf(data, i);
        if (permOpt.randomize == 1 && isItemInSet(data->outgroup, uint32_t(t))) continue;
        pd->taxa.push_back(t);
    }
    // Equal sizes mean that no active taxon was in the outgroup: 5 active taxa with 1 in the
    // outgroup leave 4 and give false, while with none there all 5 stay and the caller warns.
    return permOpt.randomize == 1 && pd->taxa.size() == data->nActive;
}

// The constraint of replicate r of the T-PTP tests: enforced on even r and
// converse on odd r for T-PTP (swapped with `converse`); for "compare-2"
// `first` on even r and `second` on odd r (swapped with `converse`).
void installConstraint(uint32_t r) {
    // `even` means "use the first constraint role", not that r is even: with converse set, r = 0
    // gives false and r = 1 gives true.
    const bool even = (r % 2 == 0) != permOpt.converse;
    srch.enforce = true;
    if (permOpt.test == kPermTestTPTP) {
        setActiveConstraint(const_cast<ConstraintDef*>(permOpt.ptpConstraint));
        // Without `converse`, r = 0 searches trees compatible with the constraint and r = 1 those
        // that are not.
        srch.converse = !even;
    } else {
        setActiveConstraint(const_cast<ConstraintDef*>(even ? permOpt.first : permOpt.second));
        srch.converse = false;
    }
}

// The search of one replicate: 0 with the score of its best tree in *score,
// 1 after an error (reported), 2 when stopped.
int searchReplicate(PermuteRun* run, double* score) {
    if (permOpt.search == 1) {
        const int result = exactTreeSearch(false, -1);
        *score = lastExactSearchBest();
        // Code 3 of the exact search counts as a finished replicate; other codes go to the caller
        // unchanged.
        return result == 3 ? 0 : result;
    }
    // Random addition sequences come from a generator seeded with the test's
    // seed, so that the seed repeats the whole run.
    const RNGSeed rseed = hs.rseed;
    // Adding 1 keeps a draw of 0 from becoming a zero seed. Each replicate draws anew, so the
    // replicates do not all repeat one addition sequence.
    if (hs.addSeq == kAddSeqRandom)
        hs.rseed = RNGSeed{{1 + randomInteger(&run->additionRng, 2147483646u), 0, 0, 0}};
    HSearchOutcome outcome{};
    const int result = runHeuristicSearch(run->data, run->start, &outcome);
    // The user's own seed setting goes back whatever the outcome, so later searches are not
    // affected by the test.
    hs.rseed = rseed;
    *score = outcome.best;
    return result;
}

// Every replicate: 0 all done, 1 an error ended them (reported), 2 the user
// stopped them.
int runReplicates(PermuteRun* run, PermuteData* pd, PermutedMatrix* pm) {
    const auto reps = uint32_t(permOpt.nreps);
    // The T-PTP tests search twice per replicate: 100 replicates make 200 searches, with r = 0 and
    // 1 on the real data.
    const uint32_t perRep = permOpt.test == kPermTestPTP ? 1 : 2;
    ProgData* progress =
        reps >= kMeterReplicates ? createProgressWindow(int(reps), 0, "Permutation test") : nullptr;
    int result = 0;
    for (uint32_t r = 0; r < reps * perRep && result == 0; r++) {
        // Trees found for the previous cells or constraint must not be carried into this search.
        clearTrees(0, 1, 0);
        // The taxa are chosen once, before the first shuffle needs them, and the warnings come
        // before output is muted.
        if (r == 0 && chooseTaxa(run->data, pd))
            warningMsg(558, "Ingroup-only randomization requested but no outgroup has been defined. All taxa "
                            "will be permuted.");
        if (r == 0 && run->rooted)
            warningMsg(559, "When directed characters are present or an ancestor is included ancestral "
                            "states are not permuted.");
        // With two searches per replicate this holds for r = 2, 4, 6 and so on, so r = 3 reuses
        // the cells of r = 2 and the difference reflects the constraint alone.
        if (r >= perRep && r % perRep == 0) permuteMatrix(pd, pm);
        if (perRep == 2) installConstraint(r);
        double score = 0;
        mute(run);
        result = searchReplicate(run, &score);
        unmute(run);
        // A search can report success although the user interrupted it; its score may then not be
        // the best one, so it is not stored.
        if (result == 0 && getAbortedStatus() != 0) result = 2;
        // Written as a negation so that a NaN score is refused as well as an infinite one.
        if (result == 0 && !(score < kInfScore))
            result = errorMsg(0, "The search of replicate %u found no tree.", r + 1);
        if (result != 0) break;
        if (storePermTestResults(pd, r, score) != 0) {
            result = errorMsg(0, "Not enough memory for the permutation test.");
            break;
        }
        // Progress moves by replicates, not by searches, hence only after the last search of a
        // pair. A stop noticed here comes after the value was stored, so that replicate still
        // counts.
        if (r % perRep == perRep - 1) {
            if (progress != nullptr && incrementProgressValue(progress) == kProgressStop) result = 2;
            if (getAbortedStatus() != 0) result = 2;
        }
    }
    destroyProgressWindow(progress);
    return result;
}

const char* testName(int test) {
    return test == kPermTestPTP ? "PTP" : test == kPermTestTPTP ? "T-PTP" : "\"compare-2\" T-PTP";
}

void showHeading(const RNGSeed& seed) {
    myprintf("\nPermutation test (%s):\n", testName(permOpt.test));
    indentOutput(2);
    myprintf("Number of replicates = %d (the original data included)\n", permOpt.nreps);
    if (permOpt.test != kPermTestPTP) {
        char text[300];
        if (permOpt.test == kPermTestTPTP) {
            // makeConstrString writes into `text`, so below each constraint is printed before the
            // buffer is used for the next one.
            myprintf("Constraint = %s\n", makeConstrString(permOpt.ptpConstraint, text, sizeof text));
        } else {
            myprintf("First constraint = %s\n", makeConstrString(permOpt.first, text, sizeof text));
            myprintf("Second constraint = %s\n", makeConstrString(permOpt.second, text, sizeof text));
        }
    }
    myprintf("Search of each replicate = %s\n", permOpt.search == 1 ? "branch-and-bound" : "heuristic");
    myprintf("States permuted among %s taxa\n", permOpt.randomize == 1 ? "ingroup" : "all");
    myprintf("Seed of the permutations = %u\n", seed.w[0]);
    indentOutput(-2);
}

} // namespace

// Returns 0 when done or when only help was asked for, 1 after an error and 2 when the user
// stopped the test.
int doPermuteCmd() {
    DataInfo* data = activeDataInfo();
    if (requireCharData(data) != 0) return 1;
    if (!currentEngine().permutationTests)
        return errorMsg(557, "Permutation tests are only available when optimality criterion is parsimony.");
    PermuteRun run;
    run.data = data;
    const PermuteOptions options = permOpt;
    // A negative result is a request for help, which is no error for the command.
    if (const int read = readRequest(&run); read != 0) return read < 0 ? 0 : 1;
    if (checkCharStatusUpdate(data) != 0 || checkRequest() != 0) {
        permOpt = options;
        return 1;
    }
    if (countIncludedChars(data, 0) == 0) return errorMsg(565, kMsg565);
    PermuteData pd;
    pd.test = permOpt.test;
    // Works on a copy, so a seed of 0 stays 0 in the options and the next run draws a new one. The
    // heading prints the seed really used, which lets a run be repeated.
    RNGSeed seed = permOpt.seed;
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 2147483646u);
    pd.rng = initRNG(seed);
    // Gives the addition sequences their own stream, so the number of draws made by the searches
    // cannot change the shuffles. The result lies between 1 and 2147483647; a seed of 1 gives
    // 2147483646.
    run.additionRng = initRNG(2147483647u - seed.w[0] % 2147483647u, 0, 0, 0);
    run.rooted = srch.includeAnc || haveDirectedChars(data);
    // One slot per replicate is enough, since a pair of searches stores a single value.
    pd.distrib = createScoreDistrib(uint32_t(permOpt.nreps));
    PermutedMatrix pm;
    if (pd.distrib == nullptr || beginPermutedMatrix(&pm, data) != 0) {
        destroyScoreDistrib(pd.distrib);
        return errorMsg(0, "Not enough memory for the permutation test.");
    }
    // Saved after the options were read and before installConstraint first replaces them.
    run.savedActive = getActiveConstraint();
    run.savedEnforce = srch.enforce;
    run.savedConverse = srch.converse;
    // Only the score of each replicate counts: a buffer filled with equally
    // short trees grows without asking, and Maxtrees is put back afterwards.
    const int32_t savedIncrease = treeInfo.increase;
    const uint32_t savedMaxtrees = getMaxtreesValue();
    treeInfo.increase = kIncreaseAuto;
    showHeading(seed);
    setBusyMode(1);
    setStatusText("Doing permutation test...");
    TimeMark began;
    setTimeMark(&began);
    const int searched = runReplicates(&run, &pd, &pm);
    // The data, the constraint settings and the trees as before, on every path.
    setActiveConstraint(run.savedActive);
    srch.enforce = run.savedEnforce;
    srch.converse = run.savedConverse;
    endPermutedMatrix(&pm);
    // The remaining trees belong to the last replicate's data and constraint, so they are dropped
    // before the tree buffer returns to its old size.
    clearTrees(0, 1, 0);
    treeInfo.increase = savedIncrease;
    if (getMaxtreesValue() != savedMaxtrees) resizeTreeBufferForMaxtrees(savedMaxtrees);
    int result = 0;
    // A stopped test still reports on the replicates it finished: after 30 of 100, P is taken over
    // 30 values.
    if (searched == 0 || searched == 2) {
        if (searched == 2)
            myprintf("\nPermutation test stopped after %u of %d replicates\n", uint32_t(pd.values.size()),
                     permOpt.nreps);
        const char* first = permOpt.first != nullptr ? permOpt.first->name : "";
        const char* second = permOpt.second != nullptr ? permOpt.second->name : "";
        if (showPermTestResults(&pd, permOpt.converse, first, second) != 0)
            result = errorMsg(0, "Not enough memory for the results.");
        TimeMark ended;
        setTimeMark(&ended);
        showTimeUsed(&began, &ended, 0, "", nullptr);
    } else {
        result = 1;
    }
    destroyScoreDistrib(pd.distrib);
    clearStatusText();
    setBusyMode(0);
    if (searched == 2) {
        // The stop has been dealt with; a flag left set would make the next command look
        // interrupted too.
        setAbortedStatus(0);
        return 2;
    }
    return result;
}

// ---- What the constraint definitions ask of the permutation test -----------

int checkPermutationConstraints(const ConstraintDef* active) {
    // The PTP test uses no constraint, so it passes without a check.
    if (permOpt.test == kPermTestTPTP) {
        if (hs.swap == kSwapNone) return errorMsg(561, "T-PTP test requires branch-swapping.");
        if (permOpt.ptpConstraint == nullptr)
            return errorMsg(560, "T-PTP test requires specification of a constraint.");
    } else if (permOpt.test == kPermTestCompare2) {
        if (permOpt.first == nullptr || permOpt.second == nullptr)
            return errorMsg(562,
                            "You must specify constraint-tree names for both 'First' and 'Second' for the "
                            "\"compare-2\" test.");
        // Compares the definitions by address, not by their trees.
        if (permOpt.first == permOpt.second)
            return errorMsg(563,
                            "You must specify two different constraint trees for the \"compare-2\" test.");
        if (active != nullptr && active->type == kConConvexity)
            return errorMsg(755, "Convexity constraints are not allowed for \"compare-2\" permutation test.");
    }
    return 0;
}

// permOpt keeps plain pointers to constraint definitions, so this must be called before a
// definition is destroyed. A null `def` clears all three.
void forgetPermutationConstraint(const ConstraintDef* def) {
    if (def == nullptr || permOpt.ptpConstraint == def) permOpt.ptpConstraint = nullptr;
    if (def == nullptr || permOpt.first == def) permOpt.first = nullptr;
    if (def == nullptr || permOpt.second == def) permOpt.second = nullptr;
}
