// DConSeq: distances from each taxon to the consensus sequence.
//
// Every included character is scored as unordered (whatever its type or
// step matrix): the consensus set of a character is the set the down pass of
// a star tree gives its centre, and a taxon's distance at that character is
// the character's weight, truncated toward zero, when its cell shares no
// state with the consensus set, else 0.  The character types are read only,
// never changed, so nothing needs restoring when the command stops.
#include "src/experimental/dconseq.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/taxon_status.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/experimental/quartet_analyses.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

// Emptied by doDConSeqCmd before the options are read, so that a partition named in one command
// does not carry over to the next.
KeptOptionText gDConSeqPartition;

// Counts, for each of the 64 possible states, the sets that hold it, and returns all states that
// reach the highest count. Sets 1, 1 and 2 give counts 2 and 1, so the result is 1; sets 1 and 2
// tie and give 3.
uint64_t consensusStateSet(const uint64_t* sets, uint32_t n) {
    if (n == 0) return 0;
    uint32_t counts[64] = {};
    // Each pass clears the lowest set bit of m, so the inner loop runs once per state in the set.
    for (uint32_t t = 0; t < n; ++t)
        for (uint64_t m = sets[t]; m != 0; m &= m - 1)
            ++counts[std::countr_zero(m)];
    const uint32_t most = *std::max_element(counts, counts + 64);
    // If every set is empty, all 64 counts tie at 0 and the loop below would return every state.
    if (most == 0) return 0;
    uint64_t out = 0;
    for (int s = 0; s < 64; ++s)
        if (counts[s] == most) out |= uint64_t(1) << s;
    return out;
}

namespace {

// The state set of a cell: the missing code (and a gap unless gaps are a
// state of their own) holds every state.
uint64_t cellStateSet(const DataInfo* data, int code, uint64_t all, uint64_t gapBit) {
    if (code == kCellGap) return gapBit != 0 ? gapBit : all;
    if (code >= int(data->nsym)) return code == int(data->nsym) ? all : getCodeMask(data, code);
    return uint64_t(1) << code;
}

struct DConRun {
    DataInfo* data = nullptr;
    NexObj* ptnObj = nullptr;          // the partition, or null
    const SetPtn* ptn = nullptr;       // its payload
    // Empty when no partition was named; diff then has the total as its only column.
    std::vector<int32_t> subsets;      // included subsets, in order
    std::vector<int32_t> subsetOfChar; // per character: its position in subsets, or -1
    std::vector<int64_t> diff;         // nActive rows of nsub + 1 columns (the last: total)
    int subsetWidth = 0;
    int taxonWidth = 0;
};

// The differences of every taxon; 2 when the user stopped.
int computeDifferences(DConRun& run, ProgData* progress) {
    DataInfo* data = run.data;
    const uint32_t nTax = data->nActive;
    const size_t nCols = run.subsets.size() + 1;
    // Shifting a 64-bit value by 64 is undefined, so a full symbol set is handled apart. Four
    // symbols give 15.
    const uint64_t all = data->nsym >= 64 ? ~uint64_t(0) : (uint64_t(1) << data->nsym) - 1;
    // A gap state takes the first bit above the symbols, 16 for four symbols. With 64 symbols no
    // bit is left, and gaps count as missing.
    const uint64_t gapBit =
        pars.gapMode == kGapModeNewState && data->nsym < 64 ? uint64_t(1) << data->nsym : 0;
    run.diff.assign(size_t(nTax) * nCols, 0);
    std::vector<uint8_t> column(size_t(nTax) + 1);
    std::vector<uint64_t> sets(nTax);
    // One row per taxon, one column per character; cells where the taxon agrees with the consensus
    // keep their 0.
    std::vector<int64_t> steps(size_t(nTax) * data->nchar, 0);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if ((data->charFlags[c] & kCharExcluded) != 0) continue;
        loadCharColumn(data, int(c), false, column.data());
        for (uint32_t t = 0; t < nTax; ++t)
            sets[t] = cellStateSet(data, column[t], all, gapBit);
        const uint64_t centre = consensusStateSet(sets.data(), nTax);
        // Without a weight table each character counts 1. A weight of 2.7 counts 2, and one below
        // 1 counts 0, so a mismatch there adds nothing.
        const auto weight = int64_t(data->weights != nullptr ? data->weights[c].wt : 1.0f);
        // One shared state is enough to agree: if A and C tie for the consensus, a taxon with
        // either scores 0 and one with G scores the weight.
        for (uint32_t t = 0; t < nTax; ++t)
            if ((sets[t] & centre) == 0) steps[size_t(t) * data->nchar + c] = weight;
    }
    for (uint32_t t = 0; t < nTax; ++t) {
        int64_t* row = &run.diff[size_t(t) * nCols];
        const int64_t* taxSteps = &steps[size_t(t) * data->nchar];
        for (uint32_t c = 0; c < data->nchar; ++c) {
            if ((data->charFlags[c] & kCharExcluded) != 0) continue;
            // A character outside the listed subsets has position -1 and adds to the total only,
            // so the total can exceed the sum of the subset columns.
            if (run.subsetOfChar[c] >= 0) row[run.subsetOfChar[c]] += taxSteps[c];
            row[nCols - 1] += taxSteps[c];
        }
        // One step per column matches the count given to the progress window. A stop leaves the
        // later rows at 0, and the caller then prints no report.
        for (size_t i = 0; i < nCols; ++i)
            if (incrementProgressValue(progress) == kProgressStop) return 2;
    }
    return 0;
}

