// MergeTaxa: deletes the taxa that add nothing to the matrix.  First every
// taxon redundant with a kept one (no conflicting states at any included
// character of non-zero weight) goes; then, on request, one member of the
// most similar remaining pair at a time, down to a minimum number of taxa.
// The report says which kept taxon stands for which deleted ones.

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "src/common/exchange/exchange_commands.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

enum : int32_t { kChooseMostComplete = 0, kChooseFirst = 1, kChooseRandom = 2 };

// Taxa are numbered 0 to n - 1 among the active ones in all these tables; the command turns them
// into stored numbers only at its end.
struct MergeWork {
    DataInfo* data = nullptr;
    uint32_t n = 0;                 // active taxa
    // Only cells with row greater than column are filled, at row * n + column: with n = 4 the pair
    // 1 and 3 is at 3 * 4 + 1 = 13.
    std::vector<uint8_t> conflict;  // n*n: the pair conflicts somewhere
    std::vector<double> similarity; // n*n (similarity mode)
    std::vector<uint32_t> missing;  // missing cells per taxon
    std::vector<uint8_t> deleted;   // per active taxon
    // chains[t] lists the taxa deleted in favour of t. It is empty for a deleted taxon, whose list
    // moves on to the taxon that replaces it.
    std::vector<std::vector<uint32_t>> chains;
    std::vector<uint32_t> visit; // visiting order of the similarity phase
    RNGState rng{};
    int choose = kChooseMostComplete;
    bool similarityMode = false;
    uint32_t remaining = 0;
};

// Fills the missing counts and the pair tables once, so that both deleting phases only look
// results up. Missing cells are counted over every included character, even one of zero weight,
// whereas the pair loop skips zero weights.
void comparePairs(MergeWork* w) {
    DataInfo* data = w->data;
    const uint32_t n = w->n;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        for (uint32_t t = 0; t < n; t++)
            if (isMissingOrGapMiss(data, int(t), int(c))) w->missing[t]++;
    }
    std::vector<double> compared(w->similarityMode ? size_t(n) * n : 0);
    for (uint32_t t2 = 1; t2 < n; t2++)
        for (uint32_t t1 = 0; t1 < t2; t1++) {
            double overlap = 0, weight = 0;
            for (uint32_t c = 0; c < data->nchar; c++) {
                if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
                const double wt = data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
                if (wt == 0) continue;
                // A cell missing in either taxon says nothing about the pair. Two taxa with no
                // character scored in both therefore never conflict and count as redundant.
                if (isMissingOrGapMiss(data, int(t1), int(c)) || isMissingOrGapMiss(data, int(t2), int(c)))
                    continue;
                const uint64_t a = getXijAsBits(data, int(t1), int(c), nullptr);
                const uint64_t b = getXijAsBits(data, int(t2), int(c), nullptr);
                weight += wt;
                // Cells are sets of states and agree when they share one: 101 and 100 have a
                // common bit, 001 and 010 conflict.
                if ((a & b) != 0) {
                    overlap += wt;
                } else {
                    w->conflict[size_t(t2) * n + t1] = 1;
                    // One conflict settles redundancy, but a similarity needs the sums over every
                    // character.
                    if (!w->similarityMode) break;
                }
            }
            // The share of the compared weight that agrees: weights 1, 1 and 2 with a conflict at
            // the last give 2 / 4 = 0.5. The test avoids 0 / 0 when nothing could be compared.
            if (w->similarityMode) w->similarity[size_t(t2) * n + t1] = weight > 0 ? overlap / weight : 0.0;
        }
}

// The larger number is taken as the row, since comparePairs fills only that half. a and b must
// differ: the diagonal is never written.
bool conflicts(const MergeWork& w, uint32_t a, uint32_t b) {
    return a > b ? w.conflict[size_t(a) * w.n + b] != 0 : w.conflict[size_t(b) * w.n + a] != 0;
}
double similarityOf(const MergeWork& w, uint32_t a, uint32_t b) {
    return a > b ? w.similarity[size_t(a) * w.n + b] : w.similarity[size_t(b) * w.n + a];
}

