// The Bootstrap and Jackknife commands: options, checks, the replicate loop
// (resample, search, count the groups of the trees found, write them to the
// replicate tree file), and the majority-rule consensus of the replicates
// with its support values and group-frequency table.
//
// Every replicate runs a whole search (heuristic, branch-and-bound, fast
// stepwise, neighbor joining or UPGMA) on the resampled data.  The search's
// settings block is printed once, under the analysis's heading; the searches
// of the replicates are silent otherwise.
#include "src/common/data/option_list_ids.h"
#include "src/common/consensus/resampling.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/consensus_trees.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/search/bandb.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/search_display.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/bit_vector.h"
#include "zek/base/time_info.h"
#include "zek/base/vector.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/log_file.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Runs of fewer replicates show no progress meter.
constexpr uint32_t kMeterReplicates = 50;

// What one Bootstrap or Jackknife command keeps while it runs.
struct BootJackRun {
    DataInfo* data = nullptr;
    const char* name = "bootstrap"; // "bootstrap" or "jackknife"
    int search = kBtjkHeuristic;    // BootJackSearch
    bool active = false;            // the replicate loop runs (the settings hooks print its heading)
    bool settingsShown = false;     // the search's settings block was printed once
    bool muted = false;             // output of the replicate's search is held back
    // This and savedLogging have meaning only while muted is true; mute stores them and unmute
    // puts them back.
    bool savedMonitor = true;
    bool savedLogging = false;
    // Opened by bootJack, which also closes or discards it at the end.
    AuxOut* writer = nullptr; // the replicate tree file, or null
    uint32_t planned = 0;     // replicates asked for
    uint32_t done = 0;        // replicates completed
    uint32_t limited = 0;     // replicate searches ended by a time or rearrangement limit
    bool rooted = false;      // the replicates' trees are rooted
    bool ties = false;        // NJ/UPGMA met ties in some replicate
    RNGSeed seed{};           // the seed in force (a drawn one when none was given)
};
// One instance serves both commands and is reset at the start of each run. The settings hooks read
// it, since they are given no other link to the analysis.
BootJackRun gRun;

// The searches of the replicates print nothing but errors: screen output and
// the log pause while they run.
void mute() {
    // A second call must do nothing: it would save the silenced state as the one to return to, and
    // output would stay off.
    if (gRun.muted) return;
    gRun.savedMonitor = setOutputMonitoring(false);
    gRun.savedLogging = logFile.logging;
    logFile.logging = false;
    gRun.muted = true;
}
// Undoes mute, and does nothing when output is not muted, so the replicate loop can call it after
// each replicate and again at its end.
void unmute() {
    if (!gRun.muted) return;
    // What the silent search left pending is dropped before output comes back on; it would show up
    // otherwise.
    cancelPendingOutput();
    setOutputMonitoring(gRun.savedMonitor);
    // Logging resumes only if it was on before and the log still has an open stream.
    logFile.logging = gRun.savedLogging && logFile.stream != nullptr;
    gRun.muted = false;
}

// Callers print this letter and then the word from its second character, so "bootstrap" shows as
// "Bootstrap". The cast is needed because toupper is undefined for negative char values.
char capital(const char* word) {
    return char(std::toupper(static_cast<unsigned char>(word[0])));
}

const char* searchWord(int search) {
    switch (search) {
    case kBtjkBandB:
        return "branch-and-bound";
    case kBtjkFastStep:
        return "fast stepwise-addition";
    case kBtjkNJ:
        return "neighbor-joining";
    case kBtjkUPGMA:
        return "UPGMA";
    default:
        return "heuristic";
    }
}

// The heading lines of the analysis (they replace the search's heading).
void showAnalysisHeading() {
    myprintf("\n%c%s method with %s search:\n", capital(gRun.name), gRun.name + 1, searchWord(gRun.search));
    indentOutput(2);
    myprintf("Number of %s replicates = %d\n", gRun.name, btjkOpt.nreps);
    // Shows the seed in force, including one drawn by the program, so that the run can be
    // repeated.
    myprintf("Starting seed = %s\n", seedString(gRun.seed));
    showCharResampling();
    indentOutput(-2);
}

} // namespace

// ---- hooks of the search settings block ---------------------------------------

bool showReplicatedHeading(int) {
    // Outside the replicate loop the answer is false and nothing is printed, so ordinary searches
    // are not affected.
    if (!gRun.active) return false;
    showAnalysisHeading();
    return true;
}

// Silences the rest of the first replicate's search once its settings are out. Later replicates
// are muted from their start, because runReplicates sees settingsShown.
void replicatedSettingsShown() {
    if (!gRun.active || gRun.settingsShown) return;
    gRun.settingsShown = true;
    mute();
}

// The word for the running analysis, or null outside the replicate loop.
const char* replicateWord() {
    return gRun.active ? gRun.name : nullptr;
}

// ---- group counting and the replicate tree file ----------------------------------

