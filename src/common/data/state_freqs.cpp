/*
 * Estimates state frequencies by sharing each ambiguous cell among its possible states in repeated
 * passes, then tabulates them, tests whether they agree across taxa, or scores single sites with
 * them. storeEmpiricalStateFreqs is the hub: it runs the estimator once for each active taxon and
 * once for all of them together, and both commands work from the record it returns. StateFreq only
 * prints from that record, while NSFilter can also set exclusion flags in the data set. The
 * receiver of a record must release it with freeStateFreqRecord. A result of 2 passed up from the
 * table and filter functions means that the user stopped.
 */
#include "src/common/data/state_freqs.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/safe_math.h"
#include "zek/base/int_set.h"

namespace {

// Without a flag array no character counts as excluded. Either of the two flags alone is enough to
// leave a character out.
bool included(const DataInfo* data, uint32_t c) {
    return data->charFlags == nullptr || (data->charFlags[c] & (kCharExcluded | kCharEliminated)) == 0;
}

// Without a weight array each character weighs 1, so the tallies are plain cell counts.
double charWeight(const DataInfo* data, uint32_t c) {
    return data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
}

// A code that counts: a single state, or a set of some but not all states.
// Missing, gaps and the set of every state carry no information here.
bool countedCode(const DataInfo* data, int code) {
    // Codes below nsym are single states, nsym itself is missing, and higher codes name state
    // sets. The first byte of a code's state list is its length, so a set with list[0] equal to
    // nsym allows every state and is turned down.
    uint32_t n = data->nsym;
    if (code < 0 || code == int(n) || code >= kCellError) return false;
    if (code < int(n)) return true;
    if (uint32_t(code) >= numStateCodes(data)) return false;
    const uint8_t* list = getCodeStateList(data, code);
    return list != nullptr && list[0] > 0 && list[0] < n;
}

// A negative status stops at once; a positive one stops only if the user confirms, so a declined
// request lets the caller's loop go on.
bool stopRequested() {
    int status = getAbortedStatus();
    return status < 0 || (status > 0 && confirmAbortRequest());
}

} // namespace

double calcEmpiricalFreqs(const DataInfo* data, int taxon, double* freqs) {
    return calcEmpiricalFreqsOfChars(data, taxon, nullptr, freqs);
}

