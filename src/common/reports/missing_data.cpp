// MissData: missing entries per taxon and, for the subsets of a character
// partition, per taxon and subset; which taxa reach a completeness
// threshold in each subset, and optionally the exclusion of every subset
// that some taxon fails.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/column_headers.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "src/common/reports/descriptive_output.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Counts missing entries per active taxon and, when a partition is named, per taxon and subset,
// and can then exclude each subset that some taxon fails. doMissDataCmd prepares the data, reads
// the options, looks up the partition and allocates the sets that an exclusion needs. It hands
// them in a MissDataRequest to missDataProc, which runs through runOutputThread, prints the tables
// and applies the exclusion last. The partition name travels from the option reader to the command
// in this global, which is emptied before the options are read and again after the run.
KeptOptionText gMissDataPartitionText;

namespace {

// Lives on the stack of doMissDataCmd, which owns both sets and destroys them once the run has
// returned.
struct MissDataRequest {
    DataInfo* data;
    NexObj* partition; // null: none
    RBSet* toExclude;  // characters to exclude (with exclude), else null
    RBSet* previous;   // the excluded characters before the command
    double fraction;   // threshold as a fraction
    bool exclude;
};

// Counts divisions by ten starting from one, so 0 still gets a width of 1 and 1000 gets 4.
int numDigits(uint32_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Returns 0 when finished and 2 when stopped by the user. The whole-matrix totals come first, and
// the subset sections follow only if a partition was given.
int32_t missDataProc(void* arg) {
    const MissDataRequest* req = static_cast<const MissDataRequest*>(arg);
    DataInfo* data = req->data;
    const int n = int(data->nActive);
    // The totals run over all nchar characters without testing whether a character is excluded,
    // whereas the subset figures below are measured against included characters only.
    const int N = int(data->nchar);
    const int L = std::max(8, int(longestTaxonLabel(data, 32)));
    // Sized from ntax rather than nActive, because getTaxNum supplies the printed number: with 120
    // taxa the column is 3 wide even if few remain active.
    const int w = numDigits(data->ntax);
    const bool full = missdOpt.output == 0;
    const SetPtn* ptn = req->partition != nullptr ? getNexPtn(req->partition) : nullptr;
    int mostMissing = 0;
    std::vector<int> missing(size_t(n), 0);
    for (int t = 0; t < n; ++t) {
        for (int c = 0; c < N; ++c)
            if (isMissingOrGapMiss(data, t, c)) ++missing[size_t(t)];
        // The largest total over the taxa later fixes the column width of the subset table.
        mostMissing = std::max(mostMissing, missing[size_t(t)]);
    }
    if (full) {
        myprintf("\nMissing data summary%s:\n", ptn != nullptr ? " over all partition subsets" : "");
        myprintf("\n%*s  %-*s  %13s\n", w, "", L, "", "Missing characters (sites)");
        tableLine(26, L + w + 4);
        myprintf("%*s  %-*s  %13s%13s\n", w, "", L, "Taxon", "Number", "Percent");
        tableLine(w + 2 + L + 2 + 26, 0);
        for (int t = 0; t < n; ++t) {
            if (getAbortedStatus() != 0) return 2;
            // With 25 of 200 entries missing this prints 25 and 12.500; a matrix without
            // characters prints 0 instead of dividing by zero.
            myprintf("%*d  %-*s  %13d%13.3f\n", w, getTaxNum(data, t), L, getTaxLabel(data, t),
                     missing[size_t(t)], N > 0 ? missing[size_t(t)] * 100.0 / N : 0.0);
        }
    }
    if (ptn == nullptr) {
        forceBlankLine();
        return 0;
    }
    const uint32_t S = numPtnSubsets(ptn);
    // At least 6, the length of the heading word "Subset".
    const int f = std::max(6, int(maxPtnSubsetNameLen(ptn, true)));
    const char* ptnName = getNexObjName(req->partition);
    std::vector<uint32_t> included(S);
    std::vector<std::vector<uint32_t>> missIn(S, std::vector<uint32_t>(size_t(n)));
    int setAside = 0;
    for (uint32_t k = 0; k < S; ++k) {
        included[k] = countIncludedCharsInPtnSubset(ptn, data, k);
        // Counted only for full output, the one form that hides empty subsets and prints a note
        // about them.
        if (included[k] == 0 && full) ++setAside;
        for (int t = 0; t < n; ++t)
            missIn[k][size_t(t)] = countMissingStatesPtnSubset(data, t, ptn, k);
    }
    // A taxon meets the threshold when its share of non-missing entries is at least the fraction,
    // equality included: 10 missing of 40 gives 30/40 = 0.75, which passes at 75%. The subtraction
    // is unsigned, so the missing count must not exceed the included count.
    auto meets = [&](uint32_t k, int t) {
        const uint32_t B = included[k];
        // An empty subset is met by no taxon, and this test also keeps the division below from
        // having a zero divisor.
        if (B == 0) return false;
        return double(B - missIn[k][size_t(t)]) / double(B) >= req->fraction;
    };
    // The table columns are stored taxon numbers of nondeleted taxa.
    auto activeOf = [data](int32_t stored) { return int(data->storedToActive[stored]); };
    auto shown = [&](uint32_t k) { return !(full && included[k] == 0); };
    // One buffer serves every call of subsetName, so a returned name has to be printed before the
    // next one is requested.
    char quoted[300];
    auto subsetName = [&](uint32_t k) {
        return nexusizeString(getPtnSubsetName(ptn, k), quoted, sizeof quoted);
    };
    int result = 0;
    if (full) {
        if (setAside > 0)
            myprintf(
                "\nNote: \b%d partition subset(s) contain no included characters and are not shown in the "
                "output below.\n",
                setAside);
        char title[400];
        std::snprintf(title, sizeof title, "Missing data counts for character partition '%s'", ptnName);
        // A largest total of 137 gives three digits and, with the two blanks added below, columns
        // five wide.
        const int dw = numDigits(uint32_t(mostMissing));
        std::vector<int32_t> cols(data->ntax + 256);
        int32_t start = 0;
        // Taxa are printed in blocks of columns. Each charTaxHeader call fills cols with the taxa
        // of one block and returns where the next begins; the loop ends on a negative return, an
        // empty block or once ntax is reached.
        for (bool first = true;; first = false) {
            int32_t count = 0;
            const int32_t next = charTaxHeader(true, start, first, f + dw + 2, false, title, "Subset",
                                               cols.data(), &count, nullptr, dw + 2);
            if (next < 0 || count == 0) break;
            for (uint32_t k = 0; k < S; ++k) {
                if (!shown(k)) continue;
                myprintf("%-*s", f + 1, subsetName(k));
                for (int col = 0; col < count; ++col)
                    myprintf("%*d", dw + 2, int(missIn[k][size_t(activeOf(cols[size_t(col)]))]));
                myprintf("\n");
            }
            if (getAbortedStatus() != 0) return 2;
            if (next >= int32_t(data->ntax)) break;
            start = next;
        }
        std::snprintf(
            title, sizeof title,
            "Subsets%s for which percentage of non-missing entries is at least %g%% (partition '%s')",
            setAside > 0 ? " containing included characters" : "", 100.0 * req->fraction, ptnName);
        start = 0;
        for (bool first = true;; first = false) {
            int32_t count = 0;
            const int32_t next = charTaxHeader(true, start, first, f + 2, false, title, "Subset", cols.data(),
                                               &count, nullptr, 2);
            if (next < 0 || count == 0) break;
            for (uint32_t k = 0; k < S; ++k) {
                if (!shown(k)) continue;
                myprintf("%-*s", f + 1, subsetName(k));
                for (int col = 0; col < count; ++col)
                    myprintf("%*c", 2, meets(k, activeOf(cols[size_t(col)])) ? '*' : ' ');
                myprintf("\n");
            }
            if (getAbortedStatus() != 0) {
                // Leaving through result instead of returning skips the table of counts but still
                // reaches the closing blank line.
                result = 2;
                break;
            }
            if (next >= int32_t(data->ntax)) break;
            start = next;
        }
    }
    if (result == 0) {
        myprintf("\nCounts of taxa meeting non-missing threshold (%g%%) for subsets of partition '%s':\n\n",
                 missdOpt.threshold, ptnName);
        myprintf("%*s%*s%*s Complete?\n", f + 1, "subset", 10, "# Taxa", 10, "% Taxa");
        tableLine(INT_MAX, 0);
        for (uint32_t k = 0; k < S; ++k) {
            if (!shown(k)) continue;
            int j = 0;
            for (int t = 0; t < n; ++t)
                if (meets(k, t)) ++j;
            if (full)
                myprintf("%-*s%10d%10.2f %c\n", f + 1, subsetName(k), j, n > 0 ? j * 100.0 / n : 0.0,
                         j == n ? '*' : ' ');
            // One failing taxon is enough: if 9 of 10 taxa meet the threshold, the whole subset is
            // collected. The characters are only gathered here and are excluded together after the
            // loop.
            if (req->exclude && j < n) {
                const PtnList* list = getListForSetPtn(ptn);
                // The walk through the subset ends at a negative index, and the test against N
                // keeps out indexes beyond the nchar items the set was created for.
                for (int32_t c = firstItemInPtnList(list, k); c >= 0;
                     c = nextItemInPtnList(list, uint32_t(c)))
                    if (c < N) addItemToSet(req->toExclude, uint32_t(c));
            }
        }
    }
    // A stopped command changes no character status, because the exclusion is entered only while
    // no stop is pending.
    if (req->exclude && getAbortedStatus() == 0) {
        myprintf("\nExcluding partition subsets that are incomplete (fail to achieve non-missing threshold "
                 "of %g%% "
                 "in one or more taxa)...\n\n",
                 missdOpt.threshold);
        indentOutput(4);
        if (isSetEmpty(req->toExclude))
            myprintf("\nAll partition subsets reached the completeness threshold; no (additional) characters "
                     "excluded.\n");
        else
            excludeCharacters(req->toExclude, req->previous, data, true);
        indentOutput(-4);
    }
    forceBlankLine();
    // Asked once more so that a stop during the exclusion is also returned as 2.
    if (getAbortedStatus() != 0) result = 2;
    return result;
}

} // namespace

// Returns 1 when there is no data, preparation fails or an option is refused; otherwise the result
// of the output run.
int doMissDataCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
    // Both settings are global, so they are reset before the options are read; otherwise a
    // partition or exclusion from an earlier command would apply again.
    gMissDataPartitionText.text[0] = '\0';
    missdOpt.exclude = false;
    if (!inMenuMode() && getCmdParams(kListMissData, nullptr, nullptr) <= 0) return 1;
    // The threshold is entered in percent, so 75 becomes 0.75 for the comparison in missDataProc.
    MissDataRequest req{data, nullptr, nullptr, nullptr, missdOpt.threshold * 0.01, false};
    if (gMissDataPartitionText.text[0] != '\0') {
        req.partition = findMatchingCharPartition(gMissDataPartitionText.text);
        if (req.partition == nullptr) {
            errorMsg(844, kMsg844, gMissDataPartitionText.text);
            gMissDataPartitionText.text[0] = '\0';
            return 1;
        }
    }
    // Exclusion works on whole subsets, so without a partition the option has no effect and
    // neither set is created.
    if (req.partition != nullptr && missdOpt.exclude) {
        req.exclude = true;
        req.toExclude = createSet(data->nchar);
        // Copied before the run, so that excludeCharacters can be given the exclusions as they
        // stood before this command.
        req.previous = req.toExclude != nullptr ? cloneSet(data->excludedChars) : nullptr;
        // A null copy counts as a failure only if there was a set to copy; excludedChars may
        // itself be null.
        if (req.toExclude == nullptr || (req.previous == nullptr && data->excludedChars != nullptr)) {
            destroySet(req.toExclude);
            destroySet(req.previous);
            gMissDataPartitionText.text[0] = '\0';
            return 1;
        }
    }
    const int result = runOutputThread(missDataProc, &req);
    destroySet(req.toExclude);
    destroySet(req.previous);
    gMissDataPartitionText.text[0] = '\0';
    missdOpt.exclude = false;
    return result;
}