namespace {

// Adds the groups of tree (leaf sets made) with weight: clusters of a rooted
// tree, bipartitions of an unrooted one as the side without tip 0.  0, or 1
// when the table cannot grow.
int addTreeGroups(SplitsTable* table, Tree* tree, double weight, bool rooted) {
    const uint32_t n = table->ntax;
    const uint32_t words = uint32_t(table->words);
    // Receives the other side of a split, so that the leaf sets in the tree stay as they are.
    std::vector<uint64_t> flipped(words);
    makeAllLeafSets(tree);
    checkTraversalSeq(tree);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr || v->leafSet == nullptr) continue;
        const uint64_t* split = v->leafSet;
        uint32_t size = countOneBits(split, words);
        // Either side describes the same bipartition, so the side without tip 0 is used as the one
        // key. Among 5 taxa {0,1} is entered as {2,3,4}, with size 3, and matches a tree that
        // stores that side.
        if (!rooted && testBit(split, 0)) {
            for (uint32_t w = 0; w < words; w++)
                flipped[w] = ~split[w];
            // The complement also sets the unused bits above n; they must be cleared or equal
            // splits would differ. For n = 5 the mask is 31. A multiple of 64 has no unused bits,
            // and the mask would then wipe the whole word.
            if (n % 64 != 0) flipped[words - 1] &= (uint64_t(1) << (n % 64)) - 1;
            split = flipped.data();
            size = n - size;
        }
        // Groups found in any tree are left out. With 5 taxa a rooted cluster may have 2 to 4
        // members, but a side of an unrooted split just 2 or 3, as a side of 4 cuts off a single
        // tip.
        const uint32_t largest = rooted ? n - 1 : n - 2;
        if (size < 2 || size > largest) continue;
        if (updateTableWithSplit(table, split, weight, 0, 0, true) == nullptr) return 1;
    }
    return 0;
}

// One replicate tree as a description: unrooted trees without a two-branch
// root, with branch lengths when asked (computed for searched trees, as
// built for clustered ones).
int writeReplicateTree(Tree* tree, DataInfo* data, bool fromBuffer, uint32_t number, bool lengths) {
    const int format = btjkOpt.format;
    const bool nexus = format == kTreeFmtNexus;
    // Shortcut for unrooted trees in the buffer that need neither lengths nor the Hennig format:
    // they are written by number, without the rerooting below.
    if (fromBuffer && !lengths && (nexus || format == kTreeFmtAltNexus) && !gRun.rooted)
        return fastTreeSave(getMainTreeBuffer(nullptr), data, number, nexus);
    int lengthKind = 0;
    int criterion = INT32_MAX;
    if (lengths) {
        lengthKind = 1;
        if (fromBuffer) {
            // Trees from the buffer get their lengths here, before the description is written; a
            // clustered tree already has them and skips this.
            if (optimizeAndRootTree(tree, data, int(number), false, false) != 0) return 1;
            criterion = 4;
        } else {
            criterion = kCriterionDistance;
        }
    }
    TreeNode* r = tree->root;
    const bool oneChild = r->firstChild != nullptr && r->firstChild->nextSib == nullptr;
    const bool twoChildren = r->firstChild != nullptr && r->firstChild->nextSib != nullptr &&
                             r->firstChild->nextSib->nextSib == nullptr;
    // An unrooted tree should start at a fork of three or more branches. A root with two children
    // is moved to an internal node, and one with a single child to the first fork. The traversal
    // sequence is then made again for the changed links.
    if (!(tree->flags & TREE_ROOTED)) {
        if (twoChildren)
            rerootAtInternalNode(tree);
        else if (oneChild)
            rerootAtFirstFork(tree);
        setTraversalSeq(tree);
    }
    return outputTreeDescription(tree, gRun.rooted, lengthKind, false, criterion, nexus,
                                 format == kTreeFmtHennig ? ' ' : ',', -1, nullptr);
}

// Writes the b trees of one replicate in the chosen format. Replicates count from 0 inside and
// from 1 in the file, so the second tree of the first replicate is named B_1.2. Returns 1 on any
// failure.
int writeReplicateTrees(Tree* work, DataInfo* data, bool fromBuffer, uint32_t b, uint32_t replicate) {
    const int format = btjkOpt.format;
    const bool nexusLike = format == kTreeFmtNexus || format == kTreeFmtAltNexus;
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    if (nexusLike) auxPrintf("\n[Trees found in %s replicate #%u]\n", gRun.name, replicate + 1);
    for (uint32_t i = 1; i <= b; i++) {
        // A clustered tree is already in work, so nothing is loaded for it.
        if (fromBuffer && getTree(tb, i, work) != 0) return 1;
        if (nexusLike) {
            auxPrintf("tree B_%u.%u = [&%c] [&W 1", replicate + 1, i, gRun.rooted ? 'R' : 'U');
            // The trees of one replicate share a weight of 1: four trees carry 1/4 each, a lone
            // tree carries 1.
            if (b < 2)
                auxPuts("] ");
            else
                auxPrintf("/%u] ", b);
        }
        if (writeReplicateTree(work, data, fromBuffer, i, btjkOpt.brLens != 0) != 0) return 1;
        auxPuts(format == kTreeFmtHennig ? "*\n" : ";\n");
    }
    // The buffer is flushed before the error check, so a failed write shows in the replicate it
    // belongs to.
    auxFlushBuffer(nullptr, 0, false);
    return auxFileError() ? 1 : 0;
}

} // namespace