// Cells are first tallied by code, so the passes below work on a short table and never read the
// matrix again. With nsym 0 the function returns before it writes to freqs. The array chars is a
// filter on top of the exclusion flags: it can narrow the choice but not bring an excluded
// character back.
double calcEmpiricalFreqsOfChars(const DataInfo* data, int taxon, const uint8_t* chars, double* freqs) {
    uint32_t n = data->nsym;
    if (n == 0) return 0.0;
    uint32_t nCodes = numStateCodes(data);
    // The tally needs room for at least the single states and the missing code, even when the data
    // set reports fewer codes.
    if (nCodes < n + 1) nCodes = n + 1;
    std::vector<double> tally(nCodes, 0.0);
    bool allTaxa = taxon < 0;
    if (allTaxa) pushStatusText(false, "Calculating empirical state frequencies...");
    // A taxon of -1 becomes the range of all active taxa, another value a range of one. These are
    // active numbers, not stored ones.
    uint32_t first = allTaxa ? 0 : uint32_t(taxon);
    uint32_t last = allTaxa ? data->nActive : uint32_t(taxon) + 1;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!included(data, c) || (chars != nullptr && chars[c] == 0)) continue;
        double w = charWeight(data, c);
        for (uint32_t t = first; t < last; t++) {
            int code = getXijGeneral(data, int(t), int(c));
            if (countedCode(data, code)) tally[size_t(code)] += w;
        }
    }
    if (allTaxa) popStatusText();

    // Without ambiguous cells the first pass already gives the exact shares, so this flag ends the
    // loop below after one pass.
    bool ambiguous = false;
    for (uint32_t code = n + 1; code < nCodes; code++)
        if (tally[code] != 0.0) ambiguous = true;
    // Equal starting values split each set evenly in the first pass. They are also the result when
    // nothing is counted.
    for (uint32_t i = 0; i < n; i++)
        freqs[i] = 1.0 / n;
    std::vector<double> amount(n);
    double total = 0.0;
    // Each pass shares the ambiguous tallies in proportion to the last frequencies, then
    // recomputes these from the sums. With tallies A 6, C 2 and {A,C} 2, the first pass splits the
    // set 1 and 1, giving 0.7 and 0.3. The second splits it 1.4 and 0.6, giving 0.74 and 0.26, and
    // further passes close in on 0.75 and 0.25.
    for (int pass = 0; pass < kStateFreqMaxPasses; pass++) {
        // The amounts restart from the fixed tallies in each pass; carrying them over would count
        // the ambiguous cells again.
        for (uint32_t i = 0; i < n; i++)
            amount[i] = tally[i];
        for (uint32_t code = n + 1; code < nCodes; code++) {
            if (tally[code] == 0.0) continue;
            const uint8_t* list = getCodeStateList(data, int(code));
            // The states of the set stand at list[1] to list[list[0]]. If their frequencies add up
            // to zero there is no proportion to follow, and the tally is split evenly instead of
            // being divided by zero.
            double denom = 0.0;
            for (int s = 1; s <= list[0]; s++)
                denom += freqs[list[s]];
            for (int s = 1; s <= list[0]; s++)
                amount[list[s]] += denom > 0.0 ? tally[code] * freqs[list[s]] / denom : tally[code] / list[0];
        }
        total = 0.0;
        for (uint32_t i = 0; i < n; i++)
            total += amount[i];
        if (total <= 0.0) break; // nothing counted: the frequencies stay equal
        double change = 0.0;
        for (uint32_t i = 0; i < n; i++) {
            double f = amount[i] / total;
            change += std::fabs(f - freqs[i]);
            freqs[i] = f;
        }
        if (!ambiguous || change < kStateFreqTolerance) break;
    }
    // Fractional character weights can make the total fractional. A total of 10.4 is returned as
    // 10, while freqs keeps the shares of the unrounded total.
    return std::floor(total + 0.5);
}

StateFreqRecord* freeStateFreqRecord(StateFreqRecord* r) {
    if (r == nullptr) return nullptr;
    deallocMatrixOf(r->counts);
    deallocMatrixOf(r->freqs);
    deallocArray(r->stateTotals);
    deallocArray(r->observed);
    deallocBlock(r);
    return nullptr;
}

// The caller owns the record. Null stands for a failure as well as for a stop, so callers look at
// getAbortedStatus to tell them apart.
StateFreqRecord* storeEmpiricalStateFreqs(DataInfo* data, const char* commandName) {
    if (verifyNucOrAAData(data, commandName) != 0) return nullptr;
    uint32_t n = data->nsym;
    // One bit for each state found as a single state, which limits nsym to 64. A state that occurs
    // only inside ambiguity sets stays unobserved: it gets a frequency but no count column, so a
    // taxon's counts can add up to less than its sites.
    uint64_t seen = 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!included(data, c)) continue;
        for (uint32_t t = 0; t < data->nActive; t++) {
            int code = getXijGeneral(data, int(t), int(c));
            if (code >= 0 && code < int(n)) seen |= uint64_t(1) << code;
        }
    }
    auto* r = static_cast<StateFreqRecord*>(allocBlock(sizeof(StateFreqRecord)));
    if (r == nullptr) return nullptr;
    r->nTaxa = data->nActive;
    r->nStates = n;
    for (uint32_t i = 0; i < n; i++)
        if (seen & (uint64_t(1) << i)) r->k++;
    // Column k holds the site total of each taxon beside its k state counts. The frequencies have
    // one more row than there are taxa, for the estimate over all of them.
    r->counts = allocMatrixOf<float>(r->nTaxa, r->k + 1);
    r->freqs = allocMatrixOf<double>(r->nTaxa + 1, n);
    r->stateTotals = allocArrayOf<double>(r->k + 1);
    r->observed = allocArrayOf<uint8_t>(r->k + 1);
    if (memoryErrorHasOccurred() || r->freqs == nullptr) return freeStateFreqRecord(r);
    uint32_t j = 0;
    for (uint32_t i = 0; i < n; i++)
        if (seen & (uint64_t(1) << i)) r->observed[j++] = uint8_t(i);

    for (uint32_t t = 0; t < r->nTaxa; t++) {
        // Multiplying a frequency by the rounded site total turns it back into an expected count:
        // 0.7 of 10 sites gives 7. A taxon without sites is left with equal frequencies in its
        // row, so a reader of the row has to check column k first.
        double sites = calcEmpiricalFreqs(data, int(t), r->freqs[t]);
        if (sites != 0.0 && r->k != 0) {
            for (uint32_t s = 0; s < r->k; s++) {
                double count = r->freqs[t][r->observed[s]] * sites;
                r->counts[t][s] = float(count);
                r->stateTotals[s] += count;
                if (count > r->largestCount) r->largestCount = count;
            }
        }
        if (r->counts != nullptr) r->counts[t][r->k] = float(sites);
        r->total += sites;
        if (stopRequested()) return freeStateFreqRecord(r);
    }
    // The last row is an estimate of its own over the pooled cells, not the mean of the rows
    // above. Ambiguous cells are shared here by the pooled frequencies, so the two can differ.
    calcEmpiricalFreqs(data, -1, r->freqs[r->nTaxa]);
    return r;
}