// Deletes `gone` into `kept`: gone and the taxa merged into it join kept's chain.
void mergeInto(MergeWork* w, uint32_t kept, uint32_t gone) {
    w->deleted[gone] = 1;
    w->remaining--;
    w->chains[kept].push_back(gone);
    // Handing the list on keeps each deleted taxon under one that still stands: after 2 goes into
    // 1 and 1 into 0, chain 0 holds 1 and 2.
    for (uint32_t t : w->chains[gone])
        w->chains[kept].push_back(t);
    w->chains[gone].clear();
}

// With mostComplete the taxon with more missing cells goes (a tie by a
// coin); true when a goes.
bool firstGoes(MergeWork* w, uint32_t a, uint32_t b) {
    if (w->missing[a] != w->missing[b]) return w->missing[a] > w->missing[b];
    return randomBool(&w->rng);
}

void showTable(const MergeWork& w) {
    DataInfo* data = w.data;
    int width = 7;
    for (uint32_t t = 0; t < w.n; t++)
        width = std::max(width, int(std::min<size_t>(32, std::strlen(getTaxLabel(data, int(t))))));
    width += 4;
    myprintf("\n%8s %-*s  %8s %-*s\n", "", width, "Kept", "", width, "Deleted");
    for (int i = 0; i < 2 * (width - 4) + 24; i++)
        myputs("-");
    myputs("\n");
    for (uint32_t t = 0; t < w.n; t++) {
        std::vector<uint32_t> chain = w.chains[t];
        if (chain.empty()) continue;
        if (w.choose != kChooseFirst) std::sort(chain.begin(), chain.end());
        myprintf("%8d %-*s", getTaxNum(data, int(t)), width, getTaxLabel(data, int(t)));
        for (size_t k = 0; k < chain.size(); k++) {
            if (k > 0) myprintf("%*s", width + 9, "");
            myprintf("  %8d %-*s\n", getTaxNum(data, int(chain[k])), width, getTaxLabel(data, int(chain[k])));
        }
    }
}

// Checks each surviving i against every later taxon still present, so that at the end each
// remaining pair conflicts. When k wins over i the inner loop stops, and the outer loop reaches k
// later to check it against the taxa after it.
uint32_t mergeRedundantTaxa(MergeWork* w) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < w->n; i++) {
        if (w->deleted[i]) continue;
        for (uint32_t k = i + 1; k < w->n && !w->deleted[i]; k++) {
            if (w->deleted[k] || conflicts(*w, i, k)) continue;
            if (w->choose == kChooseMostComplete && firstGoes(w, i, k))
                mergeInto(w, k, i);
            else
                mergeInto(w, i, k);
            count++;
        }
    }
    return count;
}