// One block of rows: the distances of column col, headed by name.
void reportBlock(const DConRun& run, size_t col, const char* name, bool withSubset, bool toFile) {
    const uint32_t nTax = run.data->nActive;
    const size_t nCols = run.subsets.size() + 1;
    indentOutput(4);
    for (uint32_t t = 0; t < nTax; ++t) {
        const char* label = getTaxLabel(run.data, int(t));
        const auto d = int(run.diff[size_t(t) * nCols + col]);
        // On screen the name stands only in the first row of its block; the file repeats it in
        // every row, so that each line can be read alone.
        if (withSubset) myprintf("%-*s    ", run.subsetWidth, t == 0 ? name : "");
        myprintf("%-*s%*d\n", run.taxonWidth, label, 11, d);
        if (toFile) {
            if (withSubset) auxPrintf("%s\t", name);
            auxPrintf("%s\t%d\n", label, d);
        }
    }
    indentOutput(-4);
}

// Prints one block per included subset and then the totals, or the totals alone without a
// partition. A stop is noticed between blocks and returns 2; it skips the remaining subsets, but
// the TOTAL block is still printed.
int report(const DConRun& run, bool toFile) {
    const bool withPtn = run.ptn != nullptr;
    indentOutput(4);
    myprintf("\n");
    if (withPtn) myprintf("%-*s    ", run.subsetWidth, "Subset");
    myprintf("%-*s%11s\n", run.taxonWidth, "Taxon", "Distance");
    tableLine(INT_MAX, 0);
    indentOutput(-4);
    if (toFile) auxPuts("subset\ttaxon\tdiff\n");
    int result = 0;
    if (withPtn) {
        for (size_t i = 0; i < run.subsets.size(); ++i) {
            const std::string name = getPtnSubsetName(run.ptn, uint32_t(run.subsets[i]));
            reportBlock(run, i, name.c_str(), true, toFile);
            if (getAbortedStatus() != 0) {
                result = 2;
                break;
            }
        }
        // The index just past the last subset is the total column.
        reportBlock(run, run.subsets.size(), "TOTAL", true, toFile);
    } else {
        // Without a partition there are no subset columns, so column 0 is the total.
        reportBlock(run, 0, "", false, toFile);
        if (getAbortedStatus() != 0) result = 2;
    }
    myprintf("\n");
    return result;
}