// Adds the groups of one replicate to the table and, if asked, writes its trees. Searches leave
// their trees in the main buffer, while clustering passes its one tree as an argument.
// initBootjackBookkeeping must have run first; without its table the result is 1.
int updateBootGroups(Tree* tree, DataInfo* data, int searchKind, bool writeFile, uint32_t replicate, uint32_t,
                     bool rootedTrees) {
    BootJackData& b = btjkData;
    if (b.groups == nullptr) return 1;
    // Relies on the order of the search constants: those that leave trees in the buffer come no
    // later than kBtjkFastStep, the clustering methods after it.
    const bool fromBuffer = searchKind <= kBtjkFastStep;
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    const uint32_t count = fromBuffer ? (tb != nullptr ? numTreesInBuffer(tb) : 0) : 1;
    // The frequencies before this replicate.
    if (b.groups->freqs2 != nullptr && b.groups->freqs != nullptr) {
        // The size is taken before this replicate adds groups, so the copy covers the groups known
        // so far.
        const uint32_t m = numSplitsInTable(b.groups);
        if (setVectorSize(b.groups->freqs2, m) != 0)
            return errorMsg(0, "Not enough memory to count the groups.");
        if (m > 0)
            std::memcpy(getVectorData(b.groups->freqs2), getVectorData(b.groups->freqs), sizeof(double) * m);
    }
    // A copy with leaf sets: the trees of the buffer one by one, or the given one.
    Tree* work = createTreeN(fromBuffer ? getTreeBufMaxTips(tb) : tree->maxTips, data->ntax, 1);
    if (work == nullptr) return errorMsg(0, "Not enough memory to count the groups.");
    // The caller's tree is copied, so neither the leaf sets made here nor the rerooting for the
    // file touch it.
    if (!fromBuffer) copyTree(tree, work);
    int result = 0;
    for (uint32_t i = 1; i <= count && result == 0; i++) {
        if (fromBuffer && getTree(tb, i, work) != 0) result = 1;
        // Each tree counts 1 / count, so a replicate gives a group at most 1: a group in three of
        // four trees gets 0.75.
        if (result == 0 && addTreeGroups(b.groups, work, 1.0 / count, rootedTrees) != 0)
            result = errorMsg(0, "Not enough memory to count the groups.");
    }
    // Writing comes after counting because it may reroot the work tree.
    if (result == 0 && writeFile && count > 0) {
        mute(); // lengths computed for the file print nothing
        if (writeReplicateTrees(work, data, fromBuffer, count, replicate) != 0)
            result = errorMsg(0, "The trees of replicate %u could not be written to the tree file.",
                              replicate + 1);
    }
    destroyTree(work, 1);
    // Counts only replicates whose groups, and trees if wanted, were all handled; this is the
    // divisor when the consensus gets no total.
    if (result == 0) b.replicates++;
    return result;
}

// Frees the tables of an earlier run, then makes the group table, the split list and the consensus
// tree. If one of them fails all are freed, so either the three exist or none does. Returns 0 or
// 1.
int initBootjackBookkeeping(uint32_t ntax) {
    BootJackData& b = btjkData;
    deallocBootjackBookkeeping();
    b.replicates = 0;
    const DataInfo* data = activeDataInfo();
    // The consensus tree is sized for all stored taxa, which may be more than the active ones
    // analysed.
    const uint32_t stored = data != nullptr && data->ntax > ntax ? data->ntax : ntax;
    b.groups = createSplitsTable(ntax, 5 * ntax, kSplitsFreqs | kSplitsValues | kSplitsFreqs2);
    b.splits = createSplitsList(ntax, ntax, false);
    b.tree = createTreeN(ntax, stored, 1);
    if (b.groups == nullptr || b.splits == nullptr || b.tree == nullptr) {
        deallocBootjackBookkeeping();
        return 1;
    }
    return 0;
}

// Leaves the three pointers reset, so it can run on a partly built state and again after that.
void deallocBootjackBookkeeping() {
    BootJackData& b = btjkData;
    b.keepTreeLabels = false;
    b.groups = destroySplitsTable(b.groups);
    b.splits = destroySplitsList(b.splits);
    destroyTree(b.tree, 1);
    b.tree = nullptr;
}

// Sets up the group tables first and then the resampling, whose code is returned. A shortage of
// memory for the tables is reported here.
int initSearchBootJack(int criterion, DataInfo* data, const RNGSeed& seed, int wts, bool jackknife) {
    if (initBootjackBookkeeping(data->nActive) != 0) {
        errorMsg(0, "Not enough memory for the %s analysis.", jackknife ? "jackknife" : "bootstrap");
        return 1;
    }
    return initBootJack(jackknife, criterion, wts, seed, data);
}