// Searches all remaining pairs for the best one, deletes a member and starts again. The
// similarities stay valid between rounds because the kept taxon's own cells do not change.
uint32_t mergeSimilarTaxa(MergeWork* w, double threshold, uint32_t minKeep) {
    uint32_t count = 0;
    // Without this the second table would list the deletions of the first phase again.
    for (auto& chain : w->chains)
        chain.clear();
    while (w->remaining > minKeep) {
        // Starting below 0 lets a pair of similarity 0 be found. With fewer than two taxa left it
        // stays -1, and a threshold of 0 or more ends the loop.
        double best = -1;
        uint32_t bestA = 0, bestB = 0; // positions in the visiting order
        for (uint32_t a = 0; a < w->n; a++) {
            if (w->deleted[w->visit[a]]) continue;
            for (uint32_t b = a + 1; b < w->n; b++) {
                if (w->deleted[w->visit[b]]) continue;
                const double s = similarityOf(*w, w->visit[a], w->visit[b]);
                // Strictly greater, so among equal pairs the first in visiting order wins; a
                // shuffled order makes that a random pick.
                if (s > best) {
                    best = s;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        if (best < threshold) break;
        const uint32_t ta = w->visit[bestA], tb = w->visit[bestB];
        // Otherwise ta stays. It comes earlier in visit, which is matrix order for kChooseFirst
        // and a shuffled order for the random choice.
        if (w->choose == kChooseMostComplete && firstGoes(w, ta, tb))
            mergeInto(w, tb, ta);
        else
            mergeInto(w, ta, tb);
        count++;
    }
    return count;
}

} // namespace

int doMergeTaxaCmd() {
    DataInfo* data = activeDataInfo();
    if (getCmdParamsOrDialog(kListMergeTaxa) <= 0) return 1;
    if (const int r = prepareData(kCurrentCriterion, 0, true); r != 0) return r;
    MergeWork w;
    w.data = data;
    w.n = data->nActive;
    w.choose = mrgTaxOpt.choose;
    // At 1.0 a second phase could add nothing: the pairs left by the first conflict somewhere, so
    // with positive weights their similarity is below 1.
    w.similarityMode = mrgTaxOpt.simThreshold != 1.0;
    w.remaining = w.n;
    try {
        // Widened before multiplying: 70000 * 70000 = 4.9e9 does not fit in 32 bits.
        w.conflict.assign(size_t(w.n) * w.n, 0);
        if (w.similarityMode) w.similarity.assign(size_t(w.n) * w.n, 0.0);
        w.missing.assign(w.n, 0);
        w.deleted.assign(w.n, 0);
        w.chains.assign(w.n, {});
        w.visit.resize(w.n);
    } catch (const std::bad_alloc&) {
        return errorMsg(0, "Not enough memory to compare the taxa.");
    }
    for (uint32_t i = 0; i < w.n; i++)
        w.visit[i] = i;
    // The shuffle draws from the same generator as the coins of firstGoes and before them, so
    // moving it changes the outcome for given seeds.
    if (w.choose != kChooseFirst) {
        makeInitialSeedValue(&mrgTaxOpt.seed[0], 2147483646u);
        w.rng = initRNG(mrgTaxOpt.seed[0], mrgTaxOpt.seed[1], mrgTaxOpt.seed[2], mrgTaxOpt.seed[3]);
        if (w.n > 0) randomUIntShuffle(&w.rng, w.visit.data(), w.n);
    }
    comparePairs(&w);

    myprintf("\n    Deleting redundant%s taxa:\n", w.similarityMode ? " and similar" : "");
    if (w.similarityMode) myprintf("    Similarity threshold = %g\n", mrgTaxOpt.simThreshold);
    myprintf("    When merging pairs of taxa, %s",
             w.choose == kChooseMostComplete ? "\"most complete\" taxon (least missing data) is retained\n"
             : w.choose == kChooseFirst      ? "first member of the pair (in data-matrix order) is retained\n"
                                             : "one member is chosen randomly for retention\n");
    if (w.choose != kChooseFirst)
        myprintf("    Starting seed for choosing taxa randomly = %s\n",
                 seedString(mrgTaxOpt.seed[0], mrgTaxOpt.seed[1], mrgTaxOpt.seed[2], mrgTaxOpt.seed[3]));

    const uint32_t redundant = mergeRedundantTaxa(&w);
    if (redundant > 0) {
        myprintf("\n%u redundant taxa deleted\n", redundant);
        showTable(w);
    } else {
        myprintf("\nNo redundant taxa were found.\n");
    }
    uint32_t similar = 0;
    // The limit is raised to 0 before the cast, since -1 would become 4294967295 and the phase
    // would never run.
    if (w.similarityMode && w.remaining > uint32_t(std::max(0, mrgTaxOpt.minKeep))) {
        similar = mergeSimilarTaxa(&w, mrgTaxOpt.simThreshold, uint32_t(std::max(0, mrgTaxOpt.minKeep)));
        if (similar > 0) {
            myprintf("\n%u similar taxa deleted:\n", similar);
            showTable(w);
        } else {
            myprintf("\nNo additional taxon pairs meeting the similarity threshold of %g were found\n",
                     mrgTaxOpt.simThreshold);
        }
    }
    if (w.similarityMode && w.remaining == uint32_t(std::max(0, mrgTaxOpt.minKeep)))
        myprintf("\nLimit of %d retained taxa reached\n", mrgTaxOpt.minKeep);
    if (redundant + similar == 0) return 0;

    // deletedTaxa is changed in place below, so the old set is copied first and put back if the
    // move is not committed.
    RBSet* previous = cloneSet(data->deletedTaxa);
    if (previous == nullptr) return errorMsg(0, "Not enough memory to delete the taxa.");
    for (uint32_t t = 0; t < w.n; t++)
        if (w.deleted[t]) addItemToSet(data->deletedTaxa, uint32_t(data->activeToStored[t]));
    bool committed = false;
    int result = finishTaxMove(previous, data->deletedTaxa, data, false, false, false, false, false, false,
                               &committed);
    if (!committed) copySet(previous, data->deletedTaxa);
    destroySet(previous);
    if (result < 0 || result == kTaxMoveCancelled) result = 1;
    return result;
}
