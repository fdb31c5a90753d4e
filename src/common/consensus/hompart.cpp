/*
 * Tests whether the subsets of a character partition fit together, by comparing the summed best
 * tree lengths of the given subsets with sums for random partitions of the same sizes.
 * doPartHomTest reads and checks the request, excludes all characters and starts runSearches. For
 * each step r that loop gets characters from homPartSubsetChars, includes just those, searches,
 * and passes the length to storeHomPartResults. Steps must come in rising order, because shuffling
 * and summing start at subset 0. The character flags are shared with the rest of the program and
 * are restored at the end.
 */
#include "src/common/consensus/hompart.h"

#include <algorithm>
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
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/bandb.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"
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

// ---- the partitions ---------------------------------------------------------------

uint32_t initHomPartition(HomPartData* hp, const SetPtn* ptn, const DataInfo* data) {
    hp->nSubsets = numPtnSubsets(ptn);
    hp->given.clear();
    // bounds has one entry more than there are subsets: subset s occupies positions bounds[s] up
    // to, but not including, bounds[s + 1]. Subsets of 3, 0 and 5 characters give 0, 3, 3, 8, so
    // an empty subset repeats its start.
    hp->bounds.assign(1, 0);
    uint32_t nonEmpty = 0;
    const PtnList* list = getListForSetPtn(ptn);
    for (uint32_t s = 0; s < hp->nSubsets; s++) {
        uint32_t n = 0;
        for (int32_t c = firstItemInPtnList(list, s); c >= 0; c = nextItemInPtnList(list, uint32_t(c))) {
            // Characters already excluded or eliminated take no part, so the subset sizes count
            // only those in use.
            if (uint32_t(c) >= data->nchar || (data->charFlags[c] & (kCharExcluded | kCharEliminated)))
                continue;
            hp->given.push_back(uint32_t(c));
            n++;
        }
        hp->bounds.push_back(hp->bounds.back() + n);
        if (n > 0) nonEmpty++;
    }
    // Sorted, so that the shuffles start from the same order however the characters were divided
    // among the subsets. given keeps the order by subset.
    hp->chars = hp->given;
    std::sort(hp->chars.begin(), hp->chars.end());
    hp->sum = hp->givenSum = 0;
    hp->worse = hp->done = 0;
    return nonEmpty;
}

// Step r stands for subset r % nSubsets of partition r / nSubsets, where partition 0 is the given
// one. With 3 subsets, steps 0 to 2 read given, and step 7 is subset 1 of random partition 2.
// nSubsets must not be 0. The pointer leads into the vectors of hp, and the next shuffle changes
// what it shows.
const uint32_t* homPartSubsetChars(HomPartData* hp, uint32_t r, uint32_t* count) {
    const uint32_t s = r % hp->nSubsets;
    *count = hp->bounds[s + 1] - hp->bounds[s];
    if (r < hp->nSubsets) return hp->given.data() + hp->bounds[s];
    // One shuffle serves a whole partition: its subsets are consecutive slices of the same
    // permutation, so they never overlap and keep the given sizes. Shuffling at another subset
    // would break this.
    if (s == 0 && !hp->chars.empty())
        randomUIntShuffle(&hp->rng, hp->chars.data(), uint32_t(hp->chars.size()));
    return hp->chars.data() + hp->bounds[s];
}

// Adds up the lengths of one partition and records the sum at its last subset. With 2 subsets of
// lengths 100 and 120, step 0 sets sum to 100 and step 1 makes it 220 and stores it. A nonzero
// return means that the sum could not be stored.
int storeHomPartResults(HomPartData* hp, uint32_t r, double length) {
    const uint32_t s = r % hp->nSubsets;
    hp->sum = s == 0 ? length : hp->sum + length;
    if (s + 1 < hp->nSubsets) return 0;
    // The first partition completed is the given one and sets the reference sum, so it has to be
    // finished before any random partition is compared with it.
    if (r < hp->nSubsets)
        hp->givenSum = hp->sum;
    else if (gCompareScoresFxn(hp->sum, hp->givenSum) > 0)
        hp->worse++;
    // Counts the given partition too, so worse stays below done.
    hp->done++;
    return hp->distrib != nullptr ? addScoreToDistrib(hp->distrib, hp->sum) : 0;
}