double stateFreqChiSquare(const StateFreqRecord* r, int* df) {
    *df = (int(r->k) - 1) * (int(r->nTaxa) - 1);
    // The expected count is the taxon's sites times the state's share of the grand total. With two
    // taxa of 10 sites each, showing a state 7 and 5 times, e is 10 * 12 / 20 = 6 for both, and
    // each adds 1/6. Taxa without sites and states without a total are passed over, as their
    // expected count would be a zero divisor.
    double chi = 0.0;
    if (r->total <= 0.0) return 0.0;
    for (uint32_t t = 0; t < r->nTaxa; t++) {
        double sites = r->counts[t][r->k];
        if (sites <= 0.0) continue;
        for (uint32_t s = 0; s < r->k; s++) {
            if (r->stateTotals[s] <= 0.0) continue;
            double e = sites * r->stateTotals[s] / r->total;
            double d = r->counts[t][s] - e;
            chi += d * d / e;
        }
    }
    return chi;
}

namespace {

// Zero counts as one digit, and 1000 as four.
int digits(uint32_t v) {
    int d = 1;
    while (v >= 10) {
        v /= 10;
        d++;
    }
    return d;
}

// The frequency table, in blocks of state columns; 2 when stopped.
int showFrequencyTable(const DataInfo* data, const StateFreqRecord* r, int L) {
    const int W = r->nStates <= 4 ? 12 : 8;
    // The last column must hold a site count and the heading "# sites". With 20000 characters it
    // is 5 + 5 = 10 wide; small data sets get the minimum of 9.
    int S = digits(data->nchar) + 5;
    if (S < 9) S = 9;
    int perBlock = maxOutputColumns(W, L + S, nullptr);
    // The block loop advances by perBlock, so a value of 0 on a narrow display would keep it from
    // ending.
    if (perBlock < 1) perBlock = 1;
    const char* kind = isDataTypeNucleotide(data->dataType) ? "Base" : "Amino-acid";

    // The all-taxa estimate is shown only where it differs from the mean.
    bool showOverall = false;
    for (uint32_t s = 0; s < r->k && r->total > 0.0; s++) {
        char a[64], b[64];
        // Comparing the printed forms keeps out an Overall row whose digits would all look the
        // same as those of the mean.
        std::snprintf(a, sizeof a, "%.5f", r->stateTotals[s] / r->total);
        std::snprintf(b, sizeof b, "%.5f", r->freqs[r->nTaxa][r->observed[s]]);
        if (std::strcmp(a, b) != 0) showOverall = true;
    }

    // The second condition gives one block with only the site counts when no state was observed.
    // With 20 states and 8 to a block, the blocks are 0-7, 8-15 and 16-19, and only the last one
    // carries the site column.
    for (uint32_t start = 0; start < r->k || (start == 0 && r->k == 0); start += uint32_t(perBlock)) {
        uint32_t end = start + uint32_t(perBlock) < r->k ? start + uint32_t(perBlock) : r->k;
        bool lastBlock = end == r->k;
        myprintf("\n%s frequencies%s:\n\n%-*s", kind, start > 0 ? " (cont.)" : "", L, "Taxon");
        for (uint32_t s = start; s < end; s++)
            myprintf("%*c", W, data->symbols[r->observed[s]]);
        if (lastBlock) myprintf("%*s", S, "# sites");
        myprintf("\n");
        tableLine(INT_MAX, 0);
        for (uint32_t t = 0; t < r->nTaxa; t++) {
            double sites = r->counts[t][r->k];
            myprintf("%-*.*s", L, L, getTaxLabel(data, int(t)));
            for (uint32_t s = start; s < end; s++) {
                if (sites > 0.0)
                    myprintf("%*.5f", W, r->freqs[t][r->observed[s]]);
                else
                    myprintf("%*c", W, '-');
            }
            if (lastBlock) myprintf("%*d", S, int(sites));
            myprintf("\n");
            if (stopRequested()) return 2;
        }
        tableLine(INT_MAX, 0);
        myprintf("%-*s", L, "Mean");
        for (uint32_t s = start; s < end; s++) {
            if (r->total > 0.0)
                myprintf("%*.5f", W, r->stateTotals[s] / r->total);
            else
                myprintf("%*c", W, '-');
        }
        if (lastBlock) myprintf("%*.2f", S, r->nTaxa > 0 ? r->total / r->nTaxa : 0.0);
        myprintf("\n");
        if (showOverall) {
            myprintf("%-*s", L, "Overall");
            for (uint32_t s = start; s < end; s++)
                myprintf("%*.5f", W, r->freqs[r->nTaxa][r->observed[s]]);
            myprintf("\n");
        }
        if (r->k == 0) break;
    }
    return 0;
}

// The observed and expected counts of the chi-square test; 2 when stopped.
int showChiSquareTable(const DataInfo* data, const StateFreqRecord* r, int L) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", r->largestCount);
    // The width comes from the whole part of the largest count. For 1234.2 it is 4 + 5 = 9, which
    // holds "1234.20" and leaves two blanks between columns.
    const int V = int(std::strlen(text)) + 5;
    int perBlock = maxOutputColumns(V, L + 4, nullptr);
    if (perBlock < 1) perBlock = 1;
    for (uint32_t start = 0; start < r->k; start += uint32_t(perBlock)) {
        uint32_t end = start + uint32_t(perBlock) < r->k ? start + uint32_t(perBlock) : r->k;
        myprintf(start == 0 ? "\nChi-squared test of homogeneity of state frequencies across taxa:\n\n"
                            : "\nChi-squared test (cont.):\n\n");
        myprintf("%-*s    ", L, "Taxon");
        for (uint32_t s = start; s < end; s++)
            myprintf("%*c", V, data->symbols[r->observed[s]]);
        myprintf("\n");
        tableLine(INT_MAX, 0);
        for (uint32_t t = 0; t < r->nTaxa; t++) {
            double sites = r->counts[t][r->k];
            // Taxa without sites are left out, matching the terms that stateFreqChiSquare adds up.
            if (sites <= 0.0) continue;
            myprintf("%-*.*s  O ", L, L, getTaxLabel(data, int(t)));
            for (uint32_t s = start; s < end; s++)
                myprintf("%*.2f", V, double(r->counts[t][s]));
            myprintf("\n%-*s  E ", L, "");
            for (uint32_t s = start; s < end; s++) {
                // This is the same expected count as in the statistic. The division needs a
                // positive total, which runStateFreq checks before it calls this function.
                double e = r->stateTotals[s] > 0.0 ? sites * r->stateTotals[s] / r->total : 0.0;
                myprintf("%*.2f", V, e);
            }
            myprintf("\n");
            if (stopRequested()) return 2;
        }
    }
    return 0;
}