namespace {

// ---- the replicate loop -----------------------------------------------------------

// The search of one replicate on the resampled data: 0, 1 after an error
// (reported), 2 when stopped.
int searchReplicate(DataInfo* data, const HSearchStart& start) {
    // Only the heuristic search uses start; the exact and the fast stepwise search ignore it.
    switch (gRun.search) {
    case kBtjkBandB:
        return exactTreeSearch(false, 1);
    case kBtjkFastStep: {
        // Stepwise addition in a random order drawn from the resampling
        // generator, without swapping.
        const int32_t addSeq = hs.addSeq, swap = hs.swap, nreps = hs.nreps, hold = hs.hold;
        // The search settings are global, so what is changed here is put back after the search,
        // whatever its result.
        const RNGSeed rseed = hs.rseed;
        hs.addSeq = kAddSeqRandom;
        hs.swap = kSwapNone;
        hs.nreps = 1;
        // Adding 1 keeps a draw of 0 from giving a zero seed. Each replicate draws again and so
        // gets its own addition order.
        hs.rseed = RNGSeed{{1 + randomInteger(getBootJackRNG(), 2147483646u), 0, 0, 0}};
        HSearchOutcome outcome{};
        const int result = runHeuristicSearch(data, HSearchStart{kStartStepwise, 0, 0}, &outcome);
        hs.addSeq = addSeq, hs.swap = swap, hs.nreps = nreps, hs.hold = hold;
        hs.rseed = rseed;
        return result;
    }
    default: {
        // Random addition sequences come from the resampling generator, so
        // that the seed of the analysis repeats the whole run.
        const RNGSeed rseed = hs.rseed;
        if (hs.addSeq == kAddSeqRandom)
            hs.rseed = RNGSeed{{1 + randomInteger(getBootJackRNG(), 2147483646u), 0, 0, 0}};
        HSearchOutcome outcome{};
        const int result = runHeuristicSearch(data, start, &outcome);
        // Puts back the user's seed, so the draw for one replicate does not last into later
        // commands.
        hs.rseed = rseed;
        // Outcomes 3 and 4 mean that a limit ended the search. The trees found still count; the
        // number of such replicates is reported at the end.
        if (outcome.result == 3 || outcome.result == 4) gRun.limited++;
        return result;
    }
    }
}

// The tree of one clustering replicate into cd's tree: 0, 1 after an error,
// 2 when stopped.
int clusterReplicate(ClustData* cd, DataInfo* data) {
    // Asked for anew in each replicate, after the resampling, so that the distances follow the
    // sampled characters.
    DMatrix* dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (dm == nullptr) return 1;
    loadClustDistances(cd, dm->matrix);
    // Reset for each replicate, while gRun.ties keeps the fact that some replicate had ties.
    cd->ties = 0;
    int result = 0;
    if (gRun.search == kBtjkNJ) {
        // Takes random numbers from the resampling generator, so one seed repeats both the samples
        // and the way ties are broken.
        result = njFromMatrix(cd, clust.BioNJ, getBootJackRNG(), nullptr);
    } else {
        // UPGMA starts each replicate with the clusters in their plain order 0 to n - 1.
        for (uint32_t k = 0; k < cd->n; k++)
            cd->index[k] = k;
        result = upgma(cd, cd->n, getBootJackRNG());
        if (result == 0) setUPGMABranchLengths(cd->tree);
    }
    if (cd->ties) gRun.ties = true;
    if (result == 0) setTraversalSeq(cd->tree);
    return result;
}

// The replicates: 0 all done, 1 an error ended them (reported), 2 the user
// stopped them.  gRun.done counts the completed ones.
int runReplicates(DataInfo* data, const HSearchStart& start) {
    // Clustering makes one tree per replicate in cd's tree; the other methods leave theirs in the
    // main buffer. This choice decides where the trees are read below.
    const bool clustering = gRun.search == kBtjkNJ || gRun.search == kBtjkUPGMA;
    ClustData* cd = nullptr;
    Tree* tree = nullptr;
    if (clustering) {
        tree = getPrimaryTree();
        // The tree is borrowed, so it is checked rather than enlarged: 10 taxa need room for 21
        // nodes.
        if (tree == nullptr || tree->capacityNodes < 2 * data->nActive + 1)
            return errorMsg(0, "No working tree is available for %u taxa.", data->nActive);
        cd = createClustData(data, tree, gRun.search == kBtjkUPGMA, data->nActive, clust.BioNJ);
        if (cd == nullptr) return errorMsg(0, "Not enough memory for the %s analysis.", gRun.name);
        // The clustering method fixes whether trees are rooted. For searches it is read from the
        // buffer after each replicate.
        gRun.rooted = gRun.search == kBtjkUPGMA;
        // Clustering runs no search that would print a settings block, so the headings are printed
        // here. Setting settingsShown afterwards mutes each replicate from its start.
        showAnalysisHeading();
        indentOutput(2);
        if (gRun.search == kBtjkNJ && clust.BioNJ) myprintf("Using BioNJ method\n");
        myprintf("Ties (if encountered) will be broken randomly\n");
        showDistSettings(false, false, true, nullptr);
        myprintf(gRun.rooted ? "(Tree is rooted)\n" : "(Tree is unrooted)\n");
        indentOutput(-2);
        myprintf("\n");
        gRun.settingsShown = true;
    }
    char title[80];
    std::snprintf(title, sizeof title, "%c%s analysis", capital(gRun.name), gRun.name + 1);
    // Short runs show no meter (the console meter starts once a second has
    // passed, which would make the output of small runs vary).
    ProgData* progress =
        gRun.planned >= kMeterReplicates ? createProgressWindow(int(gRun.planned), 0, title) : nullptr;
    int result = 0;
    // Set just around the loop, because the settings hooks act for the replicates while it is
    // true.
    gRun.active = true;
    for (uint32_t i = 0; i < gRun.planned && result == 0; i++) {
        // The first replicate of a search starts with output on, so that its settings can be
        // printed; replicatedSettingsShown mutes it after that.
        if (gRun.settingsShown) mute();
        // The trees of the previous replicate must go first, or updateBootGroups would count them
        // again.
        clearTrees(0, 1, 0);
        result = bootJackSample(0, i);
        if (result == 0) result = clustering ? clusterReplicate(cd, data) : searchReplicate(data, start);
        // A stop during the search is caught before the groups are counted, so an unfinished
        // replicate adds nothing.
        if (result == 0 && getAbortedStatus() != 0) result = 2;
        if (result == 0) {
            TreeBuf* tb = getMainTreeBuffer(nullptr);
            if (!clustering) gRun.rooted = tb != nullptr && areTreesRooted(tb);
            result = updateBootGroups(tree, data, gRun.search, gRun.writer != nullptr, i, gRun.planned,
                                      gRun.rooted);
        }
        if (result == 0) {
            // Set before the checks for a stop, so a replicate that is already counted is kept
            // when the user stops right after it.
            gRun.done = i + 1;
            unmute();
            if (progress != nullptr && incrementProgressValue(progress) == kProgressStop) result = 2;
            if (getAbortedStatus() != 0) result = 2;
        }
    }
    gRun.active = false;
    // A replicate that failed or was stopped leaves the loop still muted; output has to be back
    // before anything is reported.
    unmute();
    clearTrees(0, 1, 0);
    destroyProgressWindow(progress);
    // Releases the clustering data but not tree, which is the primary tree and not owned here.
    destroyClustData(cd);
    return result;
}

// ---- the consensus of the replicates ------------------------------------------------

struct SummaryWork {
    DataInfo* data;
    // Number of replicates that the group frequencies are measured against.
    double total;
    bool rooted;
    bool jackknife;
    bool keepAll;
    int conLevel;
    int cutoffPct;
    // The slot under which the consensus tree is saved: bootJack passes 5 for the bootstrap and 6
    // for the jackknife.
    int kind;
    const char* name;
};

// Runs on the output thread: picks the groups, builds the consensus tree, stores it in the main
// buffer, draws it with its support values and lists the group frequencies. Each step runs only if
// those before it succeeded. Returns 0, 2 when stopped, or another nonzero code after an error.
int32_t outputResultsProc(void* arg) {
    auto* w = static_cast<SummaryWork*>(arg);
    BootJackData& b = btjkData;
    DataInfo* data = w->data;
    setStatusText("Computing %s consensus tree...", w->name);
    clearTrees(b.keepTreeLabels ? 1 : 0, 1, 0);
    std::vector<float> support;
    // When all compatible groups are kept the level is fixed at 50 and conLevel is ignored, which
    // is why checkRequest does not test its range then.
    const int percent = w->keepAll ? 50 : w->conLevel;
    int result =
        selectConsensusSplits(b.groups, kConMajRule, w->keepAll, w->total, percent, b.splits, &support);
    const uint32_t n = data->nActive;
    if (result == 0) {
        if (w->rooted)
            b.tree->flags |= TREE_ROOTED;
        else
            b.tree->flags &= ~TREE_ROOTED;
        if (buildConsensusTree(b.tree, n, b.splits, &support) != 0)
            result = errorMsg(0, "Not enough memory to compute the consensus tree.");
    }
    TreeBuf* tb = getMainTreeBuffer(data);
    if (result == 0 && tb == nullptr) {
        if (allocMainTreeBuffer(n, uint32_t(getMaxtreesValue()), 0) != 0) result = 1;
        tb = getMainTreeBuffer(data);
    }
    if (result == 0) {
        // The buffer may still have the rootedness of other trees, so it is set before the
        // consensus tree goes in.
        setRootededness(tb, w->rooted);
        setTraversalSeq(b.tree);
        if (putTree(b.tree, tb, 0) < 0) result = errorMsg(0, "The consensus tree could not be stored.");
    }
    if (result == 0) {
        setTreeSource(getTreeSource());
        addTreeSourceFlag(w->jackknife ? kSourceJackContree : kSourceBootContree);
        initTreeStatus(1);
        saveSpecialTree(b.tree, w->kind);
        setStatusText("Outputting consensus tree...");
        myprintf("\n%c%s %u%% majority-rule consensus tree\n", capital(w->name), w->name + 1,
                 uint32_t(percent));
        if (w->keepAll) myprintf("   (plus other groups compatible with this tree)\n");
        // Rooting for display is done on a copy, so the tree stored in the buffer is not rerooted.
        Tree* shown = createTreeN(n, data->ntax, 1);
        if (shown == nullptr) {
            result = errorMsg(0, "Not enough memory to show the consensus tree.");
        } else {
            copyTree(b.tree, shown);
            if (!w->rooted) {
                result = rootTree(shown, data, 0, false, true, false);
                setTraversalSeq(shown);
            }
            if (result == 0) drawTree(shown, kDiagramSupport, 0, true, data);
            destroyTree(shown, 1);
        }
    }
    // A stop during the drawing also leaves out the frequency table.
    if (result == 0 && getAbortedStatus() != 0) result = 2;
    if (result == 0 && btjkOpt.grpFreq) {
        showSplitsDotPlot(b.groups, data, w->cutoffPct, w->rooted, w->total,
                          w->jackknife ? " (jackknife support values)" : " (bootstrap support values)");
        if (getAbortedStatus() != 0) result = 2;
    }
    clearStatusText();
    return result;
}

} // namespace