int showHomPartResults(HomPartData* hp) {
    if (hp->distrib == nullptr || hp->done == 0) return 0;
    if (sortScoreDistrib(hp->distrib) != 0) return 1;
    myprintf("\nResults of partition-homogeneity test:\n\n");
    myprintf("        Sum of       Number of\n");
    myprintf("  tree lengths       replicates\n");
    myprintf("  -----------------------------\n");
    const ScoreDistrib& d = *hp->distrib;
    // Each row is one distinct stored score with its count; the star marks the score that compares
    // equal to the given partition's sum.
    for (uint32_t i = 0; i < d.n; i++)
        myprintf("%14s%c%12u\n", treeScoreToString(d.scores[i], 14),
                 gCompareScoresFxn(d.scores[i], hp->givenSum) == 0 ? '*' : ' ', d.counts[i]);
    myprintf("              * = sum of lengths for original partition\n");
    // With 100 partitions of which 95 are worse than the given one, P = 1 - 95/100 = 0.05. As the
    // given partition is in done but never in worse, P cannot fall below 1/done.
    myprintf("\n   P value = 1 - (%d/%d) = %f\n", int(hp->worse), int(hp->done),
             1.0 - double(hp->worse) / double(hp->done));
    return 0;
}

namespace {

// Runs of fewer partitions show no progress meter (the console meter starts
// once a second has passed, which would make the output of short runs vary).
constexpr uint32_t kMeterPartitions = 50;

const char* kAbandoned = "\nPartition homogeneity test abandoned due to errors.\n";

// What the command keeps while it runs, beyond the test state.
struct HomPartRun {
    DataInfo* data = nullptr;
    NexObj* partition = nullptr;
    RBSet* savedExclusion = nullptr; // exclusion status at the start
    HSearchStart start{};
    RNGState additionRng{}; // seeds of the random addition sequences
    // While true, the two saved fields below hold the settings to put back.
    bool muted = false;
    bool savedMonitor = true;
    bool savedLogging = false;
};

// The searches print nothing but errors: screen output and the log pause
// while they run.
void mute(HomPartRun* run) {
    // A second call must not save again, or the muted state would replace the settings to be
    // restored.
    if (run->muted) return;
    run->savedMonitor = setOutputMonitoring(false);
    run->savedLogging = logFile.logging;
    logFile.logging = false;
    run->muted = true;
}
void unmute(HomPartRun* run) {
    if (!run->muted) return;
    // Pending output is cancelled while monitoring is still off, before the screen setting
    // returns.
    cancelPendingOutput();
    setOutputMonitoring(run->savedMonitor);
    // Logging resumes only if it was on before and the log still has a stream.
    logFile.logging = run->savedLogging && logFile.stream != nullptr;
    run->muted = false;
}

// Reads the command's options and, after "/", those of the search.  0, -1
// when only help was asked for, or 1 after an error.  The settings in force
// before stay when reading fails.
int readRequest(HomPartRun* run) {
    // Copies are taken before reading, because options are written straight into the global
    // settings. The function passed on restores them; it captures these locals by reference, so it
    // may be called only while this function runs.
    char previous[sizeof gHomPartition.text];
    std::memcpy(previous, gHomPartition.text, sizeof previous);
    const HomPartOptions options = homOpt;
    return readReplicateSearchRequest(kListHomPart, homOpt.search, "partition-homogeneity test", &run->start,
                                      [&]() {
                                          std::memcpy(gHomPartition.text, previous, sizeof previous);
                                          homOpt = options;
                                      });
}

// The checks after the options were read: 0, or 1 after an error.
int checkRequest(HomPartRun* run) {
    if (gHomPartition.text[0] == '\0')
        return errorMsg(542, "No character partition specified for partition-homogeneity test.\tYou must "
                             "define a character partition and then select it using the "
                             "'partition=<partition-name>' option.");
    run->partition = findMatchingCharPartition(gHomPartition.text);
    if (run->partition == nullptr) return errorMsg(844, kMsg844, gHomPartition.text);
    if (homOpt.nreps < 1) {
        errorMsg(509, "The value specified for the number of replicates is invalid.");
        return 1;
    }
    // Tested after reading because hs is the heuristic search's own settings, which may hold an
    // nbest from an earlier default as well as from this command.
    if (hs.nbest != 0)
        return errorMsg(547,
                        "Saving the N best trees is not allowed with replicated searches.\tYou must turn off "
                        "previous request to save N best trees (e.g., \"defaults hsearch nbest=0;\" or "
                        "\"hompart/nbest=0;\")");
    // Search 1 is branch-and-bound, which the current criterion's engine may refuse.
    if (homOpt.search == 1 && currentEngine().refuseBranchAndBound() != 0) return 1;
    return 0;
}

// Includes exactly the count characters of chars among those taking part
// (every other character stays excluded) and marks what was derived from
// the included characters stale.  0, or 1 on failure.
int includeOnly(HomPartRun* run, const HomPartData& hp, const uint32_t* chars, uint32_t count) {
    DataInfo* data = run->data;
    // Clears away the previous step's choice first. Characters outside given need no work here,
    // since doPartHomTest excluded them all before the first search.
    for (uint32_t c : hp.given)
        data->charFlags[c] |= kCharExcluded;
    for (uint32_t i = 0; i < count; i++)
        data->charFlags[chars[i]] &= ~kCharExcluded;
    // The excluded set is rebuilt from the flags before afterCharInclusionChange runs, so both
    // describe the same characters.
    updateExcludedCharSet(data);
    return afterCharInclusionChange(data);
}

// The search of one subset: 0 with the length of its best tree in *length,
// 1 after an error (reported), 2 when stopped.
int searchSubset(HomPartRun* run, double* length) {
    // Trees of the previous subset were found for other characters, so they are cleared before
    // each search.
    clearTrees(0, 1, 0);
    if (homOpt.search == 1) {
        // A return of 3 is taken as success here; other values pass through. The length counts
        // only when the result is 0.
        const int result = exactTreeSearch(false, -1);
        *length = lastExactSearchBest();
        return result == 3 ? 0 : result;
    }
    // Random addition sequences come from a generator seeded with the test's
    // seed, so that the seed repeats the whole run, and the partitions drawn
    // do not depend on the search.
    const RNGSeed rseed = hs.rseed;
    // Adding 1 keeps the drawn seed from being 0, the value that in homOpt.seed asks for a seed to
    // be made.
    if (hs.addSeq == kAddSeqRandom)
        hs.rseed = RNGSeed{{1 + randomInteger(&run->additionRng, 2147483646u), 0, 0, 0}};
    HSearchOutcome outcome{};
    const int result = runHeuristicSearch(run->data, run->start, &outcome);
    // The seed in the settings is put back on every outcome, so the search leaves no trace of the
    // one drawn for it.
    hs.rseed = rseed;
    *length = outcome.best;
    return result;
}

// Every search of the test: 0 all done, 1 an error ended them (reported), 2
// the user stopped them.  hp->done counts the partitions completed.
int runSearches(HomPartRun* run, HomPartData* hp) {
    const uint32_t partitions = uint32_t(homOpt.nreps);
    // progress may stay null for short runs, so it is tested before each step of the meter.
    ProgData* progress = partitions >= kMeterPartitions
                             ? createProgressWindow(int(partitions), 0, "Partition-homogeneity test")
                             : nullptr;
    int result = 0;
    // homOpt.nreps includes the given partition: 100 partitions of 3 subsets make 300 steps, the
    // first 3 of them on the given subsets.
    const uint32_t total = partitions * hp->nSubsets;
    for (uint32_t r = 0; r < total && result == 0; r++) {
        uint32_t count = 0;
        const uint32_t* chars = homPartSubsetChars(hp, r, &count);
        double length = 0;
        // A subset without characters taking part adds nothing.
        if (count > 0) {
            result = includeOnly(run, *hp, chars, count);
            mute(run);
            if (result == 0) result = searchSubset(run, &length);
            // Output is restored before anything is reported, whether or not the search ran, so
            // the messages below reach the screen and the log.
            unmute(run);
            if (result == 0 && getAbortedStatus() != 0) result = 2;
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is caught along with infinity.
            if (result == 0 && !(length < kInfScore)) {
                result = errorMsg(0, "The search of a subset found no tree.");
            }
        }
        if (result != 0) break;
        if (storeHomPartResults(hp, r, length) != 0) {
            result = errorMsg(0, "Not enough memory for the partition-homogeneity test.");
            break;
        }
        // Progress moves once per partition, after its last subset. A stop seen here still counts
        // that partition; a stop in the middle of one leaves its partial sum out, since done has
        // not advanced.
        if (r % hp->nSubsets == hp->nSubsets - 1) {
            if (progress != nullptr && incrementProgressValue(progress) == kProgressStop) result = 2;
            if (getAbortedStatus() != 0) result = 2;
        }
    }
    destroyProgressWindow(progress);
    return result;
}

void showHeading(const HomPartRun& run, const HomPartData& hp, const RNGSeed& seed) {
    const SetPtn* ptn = getNexPtn(run.partition);
    myprintf("\nPartition-homogeneity test:\n");
    indentOutput(2);
    myprintf("Character partition = '%s' (%u subsets)\n", run.partition->name, hp.nSubsets);
    for (uint32_t s = 0; s < hp.nSubsets; s++) {
        const uint32_t n = hp.bounds[s + 1] - hp.bounds[s];
        myprintf("  subset '%s': %u %s\n", getPtnSubsetName(ptn, s), n, n == 1 ? "character" : "characters");
    }
    // Counts the included characters that no subset holds: 500 included with 480 in subsets gives
    // 20. This must run before doPartHomTest excludes everything, or the unsigned subtraction
    // would wrap around.
    uint32_t outside = 0;
    for (uint32_t c = 0; c < run.data->nchar; c++)
        if (!(run.data->charFlags[c] & (kCharExcluded | kCharEliminated))) outside++;
    outside -= uint32_t(hp.given.size());
    if (outside > 0)
        myprintf("%u included %s in no subset excluded during the test\n", outside,
                 outside == 1 ? "character" : "characters");
    myprintf("Number of partitions evaluated = %d (the given one included)\n", homOpt.nreps);
    myprintf("Search of each subset = %s\n", homOpt.search == 1 ? "branch-and-bound" : "heuristic");
    myprintf("Seed of the random partitions = %u\n", seed.w[0]);
    indentOutput(-2);
}

} // namespace