int runStateFreq(DataInfo* data) {
    StateFreqRecord* r = storeEmpiricalStateFreqs(data, "StateFreq");
    if (r == nullptr) return getAbortedStatus() != 0 ? 2 : 1;
    // Seven is the length of "Overall", the longest row name apart from the taxon labels. The cap
    // of 16 leaves room for the columns, and the tables cut longer labels to fit.
    int L = 7;
    for (uint32_t t = 0; t < r->nTaxa; t++) {
        int len = int(std::strlen(getTaxLabel(data, int(t))));
        if (len > L) L = len;
    }
    if (L > 16) L = 16;

    int result = showFrequencyTable(data, r, L);
    if (result == 0 && r->k < r->nStates) {
        myprintf("\nThe following states were not observed in the data set: ");
        // Since observed is in increasing order, one index moving along with i is enough to find
        // the states that are absent from it.
        uint32_t s = 0;
        for (uint32_t i = 0; i < r->nStates; i++) {
            if (s < r->k && r->observed[s] == i) {
                s++;
                continue;
            }
            myprintf("%c", data->symbols[i]);
        }
        myprintf("\n");
    }
    if (result == 0 && r->total > 0.0) {
        result = showChiSquareTable(data, r, L);
        if (result == 0) {
            int df = 0;
            double chi = stateFreqChiSquare(r, &df);
            if (df <= 0) {
                myprintf("\nChi-square test cannot be performed: zero degrees of freedom\n");
            } else {
                myprintf("\nChi-square = %f (df=%d), P = %.8f\n", chi, df,
                         chiSquaredPvalue(chi, uint32_t(df)));
                myprintf("Warning: \bThis test ignores correlation due to phylogenetic structure.\n");
            }
        }
    }
    freeStateFreqRecord(r);
    return result;
}

} // namespace