// Prepares the consensus step and runs it on the output thread. A negative total means the number
// of replicates counted so far. The tree argument serves only to tell whether the replicates were
// rooted.
int computeAndOutputBootJackTree(Tree* tree, DataInfo* data, uint32_t, int32_t total, bool keepAll,
                                 int conLevel, int cutoffPct, bool jackknife, int kind, const char* name) {
    BootJackData& b = btjkData;
    if (b.groups == nullptr || b.splits == nullptr || b.tree == nullptr || data == nullptr) return 1;
    const double replicates = total < 0 ? double(b.replicates) : double(total);
    // Frequencies are divided by this number, so at least one replicate is needed.
    if (replicates <= 0) return errorMsg(0, "No replicates were completed: there is no consensus tree.");
    const bool rooted = tree != nullptr && (tree->flags & TREE_ROOTED) != 0;
    // A local handed over by address, so the thread's work must be finished when this function
    // returns.
    SummaryWork work{data, replicates, rooted, jackknife, keepAll, conLevel, cutoffPct, kind, name};
    return runOutputThread(outputResultsProc, &work);
}

namespace {

// Reads the options of the command (list 56 or 57) and, after "/", those of
// the replicates' search.  0, or 1 after an error.
int readRequest(bool jackknife, HSearchStart* start) {
    char previous[sizeof btjkOpt.treeFile];
    std::strcpy(previous, btjkOpt.treeFile);
    // Looks ahead without consuming: a command may go straight to the search options after "/" or
    // end at once with ";".
    int c = peekNextChar(nullptr);
    if (c != '/' && c != ';') {
        // Emptied before reading, so that a name found afterwards was given in this command.
        btjkOpt.treeFile[0] = '\0';
        const int read = getCmdParams(jackknife ? kListJackknife : kListBootstrap, "/;", nullptr);
        if (read <= 0) {
            std::strcpy(btjkOpt.treeFile, previous);
            // Passes a negative code on as -1, which bootJack turns into a return of 0; a read
            // result of 0 becomes an error.
            return read < 0 ? -1 : 1;
        }
        c = read;
    } else {
        // Consumes the character that was only peeked at.
        readNextDarkChar(nullptr);
    }
    btjkOpt.save = btjkOpt.treeFile[0] != '\0';
    if (!btjkOpt.save) std::strcpy(btjkOpt.treeFile, previous);
    *start = HSearchStart{kStartStepwise, 0, 0};
    // Only a slash introduces options for the search; without one the stored search settings
    // apply.
    if (c != '/') return 0;
    switch (btjkOpt.search) {
    case kBtjkFastStep:
        return errorMsg(0, "The fast stepwise search takes no search options.");
    case kBtjkBandB:
        return getCmdParams(kListBandB, nullptr, nullptr) > 0 ? 0 : 1;
    case kBtjkNJ:
    case kBtjkUPGMA:
        return getCmdParams(btjkOpt.search == kBtjkNJ ? kListNJ : kListUPGMA, nullptr, nullptr) > 0 ? 0 : 1;
    default: {
        if (getCmdParams(kListHSearch, nullptr, nullptr) <= 0) return 1;
        if (parseStartText(gStarterOptionText.text, start) != 0) return 1;
        // Each replicate clears the trees in memory before it searches, so they cannot serve as
        // starting trees.
        if (start->kind == kStartCurrent || start->kind == kStartRange)
            return errorMsg(0, "The replicates of a %s analysis cannot start from the trees in memory.",
                            jackknife ? "jackknife" : "bootstrap");
        return 0;
    }
    }
}

// The checks before anything is searched: 0, or 1 after an error.
int checkRequest(DataInfo* data) {
    // Both ends are allowed. Below 50 percent two groups that contradict each other could both
    // qualify.
    if (!btjkOpt.keepAll && (btjkOpt.conLevel < 50 || btjkOpt.conLevel > 100))
        return errorMsg(510,
                        "The minimum frequency for retaining groups in the consensus tree (ConLevel) must be "
                        "between 50%% and 100%%.");
    if (btjkOpt.nreps <= 0) return errorMsg(0, "The number of replicates (nreps) must be at least 1.");
    const bool clustering = btjkOpt.search == kBtjkNJ || btjkOpt.search == kBtjkUPGMA;
    if (currentEngine().scoresFromDistances) {
        // Distances typed in by the user cannot be computed again from resampled characters.
        if (dist.distance == kDistUser)
            return errorMsg(523, "%c%s cannot use user-input distances. Specify another distance type.",
                            capital(gRun.name), gRun.name + 1);
        if (checkDistType(kDistCurrent, false, data) != 0) return 1;
    } else if (clustering) {
        return errorMsg(
            524,
            "Neighbor-joining or UPGMA %s is permitted only with distance optimality criterion.\tYou "
            "can use \"set criterion=distance;\" or choose the Distance item from the Analysis menu.",
            gRun.name);
    }
    if (!clustering && !currentEngine().available)
        return errorMsg(0, "%c%s analyses under the %s criterion are not available yet.", capital(gRun.name),
                        gRun.name + 1, currentEngine().name);
    // The criterion's engine may turn down an exact search, so it is asked before any work is
    // done.
    if (btjkOpt.search == kBtjkBandB && currentEngine().refuseBranchAndBound() != 0) return 1;
    if (!clustering && hs.nbest != 0)
        return errorMsg(547,
                        "Saving the N best trees is not allowed with replicated searches.\tYou must turn off "
                        "previous request to save N best trees (e.g., \"defaults hsearch nbest=0;\" or "
                        "\"bootstrap/nbest=0;\")");
    if (countIncludedChars(data, 0) == 0) return errorMsg(565, kMsg565);
    if (rooting.rootMethod != kRootOutgroup) {
        if (!userQuery(true,
                       "Midpoint and Lundberg rooting are not supported for bootstrap consensus tree "
                       "output.  OK to use outgroup rooting (with the currently defined outgroup) instead?"))
            return 1;
        // Changes the rooting setting itself, after the user has agreed, so it stays in force
        // after this command.
        rooting.rootMethod = kRootOutgroup;
    }
    return 0;
}

// The head of the replicate tree file.
void writeFileHead(DataInfo* data) {
    const int format = btjkOpt.format;
    if (format == kTreeFmtNexus || format == kTreeFmtAltNexus) {
        auxPutTreesBlkCmd(false, false, data);
        const char* file = getDataFileName();
        auxPrintf("[!>Trees found during each %s replicate using data file '%s'...]\n", gRun.name,
                  file != nullptr ? file : "");
        // The alternative NEXUS format gets the same block but no translation table.
        if (format == kTreeFmtNexus) writeTransTable(data);
    } else if (format == kTreeFmtHennig) {
        auxPrintf("tread\n'Trees found during %s analysis %s'\n", gRun.name, getDateTimeString());
    }
}

// Runs a whole command: reads the request, checks it, opens the tree file, runs the replicates,
// prints the consensus and cleans up. Returns 0, 1 or another nonzero code after an error, and 2
// when stopped; a completed part of a stopped run still gets its consensus.
int bootJack(bool jackknife) {
    DataInfo* data = activeDataInfo();
    // Chosen from a menu, the dialog says when there is no data to resample.
    if (data == nullptr && !inMenuMode()) return 1;
    gReplaceFile = gAppendToFile = false;
    btjkOpt.save = false;
    HSearchStart start{};
    // Options of the command and of the search hold for later commands, but
    // the search options read here are not kept when the command fails.
    CmdParamList* savedSearch = allocAndSaveParamVals(kListHSearch);
    hs.retain = false;
    // The default start of the current criterion is put in before the options are read, so it
    // holds when the user names none.
    std::snprintf(gStarterOptionText.text, sizeof gStarterOptionText.text, "%s",
                  currentEngine().defaultStart);
    // Chosen from a menu, the dialog sets the options, the method among
    // them, and those of the replicates' search; typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(jackknife ? kListJackknife : kListBootstrap)
                                    : kNoCommandDialog;
    int read = 0;
    if (dialog == kNoCommandDialog) {
        read = data != nullptr ? readRequest(jackknife, &start) : 1;
    } else if (dialog != 0 || data == nullptr) {
        read = 1;
    } else {
        // The user can switch between the two methods in the dialog, so its choice replaces the
        // argument.
        jackknife = btjkOpt.initJackKnife;
        if (btjkOpt.search == kBtjkHeuristic && parseStartText(gStarterOptionText.text, &start) != 0)
            read = 1;
    }
    if (read != 0) {
        // Search options read before the failure are undone.
        if (savedSearch != nullptr) restoreCmdParamVals(savedSearch);
        destroyCmdParamList(savedSearch);
        return read < 0 ? 0 : 1;
    }
    destroyCmdParamList(savedSearch);
    // The dialog opens on the method last run.
    btjkOpt.initJackKnife = jackknife;
    // Filled in before checkRequest, whose messages use the name of the analysis.
    gRun = BootJackRun{};
    gRun.data = data;
    gRun.name = jackknife ? "jackknife" : "bootstrap";
    gRun.search = btjkOpt.search;
    // A negative number would become a huge unsigned one; it is taken as 0 here and checkRequest
    // refuses it.
    gRun.planned = uint32_t(btjkOpt.nreps > 0 ? btjkOpt.nreps : 0);
    if (checkCharStatusUpdate(data) != 0 || checkRequest(data) != 0) return 1;
    if (setBootJackFlags(jackknife, btjkOpt.wts) != 0) return 1;
    const int criterion = getOptimalityCriterion();
    gRun.seed = btjkOpt.seed;
    // A first word of 0 means no seed was given, so one is drawn and later shown in the heading.
    if (gRun.seed.w[0] == 0) makeInitialSeedValue(&gRun.seed.w[0], 2147483646u);
    setBusyMode(1);
    int result = 0;
    // The weights are saved before the first resampling.
    if (resetWts(data, criterion, false) != 0 || saveWeights(data) != 0) {
        setBusyMode(0);
        return errorMsg(0, "Not enough memory for the %s analysis.", gRun.name);
    }
    AuxOut* previousWriter = nullptr;
    char display[256] = "";
    if (btjkOpt.save) {
        gRun.writer = openAuxOutStream(btjkOpt.treeFile, replaceChoice(&gReplaceFile), gAppendToFile);
        if (gRun.writer == nullptr) result = 1;
    }
    if (result == 0 && allocSpecialTreeData(1) != 0)
        result = errorMsg(0, "Not enough memory for the consensus tree.");
    if (result == 0 && initSearchBootJack(criterion, data, gRun.seed, btjkOpt.wts, jackknife) != 0)
        result = 1;
    // Starts as an error code and is replaced only when the replicates run, so a failed set-up is
    // not taken for a finished analysis.
    int searched = 1;
    bool fileComplete = false;
    TimeMark began{};
    if (result == 0) {
        setStatusText("Performing %s analysis...", gRun.name);
        if (gRun.writer != nullptr) {
            // Copied while the stream is open, for the message printed after the replicates.
            std::snprintf(display, sizeof display, "%s", auxPathnameForDisplay(gRun.writer, 256));
            previousWriter = setActiveAuxOut(gRun.writer);
            writeFileHead(data);
        }
        setTimeMark(&began);
        startGlobalTimer();
        searched = runReplicates(data, start);
    }
    const bool stopped = searched == 2;
    if (result == 0) {
        if (searched == 0) {
            myprintf("\n%u %s replicates completed\n", gRun.done, gRun.name);
        } else if (gRun.done > 0) {
            myprintf("\n%c%s aborted after %u replicate%s\n", capital(gRun.name), gRun.name + 1, gRun.done,
                     gRun.done == 1 ? "" : "s");
        } else if (stopped) {
            myprintf("\n%c%s aborted\n", capital(gRun.name), gRun.name + 1);
        }
        if (gRun.limited > 0)
            myprintf("Sea\brches were terminated by time or rearrangement limit in %u %s\n", gRun.limited,
                     gRun.limited == 1 ? "replicate" : "replicates");
        if (gRun.ties) myprintf("Note: \bTies were encountered in one or more replicates\n");
        TimeMark ended;
        setTimeMark(&ended);
        showTimeUsed(&began, &ended, 0, "", nullptr);
        // A run that ended early still gets a properly ended file if at least one replicate was
        // completed.
        if (gRun.writer != nullptr && (searched == 0 || gRun.done > 0)) {
            if (btjkOpt.format == kTreeFmtNexus || btjkOpt.format == kTreeFmtAltNexus) auxPuts("end;\n");
            fileComplete = true;
            if (!auxFileError()) myprintf("\nTrees for each replicate written to treefile: %s\n", display);
        }
        if (gRun.done > 0 && (searched == 0 || searched == 2 || searched == 1)) {
            // The consensus step looks at the same stop status and would end at once. The status
            // is therefore set to 0 during the step and put back afterwards.
            const int aborted = getAbortedStatus();
            setAbortedStatus(0);
            // computeAndOutputBootJackTree reads the rootedness from this flag, so it has to be
            // set before the call.
            if (gRun.rooted)
                btjkData.tree->flags |= TREE_ROOTED;
            else
                btjkData.tree->flags &= ~TREE_ROOTED;
            // The completed replicates are the total: after a stop at 37 of 100, a group found in
            // all 37 has full support.
            const int summary = computeAndOutputBootJackTree(
                btjkData.tree, data, data->nActive, int32_t(gRun.done), btjkOpt.keepAll, btjkOpt.conLevel,
                btjkOpt.cutoffPct, jackknife, jackknife ? 6 : 5, gRun.name);
            if (aborted != 0) setAbortedStatus(aborted);
            result |= summary;
        }
        // An error in the replicates decides the result, even when a consensus of the completed
        // ones was shown.
        if (searched != 0 && searched != 2) result = 1;
    }
    // Clean-up, on every way out.
    deallocBootJack(data);
    deallocBootjackBookkeeping();
    if (result != 0 && result != 2 && gRun.done == 0) deallocSpecialTreeData();
    if (gRun.writer != nullptr) {
        // The former output is made active again before the stream is closed or discarded, so no
        // later text goes to a closed file.
        if (previousWriter != nullptr || getActiveAuxOut() == gRun.writer) setActiveAuxOut(previousWriter);
        // Only a finished file is kept: its TREES block ended after the
        // trees of every replicate done.  A run that stopped or failed
        // before its first replicate leaves no file (an existing one stays
        // as it was).
        if (fileComplete) {
            if (closeAuxOutStream(gRun.writer) != 0) result |= 1;
        } else {
            discardAuxOutStream(gRun.writer);
        }
        gRun.writer = nullptr;
    }
    setBusyMode(0);
    clearStatusText();
    if (stopped) {
        // The stop has been dealt with here, so it is cleared and must not end the next command.
        setAbortedStatus(0);
        return 2;
    }
    return result;
}

} // namespace

int doBootstrapCmd() {
    return bootJack(false);
}
int doJackknifeCmd() {
    return bootJack(true);
}