int doPartHomTest() {
    DataInfo* data = activeDataInfo();
    if (requireCharData(data) != 0) return 1;
    if (!currentEngine().permutationTests)
        return errorMsg(
            540, "Partition-homogeneity test is only available when optimality criterion is parsimony.");
    if (firstCharPartition() == nullptr) return errorMsg(541, "No character partitions have been defined.");
    HomPartRun run;
    run.data = data;
    // A request refused leaves the settings as they were.
    const HomPartOptions options = homOpt;
    char partitionText[sizeof gHomPartition.text];
    std::memcpy(partitionText, gHomPartition.text, sizeof partitionText);
    // A negative value means that only help was asked for, which ends the command without an
    // error.
    if (const int read = readRequest(&run); read != 0) return read < 0 ? 0 : 1;
    if (checkCharStatusUpdate(data) != 0 || checkRequest(&run) != 0) {
        homOpt = options;
        std::memcpy(gHomPartition.text, partitionText, sizeof partitionText);
        return 1;
    }
    if (checkCharPartition(data, run.partition, nullptr) != 0) {
        myprintf("%s", kAbandoned);
        return 1;
    }
    HomPartData hp;
    const uint32_t nonEmpty = initHomPartition(&hp, getNexPtn(run.partition), data);
    // With a single subset in use, each random partition would hold the same characters as the
    // given one, and there would be nothing to compare.
    if (nonEmpty < 2)
        return errorMsg(
            0,
            "Character partition '%s' has %u %s with included characters; the partition-homogeneity "
            "test needs at least two.",
            run.partition->name, nonEmpty, nonEmpty == 1 ? "subset" : "subsets");
    RNGSeed seed = homOpt.seed;
    // Seed 0 asks for one to be made. It goes into the local copy, so homOpt.seed stays 0 for the
    // next run, and the heading prints the value used so that the run can be repeated.
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 2147483646u);
    hp.rng = initRNG(seed);
    // Derives a second seed that is never 0: the remainder is at most 2147483646, so the result is
    // at least 1. Seed 1 gives 2147483646.
    run.additionRng = initRNG(2147483647u - seed.w[0] % 2147483647u, 0, 0, 0);
    hp.distrib = createScoreDistrib(uint32_t(homOpt.nreps));
    run.savedExclusion = saveExclusionStatus(data);
    // Either allocation may have failed, so both are released. No character flag has been changed
    // yet, so nothing has to be restored.
    if (hp.distrib == nullptr || run.savedExclusion == nullptr) {
        destroyScoreDistrib(hp.distrib);
        destroySet(run.savedExclusion);
        return errorMsg(0, "Not enough memory for the partition-homogeneity test.");
    }
    showHeading(run, hp, seed);
    // Characters in no subset take no part: excluded until the command ends.
    for (uint32_t c = 0; c < data->nchar; c++)
        data->charFlags[c] |= kCharExcluded;
    setBusyMode(1);
    setStatusText("Doing partition-homogeneity test...");
    TimeMark began;
    setTimeMark(&began);
    const int searched = runSearches(&run, &hp);
    int result = 0;
    // A stop by the user still reports the partitions completed so far; after an error no results
    // are shown.
    if (searched == 0 || searched == 2) {
        if (searched == 2)
            myprintf("\nPartition-homogeneity test stopped after %u of %d partitions\n", hp.done,
                     homOpt.nreps);
        if (hp.done > 0 && showHomPartResults(&hp) != 0)
            result = errorMsg(0, "Not enough memory for the results.");
        TimeMark ended;
        setTimeMark(&ended);
        showTimeUsed(&began, &ended, 0, "", nullptr);
    } else {
        myprintf("%s", kAbandoned);
        result = 1;
    }
    // The trees left are those of the last subset searched and do not belong to the full set of
    // characters.
    clearTrees(0, 1, 0);
    // The exclusions in force before the command, on every path.
    restoreExclusionStatus(run.savedExclusion, data);
    // As in includeOnly, the set is rebuilt from the flags before the data derived from them are
    // refreshed.
    updateExcludedCharSet(data);
    afterCharInclusionChange(data);
    destroySet(run.savedExclusion);
    destroyScoreDistrib(hp.distrib);
    clearStatusText();
    setBusyMode(0);
    // The stop has been dealt with by ending the test early, so it is cleared, and the command
    // returns 0 unless showing the results failed.
    if (searched == 2) setAbortedStatus(0);
    return result;
}