int doStateFreqCmd() {
    // In menu mode there is no command text, so no closing semicolon is read.
    if (!inMenuMode() && readSemicolon() != 0) return 1;
    setOutputActive(true);
    int result = runStateFreq(activeDataInfo());
    setOutputActive(false);
    return result;
}

namespace {

// The likelihood-ratio test of taxon-specific composition, site by site:
// L1 takes every taxon's state from the frequencies of all taxa, L2 from the
// taxon's own.  Sites with the largest ratios can be excluded.
int runNSFilter(DataInfo* data, FreqDist* fd, RBSet* excluded) {
    // The frequencies are settled here, before a site is excluded, so each ratio is measured
    // against the same values whatever the loop excludes.
    StateFreqRecord* r = storeEmpiricalStateFreqs(data, "NSFilter");
    if (r == nullptr) return getAbortedStatus() != 0 ? 2 : 1;
    const double lrExclude = gNSFilterLrExclude;
    const double pctExclude = gNSFilterPctExclude;
    myprintf("\nLartillot test for species-specific compositional trends:\n\n");
    myprintf("  L1 = likelihood of homogeneous multinomial model\n");
    myprintf("  L2 = likelihood of nonhomogeneous multinomial model\n\n");
    myprintf("%8s%12s%12s%12s%12s\n", "Site", "ln(L1)", "ln(L2)", "ln(L2/L1)", "L2/L1");
    tableLine(INT_MAX, 0);

    std::vector<uint32_t> siteOfValue; // the site behind each ratio the distribution counted
    int result = 0;
    for (uint32_t c = 0; c < data->nchar && result == 0; c++) {
        if (!included(data, c)) continue;
        double lnL1 = 0.0, lnL2 = 0.0;
        for (uint32_t t = 0; t < r->nTaxa; t++) {
            const int code = getXijGeneral(data, int(t), int(c));
            // Only single states enter the likelihoods. Missing and ambiguous cells are skipped in
            // both sums alike, so a site without single states has both logarithms at 0.
            if (code < 0 || code >= int(data->nsym)) continue;
            lnL1 += std::log(r->freqs[r->nTaxa][code]);
            lnL2 += std::log(r->freqs[t][code]);
        }
        const double ratio = logDiffToRatio(lnL2, lnL1);
        // The distribution may leave a value out of its count. Comparing the count before and
        // after keeps siteOfValue in step with the value numbers that the sort returns later.
        const uint32_t before = getFreqDistN(fd);
        if (updateFreqDistData(fd, ratio) != 0) {
            result = 1;
            break;
        }
        if (getFreqDistN(fd) > before) siteOfValue.push_back(c);
        myprintf("%8d%12.4g%12.4g%12.4f%12.4f\n", int(c) + 1, lnL1, lnL2, lnL2 - lnL1, ratio);
        if (lrExclude > 0.0 && ratio > lrExclude) {
            data->charFlags[c] |= kCharExcluded;
            addItemToSet(excluded, c);
        }
        if (stopRequested()) result = 2;
    }
    freeStateFreqRecord(r);
    if (result != 0) return result;

    if (pctExclude > 0.0) {
        const uint32_t n = getFreqDistN(fd);
        // The percentage is taken of the counted values and rounded: 5% of 200 gives 10 sites, 5%
        // of 9 gives 0.45 and so none.
        const uint32_t m = uint32_t(std::floor(0.01 * pctExclude * n + 0.5));
        if (m > 0) {
            uint32_t* order = sortFreqDistValues(fd, nullptr);
            if (order == nullptr) return 1;
            // The order is increasing, so the last m entries are the largest ratios; with n 200
            // and m 10 these are entries 190 to 199. The minimum keeps a percentage above 100 from
            // taking the unsigned start below zero.
            for (uint32_t i = n - std::min(m, n); i < n; i++) {
                const uint32_t c = siteOfValue[order[i]];
                data->charFlags[c] |= kCharExcluded;
                addItemToSet(excluded, c);
            }
            deallocArray(order);
        }
    }
    if (lrExclude > 0.0 || pctExclude > 0.0) {
        const uint32_t count = getSetSize(excluded);
        if (count > 0) {
            updateExcludedCharSet(data);
            if (afterCharInclusionChange(data) != 0) return 1;
            myprintf("\nThe following %d sites ", int(count));
            // doNSFilterCmd allows only one of the two limits, so a zero threshold here means that
            // the percentage was used.
            if (lrExclude == 0.0)
                myprintf("in the upper %g%% of likelihood-ratio scores were excluded:\n\n", pctExclude);
            else
                myprintf("were excluded due to exceeding the likelihood-ratio threshold of %g:\n\n",
                         lrExclude);
            outputSetMembers(excluded, myprintf, -1, "", " ", nullptr, 0, 1);
            myprintf("\n");
        } else if (lrExclude > 0.0) {
            myprintf("\nNo characters exceeded the likelihood-ratio threshold of %g\n", lrExclude);
        }
    }
    return showFreqDist(fd, "\nFrequency distribution of likelihood ratio statistics:", true);
}

} // namespace

int doNSFilterCmd() {
    if (!inMenuMode()) {
        // Both limits outlive a command, so they are cleared before the options are read;
        // otherwise an old threshold could clash with a new percentage. In menu mode they are
        // taken as already set.
        gNSFilterLrExclude = 0.0;
        gNSFilterPctExclude = 0.0;
        const int read = getCmdParams(kListNSFilter, nullptr, nullptr);
        if (read == 0) return 1;
        if (read < 0) return 0;
    }
    if (gNSFilterLrExclude != 0.0 && gNSFilterPctExclude != 0.0) {
        errorMsg(0, "You cannot specify both a deletion LR-threshold and a percentage of sites.");
        return 1;
    }
    DataInfo* data = activeDataInfo();
    FreqDist* fd = createHistogram(data->nchar, true, 0, 0, 20);
    RBSet* excluded = createSet(data->nchar);
    // This failure result stands if the distribution or the set could not be made.
    int result = 1;
    if (fd != nullptr && excluded != nullptr) {
        setOutputActive(true);
        result = runNSFilter(data, fd, excluded);
        setOutputActive(false);
    }
    destroyHistogram(fd);
    destroySet(excluded);
    return result;
}