int dconseqThreadProc(DConRun& run, AuxOut* file) {
    DataInfo* data = run.data;
    myprintf("\nDistances from each taxon to the consensus sequence");
    if (run.ptnObj != nullptr) myprintf(" by subsets of partition \"%s\"", run.ptnObj->name);
    myprintf("\n");
    tableLine(INT_MAX, 0);
    startGlobalTimer();
    const size_t nCols = run.subsets.size() + 1;
    ProgData* progress =
        createProgressWindow(int(data->nActive * nCols), 0, "Computing differences from consensus");
    run.taxonWidth = int(longestTaxonLabel(data, 0)) + 1;
    if (run.ptn != nullptr) {
        // The minimum of 6 is the length of the heading "Subset", which also leaves room for
        // "TOTAL".
        run.subsetWidth = std::max(int(maxPtnSubsetNameLen(run.ptn, false)) + 2, 6);
        if (dconOpt.showSubsets)
            showCharPtnSubsetMembership(data, run.ptnObj, run.subsetWidth, uint32_t(run.subsets.size()),
                                        run.subsets.data());
    }
    int result = computeDifferences(run, progress);
    // Closed before the result is tested, so the window also goes away when the user stopped.
    destroyProgressWindow(progress);
    if (result == 0) {
        result = report(run, file != nullptr);
        if (file != nullptr) myprintf("\nOutput written to file \"%s\"\n", auxPathnameForDisplay(file, 256));
        showTimeUsed(nullptr, nullptr, 0, "", nullptr);
    }
    return result;
}

} // namespace

int doDConSeqCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    // These settings are global and keep their values between commands, so they are reset before
    // the new options are read.
    gDConSeqPartition.text[0] = '\0';
    sfopt.name[0] = '\0';
    gReplaceFile = false;
    gAppendToFile = false;
    if (getCmdParams(kListDConSeq, nullptr, nullptr) <= 0) return 1;
    DConRun run;
    run.data = data;
    const char* ptnName = gDConSeqPartition.text;
    if (ptnName[0] != '\0') {
        run.ptnObj = findMatchingCharPartition(ptnName);
        if (run.ptnObj == nullptr) return errorMsg(844, kMsg844, ptnName);
        run.ptn = getNexPtn(run.ptnObj);
    }
    if (checkInitDataInfo(data) != 0) return 1;
    // Characters start without a subset; those in an included subset get its position below.
    run.subsetOfChar.assign(data->nchar, -1);
    if (run.ptn != nullptr) {
        uint32_t count = 0;
        int32_t* included = getIncludedPtnSubsets(run.ptn, data, &count);
        // The list is copied into the run, and the array returned is then released here.
        run.subsets.assign(included, included + count);
        deallocArray(included);
        // The value stored is the position in subsets, not the subset's own number: if subsets 0
        // and 2 are included, characters of subset 2 get 1, their column in diff. The test against
        // nchar keeps the index inside subsetOfChar.
        for (size_t i = 0; i < run.subsets.size(); ++i)
            for (int32_t c = firstItemInPtnList(run.ptn->members, uint32_t(run.subsets[i])); c >= 0;
                 c = nextItemInPtnList(run.ptn->members, uint32_t(c)))
                if (uint32_t(c) < data->nchar) run.subsetOfChar[size_t(c)] = int32_t(i);
    }
    // Opened only after the options, partition and data have been accepted, so a refused command
    // does not touch the file.
    AuxOut* file = nullptr;
    if (sfopt.name[0] != '\0') {
        file = openAuxOutStream(sfopt.name, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile);
        if (file == nullptr) return 1;
    }
    setOutputActive(true);
    int result = dconseqThreadProc(run, file);
    setOutputActive(false);
    // The file is closed after a stop as well, and a nonzero value from either the run or the
    // close makes the result nonzero.
    if (file != nullptr) result |= closeAuxOutStream(file);
    return result;
}
